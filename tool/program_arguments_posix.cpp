// SPDX-License-Identifier: MIT
#include "tool/program_arguments.h"

void takeUnicodeArguments(int*, char***) {}

bool argumentsAreUtf8() {
  return false;
}
