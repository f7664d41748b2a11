// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host directories on Windows (host_directory.h): held by the full path they had when opened.
#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "host/host_directory.h"
#include "host/host_directory_windows.h"
#include "host/wide_path_windows.h"

using wide_path_windows::kPathUnits;
using wide_path_windows::widenPath;

namespace {

// The directories held, each its full path ending in a separator, in static storage: a run holds
// one or two.
constexpr int kSlots = 4;
wchar_t heldPaths[kSlots][kPathUnits];
bool slotUsed[kSlots];

bool isDirectoryW(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isSeparator(wchar_t ch) {
  return ch == L'/' || ch == L'\\';
}

}  // namespace

const wchar_t* heldDirectoryPath(int native) {
  return native >= 0 && native < kSlots ? heldPaths[native] : L"";
}

HostDirectory::HostDirectory() : native_(-1) {}

HostDirectory::~HostDirectory() {
  if (native_ >= 0) {
    slotUsed[native_] = false;
  }
}

bool HostDirectory::open(const char* path) {
  static wchar_t wide[kPathUnits];
  if (!widenPath(path, wide)) {
    return false;
  }
  int slot = 0;
  while (slot < kSlots && slotUsed[slot]) {
    ++slot;
  }
  if (slot == kSlots) {
    errno = EMFILE;
    return false;
  }
  wchar_t* full = heldPaths[slot];
  // Room for the separator and for the longest name put after it.
  const DWORD units = GetFullPathNameW(wide, kPathUnits - 256, full, nullptr);
  if (units == 0 || units >= kPathUnits - 256) {
    errno = units == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  const DWORD attributes = GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return false;
  }
  if (!isSeparator(full[units - 1])) {
    full[units] = L'\\';
    full[units + 1] = 0;
  }
  if (native_ >= 0 && native_ != slot) {
    slotUsed[native_] = false;
  }
  slotUsed[slot] = true;
  native_ = slot;
  return true;
}

bool makeDirectories(const char* path, bool onlyLook) {
  static wchar_t prefix[kPathUnits];
  if (!widenPath(path, prefix)) {
    return false;
  }
  const std::size_t length = std::wcslen(prefix);
  for (std::size_t i = 1; i <= length; ++i) {
    // Each directory ends at a separator or the path's end; a drive (C:) and a root are none.
    if ((!isSeparator(prefix[i]) && prefix[i] != 0) || isSeparator(prefix[i - 1]) ||
        prefix[i - 1] == L':') {
      continue;
    }
    const wchar_t kept = prefix[i];
    prefix[i] = 0;
    if (onlyLook) {
      if (GetFileAttributesW(prefix) == INVALID_FILE_ATTRIBUTES) {
        return true;  // this and what follows would be made
      }
      if (!isDirectoryW(prefix)) {
        errno = ENOTDIR;
        return false;
      }
    } else if (_wmkdir(prefix) != 0 && (errno != EEXIST || !isDirectoryW(prefix))) {
      if (errno == EEXIST) {
        errno = ENOTDIR;
      }
      return false;
    }
    prefix[i] = kept;
  }
  return true;
}
