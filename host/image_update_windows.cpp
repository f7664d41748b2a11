// SPDX-License-Identifier: MIT
// The Windows half of the image update: a lock named after the image's path, a new file beside the
// image, FlushFileBuffers, and MoveFileExW over the old one.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

#include "host/image_update.h"

namespace {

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

HANDLE openShared(const std::wstring& path) {
  // Others may read the image and rename over it (the share modes a writer's rename needs), but
  // not write into it.
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The writers' lock of the file at the full path `path`: a semaphore of one, named after the
// path (case folded, as the file system compares names). A lock on the file itself would go with
// the file when the new one is renamed over it, and Windows renames over no file held open; a
// named semaphore outlives the rename and has no owning thread, so the process that waited for
// it may let go of it from any thread. It goes away with the last process that holds it open, so
// a writer that dies lets the others go on.
HANDLE lockOf(const std::wstring& path) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (wchar_t unit : path) {
    const wchar_t folded = unit < 128 && unit >= L'a' && unit <= L'z' ? unit - L'a' + L'A' : unit;
    hash = (hash ^ static_cast<std::uint64_t>(folded)) * 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\d88-image-%016llx", static_cast<unsigned long long>(hash));
  return CreateSemaphoreW(nullptr, 1, 1, name);
}

}  // namespace

ImageUpdate::ImageUpdate() = default;

ImageUpdate::~ImageUpdate() {
  close();
}

void ImageUpdate::close() {
  if (handle_ != -1) {
    HANDLE lock = reinterpret_cast<HANDLE>(handle_);
    ReleaseSemaphore(lock, 1, nullptr);
    CloseHandle(lock);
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
  // The full path: the temporary file goes into the same directory, and the lock is named by it.
  std::wstring full(kWidePath, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), kWidePath, &full[0], nullptr);
  if (length == 0 || length >= static_cast<DWORD>(kWidePath)) {
    return {UpdateError::kOpen, ENOENT};
  }
  full.resize(length);
  HANDLE lock = lockOf(full);
  if (lock == nullptr) {
    return {UpdateError::kOpen, errnoOf(GetLastError())};
  }
  const DWORD waited =
      WaitForSingleObject(lock, static_cast<DWORD>(waitMilliseconds > 0 ? waitMilliseconds : 0));
  if (waited != WAIT_OBJECT_0) {
    CloseHandle(lock);
    return {waited == WAIT_TIMEOUT ? UpdateError::kBusy : UpdateError::kOpen, EIO};
  }
  // Under the lock no writer renames anything over the name: the file opened now is the one the
  // new file will replace.
  HANDLE file = openShared(full);
  UpdateStatus status;
  BY_HANDLE_FILE_INFORMATION info{};
  if (file == INVALID_HANDLE_VALUE) {
    status = {UpdateError::kOpen, errnoOf(GetLastError())};
  } else if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0 ||
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status = {UpdateError::kNotRegular, 0};
  } else if (readBytes) {
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > static_cast<std::uint64_t>(kMaxBytes)) {
      status = {UpdateError::kTooLarge, 0};
    } else {
      bytes_.assign(static_cast<std::size_t>(size), 0);
      std::size_t done = 0;
      while (done < bytes_.size()) {
        DWORD got = 0;
        if (ReadFile(file, bytes_.data() + done, static_cast<DWORD>(bytes_.size() - done), &got,
                     nullptr) == 0) {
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
  }
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);  // the lock is the semaphore's; the rename needs the file closed
  }
  if (!status.ok()) {
    bytes_.clear();
    ReleaseSemaphore(lock, 1, nullptr);
    CloseHandle(lock);
    return status;
  }
  handle_ = reinterpret_cast<std::intptr_t>(lock);
  // The wide path is kept in target_ as its bytes.
  target_.assign(reinterpret_cast<const char*>(full.c_str()), full.size() * sizeof(wchar_t));
  mode_ = info.dwFileAttributes;
  return {};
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
  // A reader that has the image open without sharing it for deletion makes the rename fail for
  // as long as it holds it: tried again for a moment, then given up, the old file as it was.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  for (int attempt = 0; ok && attempt < 250; ++attempt) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), flags) != 0) {
      error = 0;
      break;
    }
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
      break;
    }
    Sleep(2);
  }
  ok = ok && error == 0;
  if (!ok) {
    DeleteFileW(temporary.c_str());
    close();
    return {UpdateError::kWrite, errnoOf(error)};
  }
  // The old file's attributes (hidden, archive) go to the new one.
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
    const UpdateStatus opened = update.open(path, 10000, false);  // its old bytes aren't needed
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
