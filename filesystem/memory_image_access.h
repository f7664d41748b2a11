// SPDX-License-Identifier: MIT
// MemoryImageAccess: the in-memory image seen as a SectorAccess, for reading and writing. Sectors
// are found as the streaming reader finds them (the first record of the ID that the track's
// sector search passes), so a file read through either is the same bytes; a write goes to a
// sector only when its ID is there once, whole.
#ifndef FILESYSTEM_MEMORY_IMAGE_ACCESS_H
#define FILESYSTEM_MEMORY_IMAGE_ACCESS_H

#include "diskimage/memory_image.h"
#include "filesystem/sector_access.h"

class MemoryImageAccess final : public SectorAccess {
 public:
  /// An access to `image`, which must outlive it.
  explicit MemoryImageAccess(d88::MemoryImage& image) : image_(image) {}

  /// As DiskImage::readSector, over the image's bytes.
  std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::uint8_t* buffer, std::int32_t limit) override;
  /// As DiskImage::readSectors with sectors numbered 1 to 16.
  std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::uint8_t* buffer, std::int32_t length) override;
  /// The size of the image's file, all of it in memory.
  std::int64_t heldFileSize() const override {
    return static_cast<std::int64_t>(image_.bytes().size());
  }
  /// The bytes are in memory: never an I/O error (0).
  int ioErrorNumber() const override { return 0; }
  /// Nothing to forget.
  void clearIoError() override {}
  /// The image's trackRecords, the first `capacity` of them.
  RecordListing trackRecords(std::int32_t track, d88::TrackRecord* records,
                             std::int32_t capacity) override;
  /// The image is held to be written: true.
  bool canWrite() const override { return true; }
  /// The image's writeSector; its refusal in `refused`.
  SectorWrite writeSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, const std::uint8_t* data, std::int32_t size) override;

 private:
  d88::MemoryImage& image_;
};

#endif  // FILESYSTEM_MEMORY_IMAGE_ACCESS_H
