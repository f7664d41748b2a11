// SPDX-License-Identifier: MIT
#include <sys/stat.h>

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
