// SPDX-License-Identifier: MIT
// Putting files onto the disk: each file one contiguous run of free sectors, found first fit in
// run order from track index 2 sector 1, and a new entry in the slot after the last in use.
#ifndef FILESYSTEM_RUNS_FILE_PUT_H
#define FILESYSTEM_RUNS_FILE_PUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/runs/disk_edit.h"

/// One file to put: its stored name, its bytes, and the day its date stamp says.
struct PutFile {
  std::string name;                    ///< the stored name's bytes
  const std::uint8_t* data = nullptr;  ///< `size` bytes
  std::int64_t size = 0;               ///< more than 65,535 is refused
  std::int32_t year = 0;               ///< 1980 to 2079 gives a stamp; any other year 00 00 00
  std::int32_t month = 0;
  std::int32_t day = 0;
};

/// What to do with a name already on the disk, and the mode byte of new entries.
struct PutOptions {
  bool replace = false;   ///< replace the file of that name
  bool keep = false;      ///< keep the file of that name and put nothing
  std::uint8_t mode = 1;  ///< 1 to 255
};

/// Where a file went.
struct Placement {
  enum class How : std::uint8_t { kNew, kReplacedInPlace, kReplacedMoved, kKept };
  How how = How::kNew;
  std::int32_t slot = 0;
  std::int32_t track = 0;  ///< the entry's start track and sector
  std::int32_t sector = 0;
  std::int32_t sectors = 0;     ///< sectors the run takes
  std::uint8_t entry[32] = {};  ///< the entry as it now stands (the kept one for kKept)
};

/// Puts `files` in order into `edit`, with `placed` set to where each went. A name on the disk
/// is refused (kNameOnDisk) unless options.replace, which keeps the entry's slot, mode and the
/// bytes the file system does not interpret and writes the new bytes over the old run when they
/// fit in it and no other entry's run shares its sectors, else into a new run; or options.keep,
/// which leaves it (kKept). Refuses the whole list, with `edit` then to be thrown away, with
/// kSameName (two files of the list with one name), kBadName (a name nameFault finds fault
/// with), kTooLarge, kDirectoryFull or
/// kDiskFull.
EditRefusal putFiles(DiskEdit* edit, const std::vector<PutFile>& files, const PutOptions& options,
                     std::vector<Placement>* placed);

#endif  // FILESYSTEM_RUNS_FILE_PUT_H
