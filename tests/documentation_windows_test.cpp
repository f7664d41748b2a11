// SPDX-License-Identifier: MIT
// Why the example sessions (documentation_posix_test.cpp) are skipped on Windows.
#include <gtest/gtest.h>

namespace {

// POSIX only: the test is in documentation_posix_test.cpp.
TEST(Documentation, EveryExampleSessionPrintsWhatItShows) {
  GTEST_SKIP() << "POSIX only: the examples are sessions of a POSIX shell";
}

}  // namespace
