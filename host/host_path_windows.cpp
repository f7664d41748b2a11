// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

bool namesDevice(const char* path) {
  static wchar_t wide[kPathUnits];
  return widenPath(path, wide) && wide_path_windows::isDeviceName(wide);
}

std::size_t significantLength(const char* path) {
  const std::size_t whole = std::strlen(path);
  std::size_t start = whole;
  while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/' && path[start - 1] != ':') {
    --start;
  }
  std::size_t length = whole;
  while (length > start && (path[length - 1] == '.' || path[length - 1] == ' ')) {
    --length;
  }
  // "." and ".." name directories, not names with dots at their end.
  return length == start ? whole : length;
}

std::vector<std::string> expandWildcards(const char* operand) {
  std::size_t start = std::strlen(operand);
  while (start > 0 && operand[start - 1] != '\\' && operand[start - 1] != '/' &&
         operand[start - 1] != ':') {
    --start;
  }
  const std::string name = operand + start;
  static wchar_t wide[kPathUnits];
  if (name.find_first_of("*?") == std::string::npos || !widenPath(operand, wide)) {
    return {operand};
  }
  std::vector<std::string> found;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(wide, &entry);
  if (find != INVALID_HANDLE_VALUE) {
    char utf8[4 * MAX_PATH];
    do {
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, utf8, sizeof utf8, nullptr,
                              nullptr) > 0) {
        found.push_back(std::string(operand, start) + utf8);
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  if (found.empty()) {
    return {operand};
  }
  std::sort(found.begin(), found.end());
  return found;
}
