// SPDX-License-Identifier: MIT
// The Windows half of the writers' tests of one system: symbolic links need a privilege there,
// and there are neither POSIX permission bits, file-size limits nor mount namespaces; the file's
// identity is its bytes alone (no inode that a test can compare).
#include <gtest/gtest.h>

#include "tests/writers_test.h"

namespace d88writerstest {

void expectSameFile(const Snapshot&, const Snapshot&) {}

TEST(Writers, ALinkIsFollowedAndThePermissionsKept) {
  GTEST_SKIP() << "POSIX only: symbolic links and permission bits";
}

TEST(Writers, AListingThatCannotBeWrittenLeavesTheImage) {
  GTEST_SKIP() << "POSIX only: /dev/full";
}

TEST(Writers, AFailedWriteLeavesTheOldImage) {
  GTEST_SKIP() << "POSIX only: file-size limits";
}

TEST(Writers, AFullFileSystemLeavesTheOldImage) {
  GTEST_SKIP() << "POSIX only: mount namespaces";
}

TEST(Writers, MessagesSayWhatIsWrong) {
  GTEST_SKIP() << "POSIX only: FIFOs and device nodes";
}

}  // namespace d88writerstest
