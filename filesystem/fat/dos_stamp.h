// SPDX-License-Identifier: MIT
// The FAT stamp a host file's time gets: the local time as a DOS stamp keeps it, one outside the
// days a DOS stamp holds (1980-01-01 to 2107-12-31) at the nearest end of them. A stamp of 0 would
// say "no date" where the file has one, and the nearest end keeps it in the right order with
// others. d88put and the page stamp alike, and both say which end a file was given.
#ifndef FILESYSTEM_FAT_DOS_STAMP_H
#define FILESYSTEM_FAT_DOS_STAMP_H

#include <cstdint>

#include "filesystem/file_system.h"

/// Where a time falls against the days a DOS stamp holds.
enum class StampRange : std::uint8_t {
  kInside,
  kBefore,  ///< before 1980: stamped 1980-01-01 00:00:00
  kAfter,   ///< after 2107: stamped 2107-12-31 23:59:58
};

/// The stamp of the local time `year`-`month`-`day` `hour`:`minute`:`second` (a date and a time),
/// the nearest end of the DOS range for a time outside it; `*range` says where it fell.
FileStamp dosStamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                   std::int32_t minute, std::int32_t second, StampRange* range);

#endif  // FILESYSTEM_FAT_DOS_STAMP_H
