// SPDX-License-Identifier: MIT
// d88info's map view: every sector of one image by track and sector, with what holds it and
// whether it is there whole. The page draws the same map in colour from the same cells, so the
// two can't disagree.
//
// On the run file system the map is 16 sectors a track: track 0 the system's, track 1 the
// directory's, each file the run of sectors its size covers. On an MS-DOS (FAT12) disk it is the
// volume's logical sectors laid out by the disk's own records (8, 9 or 18 sectors a track): the
// boot and other reserved sectors, the FAT copies, the root directory, then each cluster of the
// data area as its FAT entry and the chains through it have it: a file's or directory's (found by
// following its chain with the file system's own walk), free, marked bad, in use by no chain
// (lost) or in two chains at once (cross-linked).
#ifndef VIEW_DISK_MAP_H
#define VIEW_DISK_MAP_H

#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "filesystem/file_system.h"
#include "view/text_sink.h"

class FatFileSystem;

class DiskMap {
 public:
  /// What a sector is for. The run file system's: track 0 is the system's, track 1 the
  /// directory's, a file's run holds the sectors its size covers from its start sector, and the
  /// rest is free. FAT's: kSystem the boot and reserved sectors, kFat the FAT copies, kDirectory
  /// the root directory, kFile a cluster in one entry's chain (a file's or a directory's), kFree
  /// a free cluster, kBad one the FAT marks bad (0xFF7), kLost one in use in no chain, kShared
  /// one in two entries' chains.
  enum class Holder : std::uint8_t {
    kFree,
    kSystem,
    kDirectory,
    kFile,
    kFat,
    kBad,
    kLost,
    kShared
  };
  /// Whether the sector is there: its record whole, short, not found at all, or (FAT) read but
  /// with a status that says the controller met an error, so its bytes can't be trusted.
  enum class State : std::uint8_t { kWhole, kShort, kMissing, kUnsound };

  /// One sector of the map.
  struct Cell {
    Holder holder = Holder::kFree;
    State state = State::kMissing;
    /// The entry that holds the sector, or -1: the run file system's directory position of the
    /// first entry whose run covers it; FAT's index in the listing of the first entry whose
    /// chain holds it.
    std::int32_t file = -1;
    /// For kShared, the index of the other entry whose chain holds it; else -1.
    std::int32_t other = -1;
  };

  /// Maps the image selected in `image`, as the file system the programs choose on it (FAT when
  /// it is recognised, else the run file system): for the run file system the tracks up to the
  /// last one the image holds or a file reaches; for FAT the volume's tracks. Returns false when
  /// the directory can't be read; the map then holds no files.
  bool read(d88::DiskImage& image);

  /// kFat for an MS-DOS disk's map, else kRuns.
  FileSystemKind kind() const { return kind_; }
  /// The tracks mapped (track indexes 0 to tracks() - 1).
  std::int32_t tracks() const { return tracks_; }
  /// The sectors a track the map shows (numbered 1 to sectors()): 16 on the run file system.
  std::int32_t sectors() const { return sectors_; }
  /// The cell of sector `sector` (1 to sectors()) of track `track` (0 to tracks() - 1).
  const Cell& cell(std::int32_t track, std::int32_t sector) const {
    return cells_[static_cast<std::size_t>(track * sectors_ + sector - 1)];
  }
  /// The entries the legend names, in the listing's order: every entry in use of the run file
  /// system's directory, and those of a FAT disk whose chains hold a sector.
  std::int32_t files() const { return static_cast<std::int32_t>(names_.size()); }
  /// The index (a cell's `file`) and the name (the run file system's) or path (FAT's) in the
  /// disk's bytes of entry `i` (0 to files() - 1) of the legend.
  std::int32_t fileIndex(std::int32_t i) const { return indexes_[static_cast<std::size_t>(i)]; }
  const std::string& fileName(std::int32_t i) const { return names_[static_cast<std::size_t>(i)]; }

  /// The letter of `cell` in the text map: 'x' for a short sector, '-' for a missing one and
  /// '*' for one not sound, whatever holds them; else 's' system, 'd' directory, '.' free, a
  /// file's symbol (fileSymbol), and for FAT '=' a FAT copy, '#' a bad cluster, '?' a lost one,
  /// '!' a cross-linked one.
  static char symbol(const Cell& cell);
  /// The symbol of the file at directory position (or listing index) `position`: 0-9, A-Z,
  /// a-z but the kinds' letters d, s and x, again from 0 after the 59th; never a symbol symbol()
  /// gives a sector of another kind.
  static char fileSymbol(std::int32_t position);
  /// True when the map shows damage: a sector short, missing or not sound, or a cluster lost or
  /// cross-linked.
  bool damaged() const;

  /// Adds the text map to `out`: a line per track, then the symbols' legend and each file's
  /// symbol with its name. With `colour`, each symbol is coloured by what holds it (ANSI
  /// escapes: for a terminal only).
  void write(TextSink& out, bool colour) const;

 private:
  bool readRuns(d88::DiskImage& image);
  void readFat(d88::DiskImage& image, const FatFileSystem& fs);
  void name(std::int32_t index, const std::string& text);

  std::vector<Cell> cells_;
  std::vector<std::int32_t> indexes_;
  std::vector<std::string> names_;
  FileSystemKind kind_ = FileSystemKind::kRuns;
  std::int32_t tracks_ = 0;
  std::int32_t sectors_ = 16;
  std::vector<std::uint8_t> sector_;
};

#endif  // VIEW_DISK_MAP_H
