// SPDX-License-Identifier: MIT
#include "host/wide_path_windows.h"

#include <windows.h>

#include <cerrno>

namespace wide_path_windows {

bool widenPath(const char* path, wchar_t* wide) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kPathUnits) > 0 ||
      MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathUnits) > 0) {
    return true;
  }
  errno = ENAMETOOLONG;
  return false;
}

}  // namespace wide_path_windows
