// SPDX-License-Identifier: MIT
#include "filesystem/fat/fat_file_system.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "diskimage/d88_format.h"
#include "filesystem/fat/dos_stamp.h"
#include "filesystem/fat/fat_entry.h"
#include "filesystem/fat/fat_table.h"

namespace {

// Deeper than any real tree; a directory that reaches this is not descended into, so that a
// crafted disk can't make the listing recurse without end.
constexpr std::int32_t kMaxDepth = 64;
constexpr std::int32_t kMaxSectorBytes = 1024;
constexpr std::uint8_t kDirectory = FileAttributes::kDirectory;
constexpr std::uint8_t kVolumeLabel = FileAttributes::kVolumeLabel;

EditResult refused(Refused what, const std::string& path = std::string()) {
  EditResult result;
  result.what = what;
  result.path = path;
  return result;
}

// Splits `path` at its last '/': the directory's path and the last name.
void splitPath(const std::string& path, std::string* directory, std::string* name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory->clear();
    *name = path;
  } else {
    *directory = path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

std::int32_t firstCluster(const std::uint8_t* entry) {
  return d88::readLe16(entry + 26);
}

// `text` with its ASCII letters in capitals, as names are found; "" when `ascii` and `text`
// holds a byte beyond ASCII (a Shift_JIS trail byte may be a letter's code).
std::string upperAscii(const std::string& text, bool ascii) {
  std::string upper = text;
  for (char& c : upper) {
    if (ascii && static_cast<unsigned char>(c) >= 0x80) {
      return std::string();
    }
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return upper;
}

constexpr std::int32_t kUnusedSlot = -1;
constexpr std::int32_t kDroppedSlot = -2;

std::uint32_t hashBytes(std::uint32_t hash, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    hash = (hash ^ bytes[k]) * 16777619u;
  }
  return hash;
}

constexpr std::uint32_t kHashStart = 2166136261u;

std::uint32_t pathHash(const std::string& path) {
  std::uint32_t hash = kHashStart;
  for (const char c : path) {
    hash = (hash ^ static_cast<std::uint8_t>(foldPathByte(c))) * 16777619u;
  }
  return hash;
}

// The entry of `slots` whose key `same` says is the one wanted, or -1. Linear probing: the
// table always holds an unused slot, where a search ends.
template <typename Same>
std::int32_t findIndexed(const std::vector<std::int32_t>& slots, std::uint32_t hash, Same same) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::int32_t index = slots[at];
    if (index == kUnusedSlot) {
      return -1;
    }
    if (index >= 0 && same(index)) {
      return index;
    }
  }
}

// Adds `index` to `slots` unless an entry with the same key is there; true when it took a slot
// that was unused.
template <typename Same>
bool addIndexed(std::vector<std::int32_t>* slots, std::uint32_t hash, std::int32_t index,
                Same same) {
  const std::size_t mask = slots->size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::int32_t there = (*slots)[at];
    if (there == kUnusedSlot) {
      (*slots)[at] = index;
      return true;
    }
    if (there >= 0 && same(there)) {
      return false;
    }
  }
}

void dropIndexed(std::vector<std::int32_t>* slots, std::uint32_t hash, std::int32_t index) {
  const std::size_t mask = slots->size() - 1;
  for (std::size_t at = hash & mask; (*slots)[at] != kUnusedSlot; at = (at + 1) & mask) {
    if ((*slots)[at] == index) {
      (*slots)[at] = kDroppedSlot;
      return;
    }
  }
}

}  // namespace

FatFileSystem::FatFileSystem(SectorAccess& access, const FatLayout& layout)
    : access_(access), volume_(access, layout) {
  isWritten_.assign(static_cast<std::size_t>(layout.totalSectors), 0);
  isKept_.assign(static_cast<std::size_t>(layout.totalSectors), 0);
  for (std::int32_t s = 0; s < layout.rootSectors(); ++s) {
    rootSectors_.push_back(layout.rootStart() + s);
  }
  // Nearly every edit writes the FATs, and each needs them and the root read whole.
  for (std::int32_t l = layout.fatStart(0); l < layout.dataStart() && unsound_ < 0; ++l) {
    if (volume_.state(l) != SectorState::kSound ||
        (l < layout.rootStart() && !volume_.writable(l))) {
      unsound_ = l;
    }
  }
  // The chains are read from the first FAT; a sector of it that isn't sound reads as zeros, which
  // would cut every chain through it short. Another copy's same sector, where it is sound, holds
  // those entries as DOS wrote them. Only the copy in memory changes: no edit is made on a disk
  // with a FAT sector that isn't sound (unsound_), so nothing of this is ever written.
  const std::size_t sectorBytes = static_cast<std::size_t>(layout.bytesPerSector);
  for (std::int32_t s = 0; s < layout.fatSectors; ++s) {
    const std::int32_t first = layout.fatStart(0) + s;
    for (std::int32_t copy = 1;
         copy < layout.fatCount && volume_.state(first) != SectorState::kSound; ++copy) {
      const std::int32_t other = layout.fatStart(copy) + s;
      if (volume_.state(other) == SectorState::kSound) {
        std::memcpy(volume_.sectors(first, 1), volume_.sectors(other, 1), sectorBytes);
        fatFromCopy_.emplace_back(first, copy);
        break;
      }
    }
  }
  const std::int32_t size = fatBytes();
  for (std::int32_t copy = 1; copy < layout.fatCount; ++copy) {
    const std::uint8_t* other = volume_.sectors(layout.fatStart(copy), layout.fatSectors);
    for (std::int32_t c = 0; c < layout.clusters + 2; ++c) {
      if (fatEntry(fat(), size, c) != fatEntry(other, size, c)) {
        fatsAgree_ = false;
        break;
      }
    }
  }
  scan();
}

std::uint8_t* FatFileSystem::fat() {
  // Every FAT entry an edit sets comes here: once its sectors are kept, the edit's later calls
  // find them kept and written already, and need not pass them again.
  if (!fatKept_) {
    fatKept_ = editing_;
    return sectorsForWrite(layout().fatStart(0), layout().fatSectors);
  }
  return volume_.sectors(layout().fatStart(0), layout().fatSectors);
}

std::uint8_t* FatFileSystem::sectorsForWrite(std::int32_t first, std::int32_t count, bool whole) {
  const std::size_t size = static_cast<std::size_t>(layout().bytesPerSector);
  for (std::int32_t s = first; editing_ && s < first + count; ++s) {
    if (s < 0 || s >= layout().totalSectors) {
      continue;
    }
    // A sector no edit has written yet holds the disk's bytes, and a writable one can be read
    // from the access again whenever they are wanted: only the others are copied. A put's
    // clusters are most of what it writes, and copying each before and after would copy the
    // files twice more; nor are they read into the volume only to be overwritten.
    const bool onDisk = isWritten_[static_cast<std::size_t>(s)] == 0 && volume_.writable(s);
    const std::uint8_t* at =
        onDisk && whole ? volume_.sectorsToOverwrite(s, 1) : volume_.sectors(s, 1);
    if (isKept_[static_cast<std::size_t>(s)] == 0) {
      isKept_[static_cast<std::size_t>(s)] = 1;
      kept_.push_back(s);
      keptAt_.push_back(onDisk ? -1 : static_cast<std::int32_t>(keptBytes_.size() / size));
      if (!onDisk) {
        keptBytes_.insert(keptBytes_.end(), at, at + size);
      }
    }
    if (isWritten_[static_cast<std::size_t>(s)] == 0) {
      isWritten_[static_cast<std::size_t>(s)] = 1;
      written_.push_back(s);
      diskAt_.push_back(onDisk ? -1 : static_cast<std::int32_t>(diskBytes_.size() / size));
      if (!onDisk) {
        diskBytes_.insert(diskBytes_.end(), at, at + size);
      }
    }
  }
  return whole ? volume_.sectorsToOverwrite(first, count) : volume_.sectors(first, count);
}

const std::uint8_t* FatFileSystem::savedSector(std::int32_t sector, std::int32_t at,
                                               const std::vector<std::uint8_t>& copies,
                                               std::uint8_t* buffer) const {
  const FatLayout& l = layout();
  if (at >= 0) {
    return copies.data() +
           static_cast<std::size_t>(at) * static_cast<std::size_t>(l.bytesPerSector);
  }
  const SectorPlace place = placeOf(l, sector);
  const std::int32_t got = access_.readSector(place.track, place.c, place.h, place.r, l.sizeCode,
                                              buffer, l.bytesPerSector);
  std::fill(buffer + (got > 0 ? got : 0), buffer + l.bytesPerSector, std::uint8_t{0});
  return buffer;
}

const std::uint8_t* FatFileSystem::fat() const {
  return volume_.sectors(layout().fatStart(0), layout().fatSectors);
}

std::int32_t FatFileSystem::fatBytes() const {
  return layout().fatSectors * layout().bytesPerSector;
}

std::int32_t FatFileSystem::next(std::int32_t cluster) const {
  return fatEntry(fat(), fatBytes(), cluster);
}

const std::vector<std::int32_t>& FatFileSystem::clustersOf(std::int32_t index) const {
  static const std::vector<std::int32_t> kNone;
  if (index < 0 || static_cast<std::size_t>(index) >= chains_.size()) {
    return kNone;
  }
  return chains_[static_cast<std::size_t>(index)].clusters;
}

