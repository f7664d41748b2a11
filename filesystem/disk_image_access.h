// SPDX-License-Identifier: MIT
// DiskImageAccess: the streaming reader seen as a SectorAccess, read only. The adapter holds only
// a reference, so a program whose reader has static storage may give the adapter static storage
// too; it allocates nothing and reads with the reader's own sector range.
#ifndef FILESYSTEM_DISK_IMAGE_ACCESS_H
#define FILESYSTEM_DISK_IMAGE_ACCESS_H

#include "diskimage/disk_image.h"
#include "filesystem/sector_access.h"

class DiskImageAccess final : public SectorAccess {
 public:
  /// An access to `image`, which must outlive it; the image's selection is its own.
  explicit DiskImageAccess(d88::DiskImage& image) : image_(image) {}

  /// As the reader's readSector.
  std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::uint8_t* buffer, std::int32_t limit) override;
  /// As the reader's readSectors.
  std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::uint8_t* buffer, std::int32_t length) override;
  /// The reader's I/O error.
  int ioErrorNumber() const override;
  /// Clears the reader's I/O error.
  void clearIoError() override;
  /// The reader's listing of the track's records with every header field (readTrackRecords), the
  /// first `capacity` of them: the status bytes reach the file system as they do from memory.
  RecordListing trackRecords(std::int32_t track, d88::TrackRecord* records,
                             std::int32_t capacity) override;
  /// Read only: false.
  bool canWrite() const override { return false; }
  /// Read only: always EROFS, nothing written.
  SectorWrite writeSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, const std::uint8_t* data, std::int32_t size) override;

 private:
  d88::DiskImage& image_;
};

#endif  // FILESYSTEM_DISK_IMAGE_ACCESS_H
