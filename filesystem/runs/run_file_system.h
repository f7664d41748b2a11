// SPDX-License-Identifier: MIT
// RunFileSystem: the run file system (a 128-entry directory on track index 1, each file one
// contiguous run of sectors, no allocation table) as a FileSystem, over a SectorAccess.
//
// It is made of the file system's own parts and adds no rule of its own: the directory is read
// as readDirectorySlots reads it, each file as readEntry and fateOf read it, the free space is
// findFreeSpace's, and the edits are DiskEdit's (putFiles, removeFiles, renameFile), so a program
// holding the interface gets what the free functions give. The directory is flat: an entry's path
// is its stored name whole, the bytes the disk holds (a '/' in it is a byte of the name, not a
// separator), and names may repeat: where they do, a path names the last entry of that name, the
// one an extraction leaves standing.
//
// The edits work on a copy of the image's bytes, as DiskEdit does, and so need the in-memory
// image behind the access; without it (the streaming reader) every edit is refused. commit()
// writes each sector the edits changed through the access.
#ifndef FILESYSTEM_RUNS_RUN_FILE_SYSTEM_H
#define FILESYSTEM_RUNS_RUN_FILE_SYSTEM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/file_system.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/disk_edit.h"
#include "filesystem/runs/layout.h"
#include "filesystem/sector_access.h"

class RunFileSystem final : public FileSystem {
 public:
  /// Reads the directory through `access`, which must outlive the object. `image`, when given,
  /// is the in-memory image behind `access` (which must then be a MemoryImageAccess over it, and
  /// it too must outlive the object): the edits are worked out on a copy of its bytes, and a
  /// disk DiskEdit::load refuses keeps that refusal (loadRefusal()) for every edit. Without it,
  /// every edit is refused with kWriteFailed, EROFS.
  explicit RunFileSystem(SectorAccess& access, const d88::MemoryImage* image = nullptr);
  ~RunFileSystem();
  RunFileSystem(const RunFileSystem&) = delete;
  RunFileSystem& operator=(const RunFileSystem&) = delete;

  /// kRuns.
  FileSystemKind kind() const override { return FileSystemKind::kRuns; }
  /// The run file system keeps no volume label: always empty.
  std::string label() const override { return std::string(); }
  /// The entries in use, slot by slot from slot 0 to the one that ends the directory (so an
  /// entry's index is its slot); none when the directory can't be read whole. The path and name
  /// are the stored name; the stamp has the date stamp's day where it is one (never a time) and
  /// the date stamp's three bytes as stored, whatever they say;
  /// no attributes; the start is the entry's start track and sector, whatever its size.
  const std::vector<FileEntry>& entries() const override { return listing(); }
  /// As FileSystem::read, by readEntry and fateOf: kOk, kShort (`bytes` is what arrived, the
  /// rest zeros), kUnreadable, kEmpty or kReadError; never kShared or kLoops. After an edit, the
  /// file as the edit has it.
  FileRead read(std::int32_t index, std::vector<std::uint8_t>* data) override;
  /// As FileSystem::entryAt, names compared byte for byte; after an edit, from the edit's slots
  /// without listing them again (d88rm looks up each of n files between its removals).
  std::int32_t entryAt(const std::string& path) const override;
  /// How much of the directory could be read: kEmpty when all 16 sectors were; kReadError
  /// (with the errno value) when reading them met an I/O error; else kShort with the bytes of
  /// the whole sectors before the first that is missing or short, or kUnreadable when not even
  /// the first is there. entries() is empty whenever it is not kEmpty.
  FileRead readRoot() const override;
  /// kUnreadableSector (track 1, the first directory sector that did not read whole) when the
  /// directory can't be read; else kEntryPastEnd for the first entry in use past the directory's
  /// end, and kRunBroken for each file whose run breaks off (short or unreadable). A read error
  /// is no finding of the disk's: read() tells it.
  std::vector<CheckFinding> check() override;
  /// findFreeSpace's free sectors, 256 bytes each, and the longest run of them (DiskEdit's, for
  /// an image that can be edited); nothing when the free space can't be known (the streaming
  /// reader lists no records).
  SpaceFree freeSpace() const override;

