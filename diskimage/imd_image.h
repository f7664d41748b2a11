// SPDX-License-Identifier: MIT
// IMD files (ImageDisk's images), read and written.
//
// The layout, as ImageDisk's documentation gives it: an ASCII line "IMD v.vv: dd/mm/yyyy
// hh:mm:ss" and its line break, a comment of any length ended by the byte 0x1A, then the tracks
// to the end of the file, each:
//   mode          the data rate and recording: 0 500 kbps FM, 1 300 kbps FM, 2 250 kbps FM,
//                 3 500 kbps MFM, 4 300 kbps MFM, 5 250 kbps MFM
//   cylinder      the physical cylinder
//   head          the physical head in bit 0; bit 7 set when a sector cylinder map follows, bit 6
//                 when a sector head map does; the other bits 0
//   sector count  the sectors of the track (0 for a track with none)
//   sector size   the size code N of every sector of the track, 0 (128 bytes) to 6 (8,192)
//   the sector numbering map: each sector's R, one byte each, in recorded order
//   the sector cylinder map (each sector's C) and the sector head map (each H), where flagged;
//   without them C and H are the track's cylinder and head
//   a data record for each sector: a type byte, then 128 << N data bytes for types 1, 3, 5 and 7
//   (normal data, deleted data, data with an error, deleted data with an error), one byte that
//   fills the whole sector for types 2, 4, 6 and 8 (the same, compressed), nothing for type 0
//   (the data could not be read)
//
// In D88 terms: FM is density 0x40 and MFM 0x00; a deleted record has the deleted byte 0x10 and
// status 0x10 (a good read of deleted data), an error record status 0xB0 (a data CRC error), an
// unavailable one status 0xF0 (no data mark) and no data, so that its ID survives. The media byte
// is 0x20 where a track is at 500 kbps, else 0x10 for more than 42 cylinders and 0x00 for fewer;
// 300 kbps has no D88 equivalent and is noted. A disk whose tracks all have head 0 is one-sided:
// its D88 track index is the cylinder; else cylinder x 2 + head. Writing places each track the
// same way, with the sides headsOf gives (the file's own for a disk read from IMD). The comment
// becomes the disk name where it fits (nameFromComment).
#ifndef DISKIMAGE_IMD_IMAGE_H
#define DISKIMAGE_IMD_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/disk_model.h"

namespace d88 {

/// The values of an IMD track's fields.
struct ImdTrack {
  static constexpr std::uint8_t kCylinderMap = 0x80;  ///< head byte: a cylinder map follows
  static constexpr std::uint8_t kHeadMap = 0x40;      ///< head byte: a head map follows
  static constexpr std::uint8_t kMaxMode = 5;
  static constexpr std::uint8_t kMaxSizeCode = 6;
  static constexpr std::uint8_t kMaxRecordType = 8;
  static constexpr std::uint8_t kCommentEnd = 0x1A;
  /// The most sector data a file is read into. Compressed records let a file of a few hundred
  /// kilobytes stand for 340 MB of sectors; no floppy holds a tenth of this.
  static constexpr std::int64_t kMaxDiskData = 16 << 20;
};

/// True when `bytes[0..size)` begins as every IMD file's signature line does: "IMD ", the version
/// (digits and dots) and a colon.
bool imdSigned(const std::uint8_t* bytes, std::size_t size);

/// Reads the IMD file `bytes[0..size)` into `*out`, with notes of what D88 can't keep. Refuses,
/// `*out` unchanged, a missing signature or comment end, a track cut short (naming the track in
/// file order and the field it ends in), a field out of range, two tracks at one place, and
/// more than kMaxDiskData bytes of sector data in all (kTooLarge).
FormatStatus imdToModel(const std::uint8_t* bytes, std::size_t size, DiskModel* out,
                        std::vector<FormatNote>* notes,
                        SectorHolding holding = SectorHolding::kCopied);

/// Writes the disk as an IMD file: the signature line with `stamp` ("dd/mm/yyyy hh:mm:ss"), the
/// comment (the model's own, else the disk name), each present track at its cylinder and head,
/// its mode from the media byte (0x20 500 kbps, any other 250 kbps) and the sectors' density, the
/// maps where the IDs differ from the track's place, each sector compressed where all its bytes
/// are equal. A status IMD can't record exactly is noted (kStatusChanged). Refuses with
/// kCannotHold, naming the first track and sector: FM and MFM in one track, a density byte other
/// than 0x00 or 0x40, size codes that differ within a track or above 6, data other than
/// 128 << N bytes (none is taken only with status 0xF0), a comment holding 0x1A.
FormatStatus imdFromModel(const DiskModel& disk, const std::string& stamp,
                          std::vector<std::uint8_t>* out, std::vector<FormatNote>* notes);

}  // namespace d88

#endif  // DISKIMAGE_IMD_IMAGE_H
