// SPDX-License-Identifier: MIT
// The Windows half of the image update: a byte-range lock taken with LockFileEx, a new file beside
// the image, FlushFileBuffers, and MoveFileExW over the old one.
//
// Windows' byte-range locks are mandatory: a lock on the file's bytes would make other programs'
// reads of the image fail while it is held. So the lock is taken on one byte far past any image's
// end, which no reader reads; writers alone ask for it.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

#include "host/image_update.h"

namespace {

// The byte the writers lock: past the end of any file this takes.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The longest path the system takes, and its terminator.
constexpr int kWidePath = 32768;

// `path` (UTF-8, as the tools carry their words) in UTF-16; false when it is no UTF-8.
bool widen(const char* path, std::wstring* out) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 0 || units > kWidePath) {
    return false;
  }
  out->assign(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &(*out)[0], units);
  out->resize(static_cast<std::size_t>(units - 1));
  return true;
}

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  return GetFileInformationByHandle(a, &x) != 0 && GetFileInformationByHandle(b, &y) != 0 &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

HANDLE openShared(const std::wstring& path) {
  // Others may read the image and rename over it (the share modes a writer's rename needs), but
  // not write into it.
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ImageUpdate::ImageUpdate() = default;

ImageUpdate::~ImageUpdate() {
  close();
}

void ImageUpdate::close() {
  if (handle_ != -1) {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // lets go of the lock too
    handle_ = -1;
  }
}

UpdateStatus ImageUpdate::open(const char* path, int waitMilliseconds) {
  close();
  bytes_.clear();
  std::wstring wide;
  if (!widen(path, &wide)) {
    return {UpdateError::kOpen, ENOENT};
  }
  // The full path: the temporary file goes into the same directory.
  std::wstring full(kWidePath, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), kWidePath, &full[0], nullptr);
  if (length == 0 || length >= static_cast<DWORD>(kWidePath)) {
    return {UpdateError::kOpen, ENOENT};
  }
  full.resize(length);
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(waitMilliseconds > 0 ? waitMilliseconds : 0);
  for (;;) {
    HANDLE file = openShared(full);
    if (file == INVALID_HANDLE_VALUE) {
      return {UpdateError::kOpen, errnoOf(GetLastError())};
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return {UpdateError::kNotRegular, 0};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CloseHandle(file);
      return {UpdateError::kNotRegular, 0};
    }
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) ==
        0) {
      CloseHandle(file);
      if (GetTickCount64() >= deadline) {
        return {UpdateError::kBusy, 0};
      }
      Sleep(2);
      continue;
    }
    // The lock is the file's; the name may by now be the file another writer renamed into place.
    HANDLE named = openShared(full);
    const bool same = named != INVALID_HANDLE_VALUE && sameFile(file, named);
    if (named != INVALID_HANDLE_VALUE) {
      CloseHandle(named);
    }
    if (!same) {
      CloseHandle(file);
      continue;
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > static_cast<std::uint64_t>(kMaxBytes)) {
      CloseHandle(file);
      return {UpdateError::kTooLarge, 0};
    }
    bytes_.assign(static_cast<std::size_t>(size), 0);
    std::size_t done = 0;
    while (done < bytes_.size()) {
      DWORD got = 0;
      if (ReadFile(file, bytes_.data() + done, static_cast<DWORD>(bytes_.size() - done), &got,
                   nullptr) == 0) {
        const int error = errnoOf(GetLastError());
        CloseHandle(file);
        bytes_.clear();
        return {UpdateError::kRead, error};
      }
      if (got == 0) {
        bytes_.resize(done);
        break;
      }
      done += got;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    // The target as UTF-8 is not needed: the wide path is kept in target_ as its bytes.
    target_.assign(reinterpret_cast<const char*>(full.c_str()), full.size() * sizeof(wchar_t));
    mode_ = info.dwFileAttributes;
    return {};
  }
}

UpdateStatus ImageUpdate::replace(const std::uint8_t* data, std::size_t size) {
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
  wchar_t suffix[48];
  std::swprintf(suffix, 48, L".%lu.%llu.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long long>(GetTickCount64()));
  const std::wstring temporary =
      target.substr(0, slash + 1) + L"." + target.substr(slash + 1) + suffix;
  HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (ok) {
    // The old file's attributes (read-only, hidden, archive) go to the new one after the rename.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(temporary.c_str(), target.c_str(), flags) == 0) {
      // A system that does not rename over a file held open, even one shared for deletion, gets
      // it closed first; the lock goes with it, for as short a time as this takes.
      close();
      if (MoveFileExW(temporary.c_str(), target.c_str(), flags) == 0) {
        ok = false;
        error = GetLastError();
      }
    }
  }
  if (!ok) {
    DeleteFileW(temporary.c_str());
    close();
    return {UpdateError::kWrite, errnoOf(error)};
  }
  SetFileAttributesW(target.c_str(), mode_ == 0 ? FILE_ATTRIBUTE_NORMAL : mode_);
  close();
  return {};
}

UpdateStatus createImageFile(const char* path, const std::uint8_t* data, std::size_t size,
                             bool replace) {
  std::wstring wide;
  if (!widen(path, &wide)) {
    return {UpdateError::kOpen, ENOENT};
  }
  if (replace && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ImageUpdate update;
    const UpdateStatus opened = update.open(path, 10000);
    return opened.ok() ? update.replace(data, size) : opened;
  }
  wchar_t suffix[48];
  std::swprintf(suffix, 48, L".%lu.%llu.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long long>(GetTickCount64()));
  const std::wstring temporary = wide + suffix;
  HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    return {UpdateError::kWrite, errnoOf(GetLastError())};
  }
  DWORD put = 0;
  bool ok = WriteFile(out, data, static_cast<DWORD>(size), &put, nullptr) != 0 && put == size &&
            FlushFileBuffers(out) != 0;
  DWORD error = ok ? 0 : GetLastError();
  CloseHandle(out);
  // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace what has the name.
  if (ok && MoveFileExW(temporary.c_str(), wide.c_str(),
                        MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0)) == 0) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temporary.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return {UpdateError::kExists, EEXIST};
    }
    return {UpdateError::kWrite, errnoOf(error == 0 ? ERROR_WRITE_FAULT : error)};
  }
  return {};
}
