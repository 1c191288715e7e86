/*
 * Tests the platform helpers that work without a window, from finding the user's data folder to
 * turning window events into JSON for the page. Two tests change state beyond their own variables:
 * the folder tests set environment variables through a guard that restores them, and the argument
 * test starts this same binary as a child and reads the file it wrote. The program also defines
 * its own getpwuid_r, which passes calls on to the C library unless a size set at file level makes
 * it report a short buffer.
 */
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/config.hpp"
#include "platform/data_dir.hpp"
#include "platform/invocation.hpp"
#include "platform/process_args.hpp"
#include "platform/window_event.hpp"

// While set, the user database behaves as for an entry longer than this many bytes:
// a smaller buffer fails with ERANGE, as the C library answers then.
static std::size_t user_entry_size = 0;

// A definition in the executable is found before the C library's, so calls bound by this name at
// load time arrive here. C linkage keeps the name unmangled, without which the lookup would miss
// it.
extern "C" int getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** found) {
    using Real = int (*)(uid_t, passwd*, char*, size_t, passwd**);
    // RTLD_NEXT skips this definition and finds the next one, so the call below does not recurse.
    // The static runs the lookup once.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getpwuid_r"));
    // At the default of 0 this is never true, and each call goes through. At 100000 a buffer of
    // 1024 bytes fails, while one of 131072 reaches the real function.
    if (size < user_entry_size) {
        *found = nullptr;
        return ERANGE;
    }
    return real(uid, entry, buffer, size, found);
}

namespace {

// Sets or unsets environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    void set(const char* name, const char* value) {
        // Only the first change of a name saves its value; a second one would otherwise record the
        // test's own value as the one to restore.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // The value is copied, since a later setenv may invalidate the pointer from getenv. An
            // empty optional means the variable was unset, which differs from set but empty.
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

// The cases fix the order of fallbacks: a relative or empty XDG_DATA_HOME is passed over like an
// unset one, and an empty HOME leads on to the user database.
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
        // Built anew in each round, so the environment is restored between cases and also when an
        // assertion returns early.
        ScopedEnv env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        auto dir = platform::user_data_dir();
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(dir->string(), c.expected);
    }
}

TEST(UserDataDir, AUserEntryLongerThanTheSuggestedBufferIsStillRead) {
    ScopedEnv env;
    env.set("XDG_DATA_HOME", nullptr);
    env.set("HOME", nullptr);
    user_entry_size = 100000;
    auto dir = platform::user_data_dir();
    // Reset before the assertion, because a failing ASSERT returns at once and would leave the
    // shortage in force for later tests.
    user_entry_size = 0;
    ASSERT_TRUE(dir.has_value()) << dir.error();
    EXPECT_EQ(dir->string(), passwd_home() + "/.local/share");
}

