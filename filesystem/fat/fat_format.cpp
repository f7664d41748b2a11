// SPDX-License-Identifier: MIT
#include "filesystem/fat/fat_format.h"

#include <cstring>
#include <vector>

#include "diskimage/d88_format.h"

FatDiskShape fatDiskShape(FatDisk disk) {
  switch (disk) {
    case FatDisk::k2HD:
      return {77, 8, 3, 1, 2, 192, 0xFE, 0x20};
    case FatDisk::k2DD:
      return {80, 8, 2, 2, 2, 112, 0xFB, 0x10};
    case FatDisk::k2DD9:
      return {80, 9, 2, 2, 3, 112, 0xF9, 0x10};
    case FatDisk::k1440:
      break;
  }
  return {80, 18, 2, 1, 9, 224, 0xF0, 0x20};
}

d88::ImageResult<d88::MemoryImage> formatFat(FatDisk disk, const std::string& name,
                                             bool writeProtected) {
  const FatDiskShape shape = fatDiskShape(disk);
  d88::BlankFormat format;
  format.mediaType = shape.d88Media;
  format.cylinders = shape.cylinders;
  format.heads = 2;
  format.sectorsPerTrack = shape.sectorsPerTrack;
  format.sizeCode = shape.sizeCode;
  format.name = name;
  format.writeProtected = writeProtected;
  d88::ImageResult<d88::MemoryImage> made = d88::MemoryImage::blank(format);
  if (!made.ok()) {
    return made;
  }
  const std::int32_t bytesPerSector = 128 << shape.sizeCode;
  const std::int32_t total = shape.cylinders * 2 * shape.sectorsPerTrack;
  const std::int32_t rootSectors = shape.rootEntries * 32 / bytesPerSector;
  const std::int32_t systemSectors = 1 + 2 * shape.fatSectors + rootSectors;
  std::vector<std::vector<std::uint8_t>> sectors(
      static_cast<std::size_t>(systemSectors),
      std::vector<std::uint8_t>(static_cast<std::size_t>(bytesPerSector), 0));

  // The boot sector: a jump over the parameter block, the block, and the mark of a boot sector.
  std::uint8_t* boot = sectors[0].data();
  boot[0] = 0xEB;
  boot[1] = 0x3C;
  boot[2] = 0x90;
  std::memcpy(boot + 3, "D88FAT  ", 8);
  d88::writeLe16(boot + 11, static_cast<std::uint16_t>(bytesPerSector));
  boot[13] = static_cast<std::uint8_t>(shape.sectorsPerCluster);
  d88::writeLe16(boot + 14, 1);
  boot[16] = 2;
  d88::writeLe16(boot + 17, static_cast<std::uint16_t>(shape.rootEntries));
  d88::writeLe16(boot + 19, static_cast<std::uint16_t>(total));
  boot[21] = shape.media;
  d88::writeLe16(boot + 22, static_cast<std::uint16_t>(shape.fatSectors));
  d88::writeLe16(boot + 24, static_cast<std::uint16_t>(shape.sectorsPerTrack));
  d88::writeLe16(boot + 26, 2);
  // The extended block: no drive number, a serial number of 0, no label, the type's name.
  boot[38] = 0x29;
  std::memcpy(boot + 43, "NO NAME    ", 11);
  std::memcpy(boot + 54, "FAT12   ", 8);
  // The code the jump lands on stops the machine: this disk does not start a system.
  boot[62] = 0xFA;  // cli
  boot[63] = 0xF4;  // hlt
  boot[64] = 0xEB;  // jmp back to the hlt
  boot[65] = 0xFD;
  boot[510] = 0x55;
  boot[511] = 0xAA;
  for (std::int32_t copy = 0; copy < 2; ++copy) {
    std::uint8_t* fat = sectors[static_cast<std::size_t>(1 + copy * shape.fatSectors)].data();
    fat[0] = shape.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  for (std::int32_t l = 0; l < systemSectors; ++l) {
    const std::int32_t track = l / shape.sectorsPerTrack;
    const d88::ImageStatus written = made.value.writeSector(
        track, track / 2, track % 2, l % shape.sectorsPerTrack + 1, shape.sizeCode,
        sectors[static_cast<std::size_t>(l)].data(), bytesPerSector);
    if (!written.ok()) {
      made.value = d88::MemoryImage();
      made.error = written.error;
      return made;
    }
  }
  return made;
}
