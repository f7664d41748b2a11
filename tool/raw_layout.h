// SPDX-License-Identifier: MIT
// Which disk a raw image of 655,360 bytes is. That size is two disks: the run file system's 2DD
// (80 cylinders, 16 sectors of 256 bytes) and MS-DOS's 640 KB FAT disk (80 cylinders, 8 sectors
// of 512 bytes). Only the bytes tell them apart: a FAT boot sector whose parameter block agrees
// with 512-byte sectors, 8 a track, is the FAT disk's; anything else is taken as the run file
// system's 2DD, as such an image always was. d88conv and the readers (d88info, d88cp, the page)
// take a raw image's geometry from chooseRawLayout alone, so that a reader reads the file as the
// D88 file d88conv makes of it.
#ifndef TOOL_RAW_LAYOUT_H
#define TOOL_RAW_LAYOUT_H

#include <cstdint>
#include <vector>

#include "diskimage/image_format.h"
#include "diskimage/raw_image.h"

/// The size of both disks.
constexpr std::int64_t kAmbiguousRawBytes = 655360;

/// The 640 KB FAT disk's geometry: 80 cylinders, 2 heads, 8 sectors of 512 bytes.
constexpr d88::RawGeometry kFat640Geometry = {80, 2, 8, 512};

/// True when the raw image `raw` is kAmbiguousRawBytes long and, laid out as kFat640Geometry,
/// holds a FAT boot sector that recognizeFat takes (a parameter block of 512-byte sectors, 8 a
/// track, that agrees with itself and the disk). Reads only.
bool rawHoldsFat640(const std::vector<std::uint8_t>& raw);

/// How a raw image is read when nothing names its geometry.
struct RawLayout {
  /// The geometry and media byte for the raw entry's read (diskimage/image_format.h).
  d88::ReadOptions options;
  /// True when the size alone said the run file system's 2DD and the boot sector the FAT disk.
  bool fat640 = false;
};

/// The layout of the raw image `raw` by its size and content: the usual geometry of its size
/// (geometryForSize) and that geometry's media byte; kFat640Geometry instead where
/// rawHoldsFat640, with `fat640` set. Returns false, leaving `*layout` unchanged, when no usual
/// raw image has that size.
bool chooseRawLayout(const std::vector<std::uint8_t>& raw, RawLayout* layout);

#endif  // TOOL_RAW_LAYOUT_H
