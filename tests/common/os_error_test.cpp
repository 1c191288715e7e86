/*
 * Checks that error texts are the system's description plus the number; the numbers are those of
 * Linux, such as 39 for ENOTEMPTY.
 */
#include "common/os_error.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

TEST(OsErrorTest, DescriptionThenNumber) {
    EXPECT_EQ(common::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(common::os_error_text(ENOTEMPTY), "Directory not empty (os error 39)");
    EXPECT_EQ(common::os_error_text(EACCES), "Permission denied (os error 13)");
    errno = EEXIST;
    EXPECT_EQ(common::last_os_error_text(), "File exists (os error 17)");
}

}  // namespace