SectorState FatFileSystem::sectorState(std::int32_t sector) const {
  if (sector < 0 || sector >= layout().totalSectors) {
    return SectorState::kMissing;
  }
  return volume_.state(sector);
}

const std::vector<std::int32_t>& FatFileSystem::sectorsOf(std::int32_t directory) const {
  return directory < 0 ? rootSectors_ : nodes_[static_cast<std::size_t>(directory)].sectors;
}

std::int32_t FatFileSystem::slotCount(std::int32_t directory) const {
  return static_cast<std::int32_t>(sectorsOf(directory).size()) * layout().bytesPerSector /
         kFatEntryBytes;
}

std::int32_t& FatFileSystem::freeFromOf(std::int32_t directory) {
  return directory < 0 ? freeFrom_ : nodes_[static_cast<std::size_t>(directory)].freeFrom;
}

std::uint8_t* FatFileSystem::slotAt(std::int32_t directory, std::int32_t slot) {
  // The slot may be made free: freeSlot() must look at it again.
  std::int32_t& freeFrom = freeFromOf(directory);
  freeFrom = std::min(freeFrom, slot);
  const std::int32_t perSector = layout().bytesPerSector / kFatEntryBytes;
  sectorsForWrite(sectorsOf(directory)[static_cast<std::size_t>(slot / perSector)], 1);
  return const_cast<std::uint8_t*>(
      static_cast<const FatFileSystem*>(this)->slotAt(directory, slot));
}

const std::uint8_t* FatFileSystem::slotAt(std::int32_t directory, std::int32_t slot) const {
  const std::vector<std::int32_t>& sectors = sectorsOf(directory);
  const std::int32_t perSector = layout().bytesPerSector / kFatEntryBytes;
  const std::int32_t sector = sectors[static_cast<std::size_t>(slot / perSector)];
  return volume_.sectors(sector, 1) + static_cast<std::size_t>(slot % perSector * kFatEntryBytes);
}

FatFileSystem::Chain FatFileSystem::walk(std::int32_t first, std::vector<std::uint32_t>* marks,
                                         std::uint32_t mark) const {
  Chain chain;
  if (first == 0) {
    return chain;
  }
  const std::int32_t last = layout().clusters + 1;
  if (first < 2 || first > last) {
    chain.end = ChainEnd::kBadFirst;
    chain.value = first;
    return chain;
  }
  // The clusters are gathered in a row kept from walk to walk and copied once the chain's
  // length is known: a chain grown cluster by cluster would be allocated again and again.
  std::vector<std::int32_t>& clusters = walked_;
  clusters.clear();
  std::int32_t cluster = first;
  for (;;) {
    (*marks)[static_cast<std::size_t>(cluster)] = mark;
    clusters.push_back(cluster);
    const std::int32_t link = next(cluster);
    chain.from = cluster;
    chain.value = link;
    if (link >= kFatEndFirst) {
      chain.end = ChainEnd::kEnd;
      break;
    }
    if (link == kFatBad) {
      chain.end = ChainEnd::kBad;
      break;
    }
    if (link == kFatFree) {
      chain.end = ChainEnd::kFree;
      break;
    }
    if (link < 2 || link > last) {
      chain.end = ChainEnd::kLeaves;
      break;
    }
    if ((*marks)[static_cast<std::size_t>(link)] == mark) {
      chain.end = ChainEnd::kLoop;
      break;
    }
    cluster = link;
  }
  chain.clusters.assign(clusters.begin(), clusters.end());
  if (chain.end == ChainEnd::kEnd) {
    chain.from = -1;
  }
  return chain;
}

void FatFileSystem::scan() {
  indexed_ = false;
  freeFrom_ = 0;
  entries_.clear();
  nodes_.clear();
  chains_.clear();
  label_.clear();
  rootRead_ = whole();
  const std::size_t clusters = static_cast<std::size_t>(layout().clusters) + 2;
  held_.assign(clusters, 0);
  // By cluster: the first entry whose chain holds it.
  std::vector<std::int32_t> owners(clusters, -1);
  inbound_.assign(clusters, 0);
  starts_.assign(clusters, 0);
  firstFree_ = 2;
  std::vector<std::uint8_t> visited(clusters, 0);
  scanDirectory(-1, 0, &visited);

  // The chains, and which clusters two of them hold.
  std::vector<std::uint32_t> marks(clusters, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::int32_t first =
        entries_[i].start.kind == DataStart::Kind::kCluster ? entries_[i].start.cluster : 0;
    Chain& chain = chains_[i];
    chain = walk(first, &marks, static_cast<std::uint32_t>(i + 1));
    for (std::int32_t c : chain.clusters) {
      held_[static_cast<std::size_t>(c)] = 1;
      std::int32_t& owner = owners[static_cast<std::size_t>(c)];
      if (owner < 0) {
        owner = static_cast<std::int32_t>(i);
      } else if (owner != static_cast<std::int32_t>(i) && chain.shared < 0) {
        chain.shared = owner;
        chain.sharedCluster = c;
        Chain& other = chains_[static_cast<std::size_t>(owner)];
        if (other.shared < 0) {
          other.shared = static_cast<std::int32_t>(i);
          other.sharedCluster = c;
        }
      }
    }
    if (first >= 2 && static_cast<std::size_t>(first) < clusters) {
      ++starts_[static_cast<std::size_t>(first)];
    }
  }
  for (std::int32_t c = 2; c < layout().clusters + 2; ++c) {
    const std::int32_t link = next(c);
    if (link >= 2 && link < layout().clusters + 2) {
      ++inbound_[static_cast<std::size_t>(link)];
    }
  }
}

bool FatFileSystem::taken(std::int32_t cluster) const {
  return inbound_[static_cast<std::size_t>(cluster)] > 0 ||
         starts_[static_cast<std::size_t>(cluster)] > 0;
}

void FatFileSystem::setLink(std::int32_t cluster, std::int32_t value) {
  const std::int32_t end = layout().clusters + 2;
  const std::int32_t before = next(cluster);
  setFatEntry(fat(), fatBytes(), cluster, value);
  if (cluster < 2 || cluster >= end) {
    return;
  }
  const std::int32_t after = next(cluster);
  if (after == kFatFree) {
    firstFree_ = std::min(firstFree_, cluster);
  }
  if (before >= 2 && before < end) {
    --inbound_[static_cast<std::size_t>(before)];
    firstFree_ = std::min(firstFree_, before);
  }
  if (after >= 2 && after < end) {
    ++inbound_[static_cast<std::size_t>(after)];
  }
}

void FatFileSystem::shiftIndices(std::int32_t from, std::int32_t by) {
  for (FileEntry& entry : entries_) {
    if (entry.parent >= from) {
      entry.parent += by;
    }
  }
  for (Chain& chain : chains_) {
    if (chain.shared >= from) {
      chain.shared += by;
    }
  }
}

bool FatFileSystem::listPut(std::int32_t holder, std::int32_t slot, std::uint8_t wasFirst,
                            const std::vector<std::int32_t>& clusters) {
  const FatFileSystem& self = *this;
  // What a scan would see differently: a long-name part just before the slot would be read as
  // the new entry's long name, and a slot that ended the directory uncovers the slots after it.
  if (slot > 0) {
    const std::uint8_t* before = self.slotAt(holder, slot - 1);
    if ((before[11] & 0x3F) == kLongNamePart && before[0] != kDeletedEntry &&
        before[0] != kEndOfDirectory) {
      return false;
    }
  }
  if (wasFirst == kEndOfDirectory && slot + 1 < slotCount(holder) &&
      self.slotAt(holder, slot + 1)[0] != kEndOfDirectory) {
    return false;
  }
  // Its place in the listing: after the entries of the holder's slots before it, and all they
  // hold. The holder's tree lies in one stretch after it, so an entry past the holder belongs
  // to it while its parent lies in that stretch.
  std::int32_t at = holder + 1;
  const std::int32_t count = static_cast<std::int32_t>(entries_.size());
  while (at < count && entries_[static_cast<std::size_t>(at)].parent >= holder &&
         !(entries_[static_cast<std::size_t>(at)].parent == holder &&
           nodes_[static_cast<std::size_t>(at)].slot > slot)) {
    ++at;
  }
  if (at < count) {
    shiftIndices(at, 1);
    indexed_ = false;
  }
  const std::uint8_t* entry = self.slotAt(holder, slot);
  FileEntry file;
  file.name = shownName(entry);
  file.path =
      holder < 0 ? file.name : entries_[static_cast<std::size_t>(holder)].path + "/" + file.name;
  file.parent = holder;
  file.attributes = entry[11];
  file.stamp = entryStamp(entry);
  const std::int32_t first = firstCluster(entry);
  Chain chain;
  if (first != 0) {
    file.start.kind = DataStart::Kind::kCluster;
    file.start.cluster = first;
    chain.clusters = clusters;
    chain.end = ChainEnd::kEnd;
    chain.value = kFatEnd;
    ++starts_[static_cast<std::size_t>(first)];
  }
  file.size = static_cast<std::int64_t>(d88::readLe32(entry + 28));
  for (const std::int32_t c : clusters) {
    held_[static_cast<std::size_t>(c)] = 1;
  }
  Node node;
  node.slot = slot;
  node.firstSlot = slot;
  foldShortName(entry, node.key);
  entries_.insert(entries_.begin() + at, std::move(file));
  nodes_.insert(nodes_.begin() + at, std::move(node));
  chains_.insert(chains_.begin() + at, std::move(chain));
  indexEntry(at);
  return true;
}

