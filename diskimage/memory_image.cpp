// SPDX-License-Identifier: MIT
#include "diskimage/memory_image.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace d88 {

namespace {

// The images of a file, found as DiskImage's scan finds them: a whole header at each start, the
// next start the size field further on, at most 64, none starting past the range of a signed
// 32-bit position. Returns the count; `starts` gets the first `limit` of them.
std::int32_t scanImages(const std::vector<std::uint8_t>& bytes, std::int64_t* starts,
                        std::int32_t limit) {
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 0;
  std::int32_t count = 0;
  while (count < 64 && position + ImageHeader::kSize <= size) {
    if (count < limit) {
      starts[count] = position;
    }
    count += 1;
    position += readLe32(bytes.data() + position + ImageHeader::kImageSizeOffset);
    if (position > INT32_MAX) {
      break;
    }
  }
  return count;
}

// The four bytes of an ID as one number, ordered as byId_ is.
std::uint64_t idKey(std::uint32_t c, std::uint32_t h, std::uint32_t r, std::uint32_t n) {
  return static_cast<std::uint64_t>(c << 24 | h << 16 | r << 8 | n) << 32;
}

}  // namespace

MemoryImage::MemoryImage() {
  std::fill_n(trackList_, ImageHeader::kTrackCount, -1);
}

const std::uint8_t* MemoryImage::header() const {
  const bool whole = static_cast<std::int64_t>(bytes_.size()) - imageStart_ >= ImageHeader::kSize;
  return whole ? bytes_.data() + imageStart_ : nullptr;
}

std::uint8_t* MemoryImage::header() {
  const bool whole = static_cast<std::int64_t>(bytes_.size()) - imageStart_ >= ImageHeader::kSize;
  return whole ? bytes_.data() + imageStart_ : nullptr;
}

ImageResult<MemoryImage> MemoryImage::fromBytes(std::vector<std::uint8_t> bytes,
                                                std::int32_t index) {
  ImageResult<MemoryImage> result;
  if (static_cast<std::int64_t>(bytes.size()) > kMaxFileSize) {
    result.error = ImageError::kFileTooLarge;
    return result;
  }
  std::int64_t starts[64];
  const std::int32_t count = scanImages(bytes, starts, 64);
  if (index < 0 || index >= count) {
    result.error = ImageError::kNoSuchImage;
    return result;
  }
  result.value.bytes_ = std::move(bytes);
  result.value.imageIndex_ = index;
  result.value.imageStart_ = starts[index];
  result.value.parse();
  return result;
}

