#include <cstdlib>
#include <map>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/config.hpp"
#include "platform/data_dir.hpp"
#include "platform/invocation.hpp"

namespace {

// Sets or unsets environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    void set(const char* name, const char* value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

std::string passwd_home() {
    passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : "";
}

TEST(UserDataDir, FollowsXdgDataHomeThenHomeThenTheUserDatabase) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/h", "/data/xdg"},
        {"relative/xdg", "/home/h", "/home/h/.local/share"},
        {"", "/home/h", "/home/h/.local/share"},
        {nullptr, "/home/h", "/home/h/.local/share"},
        {nullptr, "", passwd_home() + "/.local/share"},
        {"relative", nullptr, passwd_home() + "/.local/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)") + " HOME=" + (c.home ? c.home : "(unset)"));
        ScopedEnv env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        auto dir = platform::user_data_dir();
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(dir->string(), c.expected);
    }
}

TEST(SemanticVersion, ParsesReleaseTextsAndRefusesMalformedOnes) {
    EXPECT_EQ(platform::parse_semantic_version("0.1.0"), (platform::SemanticVersion{0, 1, 0, "", ""}));
    EXPECT_EQ(platform::parse_semantic_version("1.20.3-alpha.1+build.7"),
              (platform::SemanticVersion{1, 20, 3, "alpha.1", "build.7"}));
    for (const char* bad : {"", "0.1", "0.1.0.0", "01.1.0", "0.1.0-", "0.1.0+", "0.1.0-01", "a.b.c", "0.1.0-a..b",
                            " 0.1.0", "0.-1.0"}) {
        EXPECT_EQ(platform::parse_semantic_version(bad), std::nullopt) << bad;
    }
}

TEST(ArgumentExtraction, TakesEachKindByExactKeyAndType) {
    const auto args = nlohmann::json::parse(
        R"({"path":"a/b","recursive":true,"data":[0,255,7],"empty":[],"nul":null,"Path":"x","big":[256],)"
        R"("neg":[-1],"text":["1"],"float":[1.5],"whole":[1.0]})");
    EXPECT_EQ(platform::text_argument("fs_stat", args, "path"), "a/b");
    EXPECT_EQ(platform::flag_argument("fs_mkdir", args, "recursive"), true);
    EXPECT_EQ(platform::bytes_argument("fs_write_file", args, "data"), std::string("\x00\xff\x07", 3));
    EXPECT_EQ(platform::bytes_argument("fs_write_file", args, "empty"), "");

    auto fails = [&](auto result, const char* key) {
        ASSERT_FALSE(result.has_value()) << key;
        EXPECT_NE(result.error().find("fs_x"), std::string::npos) << result.error();
        EXPECT_NE(result.error().find(key), std::string::npos) << result.error();
    };
    fails(platform::text_argument("fs_x", args, "missing"), "missing");
    fails(platform::text_argument("fs_x", args, "nul"), "nul");
    fails(platform::text_argument("fs_x", args, "recursive"), "recursive");
    fails(platform::text_argument("fs_x", args, "PATH"), "PATH");
    fails(platform::flag_argument("fs_x", args, "path"), "path");
    fails(platform::flag_argument("fs_x", args, "nul"), "nul");
    for (const char* key : {"big", "neg", "text", "float", "whole", "path", "nul"}) {
        fails(platform::bytes_argument("fs_x", args, key), key);
    }
    fails(platform::text_argument("fs_x", nlohmann::json::array(), "path"), "path");
}

TEST(Reply, AnswersOnceAndADroppedReplyFailsTheCall) {
    std::vector<std::pair<bool, std::string>> answers;
    auto sink = [&](bool ok, std::string text) { answers.emplace_back(ok, std::move(text)); };
    {
        platform::Reply reply(sink);
        reply.resolve("1");
        reply.reject("late");
        EXPECT_TRUE(reply.answered());
    }
    {
        platform::Reply reply(sink);
        platform::Reply moved(std::move(reply));
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::make_pair(true, std::string("1")));
    EXPECT_FALSE(answers[1].first);
}

}  // namespace
