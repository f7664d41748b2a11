// SPDX-License-Identifier: MIT
#include "filesystem/runs/disk_edit.h"

#include <algorithm>
#include <cstring>

#include "filesystem/memory_image_access.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/free_space.h"

namespace {

constexpr std::int32_t kSizeOffset = 20;
constexpr std::int32_t kTrackOffset = 30;
constexpr std::int32_t kSectorOffset = 31;

// The run positions an entry's run covers, as its size says: `visit(position)` for each that lies
// on the disk's 164 tracks and sectors 1 to 16. A run steps from sector to sector and from a
// track's last sector to the next track's first, so its positions are one range, walked without
// stepping through the sector numbers: every edit covers every entry once when it loads. A run
// that starts past sector 16 never wraps, so it covers nothing a file could be put into; one
// that starts at sector 0 covers from the sector after it.
template <typename Visit>
void forEachPosition(const std::uint8_t* entry, Visit visit) {
  const std::int32_t size = d88::readLe16(entry + kSizeOffset);
  const std::int32_t track = entry[kTrackOffset];
  const std::int32_t r = entry[kSectorOffset];
  if (track >= kRunTracks || r > kLastSector) {
    return;
  }
  const std::int32_t start = track * kLastSector + r - 1;
  const std::int32_t end =
      std::min(start + (size + kSectorBytes - 1) / kSectorBytes, kRunTracks * kLastSector);
  for (std::int32_t p = r < kFirstSector ? start + 1 : start; p < end; ++p) {
    visit(p);
  }
}

// A hash (FNV-1a) of the stored name of the 32-byte entry at `entry`: its bytes up to a carriage
// return or 0 byte, at most 16, as DiskEdit::name reads them.
std::uint32_t storedNameKey(const std::uint8_t* entry) {
  std::uint32_t key = 2166136261u;
  for (std::int32_t k = 1; k <= kNameBytes && entry[k] != 0x0D && entry[k] != 0; ++k) {
    key = (key ^ entry[k]) * 16777619u;
  }
  return key;
}

// The same hash of a name given as bytes.
std::uint32_t nameKey(const std::string& name) {
  std::uint32_t key = 2166136261u;
  for (const char c : name) {
    key = (key ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  return key;
}

// The refusal of a disk whose directory can't be written, `unsound` naming its first sector
// that is not sound. When track 1 is not the file system's at all (absent, or records of one
// size that are not 16 of 256 bytes) the disk is of another format, and is said to be: naming
// a sector of it as "not sound" would read as a fault of a disk that is simply another kind.
EditRefusal directoryRefusal(const d88::MemoryImage& image, const EditRefusal& unsound) {
  const std::vector<d88::TrackRecord> records = image.trackRecords(kDirectoryTrack);
  bool oneSize = !records.empty();
  for (const d88::TrackRecord& record : records) {
    oneSize = oneSize && record.dataSize == records[0].dataSize;
  }
  const auto count = static_cast<std::int32_t>(records.size());
  if (!records.empty() &&
      (!oneSize || (records[0].dataSize == kSectorBytes && count == kLastSector))) {
    return unsound;
  }
  EditRefusal other;
  other.what = Refusal::kOtherFormat;
  other.track = kDirectoryTrack;
  other.sectors = count;
  other.sectorBytes = records.empty() ? 0 : records[0].dataSize;
  return other;
}

}  // namespace

NameFault nameFault(const char* name, std::int32_t length, std::int32_t* byte) {
  if (length < 1) {
    return NameFault::kEmpty;
  }
  if (length > kNameBytes) {
    return NameFault::kTooLong;
  }
  for (std::int32_t k = 0; k < length; ++k) {
    const auto b = static_cast<unsigned char>(name[k]);
    if (b < 0x20 || b == 0x7F) {
      if (byte != nullptr) {
        *byte = b;
      }
      return NameFault::kControlByte;
    }
  }
  if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
    return NameFault::kDotName;
  }
  return NameFault::kNone;
}

bool storableName(const char* name, std::int32_t length) {
  return nameFault(name, length) == NameFault::kNone;
}

EditRefusal nameRefusal(const std::string& name) {
  EditRefusal refusal;
  refusal.fault = nameFault(name.data(), static_cast<std::int32_t>(name.size()), &refusal.byte);
  if (refusal.fault != NameFault::kNone) {
    refusal.what = Refusal::kBadName;
    refusal.name = name;
  }
  return refusal;
}

EditRefusal DiskEdit::load(const d88::MemoryImage& image, DiskEdit* out) {
  const EditRefusal refusal = examine(image, out);
  if (refusal.ok()) {
    out->out_ = image.bytes();
  }
  return refusal;
}

EditRefusal DiskEdit::load(d88::MemoryImage&& image, DiskEdit* out) {
  const EditRefusal refusal = examine(image, out);
  if (refusal.ok()) {
    out->out_ = image.release();
  }
  return refusal;
}

EditRefusal DiskEdit::examine(const d88::MemoryImage& image, DiskEdit* out) {
  DiskEdit& edit = *out;
  edit.out_.clear();
  edit.changed_ = false;
  edit.firstFree_ = kFirstFilePosition;
  std::fill(std::begin(edit.dataAt_), std::end(edit.dataAt_), -1);
  std::fill(std::begin(edit.cover_), std::end(edit.cover_), 0);

  // The sound records, by the free-space rule every part of the file system shares. The access
  // only reads here; it takes a writable image because it could write.
  MemoryImageAccess access(const_cast<d88::MemoryImage&>(image));
  FreeSpace space;
  if (!findFreeSpace(access, &space)) {
    // The directory is not there whole, so nothing was found sound: the refusal names the first
    // of its sectors that can't be read whole.
    EditRefusal refusal;
    refusal.what = Refusal::kUnsoundDirectory;
    refusal.track = kDirectoryTrack;
    refusal.record = kFirstSector;
    const std::vector<d88::TrackRecord> records = image.trackRecords(kDirectoryTrack);
    for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
      std::int32_t count = 0;
      bool clean = true;
      for (const d88::TrackRecord& record : records) {
        if (record.c == 0 && record.h == 1 && record.r == r && record.n == kSizeCode) {
          ++count;
          clean = clean && record.status == 0 && record.dataSize == kSectorBytes;
        }
      }
      const d88::ImageResult<d88::SectorData> sector =
          image.sector(kDirectoryTrack, 0, 1, r, kSizeCode);
      if (count != 1 || !clean || !sector.ok() || sector.value.size < kSectorBytes) {
        refusal.record = r;
        break;
      }
    }
    return directoryRefusal(image, refusal);
  }
  // A sound record must also lie inside its own image, past the header: a track entry that points
  // into the header or past the size field would have a write change the header or the next image.
  const std::int64_t fileSize = static_cast<std::int64_t>(image.bytes().size());
  const std::int64_t imageFirst = image.imageStart() + d88::ImageHeader::kSize;
  const std::int64_t imageEnd = std::min<std::int64_t>(
      fileSize, image.imageStart() + static_cast<std::int64_t>(image.imageSize()));
  for (std::int32_t t = 0; t < kRunTracks; ++t) {
    for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
      if (!space.sound[t][r - kFirstSector]) {
        continue;
      }
      // The record the sector search finds: the free-space rule found it there once.
      const std::int64_t at = space.at[t][r - kFirstSector] + d88::SectorHeader::kSize;
      if (at - d88::SectorHeader::kSize >= imageFirst && at + kSectorBytes <= imageEnd) {
        edit.dataAt_[t * kLastSector + r - 1] = at;
      }
    }
  }

  for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
    const std::int64_t at = edit.dataAt_[kDirectoryTrack * kLastSector + r - 1];
    if (at < 0) {
      EditRefusal refusal;
      refusal.what = Refusal::kUnsoundDirectory;
      refusal.track = kDirectoryTrack;
      refusal.record = r;
      return directoryRefusal(image, refusal);
    }
    edit.directoryAt_[r - 1] = at;
    std::memcpy(edit.directory_ + (r - 1) * kSectorBytes,
                image.bytes().data() + static_cast<std::size_t>(at), kSectorBytes);
  }
  edit.used_ = 0;
  while (edit.used_ < kDirectoryEntries && edit.directory_[edit.used_ * kEntryBytes] != 0) {
    ++edit.used_;
  }
  const std::int32_t hidden = hiddenSlot(edit.directory_);
  if (hidden >= 0) {
    EditRefusal refusal;
    refusal.what = Refusal::kHiddenEntries;
    refusal.record = hidden;
    return refusal;
  }
  for (std::int32_t s = 0; s < edit.used_; ++s) {
    edit.cover(edit.slot(s), 1);
    edit.nameKey_[s] = storedNameKey(edit.slot(s));
  }
  return {};
}

