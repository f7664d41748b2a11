// SPDX-License-Identifier: MIT
// A new disk, formatted for the file system: every track 16 sectors of 256 bytes numbered 1 to
// 16, the directory's track all zeros (so that it ends at its first slot), every other sector
// 0xE5, the fill a formatting drive leaves.
#ifndef FILESYSTEM_RUNS_DISK_FORMAT_H
#define FILESYSTEM_RUNS_DISK_FORMAT_H

#include <string>

#include "diskimage/memory_image.h"

/// The two kinds of disk a new image can be.
enum class DiskKind : std::uint8_t {
  k2D,   ///< 40 cylinders, two heads: track indexes 0 to 79, media byte 0x00
  k2DD,  ///< 80 cylinders, two heads: track indexes 0 to 159, media byte 0x10
};

/// A file of one blank image of `kind` with the disk name `name` (at most 16 bytes, no 0 byte)
/// and the write-protect byte set when `writeProtected`. Fails with kBadName for a name that
/// can't be stored.
d88::ImageResult<d88::MemoryImage> formatDisk(DiskKind kind, const std::string& name,
                                              bool writeProtected);

#endif  // FILESYSTEM_RUNS_DISK_FORMAT_H
