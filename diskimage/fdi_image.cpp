// SPDX-License-Identifier: MIT
#include "diskimage/fdi_image.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace d88 {

namespace {

// The density class of a drive type: 0x20 for 2HD, 0x10 for 2DD, 0x00 for 2D; -1 for a value
// the public notes don't list.
std::int32_t driveClass(std::uint32_t type) {
  switch (type) {
    case 0x90:
    case 0x30:
    case 0xB0:
      return 0x20;
    case 0x10:
    case 0x70:
    case 0xF0:
      return 0x10;
    case 0x50:
    case 0xD0:
      return 0x00;
    default:
      return -1;
  }
}

// The header's faults are of one field at one place, on no track.
FormatStatus fault(FormatFault kind, const char* field, std::int64_t offset, std::int64_t value,
                   std::int64_t expected) {
  return formatFault(kind, field, offset, -1, -1, value, expected);
}

}  // namespace

FormatStatus checkFdi(const std::uint8_t* bytes, std::size_t size, RawGeometry* geometry,
                      std::uint32_t* driveType) {
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  if (fileSize < FdiHeader::kFieldsSize) {
    return fault(FormatFault::kTooShort, "header", 0, fileSize, FdiHeader::kFieldsSize);
  }
  const auto field = [bytes](std::int32_t offset) {
    return static_cast<std::int64_t>(readLe32(bytes + offset));
  };
  if (field(FdiHeader::kReservedOffset) != 0) {
    return fault(FormatFault::kBadValue, "reserved field", FdiHeader::kReservedOffset,
                 field(FdiHeader::kReservedOffset), 0);
  }
  const std::int64_t type = field(FdiHeader::kDriveTypeOffset);
  if (driveClass(static_cast<std::uint32_t>(type)) < 0) {
    return fault(FormatFault::kBadValue, "drive type", FdiHeader::kDriveTypeOffset, type, 0);
  }
  const std::int64_t headerSize = field(FdiHeader::kHeaderSizeOffset);
  if (headerSize < FdiHeader::kFieldsSize) {
    return fault(FormatFault::kBadValue, "header size", FdiHeader::kHeaderSizeOffset, headerSize,
                 FdiHeader::kFieldsSize);
  }
  if (headerSize > fileSize) {
    return fault(FormatFault::kOutside, "header size", FdiHeader::kHeaderSizeOffset, headerSize,
                 fileSize);
  }
  RawGeometry g;
  const std::int64_t sectorSize = field(FdiHeader::kSectorSizeOffset);
  const std::int64_t sectors = field(FdiHeader::kSectorsOffset);
  const std::int64_t heads = field(FdiHeader::kHeadsOffset);
  const std::int64_t cylinders = field(FdiHeader::kCylindersOffset);
  bool sizeKnown = false;
  for (std::int32_t n = 0; n <= 8; ++n) {
    sizeKnown = sizeKnown || sectorSize == sectorSizeFor(n);
  }
  if (!sizeKnown) {
    return fault(FormatFault::kBadValue, "sector size", FdiHeader::kSectorSizeOffset, sectorSize,
                 0);
  }
  if (sectors < 1 || sectors > 255) {
    return fault(FormatFault::kBadValue, "sectors", FdiHeader::kSectorsOffset, sectors, 0);
  }
  if (heads < 1 || heads > 2) {
    return fault(FormatFault::kBadValue, "heads", FdiHeader::kHeadsOffset, heads, 0);
  }
  if (cylinders < 1 || cylinders * heads > ImageHeader::kTrackCount) {
    return fault(FormatFault::kBadValue, "cylinders", FdiHeader::kCylindersOffset, cylinders,
                 ImageHeader::kTrackCount / heads);
  }
  g.sectorSize = static_cast<std::int32_t>(sectorSize);
  g.sectors = static_cast<std::int32_t>(sectors);
  g.heads = static_cast<std::int32_t>(heads);
  g.cylinders = static_cast<std::int32_t>(cylinders);
  const std::int64_t dataSize = field(FdiHeader::kDataSizeOffset);
  if (dataSize != rawSize(g)) {
    return fault(FormatFault::kMismatch, "data size", FdiHeader::kDataSizeOffset, dataSize,
                 rawSize(g));
  }
  if (fileSize - headerSize < dataSize) {
    return fault(FormatFault::kTooShort, "sectors", headerSize, fileSize - headerSize, dataSize);
  }
  if (fileSize - headerSize > dataSize) {
    return fault(FormatFault::kMismatch, "file size", -1, fileSize, headerSize + dataSize);
  }
  // The 2HD types need 2HD tracks and the others need tracks a 300 rpm drive holds; a 2D type
  // (a 48 tpi drive) can't reach past the 42 cylinders a 2D disk has, though a 2DD type may well
  // describe a disk formatted short of its 80.
  const std::int32_t density = mediaTypeFor(g) == 0x20 ? 0x20 : 0x10;
  const std::int32_t kind = driveClass(static_cast<std::uint32_t>(type));
  const std::int32_t claimed = kind == 0x20 ? 0x20 : 0x10;
  if (density != claimed || (kind == 0x00 && mediaTypeFor(g) != 0x00)) {
    return fault(FormatFault::kMismatch, "drive type", FdiHeader::kDriveTypeOffset, type,
                 fdiDriveType(g, mediaTypeFor(g)));
  }
  *geometry = g;
  *driveType = static_cast<std::uint32_t>(type);
  return FormatStatus{};
}

