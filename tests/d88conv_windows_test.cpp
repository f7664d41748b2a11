// SPDX-License-Identifier: MIT
// The Windows half of d88conv's tests of links, permission bits and file-size limits: symbolic
// links need a privilege there, and there are neither POSIX permission bits nor file-size limits.
#include <gtest/gtest.h>

#include "tests/d88conv_test.h"

namespace d88convtest {

void checkOutThroughLinksAndLimits(const ScratchDir&, const Bytes&) {}

TEST(D88conv, ASplitThatFailsPartWaySaysWhatItWrote) {
  GTEST_SKIP() << "POSIX only: file-size limits";
}

TEST(D88conv, ASplitNeverWritesTwoImagesIntoOneFile) {
  GTEST_SKIP() << "POSIX only: symbolic links";
}

}  // namespace d88convtest
