#include "diskimage/disk_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace d88 {

namespace {

// Skips of at most this many bytes are read and dropped rather than seeked over (see skipForward).
constexpr std::int32_t kReadToSkip = 1024;

// The largest size code whose step (128 << n) still fits a signed 32-bit byte count.
constexpr std::int32_t kMaxSizeCode = 23;

}  // namespace

DiskImage::~DiskImage() {
  closeFile();
}

void DiskImage::closeFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void DiskImage::clearSelection() {
  imageStart_ = -1;
  currentImage_ = -1;
  mediaType_ = -1;
  imageSize_ = 0;
  std::memset(diskName_, 0, sizeof diskName_);
}

// A position past the range of the stream's offsets can't hold data: that is the end of the
// data, not an error. A seek that the system refuses is one.
bool DiskImage::seekTo(std::int64_t position) {
  if (position < 0 || position > LONG_MAX) {
    return false;
  }
  if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
    noteIoError();
    return false;
  }
  return true;
}

// Keeps the first error: it is the one that explains what followed.
void DiskImage::noteIoError() {
  if (ioError_ == 0) {
    ioError_ = errno != 0 ? errno : EIO;
  }
}

// A short read is either the end of the file or an error of the device; only the stream's error
// indicator tells them apart. Both indicators are cleared so that the next read starts afresh
// (the C library would otherwise keep failing after the end of the file was once seen).
void DiskImage::noteShortRead() {
  if (std::ferror(file_) != 0) {
    noteIoError();
  }
  std::clearerr(file_);
}

// The C library makes a system call for every seek, even one that stays inside the stream's
// buffer, while a read that the buffer can serve costs only a copy. The record walks skip over a
// sector's data for every record they pass, so short skips are read and dropped instead.
bool DiskImage::skipForward(std::int32_t bytes) {
  if (bytes > kReadToSkip) {
    if (std::fseek(file_, bytes, SEEK_CUR) != 0) {
      noteIoError();
      return false;
    }
    return true;
  }
  std::uint8_t discard[kReadToSkip];
  return readBytes(discard, bytes) == bytes;
}

std::int32_t DiskImage::readBytes(std::uint8_t* buffer, std::int32_t length) {
  const std::size_t wanted = static_cast<std::size_t>(length);
  const std::size_t got = std::fread(buffer, 1, wanted, file_);
  if (got < wanted) {
    noteShortRead();
  }
  return static_cast<std::int32_t>(got);
}

bool DiskImage::open(const char* path) {
  closeFile();
  imageCount_ = 0;
  clearSelection();
  ioError_ = 0;
  if (path == nullptr) {
    return true;
  }
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) {
    return false;
  }
  // A directory opens as a stream on some systems, but every read of it fails: it is no image
  // file. Devices and regular files are read as they are.
  struct stat status;
  if (fstat(fileno(file_), &status) == 0 && S_ISDIR(status.st_mode)) {
    closeFile();
    errno = EISDIR;
    return false;
  }
  std::setvbuf(file_, streamBuffer_, _IOFBF, sizeof streamBuffer_);

  // Each image is found only by there being a whole header at its start; its size field says
  // where the next one starts. A size field of 0 finds the same header again, up to the cap.
  std::int64_t position = 0;
  std::uint8_t header[ImageHeader::kSize];
  while (imageCount_ < kMaxImages) {
    if (!seekTo(position) || readBytes(header, ImageHeader::kSize) < ImageHeader::kSize) {
      break;
    }
    imageStarts_[imageCount_] = static_cast<std::int32_t>(position);
    imageCount_ += 1;
    position += readLe32(header + ImageHeader::kImageSizeOffset);
    // Image starts are signed 32-bit file positions; an image that would start past that range
    // can't be recorded, so the scan ends after the image that points there.
    if (position > INT32_MAX) {
      break;
    }
  }
  return true;
}

