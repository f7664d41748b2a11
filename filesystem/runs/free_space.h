// SPDX-License-Identifier: MIT
// Free space: the sectors a writer may give a new file.
//
// With no allocation table, a sector is free when no entry's run covers it. But a writer must
// also be sure that what it writes is what every reader will read back, and that it changes
// nothing else: so only a sound standard record counts. That is a record with the ID the run
// rule asks for on its track (C = track / 2, H = track % 2, R = 1 to 16, N = 1), a data size of
// 256 held whole in the file, status 0x00 (a sector that read cleanly), its ID once on the track
// and reached by the sector search, and no other track entry reaching any of its bytes (tracks
// that alias or overlap would see the write too). Tracks 0 and 1 (the system's sectors and the
// directory) are never free space.
#ifndef FILESYSTEM_RUNS_FREE_SPACE_H
#define FILESYSTEM_RUNS_FREE_SPACE_H

#include <cstdint>

#include "diskimage/d88_format.h"
#include "filesystem/runs/layout.h"
#include "filesystem/sector_access.h"

/// Which sectors of the image are sound and which are free, by track index and sector number.
struct FreeSpace {
  /// sound[t][r - 1]: sector r of track index t is a sound standard record (on any track).
  bool sound[d88::ImageHeader::kTrackCount][kLastSector] = {};
  /// at[t][r - 1]: where the sound record's header lies, as a position in the file (its data
  /// follows); 0 where the sector is not sound.
  std::int64_t at[d88::ImageHeader::kTrackCount][kLastSector] = {};
  /// free[t][r - 1]: sound, on track 2 or later, and covered by no entry's run.
  bool free[d88::ImageHeader::kTrackCount][kLastSector] = {};
  /// The number of free sectors.
  std::int32_t sectors = 0;
  /// Only when this is true are the tables above filled: the directory was read whole and every
  /// track could be listed.
  bool known = false;
  /// When not known: the errno value of the access's failure (a track it can't list, an I/O
  /// error), or 0 when the directory is not there whole.
  int error = 0;

  /// True when sector (track, r) is free; false for any address outside the tables.
  bool isFree(std::int32_t track, std::int32_t r) const {
    return track >= 0 && track < d88::ImageHeader::kTrackCount && r >= kFirstSector &&
           r <= kLastSector && free[track][r - 1];
  }
};

/// Finds the sound and the free sectors of the image behind `access` into `*space` (all of it
/// set first). Every entry up to the directory's end counts, whatever its size says of where its
/// run goes: each covers ceil(size / 256) sectors from its start in run order (sectors outside
/// the tables are passed over). Returns space->known.
bool findFreeSpace(SectorAccess& access, FreeSpace* space);

#endif  // FILESYSTEM_RUNS_FREE_SPACE_H
