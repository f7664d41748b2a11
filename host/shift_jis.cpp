// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include "host/shift_jis.h"

#include <cstring>
#include <vector>

// The conversions are each system's own: shift_jis_posix.cpp (iconv) and shift_jis_windows.cpp
// (the code page's converter), which takes this table for the characters its converter refuses.

unsigned shiftJisOfLookAlike(char16_t unit) {
  // JIS X 0208 names these characters by the codes below; code page 932 reads the codes as the
  // full-width forms (U+FF5E, U+FF0D, U+2225, U+2015, U+FFE0, U+FFE1, U+FFE2), so a name typed
  // with the characters themselves would have no Shift_JIS on Windows.
  static const struct {
    char16_t unit;
    unsigned code;
  } kTable[] = {{u'\u301C', 0x8160}, {u'\u2212', 0x817C}, {u'\u2016', 0x8161}, {u'\u2014', 0x815C},
                {u'\u00A2', 0x8191}, {u'\u00A3', 0x8192}, {u'\u00AC', 0x81CA}};
  for (const auto& entry : kTable) {
    if (entry.unit == unit) {
      return entry.code;
    }
  }
  return 0;
}

int shiftJisLength(const unsigned char* bytes) {
  const unsigned char first = bytes[0];
  const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
  return lead && bytes[1] != 0 ? 2 : 1;
}

bool utf8ToShiftJis(const char* text, std::string* out) {
  std::vector<char> converted(std::strlen(text) + 1);
  if (!utf8ToShiftJis(text, converted.data(), converted.size())) {
    return false;
  }
  *out = converted.data();
  return true;
}