bool DiskImage::selectImage(std::int32_t index) {
  if (file_ == nullptr) {
    return false;
  }
  clearSelection();
  if (index < 0 || index >= imageCount_) {
    return false;
  }
  std::uint8_t header[ImageHeader::kSize];
  // The scan saw this header whole, but the file may have shrunk since.
  if (!seekTo(imageStarts_[index]) || readBytes(header, ImageHeader::kSize) < ImageHeader::kSize) {
    return false;
  }
  for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
    trackTable_[t] = readLe32(header + ImageHeader::kTrackTableOffset + 4 * t);
  }
  mediaType_ = header[ImageHeader::kMediaTypeOffset];
  imageSize_ = readLe32(header + ImageHeader::kImageSizeOffset);
  for (std::int32_t i = 0; i < ImageHeader::kNameLength; ++i) {
    const std::uint8_t byte = header[ImageHeader::kNameOffset + i];
    if (byte == 0) {
      break;
    }
    diskName_[i] = static_cast<char>(byte);
  }
  imageStart_ = imageStarts_[index];
  currentImage_ = index;
  return true;
}

void DiskImage::setSectorRange(std::int32_t first, std::int32_t last) {
  firstSector_ = first;
  lastSector_ = last;
}

// A track can be used when its index is inside the table and its entry is present (not 0) and
// lies within the selected image (not past its size field; with nothing selected the size is 0,
// so no entry is).
bool DiskImage::trackPresent(std::int32_t track) const {
  if (track < 0 || track >= ImageHeader::kTrackCount) {
    return false;
  }
  const std::uint32_t offset = trackTable_[track];
  return offset != 0 && offset <= imageSize_;
}

// Positions the stream at the first sector record of `track`, if a file is open and the track
// can be used.
bool DiskImage::seekToTrack(std::int32_t track) {
  if (file_ == nullptr || !trackPresent(track)) {
    return false;
  }
  return seekTo(static_cast<std::int64_t>(imageStart_) + trackTable_[track]);
}

std::int32_t DiskImage::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                   std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                   std::int32_t limit) {
  if (!seekToTrack(track)) {
    return 0;
  }
  // The records are searched in file order; the sector count of the record just read bounds the
  // search, and the first record with the ID wins.
  std::uint8_t header[SectorHeader::kSize];
  for (std::int64_t i = 0;; ++i) {
    if (readBytes(header, SectorHeader::kSize) < SectorHeader::kSize) {
      return 0;
    }
    const std::uint16_t count = readLe16(header + SectorHeader::kSectorCountOffset);
    if (count == 0) {
      return 0;
    }
    const std::uint16_t dataSize = readLe16(header + SectorHeader::kDataSizeOffset);
    if (header[SectorHeader::kCylinderOffset] == c && header[SectorHeader::kHeadOffset] == h &&
        header[SectorHeader::kSectorOffset] == r && header[SectorHeader::kSizeCodeOffset] == n) {
      const std::int32_t wanted = limit <= 0 ? 0 : (dataSize < limit ? dataSize : limit);
      // A record cut off by the end of the file yields only the bytes that are there.
      return wanted == 0 ? 0 : readBytes(buffer, wanted);
    }
    if (i == count - 1 || !skipForward(dataSize)) {
      return 0;
    }
  }
}

std::int32_t DiskImage::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                    std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                    std::int32_t length) {
  if (length <= 0 || n < 0 || n > kMaxSizeCode) {
    return 0;
  }
  std::int32_t total = 0;
  std::int32_t step = 128 << n;
  while (total < length) {
    if (length - total < step) {
      step = length - total;
    }
    if (readSector(track, c, h, r, n, buffer + total, step) < step) {
      return total;
    }
    total += step;
    // A sector was found, so track, c and r are all below 256 here: none of the steps can
    // overflow.
    if (r == lastSector_) {
      track += 1;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        c += 1;
      }
      r = firstSector_;
    } else {
      r += 1;
    }
  }
  return total;
}

std::int32_t DiskImage::readTrackIds(std::int32_t track, std::uint8_t* buffer,
                                     std::int32_t length) {
  if (!seekToTrack(track)) {
    return 0;
  }
  // Unlike the sector search, a sector count of 0 doesn't end the listing: only the buffer, the
  // end of the file, or a later record's own count does.
  std::int32_t stored = 0;
  std::uint8_t header[SectorHeader::kSize];
  for (std::int64_t i = 0; length - stored >= 4; ++i) {
    if (readBytes(header, SectorHeader::kSize) < SectorHeader::kSize) {
      break;
    }
    std::memcpy(buffer + stored, header + SectorHeader::kCylinderOffset, 4);
    stored += 4;
    const std::uint16_t count = readLe16(header + SectorHeader::kSectorCountOffset);
    if (i == count - 1 || !skipForward(readLe16(header + SectorHeader::kDataSizeOffset))) {
      break;
    }
  }
  return stored;
}

}  // namespace d88
