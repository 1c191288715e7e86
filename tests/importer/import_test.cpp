/*
 * Imports small ZIP archives, built in memory by a writer defined here, into a temporary apps
 * folder and checks the returned id and name, the files on disk and the failure texts. Each
 * fixture keeps the archives in an inbox beside the apps folder, so a listing of the latter shows
 * just what the import left. Table-driven suites cover how a file name becomes an id, a display
 * name and a manifest, and how taken ids get a suffix. The remaining cases check that a failed
 * import removes its own folder and touches nothing that was there before.
 */
#include "importer/import.hpp"

#include <array>
#include <fcntl.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "importer/list_apps.hpp"

namespace {

namespace stdfs = std::filesystem;
using importer::AppInfo;

// Shared by the archive that has its index.html too deep and the one with no entries.
constexpr char index_missing[] = "the zip does not contain an index.html at its root";

// Writes small ZIP archives of stored (uncompressed) entries, enough to give the import
// exactly the entries a case needs.
class ZipWriter {
public:
    // A name ending in "/" is a folder entry.
    ZipWriter& add(std::string const& name, std::string const& data = "", bool break_crc = false) {
        // Flipping one bit gives a checksum that can't match the data. Both headers carry the same
        // wrong value, so the fault shows only once the contents are checked.
        std::uint32_t const crc = crc32(data) ^ (break_crc ? 1u : 0u);
        // Taken before the header is appended, because the directory record must point at the
        // entry's start. The first entry has offset 0; after "index.html" with one byte of data
        // the next has 30 + 10 + 1 = 41.
        std::uint32_t const offset = static_cast<std::uint32_t>(body_.size());
        put32(body_, 0x04034b50);
        put16(body_, 20);
        put16(body_, 0x0800);  // names are UTF-8
        put16(body_, 0);       // stored
        put32(body_, 0);       // time and date
        put32(body_, crc);
        // Compressed and uncompressed size are equal, since the data is stored as it is.
        put32(body_, static_cast<std::uint32_t>(data.size()));
        put32(body_, static_cast<std::uint32_t>(data.size()));
        put16(body_, static_cast<std::uint16_t>(name.size()));
        put16(body_, 0);
        body_ += name;
        body_ += data;

        // The matching central directory record grows in a string of its own, because all such
        // records must follow the last entry's data. Its checksum, sizes and name repeat those of
        // the local header.
        put32(directory_, 0x02014b50);
        put16(directory_, 0x031E);  // made by Unix
        put16(directory_, 20);
        put16(directory_, 0x0800);
        put16(directory_, 0);
        put32(directory_, 0);
        put32(directory_, crc);
        put32(directory_, static_cast<std::uint32_t>(data.size()));
        put32(directory_, static_cast<std::uint32_t>(data.size()));
        put16(directory_, static_cast<std::uint16_t>(name.size()));
        put16(directory_, 0);  // extra
        put16(directory_, 0);  // comment
        put16(directory_, 0);  // disk
        put16(directory_, 0);  // internal attributes
        // The upper half is the Unix mode, 040755 for a folder and 0100644 for a file; the 0x10 in
        // the lower half is the DOS folder flag.
        put32(directory_, name.ends_with('/') ? 0x41ED0010u : 0x81A40000u);
        put32(directory_, offset);
        directory_ += name;
        ++count_;
        return *this;
    }

    // Entries go first, so the offsets recorded by add() hold from the start of the file, and the
    // directory begins at body_.size(). With no entries the result is just the 22-byte end record,
    // a valid empty archive.
    void write_to(stdfs::path const& path) const {
        std::string archive = body_ + directory_;
        put32(archive, 0x06054b50);
        put16(archive, 0);
        put16(archive, 0);
        put16(archive, count_);
        put16(archive, count_);
        put32(archive, static_cast<std::uint32_t>(directory_.size()));
        put32(archive, static_cast<std::uint32_t>(body_.size()));
        put16(archive, 0);
        // The temporary stream closes at the end of this statement, so the archive is complete on
        // disk when the call returns.
        std::ofstream(path, std::ios::binary) << archive;
    }

private:
    // ZIP numbers are little-endian: 0x0800 is written as 00 08. put32() relies on this by writing
    // its low half first.
    static void put16(std::string& out, std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    }
    static void put32(std::string& out, std::uint32_t v) {
        put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(out, static_cast<std::uint16_t>(v >> 16));
    }
    // The usual ZIP CRC-32, bit by bit: it starts from all ones and is inverted at the end, so
    // empty data gives 0.
    static std::uint32_t crc32(std::string const& data) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (unsigned char const byte : data) {
            crc ^= byte;
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when a 1 is shifted out.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    // These three grow together in add(): one local entry, one directory record, one count.
    std::string body_;
    std::string directory_;
    std::uint16_t count_ = 0;
};

class ImportTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (stdfs::temp_directory_path() / "import-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        apps_ = root_ / "apps";
        inbox_ = root_ / "inbox";
        stdfs::create_directory(apps_);
        stdfs::create_directory(inbox_);
    }
    // Links are removed without being followed.
    void TearDown() override { stdfs::remove_all(root_); }