bool FatFileSystem::listRenamed(std::int32_t index, bool sameName) {
  FileEntry& file = entries_[static_cast<std::size_t>(index)];
  Node& node = nodes_[static_cast<std::size_t>(index)];
  const FatFileSystem& self = *this;
  const std::uint8_t* entry = self.slotAt(file.parent, node.slot);
  // A name of dots may be a directory's own link to a scan: it decides.
  if (entry[0] == '.') {
    return false;
  }
  if (!sameName) {
    // The old parts were deleted, so a scan finds no long name, unless the slot just before the
    // entry is a live part left by another name whose checksum the new 8.3 name may match.
    if (node.firstSlot == node.slot && node.slot > 0) {
      const std::uint8_t* before = self.slotAt(file.parent, node.slot - 1);
      if ((before[11] & 0x3F) == kLongNamePart && before[0] != kDeletedEntry) {
        return false;
      }
    }
    file.longName.clear();
    node.firstSlot = node.slot;
  }
  file.name = shownName(entry);
  file.path = file.parent < 0
                  ? file.name
                  : entries_[static_cast<std::size_t>(file.parent)].path + "/" + file.name;
  foldShortName(entry, node.key);
  indexed_ = false;
  return true;
}

void FatFileSystem::unlist(std::int32_t index) {
  // The entry and everything it holds: the stretch after it whose parents lie in it.
  std::int32_t end = index + 1;
  const std::int32_t count = static_cast<std::int32_t>(entries_.size());
  while (end < count && entries_[static_cast<std::size_t>(end)].parent >= index) {
    ++end;
  }
  const std::int32_t clusters = layout().clusters + 2;
  for (std::int32_t k = index; k < end; ++k) {
    for (const std::int32_t c : chains_[static_cast<std::size_t>(k)].clusters) {
      // A clean chain (removeEntry takes no other) is the only one that holds its clusters.
      held_[static_cast<std::size_t>(c)] = 0;
    }
    const DataStart& start = entries_[static_cast<std::size_t>(k)].start;
    if (start.kind == DataStart::Kind::kCluster && start.cluster >= 2 && start.cluster < clusters) {
      --starts_[static_cast<std::size_t>(start.cluster)];
      firstFree_ = std::min(firstFree_, start.cluster);
    }
  }
  // Dropped at the end of the listing, no index after them moves: the tables lose the
  // entries; else they are made again when next wanted.
  for (std::int32_t k = index; k < end && end == count; ++k) {
    unindexEntry(k);
  }
  if (end < count) {
    indexed_ = false;
  }
  entries_.erase(entries_.begin() + index, entries_.begin() + end);
  nodes_.erase(nodes_.begin() + index, nodes_.begin() + end);
  chains_.erase(chains_.begin() + index, chains_.begin() + end);
  // Nothing after them, nothing names an index past them (a removed chain was clean: no other
  // shares it): the pass over the listing is for entries that follow.
  if (end < count) {
    shiftIndices(end, index - end);
  }
}

void FatFileSystem::scanDirectory(std::int32_t directory, std::int32_t depth,
                                  std::vector<std::uint8_t>* visited) {
  LongNameReader longName;
  const std::int32_t slots = slotCount(directory);
  // Read only: the slots are not kept as an edit's writes.
  const FatFileSystem& self = *this;
  const std::int32_t perSector = layout().bytesPerSector / kFatEntryBytes;
  for (std::int32_t slot = 0; slot < slots; ++slot) {
    // A sector that isn't sound ends what can be known of the directory: its slots read as
    // zeros, and whether the ones after it are live or stale depends on what it holds.
    const SectorState state =
        volume_.state(sectorsOf(directory)[static_cast<std::size_t>(slot / perSector)]);
    if (slot % perSector == 0 && state != SectorState::kSound) {
      FileRead& listing =
          directory < 0 ? rootRead_ : nodes_[static_cast<std::size_t>(directory)].listing;
      listing.fate = slot == 0 ? FileFate::kUnreadable : FileFate::kShort;
      listing.bytes = static_cast<std::int64_t>(slot) * kFatEntryBytes;
      if (state == SectorState::kReadError) {
        listing.fate = FileFate::kReadError;
        listing.error = volume_.ioError();
      }
      break;
    }
    const std::uint8_t* entry = self.slotAt(directory, slot);
    if (entry[0] == kEndOfDirectory) {
      break;
    }
    if (entry[0] == kDeletedEntry) {
      longName.reset();
      continue;
    }
    const std::uint8_t attributes = entry[11];
    if ((attributes & 0x3F) == kLongNamePart) {
      longName.part(entry);
      continue;
    }
    if ((attributes & kVolumeLabel) != 0 && (attributes & kDirectory) == 0) {
      longName.reset();
      if (directory < 0 && label_.empty()) {
        std::int32_t length = 11;
        while (length > 0 && entry[length - 1] == ' ') {
          --length;
        }
        label_.assign(reinterpret_cast<const char*>(entry), static_cast<std::size_t>(length));
      }
      continue;
    }
    if (entry[0] == '.') {
      const std::int32_t which = std::memcmp(entry, ".          ", 11) == 0   ? 0
                                 : std::memcmp(entry, "..         ", 11) == 0 ? 1
                                                                              : -1;
      // "." and ".." are a directory's own links, its first and second entries, not entries
      // of the tree. Anywhere else (the root included) such a name is an entry with a name
      // DOS never makes: listed, so that the check names it and a copy shows it.
      if (which >= 0 && directory >= 0 && slot == which) {
        Node& holder = nodes_[static_cast<std::size_t>(directory)];
        holder.dotFound[which] = true;
        holder.dotCluster[which] = firstCluster(entry);
        holder.dotDirectory[which] = (attributes & kDirectory) != 0;
        longName.reset();
        continue;
      }
    }
    FileEntry file;
    file.name = shownName(entry);
    const FileEntry* parent =
        directory < 0 ? nullptr : &entries_[static_cast<std::size_t>(directory)];
    file.path = parent == nullptr ? file.name : parent->path + "/" + file.name;
    // A long name's parts lie in the slots just before; how many is told by its length.
    std::string text;
    Node node;
    node.slot = slot;
    node.firstSlot = slot;
    foldShortName(entry, node.key);
    if (longName.finish(entry, &text)) {
      file.longName = text;
    }
    file.parent = directory;
    file.attributes = attributes;
    file.stamp = entryStamp(entry);
    const std::int32_t cluster = firstCluster(entry);
    if (cluster != 0) {
      file.start.kind = DataStart::Kind::kCluster;
      file.start.cluster = cluster;
    }
    file.size =
        (attributes & kDirectory) != 0 ? 0 : static_cast<std::int64_t>(d88::readLe32(entry + 28));
    entries_.push_back(file);
    nodes_.push_back(node);
    chains_.emplace_back();
    const std::int32_t index = static_cast<std::int32_t>(entries_.size()) - 1;
    // The slots of the long name's parts: back from the entry while they are parts.
    for (std::int32_t s = slot - 1; s >= 0 && !file.longName.empty(); --s) {
      const std::uint8_t* before = self.slotAt(directory, s);
      if ((before[11] & 0x3F) != kLongNamePart || before[0] == kDeletedEntry) {
        break;
      }
      nodes_.back().firstSlot = s;
      if ((before[0] & 0x40) != 0) {
        break;
      }
    }
    if ((attributes & kDirectory) == 0 || depth + 1 >= kMaxDepth || cluster < 2 ||
        cluster > layout().clusters + 1 || (*visited)[static_cast<std::size_t>(cluster)] != 0) {
      continue;
    }
    // The directory's sectors: its chain's clusters until it ends, loops or leaves.
    std::vector<std::uint32_t> marks(static_cast<std::size_t>(layout().clusters) + 2, 0);
    const Chain chain = walk(cluster, &marks, 1);
    std::vector<std::int32_t> sectors;
    for (std::int32_t c : chain.clusters) {
      (*visited)[static_cast<std::size_t>(c)] = 1;
      for (std::int32_t s = 0; s < layout().sectorsPerCluster; ++s) {
        const std::int32_t sector = layout().clusterSector(c) + s;
        if (sector < layout().totalSectors) {
          sectors.push_back(sector);
        }
      }
    }
    nodes_[static_cast<std::size_t>(index)].sectors = sectors;
    nodes_[static_cast<std::size_t>(index)].listed = true;
    scanDirectory(index, depth + 1, visited);
    // The recursion grew the vectors: nothing taken by reference above is used after it.
  }
}

