// SPDX-License-Identifier: MIT
// The directory: 128 slots of 32 bytes in the 16 sectors of track index 1, read and written
// whole. Its end is the first slot whose mode byte is 0; the slots after it are still bytes of
// the disk, and are read and written back as they are.
#ifndef FILESYSTEM_RUNS_DIRECTORY_H
#define FILESYSTEM_RUNS_DIRECTORY_H

#include <cstdint>

#include "diskimage/disk_image.h"
#include "filesystem/runs/file_read.h"
#include "filesystem/sector_access.h"

/// Reads the directory of the image selected in `image` into `directory` (kDirectoryBytes bytes,
/// set to 0 first) with one run over the 16 sectors of track 1. Returns true when all of it was
/// read; false when a sector of it is missing or short, or reading met an I/O error (which
/// image.ioError() then tells, cleared before the read).
bool readDirectory(d88::DiskImage& image, std::uint8_t* directory);

/// Reads all 128 slots into `directory` (kDirectoryBytes bytes) with one run over the 16 sectors
/// of track 1, as readRun does: whole is kDirectoryBytes when all of it was read; the bytes past
/// those that arrived are 0; error holds an I/O error.
RunRead readDirectorySlots(SectorAccess& access, std::uint8_t* directory);

/// The first slot after the one that ends the directory (the first whose mode byte is 0) whose
/// mode byte is not 0, in the 128 slots of `directory`; -1 when there is none, or the directory
/// is full. Such an entry is listed by no reader, and any new entry would bring it back.
std::int32_t hiddenSlot(const std::uint8_t* directory);

/// What writing the directory gave: `written` bytes, kDirectoryBytes when done; otherwise the
/// sector write that refused, in `failure`, at `sector` (1 to 16), and the sectors before it
/// were written. A writer checks the 16 sectors first (freeSpace's soundness rule holds for the
/// directory's track) so that no write stops half-way.
struct DirectoryWrite {
  std::int32_t written = 0;
  std::int32_t sector = 0;
  SectorWrite failure;
  bool ok() const { return written == kDirectoryBytes; }
};

/// Writes all 128 slots of `directory` (kDirectoryBytes bytes) into the 16 sectors of track 1, in
/// sector order.
DirectoryWrite writeDirectorySlots(SectorAccess& access, const std::uint8_t* directory);

#endif  // FILESYSTEM_RUNS_DIRECTORY_H
