// SPDX-License-Identifier: MIT
#include "filesystem/disk_image_access.h"

#include <cerrno>

std::int32_t DiskImageAccess::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                         std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                         std::int32_t limit) {
  return image_.readSector(track, c, h, r, n, buffer, limit);
}

std::int32_t DiskImageAccess::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                          std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                          std::int32_t length) {
  return image_.readSectors(track, c, h, r, n, buffer, length);
}

int DiskImageAccess::ioErrorNumber() const {
  return image_.ioErrorNumber();
}

void DiskImageAccess::clearIoError() {
  image_.clearIoError();
}

RecordListing DiskImageAccess::trackRecords(std::int32_t track, d88::TrackRecord* records,
                                            std::int32_t capacity) {
  RecordListing listing;
  listing.count = image_.readTrackRecords(track, records, capacity);
  return listing;
}

SectorWrite DiskImageAccess::writeSector(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t, const std::uint8_t*, std::int32_t) {
  SectorWrite write;
  write.error = EROFS;
  return write;
}
