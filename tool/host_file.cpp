#include "tool/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// A file's identity: the device and inode that a name or a descriptor leads to.
struct FileIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity identityOf(const struct stat& status) {
  FileIdentity id;
  id.known = true;
  id.device = status.st_dev;
  id.inode = status.st_ino;
  return id;
}

bool sameFile(const FileIdentity& id, const struct stat& status) {
  return id.known && id.device == status.st_dev && id.inode == status.st_ino;
}

FileIdentity imageFile;
FileIdentity outputFile;
FileIdentity errorFile;

// The permissions a file made by open(..., 0666) would get. The umask can only be read by
// setting it, so it is set back at once; the program has a single thread.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Writes the bytes, sets the time if asked, and closes `fd`; false with errno set on any failure
// (the descriptor is closed either way).
bool fillAndClose(int fd, const std::uint8_t* data, std::size_t size,
                  const HostFileOptions& options) {
  bool ok = writeAll(fd, data, size);
  if (ok && options.setTime) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays the time of writing
    times[1].tv_sec = static_cast<time_t>(options.time);
    times[1].tv_nsec = 0;
    ok = futimens(fd, times) == 0;
  }
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!ok) {
    errno = error;
  }
  return ok && closed;
}

// Without replacing: exclusive creation of the name itself is the test that nothing is there, and
// it can't be raced. A file that fails half-way is ours to remove.
HostWrite writeNew(const char* host, const std::uint8_t* data, std::size_t size,
                   const HostFileOptions& options, int* error) {
  const int fd = open(host, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) {
      return HostWrite::kKept;
    }
    *error = errno;
    return HostWrite::kFailed;
  }
  if (!fillAndClose(fd, data, size, options)) {
    *error = errno;
    unlink(host);
    return HostWrite::kFailed;
  }
  return HostWrite::kWritten;
}

}  // namespace

void recordFilesInUse(const char* imagePath) {
  struct stat status;
  imageFile = stat(imagePath, &status) == 0 ? identityOf(status) : FileIdentity();
  outputFile = fstat(STDOUT_FILENO, &status) == 0 ? identityOf(status) : FileIdentity();
  errorFile = fstat(STDERR_FILENO, &status) == 0 ? identityOf(status) : FileIdentity();
}

const char* fileInUse(const char* host) {
  struct stat status;
  if (lstat(host, &status) != 0) {
    return nullptr;
  }
  if (sameFile(imageFile, status)) {
    return "it is the image being read";
  }
  if (sameFile(outputFile, status)) {
    return "it is where standard output goes";
  }
  if (sameFile(errorFile, status)) {
    return "it is where standard error goes";
  }
  return nullptr;
}

HostWrite writeHostFile(const char* host, const std::uint8_t* data, std::size_t size,
                        const HostFileOptions& options, int* error) {
  if (host[0] == 0) {
    *error = ENOENT;
    return HostWrite::kFailed;
  }
  // A directory is never replaced; saying so before anything is written also gives "." and ".."
  // the plain reason.
  struct stat status;
  const bool exists = lstat(host, &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    *error = EISDIR;
    return HostWrite::kFailed;
  }
  if (options.keepExisting) {
    return exists ? HostWrite::kKept : writeNew(host, data, size, options, error);
  }

  // The temporary file lies in the same directory, so that the rename never crosses file
  // systems; mkstemp's exclusive creation means it can't be anything already there.
  char temporary[] = ".d88-XXXXXX";
  const int fd = mkstemp(temporary);
  if (fd < 0) {
    *error = errno;
    return HostWrite::kFailed;
  }
  bool ok = fchmod(fd, newFileMode()) == 0;
  if (!ok) {
    *error = errno;
    close(fd);
  } else if (!fillAndClose(fd, data, size, options) || std::rename(temporary, host) != 0) {
    *error = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temporary);
    return HostWrite::kFailed;
  }
  return HostWrite::kWritten;
}
