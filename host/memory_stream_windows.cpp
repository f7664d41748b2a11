// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "host/memory_stream.h"
#include "host/system_error_windows.h"

std::FILE* openMemoryStream(const void* bytes, std::size_t size) {
  wchar_t directory[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  const DWORD got = GetTempPathW(MAX_PATH + 1, directory);
  if (got == 0 || got > MAX_PATH || GetTempFileNameW(directory, L"d88", 0, path) == 0) {
    errno = system_error_windows::errnoOf(GetLastError());
    return nullptr;
  }
  // Deleted by the system when the last handle closes, whatever ends the program; kept in memory
  // where the cache allows, as a temporary file.
  HANDLE handle =
      CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = system_error_windows::errnoOf(GetLastError());
    DeleteFileW(path);
    return nullptr;
  }
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  std::size_t left = size;
  while (left > 0) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(handle, at, chunk, &written, nullptr) || written == 0) {
      errno = system_error_windows::errnoOf(GetLastError());
      CloseHandle(handle);
      return nullptr;
    }
    at += written;
    left -= written;
  }
  LARGE_INTEGER start;
  start.QuadPart = 0;
  SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) {
    _close(descriptor);
  }
  return stream;
}