    // A minimal app archive in the inbox under `file_name`.
    std::string app_archive(std::string const& file_name) {
        // The file name matters more than the contents, as the import derives the app's id and
        // name from it.
        auto const path = inbox_ / file_name;
        ZipWriter().add("index.html", "<p>app</p>").write_to(path);
        return path.string();
    }

    std::expected<AppInfo, std::string> import(std::string const& archive) {
        return importer::import(apps_.string(), archive);
    }

    // Lists whatever lies directly in the apps folder, plain files and links included, so
    // leftovers of any kind show up in a comparison.
    std::set<std::string> apps_entries() const {
        std::set<std::string> names;
        for (auto const& entry : stdfs::directory_iterator(apps_)) names.insert(entry.path().filename());
        return names;
    }

    // A file that can't be opened reads as empty text, so comparing with expected contents fails
    // for a missing file too.
    static std::string read(stdfs::path const& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    stdfs::path root_;
    stdfs::path apps_;
    stdfs::path inbox_;
};

// The name test reads the path's text only: none of these paths exists, and nothing is
// created, not even a missing apps folder.
TEST_F(ImportTest, PathsThatNameNoZipFileFailWithTheWholePath) {
    // This folder is never created, so the last check of the test shows that the name test comes
    // before any work on disk.
    auto const missing_apps = (root_ / "no-apps-yet").string();
    for (std::string const path : {"archive", ".zip", "/tmp/x/.zip", "archive.", "archive.zipx",
                                   "archive.tar.gz", "archive.zi", "zip", "", "/", ".", "..",
                                   "dir/..", "x.zip/..", "/some/dir/notes.txt"}) {
        auto const result = importer::import(missing_apps, path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error(), "'" + path + "' is not a .zip file");
    }
    // The bytes E9 and FF are not valid UTF-8 here; each becomes one replacement character in the
    // message while the rest of the path stays.
    auto const result = importer::import(missing_apps, "/tmp/caf\xE9/\xFF.txt");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "'/tmp/caf\uFFFD/\uFFFD.txt' is not a .zip file");
    EXPECT_FALSE(stdfs::exists(missing_apps));
}

struct IdCase {
    char const* display_name;
    char const* id;
};

class SanitizeAppId : public testing::TestWithParam<IdCase> {};

TEST_P(SanitizeAppId, KeepsAsciiWordCharactersAndOneDashPerOtherCharacter) {
    EXPECT_EQ(importer::sanitize_app_id(GetParam().display_name), GetParam().id);
}

// Characters are counted, not bytes: an accented letter of two bytes and an emoji of four each
// give one dash. Neighbouring dashes are not merged, so the space and the bracket in "My App
// (beta)" give two.
INSTANTIATE_TEST_SUITE_P(Cases, SanitizeAppId, testing::Values(
    IdCase{"MyApp", "MyApp"},
    IdCase{"Photos_2024-final", "Photos_2024-final"},
    IdCase{"My App (beta)", "My-App--beta-"},
    IdCase{"archive.tar", "archive-tar"},
    IdCase{".", "-"},
    IdCase{"\u00E9t\u00E9", "-t-"},
    IdCase{"\u65E5\u672C\U0001F600", "---"},
    IdCase{"a/b\\c\t", "a-b-c-"},
    IdCase{"", ""}));

TEST_F(ImportTest, InstallsTheAppWithItsManifest) {
    auto const archive = inbox_ / "My App.zip";
    ZipWriter().add("index.html", "<p>app</p>").add("css/").add("css/site.css", "p{}").add("js/app.js", "1")
        .write_to(archive);

    auto const app = import(archive.string());
    ASSERT_TRUE(app) << app.error();
    // The id is the folder name with the space replaced; the display name keeps it.
    EXPECT_EQ(*app, (AppInfo{"My-App", "My App"}));
    EXPECT_EQ(apps_entries(), std::set<std::string>{"My-App"});
    EXPECT_EQ(read(apps_ / "My-App/index.html"), "<p>app</p>");
    EXPECT_EQ(read(apps_ / "My-App/css/site.css"), "p{}");
    EXPECT_EQ(read(apps_ / "My-App/js/app.js"), "1");
    EXPECT_EQ(read(apps_ / "My-App/.kestro-desktop.json"), R"({"name":"My App"})");
    // Listing the folder must give back the same id and name as the import returned.
    EXPECT_EQ(importer::list_apps(apps_.string()), std::vector<AppInfo>{*app});
}

// What the import creates takes the default permissions less the file-creation mask,
// and an apps folder removed by hand is created again with its parents.
TEST_F(ImportTest, CreatesFoldersAndManifestWithDefaultPermissions) {
    auto const archive = app_archive("Perm.zip");
    auto const apps = root_ / "gone/apps";
    // Folders come out as 0777 less 027, which is 0750, and the manifest as 0666 less 027, which
    // is 0640. The process-wide mask is restored before an assertion can end the test.
    mode_t const old_mask = umask(027);
    auto const app = importer::import(apps.string(), archive);
    umask(old_mask);
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(stdfs::status(root_ / "gone").permissions(), static_cast<stdfs::perms>(0750));
    EXPECT_EQ(stdfs::status(apps / "Perm").permissions(), static_cast<stdfs::perms>(0750));
    EXPECT_EQ(stdfs::status(apps / "Perm/.kestro-desktop.json").permissions(), static_cast<stdfs::perms>(0640));
    EXPECT_EQ(read(apps / "Perm/.kestro-desktop.json"), R"({"name":"Perm"})");
}

struct NameCase {
    std::string file_name;
    std::string id;
    std::string name;
    std::string manifest;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside NameCase.
// PrintToString escapes names that are not valid UTF-8.
void PrintTo(NameCase const& c, std::ostream* os) { *os << testing::PrintToString(c.file_name); }

class ImportNames : public ImportTest, public testing::WithParamInterface<NameCase> {};

TEST_P(ImportNames, DeriveIdNameAndManifestFromTheFileName) {
    auto const app = import(app_archive(GetParam().file_name));
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app->id, GetParam().id);
    EXPECT_EQ(app->name, GetParam().name);
    EXPECT_EQ(read(apps_ / app->id / ".kestro-desktop.json"), GetParam().manifest);
}

// Only the last extension goes, whatever its case: "archive.tar.zip" is named "archive.tar", and
// "..zip" is named ".". Quotes, backslashes and tabs are escaped in the manifest, while accented
// letters stay as they are. A name that is not valid UTF-8 falls back to "app" for both id and
// name. One literal uses the delimiter j because its text contains )", which would end a plain raw
// string.
INSTANTIATE_TEST_SUITE_P(Cases, ImportNames, testing::Values(
    NameCase{"archive.ZIP", "archive", "archive", R"({"name":"archive"})"},
    NameCase{"archive.Zip", "archive", "archive", R"({"name":"archive"})"},
    NameCase{"archive.tar.zip", "archive-tar", "archive.tar", R"({"name":"archive.tar"})"},
    NameCase{"..zip", "-", ".", R"({"name":"."})"},
    NameCase{"My App (beta).zip", "My-App--beta-", "My App (beta)", R"j({"name":"My App (beta)"})j"},
    NameCase{"\u00E9t\u00E9.zip", "-t-", "\u00E9t\u00E9", "{\"name\":\"\u00E9t\u00E9\"}"},
    NameCase{"say \"hi\" \\ now\t.zip", "say--hi----now-", "say \"hi\" \\ now\t",
             R"({"name":"say \"hi\" \\ now\t"})"},
    NameCase{"caf\xE9.zip", "app", "app", R"({"name":"app"})"}));

