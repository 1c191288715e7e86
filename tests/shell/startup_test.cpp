/*
 * Checks two shell helpers against the real file system and real threads. The folder tests pass a
 * data directory, or an error in its place, to apps_dir_in and compare the returned path or
 * reason. The thread tests hand run_on_context_thread a callable and observe its result, thread
 * attributes, stderr output or exit status.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <stdexcept>

#include <gtest/gtest.h>

#include "shell/apps_dir.hpp"
#include "shell/context_thread.hpp"

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kestro-shell-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(AppsDir, CreatesTheFolderWithItsParentsAndKeepsAnExistingOne) {
    TempDir temp;
    fs::path data = temp.path() / "deep" / "org.kestro.desktop";
    auto apps = shell::apps_dir_in(data);
    ASSERT_TRUE(apps.has_value());
    EXPECT_EQ(*apps, data / "apps");
    EXPECT_TRUE(fs::is_directory(*apps));

    // This marker would vanish if the second call recreated the folder instead of reusing it.
    std::ofstream(*apps / "kept") << "x";
    EXPECT_EQ(shell::apps_dir_in(data), data / "apps");
    EXPECT_TRUE(fs::exists(*apps / "kept"));
}

TEST(AppsDir, AFolderThatCannotBeCreatedIsStillReturned) {
    TempDir temp;
    // A regular file as parent makes directory creation fail even for root, which permission bits
    // would not.
    std::ofstream(temp.path() / "file") << "x";
    fs::path data = temp.path() / "file" / "org.kestro.desktop";
    EXPECT_EQ(shell::apps_dir_in(data), data / "apps");
}

TEST(AppsDir, NoApplicationDataDirectoryPassesTheReasonOn) {
    auto apps = shell::apps_dir_in(std::unexpected(std::string("no home directory could be found")));
    ASSERT_FALSE(apps.has_value());
    EXPECT_EQ(apps.error(), "no home directory could be found");
}

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
    std::string name;
    std::size_t stack = 0;
    auto context = shell::run_on_context_thread([&] {
        // Linux limits thread names to 16 bytes with the terminator; the expected name takes 15.
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        platform::AppContext built;
        built.configuration.identifier = "built";
        return built;
    });
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->configuration.identifier, "built");
    EXPECT_EQ(name, "kestro-context");
    // At least 8388608 bytes, since the reported size may be larger than requested.
    EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(ContextThread, AnExceptionIsReportedAsAPanic) {
    testing::internal::CaptureStderr();
    auto context = shell::run_on_context_thread([]() -> platform::AppContext { throw std::runtime_error("boom"); });
    // Ends the capture before any assertion can leave the test early.
    std::string output = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error(), "the application context panicked during creation");
    EXPECT_NE(output.find("boom"), std::string::npos);
}

TEST(ContextThreadDeathTest, AnAbortEndsTheProcessWithStatus101) {
    // Re-executes the test binary for the child, avoiding a bare fork while other threads may
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An unhandled abort would end by SIGABRT, which ExitedWithCode rejects.
    EXPECT_EXIT(shell::run_on_context_thread([]() -> platform::AppContext { std::abort(); }),
                testing::ExitedWithCode(101), "panicked during creation");
}

}  // namespace