FileRead FatFileSystem::read(std::int32_t index, std::vector<std::uint8_t>* data) {
  FileRead read;
  data->clear();
  if (index < 0 || index >= static_cast<std::int32_t>(entries_.size())) {
    read.fate = FileFate::kUnreadable;
    return read;
  }
  const FileEntry& entry = entries_[static_cast<std::size_t>(index)];
  const Chain& chain = chains_[static_cast<std::size_t>(index)];
  if (entry.isDirectory()) {
    return nodes_[static_cast<std::size_t>(index)].listing;
  }
  if (entry.size == 0) {
    read.fate = FileFate::kEmpty;
    return read;
  }
  // A size field may say up to 4 GiB; no more than the data area can be read, so no more is
  // held (the fate says the file is short).
  const std::int64_t area =
      static_cast<std::int64_t>(layout().dataClusters) * layout().clusterBytes();
  const std::int64_t wanted = entry.size < area ? entry.size : area;
  // The bytes read are appended, and only what is left after them set to zeros: a buffer
  // cleared whole and then filled would be written twice.
  data->reserve(static_cast<std::size_t>(wanted));
  const std::int32_t bytesPerSector = layout().bytesPerSector;
  bool broken = false;
  int error = 0;
  for (std::size_t k = 0; k < chain.clusters.size() && read.bytes < wanted && !broken; ++k) {
    const std::int32_t first = layout().clusterSector(chain.clusters[k]);
    for (std::int32_t s = 0; s < layout().sectorsPerCluster && read.bytes < wanted; ++s) {
      const std::int32_t sector = first + s;
      if (sector >= layout().totalSectors || volume_.state(sector) != SectorState::kSound) {
        if (sector < layout().totalSectors && volume_.state(sector) == SectorState::kReadError) {
          error = volume_.ioError();
        }
        broken = true;
        break;
      }
      const std::int64_t part =
          wanted - read.bytes < bytesPerSector ? wanted - read.bytes : bytesPerSector;
      const std::uint8_t* from = volume_.sectors(sector, 1);
      data->insert(data->end(), from, from + part);
      read.bytes += part;
    }
  }
  data->resize(static_cast<std::size_t>(wanted), 0);
  if (error != 0) {
    read.fate = FileFate::kReadError;
    read.error = error;
  } else if (read.bytes == entry.size) {
    read.fate = chain.shared >= 0 ? FileFate::kShared : FileFate::kOk;
    if (chain.shared >= 0) {
      read.other = entries_[static_cast<std::size_t>(chain.shared)].path;
    }
  } else if (read.bytes == 0) {
    read.fate = FileFate::kUnreadable;
  } else if (!broken && chain.end == ChainEnd::kLoop) {
    read.fate = FileFate::kLoops;
  } else {
    read.fate = FileFate::kShort;
  }
  return read;
}

SpaceFree FatFileSystem::freeSpace() const {
  SpaceFree space;
  space.unitBytes = layout().clusterBytes();
  for (std::int32_t c = 2; c < layout().clusters + 2; ++c) {
    if (next(c) == kFatFree) {
      ++space.units;
    }
  }
  space.bytes = static_cast<std::int64_t>(space.units) * space.unitBytes;
  return space;
}

std::vector<CheckFinding> FatFileSystem::check() {
  std::vector<CheckFinding> findings;
  auto add = [&findings](Problem problem) -> CheckFinding& {
    findings.emplace_back();
    findings.back().problem = problem;
    return findings.back();
  };
  const FatLayout& l = layout();
  const std::int32_t size = fatBytes();
  if (l.bootSector) {
    if (l.media != fat()[0]) {
      CheckFinding& f = add(Problem::kBootFieldDiffers);
      f.field = BootField::kMediaByte;
      f.value = l.media;
      f.expected = fat()[0];
    }
    if (l.bootSectorsPerTrack != l.sectorsPerTrack) {
      CheckFinding& f = add(Problem::kBootFieldDiffers);
      f.field = BootField::kSectorsPerTrack;
      f.value = l.bootSectorsPerTrack;
      f.expected = l.sectorsPerTrack;
    }
    if (l.bootHeads != l.heads) {
      CheckFinding& f = add(Problem::kBootFieldDiffers);
      f.field = BootField::kHeads;
      f.value = l.bootHeads;
      f.expected = l.heads;
    }
    if (l.clusters < l.dataClusters) {
      CheckFinding& f = add(Problem::kBootFieldDiffers);
      f.field = BootField::kFatSectors;
      f.value = l.fatSectors;
      const std::int64_t bytes = (static_cast<std::int64_t>(l.dataClusters) + 2) * 3 / 2 + 1;
      f.expected = (bytes + l.bytesPerSector - 1) / l.bytesPerSector;
    }
  }
  // A total past the disk's sectors has fsck.fat and DOS read sectors that aren't there; one
  // short of the standard layout the disk holds leaves its last sectors out of the volume.
  // Disks with more tracks than their format are common, so a total is held to the layout the
  // media byte names, not to every track there is.
  if (l.bootTotalSectors > l.diskSectors) {
    CheckFinding& f = add(Problem::kBootFieldDiffers);
    f.field = BootField::kTotalSectors;
    f.value = l.bootTotalSectors;
    f.expected = l.diskSectors;
  } else if (l.bootSector && l.totalSectors < l.standardSectors &&
             l.diskSectors >= l.standardSectors) {
    CheckFinding& f = add(Problem::kBootFieldDiffers);
    f.field = BootField::kTotalSectors;
    f.value = l.totalSectors;
    f.expected = l.standardSectors;
  }
  for (std::int32_t s = 0; s < l.dataStart(); ++s) {
    if (volume_.state(s) != SectorState::kSound) {
      add(Problem::kUnreadableSector).sector = s;
    }
  }
  for (const auto& [sector, copy] : fatFromCopy_) {
    CheckFinding& f = add(Problem::kFatSectorFromCopy);
    f.sector = sector;
    f.value = copy;
  }
  for (std::int32_t copy = 1; copy < l.fatCount; ++copy) {
    const std::uint8_t* other = volume_.sectors(l.fatStart(copy), l.fatSectors);
    for (std::int32_t c = 0; c < l.clusters + 2; ++c) {
      if (fatEntry(fat(), size, c) != fatEntry(other, size, c)) {
        CheckFinding& f = add(Problem::kFatCopiesDiffer);
        f.value = copy;
        f.cluster = c;
        break;
      }
    }
  }
  // The stored names seen so far, by directory, as a lookup takes them: fsck.fat compares the
  // 11 bytes, and DOS finds 'abc.txt' and 'ABC.TXT' alike, so only the first of such two.
  std::set<std::pair<std::int32_t, std::string>> storedNames;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const FileEntry& entry = entries_[i];
    const Chain& chain = chains_[i];
    switch (chain.end) {
      case ChainEnd::kLoop: {
        CheckFinding& f = add(Problem::kChainLoops);
        f.path = entry.path;
        f.cluster = chain.value;
        break;
      }
      case ChainEnd::kLeaves:
      case ChainEnd::kBadFirst: {
        CheckFinding& f = add(Problem::kChainLeavesData);
        f.path = entry.path;
        f.cluster = chain.from;
        f.value = chain.value;
        break;
      }
      case ChainEnd::kFree: {
        CheckFinding& f = add(Problem::kChainBroken);
        f.path = entry.path;
        f.cluster = chain.from;
        f.value = chain.value;
        break;
      }
      case ChainEnd::kBad: {
        CheckFinding& f = add(Problem::kChainBadCluster);
        f.path = entry.path;
        f.cluster = chain.from;
        break;
      }
      case ChainEnd::kNone:
      case ChainEnd::kEnd:
        break;
    }
    // Each pair once: from the entry that met the other's cluster after it.
    if (chain.shared >= 0 && static_cast<std::size_t>(chain.shared) < i) {
      CheckFinding& f = add(Problem::kSharedClusters);
      f.path = entry.path;
      f.other = entries_[static_cast<std::size_t>(chain.shared)].path;
      f.cluster = chain.sharedCluster;
    }
    if (!entry.isDirectory() && (chain.end == ChainEnd::kEnd || chain.end == ChainEnd::kNone)) {
      const std::int64_t needed = (entry.size + l.clusterBytes() - 1) / l.clusterBytes();
      const std::int64_t have = static_cast<std::int64_t>(chain.clusters.size());
      if (have != needed) {
        CheckFinding& f = add(Problem::kSizeMismatch);
        f.path = entry.path;
        f.value = have;
        f.expected = needed;
      }
    }
    const Node& node = nodes_[i];
    const std::uint8_t* stored = slotAt(entry.parent, node.slot);
    if (!storedNames.emplace(entry.parent, shortNameKey(stored)).second) {
      CheckFinding& f = add(Problem::kDuplicateName);
      f.path = entry.path;
      f.entry = static_cast<std::int32_t>(i);
    }
    std::uint8_t character = 0;
    const ShortNameFault fault = storedNameFault(slotAt(entry.parent, node.slot), &character);
    if (fault != ShortNameFault::kNone) {
      CheckFinding& f = add(Problem::kBadShortName);
      f.path = entry.path;
      f.fault = fault;
      f.value = character;
    }
    if (entry.isDirectory()) {
      const std::uint32_t said = d88::readLe32(slotAt(entry.parent, node.slot) + 28);
      if (said != 0) {
        CheckFinding& f = add(Problem::kDirectorySize);
        f.path = entry.path;
        f.value = said;
      }
    }
    // A directory whose first sector can't be read has "." and ".." that can't be known.
    if (entry.isDirectory() && node.listed &&
        (node.listing.fate == FileFate::kEmpty || node.listing.bytes > 0)) {
      const std::int32_t parentCluster =
          entry.parent < 0 ? 0 : entries_[static_cast<std::size_t>(entry.parent)].start.cluster;
      const std::int32_t want[2] = {entry.start.cluster, parentCluster};
      for (std::int32_t k = 0; k < 2; ++k) {
        if (!node.dotFound[k] || !node.dotDirectory[k] || node.dotCluster[k] != want[k]) {
          CheckFinding& f = add(Problem::kBadDotEntry);
          f.path = entry.path;
          f.value = k;
          f.expected = want[k];
          f.cluster = node.dotFound[k] ? node.dotCluster[k] : -1;
        }
      }
    }
  }
  // Long-name parts no entry takes, directory by directory: fsck.fat names them.
  std::map<std::int32_t, std::vector<std::uint8_t>> taken;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Node& node = nodes_[i];
    if (node.firstSlot < node.slot) {
      std::vector<std::uint8_t>& slots = taken[entries_[i].parent];
      slots.resize(static_cast<std::size_t>(slotCount(entries_[i].parent)), 0);
      for (std::int32_t s = node.firstSlot; s < node.slot; ++s) {
        slots[static_cast<std::size_t>(s)] = 1;
      }
    }
  }
  for (std::int32_t d = -1; d < static_cast<std::int32_t>(entries_.size()); ++d) {
    if (d >= 0 && (!entries_[static_cast<std::size_t>(d)].isDirectory() ||
                   !nodes_[static_cast<std::size_t>(d)].listed)) {
      continue;
    }
    const std::int32_t perSector = l.bytesPerSector / kFatEntryBytes;
    const std::vector<std::uint8_t>& slots = taken[d];
    std::int32_t orphans = 0;
    std::int32_t firstOrphan = -1;
    for (std::int32_t s = 0; s < slotCount(d); ++s) {
      if (volume_.state(sectorsOf(d)[static_cast<std::size_t>(s / perSector)]) !=
          SectorState::kSound) {
        break;  // what lies there and after can't be known (the directory's fate says so)
      }
      const std::uint8_t* entry = slotAt(d, s);
      if (entry[0] == kEndOfDirectory) {
        break;
      }
      if (entry[0] != kDeletedEntry && (entry[11] & 0x3F) == kLongNamePart &&
          (static_cast<std::size_t>(s) >= slots.size() ||
           slots[static_cast<std::size_t>(s)] == 0)) {
        if (orphans++ == 0) {
          firstOrphan = s;
        }
      }
    }
    if (orphans > 0) {
      CheckFinding& f = add(Problem::kOrphanLongName);
      f.path = d < 0 ? std::string() : entries_[static_cast<std::size_t>(d)].path;
      f.value = orphans;
      f.expected = firstOrphan;
    }
  }
  // Long names no file may have, and long names a name given can't tell from another entry's:
  // fsck.fat lets both by, but a copy must write such a file under another name, and a lookup
  // finds one of the two entries only. A long name meets an 8.3 name only where that is ASCII:
  // the module reads no Shift_JIS.
  std::map<std::pair<std::int32_t, std::string>, std::int32_t> shortKeys;
  std::map<std::pair<std::int32_t, std::string>, std::int32_t> longKeys;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string key = upperAscii(entries_[i].name, true);
    if (!key.empty()) {
      shortKeys.emplace(std::make_pair(entries_[i].parent, key), static_cast<std::int32_t>(i));
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const FileEntry& entry = entries_[i];
    if (entry.longName.empty()) {
      continue;
    }
    std::uint8_t character = 0;
    const ShortNameFault fault = longNameFault(entry.longName, &character);
    if (fault != ShortNameFault::kNone) {
      CheckFinding& f = add(Problem::kBadLongName);
      f.path = entry.path;
      f.other = entry.longName;
      f.entry = static_cast<std::int32_t>(i);
      f.fault = fault;
      f.value = character;
    }
    const auto key = std::make_pair(entry.parent, upperAscii(entry.longName, false));
    const auto self = static_cast<std::int32_t>(i);
    const auto byShort = shortKeys.find(key);
    const auto byLong = longKeys.emplace(key, self);
    std::int32_t other = -1;
    bool longOther = false;
    if (byShort != shortKeys.end() && byShort->second != self) {
      other = byShort->second;
    } else if (!byLong.second) {
      other = byLong.first->second;
      longOther = true;
    }
    if (other >= 0) {
      CheckFinding& f = add(Problem::kLongNameTaken);
      f.path = entry.path;
      f.other = entries_[static_cast<std::size_t>(other)].path;
      f.entry = self;
      f.value = longOther ? 1 : 0;
    }
  }
  std::int32_t lost = 0;
  std::int32_t firstLost = -1;
  for (std::int32_t c = 2; c < l.clusters + 2; ++c) {
    const std::int32_t link = next(c);
    if (link != kFatFree && link != kFatBad && held_[static_cast<std::size_t>(c)] == 0) {
      if (lost++ == 0) {
        firstLost = c;
      }
    }
  }
  if (lost > 0) {
    CheckFinding& f = add(Problem::kLostClusters);
    f.cluster = firstLost;
    f.value = lost;
  }
  return findings;
}