TEST_F(ImportTest, PathIsTakenWithTrailingSlashesAndDotsDropped) {
    // Such a path names the folder "x.zip": it passes the name test, then the
    // extraction fails on it and nothing is left behind.
    stdfs::create_directory(inbox_ / "x.zip");
    auto const result = import((inbox_ / "x.zip").string() + "/./");
    ASSERT_FALSE(result);
    // Only the name test's wording is excluded; the system's own text is left open.
    EXPECT_EQ(result.error().find("is not a .zip file"), std::string::npos);
    EXPECT_TRUE(apps_entries().empty());
}

struct UniqueIdCase {
    std::vector<std::string> folders;
    std::string archive;
    std::string id;
};

void PrintTo(UniqueIdCase const& c, std::ostream* os) { *os << c.archive << " -> " << c.id; }

class UniqueId : public ImportTest, public testing::WithParamInterface<UniqueIdCase> {};

TEST_P(UniqueId, TakesTheFirstFreeSuffixOfTheBaseId) {
    for (auto const& folder : GetParam().folders) {
        stdfs::create_directory(apps_ / folder);
        // The marker holds the folder's own name, so the checks below notice an import that
        // overwrote, emptied or reused an occupied folder.
        std::ofstream(apps_ / folder / "keep") << folder;
    }
    auto const app = import(app_archive(GetParam().archive));
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app->id, GetParam().id);
    for (auto const& folder : GetParam().folders) {
        EXPECT_EQ(read(apps_ / folder / "keep"), folder);
        EXPECT_FALSE(stdfs::exists(apps_ / folder / "index.html"));
    }
}

