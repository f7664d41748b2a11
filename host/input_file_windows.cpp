// SPDX-License-Identifier: MIT
// The Windows half of reading host files to put: CreateFileW of the UTF-8 path, _fstat64,
// localtime_s.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "host/input_file.h"
#include "host/system_error_windows.h"

int readInputFile(const char* path, std::int64_t limit, InputFile* file) {
  static wchar_t wide[32768];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) <= 0) {
    return ENOENT;
  }
  // Shared every way, for deletion too (which _wfopen does not allow), so that the file read
  // stops no other program from replacing it.
  const HANDLE handle =
      CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::FILE* in = nullptr;
  int error = 0;
  if (handle == INVALID_HANDLE_VALUE) {
    error = system_error_windows::errnoOf(GetLastError());
  } else {
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    in = descriptor == -1 ? nullptr : _fdopen(descriptor, "rb");
    if (in == nullptr) {
      error = EIO;
      if (descriptor == -1) {
        CloseHandle(handle);
      } else {
        _close(descriptor);
      }
    }
  }
  if (in == nullptr) {
    struct _stat64 status {};
    if (_wstat64(wide, &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
      return kNotRegularFile;
    }
    return error;
  }
  struct _stat64 status {};
  if (_fstat64(_fileno(in), &status) != 0 || (status.st_mode & _S_IFREG) == 0) {
    std::fclose(in);
    return kNotRegularFile;
  }
  file->size = static_cast<std::int64_t>(status.st_size);
  const __time64_t when = status.st_mtime;
  std::tm local{};
  if (_localtime64_s(&local, &when) == 0) {
    file->year = local.tm_year + 1900;
    file->month = local.tm_mon + 1;
    file->day = local.tm_mday;
    file->hour = local.tm_hour;
    file->minute = local.tm_min;
    file->second = local.tm_sec;
  }
  file->data.clear();
  if (file->size > limit) {
    std::fclose(in);
    return 0;
  }
  file->data.resize(static_cast<std::size_t>(file->size));
  const std::size_t got = std::fread(file->data.data(), 1, file->data.size(), in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    return EIO;
  }
  file->data.resize(got);
  file->size = static_cast<std::int64_t>(got);
  return 0;
}

std::string baseName(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) {
    --end;
  }
  const std::size_t slash = path.find_last_of("/\\:", end - 1);
  return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}
