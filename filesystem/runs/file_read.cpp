// SPDX-License-Identifier: MIT
#include "filesystem/runs/file_read.h"

#include <cstring>

#include "filesystem/disk_image_access.h"

RunRead readRun(SectorAccess& access, std::int32_t track, std::int32_t c, std::int32_t h,
                std::int32_t r, std::int32_t n, std::uint8_t* buffer, std::int32_t length) {
  RunRead read;
  access.clearIoError();
  read.whole = access.readSectors(track, c, h, r, n, buffer, length);
  read.arrived = read.whole;
  if (read.whole < length && n >= 0 && n <= d88::SectorHeader::kMaxSizeCode &&
      access.ioErrorNumber() == 0) {
    // The sector where the run broke off may have given some of its bytes: it is found by
    // stepping from the start as the run stepped, and read again for them.
    const std::int32_t step = 128 << n;
    for (std::int32_t k = read.whole / step; k > 0; --k) {
      d88::nextSector(&track, &c, &h, &r, kFirstSector, kLastSector);
    }
    const std::int32_t rest = length - read.whole;
    read.arrived +=
        access.readSector(track, c, h, r, n, buffer + read.whole, rest < step ? rest : step);
  }
  if (access.ioErrorNumber() != 0) {
    read.error = access.ioErrorNumber();
    access.clearIoError();
  }
  if (length > read.arrived) {
    std::memset(buffer + read.arrived, 0, static_cast<std::size_t>(length - read.arrived));
  }
  return read;
}

RunRead readRun(d88::DiskImage& image, std::int32_t track, std::int32_t c, std::int32_t h,
                std::int32_t r, std::int32_t n, std::uint8_t* buffer, std::int32_t length) {
  DiskImageAccess access(image);
  return readRun(access, track, c, h, r, n, buffer, length);
}

RunRead readEntry(SectorAccess& access, const DirectoryEntry& entry, std::uint8_t* buffer) {
  return readRun(access, entry.track, entry.track / 2, entry.track % 2, entry.sector, kSizeCode,
                 buffer, entry.size);
}

RunRead readEntry(d88::DiskImage& image, const DirectoryEntry& entry, std::uint8_t* buffer) {
  DiskImageAccess access(image);
  return readEntry(access, entry, buffer);
}

Fate fateOf(std::int32_t size, const RunRead& read) {
  if (read.error != 0) {
    return Fate::kReadError;
  }
  if (size == 0) {
    return Fate::kEmpty;
  }
  if (read.whole == 0) {
    return Fate::kUnreadable;
  }
  return read.whole < size ? Fate::kShort : Fate::kOk;
}
