// SPDX-License-Identifier: MIT
#include "host/temporary_file_windows.h"

#include <cwchar>

#include "host/host_file_common.h"
#include "host/wide_path_windows.h"

namespace temporary_file_windows {

namespace {

// The console's handler runs on a thread of its own. Whoever holds `lock` may change the file and
// the flag that says it exists; the handler takes the lock and never gives it back, so that no
// new temporary file is begun while the program ends.
wchar_t temporaryName[wide_path_windows::kPathUnits + 16] = L".d88-XXXXXX";
bool exists = false;
CRITICAL_SECTION lock;
bool lockReady = false;

class Locked {
 public:
  Locked() {
    if (lockReady) {
      EnterCriticalSection(&lock);
    }
  }
  ~Locked() {
    if (lockReady) {
      LeaveCriticalSection(&lock);
    }
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

BOOL WINAPI stopOnControl(DWORD) {
  EnterCriticalSection(&lock);
  if (exists) {
    // The writing thread may hold the file open; it was opened to allow this, and the file goes
    // when the process closes it.
    DeleteFileW(temporaryName);
  }
  return FALSE;  // the default action then ends the process
}

}  // namespace

void removeOnStop() {
  if (!lockReady) {
    InitializeCriticalSection(&lock);
    lockReady = true;
    SetConsoleCtrlHandler(stopOnControl, TRUE);
  }
}

HANDLE create(const wchar_t* directory) {
  const std::size_t length = std::wcslen(directory);
  if (length + 12 > static_cast<std::size_t>(wide_path_windows::kPathUnits)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  for (int attempt = 0; attempt < host_file_detail::kTemporaryTries; ++attempt) {
    const Locked locked;
    std::wmemcpy(temporaryName, directory, length);
    std::wmemcpy(temporaryName + length, L".d88-XXXXXX", 12);
    host_file_detail::drawTemporaryLetters(temporaryName + length + 5);
    const HANDLE handle = CreateFileW(temporaryName, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      exists = true;
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      return handle;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

const wchar_t* name() {
  return temporaryName;
}

bool moveIntoPlace(const wchar_t* target, bool replace) {
  const Locked locked;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  // A program that has the target open without sharing it for deletion makes the rename fail for
  // as long as it holds it: tried again for a moment, then given up.
  bool moved = false;
  for (int attempt = 0; attempt < 250 && !moved; ++attempt) {
    moved = MoveFileExW(temporaryName, target, flags) != 0;
    const DWORD error = GetLastError();
    if (moved || !replace || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      break;
    }
    Sleep(2);
  }
  if (!moved) {
    const DWORD error = GetLastError();
    DeleteFileW(temporaryName);
    SetLastError(error);
  }
  exists = false;
  return moved;
}

void remove() {
  const Locked locked;
  DeleteFileW(temporaryName);
  exists = false;
}

}  // namespace temporary_file_windows
