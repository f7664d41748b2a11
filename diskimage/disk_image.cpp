// SPDX-License-Identifier: MIT
#include "diskimage/disk_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "diskimage/seekable_file.h"
#include "diskimage/track_record.h"

namespace d88 {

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
  writeProtect_ = -1;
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
  pastLimit_ = false;
  clearSelection();
  ioError_ = 0;
  if (path == nullptr) {
    return true;
  }
  file_ = openSeekableFile(path);
  if (file_ == nullptr) {
    return false;
  }
  scanImages();
  return true;
}

bool DiskImage::openStream(std::FILE* stream) {
  open(nullptr);
  if (stream == nullptr) {
    return false;
  }
  file_ = stream;
  scanImages();
  return true;
}

void DiskImage::scanImages() {
  // A regular file's length says where a header can't be read whole without reading there (and
  // a read past the end would cost the stream its buffer of the file's start).
  struct stat status;
  const std::int64_t length =
      fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : -1;
  std::setvbuf(file_, streamBuffer_, _IOFBF, sizeof streamBuffer_);

  // Each image is found only by there being a whole header at its start; its size field says
  // where the next one starts. A size field of 0 finds the same header again, up to the cap.
  std::int64_t position = 0;
  std::uint8_t header[ImageHeader::kSize];
  auto wholeHeaderAt = [&](std::int64_t at) {
    return (length < 0 || at + ImageHeader::kSize <= length) && seekTo(at) &&
           readBytes(header, ImageHeader::kSize) == ImageHeader::kSize;
  };
  for (;;) {
    if (imageCount_ == kMaxImages) {
      // One header more is read only to tell a file that goes on with images the reader can't
      // reach from one whose last image is the end (or, with a size field of 0, found again).
      pastLimit_ = position != imageStarts_[kMaxImages - 1] && wholeHeaderAt(position);
      break;
    }
    if (!wholeHeaderAt(position)) {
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
  writeProtect_ = header[ImageHeader::kWriteProtectOffset];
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

// Where the first record of a usable track lies in the file.
std::int64_t DiskImage::trackStart(std::int32_t track) const {
  return static_cast<std::int64_t>(imageStart_) + trackTable_[track];
}

// The walk of one track, for the length of one call: it reads the track's records in file order,
// once, and only as far as the call needs, and remembers for each sector number where the data of
// the first record with the wanted cylinder, head and size code lies. A run of sectors on one
// track is then served by a single pass over it, front to back, however many sectors it takes;
// a sector already passed comes from that table, one not yet reached is found by walking on.
//
// Where the walk stops does not depend on the ID looked for: before a record whose sector count
// is 0, after record i when i is that record's count minus 1, or where a header can't be read
// whole. So the table holds exactly what a walk from the track's first record for each sector
// would find, and the first record with an ID still wins.
//
// The walk reads the file through a window of its own on the stack, so that stepping from record
// to record is arithmetic on the window rather than a call into the stream for every header and
// every skip. It knows where the stream stands, and moves it forward by reading when the place
// it needs lies a little ahead: the C library makes a system call for every seek, even one that
// stays inside its buffer. It seeks only backward or far. Nothing of it outlives the call.
class DiskImage::TrackWalk {
 public:
  explicit TrackWalk(DiskImage& image) : image_(image) {
    const long at = std::ftell(image.file_);
    streamAt_ = at;  // -1 when it can't be told: the first move then seeks
  }

  // Starts the walk of `track` for records of cylinder c, head h and size code n. False when
  // the track can't be used.
  bool start(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t n) {
    if (!image_.trackPresent(track)) {
      return false;
    }
    next_ = image_.trackStart(track);
    index_ = 0;
    ended_ = false;
    // An ID byte is 0 to 255: a wanted value outside that never matches, and the walk need not
    // be made at all.
    matchable_ = c >= 0 && c <= 255 && h >= 0 && h <= 255 && n >= 0 && n <= 255;
    c_ = c;
    h_ = h;
    n_ = n;
    std::memset(found_, 0, sizeof found_);
    return true;
  }

  // Copies up to `limit` data bytes of the first record of the track with ID (c, h, r, n) into
  // `buffer` and returns how many arrived; 0 when there is no such record or limit <= 0.
  std::int32_t read(std::int32_t r, std::uint8_t* buffer, std::int32_t limit) {
    if (!matchable_ || r < 0 || r > 255 || limit <= 0) {
      return 0;
    }
    while (!found_[r] && step()) {
    }
    if (!found_[r]) {
      return 0;
    }
    const std::int32_t wanted = dataSize_[r] < limit ? dataSize_[r] : limit;
    return readAt(dataAt_[r], buffer, wanted);
  }

  // Parses record number `index` of the track, whose header lies at file position `at`, into
  // `record` (its positions those of the file); false when the header isn't there whole.
  bool record(std::int64_t at, std::int64_t index, TrackRecord* record) {
    // The parse's own bounds are the window's: a header it finds outside them is filled in.
    if (!parseTrackRecord(window_, windowLength_, at - windowStart_, index, record)) {
      if (!fill(at, SectorHeader::kSize) ||
          !parseTrackRecord(window_, windowLength_, 0, index, record)) {
        return false;
      }
    }
    record->at = at;
    return true;
  }

 private:
  // Passes one more record; false when the walk has ended.
  bool step() {
    if (ended_) {
      return false;
    }
    TrackRecord passed;
    if (!record(next_, index_, &passed) || passed.endsSearch()) {
      ended_ = true;
      return false;
    }
    const std::uint8_t r = passed.r;
    if (!found_[r] && passed.c == c_ && passed.h == h_ && passed.n == n_) {
      found_[r] = true;
      dataAt_[r] = passed.dataAt();
      dataSize_[r] = passed.dataSize;
    }
    if (passed.last) {
      ended_ = true;
    } else {
      // A record cut off by the end of the file ends the walk at the next header, which can't be
      // read; nothing between needs to be read to know that.
      next_ = passed.next();
      index_ += 1;
    }
    return true;
  }

  // Reads `length` bytes at `at` into `buffer` and returns how many arrived: what the window
  // holds of them is copied from it, the rest read from the stream straight into the buffer.
  std::int32_t readAt(std::int64_t at, std::uint8_t* buffer, std::int32_t length) {
    std::int32_t got = 0;
    if (at >= windowStart_ && at < windowStart_ + windowLength_) {
      const std::int64_t held = windowStart_ + windowLength_ - at;
      got = held < length ? static_cast<std::int32_t>(held) : length;
      std::memcpy(buffer, window_ + (at - windowStart_), static_cast<std::size_t>(got));
      if (got == length || windowAtEnd_) {
        return got;  // all there, or the window already met the end of the file
      }
    } else if (length <= kWindow) {
      if (!fill(at, length)) {
        return 0;
      }
      got = windowLength_ < length ? windowLength_ : length;
      std::memcpy(buffer, window_, static_cast<std::size_t>(got));
      return got;
    }
    if (!moveTo(at + got)) {
      return got;
    }
    const std::int32_t rest = image_.readBytes(buffer + got, length - got);
    streamAt_ += rest;
    return got + rest;
  }

  // Fills the window with the bytes from `at` on, at least `minimum` of them (at most the window)
  // unless the file ends first; false when none arrive. What the window already holds from `at`
  // on is kept and only the rest is read, so a record that straddles the window's end costs no
  // step back in the file.
  bool fill(std::int64_t at, std::int32_t minimum) {
    const std::int64_t end = windowStart_ + windowLength_;
    std::int32_t kept = 0;
    if (at >= windowStart_ && at < end && streamAt_ == end) {
      kept = static_cast<std::int32_t>(end - at);
      std::memmove(window_, window_ + (at - windowStart_), static_cast<std::size_t>(kept));
    } else if (!moveTo(at)) {
      windowStart_ = at;
      windowLength_ = 0;
      return false;
    }
    windowStart_ = at;
    // The first fill of a call is small, since a lookup near the track's start needs little;
    // each further one takes twice as much, up to the whole window.
    std::int32_t want = fillSize_ > minimum ? fillSize_ : minimum;
    want = want < kWindow ? want : kWindow;
    const std::int32_t room = want > kept ? want - kept : 0;
    const std::int32_t got = room > 0 ? image_.readBytes(window_ + kept, room) : 0;
    streamAt_ += got;
    windowLength_ = kept + got;
    windowAtEnd_ = got < room;
    fillSize_ = fillSize_ * 2 < kWindow ? fillSize_ * 2 : kWindow;
    return windowLength_ > 0;
  }

  // Puts the stream at `at`: by reading a short way forward, otherwise by a seek. The window's
  // own memory takes what is read past, so the window is given up.
  bool moveTo(std::int64_t at) {
    if (streamAt_ >= 0 && at >= streamAt_ && at - streamAt_ <= kReadAhead) {
      while (streamAt_ < at) {
        windowLength_ = 0;
        const std::int64_t gap = at - streamAt_;
        const std::int32_t piece = gap < kWindow ? static_cast<std::int32_t>(gap) : kWindow;
        const std::int32_t got = image_.readBytes(window_, piece);
        streamAt_ += got;
        if (got < piece) {
          return false;
        }
      }
      return true;
    }
    if (!image_.seekTo(at)) {
      streamAt_ = -1;
      return false;
    }
    streamAt_ = at;
    return true;
  }

  // A standard track (16 records of 272 bytes) fits in the window whole.
  static constexpr std::int32_t kWindow = 8192;
  // How far ahead the stream is moved by reading rather than seeking: about what the stream's
  // buffer holds, so that the bytes read past are copies from memory, not new reads of the file.
  static constexpr std::int64_t kReadAhead = 32 * 1024;

  DiskImage& image_;
  std::int64_t streamAt_ = -1;
  std::int64_t next_ = 0;   // file position of the next record's header
  std::int64_t index_ = 0;  // records passed
  bool ended_ = true;
  bool matchable_ = false;
  std::int32_t c_ = 0;
  std::int32_t h_ = 0;
  std::int32_t n_ = 0;
  // For each sector number: whether a record with the ID was passed, and where its data lies.
  bool found_[256];
  std::int64_t dataAt_[256];
  std::uint16_t dataSize_[256];
  std::uint8_t window_[kWindow];
  std::int64_t windowStart_ = 0;
  std::int32_t windowLength_ = 0;
  bool windowAtEnd_ = false;     // the last fill met the end of the file
  std::int32_t fillSize_ = 512;  // what the next fill reads
};

std::int32_t DiskImage::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                   std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                   std::int32_t limit) {
  if (file_ == nullptr) {
    return 0;
  }
  TrackWalk walk(*this);
  return walk.start(track, c, h, n) ? walk.read(r, buffer, limit) : 0;
}

std::int32_t DiskImage::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                    std::int32_t r, std::int32_t n, std::uint8_t* buffer,
                                    std::int32_t length) {
  if (length <= 0 || n < 0 || n > SectorHeader::kMaxSizeCode || file_ == nullptr) {
    return 0;
  }
  // One walk serves every sector of the run that lies on the track it is on; the next track's
  // walk starts where the run steps on to it.
  TrackWalk walk(*this);
  if (!walk.start(track, c, h, n)) {
    return 0;
  }
  std::int32_t total = 0;
  std::int32_t step = 128 << n;
  while (total < length) {
    if (length - total < step) {
      step = length - total;
    }
    if (walk.read(r, buffer + total, step) < step) {
      return total;
    }
    total += step;
    // A sector was found, so track, c and r are all below 256 here: none of the steps can
    // overflow.
    const std::int32_t onTrack = track;
    nextSector(&track, &c, &h, &r, firstSector_, lastSector_);
    if (track != onTrack && total < length && !walk.start(track, c, h, n)) {
      return total;
    }
  }
  return total;
}

std::uint32_t DiskImage::trackOffset(std::int32_t track) const {
  if (track < 0 || track >= ImageHeader::kTrackCount || currentImage_ < 0) {
    return 0;
  }
  return trackTable_[track];
}

// Unlike the sector search, a sector count of 0 doesn't end the listing: only the room, the end
// of the file, or a later record's own count does.
template <typename Store>
std::int32_t DiskImage::listRecords(std::int32_t track, std::int32_t capacity, Store store) {
  if (file_ == nullptr || !trackPresent(track)) {
    return 0;
  }
  TrackWalk walk(*this);
  std::int64_t at = trackStart(track);
  std::int32_t stored = 0;
  TrackRecord passed;
  while (stored < capacity && walk.record(at, stored, &passed)) {
    store(stored, passed);
    stored += 1;
    if (passed.last) {
      break;
    }
    at = passed.next();
  }
  return stored;
}

std::int32_t DiskImage::readTrackIds(std::int32_t track, std::uint8_t* buffer,
                                     std::int32_t length) {
  return 4 * listRecords(track, length < 0 ? 0 : length / 4,
                         [buffer](std::int32_t k, const TrackRecord& passed) {
                           std::uint8_t* id = buffer + 4 * k;
                           id[0] = passed.c;
                           id[1] = passed.h;
                           id[2] = passed.r;
                           id[3] = passed.n;
                         });
}

std::int32_t DiskImage::readTrackRecords(std::int32_t track, SectorRecord* records,
                                         std::int32_t capacity) {
  return listRecords(track, capacity, [records](std::int32_t k, const TrackRecord& passed) {
    SectorRecord& record = records[k];
    record.c = passed.c;
    record.h = passed.h;
    record.r = passed.r;
    record.n = passed.n;
    record.sectorCount = passed.sectorCount;
    record.dataSize = passed.dataSize;
    record.position = passed.at;
  });
}

std::int32_t DiskImage::readTrackRecords(std::int32_t track, TrackRecord* records,
                                         std::int32_t capacity) {
  return listRecords(track, capacity,
                     [records](std::int32_t k, const TrackRecord& passed) { records[k] = passed; });
}

}  // namespace d88
