// SPDX-License-Identifier: MIT
// Host files read to be put onto a disk: their bytes, their modification day, their base name.
#ifndef HOST_INPUT_FILE_H
#define HOST_INPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

/// A host file as d88put takes it.
struct InputFile {
  std::vector<std::uint8_t> data;  ///< its bytes, at most `limit` + 1 of them
  std::int64_t size = 0;           ///< its size as the system says it (may exceed data.size())
  std::int32_t year = 0;           ///< its modification day, in local time
  std::int32_t month = 0;
  std::int32_t day = 0;
};

/// Reads the regular file `path` (bytes on POSIX systems, UTF-8 on Windows) into `*file`: its size
/// and modification day always, and its bytes when it has at most `limit` of them. Returns 0 on
/// success; the errno value when it can't be opened or read (EISDIR for a directory, EINVAL for
/// anything else that is no regular file).
int readInputFile(const char* path, std::int64_t limit, InputFile* file);

/// The last part of `path`: what follows its last directory separator ('/' on POSIX systems; '/',
/// '\' or a drive's ':' on Windows).
std::string baseName(const std::string& path);

#endif  // HOST_INPUT_FILE_H
