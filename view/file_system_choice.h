// SPDX-License-Identifier: MIT
// The file system a program takes on a disk, chosen in this one place for every program.
//
// A disk holds the run file system (the 128-entry directory on track index 1, each file one
// contiguous run of sectors) or FAT12. FAT is told by what recognizeFat finds: a boot sector whose
// parameter block agrees with itself and the disk's records, or a media byte at the start of the
// first FAT that the records agree with. That is strong evidence, where the run file system has
// none of its own beyond a directory that can be read, so FAT is looked for first; a disk that is
// not FAT is the run file system's when the 16 sectors of its directory read whole. A disk that
// is neither holds no file system the programs know, though its container can still be shown.
// `-F runs|fat` makes a program take the one named and look for no other.
#ifndef VIEW_FILE_SYSTEM_CHOICE_H
#define VIEW_FILE_SYSTEM_CHOICE_H

#include <cstdint>
#include <memory>

#include "diskimage/memory_image.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/fat/fat_volume.h"
#include "filesystem/file_system.h"
#include "filesystem/runs/run_file_system.h"
#include "filesystem/sector_access.h"

/// What -F asks for: whichever the disk holds, or one named.
enum class FileSystemWanted : std::uint8_t { kFound, kRuns, kFat };

/// Reads -F's value, "runs" or "fat", into `*wanted`. False for any other word, `*wanted` then
/// unchanged.
bool parseFileSystemName(const char* text, FileSystemWanted* wanted);

/// The word the programs show for `kind`: "runs", "fat", or "-" for none.
const char* fileSystemName(FileSystemKind kind);

/// The file system taken, and what was learnt looking for it.
struct FileSystemChoice {
  FileSystemKind kind = FileSystemKind::kNone;
  FatLayout fat;               ///< for kFat: the layout recognizeFat found
  bool fatAsked = false;       ///< -F fat was given (kNone then means it is not there)
  bool runsAsked = false;      ///< -F runs was given
  bool directoryRead = false;  ///< the run file system's directory read whole
  int ioError = 0;             ///< the errno value of an I/O error met while looking, or 0
};

/// Chooses the file system of the disk behind `access` (for the streaming reader, with the run
/// file system's sector range set): with kFound, FAT when recognizeFat finds it, else the run
/// file system when its directory reads whole, else kNone; with kFat, FAT or kNone; with kRuns,
/// always the run file system (whose own reads then say what is wrong). An I/O error met while
/// looking is kept in ioError and the access's error is left set, so that the caller names it;
/// kNone is then never chosen for a disk whose directory read failed by it: the run file system
/// is, as the programs always took it.
FileSystemChoice chooseFileSystem(SectorAccess& access, FileSystemWanted wanted);

/// Why `choice` is kNone, in words that follow "no file system this program knows: " (or, with
/// -F fat, "no FAT file system: "). Empty for a choice that is not kNone.
const char* noFileSystemReason(const FileSystemChoice& choice);

/// The file system a choice names, made over the access it was chosen on: a program holds the
/// interface and need not know which it has.
class ChosenFileSystem {
 public:
  /// Makes the file system `choice` names over `access`, which must outlive this: FAT's with the
  /// layout the choice found, the run file system's, or none for kNone. `image`, when given, is
  /// the in-memory image behind `access`, whose copy the run file system's edits work on.
  ChosenFileSystem(SectorAccess& access, const FileSystemChoice& choice,
                   const d88::MemoryImage* image = nullptr);

  /// The file system made; null for kNone.
  FileSystem* get() { return fs_; }

 private:
  std::unique_ptr<FatFileSystem> fat_;
  std::unique_ptr<RunFileSystem> runs_;
  FileSystem* fs_ = nullptr;
};

#endif  // VIEW_FILE_SYSTEM_CHOICE_H
