/*
 * Checks how request URIs are answered out of a table of Brotli-compressed files. Fixture packs a
 * small set of files and hands out an AssetTable over them. serve_asset goes from a URI to a file
 * through fallbacks that end at the launcher page, while AssetTable::get is the exact lookup
 * without them. Content types are checked both in whole responses and on their own, where the
 * leading bytes count before the extension.
 */
#include "platform/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::AssetEntry;
using platform::AssetTable;

const std::string index_page = "<!doctype html><title>launcher</title>";
// The length is given because the content starts with a zero byte, at which a plain literal would
// end. The bytes 0 1 0 0 are the signature that marks a font.
const std::string font = std::string("\0\1\0\0font", 8);
const std::string wasm = std::string("\0asm\1\0\0\0", 8);

// A small table built the way the generator builds the real one.
class Fixture {
public:
    explicit Fixture(const std::map<std::string, std::string>& files) {
        for (const auto& [key, content] : files) {
            std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(content.size()) + 16);
            // Goes in as the buffer's capacity and comes out as the packed length, to which the
            // buffer is then cut.
            std::size_t size = packed.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                  reinterpret_cast<const std::uint8_t*>(content.data()), &size, packed.data());
            packed.resize(size);
            keys_.push_back(key);
            data_.push_back(std::move(packed));
        }
        // Runs once keys_ and data_ have stopped growing. Growth can move their elements, so an
        // entry that refers to them must not be made in the loop above.
        for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], data_[i]});
    }
    AssetTable table() const { return AssetTable{entries_, hashes_, {}}; }

private:
    std::vector<std::string> keys_;
    std::vector<std::vector<unsigned char>> data_;
    std::vector<AssetEntry> entries_;
    std::vector<std::string_view> hashes_ = {"'sha256-a'", "'sha256-b'"};
};

const Fixture& view_fixture() {
    // Built on the first call and kept until the program ends, so tables made from it can be
    // shared between tests. Some keys serve one rule each: the U+FFFD name catches requests with
    // ill-formed bytes, and script.mjs has content that contradicts its extension.
    static const Fixture fixture({
        {"/index.html", index_page},
        {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"/Grift Variable-VF.ttf", font},
        {"/extensions/loader.js", "export {}"},
        {"/extensions/styling/extension.json", "{}"},
        {"/extensions/styling/tokens.css", ":root{}"},
        {"/pkg/kestro.js", "export default 1"},
        {"/pkg/kestro_bg.wasm", wasm},
        {"/pkg/kestro.d.ts", "export {}"},
        {"/pkg/kestro_bg.wasm.d.ts", "export {}"},
        {"/pkg/LICENSE", "licence text"},
        {"/pkg/.gitignore", "*"},
        {"/docs.html", "docs page"},
        {"/guide/index.html", "guide page"},
        {"/caf\xC3\xA9.js", "accented"},
        {"/\xEF\xBF\xBD.js", "replacement"},
        {"/script.mjs", "  \n<!DOCTYPE html> but named .mjs"},
    });
    return fixture;
}

struct Request {
    const char* uri;
    std::optional<std::string> body;  // none: the launcher page
    const char* content_type;
};

const std::nullopt_t launcher = std::nullopt;

TEST(AssetTableServe, AnswersEachRequestWithTheRightFileAndType) {
    const AssetTable table = view_fixture().table();
    // Query, fragment, a doubled first slash and a single last slash do not change which file is
    // found. The type follows the file found and not the name asked for, so missing.js gets the
    // launcher page as text/html. A lone E9 byte is not UTF-8, so %E9.js turns into the U+FFFD
    // name and finds that file; %zz is no valid escape and ends at the launcher page.
    const Request cases[] = {
        {"kestro://localhost/", launcher, "text/html"},
        {"kestro://localhost", launcher, "text/html"},
        {"kestro://localhost/index.html", launcher, "text/html"},
        {"kestro://localhost/index.html?develop=http%3A%2F%2Fx&title=T#/apps/a", launcher, "text/html"},
        {"kestro://localhost/Grift%20Variable-VF.ttf", font, "application/font-sfnt"},
        {"kestro://localhost/pkg/kestro_bg.wasm", wasm, "application/wasm"},
        {"kestro://localhost/pkg/kestro.js", "export default 1", "text/javascript"},
        {"kestro://localhost/pkg/kestro.js/", "export default 1", "text/javascript"},
        {"kestro://localhost//pkg/kestro.js", "export default 1", "text/javascript"},
        {"kestro://localhost/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"kestro://localhost/extensions/styling/extension.json", "{}", "application/json"},
        {"kestro://localhost/extensions/styling/tokens.css", ":root{}", "text/css"},
        {"kestro://localhost/pkg/kestro.d.ts", "export {}", "text/html"},
        {"kestro://localhost/pkg/kestro_bg.wasm.d.ts", "export {}", "text/html"},
        {"kestro://localhost/pkg/LICENSE", "licence text", "text/html"},
        {"kestro://localhost/pkg/.gitignore", "*", "text/html"},
        // Names that are no file fall back to the launcher page, served as HTML.
        {"kestro://localhost/kestro.json", launcher, "text/html"},
        {"kestro://localhost/extensions/styling", launcher, "text/html"},
        {"kestro://localhost/extensions/styling/", launcher, "text/html"},
        {"kestro://localhost/INDEX.HTML", launcher, "text/html"},
        {"kestro://localhost/missing.js", launcher, "text/html"},
        {"kestro://localhost/missing.svg", launcher, "text/html"},
        // The .html and /index.html fallbacks come before the launcher page.
        {"kestro://localhost/docs", "docs page", "text/html"},
        {"kestro://localhost/guide/", "guide page", "text/html"},
        // Percent-decoding, with ill-formed UTF-8 turned into U+FFFD.
        {"kestro://localhost/caf%C3%A9.js", "accented", "text/javascript"},
        {"kestro://localhost/%E9.js", "replacement", "text/javascript"},
        {"kestro://localhost/%zz.js", launcher, "text/html"},
        // The signature wins over the extension.
        {"kestro://localhost/script.mjs", "  \n<!DOCTYPE html> but named .mjs", "text/html"},
    };
    for (const Request& request : cases) {
        SCOPED_TRACE(request.uri);
        platform::AssetResponse response = platform::serve_asset(table, request.uri);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, request.body.value_or(index_page));
        EXPECT_EQ(response.content_type, request.content_type);
    }
}

