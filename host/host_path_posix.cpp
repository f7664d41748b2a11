// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include <sys/stat.h>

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

bool namesDevice(const char*) {
  return false;
}

std::size_t significantLength(const char* path) {
  return std::strlen(path);
}

std::vector<std::string> expandWildcards(const char* operand) {
  return {operand};
}
