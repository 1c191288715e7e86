/*
 * Tests how files dropped on a window become imported apps. First the name test that picks out
 * archives is checked on plain paths, then the window handler is fed events that must do nothing.
 * The remaining tests run real imports through DropImportTest, which copies fixture archives into
 * a scratch folder, drops them and records the emitted events for comparison with the folders
 * created.
 */
#include "shell/drop_import.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "scratch.hpp"

namespace {

namespace stdfs = std::filesystem;

// The decision rests on the last named component: a trailing slash or "/." is ignored, but
// "a.zip/.." is refused. A name such as ".zip" counts as having no extension. The paths need not
// exist, and bytes that are not valid UTF-8 must be handled too.
TEST(ArchiveTest, OnlyTheFinalNamesExtensionCounts) {
    struct Case {
        const char* path;
        bool archive;
    };
    const Case cases[] = {
        {"/home/u/a.zip", true},
        {"/home/u/b.ZIP", true},
        {"c.Zip", true},
        {"/home/u/archive.tar.zip", true},
        {"/home/u/x.zip/", true},  // a folder named x.zip: the import decides
        {"/home/u/x.zip/.", true},
        {"/odd.dir/a..zip", true},
        {"/home/u/notes.txt", false},
        {"/home/u/.zip", false},
        {"/home/u/archive.zipx", false},
        {"/home/u/archive.zi", false},
        {"/home/u/archive.zip.", false},
        {"/home/u/zip", false},
        {"/home/u.zip/readme", false},
        {"/home/u/a.zip/..", false},
        {"..", false},
        {"/", false},
        {"", false},
        {"/home/u/a.z\xc3\xadp", false},
        {"/home/u/a.\xff\xfe\xfd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::is_archive_path(c.path), c.archive) << c.path;
}

// A window whose application must not be reached: only a drop may touch it.
class UntouchedWindow final : public platform::Window {
public:
    const std::string& label() const override { return label_; }
    platform::App& app() override {
        ADD_FAILURE() << "an event other than a drop reached the application";
        // A reference has to be returned and there is no application to refer to, so the process
        // ends after the failure is recorded.
        std::abort();
    }

private:
    std::string label_ = "main";
};

// There is no EXPECT here: the test passes if no event makes the handler call app(). DragEnter
// carries an archive path to show that hovering alone imports nothing.
TEST(WindowEventTest, EveryEventButADropIsIgnored) {
    UntouchedWindow window;
    const stdfs::path archive = "/home/u/a.zip";
    const platform::WindowEvent events[] = {
        platform::DragEnter{{archive}, {1, 2}}, platform::DragOver{{3, 4}}, platform::DragLeave{},
        platform::CloseRequested{},             platform::Destroyed{},
    };
    for (const platform::WindowEvent& event : events) shell::handle_window_event(window, event);
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own scratch
// folder and an empty event list.
class DropImportTest : public ::testing::Test {
protected:
    shell_test::ScratchAppData app;
    std::vector<std::pair<std::string, std::string>> events;

    // Copies a fixture under a chosen name into "dropped", outside the apps folder, so that
    // app_count() does not include it. copy_file throws if the target exists, so use a name once
    // per test.
    stdfs::path archive(const std::string& name, const std::string& fixture = "app.zip") {
        stdfs::path path = app.root() / "dropped" / name;
        stdfs::create_directories(path.parent_path());
        stdfs::copy_file(shell_test::fixture(fixture), path);
        return path;
    }
    void drop(const std::vector<stdfs::path>& paths) {
        // Created up front so that app_count() can open the folder even when nothing was imported;
        // directory_iterator throws on a missing one.
        stdfs::create_directories(app.apps());
        // Events are appended, so several drops in one test add up. The tests read them right
        // after this returns, which requires the callback to have run by then.
        shell::import_dropped(app.apps().string(), paths, [this](std::string_view name, const std::string& payload) {
            events.emplace_back(name, payload);
        });
    }
    std::size_t app_count() const {
        return static_cast<std::size_t>(std::distance(stdfs::directory_iterator(app.apps()), {}));
    }
};

TEST_F(DropImportTest, ArchivesImportedInDropOrderWithOneEventEach) {
    stdfs::path notes = app.root() / "dropped" / "notes.txt";
    shell_test::write_all(notes, "not an archive");
    drop({archive("a.zip"), notes, archive("b.ZIP")});

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "app-imported");
    EXPECT_EQ(events[1].first, "app-imported");
    EXPECT_NE(events[0].second.find("\"id\":\"a\""), std::string::npos) << events[0].second;
    EXPECT_NE(events[1].second.find("\"id\":\"b\""), std::string::npos) << events[1].second;
    EXPECT_EQ(app_count(), 2u);
}

TEST_F(DropImportTest, AFailedImportReportsItsTextAndTheNextArchiveStillImports) {
    // A folder with an archive's name passes the name test, so its failure comes from the import
    // and yields an error event.
    stdfs::path folder = app.root() / "dropped" / "x.zip";
    stdfs::create_directories(folder);
    drop({folder, archive("broken.zip", "no-index.zip"), archive("c.zip")});

    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, "app-import-error");
    EXPECT_EQ(events[0].second.front(), '"');  // the failure as a JSON string
    EXPECT_EQ(events[1], (std::pair<std::string, std::string>{
                             "app-import-error", "\"the zip does not contain an index.html at its root\""}));
    EXPECT_EQ(events[2].first, "app-imported");
    // Two of the three imports failed, so a count of one also proves that they left no folder
    // behind.
    EXPECT_EQ(app_count(), 1u);
}

TEST_F(DropImportTest, TheSameArchiveTwiceGivesTwoApps) {
    stdfs::path a = archive("a.zip");
    // Covers a repetition within one drop and, with the next line, across drops: 2 + 1 events and
    // three separate apps.
    drop({a, a});
    drop({a});
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) EXPECT_EQ(event.first, "app-imported");
    EXPECT_NE(events[0].second, events[1].second);
    EXPECT_EQ(app_count(), 3u);
}

TEST_F(DropImportTest, NoArchivesNoEvents) {
    stdfs::path notes = app.root() / "notes.txt";
    shell_test::write_all(notes, "x");
    // Neither of the last two paths exists on disk. They are passed over by name, without an error
    // event.
    drop({notes, app.root() / "archive.zipx", app.root() / ".zip"});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(app_count(), 0u);
}

}  // namespace
