// SPDX-License-Identifier: MIT
// The sector search as the reader made it when every lookup walked its track from the first
// record, written over the file's bytes in memory: the yardstick that the reader's single-pass
// walk must match, call for call, byte for byte. Used by the differential test and the reader's
// fuzz target.
#ifndef TESTS_REFERENCE_WALK_H
#define TESTS_REFERENCE_WALK_H

#include <cstdint>
#include <cstring>

#include "diskimage/d88_format.h"

namespace d88test {

/// One image of a D88 file held in memory, selected as DiskImage selects it.
struct ReferenceImage {
  const std::uint8_t* bytes = nullptr;
  std::int64_t size = 0;  ///< bytes in the whole file
  std::int64_t start = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t table[d88::ImageHeader::kTrackCount] = {};
  std::int32_t first = 1;
  std::int32_t last = 16;
};

/// Finds image `index` of the file the way the scan does (whole 688-byte headers chained by
/// their size fields, at most 64, none starting past INT32_MAX). False when there is none.
inline bool referenceSelect(const std::uint8_t* bytes, std::int64_t size, std::int32_t index,
                            ReferenceImage* out) {
  std::int64_t position = 0;
  for (std::int32_t count = 0; count < 64; ++count) {
    if (position + d88::ImageHeader::kSize > size) {
      return false;
    }
    if (count == index) {
      out->bytes = bytes;
      out->size = size;
      out->start = position;
      const std::uint8_t* header = bytes + position;
      out->imageSize = d88::readLe32(header + d88::ImageHeader::kImageSizeOffset);
      for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
        out->table[t] = d88::readLe32(header + d88::ImageHeader::kTrackTableOffset + 4 * t);
      }
      return true;
    }
    position += d88::readLe32(bytes + position + d88::ImageHeader::kImageSizeOffset);
    if (position > INT32_MAX) {
      return false;
    }
  }
  return false;
}

/// readSector as it was: each lookup walks from the track's first record, reading every header
/// and stepping over the data of each record it passes (short steps by reading the data, which
/// ends the search where the data is cut off; long ones by seeking).
inline std::int32_t referenceReadSector(const ReferenceImage& image, std::int32_t track,
                                        std::int32_t c, std::int32_t h, std::int32_t r,
                                        std::int32_t n, std::uint8_t* buffer, std::int32_t limit) {
  if (image.bytes == nullptr || track < 0 || track >= d88::ImageHeader::kTrackCount ||
      image.table[track] == 0 || image.table[track] > image.imageSize) {
    return 0;
  }
  std::int64_t at = image.start + image.table[track];
  for (std::int64_t i = 0;; ++i) {
    if (at + d88::SectorHeader::kSize > image.size) {
      return 0;
    }
    const std::uint8_t* header = image.bytes + at;
    at += d88::SectorHeader::kSize;
    const std::uint16_t count = d88::readLe16(header + d88::SectorHeader::kSectorCountOffset);
    if (count == 0) {
      return 0;
    }
    const std::uint16_t dataSize = d88::readLe16(header + d88::SectorHeader::kDataSizeOffset);
    if (header[0] == c && header[1] == h && header[2] == r && header[3] == n) {
      const std::int32_t wanted = limit <= 0 ? 0 : (dataSize < limit ? dataSize : limit);
      const std::int64_t there = image.size - at;
      const std::int32_t got = there < wanted ? static_cast<std::int32_t>(there) : wanted;
      if (got > 0) {
        std::memcpy(buffer, image.bytes + at, static_cast<std::size_t>(got));
      }
      return got;
    }
    if (i == count - 1) {
      return 0;
    }
    if (dataSize <= 1024 && at + dataSize > image.size) {
      return 0;
    }
    at += dataSize;
  }
}

/// readSectors as it was: one readSector call for each sector of the run.
inline std::int32_t referenceReadSectors(const ReferenceImage& image, std::int32_t track,
                                         std::int32_t c, std::int32_t h, std::int32_t r,
                                         std::int32_t n, std::uint8_t* buffer,
                                         std::int32_t length) {
  if (length <= 0 || n < 0 || n > 23) {
    return 0;
  }
  std::int32_t total = 0;
  std::int32_t step = 128 << n;
  while (total < length) {
    if (length - total < step) {
      step = length - total;
    }
    if (referenceReadSector(image, track, c, h, r, n, buffer + total, step) < step) {
      return total;
    }
    total += step;
    if (r == image.last) {
      track += 1;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        c += 1;
      }
      r = image.first;
    } else {
      r += 1;
    }
  }
  return total;
}

/// readTrackIds as it was.
inline std::int32_t referenceReadTrackIds(const ReferenceImage& image, std::int32_t track,
                                          std::uint8_t* buffer, std::int32_t length) {
  if (image.bytes == nullptr || track < 0 || track >= d88::ImageHeader::kTrackCount ||
      image.table[track] == 0 || image.table[track] > image.imageSize) {
    return 0;
  }
  std::int64_t at = image.start + image.table[track];
  std::int32_t stored = 0;
  for (std::int64_t i = 0; length - stored >= 4; ++i) {
    if (at + d88::SectorHeader::kSize > image.size) {
      break;
    }
    const std::uint8_t* header = image.bytes + at;
    at += d88::SectorHeader::kSize;
    std::memcpy(buffer + stored, header, 4);
    stored += 4;
    const std::uint16_t count = d88::readLe16(header + d88::SectorHeader::kSectorCountOffset);
    const std::uint16_t dataSize = d88::readLe16(header + d88::SectorHeader::kDataSizeOffset);
    if (i == count - 1 || (dataSize <= 1024 && at + dataSize > image.size)) {
      break;
    }
    at += dataSize;
  }
  return stored;
}

}  // namespace d88test

#endif  // TESTS_REFERENCE_WALK_H
