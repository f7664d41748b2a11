// SPDX-License-Identifier: MIT
#include "diskimage/raw_image.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace d88 {

// The raw sizes of the formats people keep: 2D, 2DD in its two layouts (the 256-byte sectors of
// the Japanese machines, the 512-byte ones of the 720 KB disks), 2HD in its two (the 1,024-byte
// sectors of the PC-98's 1.2 MB disks, the 512-byte ones of the 1.44 MB disks).
const KnownGeometry kKnownGeometries[] = {
    {327680, {40, 2, 16, 256}, 0x00, "2D"},   {655360, {80, 2, 16, 256}, 0x10, "2DD"},
    {737280, {80, 2, 9, 512}, 0x10, "2DD"},   {1261568, {77, 2, 8, 1024}, 0x20, "2HD"},
    {1474560, {80, 2, 18, 512}, 0x20, "2HD"},
};
const std::int32_t kKnownGeometryCount =
    static_cast<std::int32_t>(sizeof kKnownGeometries / sizeof kKnownGeometries[0]);

namespace {

constexpr std::int32_t kMaxSizeCode = 8;  // 32,768 bytes: the most a 16-bit data size holds

// The size code N of a sector size, or -1 when the size is none of 128 << N.
std::int32_t sizeCodeOf(std::int32_t sectorSize) {
  for (std::int32_t n = 0; n <= kMaxSizeCode; ++n) {
    if ((128 << n) == sectorSize) {
      return n;
    }
  }
  return -1;
}

Irregularity at(Irregular reason, std::int32_t track, std::int32_t record, const TrackRecord* r) {
  Irregularity out;
  out.reason = reason;
  out.track = track;
  out.record = record;
  if (r != nullptr) {
    out.c = r->c;
    out.h = r->h;
    out.r = r->r;
    out.n = r->n;
  }
  return out;
}

// The conversion with `heads` heads as the pattern of the IDs.
RawConversion convert(const MemoryImage& image, std::int32_t heads) {
  RawConversion out;
  std::int32_t last = -1;
  for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
    if (image.trackPresent(t)) {
      last = t;
    }
  }
  if (last < 0) {
    out.irregular = at(Irregular::kNoTracks, -1, -1, nullptr);
    return out;
  }
  for (std::int32_t t = 0; t < last; ++t) {
    if (!image.trackPresent(t)) {
      out.irregular = at(Irregular::kTrackAbsent, t, -1, nullptr);
      out.irregular.other = last;
      return out;
    }
  }
  const std::vector<TrackRecord> first = image.trackRecords(0);
  const std::int64_t sectors = static_cast<std::int64_t>(first.size());
  if (sectors == 0) {
    out.irregular = at(Irregular::kRecordCount, 0, -1, nullptr);
    return out;
  }
  const std::uint8_t sizeCode = first[0].n;
  if (sizeCode > kMaxSizeCode) {
    out.irregular = at(Irregular::kSizeCode, 0, 0, &first[0]);
    out.irregular.value = sizeCode;
    out.irregular.expected = -1;
    return out;
  }
  const std::int32_t sectorSize = 128 << sizeCode;
  const std::int64_t fileSize = static_cast<std::int64_t>(image.bytes().size());
  const std::uint8_t* bytes = image.bytes().data();
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>((last + 1) * sectors * sectorSize));
  for (std::int32_t t = 0; t <= last; ++t) {
    const std::vector<TrackRecord> records = t == 0 ? first : image.trackRecords(t);
    if (static_cast<std::int64_t>(records.size()) != sectors) {
      out.irregular = at(Irregular::kRecordCount, t, -1, nullptr);
      out.irregular.value = static_cast<std::int64_t>(records.size());
      out.irregular.expected = sectors;
      return out;
    }
    // Where the record of each sector number lies in the track's list.
    std::int32_t recordOf[256];
    std::fill_n(recordOf, 256, -1);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(records.size()); ++i) {
      const TrackRecord& record = records[static_cast<std::size_t>(i)];
      Irregularity found = at(Irregular::kNone, t, i, &record);
      if (record.sectorCount != sectors) {
        found.reason = Irregular::kSectorCount;
        found.value = record.sectorCount;
        found.expected = sectors;
      } else if (record.c != t / heads || record.h != t % heads) {
        found.reason = Irregular::kWrongId;
        found.expected = t / heads;
        found.other = t % heads;
      } else if (record.n != sizeCode) {
        found.reason = Irregular::kSizeCode;
        found.value = record.n;
        found.expected = sizeCode;
      } else if (record.r < 1 || record.r > sectors) {
        found.reason = Irregular::kSectorNumber;
        found.value = record.r;
        found.expected = sectors;
      } else if (recordOf[record.r] >= 0) {
        found.reason = Irregular::kDuplicateId;
        found.value = record.r;
        found.other = recordOf[record.r];
      } else if (record.dataSize != sectorSize) {
        found.reason = Irregular::kDataSize;
        found.value = record.dataSize;
        found.expected = sectorSize;
      } else if (record.dataHeld(fileSize) < sectorSize) {
        found.reason = Irregular::kDataCut;
      }
      if (found.reason != Irregular::kNone) {
        out.irregular = found;
        return out;
      }
      recordOf[record.r] = i;
      if (record.status != 0 || record.deleted != 0) {
        out.lost.push_back({t, record.r, record.status, record.deleted});
      }
    }
    for (std::int64_t r = 1; r <= sectors; ++r) {
      const TrackRecord& record = records[static_cast<std::size_t>(recordOf[r])];
      const std::uint8_t* data = bytes + record.dataAt();
      raw.insert(raw.end(), data, data + sectorSize);
    }
  }
  out.bytes = std::move(raw);
  out.geometry.cylinders = heads == 2 ? (last + 2) / 2 : last + 1;
  out.geometry.heads = heads == 2 && last == 0 ? 1 : heads;
  out.geometry.sectors = static_cast<std::int32_t>(sectors);
  out.geometry.sectorSize = sectorSize;
  return out;
}

}  // namespace

