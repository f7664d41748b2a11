// SPDX-License-Identifier: MIT
#include "view/disk_map.h"

#include <cstdio>

#include "filesystem/runs/directory.h"

namespace {

// The colour of each kind of cell on a terminal, as SGR parameters: the files cycle through six
// backgrounds, so that neighbouring files differ.
const char* const kFileColours[] = {"42;30", "43;30", "46;30", "45;30", "102;30", "103;30"};

const char* colourOf(const DiskMap::Cell& cell) {
  if (cell.state == DiskMap::State::kShort) {
    return "41;97;1";
  }
  if (cell.state == DiskMap::State::kMissing) {
    return "40;91;1";
  }
  switch (cell.holder) {
    case DiskMap::Holder::kSystem:
      return "47;30";
    case DiskMap::Holder::kDirectory:
      return "44;97";
    case DiskMap::Holder::kFile:
      return kFileColours[cell.file % 6];
    case DiskMap::Holder::kFree:
      break;
  }
  return "2";
}

}  // namespace

bool DiskMap::read(d88::DiskImage& image) {
  files_ = 0;
  tracks_ = 0;
  const bool directory = readDirectory(image, directory_);
  for (std::int32_t i = 0; directory && directoryEntry(directory_, i, &entries_[i]); ++i) {
    files_ = i + 1;
  }
  // The tracks the image holds, and those its files reach: a run into tracks the image lacks is
  // damage to be seen.
  for (std::int32_t track = 0; track < d88::ImageHeader::kTrackCount; ++track) {
    if (image.trackPresent(track)) {
      tracks_ = track + 1;
    }
  }
  for (Cell& cell : cells_) {
    cell = Cell();
  }
  for (std::int32_t i = 0; i < files_; ++i) {
    const DirectoryEntry& e = entries_[i];
    const std::int32_t sectors = (e.size + kSectorBytes - 1) / kSectorBytes;
    RunSector s = runSector(e.track, e.sector);
    for (std::int32_t k = 0; k < sectors && s.track < d88::ImageHeader::kTrackCount; ++k) {
      if (s.r >= kFirstSector && s.r <= kLastSector) {
        Cell& cell = cells_[s.track * kLastSector + s.r - 1];
        if (cell.file < 0) {
          cell.file = e.index;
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
      Cell& cell = cells_[track * kLastSector + r - 1];
      const RunSector s = runSector(track, r);
      const std::int32_t got = image.readSector(track, s.c, s.h, s.r, s.n, sector_, kSectorBytes);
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
  return directory;
}

char DiskMap::fileSymbol(std::int32_t position) {
  static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return kSymbols[position % 62];
}

char DiskMap::symbol(const Cell& cell) {
  if (cell.state == State::kShort) {
    return 'x';
  }
  if (cell.state == State::kMissing) {
    return '-';
  }
  switch (cell.holder) {
    case Holder::kSystem:
      return 's';
    case Holder::kDirectory:
      return 'd';
    case Holder::kFile:
      return fileSymbol(cell.file);
    case Holder::kFree:
      break;
  }
  return '.';
}

bool DiskMap::damaged() const {
  for (std::int32_t i = 0; i < tracks_ * kLastSector; ++i) {
    if (cells_[i].state != State::kWhole) {
      return true;
    }
  }
  return false;
}

void DiskMap::write(TextSink& out, bool colour) const {
  out.text("TRACK  SECTORS 1 TO 16\n");
  char words[64];
  for (std::int32_t track = 0; track < tracks_; ++track) {
    std::snprintf(words, sizeof words, "%5d  ", track);
    out.text(words);
    for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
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
  out.text("s system  d directory  . free  x short  - missing\n");
  for (std::int32_t i = 0; i < files_; ++i) {
    std::snprintf(words, sizeof words, "%c  ", fileSymbol(entries_[i].index));
    out.text(words);
    out.diskName(entries_[i].name);
    out.text("\n");
  }
}
