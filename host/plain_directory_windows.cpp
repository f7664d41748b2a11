// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include <windows.h>

#include "host/plain_directory.h"
#include "host/wide_path_windows.h"

bool isPlainDirectory(const char* path) {
  static wchar_t wide[wide_path_windows::kPathUnits];
  if (!wide_path_windows::widenPath(path, wide)) {
    return false;
  }
  // A symbolic link or junction is a reparse point; a directory of its own is not.
  const DWORD attributes = GetFileAttributesW(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
