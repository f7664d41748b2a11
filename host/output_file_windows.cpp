// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cerrno>
#include <string>

#include "host/output_file.h"
#include "host/system_error_windows.h"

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

struct Target {
  OutputResult check;
  std::wstring path;
};

Target findTarget(const char* path, const OutputOptions& options) {
  Target target;
  target.path = widen(path);
  target.check = result(OutputStatus::kWritten);
  if (target.path.empty()) {
    target.check = result(OutputStatus::kFailed, EINVAL);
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
    target.check = result(OutputStatus::kFailed, EISDIR);
    return target;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (resolved.empty()) {
      target.check = result(OutputStatus::kFailed, ENOENT);
      return target;
    }
    target.path = resolved;
  }
  return target;
}

// The directory part of `path` with its separator, for the temporary file beside it; empty for
// the current directory.
std::wstring directoryOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// A new file beside the target, made exclusively under a name drawn afresh for each try.
HANDLE createTemporary(const std::wstring& directory, std::wstring* name) {
  static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t state = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount() ^
                        0x9E3779B97F4A7C15u;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring letters(6, L'A');
    for (wchar_t& letter : letters) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      letter = kLetters[state % (sizeof kLetters / sizeof kLetters[0] - 1)];
    }
    *name = directory + L".d88-" + letters;
    const HANDLE handle = CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return handle;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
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
  std::wstring temporary;
  const HANDLE handle = createTemporary(directoryOf(target.path), &temporary);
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
  if (error == 0 && !MoveFileExW(temporary.c_str(), target.path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != 0) {
    DeleteFileW(temporary.c_str());
    return result(OutputStatus::kFailed, errnoOf(error));
  }
  return result(OutputStatus::kWritten);
}
