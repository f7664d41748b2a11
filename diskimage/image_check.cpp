// SPDX-License-Identifier: MIT
#include "diskimage/image_check.h"

#include <algorithm>
#include <cstdlib>

namespace d88 {

// There is no magic number, so the test is whether the file reads as an image. Text holds no
// zero bytes, and its size field and "offsets" are hundreds of megabytes; a picture's are as good
// as random: a size field within twice the file, a known media byte and 164 entries in order are
// each unlikely, and together never met; nor do the entries lead to a record whose header reads
// as one (a size code of 0 to 8 and the data size it means is one chance in half a million for
// random bytes, per track). A damaged image fails one kind of test or the other, not both.
namespace {

constexpr std::uint32_t kHeaderBytes = static_cast<std::uint32_t>(ImageHeader::kSize);
// The header some tools write: 160 entries, the first track at 0x2A0.
constexpr std::uint32_t kShortHeaderBytes = 0x2A0;
constexpr std::int32_t kShortHeaderTracks = 160;

// One image's header fields, as the judgement needs them.
struct JudgedHeader {
  std::int64_t start = 0;
  std::uint32_t size = 0;
  std::uint8_t media = 0;
  std::uint32_t table[ImageHeader::kTrackCount] = {};
};

bool saneFirstRecord(std::uint16_t sectorCount, std::uint8_t n, std::uint16_t dataSize) {
  return sectorCount >= 1 && n <= 8 && dataSize == (128u << n);
}

bool knownMedia(std::uint8_t media) {
  return media == 0x00 || media == 0x10 || media == 0x20 || media == 0x30 || media == 0x40;
}

bool farPastEnd(const JudgedHeader& h, std::int64_t length) {
  return length >= 0 && static_cast<std::int64_t>(h.size) > 2 * (length - h.start);
}

// The tests of the header alone, into `out` (the first image's).
void judgeHeader(const JudgedHeader& h, std::int64_t length, D88Likeness* out) {
  out->sizeField = h.size;
  out->mediaType = h.media;
  if (h.size < kHeaderBytes) {
    out->reasons |= static_cast<std::uint8_t>(NotD88::kSizeBelowHeader);
  } else if (farPastEnd(h, length)) {
    out->reasons |= static_cast<std::uint8_t>(NotD88::kSizeFarPastEnd);
  }
  if (!knownMedia(h.media)) {
    out->reasons |= static_cast<std::uint8_t>(NotD88::kUnknownMedia);
  }
  // A real table's entries ascend in index order from the header's end, each track after the
  // one before it (or at the same place); of a 672-byte header only the 160 entries it has.
  std::int32_t previous = -1;
  std::int32_t entries = ImageHeader::kTrackCount;
  for (std::int32_t t = 0; t < entries; ++t) {
    const std::uint32_t offset = h.table[t];
    if (offset == 0) {
      continue;
    }
    if (previous < 0 && offset == kShortHeaderBytes) {
      entries = kShortHeaderTracks;
    }
    // Entries of one offset are one track (a damaged table, not another kind of file).
    const bool fits = previous < 0 ? offset == kHeaderBytes || offset == kShortHeaderBytes
                                   : offset >= h.table[previous];
    if (!fits) {
      out->reasons |= static_cast<std::uint8_t>(NotD88::kTableNotAscending);
      out->track = t;
      out->offset = offset;
      out->beforeTrack = previous;
      out->before = previous < 0 ? 0 : h.table[previous];
      return;
    }
    previous = t;
  }
}

// Judges the file through `source`: `source.images()` real images, `source.header(k, &h)` reads
// image k's header (k from 0 up, in turn), `source.firstRecord(h, t, &count, &n, &dataSize)` the
// header of the first record of track t of that image when the track is usable and that header
// lies whole in the file.
template <typename Source>
D88Likeness judge(Source& source, std::int64_t length) {
  D88Likeness out;
  out.length = length;
  JudgedHeader h;
  for (std::int32_t k = 0; k < source.images(); ++k) {
    if (!source.header(k, &h)) {
      break;
    }
    if (k == 0) {
      judgeHeader(h, length, &out);
    }
    bool empty = true;
    bool sane = false;
    for (std::int32_t t = 0; t < ImageHeader::kTrackCount && !sane; ++t) {
      empty = empty && h.table[t] == 0;
      std::uint16_t count = 0;
      std::uint8_t n = 0;
      std::uint16_t dataSize = 0;
      sane = source.firstRecord(h, t, &count, &n, &dataSize) && saneFirstRecord(count, n, dataSize);
    }
    if (k == 0 && !empty && !sane) {
      out.reasons |= static_cast<std::uint8_t>(NotD88::kNoSoundFirstRecord);
    }
    // A header that looks right is taken whatever its tracks are. A size field below the header
    // is one damaged field among entries in order (the tracks are then past it, unread); of an
    // empty table, the unformatted disk, it is all there is.
    constexpr std::uint8_t kHeaderTests = static_cast<std::uint8_t>(NotD88::kSizeFarPastEnd) |
                                          static_cast<std::uint8_t>(NotD88::kUnknownMedia) |
                                          static_cast<std::uint8_t>(NotD88::kTableNotAscending);
    const bool headerRight =
        k == 0 && (out.reasons & kHeaderTests) == 0 &&
        (!empty || (out.reasons & static_cast<std::uint8_t>(NotD88::kSizeBelowHeader)) == 0);
    if (sane || headerRight) {
      out.d88 = true;
      break;
    }
  }
  return out;
}

class StreamSource {
 public:
  StreamSource(DiskImage& image, std::int64_t length)
      : image_(image), images_(realImages(image, length).count) {}
  std::int32_t images() const { return images_; }
  bool header(std::int32_t k, JudgedHeader* h) {
    if (!image_.selectImage(k)) {
      return false;
    }
    h->start = image_.imageStart();
    h->size = image_.imageSize();
    h->media = static_cast<std::uint8_t>(image_.mediaType());
    for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
      h->table[t] = image_.trackOffset(t);
    }
    return true;
  }
  bool firstRecord(const JudgedHeader&, std::int32_t t, std::uint16_t* count, std::uint8_t* n,
                   std::uint16_t* dataSize) {
    SectorRecord first;
    if (image_.readTrackRecords(t, &first, 1) != 1) {
      return false;
    }
    *count = first.sectorCount;
    *n = first.n;
    *dataSize = first.dataSize;
    return true;
  }

