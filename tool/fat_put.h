// SPDX-License-Identifier: MIT
// d88put on a FAT disk: each host file put into the root or a directory of the disk, the missing
// directories made first when asked, with a listing line each. The edits are the file system's
// (first free clusters in order, both FATs written, 8.3 names only); this is their order, their
// messages and the listing, before ImageWriter commits them all or nothing.
#ifndef TOOL_FAT_PUT_H
#define TOOL_FAT_PUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/file_system.h"

/// One host file to put.
struct FatPutFile {
  std::string name;  ///< the name to store (Shift_JIS bytes)
  const std::uint8_t* data = nullptr;
  std::int64_t size = 0;
  FileStamp stamp;  ///< the host file's modification time, local
};

/// What d88put's options ask of a put onto a FAT disk.
struct FatPutOptions {
  const char* program = "d88put";
  std::string directory;  ///< -D: the disk's directory the files go into ("" for the root)
  bool parents = false;   ///< --parents: make the directory and those above it when missing
  bool replace = false;   ///< -r
  bool keep = false;      ///< -k
  bool dryRun = false;    ///< -n: the listing says what would be done
  bool quiet = false;     ///< -q
  FileStamp now;          ///< the stamp of a directory --parents makes
};

/// Puts `files` into `fs` (image `image` of the file) as `options` say, printing a listing line
/// for each file stored ("DIR/NAME  SIZE  DATE TIME", with "(would be new)" or "(would replace
/// it)" in a dry run) and one for each directory made, and "keeping 'PATH': ..." on standard
/// error for each -k keeps. The directory's names may be 8.3 names or long names (fatEntryNamed;
/// one that is one directory's 8.3 name and another's long name is refused). Returns true when
/// all was done in `fs`'s copy; false after the refusal's message on standard error (the copy may
/// then hold part of it: the writer commits nothing).
bool putOnFat(FileSystem& fs, std::int32_t image, const std::vector<FatPutFile>& files,
              const FatPutOptions& options);

#endif  // TOOL_FAT_PUT_H