std::string DiskEdit::name(std::int32_t slot) const {
  const std::uint8_t* field = this->slot(slot) + 1;
  std::int32_t length = 0;
  while (length < kNameBytes && field[length] != 0x0D && field[length] != 0) {
    ++length;
  }
  return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(length));
}

bool DiskEdit::sameName(std::int32_t slot, const std::string& name) const {
  const std::uint8_t* field = this->slot(slot) + 1;
  const std::size_t length = name.size();
  if (length == 0 || length > static_cast<std::size_t>(kNameBytes) ||
      std::memcmp(field, name.data(), length) != 0) {
    return false;
  }
  return length == static_cast<std::size_t>(kNameBytes) || field[length] == 0x0D ||
         field[length] == 0;
}

std::int32_t DiskEdit::find(const std::string& name) const {
  const std::uint32_t key = nameKey(name);
  for (std::int32_t s = used_ - 1; s >= 0; --s) {
    if (nameKey_[s] == key && sameName(s, name)) {
      return s;
    }
  }
  return -1;
}

std::int32_t DiskEdit::size(std::int32_t slot) const {
  return d88::readLe16(this->slot(slot) + kSizeOffset);
}

bool DiskEdit::isWritable(std::int32_t position) const {
  return position >= kFirstFilePosition && position < kPositions && dataAt_[position] >= 0;
}

