// SPDX-License-Identifier: MIT
#include "view/disk_map.h"

#include <cstdio>

#include "filesystem/disk_image_access.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/fat/fat_table.h"
#include "filesystem/fat/fat_volume.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/directory_entry.h"
#include "filesystem/runs/layout.h"
#include "view/file_system_choice.h"

namespace {

// The colour of each kind of cell on a terminal, as SGR parameters: the files cycle through six
// backgrounds, so that neighbouring files differ. Damage is red, or bold on red or black.
const char* const kFileColours[] = {"42;30", "43;30", "46;30", "45;30", "102;30", "103;30"};

const char* colourOf(const DiskMap::Cell& cell) {
  switch (cell.state) {
    case DiskMap::State::kShort:
      return "41;97;1";
    case DiskMap::State::kMissing:
      return "40;91;1";
    case DiskMap::State::kUnsound:
      return "41;93;1";
    case DiskMap::State::kWhole:
      break;
  }
  switch (cell.holder) {
    case DiskMap::Holder::kSystem:
      return "47;30";
    case DiskMap::Holder::kDirectory:
      return "44;97";
    case DiskMap::Holder::kFile:
      return kFileColours[cell.file % 6];
    case DiskMap::Holder::kFat:
      return "104;30";
    case DiskMap::Holder::kBad:
      return "100;97";
    case DiskMap::Holder::kLost:
      return "101;30";
    case DiskMap::Holder::kShared:
      return "101;97;1";
    case DiskMap::Holder::kFree:
      break;
  }
  return "2";
}

}  // namespace

bool DiskMap::read(d88::DiskImage& image) {
  indexes_.clear();
  names_.clear();
  tracks_ = 0;
  DiskImageAccess access(image);
  // The map shows the file system the other views list: FAT when it is recognised, so that
  // d88info -f, -c and --map speak of the same disk.
  const FileSystemChoice choice = chooseFileSystem(access, FileSystemWanted::kFound);
  access.clearIoError();
  if (choice.kind == FileSystemKind::kFat) {
    const FatFileSystem fs(access, choice.fat);
    readFat(image, fs);
    return true;
  }
  return readRuns(image);
}

void DiskMap::name(std::int32_t index, const std::string& text) {
  indexes_.push_back(index);
  names_.push_back(text);
}

bool DiskMap::readRuns(d88::DiskImage& image) {
  kind_ = FileSystemKind::kRuns;
  sectors_ = kLastSector;
  cells_.assign(static_cast<std::size_t>(d88::ImageHeader::kTrackCount * kLastSector), Cell());
  sector_.resize(kSectorBytes);
  std::vector<std::uint8_t> directory(kDirectoryBytes);
  const bool read = readDirectory(image, directory.data());
  std::vector<DirectoryEntry> entries;
  DirectoryEntry e;
  // A full directory has no entry that ends it: the 128th slot is the last there is.
  for (std::int32_t i = 0; read && i < kDirectoryEntries && directoryEntry(directory.data(), i, &e);
       ++i) {
    entries.push_back(e);
    name(e.index, e.name);
  }
  // The tracks the image holds, and those its files reach: a run into tracks the image lacks is
  // damage to be seen.
  for (std::int32_t track = 0; track < d88::ImageHeader::kTrackCount; ++track) {
    if (image.trackPresent(track)) {
      tracks_ = track + 1;
    }
  }
  for (const DirectoryEntry& entry : entries) {
    const std::int32_t count = (entry.size + kSectorBytes - 1) / kSectorBytes;
    RunSector s = runSector(entry.track, entry.sector);
    for (std::int32_t k = 0; k < count && s.track < d88::ImageHeader::kTrackCount; ++k) {
      if (s.r >= kFirstSector && s.r <= kLastSector) {
        Cell& cell = cells_[static_cast<std::size_t>(s.track * kLastSector + s.r - 1)];
        if (cell.file < 0) {
          cell.file = entry.index;
        }
        if (s.track + 1 > tracks_) {
          tracks_ = s.track + 1;
        }
      }
      s = nextRunSector(s);
    }
  }
  if (tracks_ < kFirstDataTrack) {
    tracks_ = kFirstDataTrack;
  }
  for (std::int32_t track = 0; track < tracks_; ++track) {
    for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
      Cell& cell = cells_[static_cast<std::size_t>(track * kLastSector + r - 1)];
      const RunSector s = runSector(track, r);
      const std::int32_t got =
          image.readSector(track, s.c, s.h, s.r, s.n, sector_.data(), kSectorBytes);
      cell.state = got == kSectorBytes ? State::kWhole : got > 0 ? State::kShort : State::kMissing;
      if (track == 0) {
        cell.holder = Holder::kSystem;
      } else if (track == kDirectoryTrack) {
        cell.holder = Holder::kDirectory;
      } else {
        cell.holder = cell.file >= 0 ? Holder::kFile : Holder::kFree;
      }
    }
  }
  return read;
}

