// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include "host/program_arguments.h"

void takeUnicodeArguments(int*, char***) {}

bool argumentsAreUtf8() {
  return false;
}
