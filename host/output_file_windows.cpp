// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cerrno>
#include <string>

#include "host/output_file.h"
#include "host/system_error_windows.h"
#include "host/temporary_file_windows.h"
#include "host/wide_path_windows.h"

using system_error_windows::errnoOf;

namespace {

OutputResult result(OutputStatus status, int error = 0) {
  OutputResult out;
  out.status = status;
  out.error = error;
  return out;
}

// The path in UTF-16; a path that is no UTF-8 is taken in the ANSI code page, as the image file's
// path is when it is opened.
std::wstring widen(const char* path) {
  UINT page = CP_UTF8;
  int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 0) {
    page = CP_ACP;
    length = MultiByteToWideChar(page, 0, path, -1, nullptr, 0);
  }
  if (length <= 0) {
    return std::wstring();
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(page, 0, path, -1, &wide[0], length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

FileIdentity identityOfHandle(HANDLE handle) {
  FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    id.known = true;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return id;
}

// Opens what the name leads to, links followed, only to learn what it is.
HANDLE openToLook(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The attributes a replaced file keeps: what the user set on it.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Target {
  OutputResult check;
  std::wstring path;
  DWORD attributes = 0;  // the kept attributes of the file replaced; 0 for a new file
};

Target findTarget(const char* path, const OutputOptions& options) {
  Target target;
  target.path = widen(path);
  target.check = result(OutputStatus::kWritten);
  if (target.path.empty()) {
    target.check = result(OutputStatus::kFailed, EINVAL);
    return target;
  }
  if (wide_path_windows::isDeviceName(target.path.c_str())) {
    target.check = result(OutputStatus::kDevice);
    return target;
  }
  const DWORD attributes = GetFileAttributesW(target.path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      target.check = result(OutputStatus::kFailed, errnoOf(error));
    }
    return target;  // a new file
  }
  const HANDLE handle = openToLook(target.path);
  const DWORD openError = GetLastError();
  FileIdentity id;
  std::wstring resolved;
  if (handle != INVALID_HANDLE_VALUE) {
    id = identityOfHandle(handle);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      const DWORD length = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
      if (length > 0) {
        resolved.assign(length, L'\0');
        const DWORD got =
            GetFinalPathNameByHandleW(handle, &resolved[0], length, FILE_NAME_NORMALIZED);
        resolved.resize(got < length ? got : 0);
      }
    }
    CloseHandle(handle);
  }
  for (std::size_t k = 0; k < options.protectedCount; ++k) {
    if (sameFile(id, options.protectedFiles[k])) {
      target.check = result(OutputStatus::kProtected);
      target.check.protectedIndex = k;
      return target;
    }
  }
  if (!options.replace) {
    target.check = result(OutputStatus::kExists);
    return target;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    target.check = result(OutputStatus::kFailed, errnoOf(openError));
    return target;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // Refused in the words of the writers' refusal of a file that is none, as on POSIX systems.
    target.check = result(OutputStatus::kRefused);
    target.check.why = UpdateStatus(UpdateError::kNotRegular, 0);
    return target;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (resolved.empty()) {
      target.check = result(OutputStatus::kFailed, ENOENT);
      return target;
    }
    target.path = resolved;
  }
  target.attributes = attributes & kKeptAttributes;
  return target;
}

// The directory part of `path` with its separator, for the temporary file beside it; empty for
// the current directory.
std::wstring directoryOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

}  // namespace

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.file == b.file;
}

FileIdentity identityOf(const char* path) {
  const std::wstring wide = widen(path);
  if (wide.empty()) {
    return FileIdentity();
  }
  const HANDLE handle = openToLook(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    return FileIdentity();
  }
  const FileIdentity id = identityOfHandle(handle);
  CloseHandle(handle);
  return id;
}

OutputResult checkOutputFile(const char* path, const OutputOptions& options) {
  return findTarget(path, options).check;
}

OutputResult writeOutputFile(const char* path, const std::uint8_t* data, std::size_t size,
                             const OutputOptions& options) {
  const Target target = findTarget(path, options);
  if (target.check.status != OutputStatus::kWritten) {
    return target.check;
  }
  const HANDLE handle = temporary_file_windows::create(directoryOf(target.path).c_str());
  if (handle == INVALID_HANDLE_VALUE) {
    return result(OutputStatus::kFailed, errnoOf(GetLastError()));
  }
  DWORD error = 0;
  while (size > 0 && error == 0) {
    const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr)) {
      error = GetLastError();
    }
    data += written;
    size -= written;
  }
  if (error == 0 && !FlushFileBuffers(handle)) {
    error = GetLastError();
  }
  if (!CloseHandle(handle) && error == 0) {
    error = GetLastError();
  }
  if (error != 0) {
    temporary_file_windows::remove();
    return result(OutputStatus::kFailed, errnoOf(error));
  }
  // Without `replace`, the move fails rather than replace a file that took the name meanwhile.
  if (!temporary_file_windows::moveIntoPlace(target.path.c_str(), options.replace)) {
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return result(OutputStatus::kExists);
    }
    // A program that holds the old file open without sharing it for deletion blocks the rename.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
               ? result(OutputStatus::kInUse)
               : result(OutputStatus::kFailed, errnoOf(error));
  }
  if (target.attributes != 0) {
    SetFileAttributesW(target.path.c_str(), target.attributes);
  }
  return result(OutputStatus::kWritten);
}