std::uint32_t FatFileSystem::nameHash(std::int32_t directory, const std::uint8_t* key) const {
  std::uint8_t holder[4];
  d88::writeLe32(holder, static_cast<std::uint32_t>(directory));
  return hashBytes(hashBytes(kHashStart, holder, sizeof holder), key, 11);
}

void FatFileSystem::indexEntries() const {
  if (indexed_) {
    return;
  }
  std::size_t size = 64;
  while (size < 4 * (entries_.size() + 1)) {
    size *= 2;
  }
  byName_.assign(size, kUnusedSlot);
  byPath_.assign(size, kUnusedSlot);
  indexUsed_ = 0;
  indexed_ = true;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    indexEntry(static_cast<std::int32_t>(i));
  }
}

void FatFileSystem::indexEntry(std::int32_t index) const {
  if (!indexed_) {
    return;
  }
  // An entry takes at most one slot of each table: indexUsed_ is at least what either has
  // taken, and kept under half of them.
  if (2 * (indexUsed_ + 1) > byName_.size()) {
    indexed_ = false;
    return;
  }
  const FileEntry& entry = entries_[static_cast<std::size_t>(index)];
  const std::uint8_t* key = nodes_[static_cast<std::size_t>(index)].key;
  const bool byName =
      addIndexed(&byName_, nameHash(entry.parent, key), index, [&](std::int32_t other) {
        return entries_[static_cast<std::size_t>(other)].parent == entry.parent &&
               std::memcmp(nodes_[static_cast<std::size_t>(other)].key, key, 11) == 0;
      });
  const bool byPath = addIndexed(&byPath_, pathHash(entry.path), index, [&](std::int32_t other) {
    return samePathFolded(entries_[static_cast<std::size_t>(other)].path, entry.path);
  });
  indexUsed_ += byName || byPath ? 1 : 0;
}

void FatFileSystem::unindexEntry(std::int32_t index) const {
  if (!indexed_) {
    return;
  }
  const FileEntry& entry = entries_[static_cast<std::size_t>(index)];
  dropIndexed(&byName_, nameHash(entry.parent, nodes_[static_cast<std::size_t>(index)].key), index);
  dropIndexed(&byPath_, pathHash(entry.path), index);
}

std::int32_t FatFileSystem::entryAt(const std::string& path) const {
  indexEntries();
  return findIndexed(byPath_, pathHash(path), [&](std::int32_t index) {
    return samePathFolded(entries_[static_cast<std::size_t>(index)].path, path);
  });
}

std::int32_t FatFileSystem::child(std::int32_t directory, const std::uint8_t* name) const {
  indexEntries();
  std::uint8_t key[11];
  foldShortName(name, key);
  const std::int32_t found =
      findIndexed(byName_, nameHash(directory, key), [&](std::int32_t index) {
        return entries_[static_cast<std::size_t>(index)].parent == directory &&
               std::memcmp(nodes_[static_cast<std::size_t>(index)].key, key, 11) == 0;
      });
  return found >= 0 ? found : -2;
}

EditResult FatFileSystem::find(const std::string& path, std::int32_t* index) const {
  std::int32_t at = -1;
  std::size_t from = 0;
  while (from < path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) {
      slash = path.size();
    }
    const std::string part = path.substr(from, slash - from);
    from = slash + 1;
    if (at >= 0 && !entries_[static_cast<std::size_t>(at)].isDirectory()) {
      return refused(Refused::kNotDirectory, entries_[static_cast<std::size_t>(at)].path);
    }
    if (at >= 0 && !nodes_[static_cast<std::size_t>(at)].listed) {
      return refused(Refused::kDamaged, entries_[static_cast<std::size_t>(at)].path);
    }
    const ShortName name = makeShortName(part);
    const std::int32_t found = name.ok() ? child(at, name.bytes) : -2;
    if (found < -1) {
      return refused(Refused::kNotFound, path);
    }
    at = found;
  }
  *index = at;
  return EditResult();
}

