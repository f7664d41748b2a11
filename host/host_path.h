// SPDX-License-Identifier: MIT
// Host paths: what the tools learn of a file or directory by its path, and the directory d88cp
// writes into, made when missing and entered. Paths are as the tools take them: bytes on POSIX
// systems, UTF-8 on Windows (program_arguments.h).
#ifndef HOST_HOST_PATH_H
#define HOST_HOST_PATH_H

#include <cstdint>

/// True when `path` leads to a directory; false when it leads to anything else or nothing.
bool isDirectory(const char* path);

/// The length in bytes of the regular file `path`; -1 when it is no regular file or can't be
/// reached.
std::int64_t regularFileLength(const char* path);

/// Makes the directory `path` and any of its parents that are missing, as `mkdir -p` does.
/// Returns true when all of them are directories now; false with errno set when one can't be made
/// (ENOTDIR when something else has its name), leaving those made before it. With `onlyLook`,
/// makes nothing and tells only what the parts that are there say: false (ENOTDIR) when one of
/// them is not a directory; what only making can find (no permission, a full file system) is not
/// known then.
bool makeDirectories(const char* path, bool onlyLook);

/// Makes `path` the current directory. Returns true on success; false with errno set, the current
/// directory unchanged.
bool enterDirectory(const char* path);

#endif  // HOST_HOST_PATH_H
