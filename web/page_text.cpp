// SPDX-License-Identifier: MIT
#include "web/page_text.h"

#include <cstdio>

#include "host/escaped_text.h"
#include "host/shift_jis.h"

std::string shownName(const char* name) {
  std::string shown;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  while (*bytes != 0) {
    const int length = shiftJisLength(bytes);
    char utf8[8];
    if (!isControlByte(bytes[0]) &&
        shiftJisToUtf8(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length), utf8,
                       sizeof utf8)) {
      shown += utf8;
      bytes += length;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(bytes[0]));
      shown += escape;
      bytes += 1;
    }
  }
  return shown;
}
