// SPDX-License-Identifier: MIT
// d88info's map view: every sector of one image by track and sector, with what holds it (the
// system's track, the directory, a file, or nothing) and whether it is there whole. The page
// draws the same map in colour from the same cells, so the two can't disagree.
#ifndef VIEW_DISK_MAP_H
#define VIEW_DISK_MAP_H

#include <cstdint>

#include "diskimage/disk_image.h"
#include "filesystem/runs/directory_entry.h"
#include "filesystem/runs/layout.h"
#include "view/text_sink.h"

class DiskMap {
 public:
  /// What a sector is for: track 0 is the system's, track 1 the directory's, a file's run holds
  /// the sectors its size covers from its start sector, and the rest is free.
  enum class Holder : std::uint8_t { kFree, kSystem, kDirectory, kFile };
  /// Whether the sector is there: its record whole (256 bytes), short, or not found at all.
  enum class State : std::uint8_t { kWhole, kShort, kMissing };

  /// One sector of the map.
  struct Cell {
    Holder holder = Holder::kFree;
    State state = State::kMissing;
    /// The directory position of the first entry whose run covers the sector, or -1.
    std::int32_t file = -1;
  };

  /// Maps the image selected in `image`: the tracks up to the last one the image holds or a file
  /// reaches. Returns false when the directory can't be read; the map then holds no files.
  bool read(d88::DiskImage& image);

  /// The tracks mapped (track indexes 0 to tracks() - 1).
  std::int32_t tracks() const { return tracks_; }
  /// The cell of sector `sector` (1 to 16) of track `track` (0 to tracks() - 1).
  const Cell& cell(std::int32_t track, std::int32_t sector) const {
    return cells_[track * kLastSector + sector - 1];
  }
  /// The entries in use, in directory order (none when the directory can't be read).
  std::int32_t files() const { return files_; }
  const DirectoryEntry& entry(std::int32_t i) const { return entries_[i]; }

  /// The letter of `cell` in the text map: 's' system, 'd' directory, '.' free, a file's symbol
  /// (fileSymbol), 'x' for a short sector and '-' for a missing one, whatever holds them.
  static char symbol(const Cell& cell);
  /// The symbol of the file at directory position `position`: 0-9, A-Z, a-z, again from 0 after
  /// the 62nd.
  static char fileSymbol(std::int32_t position);
  /// True when a sector of the map is short or missing.
  bool damaged() const;

  /// Adds the text map to `out`: a line per track, then the symbols' legend and each file's
  /// symbol with its name. With `colour`, each symbol is coloured by what holds it (ANSI
  /// escapes: for a terminal only).
  void write(TextSink& out, bool colour) const;

 private:
  Cell cells_[d88::ImageHeader::kTrackCount * kLastSector] = {};
  DirectoryEntry entries_[kDirectoryEntries] = {};
  std::int32_t tracks_ = 0;
  std::int32_t files_ = 0;
  std::uint8_t directory_[kDirectoryBytes] = {};
  std::uint8_t sector_[kSectorBytes] = {};
};

#endif  // VIEW_DISK_MAP_H
