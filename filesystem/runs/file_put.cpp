// SPDX-License-Identifier: MIT
#include "filesystem/runs/file_put.h"

#include <algorithm>
#include <cstring>

#include "filesystem/runs/date_stamp.h"
#include "filesystem/runs/directory_entry.h"

namespace {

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

EditRefusal putFiles(DiskEdit* edit, const std::vector<PutFile>& files, const PutOptions& options,
                     std::vector<Placement>* placed) {
  placed->clear();
  // Two files of one name are found by sorting the names, so that many files don't each look
  // at all the others; the one refused is the first whose name an earlier file has, in the
  // order given.
  std::vector<std::size_t> byName(files.size());
  for (std::size_t k = 0; k < byName.size(); ++k) {
    byName[k] = k;
  }
  std::sort(byName.begin(), byName.end(), [&](std::size_t a, std::size_t b) {
    const int order = files[a].name.compare(files[b].name);
    return order < 0 || (order == 0 && a < b);
  });
  std::size_t repeated = files.size();  // the first file, in order, whose name came before
  for (std::size_t k = 1; k < byName.size(); ++k) {
    if (files[byName[k]].name == files[byName[k - 1]].name) {
      repeated = std::min(repeated, byName[k]);
    }
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    const PutFile& file = files[k];
    const EditRefusal badName = nameRefusal(file.name);
    if (!badName.ok()) {
      return badName;
    }
    if (file.size < 0 || file.size > kMaxFileBytes) {
      return refuse(Refusal::kTooLarge, file.name);
    }
    if (k == repeated) {
      return refuse(Refusal::kSameName, file.name);
    }
  }
  for (const PutFile& file : files) {
    Placement place;
    const std::int32_t needed = sectorsOf(file.size);
    const std::int32_t existing = edit->find(file.name);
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
    DirectoryEntry entry;
    if (existing >= 0) {
      // The entry keeps its slot, mode, name field and the bytes the file system doesn't read.
      decodeEntry(edit->slot(existing), existing, &entry);
      place.slot = existing;
      if (fitsInPlace(*edit, existing, needed)) {
        place.how = Placement::How::kReplacedInPlace;
        position = entry.track * kLastSector + entry.sector - 1;
      } else {
        place.how = Placement::How::kReplacedMoved;
        // The old run is let go first: its sectors are free for the new one where no other
        // entry's run shares them.
        DirectoryEntry empty = entry;
        empty.size = 0;
        std::uint8_t bytes[kEntryBytes];
        encodeEntry(empty, bytes);
        edit->setSlot(existing, bytes);
      }
    } else {
      if (edit->used() >= kDirectoryEntries) {
        return refuse(Refusal::kDirectoryFull, file.name);
      }
      place.how = Placement::How::kNew;
      place.slot = edit->used();
      entry.index = place.slot;
      entry.mode = options.mode;
      setEntryName(&entry, file.name.data(), static_cast<std::int32_t>(file.name.size()));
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
    entry.size = static_cast<std::int32_t>(file.size);
    encodeStamp(file.year, file.month, file.day, entry.date);
    entry.track = position / kLastSector;
    entry.sector = position % kLastSector + 1;
    std::uint8_t bytes[kEntryBytes];
    encodeEntry(entry, bytes);
    edit->setSlot(place.slot, bytes);
    edit->writeRun(position, file.data, static_cast<std::int32_t>(file.size));
    std::memcpy(place.entry, bytes, sizeof place.entry);
    place.track = entry.track;
    place.sector = entry.sector;
    place.sectors = needed;
    placed->push_back(place);
  }
  return {};
}
