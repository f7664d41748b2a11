// SPDX-License-Identifier: MIT
// Why the tests of tree_copy_posix_test.cpp are skipped on Windows.
#include <gtest/gtest.h>

namespace {

// POSIX only: the test is in tree_copy_posix_test.cpp.
TEST(TreeCopy, ACaseBlindHostGetsAnEntryOfItsOwnForEachEntry) {
  GTEST_SKIP() << "POSIX only: FAT mounted through FUSE (Windows compares names case-blind, "
                  "which the tree's names of their own cover)";
}

// POSIX only: the test is in tree_copy_posix_test.cpp.
TEST(TreeCopy, KeepOnACaseBlindHostKeepsNoFileOfAnotherSpelling) {
  GTEST_SKIP() << "POSIX only: FAT mounted through FUSE";
}

}  // namespace