bool DiskEdit::isFree(std::int32_t position) const {
  return isWritable(position) && cover_[position] == 0;
}

std::int32_t DiskEdit::firstFit(std::int32_t count) const {
  std::int32_t length = 0;
  for (std::int32_t p = firstFree_; p < kPositions; ++p) {
    if (count == 0 && isFree(p)) {
      return p;
    }
    length = isFree(p) ? length + 1 : 0;
    if (count > 0 && length == count) {
      return p - count + 1;
    }
  }
  return -1;
}

std::int32_t DiskEdit::largestFreeRun() const {
  std::int32_t length = 0;
  std::int32_t largest = 0;
  for (std::int32_t p = kFirstFilePosition; p < kPositions; ++p) {
    length = isFree(p) ? length + 1 : 0;
    largest = std::max(largest, length);
  }
  return largest;
}

void DiskEdit::cover(const std::uint8_t* entry, std::int32_t step) {
  forEachPosition(entry, [&](std::int32_t p) {
    cover_[p] += step;
    if (cover_[p] == 0 && p < firstFree_) {
      firstFree_ = std::max(p, kFirstFilePosition);
    }
  });
  while (firstFree_ < kPositions && !isFree(firstFree_)) {
    ++firstFree_;
  }
}

void DiskEdit::writeRun(std::int32_t position, const std::uint8_t* data, std::int32_t size) {
  for (std::int32_t done = 0; done < size; done += kSectorBytes, ++position) {
    std::uint8_t* sector = out_.data() + dataAt_[position];
    const std::int32_t part = std::min(kSectorBytes, size - done);
    std::memcpy(sector, data + done, static_cast<std::size_t>(part));
    std::memset(sector + part, 0, static_cast<std::size_t>(kSectorBytes - part));
  }
  changed_ = true;
}

void DiskEdit::setSlot(std::int32_t slot, const std::uint8_t* bytes) {
  std::uint8_t* entry = directory_ + slot * kEntryBytes;
  if (slot < used_) {
    cover(entry, -1);
  }
  std::memcpy(entry, bytes, kEntryBytes);
  nameKey_[slot] = storedNameKey(entry);
  if (slot >= used_) {
    used_ = slot + 1;
  }
  cover(entry, 1);
  // Only the sector that holds the slot changes: the whole directory stored again on every
  // entry would make putting n files copy it n times.
  const std::int32_t sector = slot * kEntryBytes / kSectorBytes;
  std::memcpy(out_.data() + directoryAt_[sector], directory_ + sector * kSectorBytes, kSectorBytes);
  changed_ = true;
}

void DiskEdit::removeSlots(const bool* remove) {
  std::int32_t kept = 0;
  for (std::int32_t s = 0; s < used_; ++s) {
    std::uint8_t* entry = directory_ + s * kEntryBytes;
    if (remove[s]) {
      cover(entry, -1);
      changed_ = true;
      continue;
    }
    if (kept != s) {
      std::memcpy(directory_ + kept * kEntryBytes, entry, kEntryBytes);
      nameKey_[kept] = nameKey_[s];
    }
    ++kept;
  }
  std::memset(directory_ + kept * kEntryBytes, 0,
              static_cast<std::size_t>((used_ - kept) * kEntryBytes));
  used_ = kept;
  if (changed_) {
    storeDirectory();
  }
}

void DiskEdit::storeDirectory() {
  for (std::int32_t r = 0; r < kLastSector; ++r) {
    std::memcpy(out_.data() + directoryAt_[r], directory_ + r * kSectorBytes, kSectorBytes);
  }
  changed_ = true;
}
