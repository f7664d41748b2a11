// SPDX-License-Identifier: MIT
// NFD files (T98-Next's floppy images), in their two revisions: r0, read and written, and r1,
// read only.
//
// Both begin with the same 288 bytes:
//   offset 0      the signature: "T98FDDIMAGE.R0" or "T98FDDIMAGE.R1" and a 0 byte (15 bytes)
//   offset 15     reserved
//   offset 16     the comment, 256 bytes, ended by a 0 byte where it is shorter
//   offset 272    the header size (32-bit): where the sectors' data begins
//   offset 276    write protect: not 0 when the disk is protected
//   offset 277    the number of heads, 1 or 2
//   offset 278    reserved, 10 bytes
// Each sector is described as the PC-98 disk BIOS's READ DATA returned it: C, H, R, N, an MFM
// flag (1 MFM, 0 FM), a DDAM flag (1 for a deleted-data mark), the BIOS's result (the same codes
// as D88's status byte, 0x00 for a good read), the controller's ST0, ST1 and ST2, and the PDA
// (the device address with its drive bits 0: 0x90 for a 1.2 MB disk, 0x30 for 1.44 MB, 0x10 for
// 640 KB; r1 allows 0, the density then told by the sectors' sizes).
//
// r0: from offset 288 a fixed table of 163 tracks x 26 sector IDs of 16 bytes (C, H, R, N, MFM,
// DDAM, result, ST0, ST1, ST2, PDA, 5 reserved); an entry whose C is 0xFF is no sector. 16
// reserved bytes end the header at 68,112. The data, from the header size on, is each sector's
// 128 << N bytes in table order (track by track, entry by entry), and nothing after it.
//
// r1: from offset 288 a table of 164 32-bit positions of each track's description (0 for a track
// that is absent), a reserved 32-bit field and 12 reserved bytes, to offset 960. A track's
// description, inside the header, is 16 bytes (the number of sectors and of special-read records,
// 16-bit each, 12 reserved), then that many 16-byte sector records (C, H, R, N, MFM, DDAM, result,
// ST0, ST1, ST2, the retry count, PDA, 4 reserved), then that many 16-byte special-read records
// (the command, C, H, R, N, result, ST0, ST1, ST2, the retry count, the data length (32-bit),
// PDA, 1 reserved). The data, from the header size on, is laid out track by track in index order:
// each sector's 128 << N bytes once and once more for each retry, then each special read's data
// length once and once more for each of its retries.
//
// D88 keeps the ID, the density (MFM 0x00, FM 0x40), the deleted mark (0x10) and the result as
// its status byte; the controller bytes have no place there, and neither have r1's retries and
// special reads: each kind is noted once when dropped. The comment becomes the disk name where
// it fits (nameFromComment). A track index of NFD is D88's track index.
#ifndef DISKIMAGE_NFD_IMAGE_H
#define DISKIMAGE_NFD_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diskimage/disk_model.h"

namespace d88 {

/// Offsets and sizes of the NFD headers.
struct NfdHeader {
  static constexpr std::int32_t kSignatureLength = 15;  ///< the 14 letters and their 0 byte
  static constexpr std::int32_t kCommentOffset = 16;
  static constexpr std::int32_t kCommentLength = 256;
  static constexpr std::int32_t kHeaderSizeOffset = 272;
  static constexpr std::int32_t kProtectOffset = 276;
  static constexpr std::int32_t kHeadsOffset = 277;
  static constexpr std::int32_t kCommonSize = 288;  ///< the part r0 and r1 share
  static constexpr std::int32_t kEntrySize = 16;    ///< a sector ID, track or special-read record
  static constexpr std::int32_t kR0Tracks = 163;
  static constexpr std::int32_t kR0Sectors = 26;
  static constexpr std::int32_t kR0Size = 68112;  ///< the r0 header, its table and reserve
  static constexpr std::int32_t kR1TableOffset = 288;
  static constexpr std::int32_t kR1Size = 960;     ///< the r1 header before the descriptions
  static constexpr std::uint8_t kNoSector = 0xFF;  ///< r0: the C of an unused table entry
};

/// The r0 and r1 signatures, with their 0 byte.
extern const char kNfdR0Signature[NfdHeader::kSignatureLength + 1];
extern const char kNfdR1Signature[NfdHeader::kSignatureLength + 1];

/// True when `bytes[0..size)` begins with the r0 signature (r1 for nfdR1Signed).
bool nfdR0Signed(const std::uint8_t* bytes, std::size_t size);
bool nfdR1Signed(const std::uint8_t* bytes, std::size_t size);

/// Reads the NFD r0 file `bytes[0..size)` into `*out` (every track with a sector present, the
/// comment, the write-protect flag, the media byte from the PDA: 0x20 for a 1.2 MB or 1.44 MB
/// disk, or for a PDA of 0 a track of more than 6,400 bytes; else 0x10 where a track index past
/// 83 is used and 0x00 where none is), with notes of
/// what D88 can't keep. Every field is checked; the first wrong one is refused with its place
/// (the track and table entry for a sector's), leaving `*out` unchanged.
FormatStatus nfdR0ToModel(const std::uint8_t* bytes, std::size_t size, DiskModel* out,
                          std::vector<FormatNote>* notes,
                          SectorHolding holding = SectorHolding::kCopied);

/// Reads the NFD r1 file `bytes[0..size)` as nfdR0ToModel reads r0: each sector's first read as
/// its data, retries and special reads noted as dropped; a PDA of 0 gives the media byte of the
/// most data a track holds (0x20 past 6,400 bytes). Refuses a field out of range, a track
/// description or record outside the header, and data past the end of the file or short of it.
FormatStatus nfdR1ToModel(const std::uint8_t* bytes, std::size_t size, DiskModel* out,
                          std::vector<FormatNote>* notes,
                          SectorHolding holding = SectorHolding::kCopied);

/// Writes the disk as an NFD r0 file: the comment (the model's own, else the disk name; at most
/// 255 bytes), the write-protect flag, the heads byte of headsOf (the file's own, for a disk read
/// from NFD), each track's sectors in its table row in order, the unused entries with C = 0xFF, and
/// the controller bytes as a good read gives them (ST0 the head bit, ST1 and ST2 0, the PDA of the
/// disk's density). Refuses with kCannotHold, naming the first track (and sector) that breaks it: a
/// track past index 162, more than 26 sectors, a C of 0xFF, data other than 128 << N bytes (N up to
/// 8), a density byte other than 0x00 or 0x40, a deleted byte other than 0 or 0x10, or a comment of
/// 256 bytes or more.
FormatStatus nfdR0FromModel(const DiskModel& disk, std::vector<std::uint8_t>* out,
                            std::vector<FormatNote>* notes);

}  // namespace d88

#endif  // DISKIMAGE_NFD_IMAGE_H