EditResult FatFileSystem::writableDirectory(std::int32_t directory) const {
  if (directory < 0) {
    return EditResult();
  }
  const FileEntry& entry = entries_[static_cast<std::size_t>(directory)];
  if (!entry.isDirectory()) {
    return refused(Refused::kNotDirectory, entry.path);
  }
  const Node& node = nodes_[static_cast<std::size_t>(directory)];
  if (!node.listed || node.listing.fate != FileFate::kEmpty ||
      !chains_[static_cast<std::size_t>(directory)].clean()) {
    return refused(Refused::kDamaged, entry.path);
  }
  return EditResult();
}

EditResult FatFileSystem::placeName(std::int32_t holder, const std::string& name,
                                    const std::string& path, std::int32_t except, ShortName* stored,
                                    std::int32_t* existing) const {
  EditResult result = writableDirectory(holder);
  if (!result.ok()) {
    return result;
  }
  *stored = makeShortName(name);
  if (!stored->ok()) {
    EditResult bad = refused(Refused::kBadName, path);
    bad.fault = stored->fault;
    bad.character = stored->character;
    return bad;
  }
  const std::int32_t there = child(holder, stored->bytes);
  if (existing != nullptr) {
    *existing = there;
  } else if (there >= 0 && there != except) {
    return refused(Refused::kNameOnDisk, entries_[static_cast<std::size_t>(there)].path);
  }
  return EditResult();
}

EditResult FatFileSystem::allocate(std::int32_t count, std::vector<std::int32_t>* clusters) {
  clusters->clear();
  clusters->reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  std::int32_t free = 0;
  // The free clusters are counted whole only for a refusal, which says how many there are: a
  // put that finds its clusters stops there, so filling a disk doesn't pass every cluster for
  // every file.
  // No cluster before firstFree_ can be taken (see its comment): a disk filled file by file is
  // passed once, not once a file.
  std::int32_t c = firstFree_;
  for (; c < layout().clusters + 2 && static_cast<std::int32_t>(clusters->size()) < count; ++c) {
    if (next(c) != kFatFree || taken(c)) {
      continue;
    }
    bool writable = true;
    for (std::int32_t s = 0; s < layout().sectorsPerCluster; ++s) {
      const std::int32_t sector = layout().clusterSector(c) + s;
      writable = writable && sector < layout().totalSectors && volume_.writable(sector);
    }
    if (!writable) {
      continue;
    }
    ++free;
    if (static_cast<std::int32_t>(clusters->size()) < count) {
      clusters->push_back(c);
    }
  }
  if (static_cast<std::int32_t>(clusters->size()) < count) {
    // Short: the loop passed every cluster, and `free` counts them all.
    EditResult result = refused(Refused::kDiskFull);
    result.needed = count;
    result.free = free;
    clusters->clear();
    return result;
  }
  // Every cluster from firstFree_ to the last one taken is now in use or can't be taken.
  firstFree_ = c;
  for (std::size_t k = 0; k < clusters->size(); ++k) {
    const std::int32_t link = k + 1 < clusters->size() ? (*clusters)[k + 1] : kFatEnd;
    setLink((*clusters)[k], link);
  }
  return EditResult();
}

EditResult FatFileSystem::freeSlot(std::int32_t directory, std::int32_t* slot, std::int32_t count) {
  const std::int32_t slots = slotCount(directory);
  // The first run of `count` free slots one after another: a long name's parts lie just
  // before their entry. The slot that ends the directory hides every slot after it, whatever
  // they hold, so those are free too. Looked at, not written: the caller writes the slots it is
  // given through slotAt, and only the slot after the run taken here is written.
  const FatFileSystem& self = *this;
  // Long-name parts just before the slots taken were an old entry's: left live, the new entry
  // would take them on as its long name (when their checksum fits its 8.3 name).
  const auto clearStaleParts = [&](std::int32_t taken) {
    for (std::int32_t t = taken - 1; t >= 0; --t) {
      const std::uint8_t* before = self.slotAt(directory, t);
      if ((before[11] & 0x3F) != kLongNamePart || before[0] == kDeletedEntry) {
        break;
      }
      slotAt(directory, t)[0] = kDeletedEntry;
    }
  };
  std::int32_t run = 0;
  bool ended = false;
  // No slot before freeFrom is free (nor ends the directory): the run starts at or after it.
  const std::int32_t from = freeFromOf(directory);
  std::int32_t firstFree = slots;
  for (std::int32_t s = from; s < slots; ++s) {
    const std::uint8_t first = self.slotAt(directory, s)[0];
    ended = ended || first == kEndOfDirectory;
    run = ended || first == kDeletedEntry ? run + 1 : 0;
    if (run == 1 && firstFree == slots) {
      firstFree = s;
      freeFromOf(directory) = s;
    }
    if (run == count) {
      // Taking the end's slots must not bring back what lies after them: the slot after the
      // run ends the directory instead.
      if (ended && s + 1 < slots) {
        slotAt(directory, s + 1)[0] = kEndOfDirectory;
      }
      clearStaleParts(s - count + 1);
      *slot = s - count + 1;
      return EditResult();
    }
  }
  if (firstFree == slots) {
    freeFromOf(directory) = slots;
  }
  if (directory < 0) {
    return refused(Refused::kDirectoryFull);
  }
  // The free slots at the end, and as many clusters after them as the rest need.
  const std::int32_t perCluster = layout().clusterBytes() / kFatEntryBytes;
  const std::int32_t more = (count - run + perCluster - 1) / perCluster;
  std::vector<std::int32_t> grown;
  EditResult result = allocate(more, &grown);
  if (!result.ok()) {
    return result;
  }
  Node& node = nodes_[static_cast<std::size_t>(directory)];
  Chain& chain = chains_[static_cast<std::size_t>(directory)];
  setLink(chain.clusters.back(), grown[0]);
  chain.value = kFatEnd;
  for (const std::int32_t cluster : grown) {
    chain.clusters.push_back(cluster);
    held_[static_cast<std::size_t>(cluster)] = 1;
    for (std::int32_t s = 0; s < layout().sectorsPerCluster; ++s) {
      const std::int32_t sector = layout().clusterSector(cluster) + s;
      node.sectors.push_back(sector);
      std::memset(sectorsForWrite(sector, 1, true), 0,
                  static_cast<std::size_t>(layout().bytesPerSector));
    }
  }
  clearStaleParts(slots - run);
  *slot = slots - run;
  return EditResult();
}

std::vector<std::uint8_t> FatFileSystem::longNameParts(std::int32_t index) const {
  std::vector<std::uint8_t> parts;
  if (entries_[static_cast<std::size_t>(index)].longName.empty()) {
    return parts;
  }
  const Node& node = nodes_[static_cast<std::size_t>(index)];
  const std::int32_t directory = entries_[static_cast<std::size_t>(index)].parent;
  for (std::int32_t s = node.firstSlot; s < node.slot; ++s) {
    const std::uint8_t* part = slotAt(directory, s);
    parts.insert(parts.end(), part, part + kFatEntryBytes);
  }
  return parts;
}

void FatFileSystem::writeEntry(std::int32_t directory, std::int32_t slot,
                               const std::vector<std::uint8_t>& parts, const std::uint8_t* entry) {
  // Each part carries the checksum of the name bytes it belongs to: those of `entry`.
  const std::uint8_t checksum = longNameChecksum(entry);
  const std::int32_t count = static_cast<std::int32_t>(parts.size()) / kFatEntryBytes;
  for (std::int32_t k = 0; k < count; ++k) {
    std::uint8_t* part = slotAt(directory, slot + k);
    std::memcpy(part, parts.data() + static_cast<std::size_t>(k * kFatEntryBytes), kFatEntryBytes);
    part[13] = checksum;
  }
  std::memcpy(slotAt(directory, slot + count), entry, kFatEntryBytes);
}

void FatFileSystem::freeChain(std::int32_t index) {
  for (std::int32_t c : chains_[static_cast<std::size_t>(index)].clusters) {
    setLink(c, kFatFree);
  }
}

void FatFileSystem::markDeleted(std::int32_t index) {
  const Node& node = nodes_[static_cast<std::size_t>(index)];
  const std::int32_t directory = entries_[static_cast<std::size_t>(index)].parent;
  for (std::int32_t s = node.firstSlot; s <= node.slot; ++s) {
    slotAt(directory, s)[0] = kDeletedEntry;
  }
}

EditResult FatFileSystem::removeEntry(std::int32_t index, bool recursive) {
  const FileEntry& entry = entries_[static_cast<std::size_t>(index)];
  if (!chains_[static_cast<std::size_t>(index)].clean()) {
    return refused(Refused::kDamaged, entry.path);
  }
  if (entry.isDirectory()) {
    // What a damaged directory holds past its bad sector can't be known, nor freed.
    if (!nodes_[static_cast<std::size_t>(index)].listed ||
        nodes_[static_cast<std::size_t>(index)].listing.fate != FileFate::kEmpty) {
      return refused(Refused::kDamaged, entry.path);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].parent != index) {
        continue;
      }
      if (!recursive) {
        return refused(Refused::kNotEmpty, entry.path);
      }
      // The entries inside go with the directory's clusters: only their chains are freed.
      EditResult inner = removeEntry(static_cast<std::int32_t>(i), true);
      if (!inner.ok()) {
        return inner;
      }
    }
  }
  freeChain(index);
  markDeleted(index);
  return EditResult();
}

