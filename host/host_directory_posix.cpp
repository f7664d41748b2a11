// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host directories on POSIX systems (host_directory.h): held by a descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_directory.h"
#include "host/host_path.h"

namespace {

// A descriptor that only holds the directory, for the *at calls: where the system has O_PATH it
// asks for no permission on the directory itself, as changing into it asks only to search it.
#ifdef O_PATH
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

HostDirectory::HostDirectory() : native_(AT_FDCWD) {}

HostDirectory::~HostDirectory() {
  if (native_ != AT_FDCWD) {
    close(native_);
  }
}

bool HostDirectory::open(const char* path) {
  const int fd = ::open(path, kHoldFlags);
  if (fd < 0) {
    return false;
  }
  // What changing into it would refuse is refused here too: a directory that can't be searched.
  if (faccessat(AT_FDCWD, path, X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  if (native_ != AT_FDCWD) {
    close(native_);
  }
  native_ = fd;
  return true;
}

bool makeDirectories(const char* path, bool onlyLook) {
  static char prefix[4096];
  const std::size_t length = std::strlen(path);
  if (length >= sizeof prefix) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(prefix, path, length + 1);
  for (std::size_t i = 1; i <= length; ++i) {
    if ((prefix[i] != '/' && prefix[i] != 0) || prefix[i - 1] == '/') {
      continue;
    }
    const char kept = prefix[i];
    prefix[i] = 0;
    if (onlyLook) {
      struct stat status;
      if (stat(prefix, &status) != 0) {
        return true;  // this and what follows would be made
      }
      if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
    } else if (mkdir(prefix, 0777) != 0 && (errno != EEXIST || !isDirectory(prefix))) {
      if (errno == EEXIST) {
        errno = ENOTDIR;
      }
      return false;
    }
    prefix[i] = kept;
  }
  return true;
}