 private:
  DiskImage& image_;
  std::int32_t images_;
};

class BytesSource {
 public:
  BytesSource(const std::uint8_t* bytes, std::size_t size)
      : bytes_(bytes),
        size_(static_cast<std::int64_t>(size)),
        images_(realImages(bytes, size).count) {}
  std::int32_t images() const { return images_; }
  // Images are read in order, so each start is the one before's plus its size field.
  bool header(std::int32_t k, JudgedHeader* h) {
    if (k > 0) {
      next_ += readLe32(bytes_ + next_ + ImageHeader::kImageSizeOffset);
    }
    if (size_ - next_ < ImageHeader::kSize) {
      return false;
    }
    const std::uint8_t* header = bytes_ + next_;
    h->start = next_;
    h->size = readLe32(header + ImageHeader::kImageSizeOffset);
    h->media = header[ImageHeader::kMediaTypeOffset];
    for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
      h->table[t] = readLe32(header + ImageHeader::kTrackTableOffset + 4 * t);
    }
    return true;
  }
  // As DiskImage::readTrackRecords finds a usable track's first record.
  bool firstRecord(const JudgedHeader& h, std::int32_t t, std::uint16_t* count, std::uint8_t* n,
                   std::uint16_t* dataSize) const {
    const std::uint32_t offset = h.table[t];
    const std::int64_t at = h.start + offset;
    if (offset == 0 || offset > h.size || size_ - at < SectorHeader::kSize) {
      return false;
    }
    const std::uint8_t* record = bytes_ + at;
    *count = readLe16(record + SectorHeader::kSectorCountOffset);
    *n = record[SectorHeader::kSizeCodeOffset];
    *dataSize = readLe16(record + SectorHeader::kDataSizeOffset);
    return true;
  }

