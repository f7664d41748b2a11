// SPDX-License-Identifier: MIT
// The POSIX half of reading host files to put: open, fstat, localtime_r.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/input_file.h"

int readInputFile(const char* path, std::int64_t limit, InputFile* file) {
  // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device may
  // do something of its own.
  struct stat seen {};
  if (stat(path, &seen) != 0) {
    return errno;
  }
  if (!S_ISREG(seen.st_mode)) {
    return kNotRegularFile;
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return errno;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {  // another file took the name meanwhile
    close(fd);
    return kNotRegularFile;
  }
  const time_t when = status.st_mtime;
  tm local{};
  if (localtime_r(&when, &local) != nullptr) {
    file->year = local.tm_year + 1900;
    file->month = local.tm_mon + 1;
    file->day = local.tm_mday;
    file->hour = local.tm_hour;
    file->minute = local.tm_min;
    file->second = local.tm_sec;
  }
  // Read to the end, but no further than one byte past the limit: that byte says "too large".
  // The buffer starts at the size the system gives and one byte more, which is where a regular
  // file's end shows; it grows only for a file that is longer than it says (the files of /proc
  // say 0). Each file put is held until the image is written: a buffer of the whole limit for
  // each would make a command of many small files hold, and clear, megabytes it never uses.
  const std::size_t most = static_cast<std::size_t>(limit < 0 ? 0 : limit) + 1;
  const std::size_t said = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
  file->data.clear();
  file->data.resize(said < most ? said + 1 : most);
  std::size_t done = 0;
  while (done < most) {
    if (done == file->data.size()) {
      file->data.resize(std::min(most, std::max<std::size_t>(2 * done, 4096)));
    }
    const ssize_t got = read(fd, file->data.data() + done, file->data.size() - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      close(fd);
      file->data.clear();
      return error;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  file->data.resize(done);
  file->size = static_cast<std::int64_t>(done);
  if (done == most && status.st_size > file->size) {
    file->size = static_cast<std::int64_t>(status.st_size);
  }
  close(fd);
  return 0;
}

std::string baseName(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') {
    --end;  // "dir/file/" names the file, as the shell completes it
  }
  const std::size_t slash = path.rfind('/', end - 1);
  return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}