  /// As FileSystem::put, by putFiles with one file: into the root only (`directory` must be "";
  /// any other is kNotFound), the stamp's day as the date stamp, a name on the disk refused
  /// with kNameOnDisk or, with `replace`, replaced as putFiles replaces it. Refusals map from
  /// putFiles' (kBadName with kEmpty, kTooLong, kReservedName or kBadCharacter; kTooLarge;
  /// kDirectoryFull; kDiskFull with `needed` sectors and the longest free run in `free`).
  EditResult put(const std::string& directory, const std::string& name, const std::uint8_t* data,
                 std::int64_t size, const FileStamp& stamp, bool replace) override;
  /// As FileSystem::remove, by removeFiles: the entry `path` names goes, the later ones moving
  /// up a slot. `recursive` means nothing: there are no directories. kNotFound (`by` kRuns) when
  /// no entry has that name.
  EditResult remove(const std::string& path, bool recursive) override;
  /// As FileSystem::rename, by renameFile: `to` is a stored name whole. kNotFound, kBadName or
  /// kNameOnDisk, each with `by` kRuns.
  EditResult rename(const std::string& from, const std::string& to) override;
  /// Always refused: the load refusal when there is one, else kNoDirectories naming `path`.
  EditResult makeDirectory(const std::string& path, const FileStamp& stamp) override;
  /// False: the directory is flat.
  bool hasDirectories() const override { return false; }
  /// True when an edit has changed the bytes since they were loaded or last committed.
  bool changed() const override;
  /// Writes each sector whose bytes the edits changed through the access, in track and sector
  /// order, as a whole record; kWriteFailed naming the first one the access refuses (sector and
  /// `track`), with those before it written.
  EditResult commit() override;

  /// The 32 bytes of slot `index`, as the edits have them; empty for an index outside
  /// entries().
  std::vector<std::uint8_t> entryBytes(std::int32_t index) const override;
  /// As remove() and rename(), of slot `index` itself: names may repeat.
  EditResult removeAt(std::int32_t index, bool recursive) override;
  EditResult renameAt(std::int32_t index, const std::string& to) override;
  /// False: a name is its bytes ("abc" and "ABC" are two files).
  bool namesCaseBlind() const override { return false; }
  /// True: each entry has a mode byte.
  bool hasModeByte() const override { return true; }
  /// 65,535: the size field's 16 bits.
  std::int64_t largestFileSize() const override { return kMaxFileBytes; }
  /// As FileSystem::putFiles, by putFiles with the whole list: into the root only (any other
  /// `directory` is kNotFound), each stamp's day as its date stamp (a year outside 1980 to 2079
  /// none), new entries with choices.mode. A replaced file is kReplacedInPlace or
  /// kReplacedMoved. Every refusal is of the list whole, nothing changed, with `by` kRuns: the
  /// run file system's words name what the general ones can't (kNamedTwice among them).
  EditResult putFiles(const std::string& directory, const std::vector<PutItem>& files,
                      const PutChoices& choices, std::vector<PutOutcome>* outcomes) override;

  /// Why DiskEdit::load refused the image, as it says it (ok() when it did not, or no image was
  /// given): the writers' own words for it need all it names.
  const EditRefusal& loadRefusal() const { return loadRefusal_; }

 private:
  void listFromAccess() const;
  // Says the edit's directory is the one to list: it is listed when next asked for (listing()),
  // so that n edits in a row (d88rm of n files) list once, not n times.
  void listFromEdit();
  // entries_ and directory_ as the edit or the access has them now.
  const std::vector<FileEntry>& listing() const;
  // The refusal every edit gives before it begins, or ok().
  EditResult editable() const;
  // editable()'s refusal, else kNotFound for an `index` outside the edit's slots in use, or ok().
  EditResult editableSlot(std::int32_t index) const;
  // The slot `path` names (the last entry of that name), -1 for none.
  std::int32_t slotOf(const std::string& path) const;

  SectorAccess& access_;
  const d88::MemoryImage* image_;
  std::unique_ptr<DiskEdit> edit_;  // null without an image, or when load refused it
  EditRefusal loadRefusal_;
  mutable std::vector<FileEntry> entries_;
  mutable std::vector<std::uint8_t> directory_;  // the slots the entries were listed from
  mutable bool listStale_ = false;               // the edit changed them since they were listed
  bool directoryWhole_ = false;
  std::int32_t directoryArrived_ = 0;
  int directoryError_ = 0;  // the errno value of an I/O error that met the directory, or 0
  bool edited_ = false;     // an edit was made since the load or the last commit
  // The edited image, made from the edit's bytes when a read follows an edit.
  d88::MemoryImage readImage_;
  std::unique_ptr<MemoryImageAccess> readAccess_;
  bool readStale_ = true;
};

#endif  // FILESYSTEM_RUNS_RUN_FILE_SYSTEM_H
