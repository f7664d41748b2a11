// SPDX-License-Identifier: MIT
// The directory d88put's -D names on a disk with directories (FAT): each of its names found by
// its 8.3 name or its long name, as the listing shows them, and those missing made first with
// --parents, each with a listing line.
#ifndef TOOL_PUT_DIRECTORY_H
#define TOOL_PUT_DIRECTORY_H

#include <cstdint>
#include <string>

#include "filesystem/file_system.h"

/// What -D and --parents ask for.
struct PutDirectoryOptions {
  const char* program = "d88put";
  std::string directory;  ///< -D: the disk's directory the files go into ("" for the root)
  bool parents = false;   ///< --parents: make the directory and those above it when missing
  bool dryRun = false;    ///< -n: the listing says "(would be made)"
  bool quiet = false;     ///< -q: no listing line
  FileStamp now;          ///< the stamp of a directory --parents makes
};

/// Sets `*path` to the stored path of the directory `options.directory` names in `fs` (image
/// `image` of the file), "" for the root, making the missing ones with options.parents and
/// printing a listing line for each made. A name that is one directory's 8.3 name and another's
/// long name is refused. Returns true when the directory is there in `fs`'s copy; false after
/// the refusal's message on standard error (the copy may then hold part of it: the writer
/// commits nothing).
bool putDirectory(FileSystem& fs, std::int32_t image, const PutDirectoryOptions& options,
                  std::string* path);

#endif  // TOOL_PUT_DIRECTORY_H
