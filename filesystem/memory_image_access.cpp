// SPDX-License-Identifier: MIT
#include "filesystem/memory_image_access.h"

#include <cstring>
#include <vector>

#include "filesystem/runs/layout.h"

std::int32_t MemoryImageAccess::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                           std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                           std::int32_t limit) {
  if (limit <= 0) {
    return 0;
  }
  const d88::ImageResult<d88::SectorData> found = image_.sector(track, c, h, r, n);
  if (!found.ok()) {
    return 0;
  }
  const std::int32_t copied = found.value.size < limit ? found.value.size : limit;
  if (copied > 0) {
    std::memcpy(buffer, found.value.data, static_cast<std::size_t>(copied));
  }
  return copied;
}

std::int32_t MemoryImageAccess::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                            std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                            std::int32_t length) {
  if (length <= 0 || n < 0 || n > d88::SectorHeader::kMaxSizeCode) {
    return 0;
  }
  std::int32_t total = 0;
  std::int32_t step = 128 << n;
  while (total < length) {
    if (length - total < step) {
      step = length - total;
    }
    // A run breaks off at a sector that is missing or holds less than the run takes of it. A
    // sector found has an ID below 256, so the steps below can't overflow.
    if (readSector(track, c, h, r, n, buffer + total, step) < step) {
      return total;
    }
    total += step;
    d88::nextSector(&track, &c, &h, &r, kFirstSector, kLastSector);
  }
  return total;
}

RecordListing MemoryImageAccess::trackRecords(std::int32_t track, d88::TrackRecord* records,
                                              std::int32_t capacity) {
  RecordListing listing;
  listing.count = image_.trackRecords(track, records, capacity);
  return listing;
}

SectorWrite MemoryImageAccess::writeSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                           std::int32_t r, std::int32_t n, const std::uint8_t* data,
                                           std::int32_t size) {
  SectorWrite write;
  const d88::ImageStatus status = image_.writeSector(track, c, h, r, n, data, size);
  if (status.ok()) {
    write.written = size;
  } else {
    write.refused = static_cast<std::int32_t>(status.error);
  }
  return write;
}
