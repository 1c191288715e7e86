/*
 * Checks server::content_type_for, which picks a Content-Type from the extension of a path. The
 * table pairs paths with the exact header text, and an extension that is not known gives
 * application/octet-stream.
 */
#include "server/content_type.hpp"

#include <gtest/gtest.h>

namespace {

// The match is exact: `INDEX.HTML` and `app.Js` get the fallback, and so does `page.htm`, although
// `index.html` is known. `app.js.map` is JSON because the text after its last dot is `map`, not
// `js`. The last row shows that a path need not be UTF-8.
TEST(ContentTypeTest, ByExactLowerCaseExtension) {
    struct Case {
        char const* path;
        char const* type;
    } const cases[] = {
        {"/apps/a/index.html", "text/html; charset=utf-8"},
        {"/apps/a/app.js", "text/javascript; charset=utf-8"},
        {"/apps/a/app.mjs", "text/javascript; charset=utf-8"},
        {"/apps/a/style.css", "text/css; charset=utf-8"},
        {"/apps/a/data.json", "application/json; charset=utf-8"},
        {"/apps/a/app.js.map", "application/json; charset=utf-8"},
        {"/apps/a/pkg/kestro_bg.wasm", "application/wasm"},
        {"/apps/a/logo.svg", "image/svg+xml"},
        {"/apps/a/a.png", "image/png"},
        {"/apps/a/a.jpg", "image/jpeg"},
        {"/apps/a/a.jpeg", "image/jpeg"},
        {"/apps/a/favicon.ico", "image/x-icon"},
        {"/apps/a/notes.txt", "text/plain; charset=utf-8"},
        // Only the final component's last dot counts.
        {"/apps/a.html/readme", "application/octet-stream"},
        {"/apps/a/archive.tar.json", "application/json; charset=utf-8"},
        {"/apps/a/.hidden.css", "text/css; charset=utf-8"},
        // A leading dot alone is no extension, a trailing one an empty extension.
        {"/apps/a/.js", "application/octet-stream"},
        {"/apps/a/file.", "application/octet-stream"},
        {"/apps/a/INDEX.HTML", "application/octet-stream"},
        {"/apps/a/app.Js", "application/octet-stream"},
        {"/apps/a/page.htm", "application/octet-stream"},
        {"/apps/a/font.woff2", "application/octet-stream"},
        {"/apps/a/\xff.\xfe", "application/octet-stream"},
    };
    for (auto const& c : cases) EXPECT_EQ(server::content_type_for(c.path), c.type) << c.path;
}

}  // namespace
