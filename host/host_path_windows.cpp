// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "host/host_path.h"
#include "host/wide_path_windows.h"

using wide_path_windows::kPathUnits;
using wide_path_windows::widenPath;

namespace {

bool isDirectoryW(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool isDirectory(const char* path) {
  static wchar_t wide[kPathUnits];
  return widenPath(path, wide) && isDirectoryW(wide);
}

std::int64_t regularFileLength(const char* path) {
  static wchar_t wide[kPathUnits];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!widenPath(path, wide) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}
