// SPDX-License-Identifier: MIT
#include "tool/program_arguments.h"

void takeUnicodeArguments(int*, char***) {}

void nameArgumentToShiftJis(char*) {}