template <typename Change>
EditResult FatFileSystem::edit(Change change) {
  if (!fatsAgree_) {
    return refused(Refused::kFatsDiffer);
  }
  if (unsound_ >= 0) {
    EditResult result = refused(Refused::kUnsoundSector);
    result.sector = unsound_;
    return result;
  }
  const FatLayout& l = layout();
  editing_ = true;
  fatKept_ = false;
  relist_ = false;
  kept_.clear();
  keptAt_.clear();
  keptBytes_.clear();
  std::uint8_t buffer[kMaxSectorBytes];
  EditResult result = change();
  const std::size_t size = static_cast<std::size_t>(l.bytesPerSector);
  if (result.ok()) {
    const std::size_t bytes = static_cast<std::size_t>(l.fatSectors) * size;
    for (std::int32_t copy = 1; copy < l.fatCount; ++copy) {
      std::memcpy(sectorsForWrite(l.fatStart(copy), l.fatSectors), fat(), bytes);
    }
    // Every sector the edit changed must be one that can be written whole, in the order of
    // the sectors, so that the refusal names the first.
    std::vector<std::int32_t> order(kept_.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      order[k] = static_cast<std::int32_t>(k);
    }
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      return kept_[static_cast<std::size_t>(a)] < kept_[static_cast<std::size_t>(b)];
    });
    for (const std::int32_t k : order) {
      const std::int32_t s = kept_[static_cast<std::size_t>(k)];
      // A writable sector may take any bytes: only the others are compared.
      if (volume_.writable(s)) {
        continue;
      }
      if (std::memcmp(volume_.sectors(s, 1),
                      savedSector(s, keptAt_[static_cast<std::size_t>(k)], keptBytes_, buffer),
                      size) != 0) {
        result = refused(Refused::kUnsoundSector);
        result.sector = s;
        break;
      }
    }
  }
  if (!result.ok()) {
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      std::memcpy(volume_.sectors(kept_[k], 1),
                  savedSector(kept_[k], keptAt_[k], keptBytes_, buffer), size);
    }
  }
  for (const std::int32_t s : kept_) {
    isKept_[static_cast<std::size_t>(s)] = 0;
  }
  editing_ = false;
  fatKept_ = false;
  // An edit that kept the listing up to date as it went needs no scan; one undone, or one the
  // listing can't follow step by step, is listed again from the bytes.
  if (!result.ok() || relist_) {
    scan();
  }
  return result;
}

EditResult FatFileSystem::put(const std::string& directory, const std::string& name,
                              const std::uint8_t* data, std::int64_t size, const FileStamp& stamp,
                              bool replace) {
  return edit([&]() -> EditResult {
    std::int32_t holder = -1;
    EditResult result = find(directory, &holder);
    if (!result.ok()) {
      return result;
    }
    const std::string path = directory.empty() ? name : directory + "/" + name;
    ShortName stored;
    std::int32_t existing = -1;
    result = placeName(holder, name, path, -1, &stored, &existing);
    if (!result.ok()) {
      return result;
    }
    const std::int64_t clusterBytes = layout().clusterBytes();
    if (size < 0 || size > static_cast<std::int64_t>(layout().clusters) * clusterBytes) {
      return refused(Refused::kTooLarge, path);
    }
    // A replaced file keeps its long name: the new entry has the same 8.3 name, which the
    // long name's parts are bound to.
    std::vector<std::uint8_t> parts;
    if (existing >= 0) {
      parts = longNameParts(existing);
      if (entries_[static_cast<std::size_t>(existing)].isDirectory()) {
        return refused(Refused::kIsDirectory, entries_[static_cast<std::size_t>(existing)].path);
      }
      if (!replace) {
        return refused(Refused::kNameOnDisk, entries_[static_cast<std::size_t>(existing)].path);
      }
      result = removeEntry(existing, false);
      if (!result.ok()) {
        return result;
      }
      // The freed clusters are free for the new bytes: the chains are counted again.
      scan();
      relist_ = true;
      holder = -1;
      result = find(directory, &holder);
      if (!result.ok()) {
        return result;
      }
    }
    std::int32_t slot = 0;
    result = freeSlot(holder, &slot, static_cast<std::int32_t>(parts.size()) / kFatEntryBytes + 1);
    if (!result.ok()) {
      result.path = directory;
      return result;
    }
    const std::uint8_t wasFirst = static_cast<const FatFileSystem*>(this)->slotAt(holder, slot)[0];
    const std::int32_t count = static_cast<std::int32_t>((size + clusterBytes - 1) / clusterBytes);
    std::vector<std::int32_t> clusters;
    result = allocate(count, &clusters);
    if (!result.ok()) {
      result.path = path;
      return result;
    }
    for (std::size_t k = 0; k < clusters.size(); ++k) {
      std::uint8_t* into =
          sectorsForWrite(layout().clusterSector(clusters[k]), layout().sectorsPerCluster, true);
      const std::int64_t at = static_cast<std::int64_t>(k) * clusterBytes;
      const std::int64_t part = size - at < clusterBytes ? size - at : clusterBytes;
      std::memcpy(into, data + at, static_cast<std::size_t>(part));
      std::memset(into + part, 0, static_cast<std::size_t>(clusterBytes - part));
    }
    std::uint8_t entry[kFatEntryBytes] = {};
    std::memcpy(entry, stored.bytes, 11);
    entry[11] = FileAttributes::kArchive;
    entry[12] = stored.caseBits;
    setEntryStamp(stamp, entry);
    d88::writeLe16(entry + 26, static_cast<std::uint16_t>(clusters.empty() ? 0 : clusters[0]));
    d88::writeLe32(entry + 28, static_cast<std::uint32_t>(size));
    writeEntry(holder, slot, parts, entry);
    // The entry lies after its long name's parts (a replaced file's, which is listed again).
    const std::int32_t at = slot + static_cast<std::int32_t>(parts.size()) / kFatEntryBytes;
    if (!relist_ && !listPut(holder, at, wasFirst, clusters)) {
      relist_ = true;
    }
    return EditResult();
  });
}

EditResult FatFileSystem::remove(const std::string& path, bool recursive) {
  return edit([&]() -> EditResult {
    std::int32_t index = -1;
    EditResult result = find(path, &index);
    if (!result.ok()) {
      return result;
    }
    if (index < 0) {
      return refused(Refused::kNotFound, path);
    }
    result = writableDirectory(entries_[static_cast<std::size_t>(index)].parent);
    if (!result.ok()) {
      return result;
    }
    result = removeEntry(index, recursive);
    if (result.ok()) {
      unlist(index);
    }
    return result;
  });
}

EditResult FatFileSystem::rename(const std::string& from, const std::string& to) {
  return edit([&]() -> EditResult {
    // A rename may move a tree and change every path in it: it is listed again.
    relist_ = true;
    std::int32_t index = -1;
    EditResult result = find(from, &index);
    if (!result.ok()) {
      return result;
    }
    if (index < 0) {
      return refused(Refused::kNotFound, from);
    }
    std::string directory;
    std::string name;
    splitPath(to, &directory, &name);
    std::int32_t holder = -1;
    result = find(directory, &holder);
    if (!result.ok()) {
      return result;
    }
    const std::int32_t oldHolder = entries_[static_cast<std::size_t>(index)].parent;
    result = writableDirectory(oldHolder);
    if (!result.ok()) {
      return result;
    }
    // The entry's own name is no obstacle: a rename may change only the case of its letters.
    ShortName stored;
    result = placeName(holder, name, to, index, &stored, nullptr);
    if (!result.ok()) {
      return result;
    }
    const bool directoryMoved = entries_[static_cast<std::size_t>(index)].isDirectory();
    if (directoryMoved) {
      if (!chains_[static_cast<std::size_t>(index)].clean()) {
        return refused(Refused::kDamaged, from);
      }
      for (std::int32_t at = holder; at >= 0; at = entries_[static_cast<std::size_t>(at)].parent) {
        if (at == index) {
          return refused(Refused::kIntoItself, to);
        }
      }
    }
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    std::uint8_t moved[kFatEntryBytes];
    std::memcpy(moved, slotAt(oldHolder, node.slot), kFatEntryBytes);
    // The long name goes with its 8.3 name. A new 8.3 name can't keep it: its parts' checksum
    // is of the old name, and a long name left to stand for another would hide the new one.
    // Names match case-blind: a lower-case stored name renamed to its own name in capitals (or
    // moved under its own name) is the same name, and its parts are written again, bound by
    // their checksum to the new bytes.
    const bool sameName = shortNamesMatch(moved, stored.bytes);
    const bool newBytes = !sameShortName(moved, stored.bytes);
    const std::vector<std::uint8_t> parts =
        sameName ? longNameParts(index) : std::vector<std::uint8_t>();
    EditResult done;
    if (!sameName) {
      done.droppedLongName = entries_[static_cast<std::size_t>(index)].longName;
    }
    std::memcpy(moved, stored.bytes, 11);
    moved[12] = static_cast<std::uint8_t>((moved[12] & ~0x18) | stored.caseBits);
    // Renamed in place, the entry keeps its slot, and a long name its parts' slots.
    std::int32_t slot = node.slot;
    if (holder != oldHolder || !sameName) {
      markDeleted(index);
    }
    if (holder != oldHolder) {
      result =
          freeSlot(holder, &slot, static_cast<std::int32_t>(parts.size()) / kFatEntryBytes + 1);
      if (!result.ok()) {
        result.path = directory;
        return result;
      }
    }
    const bool partsAgain = holder == oldHolder && sameName && newBytes && !parts.empty();
    if (partsAgain) {
      slot = node.firstSlot;
    }
    writeEntry(holder, slot,
               holder != oldHolder || partsAgain ? parts : std::vector<std::uint8_t>(), moved);
    // A rename in place is listed from its slot; one whose long name's parts were written again
    // is listed again from the bytes, as every other change of place is.
    if (!directoryMoved && holder == oldHolder && !partsAgain && listRenamed(index, sameName)) {
      relist_ = false;
    }
    if (directoryMoved && holder != oldHolder) {
      // Its ".." names the directory that now holds it (0 for the root).
      const std::int32_t parentCluster =
          holder < 0 ? 0 : entries_[static_cast<std::size_t>(holder)].start.cluster;
      const std::int32_t slots =
          static_cast<std::int32_t>(node.sectors.size()) * layout().bytesPerSector / kFatEntryBytes;
      for (std::int32_t s = 0; s < slots; ++s) {
        std::uint8_t* entry = slotAt(index, s);
        if (entry[0] == kEndOfDirectory) {
          break;
        }
        if (std::memcmp(entry, "..         ", 11) == 0) {
          d88::writeLe16(entry + 26, static_cast<std::uint16_t>(parentCluster));
          break;
        }
      }
    }
    return done;
  });
}

