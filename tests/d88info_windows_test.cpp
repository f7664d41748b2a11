// SPDX-License-Identifier: MIT
// Why d88info's tests that only POSIX systems can run (d88info_posix_test.cpp) are skipped on
// Windows.
#include <gtest/gtest.h>

namespace {

// POSIX only: the test is in d88info_posix_test.cpp.
TEST(D88info, NamesAreDecodedOnAUtf8Terminal) {
  GTEST_SKIP() << "POSIX only: pseudo-terminals (Windows writes to its console in UTF-16)";
}

// POSIX only: the test is in d88info_posix_test.cpp.
TEST(D88info, MapIsColouredOnATerminalOnly) {
  GTEST_SKIP() << "POSIX only: pseudo-terminals (and d88info colours no Windows console)";
}

// POSIX only: the test is in d88info_posix_test.cpp.
TEST(ImageOpen, AFifoIsRefusedAtOnce) {
  GTEST_SKIP() << "POSIX only: Windows has no FIFO in its file system";
}

}  // namespace
