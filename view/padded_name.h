// SPDX-License-Identifier: MIT
// A name from the image in a column of d88info's tables.
#ifndef VIEW_PADDED_NAME_H
#define VIEW_PADDED_NAME_H

#include <cstdio>

#include "host/console_text.h"

/// Prints `name` to standard output as printName shows it (escaped, and decoded where a person
/// reads it), then spaces up to `width` columns.
inline void printPadded(const char* name, int width) {
  for (int shown = printName(stdout, name); shown < width; ++shown) {
    std::putchar(' ');
  }
}

#endif  // VIEW_PADDED_NAME_H
