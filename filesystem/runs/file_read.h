// SPDX-License-Identifier: MIT
// Reading a file's run of sectors, and what becomes of the file when it is extracted (its fate).
// Part of filesystem/runs/: it reads through a SectorAccess, or straight from the streaming reader.
#ifndef FILESYSTEM_RUNS_FILE_READ_H
#define FILESYSTEM_RUNS_FILE_READ_H

#include <cstdint>

#include "diskimage/disk_image.h"
#include "filesystem/runs/directory_entry.h"
#include "filesystem/sector_access.h"

/// What reading a run of sectors gave.
struct RunRead {
  /// The bytes of the sectors read whole: readSectors' count. The run broke off after them when
  /// this is less than was asked.
  std::int32_t whole = 0;
  /// Those, and the bytes that arrived of the sector where the run broke off: the bytes of the
  /// buffer that hold data read from the disk. The rest of the buffer is zeros.
  std::int32_t arrived = 0;
  /// The errno value of an I/O error that reading met, or 0; the bytes then can't be trusted.
  int error = 0;
};

/// Reads the `length` bytes of the run that starts at sector (c, h, r, n) of track index `track`
/// into `buffer`, as readSectors does, and sets every byte past those that arrived to 0. The
/// access's I/O error is cleared before the read and after it (the result keeps it).
RunRead readRun(SectorAccess& access, std::int32_t track, std::int32_t c, std::int32_t h,
                std::int32_t r, std::int32_t n, std::uint8_t* buffer, std::int32_t length);
/// The same, read from the streaming reader (whose sector range the run steps by).
RunRead readRun(d88::DiskImage& image, std::int32_t track, std::int32_t c, std::int32_t h,
                std::int32_t r, std::int32_t n, std::uint8_t* buffer, std::int32_t length);

/// Reads the file of `entry` into `buffer` (at least entry.size bytes), as d88extract does.
RunRead readEntry(SectorAccess& access, const DirectoryEntry& entry, std::uint8_t* buffer);
/// The same, from the streaming reader.
RunRead readEntry(d88::DiskImage& image, const DirectoryEntry& entry, std::uint8_t* buffer);

/// What becomes of a directory entry's file when it is extracted.
enum class Fate {
  kOk,          ///< every byte can be read
  kShort,       ///< the run breaks off: only RunRead::arrived bytes are read, the rest is zeros
  kUnreadable,  ///< the first sector can't be read: no file is written
  kEmpty,       ///< size 0: no file is written
  kReadError,   ///< reading met an I/O error: no file is written
};

/// The fate of a file of `size` bytes whose run gave `read`.
Fate fateOf(std::int32_t size, const RunRead& read);

/// True when a file of this fate is written.
inline bool isWritten(Fate fate) {
  return fate == Fate::kOk || fate == Fate::kShort;
}

#endif  // FILESYSTEM_RUNS_FILE_READ_H
