// SPDX-License-Identifier: MIT
// The Windows half of the image update: a lock named after the image file's identity, a new file
// beside the file a link leads to, FlushFileBuffers, and MoveFileExW over the old one.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

#include "host/image_update.h"
#include "host/system_error_windows.h"
#include "host/temporary_file_windows.h"
#include "host/wide_path_windows.h"

using system_error_windows::errnoOf;

namespace {

// The attributes a replaced image keeps: what the user set on it.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool widen(const char* path, std::wstring* out) {
  static wchar_t wide[wide_path_windows::kPathUnits];
  if (!wide_path_windows::widenPath(path, wide)) {
    return false;
  }
  *out = wide;
  return true;
}

// What an image's open tells: the file's identity and where it really lies.
struct Opened {
  UpdateStatus status;
  HANDLE handle = INVALID_HANDLE_VALUE;
  BY_HANDLE_FILE_INFORMATION info{};
};

// Opens the file `path` leads to (a symbolic link followed) for reading, shared every way, so
// that it blocks no reader and no other writer's rename; refuses what is no regular file.
Opened openImage(const std::wstring& path) {
  Opened opened;
  if (wide_path_windows::isDeviceName(path.c_str())) {
    opened.status = {UpdateError::kDevice, 0};
    return opened;
  }
  opened.handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    opened.status = error == ERROR_SHARING_VIOLATION
                        ? UpdateStatus{UpdateError::kInUse, EBUSY}
                        : UpdateStatus{UpdateError::kOpen, errnoOf(error)};
    return opened;
  }
  if (GetFileType(opened.handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(opened.handle, &opened.info) == 0 ||
      (opened.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    opened.status = {UpdateError::kNotRegular, 0};
  } else if ((opened.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    opened.status = {UpdateError::kOpen, EACCES};  // the read-only attribute protects it
  }
  if (!opened.status.ok()) {
    CloseHandle(opened.handle);
    opened.handle = INVALID_HANDLE_VALUE;
  }
  return opened;
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The full path of the file open as `handle`, links resolved, so that the new file goes beside
// the file itself and the link stays a link; `fallback` made full when the system can't say.
std::wstring finalPath(HANDLE handle, const std::wstring& fallback) {
  std::wstring path(wide_path_windows::kPathUnits, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, &path[0], wide_path_windows::kPathUnits,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= static_cast<DWORD>(wide_path_windows::kPathUnits)) {
    length = GetFullPathNameW(fallback.c_str(), wide_path_windows::kPathUnits, &path[0], nullptr);
    if (length == 0 || length >= static_cast<DWORD>(wide_path_windows::kPathUnits)) {
      return fallback;
    }
  }
  path.resize(length);
  return path;
}

// The writers' lock of the file whose identity is `info`: a mutex named after its volume and
// file ID, whatever the name it is reached by (a \\?\ path, an 8.3 name, another drive letter,
// another case). A lock on the file itself can't be held across the rename, since Windows
// renames over no file held open; the named mutex outlives it. A writer that dies holding it
// leaves it abandoned, which the next writer takes as free, and one that dies waiting for it
// leaves nothing behind: no stale "busy".
HANDLE lockOf(const BY_HANDLE_FILE_INFORMATION& info) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\d88-image-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  return CreateMutexW(nullptr, FALSE, name);
}

// The identities whose lock this process holds. A mutex taken again by the thread that holds it
// is taken at once (it counts), which would let two updates of one process both read the old
// file; so a lock this process holds is busy to it, as to any other.
struct Held {
  DWORD volume;
  DWORD high;
  DWORD low;
  HANDLE lock;
};
SRWLOCK heldLock = SRWLOCK_INIT;
Held held[16];
int heldCount = 0;

bool holdsAlready(const BY_HANDLE_FILE_INFORMATION& info) {
  AcquireSRWLockShared(&heldLock);
  bool found = false;
  for (int k = 0; k < heldCount && !found; ++k) {
    found = held[k].volume == info.dwVolumeSerialNumber && held[k].high == info.nFileIndexHigh &&
            held[k].low == info.nFileIndexLow;
  }
  ReleaseSRWLockShared(&heldLock);
  return found;
}

// Records the lock of `info` as this process's; false when it holds too many to record.
bool noteHeld(const BY_HANDLE_FILE_INFORMATION& info, HANDLE lock) {
  AcquireSRWLockExclusive(&heldLock);
  const bool room = heldCount < 16;
  if (room) {
    held[heldCount++] = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, lock};
  }
  ReleaseSRWLockExclusive(&heldLock);
  return room;
}

void forgetHeld(HANDLE lock) {
  AcquireSRWLockExclusive(&heldLock);
  for (int k = 0; k < heldCount; ++k) {
    if (held[k].lock == lock) {
      held[k] = held[--heldCount];
      break;
    }
  }
  ReleaseSRWLockExclusive(&heldLock);
}

// Lets go of the mutex. Only the thread that took it can release it; from any other the release
// fails, and the lock goes when that thread ends (abandoned, which the next writer takes as free).
void letGo(HANDLE lock) {
  ReleaseMutex(lock);
  CloseHandle(lock);
}

}  // namespace

