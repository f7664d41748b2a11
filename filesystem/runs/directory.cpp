// SPDX-License-Identifier: MIT
#include "filesystem/runs/directory.h"

#include <cstring>

bool readDirectory(d88::DiskImage& image, std::uint8_t* directory) {
  std::memset(directory, 0, kDirectoryBytes);
  image.clearIoError();
  return image.readSectors(kDirectoryTrack, kDirectoryTrack / 2, kDirectoryTrack % 2, kFirstSector,
                           kSizeCode, directory, kDirectoryBytes) == kDirectoryBytes &&
         !image.ioError();
}

RunRead readDirectorySlots(SectorAccess& access, std::uint8_t* directory) {
  const RunSector first = runSector(kDirectoryTrack, kFirstSector);
  return readRun(access, first.track, first.c, first.h, first.r, first.n, directory,
                 kDirectoryBytes);
}

DirectoryWrite writeDirectorySlots(SectorAccess& access, const std::uint8_t* directory) {
  DirectoryWrite result;
  for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
    const RunSector s = runSector(kDirectoryTrack, r);
    const SectorWrite write =
        access.writeSector(s.track, s.c, s.h, s.r, s.n, directory + result.written, kSectorBytes);
    if (!write.ok()) {
      result.sector = r;
      result.failure = write;
      return result;
    }
    result.written += kSectorBytes;
  }
  return result;
}

std::int32_t hiddenSlot(const std::uint8_t* directory) {
  std::int32_t end = 0;
  while (end < kDirectoryEntries && directory[end * kEntryBytes] != 0) {
    ++end;
  }
  for (std::int32_t s = end + 1; s < kDirectoryEntries; ++s) {
    if (directory[s * kEntryBytes] != 0) {
      return s;
    }
  }
  return -1;
}