EditResult FatFileSystem::makeDirectory(const std::string& path, const FileStamp& stamp) {
  return edit([&]() -> EditResult {
    relist_ = true;
    std::string directory;
    std::string name;
    splitPath(path, &directory, &name);
    std::int32_t holder = -1;
    EditResult result = find(directory, &holder);
    if (!result.ok()) {
      return result;
    }
    ShortName stored;
    result = placeName(holder, name, path, -1, &stored, nullptr);
    if (!result.ok()) {
      return result;
    }
    std::int32_t slot = 0;
    result = freeSlot(holder, &slot);
    if (!result.ok()) {
      result.path = directory;
      return result;
    }
    std::vector<std::int32_t> clusters;
    result = allocate(1, &clusters);
    if (!result.ok()) {
      result.path = path;
      return result;
    }
    const std::int32_t cluster = clusters[0];
    std::uint8_t* area =
        sectorsForWrite(layout().clusterSector(cluster), layout().sectorsPerCluster, true);
    std::memset(area, 0, static_cast<std::size_t>(layout().clusterBytes()));
    const std::int32_t parentCluster =
        holder < 0 ? 0 : entries_[static_cast<std::size_t>(holder)].start.cluster;
    const char* dots[2] = {".          ", "..         "};
    const std::int32_t dotClusters[2] = {cluster, parentCluster};
    for (std::int32_t k = 0; k < 2; ++k) {
      std::uint8_t* dot = area + k * kFatEntryBytes;
      std::memcpy(dot, dots[k], 11);
      dot[11] = kDirectory;
      setEntryStamp(stamp, dot);
      d88::writeLe16(dot + 26, static_cast<std::uint16_t>(dotClusters[k]));
    }
    std::uint8_t* entry = slotAt(holder, slot);
    std::memset(entry, 0, kFatEntryBytes);
    std::memcpy(entry, stored.bytes, 11);
    entry[11] = kDirectory;
    entry[12] = stored.caseBits;
    setEntryStamp(stamp, entry);
    d88::writeLe16(entry + 26, static_cast<std::uint16_t>(cluster));
    return EditResult();
  });
}

bool FatFileSystem::changed() const {
  const std::size_t size = static_cast<std::size_t>(layout().bytesPerSector);
  std::uint8_t buffer[kMaxSectorBytes];
  for (std::size_t k = 0; k < written_.size(); ++k) {
    if (std::memcmp(volume_.sectors(written_[k], 1),
                    savedSector(written_[k], diskAt_[k], diskBytes_, buffer), size) != 0) {
      return true;
    }
  }
  return false;
}

EditResult FatFileSystem::commit() {
  const FatLayout& l = layout();
  const std::size_t size = static_cast<std::size_t>(l.bytesPerSector);
  // Only a sector an edit wrote can differ from the disk; they are written in order.
  std::vector<std::size_t> order(written_.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    order[k] = k;
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return written_[a] < written_[b]; });
  std::uint8_t buffer[kMaxSectorBytes];
  for (const std::size_t k : order) {
    const std::int32_t s = written_[k];
    const std::uint8_t* now = volume_.sectors(s, 1);
    // A sector kept as the disk has it is compared and written only where it differs. One
    // that holds the disk's bytes only on the disk (a writable sector, nearly always a put's
    // cluster, which differs) is written as it is: the same bytes written again leave the
    // image as it was, and reading it back to compare would search its track a second time.
    if (diskAt_[k] >= 0 &&
        std::memcmp(now, savedSector(s, diskAt_[k], diskBytes_, buffer), size) == 0) {
      continue;
    }
    // Each edit checked the sectors it wrote; a sector changed that can't be written whole is
    // still never written, whatever changed it.
    if (!volume_.writable(s)) {
      EditResult result = refused(Refused::kUnsoundSector);
      result.sector = s;
      return result;
    }
    const SectorPlace place = placeOf(l, s);
    const SectorWrite write = access_.writeSector(place.track, place.c, place.h, place.r,
                                                  l.sizeCode, now, l.bytesPerSector);
    if (!write.ok()) {
      EditResult result = refused(Refused::kWriteFailed);
      result.sector = s;
      result.error = write.error != 0 ? write.error : write.refused;
      return result;
    }
    if (diskAt_[k] >= 0) {
      std::memcpy(diskBytes_.data() + static_cast<std::size_t>(diskAt_[k]) * size, now, size);
    }
  }
  return EditResult();
}

namespace {

// The index of the entry at `path` whatever the case of its ASCII letters, as put() finds a
// name; -1 for none.
std::int32_t entryAtPath(const std::vector<FileEntry>& entries, const std::string& path) {
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& at = entries[i].path;
    bool same = at.size() == path.size();
    for (std::size_t k = 0; same && k < at.size(); ++k) {
      same = upper(at[k]) == upper(path[k]);
    }
    if (same) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

}  // namespace

EditResult FatFileSystem::removeAt(std::int32_t index, bool recursive) {
  if (index < 0 || index >= static_cast<std::int32_t>(entries_.size())) {
    return refused(Refused::kNotFound, std::string());
  }
  // A copy: the edit changes the listing the path lies in.
  const std::string path = entries_[static_cast<std::size_t>(index)].path;
  return remove(path, recursive);
}

EditResult FatFileSystem::renameAt(std::int32_t index, const std::string& to) {
  if (index < 0 || index >= static_cast<std::int32_t>(entries_.size())) {
    return refused(Refused::kNotFound, std::string());
  }
  // A copy: the edit changes the listing the path lies in.
  const std::string from = entries_[static_cast<std::size_t>(index)].path;
  return rename(from, to);
}

std::vector<std::uint8_t> FatFileSystem::entryBytes(std::int32_t index) const {
  static_cast<void>(index);
  return std::vector<std::uint8_t>();
}

FileStamp FatFileSystem::stampFor(const FileStamp& local, int* moved) const {
  StampRange range = StampRange::kInside;
  const FileStamp stamp =
      dosStamp(local.year, local.month, local.day, local.hour, local.minute, local.second, &range);
  *moved = range == StampRange::kBefore ? -1 : range == StampRange::kAfter ? 1 : 0;
  return *moved == 0 ? local : stamp;
}

EditResult FatFileSystem::putFiles(const std::string& directory, const std::vector<PutItem>& files,
                                   const PutChoices& choices, std::vector<PutOutcome>* outcomes) {
  outcomes->clear();
  // Two files of one name (in any case, as names are found) would leave the second over the
  // first, or keep the first as though it had been there: the list is refused whole, first.
  std::unordered_set<std::string> named;
  for (const PutItem& file : files) {
    if (!named.insert(upperAscii(file.name, false)).second) {
      EditResult twice;
      twice.what = Refused::kNamedTwice;
      twice.path = directory.empty() ? file.name : directory + "/" + file.name;
      return twice;
    }
  }
  for (const PutItem& file : files) {
    const std::string path = directory.empty() ? file.name : directory + "/" + file.name;
    const std::int32_t there = entryAtPath(entries_, path);
    PutOutcome outcome;
    if (there >= 0 && choices.keep) {
      outcome.how = PutOutcome::How::kKept;
      outcome.entry = entries_[static_cast<std::size_t>(there)];
      outcome.listed = true;
      outcomes->push_back(std::move(outcome));
      continue;
    }
    const EditResult result =
        put(directory, file.name, file.data, file.size, file.stamp, choices.replace);
    if (!result.ok()) {
      return result;
    }
    outcome.how = there >= 0 ? PutOutcome::How::kReplaced : PutOutcome::How::kNew;
    const std::int32_t at = entryAtPath(entries_, path);
    outcome.listed = at >= 0;
    if (outcome.listed) {
      outcome.entry = entries_[static_cast<std::size_t>(at)];
    } else {
      outcome.entry.path = path;
    }
    outcomes->push_back(std::move(outcome));
  }
  return EditResult();
}
