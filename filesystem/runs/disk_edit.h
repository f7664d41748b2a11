// SPDX-License-Identifier: MIT
// DiskEdit: the disk's file system under change, worked out whole in memory before a byte of the
// image is written.
//
// A writer must never make a disk worse than it found it, so it writes only where it is sure of
// what it writes over. A sector is written only when it is a sound standard record by the rule
// of free_space.h (the ID the run rule asks for, 256 bytes held whole, its ID once on the track
// and found by the search, status 0, no other track reaching its bytes), and lies inside its own
// image after the header (a track entry into the header or past the size field would have a
// write change the header or the next image). The directory is changed only when all 16 sectors
// of track 1 are such records. A free sector is one of those outside tracks 0 and 1 that no
// entry's run covers; the runs are counted as their sizes say, whether or not they can be read.
//
// The edits (put, remove, rename) change the copy of the directory and record the sectors' new
// data; bytes() then gives the whole file with those changes and nothing else changed: the other
// images, the header, the records' headers and every byte no change names are the image's own.
#ifndef FILESYSTEM_RUNS_DISK_EDIT_H
#define FILESYSTEM_RUNS_DISK_EDIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/runs/layout.h"

/// Why an edit was refused.
enum class Refusal : std::uint8_t {
  kNone = 0,
  kUnsoundDirectory,  ///< directory sector `record` of track 1 is no sound standard record
  /// the disk is of another format: track 1 holds `sectors` records of `sectorBytes` bytes each
  /// (0 and 0 for a disk without track 1), not the file system's 16 of 256
  kOtherFormat,
  kHiddenEntries,  ///< slot `record` past the directory's end holds an entry in use
  kDirectoryFull,  ///< all 128 slots are in use
  kDiskFull,       ///< `name` needs `needed` sectors; the largest free run has `largest`
  kNameOnDisk,     ///< `name` is already on the disk (and neither replace nor keep was asked)
  kSameName,       ///< two files of one command have the stored name `name`
  kBadName,        ///< `name` can't be stored: `fault` says why
  kTooLarge,       ///< `name` is larger than 65,535 bytes
};

/// Why a name can't be stored. A writer stores only a name that comes back out under itself: a
/// file d88cp could not write as that name would be a file the disk holds and no one can copy.
enum class NameFault : std::uint8_t {
  kNone = 0,
  kEmpty,        ///< no bytes
  kTooLong,      ///< more than the name field's 16 bytes
  kDotName,      ///< "." or "..", which name directories on every host, never a file
  kControlByte,  ///< a byte 0x00 to 0x1F or 0x7F: 0x00 and 0x0D end a name in the name field,
                 ///< and the others are a terminal's commands, not a name's text
};

/// An edit's outcome: ok(), or what was refused, with what the refusal names. Nothing changed.
struct EditRefusal {
  Refusal what = Refusal::kNone;
  std::int32_t track = 0;   ///< for kUnsoundDirectory
  std::int32_t record = 0;  ///< the sector number (kUnsoundDirectory) or slot (kHiddenEntries)
  std::string name;         ///< the stored name concerned
  std::int32_t needed = 0;  ///< for kDiskFull
  std::int32_t largest = 0;
  NameFault fault = NameFault::kNone;  ///< for kBadName
  std::int32_t byte = 0;               ///< for kBadName with kControlByte: the first such byte
  std::int32_t sectors = 0;            ///< for kOtherFormat
  std::int32_t sectorBytes = 0;
  bool ok() const { return what == Refusal::kNone; }
};

/// The largest file the size field can say.
constexpr std::int32_t kMaxFileBytes = 65535;
/// The file system's sectors as run positions: track index * 16 + sector - 1.
constexpr std::int32_t kRunTracks = 164;
constexpr std::int32_t kPositions = kRunTracks * kLastSector;
/// The first position a file may use: track index 2, sector 1.
constexpr std::int32_t kFirstFilePosition = 2 * kLastSector;

/// Why the name `name` (its `length` bytes) can't be stored by a writer: kNone when it can (1 to
/// 16 bytes, not "." or "..", no byte 0x00 to 0x1F or 0x7F). A '/' is allowed: it is written
/// back as '_'. For kControlByte `*byte` (when given) is set to the first such byte.
NameFault nameFault(const char* name, std::int32_t length, std::int32_t* byte = nullptr);

/// True when nameFault finds nothing wrong with `name`.
bool storableName(const char* name, std::int32_t length);

/// A kBadName refusal of `name`, saying why (nameFault's reason); ok() when the name can be
/// stored.
EditRefusal nameRefusal(const std::string& name);