 private:
  const std::uint8_t* bytes_;
  std::int64_t size_;
  std::int32_t images_;
  std::int64_t next_ = 0;
};

}  // namespace

D88Likeness judgeD88(DiskImage& image, std::int64_t length) {
  StreamSource source(image, length);
  D88Likeness out = judge(source, length);
  image.selectImage(-1);
  return out;
}

D88Likeness judgeD88(const std::uint8_t* bytes, std::size_t size) {
  BytesSource source(bytes, size);
  return judge(source, static_cast<std::int64_t>(size));
}

// ---------------------------------------------------------------------------------------------
// The records walked
//
// Every record that a track of the file has been checked through, by its place in the file, and
// the track that reached it first. Records are checked once, whichever images and track entries
// lead to them: tracks that start at the same place, or run into one another's records, would
// otherwise be walked once each, and 64 images whose 164 entries all lead into one track of
// 65,535 records made 688 million records to walk. A track that reaches a record already checked
// says so and is checked no further, so each record of the file costs one visit, whatever the
// file makes of its tables. The table is a hash table with open addressing, grown by doubling;
// its memory comes from malloc, since the C++ library's containers would make the program load
// libstdc++, whose start costs more than checking a whole disk.

ImageCheck::WalkedRecords::~WalkedRecords() {
  std::free(slots_);
}

void ImageCheck::WalkedRecords::clear() {
  for (std::size_t i = 0; i < capacity_; ++i) {
    slots_[i].position = -1;
  }
  used_ = 0;
}

bool ImageCheck::WalkedRecords::find(std::int64_t position, Walker* walker) const {
  if (capacity_ == 0) {
    return false;
  }
  for (std::size_t i = slotOf(position);; i = (i + 1) & (capacity_ - 1)) {
    if (slots_[i].position == position) {
      *walker = Walker{slots_[i].image, slots_[i].track, slots_[i].record};
      return true;
    }
    if (slots_[i].position < 0) {
      return false;
    }
  }
}

// When memory runs out the record is not noted: a later track that reaches it is then walked
// through it, and repeats its findings, instead of saying whose record it is.
void ImageCheck::WalkedRecords::insert(std::int64_t position, const Walker& walker) {
  if (4 * (used_ + 1) > 3 * capacity_ && !grow()) {
    return;
  }
  std::size_t i = slotOf(position);
  while (slots_[i].position >= 0 && slots_[i].position != position) {
    i = (i + 1) & (capacity_ - 1);
  }
  if (slots_[i].position < 0) {
    slots_[i].position = position;
    slots_[i].image = static_cast<std::uint16_t>(walker.image);
    slots_[i].track = static_cast<std::uint16_t>(walker.track);
    slots_[i].record = walker.record;
    used_ += 1;
  }
}

std::size_t ImageCheck::WalkedRecords::slotOf(std::int64_t position) const {
  // Records lie at multiples of their sizes: a multiplicative hash spreads them.
  const std::uint64_t mixed = static_cast<std::uint64_t>(position) * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(mixed >> shift_);  // the top bits: the best mixed
}

