// SPDX-License-Identifier: MIT
#include "host/program_arguments.h"

void takeUnicodeArguments(int*, char***) {}

bool argumentsAreUtf8() {
  return false;
}