void DiskMap::readFat(d88::DiskImage& image, const FatFileSystem& fs) {
  kind_ = FileSystemKind::kFat;
  const FatLayout& l = fs.layout();
  sectors_ = l.sectorsPerTrack;
  tracks_ = (l.totalSectors + sectors_ - 1) / sectors_;
  cells_.assign(static_cast<std::size_t>(tracks_ * sectors_), Cell());
  sector_.resize(static_cast<std::size_t>(l.bytesPerSector));

  // Each cluster's holders, from the chains as the file system walks them: the first entry whose
  // chain holds it, and a second one when two chains meet there (a cross-link).
  const std::size_t clusters = static_cast<std::size_t>(l.clusters) + 2;
  std::vector<std::int32_t> owner(clusters, -1);
  std::vector<std::int32_t> other(clusters, -1);
  const std::int32_t entries = static_cast<std::int32_t>(fs.entries().size());
  for (std::int32_t i = 0; i < entries; ++i) {
    const std::vector<std::int32_t>& chain = fs.clustersOf(i);
    if (!chain.empty()) {
      name(i, fs.entries()[static_cast<std::size_t>(i)].path);
    }
    for (std::int32_t c : chain) {
      const std::size_t at = static_cast<std::size_t>(c);
      if (owner[at] < 0) {
        owner[at] = i;
      } else if (owner[at] != i && other[at] < 0) {
        other[at] = i;
      }
    }
  }

  for (std::int32_t logical = 0; logical < tracks_ * sectors_; ++logical) {
    Cell& cell = cells_[static_cast<std::size_t>(logical)];
    if (logical < l.reservedSectors) {
      cell.holder = Holder::kSystem;
    } else if (logical < l.rootStart()) {
      cell.holder = Holder::kFat;
    } else if (logical < l.dataStart()) {
      cell.holder = Holder::kDirectory;
    } else {
      // Sectors past the clusters the FAT has entries for can hold nothing: free.
      const std::int32_t c = (logical - l.dataStart()) / l.sectorsPerCluster + 2;
      if (logical < l.totalSectors && c < l.clusters + 2) {
        const std::size_t at = static_cast<std::size_t>(c);
        cell.file = owner[at];
        cell.other = other[at];
        const std::int32_t link = fs.link(c);
        cell.holder = other[at] >= 0     ? Holder::kShared
                      : owner[at] >= 0   ? Holder::kFile
                      : link == kFatFree ? Holder::kFree
                      : link == kFatBad  ? Holder::kBad
                                         : Holder::kLost;
      }
    }
    // The record as the disk holds it: whole, short or not there; and a whole one whose status
    // says the controller met an error is not sound.
    const SectorPlace place = placeOf(l, logical);
    const std::int32_t got = image.readSector(place.track, place.c, place.h, place.r, l.sizeCode,
                                              sector_.data(), l.bytesPerSector);
    const SectorState state = fs.sectorState(logical);
    cell.state = got <= 0                                                         ? State::kMissing
                 : got < l.bytesPerSector                                         ? State::kShort
                 : state == SectorState::kBad || state == SectorState::kReadError ? State::kUnsound
                                                                                  : State::kWhole;
  }
}

char DiskMap::fileSymbol(std::int32_t position) {
  // Not d, s or x: those say what a sector is (symbol()), and a file's sector must not read as
  // the directory's, the system's or a short one.
  static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcefghijklmnopqrtuvwyz";
  return kSymbols[position % (static_cast<std::int32_t>(sizeof kSymbols) - 1)];
}

char DiskMap::symbol(const Cell& cell) {
  switch (cell.state) {
    case State::kShort:
      return 'x';
    case State::kMissing:
      return '-';
    case State::kUnsound:
      return '*';
    case State::kWhole:
      break;
  }
  switch (cell.holder) {
    case Holder::kSystem:
      return 's';
    case Holder::kDirectory:
      return 'd';
    case Holder::kFile:
      return fileSymbol(cell.file);
    case Holder::kFat:
      return '=';
    case Holder::kBad:
      return '#';
    case Holder::kLost:
      return '?';
    case Holder::kShared:
      return '!';
    case Holder::kFree:
      break;
  }
  return '.';
}

bool DiskMap::damaged() const {
  for (std::int32_t i = 0; i < tracks_ * sectors_; ++i) {
    const Cell& c = cells_[static_cast<std::size_t>(i)];
    if (c.state != State::kWhole || c.holder == Holder::kLost || c.holder == Holder::kShared) {
      return true;
    }
  }
  return false;
}

void DiskMap::write(TextSink& out, bool colour) const {
  char words[64];
  std::snprintf(words, sizeof words, "TRACK  SECTORS 1 TO %d\n", sectors_);
  out.text(words);
  for (std::int32_t track = 0; track < tracks_; ++track) {
    std::snprintf(words, sizeof words, "%5d  ", track);
    out.text(words);
    for (std::int32_t r = 1; r <= sectors_; ++r) {
      const Cell& c = cell(track, r);
      char one[2] = {symbol(c), 0};
      if (colour) {
        std::snprintf(words, sizeof words, "\x1b[%sm", colourOf(c));
        out.text(words);
      }
      out.text(one);
      if (colour) {
        out.text("\x1b[0m");
      }
    }
    out.text("\n");
  }
  if (kind_ == FileSystemKind::kFat) {
    out.text(
        "s boot sector  = FAT  d root directory  . free  # marked bad  ? lost  ! cross-linked\n"
        "x short  * not sound  - missing\n");
  } else {
    out.text("s system  d directory  . free  x short  - missing\n");
  }
  for (std::int32_t i = 0; i < files(); ++i) {
    std::snprintf(words, sizeof words, "%c  ", fileSymbol(fileIndex(i)));
    out.text(words);
    out.diskName(fileName(i).c_str());
    out.text("\n");
  }
}
