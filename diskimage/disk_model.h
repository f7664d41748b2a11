// SPDX-License-Identifier: MIT
// DiskModel: a disk as the image formats have it in common, and what reading or writing one found.
//
// Every format records a floppy as tracks of sectors, each sector an ID (C, H, R, N), how it was
// recorded (FM or MFM, a normal or a deleted data mark), how well it read, and its data; they
// differ in which of these they keep and how they lay them out. The model holds all of it in
// D88's own terms (density byte 0x00 MFM / 0x40 FM, deleted byte 0x10, the PC-98 disk BIOS's
// status byte), so that a D88 image goes into it and comes back with every record, ID, data byte,
// mark and status, and each other format converts to and from it alone. What a D88 image has and
// no format uses (the header's reserved bytes, bytes no record covers, a record's uninterpreted
// bytes) is not carried: a D88 file that is to stay byte for byte is copied, not converted.
//
// Refusals and warnings are data: the field or track that broke, the values, for the program to
// word. Nothing here reads or writes files or prints.
#ifndef DISKIMAGE_DISK_MODEL_H
#define DISKIMAGE_DISK_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/d88_format.h"
#include "diskimage/memory_image.h"
#include "diskimage/raw_image.h"
#include "diskimage/sector_bytes.h"

namespace d88 {

/// The status byte values that mean something to a conversion (the PC-98 disk BIOS's results,
/// which D88 and NFD both record).
struct SectorStatus {
  static constexpr std::uint8_t kGood = 0x00;
  static constexpr std::uint8_t kDeletedData = 0x10;  ///< read well, with a deleted-data mark
  static constexpr std::uint8_t kIdCrcError = 0xA0;
  static constexpr std::uint8_t kDataCrcError = 0xB0;
  static constexpr std::uint8_t kNoAddressMark = 0xE0;
  static constexpr std::uint8_t kNoDataMark = 0xF0;  ///< the ID was found, its data was not
};

/// One sector as a format records it.
struct DiskSector {
  std::uint8_t c = 0;  ///< the ID: cylinder, head, sector number and size code
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  std::uint8_t n = 1;
  std::uint8_t density = 0x00;  ///< 0x00 MFM (double density), 0x40 FM (single)
  std::uint8_t deleted = 0x00;  ///< 0x10 for a deleted-data mark
  std::uint8_t status = 0x00;   ///< a SectorStatus value, or any other the controller gave
  /// The data as read: usually 128 << n bytes; empty for a sector whose data was never read.
  /// Held as the sector's own, or, in a model made to be laid out at once (modelSeeing, the
  /// readers' SectorHolding::kSeen), seen in the bytes it was read from.
  SectorBytes data;
};

/// One track: absent (never formatted, or outside the disk), or its sectors in recorded order.
struct DiskTrack {
  bool present = false;
  std::vector<DiskSector> sectors;
};

/// A whole disk.
struct DiskModel {
  /// The number of tracks a D88 image addresses; `tracks` always has this many entries.
  static constexpr std::int32_t kTrackCount = ImageHeader::kTrackCount;
  /// The most sectors a track of the model holds (D88's 16-bit sector count).
  static constexpr std::int32_t kMaxSectors = 65535;

