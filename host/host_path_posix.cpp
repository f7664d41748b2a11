// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_path.h"

bool isDirectory(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

std::int64_t regularFileLength(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
    return -1;
  }
  return static_cast<std::int64_t>(status.st_size);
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

bool enterDirectory(const char* path) {
  return chdir(path) == 0;
}
