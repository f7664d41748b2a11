// SPDX-License-Identifier: MIT
#include "diskimage/image_check.h"

#include <algorithm>
#include <cstdlib>

namespace d88 {

// There is no magic number, so the test is whether anything of the file reads as an image. Text
// holds no zero bytes, and its "offsets" are hundreds of megabytes; a picture's are as good as
// random: neither leads to a record in the file. Where the entries point (into the header, say)
// is left to the check to judge.
bool looksLikeD88(DiskImage& image) {
  SectorRecord first;
  for (std::int32_t k = 0; k < image.imageCount(); ++k) {
    if (!image.selectImage(k)) {
      continue;
    }
    bool empty = true;
    for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
      empty = empty && image.trackOffset(t) == 0;
      if (image.readTrackRecords(t, &first, 1) == 1) {
        return true;
      }
    }
    if (empty && image.imageSize() >= static_cast<std::uint32_t>(ImageHeader::kSize)) {
      return true;
    }
    if (image.imageSize() == 0) {
      break;  // the scan found this same image again
    }
  }
  return false;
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

void ImageCheck::checkRecords(DiskImage& image, std::int32_t k, std::int32_t t,
                              std::int64_t length) {
  Walker met;
  const std::int32_t count = listUnwalked(image, k, t, &met);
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
  if (count == 0 && met.track < 0 && length >= 0 && first + SectorHeader::kSize > length) {
    add(FindingKind::kFirstRecordPastEnd, k, t, -1);
    return;
  }
  findFirstOfEachId(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const SectorRecord& r = records_[i];
    const std::int64_t end = r.position + SectorHeader::kSize + r.dataSize;
    extents_[t].end = end;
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
  if (met.track < 0 && count > 0 && count < records_[count - 1].sectorCount && length >= 0 &&
      extents_[t].end + SectorHeader::kSize > length) {
    if (note(true)) {
      Finding* f = add(FindingKind::kFileEndsInTrack, k, t, -1);
      f->numbers[0] = count;
      f->numbers[1] = records_[count - 1].sectorCount;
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
  constexpr std::int32_t kShortHeaderTracks = 160;
  constexpr std::uint32_t kShortHeaderSize = 0x2A0;
  std::uint32_t firstTrack = 0;
  for (std::int32_t t = 0; t < kShortHeaderTracks; ++t) {
    const std::uint32_t offset = image.trackOffset(t);
    if (offset != 0 && (firstTrack == 0 || offset < firstTrack)) {
      firstTrack = offset;
    }
  }
  const bool shortHeader = firstTrack == kShortHeaderSize;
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
    if (offset < (shortHeader ? kShortHeaderSize : static_cast<std::uint32_t>(header))) {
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

// Bytes after the last image that belong to none; after the most images the reader reaches,
// they are further images, which it can't read.
std::int32_t ImageCheck::checkEnd(DiskImage& image, std::int64_t length) {
  count_ = 0;
  const std::int32_t last = image.imageCount() - 1;
  if (image.imagesPastLimit()) {
    add(FindingKind::kMoreImages, last, -1, -1)->numbers[0] = image.imageCount();
  } else if (length >= 0 && image.selectImage(last) && image.imageSize() > 0) {
    const std::int64_t end = static_cast<std::int64_t>(image.imageStart()) + image.imageSize();
    if (end < length) {
      add(FindingKind::kBytesAfter, last, -1, -1)->numbers[0] = length - end;
    }
  }
  return count_;
}

}  // namespace d88
