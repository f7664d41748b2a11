// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "diskimage/seekable_file.h"

namespace d88 {

namespace {

// The path is UTF-8: the system's names are UTF-16, which no code page can all express. A path
// that is no UTF-8 is taken in the ANSI code page instead. The file is shared every way, for
// deletion too (which the C library's fopen does not allow), so that a reader never stops a
// writer from replacing the image it reads.
std::FILE* openByPath(const char* path) {
  // The longest path the system takes, and its terminator.
  static wchar_t wide[32768];
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) > 0) {
    handle = CreateFileW(wide, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  } else {
    handle = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND     ? ENOENT
            : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
                                                                               : EIO;
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    _close(descriptor);
  }
  return file;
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