TEST(AssetTableServe, TableWithoutLauncherPageAnswers500) {
    Fixture fixture(std::map<std::string, std::string>{{"/pkg/kestro.js", "x"}});
    // Neither the name, its .html forms nor the launcher page exist here, so the fallbacks run
    // out. The last request shows that the same table still answers for a file it has.
    platform::AssetResponse response = platform::serve_asset(fixture.table(), "kestro://localhost/nothing");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_FALSE(response.body.empty());
    EXPECT_EQ(platform::serve_asset(fixture.table(), "kestro://localhost/pkg/kestro.js").status, 200);
}

TEST(AssetTableLookup, GetIsExactAndCaseSensitive) {
    const AssetTable table = view_fixture().table();
    // Slash trimming and fallbacks belong to serve_asset; here another letter case, a missing
    // first slash or an extra last one finds nothing.
    EXPECT_EQ(table.get("/index.html"), index_page);
    EXPECT_EQ(table.get("/pkg/.gitignore"), "*");
    EXPECT_EQ(table.get("/Index.html"), std::nullopt);
    EXPECT_EQ(table.get("index.html"), std::nullopt);
    EXPECT_EQ(table.get("/index.html/"), std::nullopt);
}

TEST(AssetTableLookup, EntriesAreStoredCompressedAndHashesApplyToEveryPage) {
    const AssetTable table = view_fixture().table();
    EXPECT_EQ(table.entries().size(), 17u);
    for (const AssetEntry& entry : table.entries()) {
        std::optional<std::string> bytes = table.get(entry.key);
        ASSERT_TRUE(bytes.has_value()) << entry.key;
        // get returns unpacked content, so a difference from the entry's own bytes shows that the
        // packed form is what is stored.
        EXPECT_NE(std::string(entry.compressed.begin(), entry.compressed.end()), *bytes) << entry.key;
    }
    EXPECT_EQ(table.hashes_for("/index.html"), (std::vector<std::string_view>{"'sha256-a'", "'sha256-b'"}));
}

TEST(AssetContentType, SignatureThenExtension) {
    struct Case {
        const char* path;
        std::string bytes;
        const char* type;
    };
    // A literal without a length ends at its first zero byte, so "true\0\0" gives the four bytes
    // "true", a font signature. White space in front and letter case do not matter for HTML, as
    // "\t<HTML>" shows. In "<pre>" the character after "<p" is an "r", so no tag matches and the
    // extension decides. With neither a signature nor a known extension the type is text/html.
    const Case cases[] = {
        {"a.svg", "\0asm", "image/svg+xml"},
        {"a.bin", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
        {"a.js", std::string("\0\1\0\0", 4), "application/font-sfnt"},
        {"a.txt", "true\0\0", "application/font-sfnt"},
        {"a.css", "\t<HTML>", "text/html"},
        {"a.css", "<pre>", "text/css"},  // a tag name must end in a space or ">"
        {"a.css", "<p>x", "text/html"},
        {"a.json", "<!-- x -->", "text/html"},
        {"a.mjs", "x", "text/javascript"},
        {"a.json", "{}", "application/json"},
        {"a.html", "plain", "text/html"},
        {"a.png", "plain", "text/html"},
        {"LICENSE", "plain", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::asset_content_type(c.path, c.bytes), c.type);
    }
}

}  // namespace