// Suffixes start at 2 and the first gap is used: with "notes" and "notes-3" taken, the next is
// "notes-2". The suffix is added to the whole id, so an occupied "notes-2" leads to "notes-2-2".
// The exact id "develop" is never given out, even when free, but "Develop" is.
INSTANTIATE_TEST_SUITE_P(Cases, UniqueId, testing::Values(
    UniqueIdCase{{}, "notes.zip", "notes"},
    UniqueIdCase{{"notes"}, "notes.zip", "notes-2"},
    UniqueIdCase{{"notes", "notes-2"}, "notes.zip", "notes-3"},
    UniqueIdCase{{"notes", "notes-3"}, "notes.zip", "notes-2"},
    UniqueIdCase{{"notes-2"}, "notes-2.zip", "notes-2-2"},
    UniqueIdCase{{"notes-2"}, "notes.zip", "notes"},
    UniqueIdCase{{}, "develop.zip", "develop-2"},
    UniqueIdCase{{"develop"}, "develop.zip", "develop-2"},
    UniqueIdCase{{"develop-2"}, "develop.zip", "develop-3"},
    UniqueIdCase{{}, "Develop.zip", "Develop"},
    UniqueIdCase{{}, "develop-2.zip", "develop-2"}));

TEST_F(ImportTest, AnyExistingObjectOccupiesAName) {
    // A plain file takes "notes" and a link to a folder takes "notes-2". Had the link been taken
    // for a free place, the app's files could have landed in "elsewhere".
    std::ofstream(apps_ / "notes") << "a plain file";
    stdfs::create_directory(root_ / "elsewhere");
    stdfs::create_directory_symlink(root_ / "elsewhere", apps_ / "notes-2");
    auto const app = import(app_archive("notes.zip"));
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app->id, "notes-3");
    EXPECT_TRUE(stdfs::is_empty(root_ / "elsewhere"));
}

TEST_F(ImportTest, SameArchiveTwiceGivesTwoApps) {
    auto const archive = app_archive("twice.zip");
    auto const first = import(archive);
    auto const second = import(archive);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id, "twice");
    EXPECT_EQ(second->id, "twice-2");
    EXPECT_EQ(importer::list_apps(apps_.string()).size(), 2u);
}

TEST_F(ImportTest, IndexHtmlMustBeAtTheRoot) {
    auto const nested = inbox_ / "nested.zip";
    ZipWriter().add("dist/").add("dist/index.html", "x").write_to(nested);
    auto const result = import(nested.string());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), index_missing);
    EXPECT_TRUE(apps_entries().empty());

    // This archive is well formed but has no entries, so it fails for the missing page and not as
    // damaged.
    auto const empty = inbox_ / "empty.zip";
    ZipWriter().write_to(empty);
    auto const empty_result = import(empty.string());
    ASSERT_FALSE(empty_result);
    EXPECT_EQ(empty_result.error(), index_missing);
    EXPECT_TRUE(apps_entries().empty());
}

// The page is looked for by name alone; its kind makes no difference.
TEST_F(ImportTest, IndexHtmlMayBeAFolder) {
    auto const archive = inbox_ / "odd.zip";
    ZipWriter().add("index.html/").add("index.html/page", "x").write_to(archive);
    auto const app = import(archive.string());
    ASSERT_TRUE(app) << app.error();
    EXPECT_TRUE(stdfs::is_directory(apps_ / "odd/index.html"));
}

TEST_F(ImportTest, ManifestFromTheArchiveIsReplaced) {
    auto const archive = inbox_ / "Own.zip";
    ZipWriter().add("index.html").add(".kestro-desktop.json", R"({"name":"Someone else","extra":1})")
        .write_to(archive);
    ASSERT_TRUE(import(archive.string()));
    // The "extra" key is gone as well: the archive's manifest is overwritten, not merged.
    EXPECT_EQ(read(apps_ / "Own/.kestro-desktop.json"), R"({"name":"Own"})");
}

