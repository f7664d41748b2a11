// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host paths: what the tools learn of a file or directory by its path (the directory files are
// written into is host_directory.h). Paths are as the tools take them: bytes on POSIX
// systems, UTF-8 on Windows (program_arguments.h).
#ifndef HOST_HOST_PATH_H
#define HOST_HOST_PATH_H

#include <cstdint>

/// True when `path` leads to a directory; false when it leads to anything else or nothing.
bool isDirectory(const char* path);

/// The length in bytes of the regular file `path`; -1 when it is no regular file or can't be
/// reached.
std::int64_t regularFileLength(const char* path);

#endif  // HOST_HOST_PATH_H