std::uint32_t fdiDriveType(const RawGeometry& geometry, std::uint8_t mediaType) {
  if (mediaTypeFor(geometry) == 0x20) {
    return geometry.sectors == 18 && geometry.sectorSize == 512 ? 0x30 : 0x90;
  }
  return mediaType == 0x00 ? 0x50 : 0x10;
}

FormatStatus fdiToD88(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>* out,
                      std::vector<FormatNote>* notes) {
  RawGeometry geometry;
  std::uint32_t type = 0;
  FormatStatus status = checkFdi(bytes, size, &geometry, &type);
  if (!status.ok()) {
    return status;
  }
  const std::uint8_t media = static_cast<std::uint8_t>(driveClass(type));
  const std::uint32_t headerSize = readLe32(bytes + FdiHeader::kHeaderSizeOffset);
  ImageResult<std::vector<std::uint8_t>> made =
      fromRaw(bytes + headerSize, size - headerSize, geometry, media, "", false);
  if (!made.ok()) {
    // checkFdi passed only a geometry fromRaw takes, with exactly its bytes.
    return {FormatFault::kBadValue, "geometry", -1, -1, -1, 0, 0};
  }
  if (fdiDriveType(geometry, media) != type) {
    addNote(notes, FormatNoteKind::kDriveType, -1, type);
  }
  // Bytes past the fields (a comment, some writers' own data) are not kept either.
  const bool padded = std::all_of(bytes + FdiHeader::kFieldsSize, bytes + headerSize,
                                  [](std::uint8_t b) { return b == 0; });
  if (headerSize != FdiHeader::kUsualSize || !padded) {
    addNote(notes, FormatNoteKind::kHeaderSize, -1, headerSize);
  }
  *out = std::move(made.value);
  return status;
}

FormatStatus fdiFromModel(const DiskModel& disk, std::vector<std::uint8_t>* out,
                          std::vector<FormatNote>* notes) {
  RawConversion raw;
  // The sectors are laid out after room for the header, which is then filled in.
  FormatStatus status =
      rawFromModel(disk, &raw, notes, static_cast<std::size_t>(FdiHeader::kUsualSize));
  if (!status.ok()) {
    return status;
  }
  const RawGeometry& g = raw.geometry;
  std::vector<std::uint8_t> bytes = std::move(raw.bytes);
  const std::size_t dataSize = bytes.size() - static_cast<std::size_t>(FdiHeader::kUsualSize);
  std::uint8_t* header = bytes.data();
  writeLe32(header + FdiHeader::kDriveTypeOffset, fdiDriveType(g, disk.mediaType));
  writeLe32(header + FdiHeader::kHeaderSizeOffset, FdiHeader::kUsualSize);
  writeLe32(header + FdiHeader::kDataSizeOffset, static_cast<std::uint32_t>(dataSize));
  writeLe32(header + FdiHeader::kSectorSizeOffset, static_cast<std::uint32_t>(g.sectorSize));
  writeLe32(header + FdiHeader::kSectorsOffset, static_cast<std::uint32_t>(g.sectors));
  writeLe32(header + FdiHeader::kHeadsOffset, static_cast<std::uint32_t>(g.heads));
  writeLe32(header + FdiHeader::kCylindersOffset, static_cast<std::uint32_t>(g.cylinders));
  *out = std::move(bytes);
  return status;
}

}  // namespace d88