class DiskEdit {
 public:
  /// Takes the selected image of `image` (its bytes are copied: the image may go once this
  /// returns). Refuses with kOtherFormat (a disk whose track 1 is absent, or holds records of one
  /// size that are not 16 of 256 bytes: some other file system's), kUnsoundDirectory (naming the
  /// first directory sector that is not sound) or
  /// kHiddenEntries (an entry in use after the slot that ends the directory, which any new entry
  /// would bring back), leaving `*out` unusable.
  static EditRefusal load(const d88::MemoryImage& image, DiskEdit* out);
  /// The same, but the edit takes the image's bytes over instead of copying them: on success
  /// `image` is left empty (as MemoryImage::release leaves it); on a refusal it is unchanged.
  static EditRefusal load(d88::MemoryImage&& image, DiskEdit* out);

  /// Entries in use: slots 0 to used() - 1.
  std::int32_t used() const { return used_; }
  /// The 32 bytes of slot `slot` (0 to 127) as the edit has them.
  const std::uint8_t* slot(std::int32_t slot) const { return directory_ + slot * kEntryBytes; }
  /// The stored name of slot `slot`: its bytes up to a carriage return or 0 byte, at most 16.
  std::string name(std::int32_t slot) const;
  /// The last slot in use whose stored name is `name`; -1 when none is.
  std::int32_t find(const std::string& name) const;
  /// The size, start track and start sector of slot `slot`.
  std::int32_t size(std::int32_t slot) const;
  std::int32_t startTrack(std::int32_t slot) const { return this->slot(slot)[30]; }
  std::int32_t startSector(std::int32_t slot) const { return this->slot(slot)[31]; }

  /// True when the sector at run position `position` is sound, outside tracks 0 and 1, and no
  /// entry's run covers it.
  bool isFree(std::int32_t position) const;
  /// The first position of the first run of `count` free sectors in run order from track index 2
  /// sector 1 (the first free position for a count of 0); -1 when there is none.
  std::int32_t firstFit(std::int32_t count) const;
  /// The most free sectors that lie one after another in run order.
  std::int32_t largestFreeRun() const;
  /// True when the sector at `position` may be written: sound and outside tracks 0 and 1.
  bool isWritable(std::int32_t position) const;
  /// How many entries' runs cover the sector at `position`.
  std::int32_t coverers(std::int32_t position) const { return cover_[position]; }

  /// Writes `size` bytes of `data` into the run of whole sectors from `position` on (the last
  /// sector's rest becomes zeros). The caller has made sure each sector is writable.
  void writeRun(std::int32_t position, const std::uint8_t* data, std::int32_t size);
  /// Replaces slot `slot` with the 32 bytes at `bytes`, keeping the count of the runs that cover
  /// each sector right. A slot past used() makes the directory one entry longer.
  void setSlot(std::int32_t slot, const std::uint8_t* bytes);
  /// Removes the entries of the slots flagged in `remove` (128 flags): the entries after each move
  /// up, in order, and the slots left over at the end become zeros.
  void removeSlots(const bool* remove);

  /// The whole file's bytes with the changes made.
  const std::vector<std::uint8_t>& bytes() const { return out_; }
  /// True when bytes() differ from the image's own.
  bool changed() const { return changed_; }
  /// Where in bytes() the data of the sound record at run position `position` (track index t,
  /// sector r: t * 16 + r - 1) lies, as the free-space rule found it in the image; -1 for a
  /// position outside the run tracks or with no sound record there. Every byte an edit changes
  /// lies in such a record.
  std::int64_t dataAt(std::int32_t position) const {
    return position >= 0 && position < kPositions ? dataAt_[position] : -1;
  }
  /// Says that the image now holds bytes() (its changed sectors were written into it), so that
  /// the edit goes on from there as a load of that image would, without copying it again.
  void markCommitted() { changed_ = false; }

 private:
  // load's work, all but taking the file's bytes into out_.
  static EditRefusal examine(const d88::MemoryImage& image, DiskEdit* out);
  void cover(const std::uint8_t* entry, std::int32_t step);

  bool sameName(std::int32_t slot, const std::string& name) const;
  // Copies the directory into its 16 sectors of out_.
  void storeDirectory();

  std::vector<std::uint8_t> out_;  // the file's bytes, changed as the edits go
  std::uint8_t directory_[kDirectoryBytes] = {};
  // A hash of each slot's stored name, kept with the slots, so that find() compares names only
  // where the hashes agree: putting n files looks each up among the entries.
  std::uint32_t nameKey_[kDirectoryEntries] = {};
  std::int64_t directoryAt_[kLastSector] = {};
  std::int32_t used_ = 0;
  std::int64_t dataAt_[kPositions] = {};  // where a sound record's data lies; -1 for none
  std::int32_t cover_[kPositions] = {};
  // No position before this one is free: first fit starts here (files are put one after another
  // from the front, so each search would otherwise pass every sector of those before it).
  std::int32_t firstFree_ = kFirstFilePosition;
  bool changed_ = false;
};

#endif  // FILESYSTEM_RUNS_DISK_EDIT_H