ImageUpdate::ImageUpdate() = default;

ImageUpdate::~ImageUpdate() {
  close();
}

void ImageUpdate::close() {
  if (handle_ != -1) {
    const HANDLE lock = reinterpret_cast<HANDLE>(handle_);
    forgetHeld(lock);
    letGo(lock);
    handle_ = -1;
  }
}

UpdateStatus ImageUpdate::open(const char* path, int waitMilliseconds, bool readBytes) {
  close();
  bytes_.clear();
  std::wstring wide;
  if (!widen(path, &wide)) {
    return {UpdateError::kOpen, ENOENT};
  }
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(waitMilliseconds > 0 ? waitMilliseconds : 0);
  for (;;) {
    Opened first = openImage(wide);
    if (!first.status.ok()) {
      return first.status;
    }
    const std::wstring target = finalPath(first.handle, wide);
    // Closed before the wait: a writer that holds the lock renames over this file.
    CloseHandle(first.handle);
    const HANDLE lock = lockOf(first.info);
    if (lock == nullptr) {
      return {UpdateError::kOpen, errnoOf(GetLastError())};
    }
    const ULONGLONG now = GetTickCount64();
    const DWORD waited =
        WaitForSingleObject(lock, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(lock);
      return {waited == WAIT_TIMEOUT ? UpdateError::kBusy : UpdateError::kOpen, EIO};
    }
    if (holdsAlready(first.info)) {
      letGo(lock);  // taken again by the thread that holds it: undone
      return {UpdateError::kBusy, EIO};
    }
    // Under the lock no writer renames anything over this file: if the path still leads to it,
    // it is the one the new file will replace; if not, a writer replaced it while this one waited.
    Opened again = openImage(wide);
    if (!again.status.ok()) {
      letGo(lock);
      return again.status;
    }
    if (!sameIdentity(first.info, again.info)) {
      CloseHandle(again.handle);
      letGo(lock);
      continue;
    }
    UpdateStatus status;
    const std::uint64_t size =
        (static_cast<std::uint64_t>(again.info.nFileSizeHigh) << 32) | again.info.nFileSizeLow;
    if (!readBytes) {
      // Only the lock and the file's identity are wanted: a file about to be written over whole.
    } else if (size > static_cast<std::uint64_t>(kMaxBytes)) {
      status = {UpdateError::kTooLarge, 0};
    } else {
      bytes_.assign(static_cast<std::size_t>(size), 0);
      std::size_t done = 0;
      while (done < bytes_.size()) {
        DWORD got = 0;
        if (ReadFile(again.handle, bytes_.data() + done, static_cast<DWORD>(bytes_.size() - done),
                     &got, nullptr) == 0) {
          status = {UpdateError::kRead, errnoOf(GetLastError())};
          break;
        }
        if (got == 0) {
          bytes_.resize(done);
          break;
        }
        done += got;
      }
    }
    CloseHandle(again.handle);  // the rename needs the file closed
    if (!status.ok()) {
      bytes_.clear();
      letGo(lock);
      return status;
    }
    if (!noteHeld(first.info, lock)) {
      letGo(lock);
      return {UpdateError::kBusy, EIO};
    }
    handle_ = reinterpret_cast<std::intptr_t>(lock);
    // The wide path is kept in target_ as its bytes.
    target_.assign(reinterpret_cast<const char*>(target.c_str()), target.size() * sizeof(wchar_t));
    mode_ = again.info.dwFileAttributes;
    return {};
  }
}

