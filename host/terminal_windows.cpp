// SPDX-License-Identifier: MIT
#include "host/terminal.h"

bool showsColour(std::FILE* /*stream*/) {
  return false;
}