ImageResult<MemoryImage> MemoryImage::blank(const BlankFormat& format) {
  ImageResult<MemoryImage> result;
  const bool shape = format.heads >= 1 && format.heads <= 2 && format.cylinders >= 1 &&
                     format.cylinders <= ImageHeader::kTrackCount &&
                     format.cylinders * format.heads <= ImageHeader::kTrackCount &&
                     format.sectorsPerTrack >= 1 && format.sectorsPerTrack <= 255 &&
                     format.sizeCode >= 0 && format.sizeCode <= 8;
  if (!shape) {
    result.error = ImageError::kBadFormat;
    return result;
  }
  if (format.name.size() > static_cast<std::size_t>(ImageHeader::kNameLength) ||
      format.name.find('\0') != std::string::npos) {
    result.error = ImageError::kBadName;
    return result;
  }
  // At most 164 tracks of 255 records of 16 + 32768 bytes: about 1.4 GB, inside 32 bits.
  const std::int32_t tracks = format.cylinders * format.heads;
  const std::uint32_t dataSize = 128u << format.sizeCode;
  const std::uint32_t trackBytes =
      static_cast<std::uint32_t>(format.sectorsPerTrack) * (SectorHeader::kSize + dataSize);
  const std::uint32_t imageSize =
      ImageHeader::kSize + static_cast<std::uint32_t>(tracks) * trackBytes;
  // Each byte is written once, in file order: the image is made by appending to room reserved
  // for it, where setting it all to zeros first would write the sectors' data twice.
  std::vector<std::uint8_t>& out = result.value.bytes_;
  out.reserve(imageSize);
  out.assign(ImageHeader::kSize, 0);
  for (std::size_t i = 0; i < format.name.size(); ++i) {
    out[static_cast<std::size_t>(ImageHeader::kNameOffset) + i] =
        static_cast<std::uint8_t>(format.name[i]);
  }
  out[static_cast<std::size_t>(ImageHeader::kWriteProtectOffset)] =
      format.writeProtected ? ImageHeader::kWriteProtected : 0;
  out[static_cast<std::size_t>(ImageHeader::kMediaTypeOffset)] = format.mediaType;
  writeLe32(out.data() + ImageHeader::kImageSizeOffset, imageSize);
  const std::uint8_t* data = format.data;
  for (std::int32_t t = 0; t < tracks; ++t) {
    writeLe32(out.data() + ImageHeader::kTrackTableOffset + 4 * t,
              static_cast<std::uint32_t>(out.size()));
    const std::uint8_t fill = static_cast<std::size_t>(t) < format.trackFill.size()
                                  ? format.trackFill[static_cast<std::size_t>(t)]
                                  : format.fill;
    for (std::int32_t r = 1; r <= format.sectorsPerTrack; ++r) {
      std::uint8_t header[SectorHeader::kSize] = {};
      header[SectorHeader::kCylinderOffset] = static_cast<std::uint8_t>(t / format.heads);
      header[SectorHeader::kHeadOffset] = static_cast<std::uint8_t>(t % format.heads);
      header[SectorHeader::kSectorOffset] = static_cast<std::uint8_t>(r);
      header[SectorHeader::kSizeCodeOffset] = static_cast<std::uint8_t>(format.sizeCode);
      writeLe16(header + SectorHeader::kSectorCountOffset,
                static_cast<std::uint16_t>(format.sectorsPerTrack));
      header[SectorHeader::kDensityOffset] = format.density;
      writeLe16(header + SectorHeader::kDataSizeOffset, static_cast<std::uint16_t>(dataSize));
      out.insert(out.end(), header, header + SectorHeader::kSize);
      if (data != nullptr) {
        out.insert(out.end(), data, data + dataSize);
        data += dataSize;
      } else {
        out.insert(out.end(), dataSize, fill);
      }
    }
  }
  result.value.parse();
  return result;
}

// Each usable track is walked as the listing walks it, to its last record or the first header
// that isn't whole in the file; the sector search's part of it ends before the first record with
// a sector count of 0. Tracks whose entries point at the same place share the walk.
void MemoryImage::parse() {
  std::int64_t unused[1];
  imageCount_ = scanImages(bytes_, unused, 0);
  lists_.clear();
  recordAt_.clear();
  headerAt_.clear();
  headersSorted_ = false;
  byId_.clear();
  // Room for as many records as the file holds of 256-byte sectors, the most usual kind, so that
  // the lists are not copied as they grow (a guess: more are taken as they come).
  const std::size_t guess =
      std::min<std::size_t>(bytes_.size() / static_cast<std::size_t>(SectorHeader::kSize + 256),
                            static_cast<std::size_t>(ImageHeader::kTrackCount) * 255u);
  recordAt_.reserve(guess);
  byId_.reserve(guess);
  const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
  for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
    trackList_[t] = -1;
    if (!trackPresent(t)) {
      continue;
    }
    const std::int64_t start = imageStart_ + trackOffset(t);
    for (std::size_t k = 0; k < lists_.size(); ++k) {
      if (lists_[k].start == start) {
        trackList_[t] = static_cast<std::int32_t>(k);
        break;
      }
    }
    if (trackList_[t] >= 0) {
      continue;
    }
    TrackList list;
    list.start = start;
    list.first = recordAt_.size();
    list.searchedFirst = byId_.size();
    bool searching = true;
    std::int64_t at = start;
    TrackRecord record;
    while (
        list.count < static_cast<std::size_t>(kMaxTrackRecords) &&
        parseTrackRecord(bytes_.data(), size, at, static_cast<std::int64_t>(list.count), &record)) {
      searching = searching && !record.endsSearch();
      recordAt_.push_back(static_cast<std::uint32_t>(at));
      if (searching) {
        byId_.push_back(idKey(record.c, record.h, record.r, record.n) | list.count);
      }
      list.count += 1;
      list.searched += searching ? 1 : 0;
      if (record.last) {
        break;
      }
      at = record.next();
    }
    std::sort(byId_.begin() + static_cast<std::ptrdiff_t>(list.searchedFirst), byId_.end());
    trackList_[t] = static_cast<std::int32_t>(lists_.size());
    lists_.push_back(list);
  }
}

