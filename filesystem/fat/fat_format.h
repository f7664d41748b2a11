// SPDX-License-Identifier: MIT
// Blank FAT12 disks of the four layouts MS-DOS formats these drives to, each with 1 reserved
// sector (the boot sector and its parameter block) and 2 FATs:
//   2HD  — 1024-byte sectors, 8 a track, 77 cylinders, 2 sides; 1 sector a cluster, FATs of 2
//          sectors, 192 root entries, 1,232 sectors, media 0xFE; D88 media byte 0x20.
//   2DD  — 512-byte sectors, 8 a track, 80 cylinders, 2 sides (640 KB); 2 sectors a cluster,
//          FATs of 2, 112 entries, 1,280 sectors, media 0xFB; D88 0x10.
//   2DD9 — 512 × 9 × 80 × 2 (720 KB); 2 a cluster, FATs of 3, 112 entries, 1,440 sectors, 0xF9;
//          D88 0x10.
//   1.44 — 512 × 18 × 80 × 2; 1 a cluster, FATs of 9, 224 entries, 2,880 sectors, 0xF0; D88 0x20.
// Every sector is present, its record sound (status 0), numbered R 1 to n with the size code of
// its bytes; the FATs start with the media byte and two 0xFF bytes, the root directory is zeros,
// the data area holds the formatting fill.
#ifndef FILESYSTEM_FAT_FAT_FORMAT_H
#define FILESYSTEM_FAT_FAT_FORMAT_H

#include <cstdint>
#include <string>

#include "diskimage/memory_image.h"

/// The blank FAT12 disks.
enum class FatDisk : std::uint8_t { k2HD, k2DD, k2DD9, k1440 };

/// What a blank disk of one kind is made of.
struct FatDiskShape {
  std::int32_t cylinders;
  std::int32_t sectorsPerTrack;
  std::int32_t sizeCode;
  std::int32_t sectorsPerCluster;
  std::int32_t fatSectors;
  std::int32_t rootEntries;
  std::uint8_t media;
  std::uint8_t d88Media;
};

/// The shape of `disk`.
FatDiskShape fatDiskShape(FatDisk disk);

/// A D88 file of one blank FAT12 disk of `disk`, with the D88 disk name `name` (at most 16
/// bytes, no 0 byte) and the write-protect byte when `writeProtected`. Fails with kBadName for a
/// name MemoryImage refuses.
d88::ImageResult<d88::MemoryImage> formatFat(FatDisk disk, const std::string& name,
                                             bool writeProtected);

#endif  // FILESYSTEM_FAT_FAT_FORMAT_H
