// SPDX-License-Identifier: MIT
// Layout of a D88 image file and the little-endian field readers.
//
// A D88 file holds one or more disk images laid end to end, with no file header and no count of
// images. Image 0 starts at file position 0; each further image starts where the one before it
// started plus that image's size field. An image is a 688-byte header (disk name, media type,
// image size, and a table of 164 track offsets) followed by its tracks. A track is a sequence of
// sector records, each a 16-byte header directly followed by its data bytes.
//
// All multi-byte fields are little-endian and are read and written byte by byte, so the host's
// byte order and the fields' alignment never matter. This file is the one place that says where
// each field lies: the readers, the in-memory image and the test image builder all take the
// offsets from here.
#ifndef DISKIMAGE_D88_FORMAT_H
#define DISKIMAGE_D88_FORMAT_H

#include <cstdint>

namespace d88 {

/// Offsets and sizes inside the 688-byte image header.
struct ImageHeader {
  static constexpr std::int32_t kSize = 688;
  static constexpr std::int32_t kNameOffset = 0;
  static constexpr std::int32_t kNameLength = 16;  ///< byte 16 is never part of the name
  /// Bytes 16 to 25 are not interpreted; they are kept as they are.
  static constexpr std::int32_t kReservedOffset = 16;
  static constexpr std::int32_t kReservedLength = 10;
  /// The write-protect byte: kWriteProtected when the disk is protected, 0 when not.
  static constexpr std::int32_t kWriteProtectOffset = 26;
  static constexpr std::uint8_t kWriteProtected = 0x10;
  /// The media byte: 0x00 for a 2D disk, 0x10 for 2DD, 0x20 for 2HD; not interpreted here.
  static constexpr std::int32_t kMediaTypeOffset = 27;
  static constexpr std::int32_t kImageSizeOffset = 28;
  static constexpr std::int32_t kTrackTableOffset = 32;
  static constexpr std::int32_t kTrackCount = 164;  ///< entries in the track table
};

/// Offsets inside the 16-byte header in front of every sector's data.
struct SectorHeader {
  static constexpr std::int32_t kSize = 16;
  static constexpr std::int32_t kCylinderOffset = 0;
  static constexpr std::int32_t kHeadOffset = 1;
  static constexpr std::int32_t kSectorOffset = 2;
  static constexpr std::int32_t kSizeCodeOffset = 3;
  static constexpr std::int32_t kSectorCountOffset = 4;  ///< records in this track, 16-bit
  /// 0x00 for double density, 0x40 for single.
  static constexpr std::int32_t kDensityOffset = 6;
  /// 0x10 when the sector carries a deleted-data mark, 0 when not.
  static constexpr std::int32_t kDeletedOffset = 7;
  /// The controller's status for the sector as it was read (0 when it read cleanly).
  static constexpr std::int32_t kStatusOffset = 8;
  /// Bytes 9 to 13 are not interpreted; they are kept as they are.
  static constexpr std::int32_t kReservedOffset = 9;
  static constexpr std::int32_t kReservedLength = 5;
  static constexpr std::int32_t kDataSizeOffset = 14;  ///< data bytes after the header, 16-bit
  /// The largest size code whose step in a run (128 << n) still fits a signed 32-bit byte count.
  static constexpr std::int32_t kMaxSizeCode = 23;
};

/// Returns the unsigned 16-bit little-endian value stored at `bytes[0..1]`.
inline std::uint16_t readLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

/// Returns the unsigned 32-bit little-endian value stored at `bytes[0..3]`.
inline std::uint32_t readLe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

/// Stores `value` at `bytes[0..1]`, least significant byte first.
inline void writeLe16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

/// Stores `value` at `bytes[0..3]`, least significant byte first.
inline void writeLe32(std::uint8_t* bytes, std::uint32_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
  bytes[2] = static_cast<std::uint8_t>((value >> 16) & 0xFFu);
  bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

/// Steps the sector address (track index, c, h, r) on to the sector that a run of sectors reads
/// next, with a track's sectors numbered `first` to `last`: after sector `last`, sector `first`
/// of the next track index, the head stepping 0 -> 1 and 1 -> 0 with the next cylinder; after any
/// other sector, the next sector number (a run that starts above `last` never wraps). The caller
/// keeps the values below 256, as a found sector's ID is, so that nothing overflows.
inline void nextSector(std::int32_t* track, std::int32_t* c, std::int32_t* h, std::int32_t* r,
                       std::int32_t first, std::int32_t last) {
  if (*r != last) {
    *r += 1;
    return;
  }
  *track += 1;
  if (*h == 0) {
    *h = 1;
  } else {
    *h = 0;
    *c += 1;
  }
  *r = first;
}

}  // namespace d88

#endif  // DISKIMAGE_D88_FORMAT_H
