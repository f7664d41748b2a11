// SPDX-License-Identifier: MIT
// One sector record of a track, parsed from bytes: the single step of every walk over a track.
//
// Nothing marks where a track ends. A walk starts at the track's table entry and passes record
// after record, each a 16-byte header and the data bytes its data size field says follow. It
// ends after record i when i is that record's own sector count minus 1, or where a header does
// not lie whole in the bytes. The sector search also ends before a record whose sector count is 0
// (such a record is never matched); a listing of the track's records passes over it. Both walks
// take their step from here, so the streaming reader (through its window onto the file) and the
// in-memory image (over the whole file) agree record for record.
#ifndef DISKIMAGE_TRACK_RECORD_H
#define DISKIMAGE_TRACK_RECORD_H

#include <cstdint>

#include "diskimage/d88_format.h"

namespace d88 {

/// What a sector record's header says, and where the record lies in the bytes it was parsed from.
struct TrackRecord {
  std::uint8_t c = 0;  ///< the ID: cylinder, head, sector number and size code
  std::uint8_t h = 0;
  std::uint8_t r = 0;
  std::uint8_t n = 0;
  std::uint16_t sectorCount = 0;  ///< the track's number of records, as this record states it
  std::uint8_t density = 0;       ///< 0x00 double, 0x40 single
  std::uint8_t deleted = 0;       ///< 0x10 for a deleted-data mark
  std::uint8_t status = 0;        ///< the controller's status byte
  std::uint16_t dataSize = 0;     ///< the data bytes said to follow the header
  bool last = false;              ///< no further record belongs to the track
  std::int64_t at = 0;            ///< where the header lies

  /// Where the data begins.
  std::int64_t dataAt() const { return at + SectorHeader::kSize; }
  /// Where the next record of the track would begin.
  std::int64_t next() const { return at + SectorHeader::kSize + dataSize; }
  /// A sector count of 0: the sector search stops before this record, and never matches it.
  bool endsSearch() const { return sectorCount == 0; }
  /// The data bytes that lie inside bytes of `size` (0 to dataSize): the data may be cut off.
  std::int32_t dataHeld(std::int64_t size) const {
    const std::int64_t held = size - dataAt();
    return held <= 0 ? 0 : held < dataSize ? static_cast<std::int32_t>(held) : dataSize;
  }
};

/// Parses the record whose header lies at `at` in `bytes[0..size)`, record number `index` (from
/// 0) of its track, into `*out`. Returns false, leaving `*out` unchanged, when the 16 header bytes
/// don't lie whole inside the bytes (or `at` is negative). The record's data may be cut off by the
/// end of the bytes: dataHeld() says how much of it is there. Positions are offsets into `bytes`.
inline bool parseTrackRecord(const std::uint8_t* bytes, std::int64_t size, std::int64_t at,
                             std::int64_t index, TrackRecord* out) {
  if (at < 0 || size - at < SectorHeader::kSize) {
    return false;
  }
  const std::uint8_t* header = bytes + at;
  TrackRecord record;
  record.c = header[SectorHeader::kCylinderOffset];
  record.h = header[SectorHeader::kHeadOffset];
  record.r = header[SectorHeader::kSectorOffset];
  record.n = header[SectorHeader::kSizeCodeOffset];
  record.sectorCount = readLe16(header + SectorHeader::kSectorCountOffset);
  record.density = header[SectorHeader::kDensityOffset];
  record.deleted = header[SectorHeader::kDeletedOffset];
  record.status = header[SectorHeader::kStatusOffset];
  record.dataSize = readLe16(header + SectorHeader::kDataSizeOffset);
  record.last = index == static_cast<std::int64_t>(record.sectorCount) - 1;
  record.at = at;
  *out = record;
  return true;
}

}  // namespace d88

#endif  // DISKIMAGE_TRACK_RECORD_H
