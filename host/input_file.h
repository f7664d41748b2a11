// SPDX-License-Identifier: MIT
// Host files read to be put onto a disk: their bytes, their modification day, their base name.
#ifndef HOST_INPUT_FILE_H
#define HOST_INPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/default_init_allocator.h"

/// What readInputFile returns for a path that leads to no regular file (a directory, a FIFO, a
/// device, a socket): no errno value is that.
constexpr int kNotRegularFile = -1;

/// A host file as d88put takes it.
struct InputFile {
  /// its bytes, at most `limit` + 1 of them (read into a buffer that is not cleared first)
  host::UnclearedBytes data;
  std::int64_t size = 0;  ///< its size: the bytes read, or more when over `limit`
  std::int32_t year = 0;  ///< its modification day, in local time
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;  ///< and the time of that day
  std::int32_t minute = 0;
  std::int32_t second = 0;
};

/// Reads the regular file `path` (bytes on POSIX systems, UTF-8 on Windows) into `*file`: its
/// modification day and time, and its bytes to its end (never trusting the size the system gives,
/// which is 0 for many a file of /proc), but no more than `limit` + 1 of them, so that a file too
/// large is known as one without being read whole. Returns 0 on success; kNotRegularFile, before
/// opening it, for anything that is no regular file; the errno value when it can't be opened or
/// read.
int readInputFile(const char* path, std::int64_t limit, InputFile* file);

/// The last part of `path`: what follows its last directory separator ('/' on POSIX systems; '/',
/// '\' or a drive's ':' on Windows).
std::string baseName(const std::string& path);

#endif  // HOST_INPUT_FILE_H
