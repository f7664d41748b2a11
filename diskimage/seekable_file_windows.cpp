// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <cerrno>

#include "diskimage/seekable_file.h"

namespace d88 {

// Windows has no FIFO in its file system, and opening a pipe's name does not wait for its other
// end; but a console or another device opens as a stream all the same. The C library reports a
// disk file (or a disk itself) as a regular file, a device as a character device, a pipe as a
// FIFO: only the first can be read from any place.
std::FILE* openSeekableFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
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