std::vector<std::uint8_t> MemoryImage::release() {
  std::vector<std::uint8_t> out = std::move(bytes_);
  bytes_.clear();
  imageCount_ = 0;
  imageIndex_ = 0;
  imageStart_ = 0;
  parse();
  return out;
}

std::uint32_t MemoryImage::imageSize() const {
  const std::uint8_t* fields = header();
  return fields == nullptr ? 0 : readLe32(fields + ImageHeader::kImageSizeOffset);
}

std::string MemoryImage::diskName() const {
  std::string out;
  const std::uint8_t* fields = header();
  if (fields == nullptr) {
    return out;
  }
  const std::uint8_t* name = fields + ImageHeader::kNameOffset;
  for (std::int32_t i = 0; i < ImageHeader::kNameLength && name[i] != 0; ++i) {
    out.push_back(static_cast<char>(name[i]));
  }
  return out;
}

ImageStatus MemoryImage::setDiskName(const std::string& name) {
  if (name.size() > static_cast<std::size_t>(ImageHeader::kNameLength) ||
      name.find('\0') != std::string::npos) {
    return {ImageError::kBadName};
  }
  std::uint8_t* fields = header();
  if (fields == nullptr) {
    return {ImageError::kNoSuchImage};
  }
  std::uint8_t* field = fields + ImageHeader::kNameOffset;
  for (std::size_t i = 0; i < static_cast<std::size_t>(ImageHeader::kNameLength); ++i) {
    field[i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
  }
  return {};
}

bool MemoryImage::writeProtected() const {
  const std::uint8_t* fields = header();
  return fields != nullptr && fields[ImageHeader::kWriteProtectOffset] != 0;
}

ImageStatus MemoryImage::setWriteProtected(bool on) {
  std::uint8_t* fields = header();
  if (fields == nullptr) {
    return {ImageError::kNoSuchImage};
  }
  fields[ImageHeader::kWriteProtectOffset] = on ? ImageHeader::kWriteProtected : 0;
  return {};
}

std::uint8_t MemoryImage::mediaType() const {
  const std::uint8_t* fields = header();
  return fields == nullptr ? 0 : fields[ImageHeader::kMediaTypeOffset];
}

ImageStatus MemoryImage::setMediaType(std::uint8_t type) {
  std::uint8_t* fields = header();
  if (fields == nullptr) {
    return {ImageError::kNoSuchImage};
  }
  fields[ImageHeader::kMediaTypeOffset] = type;
  return {};
}

std::uint32_t MemoryImage::trackOffset(std::int32_t track) const {
  const std::uint8_t* fields = header();
  if (fields == nullptr || track < 0 || track >= ImageHeader::kTrackCount) {
    return 0;
  }
  return readLe32(fields + ImageHeader::kTrackTableOffset + 4 * track);
}

bool MemoryImage::trackPresent(std::int32_t track) const {
  const std::uint32_t offset = trackOffset(track);
  return offset != 0 && offset <= imageSize();
}

std::vector<TrackRecord> MemoryImage::trackRecords(std::int32_t track) const {
  std::vector<TrackRecord> out;
  if (track < 0 || track >= ImageHeader::kTrackCount || trackList_[track] < 0) {
    return out;
  }
  const TrackList& list = lists_[static_cast<std::size_t>(trackList_[track])];
  const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
  out.resize(list.count);
  for (std::size_t i = 0; i < list.count; ++i) {
    parseTrackRecord(bytes_.data(), size, recordAt_[list.first + i], static_cast<std::int64_t>(i),
                     &out[i]);
  }
  return out;
}

std::int32_t MemoryImage::trackRecords(std::int32_t track, TrackRecord* out,
                                       std::int32_t capacity) const {
  if (track < 0 || track >= ImageHeader::kTrackCount || trackList_[track] < 0 || capacity <= 0) {
    return 0;
  }
  const TrackList& list = lists_[static_cast<std::size_t>(trackList_[track])];
  const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
  const std::size_t count = std::min(list.count, static_cast<std::size_t>(capacity));
  for (std::size_t i = 0; i < count; ++i) {
    parseTrackRecord(bytes_.data(), size, recordAt_[list.first + i], static_cast<std::int64_t>(i),
                     &out[i]);
  }
  return static_cast<std::int32_t>(count);
}

// The first record of the search with the ID; with `unique`, a second one makes the ID
// ambiguous.
ImageError MemoryImage::find(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                             std::int32_t n, bool unique, TrackRecord* found) const {
  if (track < 0 || track >= ImageHeader::kTrackCount || trackList_[track] < 0) {
    return ImageError::kTrackAbsent;
  }
  const TrackList& list = lists_[static_cast<std::size_t>(trackList_[track])];
  const auto byte = [](std::int32_t v) { return v >= 0 && v <= 0xFF; };
  if (!byte(c) || !byte(h) || !byte(r) || !byte(n)) {
    return ImageError::kSectorAbsent;  // no record's ID byte holds it
  }
  const std::uint64_t key = idKey(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(h),
                                  static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(n));
  const auto begin = byId_.begin() + static_cast<std::ptrdiff_t>(list.searchedFirst);
  const auto end = begin + static_cast<std::ptrdiff_t>(list.searched);
  const auto first = std::lower_bound(begin, end, key);
  constexpr std::uint64_t kIdPart = 0xFFFFFFFF00000000u;
  if (first == end || (*first & kIdPart) != key) {
    return ImageError::kSectorAbsent;
  }
  if (unique && first + 1 != end && (first[1] & kIdPart) == key) {
    return ImageError::kSectorAmbiguous;
  }
  const std::size_t i = static_cast<std::size_t>(*first & 0xFFFFFFFFu);
  parseTrackRecord(bytes_.data(), static_cast<std::int64_t>(bytes_.size()),
                   recordAt_[list.first + i], static_cast<std::int64_t>(i), found);
  return ImageError::kNone;
}

ImageResult<SectorData> MemoryImage::sector(std::int32_t track, std::int32_t c, std::int32_t h,
                                            std::int32_t r, std::int32_t n) const {
  ImageResult<SectorData> result;
  TrackRecord record;
  result.error = find(track, c, h, r, n, false, &record);
  if (result.ok()) {
    result.value.data = bytes_.data() + record.dataAt();
    result.value.size = record.dataHeld(static_cast<std::int64_t>(bytes_.size()));
  }
  return result;
}

ImageStatus MemoryImage::writeSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                     std::int32_t r, std::int32_t n, const std::uint8_t* data,
                                     std::int32_t size) {
  TrackRecord record;
  const ImageError error = find(track, c, h, r, n, true, &record);
  if (error != ImageError::kNone) {
    return {error};
  }
  if (size != record.dataSize) {
    return {ImageError::kSizeMismatch};
  }
  if (record.dataHeld(static_cast<std::int64_t>(bytes_.size())) < record.dataSize) {
    return {ImageError::kDataCut};
  }
  const std::int64_t at = record.dataAt();
  const bool structure = readByWalks(at, size);
  std::copy(data, data + size, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  // The data may be what another record's header, another track's start or another image's
  // header is made of (records that lie about their size, entries that point into data): then
  // the walks are made again, so that what is read is what the bytes now say. Data that holds
  // none of those changes nothing the walks read, and a walk of the whole image for each sector
  // written would make writing n sectors cost n walks.
  if (structure) {
    parse();
  }
  return {};
}

bool MemoryImage::readByWalks(std::int64_t from, std::int64_t size) {
  const std::int64_t to = from + size;
  std::int64_t starts[64];
  const std::int32_t count = scanImages(bytes_, starts, 64);
  for (std::int32_t k = 0; k < count; ++k) {
    if (starts[k] < to && from < starts[k] + ImageHeader::kSize) {
      return true;
    }
  }
  // The record headers the walks read, in order of place. A regular image's walks meet them in
  // the order of the file, and then they are used as they are; else a sorted copy is made, when
  // first asked for.
  if (!headersSorted_) {
    headerAt_.clear();
    if (!std::is_sorted(recordAt_.begin(), recordAt_.end())) {
      headerAt_ = recordAt_;
      std::sort(headerAt_.begin(), headerAt_.end());
    }
    headersSorted_ = true;
  }
  const std::vector<std::uint32_t>& headers = headerAt_.empty() ? recordAt_ : headerAt_;
  const auto first = std::lower_bound(
      headers.begin(), headers.end(), from - SectorHeader::kSize + 1,
      [](std::uint32_t at, std::int64_t least) { return static_cast<std::int64_t>(at) < least; });
  return first != headers.end() && static_cast<std::int64_t>(*first) < to;
}

}  // namespace d88
