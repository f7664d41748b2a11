// SPDX-License-Identifier: MIT
#include <windows.h>

#include "diskimage/open_file.h"

namespace d88 {

std::FILE* openForReading(const char* path) {
  // The longest path the system takes, and its terminator.
  static wchar_t wide[32768];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) <= 0) {
    return std::fopen(path, "rb");
  }
  return _wfopen(wide, L"rb");
}

}  // namespace d88