const KnownGeometry* geometryForSize(std::int64_t size) {
  for (std::int32_t i = 0; i < kKnownGeometryCount; ++i) {
    if (kKnownGeometries[i].size == size) {
      return &kKnownGeometries[i];
    }
  }
  return nullptr;
}

bool validGeometry(const RawGeometry& g) {
  return g.heads >= 1 && g.heads <= 2 && g.cylinders >= 1 &&
         g.cylinders <= ImageHeader::kTrackCount &&
         g.cylinders * g.heads <= ImageHeader::kTrackCount && g.sectors >= 1 && g.sectors <= 255 &&
         sizeCodeOf(g.sectorSize) >= 0;
}

std::int64_t rawSize(const RawGeometry& g) {
  if (!validGeometry(g)) {
    return 0;
  }
  return static_cast<std::int64_t>(g.cylinders) * g.heads * g.sectors * g.sectorSize;
}

std::uint8_t mediaTypeFor(const RawGeometry& g) {
  if (static_cast<std::int64_t>(g.sectors) * g.sectorSize > 6400) {
    return 0x20;
  }
  return g.cylinders > 42 ? 0x10 : 0x00;
}

RawConversion toRaw(const MemoryImage& image) {
  RawConversion two = convert(image, 2);
  if (two.ok()) {
    return two;
  }
  RawConversion one = convert(image, 1);
  return one.ok() ? one : two;
}

ImageResult<std::vector<std::uint8_t>> fromRaw(const std::uint8_t* data, std::size_t size,
                                               const RawGeometry& geometry, std::uint8_t mediaType,
                                               const std::string& name, bool writeProtected) {
  ImageResult<std::vector<std::uint8_t>> result;
  if (!validGeometry(geometry)) {
    result.error = ImageError::kBadFormat;
    return result;
  }
  if (static_cast<std::int64_t>(size) != rawSize(geometry)) {
    result.error = ImageError::kSizeMismatch;
    return result;
  }
  BlankFormat format;
  format.mediaType = mediaType;
  format.cylinders = geometry.cylinders;
  format.heads = geometry.heads;
  format.sectorsPerTrack = geometry.sectors;
  format.sizeCode = sizeCodeOf(geometry.sectorSize);
  format.name = name;
  format.writeProtected = writeProtected;
  // The blank image lays each track's records out in ascending R, as the raw bytes come: the
  // data is laid into it as it is made.
  format.data = data;
  ImageResult<MemoryImage> blank = MemoryImage::blank(format);
  if (!blank.ok()) {
    result.error = blank.error;
    return result;
  }
  result.value = blank.value.release();
  return result;
}

FileImages findImages(const std::vector<std::uint8_t>& bytes) {
  FileImages out;
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 0;
  while (out.images.size() < 64 && size - position >= ImageHeader::kSize) {
    const std::uint32_t imageSize =
        readLe32(bytes.data() + position + ImageHeader::kImageSizeOffset);
    const std::int32_t index = static_cast<std::int32_t>(out.images.size());
    // A size field below the header's ends the images: what follows (padding, junk) is bytes
    // after the last of them. Only the first image has to be one.
    if (imageSize < static_cast<std::uint32_t>(ImageHeader::kSize)) {
      if (index > 0) {
        break;
      }
      out.problem = SpanProblem::kTooSmall;
      out.image = index;
      out.sizeField = imageSize;
      return out;
    }
    if (imageSize > size - position) {
      out.problem = SpanProblem::kCut;
      out.image = index;
      out.sizeField = imageSize;
      return out;
    }
    out.images.push_back({position, imageSize});
    position += imageSize;
  }
  if (out.images.empty()) {
    out.problem = SpanProblem::kNoImage;
    return out;
  }
  out.trailing = size - position;
  out.pastLimit = out.images.size() == 64 && out.trailing >= ImageHeader::kSize;
  return out;
}

ImageStatus appendImage(const std::uint8_t* image, std::size_t size, const HeaderChanges& changes,
                        std::vector<std::uint8_t>* out) {
  if (size < static_cast<std::size_t>(ImageHeader::kSize)) {
    return {ImageError::kNoSuchImage};
  }
  if (!changes.any()) {
    out->insert(out->end(), image, image + size);
    return {};
  }
  ImageResult<MemoryImage> held =
      MemoryImage::fromBytes(std::vector<std::uint8_t>(image, image + size), 0);
  if (!held.ok()) {
    return {held.error};
  }
  if (changes.setName) {
    const ImageStatus named = held.value.setDiskName(changes.name);
    if (!named.ok()) {
      return named;
    }
  }
  if (changes.setWriteProtect) {
    held.value.setWriteProtected(changes.writeProtected);
  }
  if (changes.setMediaType) {
    held.value.setMediaType(changes.mediaType);
  }
  out->insert(out->end(), held.value.bytes().begin(), held.value.bytes().end());
  return {};
}

}  // namespace d88
