// SPDX-License-Identifier: MIT
#include "filesystem/file_put.h"

#include <cstring>

namespace {

constexpr std::int32_t kSectorBytes = 256;

std::uint8_t bcd(std::int32_t value) {
  return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

bool leapYear(std::int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

EditRefusal refuse(Refusal what, const std::string& name) {
  EditRefusal refusal;
  refusal.what = what;
  refusal.name = name;
  return refusal;
}

// The sectors a file of `size` bytes takes.
std::int32_t sectorsOf(std::int64_t size) {
  return static_cast<std::int32_t>((size + kSectorBytes - 1) / kSectorBytes);
}

// Replaces the run of slot `slot` in place: true when the new size fits in the old run's
// sectors and every one of them is writable and covered by this entry's run alone.
bool fitsInPlace(const DiskEdit& edit, std::int32_t slot, std::int32_t needed) {
  const std::int32_t track = edit.startTrack(slot);
  const std::int32_t sector = edit.startSector(slot);
  const std::int32_t old = sectorsOf(edit.size(slot));
  if (needed > old || old == 0 || sector < kFirstSector || sector > kLastSector) {
    return false;
  }
  const std::int32_t first = track * kLastSector + sector - 1;
  if (first + old > kPositions) {
    return false;
  }
  for (std::int32_t p = first; p < first + old; ++p) {
    if (!edit.isWritable(p) || edit.coverers(p) != 1) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool encodeDateStamp(std::int32_t year, std::int32_t month, std::int32_t day, std::uint8_t* date) {
  static const std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool real = year >= 1980 && year <= 2079 && month >= 1 && month <= 12 && day >= 1 &&
                    day <= kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
  if (!real) {
    date[0] = date[1] = date[2] = 0;
    return false;
  }
  date[0] = bcd(year % 100);
  date[1] = bcd(month);
  date[2] = bcd(day);
  return true;
}

EditRefusal putFiles(DiskEdit* edit, const std::vector<PutFile>& files, const PutOptions& options,
                     std::vector<Placement>* placed) {
  placed->clear();
  for (std::size_t k = 0; k < files.size(); ++k) {
    const PutFile& file = files[k];
    if (!storableName(file.name.data(), static_cast<std::int32_t>(file.name.size()))) {
      return refuse(Refusal::kBadName, file.name);
    }
    if (file.size < 0 || file.size > kMaxFileBytes) {
      return refuse(Refusal::kTooLarge, file.name);
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (files[j].name == file.name) {
        return refuse(Refusal::kSameName, file.name);
      }
    }
  }
  for (const PutFile& file : files) {
    Placement place;
    const std::int32_t needed = sectorsOf(file.size);
    const std::int32_t existing = edit->find(file.name);
    std::uint8_t entry[32] = {};
    if (existing >= 0 && options.keep) {
      place.how = Placement::How::kKept;
      place.slot = existing;
      std::memcpy(place.entry, edit->slot(existing), sizeof place.entry);
      place.track = edit->startTrack(existing);
      place.sector = edit->startSector(existing);
      place.sectors = sectorsOf(edit->size(existing));
      placed->push_back(place);
      continue;
    }
    if (existing >= 0 && !options.replace) {
      return refuse(Refusal::kNameOnDisk, file.name);
    }
    std::int32_t position = -1;
    if (existing >= 0) {
      std::memcpy(entry, edit->slot(existing), sizeof entry);
      place.slot = existing;
      if (fitsInPlace(*edit, existing, needed)) {
        place.how = Placement::How::kReplacedInPlace;
        position = edit->startTrack(existing) * kLastSector + edit->startSector(existing) - 1;
      } else {
        place.how = Placement::How::kReplacedMoved;
        // The old run is let go first: its sectors are free for the new one where no other
        // entry's run shares them.
        std::uint8_t empty[32];
        std::memcpy(empty, entry, sizeof empty);
        d88::writeLe16(empty + 20, 0);
        edit->setSlot(existing, empty);
      }
    } else {
      if (edit->used() >= kDirectoryEntries) {
        return refuse(Refusal::kDirectoryFull, file.name);
      }
      place.how = Placement::How::kNew;
      place.slot = edit->used();
      entry[0] = options.mode;
      // The name field: the name, a carriage return when shorter than 16 bytes, then zeros.
      std::memcpy(entry + 1, file.name.data(), file.name.size());
      if (file.name.size() < static_cast<std::size_t>(kNameBytes)) {
        entry[1 + file.name.size()] = 0x0D;
      }
    }
    if (position < 0) {
      position = edit->firstFit(needed);
      if (position < 0 && needed == 0) {
        position = kFirstFilePosition;  // an empty file covers nothing: any start will do
      }
      if (position < 0) {
        EditRefusal refusal = refuse(Refusal::kDiskFull, file.name);
        refusal.needed = needed;
        refusal.largest = edit->largestFreeRun();
        return refusal;
      }
    }
    d88::writeLe16(entry + 20, static_cast<std::uint16_t>(file.size));
    encodeDateStamp(file.year, file.month, file.day, entry + 26);
    entry[30] = static_cast<std::uint8_t>(position / kLastSector);
    entry[31] = static_cast<std::uint8_t>(position % kLastSector + 1);
    edit->setSlot(place.slot, entry);
    edit->writeRun(position, file.data, static_cast<std::int32_t>(file.size));
    std::memcpy(place.entry, entry, sizeof place.entry);
    place.track = entry[30];
    place.sector = entry[31];
    place.sectors = needed;
    placed->push_back(place);
  }
  return {};
}