UpdateStatus ImageUpdate::replace(const std::uint8_t* data, std::size_t size,
                                  bool /*lastChange: no stop signals here*/) {
  if (handle_ == -1) {
    return {UpdateError::kWrite, EBADF};
  }
  std::wstring target(target_.size() / sizeof(wchar_t), L'\0');
  for (std::size_t k = 0; k < target.size(); ++k) {
    wchar_t unit = 0;
    std::memcpy(&unit, target_.data() + k * sizeof(wchar_t), sizeof(wchar_t));
    target[k] = unit;
  }
  const std::size_t slash = target.find_last_of(L"\\/");
  const std::wstring directory =
      slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  const HANDLE out = temporary_file_windows::create(directory.c_str());
  if (out == INVALID_HANDLE_VALUE) {
    const int error = errnoOf(GetLastError());
    close();
    return {UpdateError::kWrite, error};
  }
  bool ok = true;
  DWORD error = 0;
  while (ok && size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD put = 0;
    if (WriteFile(out, data, chunk, &put, nullptr) == 0 || put == 0) {
      ok = false;
      error = GetLastError();
    }
    data += put;
    size -= put;
  }
  if (ok && FlushFileBuffers(out) == 0) {
    ok = false;
    error = GetLastError();
  }
  CloseHandle(out);
  if (!ok) {
    temporary_file_windows::remove();
    close();
    return {UpdateError::kWrite, errnoOf(error)};
  }
  if (!temporary_file_windows::moveIntoPlace(target.c_str(), true)) {
    error = GetLastError();
    close();
    // A program that holds the image open without sharing it for deletion blocks the rename.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
      return {UpdateError::kInUse, EBUSY};
    }
    return {UpdateError::kWrite, errnoOf(error)};
  }
  // The old file's attributes (hidden, archive) go to the new one.
  const DWORD kept = mode_ & kKeptAttributes;
  SetFileAttributesW(target.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
  close();
  return {};
}

UpdateStatus createImageFile(const char* path, const std::uint8_t* data, std::size_t size,
                             bool replace) {
  std::wstring wide;
  if (!widen(path, &wide)) {
    return {UpdateError::kOpen, ENOENT};
  }
  if (wide_path_windows::isDeviceName(wide.c_str())) {
    return {UpdateError::kDevice, 0};
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {UpdateError::kNotRegular, 0};
  }
  if (replace && attributes != INVALID_FILE_ATTRIBUTES) {
    ImageUpdate update;
    const UpdateStatus opened = update.open(path, 10000, false);  // its old bytes aren't needed
    return opened.ok() ? update.replace(data, size) : opened;
  }
  std::wstring full(wide_path_windows::kPathUnits, L'\0');
  const DWORD length =
      GetFullPathNameW(wide.c_str(), wide_path_windows::kPathUnits, &full[0], nullptr);
  if (length == 0 || length >= static_cast<DWORD>(wide_path_windows::kPathUnits)) {
    return {UpdateError::kOpen, ENOENT};
  }
  full.resize(length);
  const std::size_t slash = full.find_last_of(L"\\/");
  const HANDLE out = temporary_file_windows::create(full.substr(0, slash + 1).c_str());
  if (out == INVALID_HANDLE_VALUE) {
    return {UpdateError::kWrite, errnoOf(GetLastError())};
  }
  DWORD put = 0;
  bool ok = WriteFile(out, data, static_cast<DWORD>(size), &put, nullptr) != 0 && put == size &&
            FlushFileBuffers(out) != 0;
  DWORD error = ok ? 0 : GetLastError();
  CloseHandle(out);
  if (!ok) {
    temporary_file_windows::remove();
    return {UpdateError::kWrite, errnoOf(error == 0 ? ERROR_WRITE_FAULT : error)};
  }
  // Without replacing, the move fails rather than replace what has the name.
  if (!temporary_file_windows::moveIntoPlace(full.c_str(), replace)) {
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return {UpdateError::kExists, EEXIST};
    }
    return {UpdateError::kWrite, errnoOf(error)};
  }
  return {};
}
