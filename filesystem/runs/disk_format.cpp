// SPDX-License-Identifier: MIT
#include "filesystem/runs/disk_format.h"

#include "filesystem/runs/layout.h"

d88::ImageResult<d88::MemoryImage> formatDisk(DiskKind kind, const std::string& name,
                                              bool writeProtected) {
  d88::BlankFormat format;
  format.cylinders = kind == DiskKind::k2DD ? 80 : 40;
  format.mediaType = kind == DiskKind::k2DD ? 0x10 : 0x00;
  format.heads = 2;
  format.sectorsPerTrack = kLastSector;
  format.sizeCode = kSizeCode;
  format.fill = 0xE5;
  format.trackFill = {0xE5, 0x00};  // track index 1, the directory, all zeros
  format.name = name;
  format.writeProtected = writeProtected;
  return d88::MemoryImage::blank(format);
}
