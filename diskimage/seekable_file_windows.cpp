// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "diskimage/seekable_file.h"

namespace d88 {

namespace {

// The path is UTF-8: the system's names are UTF-16, which no code page can all express. A path
// that is no UTF-8 is taken in the ANSI code page instead.
std::FILE* openByPath(const char* path) {
  // The longest path the system takes, and its terminator.
  static wchar_t wide[32768];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) <= 0) {
    return std::fopen(path, "rb");
  }
  return _wfopen(wide, L"rb");
}

}  // namespace

// Windows has no FIFO in its file system, and opening a pipe's name does not wait for its other
// end; but a console or another device opens as a stream all the same. The C library reports a
// disk file (or a disk itself) as a regular file, a device as a character device, a pipe as a
// FIFO: only the first can be read from any place.
std::FILE* openSeekableFile(const char* path) {
  std::FILE* file = openByPath(path);
  if (file == nullptr) {
    return nullptr;
  }
  struct stat status;
  int error = 0;
  if (fstat(fileno(file), &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = ESPIPE;
  }
  if (error != 0) {
    std::fclose(file);
    errno = error;
    return nullptr;
  }
  return file;
}

}  // namespace d88
