// SPDX-License-Identifier: MIT
// SectorAccess: the few operations the file system needs of a disk image, so that one model of
// the file system serves the streaming reader (read only) and the in-memory image (read and
// write) alike. Part of filesystem/; it points down at diskimage/ only.
#ifndef FILESYSTEM_SECTOR_ACCESS_H
#define FILESYSTEM_SECTOR_ACCESS_H

#include <cstdint>

#include "diskimage/track_record.h"

/// What writing a sector gave: `written` bytes (the sector's whole data) when ok(); otherwise
/// why not: `error` an errno value (EROFS for an access that can't write) or `refused` the
/// in-memory image's reason, and nothing was changed.
struct SectorWrite {
  std::int32_t written = 0;
  int error = 0;
  std::int32_t refused = 0;  ///< a d88::ImageError value, 0 for none
  bool ok() const { return error == 0 && refused == 0; }
};

/// What listing a track's records gave: `count` records stored, `error` an errno value when the
/// listing can't be had, else 0.
struct RecordListing {
  std::int32_t count = 0;
  int error = 0;
};

class SectorAccess {
 public:
  /// Reads up to `limit` data bytes of the first record of track `track` with ID (c, h, r, n), as
  /// d88::DiskImage::readSector does; returns the bytes copied, 0 when there is no such sector.
  virtual std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                  std::int32_t limit) = 0;
  /// Reads a run of `length` bytes from sector (c, h, r, n) of track `track` on, sectors
  /// numbered 1 to 16, as d88::DiskImage::readSectors does; returns the bytes of the sectors
  /// read whole.
  virtual std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                   std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                   std::int32_t length) = 0;
  /// The size of the file when the access holds it whole in memory, so that how much of a
  /// listed record's data lies in the file is known without reading it (TrackRecord::dataHeld);
  /// -1 for an access that reads the file as a stream.
  virtual std::int64_t heldFileSize() const { return -1; }
  /// The errno value of the first I/O error since the last clearIoError(), or 0.
  virtual int ioErrorNumber() const = 0;
  /// Forgets an I/O error.
  virtual void clearIoError() = 0;
  /// Lists the records of track `track` in file order (at most `capacity`), as
  /// d88::MemoryImage::trackRecords does; count 0 for a track that can't be used.
  virtual RecordListing trackRecords(std::int32_t track, d88::TrackRecord* records,
                                     std::int32_t capacity) = 0;
  /// True when writeSector can change the image; false for a read-only access, whose every write
  /// is refused, so that a file system can refuse an edit before it works it out.
  virtual bool canWrite() const = 0;
  /// Overwrites the data of sector (c, h, r, n) of track `track` with `size` bytes, which must be
  /// its whole data size; refuses, changing nothing, when the sector is not there whole and
  /// alone, or the access can't write.
  virtual SectorWrite writeSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, const std::uint8_t* data,
                                  std::int32_t size) = 0;

 protected:
  // Accesses are held by value or reference, never deleted through this interface: with no
  // virtual destructor the programs need no operator delete, and no C++ library at run time.
  SectorAccess() = default;
  ~SectorAccess() = default;
  SectorAccess(const SectorAccess&) = default;
  SectorAccess& operator=(const SectorAccess&) = default;
};

#endif  // FILESYSTEM_SECTOR_ACCESS_H
