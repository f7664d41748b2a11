// SPDX-License-Identifier: MIT
#include "filesystem/fat/fat_volume.h"

#include <algorithm>

#include "diskimage/d88_format.h"

namespace {

constexpr std::int32_t kMaxSectorBytes = 1024;
constexpr std::int32_t kMaxFat12Clusters = 4084;

bool fullRead(SectorAccess& access, std::int32_t track, std::int32_t c, std::int32_t h,
              std::int32_t r, std::int32_t n, std::uint8_t* buffer) {
  const std::int32_t size = 128 << n;
  return access.readSector(track, c, h, r, n, buffer, size) == size;
}

bool powerOfTwo(std::int32_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}

// What the disk's records say, found by reading: the size code and sector count of track 0, its
// sides, and how many tracks from 0 on hold their first sector.
struct RecordShape {
  std::int32_t sizeCode = -1;
  std::int32_t sectorsPerTrack = 0;
  std::int32_t heads = 0;  // 0 when track index 1 doesn't say
  std::int32_t tracks = 0;
};

RecordShape shapeOf(SectorAccess& access) {
  RecordShape shape;
  std::uint8_t buffer[kMaxSectorBytes];
  for (std::int32_t n = 0; n <= 3 && shape.sizeCode < 0; ++n) {
    if (fullRead(access, 0, 0, 0, 1, n, buffer)) {
      shape.sizeCode = n;
    }
  }
  if (shape.sizeCode < 0) {
    return shape;
  }
  const std::int32_t n = shape.sizeCode;
  // The highest sector number on the first two tracks: a sector missing among them leaves the
  // count as it is. No sector numbered above every record those tracks list can be read, and
  // each search for one walks the track: the search starts at the highest listed.
  std::int32_t highest = 255;
  {
    d88::TrackRecord listing[256];
    std::int32_t listed = 0;
    for (std::int32_t t = 0; t < 2 && listed >= 0; ++t) {
      const RecordListing got = access.trackRecords(t, listing, 256);
      if (got.error != 0 || got.count >= 256) {
        listed = -1;
        break;
      }
      for (std::int32_t k = 0; k < got.count; ++k) {
        listed = std::max(listed, static_cast<std::int32_t>(listing[k].r));
      }
    }
    if (listed >= 0) {
      highest = listed;
    }
  }
  for (std::int32_t r = highest; r >= 1 && shape.sectorsPerTrack == 0; --r) {
    if (fullRead(access, 0, 0, 0, r, n, buffer) || fullRead(access, 1, 0, 1, r, n, buffer) ||
        fullRead(access, 1, 1, 0, r, n, buffer)) {
      shape.sectorsPerTrack = r;
    }
  }
  const std::int32_t last = shape.sectorsPerTrack;
  for (std::int32_t r = 1; r <= last && shape.heads == 0; ++r) {
    if (fullRead(access, 1, 0, 1, r, n, buffer)) {
      shape.heads = 2;
    } else if (fullRead(access, 1, 1, 0, r, n, buffer)) {
      shape.heads = 1;
    }
  }
  // The tracks: up to the last that holds its first or last sector.
  const std::int32_t heads = shape.heads == 0 ? 2 : shape.heads;
  for (std::int32_t t = d88::ImageHeader::kTrackCount - 1; t >= 0 && shape.tracks == 0; --t) {
    if (fullRead(access, t, t / heads, t % heads, 1, n, buffer) ||
        fullRead(access, t, t / heads, t % heads, last, n, buffer)) {
      shape.tracks = t + 1;
    }
  }
  return shape;
}

// The layouts MS-DOS gave disks it formatted without a parameter block, told by the media byte
// together with the records.
struct MediaLayout {
  std::uint8_t media;
  std::int32_t bytesPerSector;
  std::int32_t sectorsPerTrack;
  std::int32_t heads;
  std::int32_t sectorsPerCluster;
  std::int32_t fatSectors;
  std::int32_t rootEntries;
  std::int32_t totalSectors;
};

constexpr MediaLayout kMediaLayouts[] = {
    {0xFE, 1024, 8, 2, 1, 2, 192, 1232},  // 2HD, 77 cylinders
    {0xFE, 512, 8, 1, 1, 1, 64, 320},     // 160 KB
    {0xFF, 512, 8, 2, 2, 1, 112, 640},    // 320 KB
    {0xFC, 512, 9, 1, 1, 2, 64, 360},     // 180 KB
    {0xFD, 512, 9, 2, 2, 2, 112, 720},    // 360 KB
    {0xFB, 512, 8, 2, 2, 2, 112, 1280},   // 640 KB
    {0xF9, 512, 9, 2, 2, 3, 112, 1440},   // 720 KB
    {0xF9, 512, 15, 2, 1, 7, 224, 2400},  // 1.2 MB
    {0xF0, 512, 18, 2, 1, 9, 224, 2880},  // 1.44 MB
};

// The clusters the FAT can hold entries for, and the data area's, into `*layout`; false when
// there is no data area or too many clusters for FAT12.
bool countClusters(FatLayout* layout) {
  const std::int64_t data = static_cast<std::int64_t>(layout->totalSectors) - layout->dataStart();
  if (data < layout->sectorsPerCluster) {
    return false;
  }
  const std::int64_t clusters = data / layout->sectorsPerCluster;
  if (clusters > kMaxFat12Clusters) {
    return false;
  }
  layout->dataClusters = static_cast<std::int32_t>(clusters);
  // Each entry takes a byte and a half; entries 0 and 1 hold the media byte and an end mark.
  const std::int64_t entries =
      static_cast<std::int64_t>(layout->fatSectors) * layout->bytesPerSector * 2 / 3;
  layout->clusters = static_cast<std::int32_t>(clusters < entries - 2 ? clusters : entries - 2);
  return layout->clusters >= 1;
}

// The volume of the parameter block `boot` into `*out`; false when it disagrees with itself or
// the records. With `anyTotal` a total the disk can't hold is no refusal: the caller wants only
// the block's own fields.
bool fromBootSector(const std::uint8_t* boot, const RecordShape& shape, bool anyTotal,
                    FatLayout* out) {
  FatLayout layout;
  layout.sizeCode = shape.sizeCode;
  layout.bytesPerSector = d88::readLe16(boot + 11);
  if (layout.bytesPerSector != 128 << shape.sizeCode || layout.bytesPerSector > kMaxSectorBytes) {
    return false;
  }
  layout.sectorsPerCluster = boot[13];
  layout.reservedSectors = d88::readLe16(boot + 14);
  layout.fatCount = boot[16];
  layout.rootEntries = d88::readLe16(boot + 17);
  layout.totalSectors = d88::readLe16(boot + 19);
  if (layout.totalSectors == 0) {
    const std::uint32_t large = d88::readLe32(boot + 32);
    layout.totalSectors = large > 0x7FFFFFFFu ? -1 : static_cast<std::int32_t>(large);
  }
  layout.media = boot[21];
  layout.fatSectors = d88::readLe16(boot + 22);
  layout.bootSectorsPerTrack = d88::readLe16(boot + 24);
  layout.bootHeads = d88::readLe16(boot + 26);
  const std::int64_t held = static_cast<std::int64_t>(shape.tracks) * shape.sectorsPerTrack;
  if (!powerOfTwo(layout.sectorsPerCluster) || layout.reservedSectors < 1 || layout.fatCount < 1 ||
      layout.fatCount > 2 || layout.fatSectors < 1 || layout.rootEntries < 1 ||
      layout.rootEntries * 32 % layout.bytesPerSector != 0 || layout.totalSectors <= 0 ||
      (layout.totalSectors > held && !anyTotal)) {
    return false;
  }
  layout.sectorsPerTrack = shape.sectorsPerTrack;
  layout.heads = shape.heads != 0                                 ? shape.heads
                 : layout.bootHeads == 1 || layout.bootHeads == 2 ? layout.bootHeads
                                                                  : 2;
  layout.bootSector = true;
  layout.bootTotalSectors = layout.totalSectors;
  if (!countClusters(&layout)) {
    return false;
  }
  *out = layout;
  return true;
}

bool fromMediaByte(const std::uint8_t* fat, const RecordShape& shape, FatLayout* out) {
  if (fat[1] != 0xFF || fat[2] != 0xFF) {
    return false;
  }
  for (const MediaLayout& known : kMediaLayouts) {
    if (known.media != fat[0] || known.bytesPerSector != 128 << shape.sizeCode ||
        known.sectorsPerTrack != shape.sectorsPerTrack ||
        (shape.heads != 0 && shape.heads != known.heads) ||
        known.totalSectors > static_cast<std::int64_t>(shape.tracks) * shape.sectorsPerTrack) {
      continue;
    }
    FatLayout layout;
    layout.sizeCode = shape.sizeCode;
    layout.bytesPerSector = known.bytesPerSector;
    layout.sectorsPerCluster = known.sectorsPerCluster;
    layout.reservedSectors = 1;
    layout.fatCount = 2;
    layout.fatSectors = known.fatSectors;
    layout.rootEntries = known.rootEntries;
    layout.totalSectors = known.totalSectors;
    layout.media = known.media;
    layout.sectorsPerTrack = shape.sectorsPerTrack;
    layout.heads = known.heads;
    if (!countClusters(&layout)) {
      return false;
    }
    *out = layout;
    return true;
  }
  return false;
}

}  // namespace

