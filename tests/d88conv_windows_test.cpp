// SPDX-License-Identifier: MIT
// The Windows half of d88conv's tests of links, permission bits and file-size limits: symbolic
// links need a privilege there, and there are neither POSIX permission bits nor file-size limits.
#include "tests/d88conv_test.h"

namespace d88convtest {

void checkOutThroughLinksAndLimits(const ScratchDir&, const Bytes&) {}

}  // namespace d88convtest