bool ImageCheck::WalkedRecords::grow() {
  const std::size_t capacity = capacity_ == 0 ? 4096 : 2 * capacity_;
  auto* slots = static_cast<Slot*>(std::malloc(capacity * sizeof(Slot)));
  if (slots == nullptr) {
    return false;
  }
  Slot* old = slots_;
  const std::size_t oldCapacity = capacity_;
  slots_ = slots;
  capacity_ = capacity;
  shift_ = 64;
  for (std::size_t c = capacity; c > 1; c >>= 1) {
    shift_ -= 1;
  }
  clear();
  for (std::size_t i = 0; i < oldCapacity; ++i) {
    if (old[i].position >= 0) {
      insert(old[i].position, Walker{old[i].image, old[i].track, old[i].record});
    }
  }
  std::free(old);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The check

ImageCheck::~ImageCheck() = default;

void ImageCheck::begin() {
  walked_.clear();
  count_ = 0;
  followed_ = 0;
}

// The list has room for every finding an image can give (kMaxFindings counts them); should it
// ever be full, a finding overwrites the last rather than running past the array.
Finding* ImageCheck::add(FindingKind kind, std::int32_t k, std::int32_t track,
                         std::int32_t record) {
  Finding& f = findings_[count_ < kMaxFindings ? count_++ : kMaxFindings - 1];
  f = Finding();
  f.kind = kind;
  f.image = k;
  f.track = track;
  f.record = record;
  return &f;
}

// For each of the `count` records listed, the first record of the track with the same ID: itself
// when no earlier record has it. Sorting the IDs (with the record's place as the lesser key) puts
// each ID's records together, the first of them first, so a track of 65,535 records costs a sort,
// not a comparison of every pair.
void ImageCheck::findFirstOfEachId(std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const SectorRecord& r = records_[i];
    const std::uint64_t id = (static_cast<std::uint64_t>(r.c) << 24) |
                             (static_cast<std::uint64_t>(r.h) << 16) |
                             (static_cast<std::uint64_t>(r.r) << 8) | r.n;
    idOrder_[i] = (id << 32) | static_cast<std::uint32_t>(i);
  }
  std::sort(idOrder_, idOrder_ + count);
  for (std::int32_t k = 0; k < count; ++k) {
    const auto index = static_cast<std::int32_t>(idOrder_[k] & 0xFFFFFFFFu);
    const bool sameAsBefore = k > 0 && (idOrder_[k] >> 32) == (idOrder_[k - 1] >> 32);
    firstSame_[index] =
        sameAsBefore ? firstSame_[static_cast<std::int32_t>(idOrder_[k - 1] & 0xFFFFFFFFu)] : index;
  }
}