// The test runs this binary again with chosen arguments; that run writes what it sees,
// NUL-separated, to the file named by KESTRO_ARGUMENTS_OUT.
TEST(ProcessArguments, KeepEmptyArgumentsAndReplaceBytesThatAreNotUtf8) {
    // The child arrives here through the filter it was given. With the variable set it writes its
    // arguments and returns; without this branch each child would start another.
    if (const char* out = std::getenv("KESTRO_ARGUMENTS_OUT")) {
        std::ofstream file(out, std::ios::binary);
        // A NUL cannot occur inside an argument, so it separates them without doubt, and an empty
        // argument still shows as a lone NUL.
        for (const std::string& arg : platform::process_arguments()) file << arg << '\0';
        return;
    }
    // The process id keeps runs that happen at the same time from sharing a file.
    std::string out = (std::filesystem::temp_directory_path() / ("kestro-args-" + std::to_string(getpid()))).string();
    std::string variable = "KESTRO_ARGUMENTS_OUT=" + out;
    // GoogleTest removes the flags it recognises from argv, yet the filter is expected back, so
    // the helper has to report the arguments as the process received them.
    std::vector<std::string> args = {"shell name", "--gtest_filter=ProcessArguments.*", "", "caf\xFF",
                                     "--develop", "--url", ""};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The child's whole environment is this one variable.
    std::vector<char*> envp = {variable.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream file(out, std::ios::binary);
    std::string seen((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    std::string expected;
    for (std::string arg : {"shell name", "--gtest_filter=ProcessArguments.*", "", "caf\xEF\xBF\xBD", "--develop",
                            "--url", ""}) {
        // Adding the character, not a string literal, is what appends the NUL; a literal would end
        // before it.
        expected += arg + '\0';
    }
    EXPECT_EQ(seen, expected);
}

TEST(SemanticVersion, ParsesReleaseTextsAndRefusesMalformedOnes) {
    EXPECT_EQ(platform::parse_semantic_version("0.1.0"), (platform::SemanticVersion{0, 1, 0, "", ""}));
    EXPECT_EQ(platform::parse_semantic_version("1.20.3-alpha.1+build.7"),
              (platform::SemanticVersion{1, 20, 3, "alpha.1", "build.7"}));
    // Among the refused texts are leading zeros, in a number (01.1.0) or a numeric pre-release
    // part (0.1.0-01), and empty parts after a hyphen, a plus or between dots.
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
    // The length is given because the bytes begin with NUL; without it the expected string would
    // be empty.
    EXPECT_EQ(platform::bytes_argument("fs_write_file", args, "data"), std::string("\x00\xff\x07", 3));
    EXPECT_EQ(platform::bytes_argument("fs_write_file", args, "empty"), "");

    // Takes results of differing value types. The error has to name both the command and the key.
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
    // The value 1.0 is refused although it is whole, because JSON parsing keeps it as a
    // floating-point number.
    for (const char* key : {"big", "neg", "text", "float", "whole", "path", "nul"}) {
        fails(platform::bytes_argument("fs_x", args, key), key);
    }
    fails(platform::text_argument("fs_x", nlohmann::json::array(), "path"), "path");
}

TEST(Reply, AnswersOnceAndADroppedReplyFailsTheCall) {
    std::vector<std::pair<bool, std::string>> answers;
    auto sink = [&](std::expected<platform::Answer, std::string> outcome) {
        answers.emplace_back(outcome.has_value(), outcome ? outcome->text : outcome.error());
    };
    {
        platform::Reply reply(sink);
        reply.resolve("1");
        reply.reject("late");
        EXPECT_TRUE(reply.answered());
    }
    {
        // Both objects die here, yet only the one moved to may report. An answer from the
        // moved-from reply as well would make three in total, not two.
        platform::Reply reply(sink);
        platform::Reply moved(std::move(reply));
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::make_pair(true, std::string("1")));
    EXPECT_FALSE(answers[1].first);
}

// The page reads these texts with JSON.parse, so a path with quotes, a backslash or bytes
// that are not UTF-8 must still make one valid JSON text.
TEST(PageEvent, NamesEachDragNotificationAndWritesItsPayloadAsJson) {
    const platform::Position at{10, 2.5};
    const std::vector<std::filesystem::path> dropped = {"/tmp/a \"b\"\\c.zip", "/tmp/caf\xFF.zip"};
    const struct {
        platform::WindowEvent event;
        std::string_view name;
        std::string payload;
    } cases[] = {
        {platform::DragEnter{{}, at}, platform::drag_enter_event, R"({"paths":[],"position":{"x":10.0,"y":2.5}})"},
        {platform::DragOver{at}, platform::drag_over_event, R"({"position":{"x":10.0,"y":2.5}})"},
        {platform::DragDrop{dropped, at}, platform::drag_drop_event,
         R"({"paths":["/tmp/a \"b\"\\c.zip","/tmp/caf)" "\xEF\xBF\xBD" R"(.zip"],"position":{"x":10.0,"y":2.5}})"},
        {platform::DragLeave{}, platform::drag_leave_event, "null"},
    };
    for (const auto& c : cases) {
        auto page = platform::page_event(c.event);
        ASSERT_TRUE(page.has_value()) << c.name;
        EXPECT_EQ(page->name, c.name);
        EXPECT_EQ(page->payload_json, c.payload);
        EXPECT_TRUE(nlohmann::json::accept(page->payload_json)) << page->payload_json;
    }
    // Closing is for the program's listeners only.
    EXPECT_EQ(platform::page_event(platform::CloseRequested{}), std::nullopt);
    EXPECT_EQ(platform::page_event(platform::Destroyed{}), std::nullopt);
}

}  // namespace
