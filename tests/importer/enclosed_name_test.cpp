/*
 * Pins down which entry names enclosed_name() accepts and returns unchanged, and which it refuses
 * because they are absolute, climb above the start or contain a NUL.
 */
#include "importer/enclosed_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using importer::enclosed_name;

TEST(EnclosedNameTest, AcceptedNamesComeBackWhole) {
    std::string const names[] = {
        "index.html",     "a/b/c.txt",   "./index.html", "a//b.txt", "a/../b",
        "a/b/../../c",    "dir\\file.txt", "..\\x",      "C:/x",     "C:",
        "a/./b/",         "",              ".",           "./",       "a/..",
        "...",            "..a/b",         "a/.../b",     "x/",       "folder\\",
    };
    // Backslashes and drive letters count as ordinary characters, so "..\\x" is one plain
    // component. "a/b/../../c" returns to the start without passing it.
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        auto const result = enclosed_name(name);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, name);
    }
}

TEST(EnclosedNameTest, NamesThatLeaveTheFolderHaveNone) {
    // The names with a NUL need an explicit length, or the string would end before it.
    std::string const names[] = {
        "../x",        "/etc/x",    "a/../../x", "..",          "../",
        "./../x",      "a/b/../../../x", "//x",  "/",           ".//..//x",
        std::string("a\0b", 3),     std::string("index.html\0", 11),
        "a/../..",
    };
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(enclosed_name(name).has_value());
    }
}

}  // namespace