TEST_F(ImportTest, ManifestThatCannotBeWrittenDoesNotFailTheImport) {
    auto const archive = inbox_ / "Blocked Name.zip";
    // The folder entry occupies the manifest's path, so the file can't be written there.
    ZipWriter().add("index.html").add(".kestro-desktop.json/").write_to(archive);
    auto const app = import(archive.string());
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(*app, (AppInfo{"Blocked-Name", "Blocked Name"}));
    // The import still returns the name taken from the archive, but the listing has no manifest to
    // read and shows the id as the name.
    EXPECT_EQ(importer::list_apps(apps_.string()), (std::vector<AppInfo>{{"Blocked-Name", "Blocked-Name"}}));
}

// Every failure after the name test removes the new folder and passes the
// extraction's text on; folders that were there before stay as they were.
TEST_F(ImportTest, FailedExtractionLeavesNothingBehind) {
    // As "x" is taken, importing x.zip works in "x-2". Cleaning up by the base id would delete
    // this folder, which the checks at the end would catch.
    stdfs::create_directory(apps_ / "x");
    std::ofstream(apps_ / "x/keep") << "mine";

    std::ofstream(inbox_ / "x.zip") << "this is no archive";
    auto const damaged = import((inbox_ / "x.zip").string());
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), "invalid Zip archive: Could not find EOCD");

    auto const missing = import((inbox_ / "gone.zip").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    // Written in full, then its checksum fails: the files written so far go too.
    ZipWriter().add("index.html", "x").add("a/b.txt", "data", /*break_crc=*/true).write_to(inbox_ / "bad.zip");
    auto const corrupt = import((inbox_ / "bad.zip").string());
    ASSERT_FALSE(corrupt);
    EXPECT_EQ(corrupt.error(), "Invalid checksum");

    // A file entry where a folder entry then wants the same name.
    ZipWriter().add("index.html", "x").add("x").add("x/").write_to(inbox_ / "clash.zip");
    auto const clash = import((inbox_ / "clash.zip").string());
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error(), "File exists (os error 17)");

    // A NUL byte would cut the path short at "x" and open another file.
    auto const nul = import((inbox_ / "clash.zip").string() + std::string("\0/x.zip", 7));
    // The part after the last slash is still "x.zip", so the name test passes and the refusal
    // comes from a later step. The length 7 counts the NUL and "/x.zip".
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "file name contained an unexpected NUL byte");

    EXPECT_EQ(apps_entries(), std::set<std::string>{"x"});
    EXPECT_EQ(read(apps_ / "x/keep"), "mine");
}

// A FIFO holds no archive of its own: it fails at once as a file that cannot be read,
// with or without a writer at its other end, and leaves no folder.
TEST_F(ImportTest, AFifoFailsWithoutWaitingForAWriter) {
    auto const fifo = inbox_ / "x.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto const alone = import(fifo.string());
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error(), "Invalid argument (os error 22)");

    // Both ends held here, an archive's bytes waiting in it.
    int const both_ends = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // On Linux a FIFO opened for reading and writing needs no peer, so this doesn't wait.
    ASSERT_GE(both_ends, 0);
    app_archive("app.zip");
    auto const archive = read(inbox_ / "app.zip");
    // The archive is 128 bytes and fits in the pipe, so one write takes it whole. What waits there
    // is a valid archive, so the failure that follows can only be due to the file being a FIFO.
    ASSERT_EQ(write(both_ends, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
    auto const fed = import(fifo.string());
    close(both_ends);
    ASSERT_FALSE(fed);
    EXPECT_EQ(fed.error(), "Invalid argument (os error 22)");
    EXPECT_TRUE(apps_entries().empty());
}

// A dangling link counts as free; the extraction cannot create the folder through it,
// and the removal takes the link away without creating or entering its target.
TEST_F(ImportTest, DanglingLinkAtTheDestinationIsRemovedNotFollowed) {
    stdfs::create_directory(root_ / "outside");
    // The target is never created, so the link dangles, while its parent exists and would show
    // anything made through it.
    stdfs::create_directory_symlink(root_ / "outside/target", apps_ / "linked");
    auto const result = import(app_archive("linked.zip"));
    ASSERT_FALSE(result);
    // symlink_status looks at the link itself. A plain exists() would follow it and report nothing
    // there even if the link were left behind.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(apps_ / "linked")));
    EXPECT_TRUE(stdfs::is_empty(root_ / "outside"));
}

}  // namespace
