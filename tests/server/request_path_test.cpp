/*
 * Checks that server::lies_within compares a path with a base folder by components, not by leading
 * characters.
 */
#include "server/request_path.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RequestPathTest, LiesWithinComparesWholeComponents) {
    // `/srv/apps2/a` starts with the text `/srv/apps` but has another second component. Doubled
    // slashes, `.` and a trailing slash make no difference; a relative base does not hold an
    // absolute path.
    struct Case {
        char const* path;
        char const* base;
        bool within;
    } const cases[] = {
        {"/srv/apps/a/index.html", "/srv/apps", true},
        {"/srv/apps", "/srv/apps", true},
        {"/srv/apps/", "/srv/apps", true},
        {"/srv/apps/a", "/srv/apps/", true},
        {"/srv//apps/./a", "/srv/apps", true},
        {"/anything", "/", true},
        {"/srv/apps2/a", "/srv/apps", false},
        {"/srv/app", "/srv/apps", false},
        {"/srv", "/srv/apps", false},
        {"/other/apps/a", "/srv/apps", false},
        {"/srv/apps/a", "srv/apps", false},
        {"srv/apps/a", "srv/apps", true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(server::lies_within(c.path, c.base), c.within) << c.path << " in " << c.base;
    }
}

}  // namespace