  std::string name;     ///< the D88 disk name: at most 16 bytes, no 0 byte
  std::string comment;  ///< the source format's own comment, whole (empty when it has none)
  bool writeProtected = false;
  std::uint8_t mediaType = 0x00;  ///< D88's media byte: 0x00 2D, 0x10 2DD, 0x20 2HD
  /// The sides, 1 or 2, where the source format says (IMD's physical heads, NFD's heads byte);
  /// 0 where it doesn't (D88 doesn't), and a writer that needs it goes by the sectors' H.
  std::int32_t heads = 0;
  std::vector<DiskTrack> tracks = std::vector<DiskTrack>(kTrackCount);  ///< by D88 track index
};

/// The sides a writer takes the disk to have: `disk.heads` where known; else 2 when some sector's
/// H is not 0, 1 when none is (a D88 image can't tell a one-sided disk, whose track index is the
/// cylinder, from a two-sided one whose IDs all say H = 0).
std::int32_t headsOf(const DiskModel& disk);

/// Why a file could not be read as a format, or a disk can't be written in one.
enum class FormatFault : std::uint8_t {
  kNone = 0,
  kTooShort,    ///< the bytes end inside `field`, which begins at `offset` (`expected` bytes due)
  kSignature,   ///< the bytes at `offset` are not the format's signature
  kBadValue,    ///< `field` at `offset` holds `value`, which the format does not allow
  kMismatch,    ///< `field` at `offset` holds `value` where the other fields and the size give
                ///< `expected`
  kOutside,     ///< `field` at `offset` points at `value`, outside the bytes (`expected` long)
  kTooLarge,    ///< `field` at `offset` asks for `value`, more than the most (`expected`) taken
  kCannotHold,  ///< writing: track `track` (sector `sector` of it, or -1) has what the format
                ///< can't record; `field` says what, `value` and `expected` the numbers
  kReadOnly,    ///< the format is read, never written
};

/// The outcome of a read or a write: ok(), or the fault and where it lies.
struct FormatStatus {
  FormatFault fault = FormatFault::kNone;
  const char* field = "";    ///< what is meant, in the format's own terms ("header size", ...)
  std::int64_t offset = -1;  ///< where in the file, when one place is meant
  std::int32_t track = -1;   ///< which track (the format's order when reading, D88's writing)
  std::int32_t sector = -1;  ///< which sector of the track, in recorded order from 0
  std::int64_t value = 0;
  std::int64_t expected = 0;
  /// kCannotHold from a plain sector image's write (raw, HDM): how the disk breaks the plain
  /// pattern, in toRaw's terms, so that a program can say it as it says toRaw's refusal; kNone
  /// for every other fault. `other` is the Irregularity's third number (the later track present,
  /// the track's H, the earlier record of the same ID).
  Irregular irregular = Irregular::kNone;
  std::int64_t other = 0;
  /// The ID of sector `sector` of `track`, where one is meant (all 0 otherwise).
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 0;
  std::uint8_t n = 0;
  bool ok() const { return fault == FormatFault::kNone; }
};

/// The status of fault `kind` in `field`, with where it lies (`offset`, `track`, `sector`; -1
/// for what is not meant) and the value found against the one due.
FormatStatus formatFault(FormatFault kind, const char* field, std::int64_t offset,
                         std::int32_t track, std::int32_t sector, std::int64_t value,
                         std::int64_t expected);

/// What a conversion could not carry over, said once for each kind.
enum class FormatNoteKind : std::uint8_t {
  kCommentCut,       ///< the comment was more than a disk name holds: `count` bytes left out
  kDataRate,         ///< IMD tracks recorded at 300 kbps: D88 keeps no data rate (`count` tracks)
  kControllerBytes,  ///< NFD's ST0-ST2, PDA and retry counts, which D88 has no place for
  kRetryData,        ///< NFD r1's further reads of unstable sectors (`count` sectors)
  kSpecialReads,     ///< NFD r1's special-read records (`count` of them)
  kMarksLost,        ///< a format without marks: `count` sectors' status or deleted mark dropped
  kStatusChanged,    ///< IMD: `count` status bytes written as the nearest kind IMD records
  kDriveType,        ///< FDI: drive type `count` read as its usual value for that disk
  kEmptyTracks,      ///< `count` tracks present with no sector, written as absent
  kHeaderSize,       ///< FDI: a header of `count` bytes, or not all 0 past its fields, written
                     ///< back as the usual 4,096 bytes of 0 around the fields
  kMoreImages,       ///< D88: the file holds `count` images; the first one was read
  kNameLost,         ///< writing: the disk name `name`, which the format `format` has no place for
  kProtectLost,  ///< writing: the write-protect flag, which the format `format` has no place for
};

/// One note: the kind, the first track it concerns (-1 for none), and a count; for what a
/// written format has no place for, the format and the name.
struct FormatNote {
  FormatNoteKind kind = FormatNoteKind::kCommentCut;
  std::int32_t track = -1;
  std::int64_t count = 0;
  std::string name;  ///< kNameLost: the disk name left out
  /// kNameLost, kProtectLost: the format written, as a message names it ("FDI", "a raw image")
  const char* format = "";
};

/// Adds a note of `kind` to `notes`, or, where one is already there, adds `count` to it (keeping
/// the first track given).
void addNote(std::vector<FormatNote>* notes, FormatNoteKind kind, std::int32_t track,
             std::int64_t count);

/// True when `name` can be a D88 disk name: at most 16 bytes, no 0 byte.
bool fitsDiskName(const std::string& name);

/// Sets the disk name from the comment: its first line (up to a CR, LF or 0 byte), at most 16
/// bytes of it, so that a name never holds a line break. Where more of the comment than line
/// breaks that end it is left out, a kCommentCut note counts those bytes. The comment itself is
/// kept whole.
void nameFromComment(DiskModel* disk, std::vector<FormatNote>* notes);

/// How a reader into a model holds the sectors' data.
enum class SectorHolding : std::uint8_t {
  kCopied,  ///< each sector's data its own: the model outlives the bytes it was read from
  kSeen,    ///< seen in the bytes read, which must outlive the model and stay unchanged
};

/// The `size` bytes at `data` as a sector's data, held as `holding` says.
SectorBytes sectorData(const std::uint8_t* data, std::size_t size, SectorHolding holding);

/// The model of image `image` holds: the header's name, write-protect flag and media byte, and
/// each usable track's records as the readers list them, with the data bytes the file holds
/// (copied: the model is independent of `image`).
DiskModel modelFromImage(const MemoryImage& image);
/// The same model, its sectors' data seen in `image`'s bytes rather than copied: for a model
/// laid out at once, while `image` is held unchanged (a change to a sector copies its bytes).
DiskModel modelSeeing(const MemoryImage& image);

/// Lays the disk out as a D88 file of one image: the header (name, write-protect byte 0x10 or 0,
/// media byte, size field, the track table), then the present tracks in index order, each sector
/// a 16-byte record stating the track's sector count, its density, deleted and status bytes and
/// data size, followed by its data. A present track with no sector is written as absent, with a
/// kEmptyTracks note. Refuses, leaving `out` unchanged, a name that is no disk name (kBadValue),
/// a track of more than 65,535 sectors or a sector of more than 65,535 data bytes (kCannotHold),
/// and a file past 2 GiB (kTooLarge).
FormatStatus d88FromModel(const DiskModel& disk, std::vector<std::uint8_t>* out,
                          std::vector<FormatNote>* notes);

/// Makes the disk a plain sector image (raw_image's toRaw on its D88 layout): `out` gets the
/// bytes, the geometry and each sector whose status or deleted mark the bytes lose (`lost`),
/// which a kMarksLost note counts. The bytes start after `leading` bytes of 0, room for a
/// format's header, so that a format with one lays the sectors out in place. Refuses with
/// kCannotHold where the disk is not regular, as rawRefusal words toRaw's Irregularity; `out` is
/// then unchanged.
FormatStatus rawFromModel(const DiskModel& disk, RawConversion* out, std::vector<FormatNote>* notes,
                          std::size_t leading = 0);

/// toRaw's refusal `at` as a status: kCannotHold, `track` and `sector` the first that break the
/// pattern (`sector` -1 for a whole track), `field` what breaks it ("sector count", "ID", ...),
/// `irregular`, `value`, `expected`, `other` and the record's C H R N as `at` has them.
FormatStatus rawRefusal(const Irregularity& at);

/// The size in bytes of size code `n`: 128 << n for n from 0 to 8; -1 beyond, where no format
/// here records a sector.
std::int32_t sectorSizeFor(std::int32_t n);

}  // namespace d88

#endif  // DISKIMAGE_DISK_MODEL_H
