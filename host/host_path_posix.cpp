// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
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
