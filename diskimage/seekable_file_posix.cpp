// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "diskimage/seekable_file.h"

namespace d88 {

// What is opened is judged by the descriptor, not by the path beforehand: the path may name
// something else by the time it is opened. O_NONBLOCK makes the open of a FIFO return at once
// (a plain open waits for a writer, for ever if none comes); O_NOCTTY keeps a terminal from
// becoming the process's own. Once the file is known to be one that is read from any place,
// the descriptor is made blocking again, so reads of a device wait for its data as they should.
std::FILE* openSeekableFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat status;
  int error = 0;
  if (fstat(fd, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) {
    error = ESPIPE;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      error = errno;
    }
  }
  std::FILE* file = error == 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    error = error != 0 ? error : errno;
    close(fd);
    errno = error;
  }
  return file;
}

}  // namespace d88
