// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Windows' way of writing a host file (host_file.h).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "host/host_directory_windows.h"
#include "host/host_file.h"
#include "host/host_file_common.h"
#include "host/system_error_windows.h"
#include "host/temporary_file_windows.h"

using namespace host_file_detail;

namespace host_file_detail {

std::uint64_t temporarySeed() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

}  // namespace host_file_detail

void ignoreWriteSignals() {
  // Windows has neither signal: a closed pipe and a full file fail the write already.
}

using system_error_windows::errnoOf;

namespace {

FileIdentity identityOf(HANDLE handle) {
  FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
      GetFileInformationByHandle(handle, &info)) {
    id.known = true;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return id;
}

// Opens what a name leads to only to learn what it is: no access asked, nothing followed.
HANDLE openToLook(const wchar_t* name) {
  return CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

FileIdentity identityOf(const wchar_t* name) {
  const HANDLE handle = openToLook(name);
  const FileIdentity id = identityOf(handle);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  return id;
}

// Host names are UTF-8 text here (decoded from the disk's Shift_JIS); the system takes UTF-16.
constexpr int kWideName = 128;
// A name put after the directory's path, which the directory leaves room for.
constexpr int kPathUnits = 32768;
bool widen(const char* host, wchar_t* wide) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host, -1, wide, kWideName) > 0;
}

// Writes the bytes, and sets the time if asked; false with the system's error set on failure.
bool fill(HANDLE handle, const std::uint8_t* data, std::size_t size,
          const HostFileOptions& options) {
  while (size > 0) {
    const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr)) {
      return false;
    }
    data += written;
    size -= written;
  }
  if (!options.setTime) {
    return true;
  }
  // 100-nanosecond steps since 1601, the start of the Gregorian cycle the system counts from.
  const std::uint64_t steps =
      (static_cast<std::uint64_t>(options.time) + 11644473600ull) * 10000000ull;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(steps);
  time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  return SetFileTime(handle, nullptr, nullptr, &time) != 0;
}

// fill(), then closes the handle; false with the errno value in *error on any failure.
bool fillAndClose(HANDLE handle, const std::uint8_t* data, std::size_t size,
                  const HostFileOptions& options, int* error) {
  bool ok = fill(handle, data, size, options);
  if (!ok) {
    *error = errnoOf(GetLastError());
  }
  if (!CloseHandle(handle) && ok) {
    *error = errnoOf(GetLastError());
    ok = false;
  }
  return ok;
}

// What is there now decides (replacing()). `name` (room for kPathUnits units) gets the name as
// the system takes it: the path of `directory` ("" for the current one), then `host`.
HostWriteResult examine(const wchar_t* directory, const char* host, wchar_t* name,
                        const HostFileOptions& options) {
  if (host[0] == 0) {
    return failed(ENOENT);
  }
  const std::size_t length = std::wcslen(directory);
  std::wmemcpy(name, directory, length);
  if (!widen(host, name + length)) {
    return failed(EINVAL);
  }
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? done(HostWrite::kWritten) : failed(errnoOf(error));
  }
  return replacing((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, options,
                   [name] { return identityOf(name); });
}

}  // namespace

void recordFilesInUse(const char* imagePath) {
  // The tools' paths are UTF-8 (program_arguments.h); one that is no UTF-8 is in the ANSI code
  // page, as the reader takes it too.
  static wchar_t path[32768];
  const bool unicode =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, imagePath, -1, path, 32768) > 0;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE image = unicode ? CreateFileW(path, 0, share, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                               : CreateFileA(imagePath, 0, share, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  imageFile = identityOf(image);
  if (image != INVALID_HANDLE_VALUE) {
    CloseHandle(image);
  }
  // A console or a pipe has no identity of this kind, and no name in a directory to clash with.
  outputFile = identityOf(GetStdHandle(STD_OUTPUT_HANDLE));
  errorFile = identityOf(GetStdHandle(STD_ERROR_HANDLE));
}

// The target's full name, in static storage: it may be as long as a path.
static wchar_t targetName[kPathUnits];

HostWriteResult checkHostFile(const HostDirectory& directory, const char* host,
                              const HostFileOptions& options) {
  return examine(heldDirectoryPath(directory.native()), host, targetName, options);
}

HostWriteResult writeHostFile(const HostDirectory& directory, const char* host,
                              const std::uint8_t* data, std::size_t size,
                              const HostFileOptions& options) {
  const wchar_t* path = heldDirectoryPath(directory.native());
  wchar_t* name = targetName;
  const HostWriteResult examined = examine(path, host, name, options);
  if (examined.status != HostWrite::kWritten) {
    return examined;
  }
  // Nothing is ever written under the name itself: a run that dies half-way must not leave a
  // truncated file there, which a later run with keepExisting would keep.
  int error = 0;
  const HANDLE handle = temporary_file_windows::create(path);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed(errnoOf(GetLastError()));
  }
  if (!fillAndClose(handle, data, size, options, &error)) {
    temporary_file_windows::remove();
    return failed(error);
  }
  if (!temporary_file_windows::moveIntoPlace(name, !options.keepExisting)) {
    error = errnoOf(GetLastError());
    return error == EEXIST && options.keepExisting ? done(HostWrite::kKept) : failed(error);
  }
  HostWriteResult result = done(HostWrite::kWritten);
  result.identity = identityOf(name);
  return result;
}

namespace {

// The name `host` in `directory` as the system takes it, into `name` (kPathUnits units); false
// when `host` is empty or no UTF-8.
bool fullName(const HostDirectory& directory, const char* host, wchar_t* name) {
  const wchar_t* path = heldDirectoryPath(directory.native());
  const std::size_t length = std::wcslen(path);
  std::wmemcpy(name, path, length);
  return host[0] != 0 && widen(host, name + length);
}

}  // namespace

HostFileIdentity hostFileIdentity(const HostDirectory& directory, const char* host) {
  static wchar_t name[kPathUnits];
  return fullName(directory, host, name) ? identityOf(name) : FileIdentity();
}

bool hostNameListed(const HostDirectory& directory, const char* host) {
  static wchar_t name[kPathUnits];
  wchar_t spelled[kWideName];
  if (!fullName(directory, host, name) || !widen(host, spelled)) {
    return false;
  }
  // Asked for one name with no wildcard in it, the system answers with its entry as listed,
  // in the case the entry has.
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(name, &found);
  if (search == INVALID_HANDLE_VALUE) {
    return false;
  }
  FindClose(search);
  return std::wcscmp(found.cFileName, spelled) == 0;
}

void removeTemporaryOnStop() {
  temporary_file_windows::removeOnStop();
}
