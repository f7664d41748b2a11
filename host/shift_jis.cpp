// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include "host/shift_jis.h"

// The conversions are each system's own: shift_jis_posix.cpp (iconv) and shift_jis_windows.cpp
// (the code page's converter).

int shiftJisLength(const unsigned char* bytes) {
  const unsigned char first = bytes[0];
  const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
  return lead && bytes[1] != 0 ? 2 : 1;
}
