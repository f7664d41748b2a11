// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "host/host_path.h"

namespace {

// The longest path the system takes, and its terminator.
constexpr int kPathUnits = 32768;

// The path as the system takes it, UTF-16 from the tools' UTF-8 (where no byte of a character of
// two or more is ever that of '\' or '/'); a path that is no UTF-8 is taken in the ANSI code page.
bool widen(const char* path, wchar_t* wide) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kPathUnits) > 0 ||
      MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathUnits) > 0) {
    return true;
  }
  errno = ENAMETOOLONG;
  return false;
}

bool isDirectoryW(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool isDirectory(const char* path) {
  static wchar_t wide[kPathUnits];
  return widen(path, wide) && isDirectoryW(wide);
}

std::int64_t regularFileLength(const char* path) {
  static wchar_t wide[kPathUnits];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!widen(path, wide) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}
