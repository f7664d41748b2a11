// SPDX-License-Identifier: MIT
// FDI files (Anex86's floppy images): a header of little-endian 32-bit fields, then the disk's
// sectors as a plain sector image.
//
// The layout, as the format's public notes give it:
//   offset 0   reserved, always 0
//   offset 4   the drive type (the PC-98 disk BIOS's device address): 0x90 for a 1.2 MB 2HD disk;
//              0x30 or 0xB0 for a 1.44 MB one; 0x10, 0x70 or 0xF0 for 2DD; 0x50 or 0xD0 for 2D
//   offset 8   the header size: 4,096 as Anex86 makes them, at least 32 (the fields alone); the
//              bytes between the fields and the data are padding
//   offset 12  the data size: sector size x sectors x heads x cylinders
//   offset 16  the sector size (the same for every sector), 128 << N
//   offset 20  sectors a track; offset 24 heads; offset 28 cylinders (the same for every track)
// then, from the header size on, data size bytes of sectors in cylinder, head, sector number
// order, and nothing after them. One geometry for the whole disk: no IDs, marks or statuses.
// A field outside its range, or fields that disagree with each other or with the file's size, are
// refused, naming the field; the drive type is checked against the geometry's density (a 2HD type
// needs tracks of more than 6,400 bytes, the others at most that, and a 2D type at most 42
// cylinders), since a reader that believed the wrong one would drive the disk at the wrong data
// rate or step its head past the disk.
#ifndef DISKIMAGE_FDI_IMAGE_H
#define DISKIMAGE_FDI_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diskimage/disk_model.h"

namespace d88 {

/// Offsets and sizes of the FDI header.
struct FdiHeader {
  static constexpr std::int32_t kFieldsSize = 32;
  static constexpr std::int32_t kUsualSize = 4096;  ///< the header size the writer gives
  static constexpr std::int32_t kReservedOffset = 0;
  static constexpr std::int32_t kDriveTypeOffset = 4;
  static constexpr std::int32_t kHeaderSizeOffset = 8;
  static constexpr std::int32_t kDataSizeOffset = 12;
  static constexpr std::int32_t kSectorSizeOffset = 16;
  static constexpr std::int32_t kSectorsOffset = 20;
  static constexpr std::int32_t kHeadsOffset = 24;
  static constexpr std::int32_t kCylindersOffset = 28;
};

/// Checks the header of the FDI file `bytes[0..size)`: every field in range, the fields agreeing
/// with each other and with the size. Returns ok() and the geometry and drive type in `*geometry`
/// and `*driveType`, or the first field that is wrong (both left unchanged).
FormatStatus checkFdi(const std::uint8_t* bytes, std::size_t size, RawGeometry* geometry,
                      std::uint32_t* driveType);

/// Reads the FDI file `bytes[0..size)` into a D88 file of one image, a blank formatted one holding
/// its sectors: the media byte from the drive type (0x20 for the 2HD types, 0x10 for 2DD, 0x00
/// for 2D), no name, not write-protected. A drive type or header size that writing would not
/// give back is noted (kDriveType; kHeaderSize for a header of another size, or of bytes other
/// than 0 past its fields). Refuses as checkFdi does, `out` unchanged.
FormatStatus fdiToD88(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>* out,
                      std::vector<FormatNote>* notes);

/// The drive type an FDI file of the geometry gets: for tracks of more than 6,400 bytes 0x30 when
/// they hold 18 sectors of 512 bytes (the 1.44 MB layout) and 0x90 otherwise; else 0x50 for a
/// disk whose media byte says 2D (0x00) and 0x10 for any other.
std::uint32_t fdiDriveType(const RawGeometry& geometry, std::uint8_t mediaType);

/// Writes the disk as an FDI file: a 4,096-byte header (fdiDriveType's drive type, the geometry,
/// padding of 0), then the sectors. Refuses with kCannotHold, naming the first track that breaks
/// it, a disk that is not one regular geometry (as rawFromModel); marks and statuses the sectors
/// had are noted as lost (kMarksLost).
FormatStatus fdiFromModel(const DiskModel& disk, std::vector<std::uint8_t>* out,
                          std::vector<FormatNote>* notes);

}  // namespace d88

#endif  // DISKIMAGE_FDI_IMAGE_H
