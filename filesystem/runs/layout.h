// SPDX-License-Identifier: MIT
// The disk's own file system: its fixed layout and the rule by which a file's run steps from
// sector to sector. Part of filesystem/runs/, which reads and writes that file system over the
// container library (diskimage/) and nothing else: no host code, no printing; the programs
// depend on it, it never on them.
//
// The layout is fixed: 256-byte sectors numbered 1 to 16 on every track; a directory of 128
// entries of 32 bytes that fills the 16 sectors of track index 1 (cylinder 0, head 1); files
// stored as contiguous runs of sectors from their start sector on, across tracks (head 0, then
// head 1 of the same cylinder, then the next cylinder). There is no allocation table: an entry's
// start track, start sector and size say everything about where a file lies.
#ifndef FILESYSTEM_RUNS_LAYOUT_H
#define FILESYSTEM_RUNS_LAYOUT_H

#include <cstdint>

#include "diskimage/d88_format.h"

/// The file system's fixed layout.
constexpr std::int32_t kDirectoryTrack = 1;
constexpr std::int32_t kDirectoryBytes = 4096;
constexpr std::int32_t kDirectoryEntries = 128;
constexpr std::int32_t kEntryBytes = 32;
constexpr std::int32_t kNameBytes = 16;
constexpr std::int32_t kSizeCode = 1;  ///< 256-byte sectors
constexpr std::int32_t kSectorBytes = 128 << kSizeCode;
constexpr std::int32_t kFirstSector = 1;
constexpr std::int32_t kLastSector = 16;
/// Tracks 0 and 1 hold the system's own sectors and the directory: no file's space.
constexpr std::int32_t kFirstDataTrack = 2;

/// The sector address the run rule names: track index, and the ID C, H, R, N it asks for there.
struct RunSector {
  std::int32_t track = 0;
  std::int32_t c = 0;
  std::int32_t h = 0;
  std::int32_t r = 0;
  std::int32_t n = kSizeCode;
};

/// The sector (track, R) of the run rule: C = track / 2, H = track % 2, N = 1. `track` is a
/// track index (0 or more), `r` a sector number.
inline RunSector runSector(std::int32_t track, std::int32_t r) {
  RunSector s;
  s.track = track;
  s.c = track / 2;
  s.h = track % 2;
  s.r = r;
  return s;
}

/// The sector a run reads after `s`: the next sector number, or after sector 16 sector 1 of the
/// next track index. The values stay small as long as the caller stops below track 164.
inline RunSector nextRunSector(RunSector s) {
  d88::nextSector(&s.track, &s.c, &s.h, &s.r, kFirstSector, kLastSector);
  return s;
}

#endif  // FILESYSTEM_RUNS_LAYOUT_H
