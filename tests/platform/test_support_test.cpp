/*
 * Checks that a temporary folder disappears with its contents at the end of its scope, and that a
 * leading zero byte survives writing and reading.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(TestSupport, TempDirIsCreatedAndRemoved)
{
    std::string kept;
    {
        testsupport::TempDir dir;
        kept = dir.path();
        ASSERT_TRUE(std::filesystem::is_directory(kept));
        ASSERT_TRUE(testsupport::write_file(dir.file("a.bin"), std::string("\0ab", 3)));
        EXPECT_EQ(testsupport::read_file(dir.file("a.bin")), std::string("\0ab", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