SectorPlace placeOf(const FatLayout& layout, std::int32_t sector) {
  SectorPlace place;
  place.track = sector / layout.sectorsPerTrack;
  place.c = place.track / layout.heads;
  place.h = place.track % layout.heads;
  place.r = sector % layout.sectorsPerTrack + 1;
  return place;
}

namespace {

// Whether the disk whose first sector has size code `n` can be FAT at all, by what the two
// sectors the recognition reads first say without the disk's shape: a parameter block's sector
// size, cluster size, reserved sectors and FAT count, or a first FAT that starts with a known
// media byte of that sector size. A disk that is neither (every disk of the run file system) is
// not FAT whatever its shape, and finding the shape walks the first tracks hundreds of times.
bool mayBeFat(SectorAccess& access, std::int32_t n) {
  std::uint8_t sector[kMaxSectorBytes];
  const std::int32_t bytes = 128 << n;
  if (fullRead(access, 0, 0, 0, 1, n, sector) && d88::readLe16(sector + 11) == bytes &&
      bytes <= kMaxSectorBytes && powerOfTwo(sector[13]) && d88::readLe16(sector + 14) >= 1 &&
      sector[16] >= 1 && sector[16] <= 2) {
    return true;
  }
  if (!fullRead(access, 0, 0, 0, 2, n, sector) || sector[1] != 0xFF || sector[2] != 0xFF) {
    return false;
  }
  for (const MediaLayout& known : kMediaLayouts) {
    if (known.media == sector[0] && known.bytesPerSector == bytes) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool recognizeFat(SectorAccess& access, FatLayout* layout) {
  access.clearIoError();
  std::int32_t sizeCode = -1;
  std::uint8_t first[kMaxSectorBytes];
  for (std::int32_t n = 0; n <= 3 && sizeCode < 0; ++n) {
    if (fullRead(access, 0, 0, 0, 1, n, first)) {
      sizeCode = n;
    }
  }
  if (sizeCode < 0 || !mayBeFat(access, sizeCode)) {
    access.clearIoError();
    return false;
  }
  const RecordShape shape = shapeOf(access);
  if (shape.sizeCode < 0 || shape.sectorsPerTrack < 2) {
    access.clearIoError();
    return false;
  }
  std::uint8_t sector[kMaxSectorBytes];
  const bool bootRead = fullRead(access, 0, 0, 0, 1, shape.sizeCode, sector);
  FatLayout found;
  bool ok = bootRead && fromBootSector(sector, shape, false, &found);
  if (!ok) {
    // A parameter block whose total the disk can't hold: the volume is the one its media byte
    // names, and the check says what the block said (fsck.fat reads to the block's total, and
    // stops at the first sector past the disk).
    FatLayout block;
    const bool hasBlock = bootRead && fromBootSector(sector, shape, true, &block);
    std::uint8_t fat[kMaxSectorBytes];
    ok = fullRead(access, 0, 0, 0, 2, shape.sizeCode, fat) && fromMediaByte(fat, shape, &found);
    if (ok && hasBlock) {
      found.bootTotalSectors = block.totalSectors;
    }
  }
  if (ok) {
    found.diskSectors = shape.tracks * shape.sectorsPerTrack;
    for (const MediaLayout& known : kMediaLayouts) {
      if (known.media == found.media && known.bytesPerSector == found.bytesPerSector &&
          known.sectorsPerTrack == found.sectorsPerTrack && known.heads == found.heads) {
        found.standardSectors = known.totalSectors;
      }
    }
    *layout = found;
  }
  access.clearIoError();
  return ok;
}

FatVolume::FatVolume(SectorAccess& access, const FatLayout& layout)
    : access_(&access), layout_(layout) {
  const std::int32_t size = layout.bytesPerSector;
  const std::size_t total = static_cast<std::size_t>(layout.totalSectors);
  bytes_.resize(total * static_cast<std::size_t>(size));
  state_.assign(total, SectorState::kMissing);
  writable_.assign(total, 0);
  loaded_.assign(total, 1);
  // Read again later, the data area's sectors are read now into one track's room, for their
  // states; a stream is read once, whole.
  const bool later = access.heldFileSize() >= 0;
  loadedBelow_ = later ? std::min(layout.dataStart(), layout.totalSectors) : layout.totalSectors;
  std::vector<std::uint8_t> room(later ? static_cast<std::size_t>(layout.sectorsPerTrack) *
                                             static_cast<std::size_t>(size)
                                       : 0);

  // The records of every track, where the access lists them: for the status bytes, and for
  // which sectors a write may go to. A record's data reached from two track entries (tracks
  // that alias) would see a write to either, so such records are never written.
  // Every track's records in one row, track after track (`from` says where each starts), and
  // where their data lie, sorted, so that a record whose data another also reaches is told by a
  // search rather than a map of every record.
  std::vector<d88::TrackRecord> records;
  std::vector<std::size_t> from(d88::ImageHeader::kTrackCount + 1, 0);
  bool listed = true;
  std::vector<d88::TrackRecord> listing(1024);
  for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount && listed; ++t) {
    const RecordListing got =
        access.trackRecords(t, listing.data(), static_cast<std::int32_t>(listing.size()));
    if (got.error != 0) {
      listed = false;
      break;
    }
    records.insert(records.end(), listing.begin(), listing.begin() + got.count);
    from[static_cast<std::size_t>(t) + 1] = records.size();
  }
  std::vector<std::int64_t> reached;
  if (listed) {
    reached.reserve(records.size());
    for (const d88::TrackRecord& record : records) {
      reached.push_back(record.dataAt());
    }
    // Tracks laid out one after another in file order list their records in order already.
    if (!std::is_sorted(reached.begin(), reached.end())) {
      std::sort(reached.begin(), reached.end());
    }
  }
  // True when exactly one record's data start at `at`.
  const auto reachedOnce = [&reached](std::int64_t at) {
    const auto range = std::equal_range(reached.begin(), reached.end(), at);
    return range.second - range.first == 1;
  };

  // For the track the sectors are on, by sector number: the first record with the sector's ID
  // and how many have it, found in one pass over the track's records when its first sector
  // comes; a search of the track for each sector would pass its records once a sector.
  const std::int32_t perTrackIds = layout.sectorsPerTrack + 1;
  std::vector<const d88::TrackRecord*> firstWith(static_cast<std::size_t>(perTrackIds));
  std::vector<std::int32_t> withId(static_cast<std::size_t>(perTrackIds));
  std::int32_t mapped = -1;
  const auto mapTrack = [&](const SectorPlace& at) {
    std::fill(firstWith.begin(), firstWith.end(), nullptr);
    std::fill(withId.begin(), withId.end(), 0);
    const std::size_t track = static_cast<std::size_t>(at.track);
    for (std::size_t k = from[track]; k < from[track + 1]; ++k) {
      const d88::TrackRecord& record = records[k];
      if (record.c != at.c || record.h != at.h || record.n != layout.sizeCode ||
          record.r >= perTrackIds) {
        continue;
      }
      if (firstWith[record.r] == nullptr) {
        firstWith[record.r] = &record;
      }
      ++withId[record.r];
    }
    mapped = at.track;
  };

  access.clearIoError();
  // A track's sectors are read in one run where they can be (sector numbers 1 to 16, the most a
  // run steps through on one track): one walk of the track, where a search for each sector
  // walks it again. The sectors after a run breaks off, and every sector of a run that met an
  // I/O error, are read one by one.
  const std::int32_t perTrack = layout.sectorsPerTrack;
  std::int32_t runFrom = 0;
  std::int32_t runEnd = 0;
  for (std::int32_t l = 0; l < layout.totalSectors; ++l) {
    const SectorPlace at = placeOf(layout, l);
    const bool kept = !later || l < layout.dataStart();
    std::uint8_t* into =
        later ? room.data() + static_cast<std::size_t>(at.r - 1) * static_cast<std::size_t>(size)
              : bytesOf(l);
    if (at.r == 1 && perTrack <= 16) {
      const std::int32_t count = std::min(perTrack, layout.totalSectors - l);
      const std::int32_t run =
          access.readSectors(at.track, at.c, at.h, 1, layout.sizeCode, into, count * size);
      runFrom = l;
      runEnd = l + run / size;
      if (access.ioErrorNumber() != 0) {
        access.clearIoError();
        runEnd = l;
      }
    }
    const std::int32_t got =
        l >= runFrom && l < runEnd
            ? size
            : access.readSector(at.track, at.c, at.h, at.r, layout.sizeCode, into, size);
    SectorState state = got == size ? SectorState::kSound : SectorState::kMissing;
    if (access.ioErrorNumber() != 0) {
      if (ioError_ == 0) {
        ioError_ = access.ioErrorNumber();
      }
      access.clearIoError();
      state = SectorState::kReadError;
    }
    if (!listed || at.track >= d88::ImageHeader::kTrackCount) {
      if (state != SectorState::kSound) {
        std::fill(into, into + size, std::uint8_t{0});
      }
      state_[static_cast<std::size_t>(l)] = state;
      keep(l, into, kept);
      continue;
    }
    // The sector the search finds is the first record with the ID; a write needs it alone.
    if (mapped != at.track) {
      mapTrack(at);
    }
    const d88::TrackRecord* first = firstWith[static_cast<std::size_t>(at.r)];
    const std::int32_t same = withId[static_cast<std::size_t>(at.r)];
    if (state == SectorState::kSound && first != nullptr && first->status != 0) {
      state = SectorState::kBad;
    }
    if (state == SectorState::kSound && access.canWrite() && same == 1 && first->dataSize == size &&
        reachedOnce(first->dataAt())) {
      writable_[static_cast<std::size_t>(l)] = 1;
    }
    if (state != SectorState::kSound) {
      std::fill(into, into + size, std::uint8_t{0});
    }
    state_[static_cast<std::size_t>(l)] = state;
    keep(l, into, kept);
  }
}

void FatVolume::keep(std::int32_t sector, const std::uint8_t* read, bool kept) {
  std::uint8_t* into = bytesOf(sector);
  if (!kept) {
    loaded_[static_cast<std::size_t>(sector)] = 0;
  } else if (read != into) {
    std::copy(read, read + layout_.bytesPerSector, into);
  }
}

void FatVolume::load(std::int32_t first, std::int32_t count) const {
  const std::int32_t size = layout_.bytesPerSector;
  const std::int32_t end = std::min(first + count, layout_.totalSectors);
  for (std::int32_t s = std::max(first, 0); s < end; ++s) {
    if (loaded_[static_cast<std::size_t>(s)] != 0) {
      continue;
    }
    loaded_[static_cast<std::size_t>(s)] = 1;
    // The same record gives the same bytes: nothing but the commit writes the disk, and it
    // writes only sectors an edit wanted, read by then.
    std::uint8_t* into = bytesOf(s);
    std::int32_t got = 0;
    if (state_[static_cast<std::size_t>(s)] == SectorState::kSound) {
      const SectorPlace place = placeOf(layout_, s);
      got =
          access_->readSector(place.track, place.c, place.h, place.r, layout_.sizeCode, into, size);
      access_->clearIoError();
    }
    std::fill(into + (got > 0 ? got : 0), into + size, std::uint8_t{0});
  }
}

std::uint8_t* FatVolume::sectorsToOverwrite(std::int32_t first, std::int32_t count) {
  const std::int32_t end = std::min(first + count, layout_.totalSectors);
  for (std::int32_t s = std::max(first, 0); s < end; ++s) {
    loaded_[static_cast<std::size_t>(s)] = 1;
  }
  return bytesOf(first);
}
