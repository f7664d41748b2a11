// SPDX-License-Identifier: MIT
#include "tool/raw_layout.h"

#include <string>
#include <utility>

#include "diskimage/memory_image.h"
#include "filesystem/fat/fat_volume.h"
#include "filesystem/memory_image_access.h"

bool rawHoldsFat640(const std::vector<std::uint8_t>& raw) {
  if (static_cast<std::int64_t>(raw.size()) != kAmbiguousRawBytes) {
    return false;
  }
  d88::ImageResult<std::vector<std::uint8_t>> made =
      d88::fromRaw(raw.data(), raw.size(), kFat640Geometry, 0x10, std::string(), false);
  if (!made.ok()) {
    return false;
  }
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(std::move(made.value), 0);
  if (!image.ok()) {
    return false;
  }
  MemoryImageAccess access(image.value);
  FatLayout layout;
  // Only a boot sector says so: a media byte alone is no evidence against the run file system's
  // bytes, which may hold anything where the FAT would be.
  return recognizeFat(access, &layout) && layout.bootSector && layout.bytesPerSector == 512 &&
         layout.sectorsPerTrack == 8;
}

bool chooseRawLayout(const std::vector<std::uint8_t>& raw, RawLayout* layout) {
  const d88::KnownGeometry* known = d88::geometryForSize(static_cast<std::int64_t>(raw.size()));
  if (known == nullptr) {
    return false;
  }
  RawLayout chosen;
  chosen.options.geometry = known->geometry;
  // The FAT disk keeps the 2DD media byte of its size: both are 2DD disks to the drive.
  chosen.options.mediaType = known->mediaType;
  if (rawHoldsFat640(raw)) {
    chosen.options.geometry = kFat640Geometry;
    chosen.fat640 = true;
  }
  *layout = chosen;
  return true;
}