// Lists the records of track `t` of image `k` into records_, up to the first one that an earlier
// track was checked through, and marks them as checked by this one. Returns how many; `*met` is
// set to the record's checker when the listing stopped at one, else its track is -1. The listing
// is made in growing steps, so that a track that runs into checked records early costs little.
std::int32_t ImageCheck::listUnwalked(DiskImage& image, std::int32_t k, std::int32_t t,
                                      Walker* met) {
  met->track = -1;
  std::int32_t count = 0;
  for (std::int32_t room = 16;; room = room * 4 < kMaxRecords ? room * 4 : kMaxRecords) {
    const std::int32_t before = count;
    count = image.readTrackRecords(t, records_, room);
    for (std::int32_t i = before; i < count; ++i) {
      if (walked_.find(records_[i].position, met)) {
        count = i;
        break;
      }
    }
    if (met->track >= 0 || count < room || records_[count - 1].sectorCount == count ||
        room == kMaxRecords) {
      break;
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    walked_.insert(records_[i].position, Walker{k, t, i});
  }
  return count;
}

// A track that runs into records an earlier track was checked through is, from there on, that
// track's records: at the same place in its walk (the same record number) it ends where that
// one's walk ended, so checking it further would only repeat. At another record number it ends
// elsewhere, as each record's sector count is compared with its place in the walk, and may go on
// past where the other's walk ended into records no track was checked through: those are followed
// and checked as this track's own. The records it shares are passed without being checked again.
// Following costs a walk of the whole track; after kFollowBudget records passed so, a file
// whose entries lead that way time and again is not followed further.
void ImageCheck::checkRecords(DiskImage& image, std::int32_t k, std::int32_t t,
                              std::int64_t length) {
  Walker met;
  const std::int32_t count = listUnwalked(image, k, t, &met);
  std::int32_t total = count;
  if (met.track >= 0 && met.record != count && followed_ < kFollowBudget) {
    total = image.readTrackRecords(t, records_, kMaxRecords);
    followed_ += total;
    Walker other;
    for (std::int32_t i = count; i < total; ++i) {
      own_[i] = !walked_.find(records_[i].position, &other);
      if (own_[i]) {
        walked_.insert(records_[i].position, Walker{k, t, i});
      }
    }
  }
  const std::int64_t first = static_cast<std::int64_t>(image.imageStart()) + image.trackOffset(t);
  extents_[t].start = first;
  extents_[t].end = first;
  joined_[t] = met.track >= 0 && met.image == k ? met.track : -1;
  std::int32_t shown = 0;
  std::int32_t more = 0;
  auto note = [&](bool wrong) {
    if (wrong && shown >= kFindingsShown) {
      more += 1;
      return false;
    }
    shown += wrong ? 1 : 0;
    return wrong;
  };
  if (total == 0 && met.track < 0 && length >= 0 && first + SectorHeader::kSize > length) {
    add(FindingKind::kFirstRecordPastEnd, k, t, -1);
    return;
  }
  findFirstOfEachId(total);
  for (std::int32_t i = 0; i < total; ++i) {
    if (i >= count && !own_[i]) {
      continue;
    }
    const SectorRecord& r = records_[i];
    const std::int64_t end = r.position + SectorHeader::kSize + r.dataSize;
    if (i < count) {
      extents_[t].end = end;  // the records before another track's: where the two may overlap
    }
    if (note(length >= 0 && end > length)) {
      add(FindingKind::kRecordPastEnd, k, t, i);
    }
    if (note(r.sectorCount == 0)) {
      add(FindingKind::kSectorCountZero, k, t, i);
    } else if (note(r.sectorCount != records_[0].sectorCount)) {
      Finding* f = add(FindingKind::kSectorCountDiffers, k, t, i);
      f->numbers[0] = r.sectorCount;
      f->numbers[1] = records_[0].sectorCount;
    }
    // Code 9 and above mean 65,536 bytes or more, which no record's 16-bit size can say.
    if (r.n > 8) {
      if (note(true)) {
        add(FindingKind::kSizeCodeTooLarge, k, t, i)->numbers[0] = r.n;
      }
    } else if (note(r.dataSize != (128u << r.n))) {
      Finding* f = add(FindingKind::kDataSizeMismatch, k, t, i);
      f->numbers[0] = r.dataSize;
      f->numbers[1] = r.n;
      f->numbers[2] = 128 << r.n;
    }
    if (firstSame_[i] != i && note(true)) {
      Finding* f = add(FindingKind::kSameId, k, t, i);
      f->numbers[0] = firstSame_[i];
      f->numbers[1] = static_cast<std::int64_t>((static_cast<std::uint32_t>(r.c) << 24) |
                                                (static_cast<std::uint32_t>(r.h) << 16) |
                                                (static_cast<std::uint32_t>(r.r) << 8) | r.n);
    }
  }
  // The walk ended at a header that can't be read whole, though the count says more follow.
  const bool ownLast = total > 0 && (total == count ? met.track < 0 : own_[total - 1]);
  if (ownLast && total < records_[total - 1].sectorCount && length >= 0 &&
      records_[total - 1].position + SectorHeader::kSize + records_[total - 1].dataSize +
              SectorHeader::kSize >
          length) {
    if (note(true)) {
      Finding* f = add(FindingKind::kFileEndsInTrack, k, t, -1);
      f->numbers[0] = total;
      f->numbers[1] = records_[total - 1].sectorCount;
    }
  }
  if (more > 0) {
    add(FindingKind::kMoreFindings, k, t, -1)->numbers[0] = more;
  }
  if (met.track >= 0) {
    Finding* f = count == 0 ? add(FindingKind::kStartsInRecord, k, t, -1)
                            : add(FindingKind::kRunsIntoRecord, k, t, count);
    f->numbers[0] = met.record;
    f->numbers[1] = met.image;
    f->numbers[2] = met.track;
  }
}

std::int32_t ImageCheck::checkImage(DiskImage& image, std::int32_t k, std::int64_t length) {
  count_ = 0;
  const std::int64_t start = image.imageStart();
  const std::uint32_t size = image.imageSize();
  const std::int32_t header = ImageHeader::kSize;
  if (size < static_cast<std::uint32_t>(header)) {
    add(FindingKind::kSizeBelowHeader, k, -1, -1)->numbers[0] = size;
  }
  if (length >= 0 && start + size > length) {
    Finding* f = add(FindingKind::kSizePastEnd, k, -1, -1);
    f->numbers[0] = size;
    f->numbers[1] = start + size - length;
  }
  // Some tools write a header of 672 bytes, 160 track entries with the first track right after
  // them at 0x2A0. Read as the 688-byte header it is not, its last four entries are then the
  // first record's bytes; that is one finding, said as what it is, not four about those entries.
  std::uint32_t firstTrack = 0;
  for (std::int32_t t = 0; t < kShortHeaderTracks; ++t) {
    const std::uint32_t offset = image.trackOffset(t);
    if (offset != 0 && (firstTrack == 0 || offset < firstTrack)) {
      firstTrack = offset;
    }
  }
  const bool shortHeader = firstTrack == kShortHeaderBytes;
  if (shortHeader) {
    add(FindingKind::kShortHeader, k, -1, -1);
  }
  for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
    const std::uint32_t offset = image.trackOffset(t);
    extents_[t] = Extent();
    joined_[t] = -1;
    offsets_[t] = 0;  // as yet no track of its own to be the same as
    if (offset == 0 || (shortHeader && t >= kShortHeaderTracks)) {
      continue;
    }
    if (offset < (shortHeader ? kShortHeaderBytes : static_cast<std::uint32_t>(header))) {
      add(FindingKind::kOffsetInHeader, k, t, -1)->numbers[0] = offset;
    }
    if (offset > size) {
      Finding* f = add(FindingKind::kOffsetPastSize, k, t, -1);
      f->numbers[0] = offset;
      f->numbers[1] = size;
      continue;
    }
    if (length >= 0 && start + offset >= length) {
      add(FindingKind::kOffsetPastEnd, k, t, -1)->numbers[0] = offset;
      continue;
    }
    // An earlier entry with the same offset has met every test above as this one does, and its
    // track has been checked.
    offsets_[t] = offset;
    std::int32_t same = 0;
    while (same < t && offsets_[same] != offset) {
      ++same;
    }
    if (same < t) {
      add(FindingKind::kSameOffset, k, t, -1)->numbers[0] = same;
      joined_[t] = same;
      continue;
    }
    checkRecords(image, k, t, length);
  }
  // Tracks whose records interleave without sharing one.
  for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
    for (std::int32_t u = 0; u < t && extents_[t].end > extents_[t].start; ++u) {
      if (extents_[u].end <= extents_[u].start || joined_[t] == u) {
        continue;
      }
      if (extents_[t].start < extents_[u].end && extents_[u].start < extents_[t].end) {
        add(FindingKind::kOverlapsTrack, k, t, -1)->numbers[0] = u;
        break;
      }
    }
  }
  return count_;
}

// Bytes after the last image that belong to none (zero padding, junk, or what reads as images
// whose size fields are below the header's); after the most images the reader reaches, they are
// further images, which it can't read.
std::int32_t ImageCheck::checkEnd(DiskImage& image, std::int64_t length) {
  count_ = 0;
  const RealImages real = realImages(image, length);
  if (real.pastLimit) {
    add(FindingKind::kMoreImages, real.count - 1, -1, -1)->numbers[0] = real.count;
  } else if (real.count > 0 && real.trailing > 0) {
    add(FindingKind::kBytesAfter, real.count - 1, -1, -1)->numbers[0] = real.trailing;
  }
  return count_;
}

}  // namespace d88
