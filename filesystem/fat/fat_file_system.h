// SPDX-License-Identifier: MIT
// FatFileSystem: FAT12 as a FileSystem, over a SectorAccess.
//
// The volume is read whole when the object is made, and the tree is listed from it: the root
// directory, then each directory's clusters, every entry with the chain of clusters the FAT
// gives it. Paths are the entries' 8.3 names as shown (with their case bits), joined by '/';
// the edits find a name whatever the case of its ASCII letters, as MS-DOS does.
//
// The edits change the copy in memory, and only when they can be done whole: each is worked out,
// then every sector it changed must be a record a write can go to (see FatVolume), and the FAT
// copies are made the same; otherwise the copy is put back as it was and the edit refused. No
// edit is made on a disk whose FAT copies differ or whose FAT or root directory can't be read
// whole, nor through a chain or directory that is damaged (loops, shares clusters, leaves the
// data area): a writer makes no disk worse than it found it. New files and directories take the
// first free clusters in order: free ones that no chain reaches and no entry starts at. New
// names are 8.3 names only; a name that needs a long name is refused with the reason.
#ifndef FILESYSTEM_FAT_FAT_FILE_SYSTEM_H
#define FILESYSTEM_FAT_FAT_FILE_SYSTEM_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filesystem/fat/fat_entry.h"
#include "filesystem/fat/fat_volume.h"
#include "filesystem/file_system.h"
#include "filesystem/sector_access.h"

class FatFileSystem final : public FileSystem {
 public:
  /// Reads the volume of `layout` (from recognizeFat) through `access`, which must outlive the
  /// object, and lists its tree.
  FatFileSystem(SectorAccess& access, const FatLayout& layout);

  /// kFat.
  FileSystemKind kind() const override { return FileSystemKind::kFat; }
  /// The root directory's volume label entry, spaces at its end dropped; empty when none.
  std::string label() const override { return label_; }
  /// The tree as the copy in memory has it (changed by every edit).
  const std::vector<FileEntry>& entries() const override { return entries_; }
  /// As FileSystem::read: the clusters of the entry's chain in order, as many as its size needs.
  /// kShort when the chain ends first or meets a cluster outside the data area, a free or bad
  /// one, or a sector that is not sound; kLoops when it comes back on itself first; kShared when
  /// read whole but another entry's chain holds one of its clusters.
  /// For a directory: kEmpty when every sector its entries lie in up to the one that ends it is
  /// sound; else kUnreadable (its first sector isn't), kShort (FileRead::bytes of its entries
  /// read) or kReadError, for the sector that isn't, where its listing stops.
  FileRead read(std::int32_t index, std::vector<std::uint8_t>* data) override;
  /// As FileSystem::readRoot, by the rule of a directory's read().
  FileRead readRoot() const override { return rootRead_; }
  /// What fsck.fat -n would name: the FAT copies differ, lost clusters, clusters in two chains,
  /// chains that loop, leave the data area or meet a free or bad cluster, sizes their chains
  /// don't match, bad "." and ".." entries, directories whose entries say a size, boot-sector
  /// fields that disagree, unreadable sectors of the FATs and the root directory, and stored 8.3
  /// names DOS never makes (storedNameFault; "." and ".." but as a directory's first two
  /// entries are listed as entries, and named so).
  std::vector<CheckFinding> check() override;
  /// The clusters whose FAT entry is free.
  SpaceFree freeSpace() const override;

  /// As FileSystem::entryAt, from an index of the paths kept with the listing.
  std::int32_t entryAt(const std::string& path) const override;

  /// As FileSystem::put: a new entry (archive bit set) in the directory's first free slot, a
  /// subdirectory grown by a cluster when it has none; the data in the first free clusters.
  /// With `replace`, the old file's clusters are freed first and may be taken again, and its
  /// long name is written again before the new entry (the first free slots that hold both).
  EditResult put(const std::string& directory, const std::string& name, const std::uint8_t* data,
                 std::int64_t size, const FileStamp& stamp, bool replace) override;
  /// As FileSystem::remove: the chains freed, the entry and its long name's parts marked 0xE5
  /// (and, with `recursive`, the same for everything inside).
  EditResult remove(const std::string& path, bool recursive) override;
  /// As FileSystem::rename: the entry keeps its attributes, stamp, cluster and size. A long name
  /// stays with the same 8.3 name (moved to another directory, its parts are written before the
  /// entry in the first free slots that hold both; kDirectoryFull when the root has none); with
  /// a new 8.3 name it is dropped (its parts marked 0xE5, their checksum being the old name's),
  /// and the result's droppedLongName says which.
  EditResult rename(const std::string& from, const std::string& to) override;
  /// As FileSystem::makeDirectory: one cluster of zeros with its "." and ".." entries.
  EditResult makeDirectory(const std::string& path, const FileStamp& stamp) override;
  /// True when the copy in memory differs from the disk.
  bool changed() const override;
  /// As FileSystem::commit: each changed logical sector written whole, in order (a writable one
  /// that an edit wrote is written as it is, whether or not it differs: the same bytes again).
  EditResult commit() override;

  /// remove() and rename() of entries()[index].path.
  EditResult removeAt(std::int32_t index, bool recursive) override;
  EditResult renameAt(std::int32_t index, const std::string& to) override;
  /// True: MS-DOS finds a name whatever the case of its ASCII letters.
  bool namesCaseBlind() const override { return true; }
  /// Empty: FAT's listing shows an entry by its fields.
  std::vector<std::uint8_t> entryBytes(std::int32_t index) const override;
  /// 4,294,967,295: the size field's 32 bits (the data area holds far less on any floppy).
  std::int64_t largestFileSize() const override { return 0xFFFFFFFFLL; }
  /// `local`, or 1980-01-01 00:00:00 for a time before 1980 and 2107-12-31 23:59:58 (seconds
  /// are kept to two) for one after 2107: the days a DOS stamp holds.
  FileStamp stampFor(const FileStamp& local, int* moved) const override;
  /// As FileSystem::putFiles, by put() a file at a time: a name there already (whatever the case
  /// of its ASCII letters) is kept with choices.keep, else put with choices.replace, kReplaced;
  /// choices.mode means nothing. A refusal leaves the files before it put.
  EditResult putFiles(const std::string& directory, const std::vector<PutItem>& files,
                      const PutChoices& choices, std::vector<PutOutcome>* outcomes) override;

  /// The clusters of entry `index`'s chain in the order the FAT links them, as far as the chain
  /// holds together: up to its end mark, or to the last cluster before it loops, leaves the data
  /// area or meets a free or bad cluster. Empty for an entry with no first cluster (an empty
  /// file, the volume label) or an index outside entries(). Kept up to date by every edit.
  const std::vector<std::int32_t>& clustersOf(std::int32_t index) const;
  /// The first FAT copy's entry for cluster `cluster` as the copy in memory has it (kFatFree,
  /// kFatBad, an end mark or the next cluster); kFatEnd for a cluster the FAT holds no entry for.
  std::int32_t link(std::int32_t cluster) const { return next(cluster); }
  /// What reading logical sector `sector` gave when the object was made; kMissing for a sector
  /// outside the volume.
  SectorState sectorState(std::int32_t sector) const;

  /// The layout the object was made with.
  const FatLayout& layout() const { return volume_.layout(); }
  /// A copy of the volume's bytes as the edits have them, for checks that hold them beside the
  /// bytes before an edit (the object's own buffer is of another vector type).
  std::vector<std::uint8_t> volumeBytes() const {
    return std::vector<std::uint8_t>(volume_.bytes().begin(), volume_.bytes().end());
  }

 private:
  enum class ChainEnd : std::uint8_t { kNone, kEnd, kLoop, kLeaves, kFree, kBad, kBadFirst };
  struct Chain {
    std::vector<std::int32_t> clusters;
    ChainEnd end = ChainEnd::kNone;
    std::int32_t from = -1;    // the cluster whose entry breaks the chain
    std::int32_t value = 0;    // what that entry says (for kLoop, the cluster it returns to)
    std::int32_t shared = -1;  // an entry whose chain holds one of these clusters first
    std::int32_t sharedCluster = -1;
    bool clean() const { return (end == ChainEnd::kEnd || end == ChainEnd::kNone) && shared < 0; }
  };
  static FileRead whole() {
    FileRead read;
    read.fate = FileFate::kEmpty;
    return read;
  }
  struct Node {
    std::int32_t slot = 0;              // its slot in its directory
    std::int32_t firstSlot = 0;         // the first slot of its long name's parts (else `slot`)
    std::vector<std::int32_t> sectors;  // a directory's sectors
    bool listed = false;                // a directory whose entries were listed
    FileRead listing = whole();         // a directory's: how much of it could be read
    bool dotFound[2] = {false, false};
    std::int32_t dotCluster[2] = {-1, -1};
    bool dotDirectory[2] = {false, false};
    std::uint8_t key[11] = {};  // its 8.3 name as lookups compare it (foldShortName)
    std::int32_t freeFrom = 0;  // a directory's: no slot before it is free (see freeFrom_)
  };

  void scan();
  void scanDirectory(std::int32_t directory, std::int32_t depth,
                     std::vector<std::uint8_t>* visited);
  Chain walk(std::int32_t first, std::vector<std::uint32_t>* marks, std::uint32_t mark) const;
  // The listing kept up to date by an edit, where a scan of every directory and chain for each
  // would make putting or removing n files cost n scans. listPut lists the file a put just wrote
  // at `slot` of `holder` (whose first byte was `wasFirst`) with its `clusters`; false, changing
  // nothing, where a scan would read more than that entry there (a long name's part before it, or
  // slots uncovered after an end of the directory). unlist drops entry `index` and all it holds
  // after removeEntry freed them.
  bool listPut(std::int32_t holder, std::int32_t slot, std::uint8_t wasFirst,
               const std::vector<std::int32_t>& clusters);
  void unlist(std::int32_t index);
  // Lists anew the name of file `index` that a rename rewrote in its own slot (its long name
  // kept when `sameName`, else deleted with its parts), as a scan would; false, changing
  // nothing, where the scan would read more than that entry there (a name of dots, or a live
  // part of another long name just before it).
  bool listRenamed(std::int32_t index, bool sameName);
  // Adds `by` to every index of the listing from `from` on.
  void shiftIndices(std::int32_t from, std::int32_t by);
  // True when a new chain may not start at `cluster`: an entry starts there or a FAT entry
  // leads there.
  bool taken(std::int32_t cluster) const;
  // Sets the FAT entry of `cluster` to `value`, keeping the counts taken() reads.
  void setLink(std::int32_t cluster, std::int32_t value);

  std::uint8_t* fat();
  const std::uint8_t* fat() const;
  std::int32_t fatBytes() const;
  std::int32_t next(std::int32_t cluster) const;
  const std::vector<std::int32_t>& sectorsOf(std::int32_t directory) const;
  std::uint8_t* slotAt(std::int32_t directory, std::int32_t slot);
  std::int32_t& freeFromOf(std::int32_t directory);
  const std::uint8_t* slotAt(std::int32_t directory, std::int32_t slot) const;
  std::int32_t slotCount(std::int32_t directory) const;

  // The tables child() and entryAt() find entries by: made from the listing where they are
  // stale, entry `index` added (unless the first entry with its key is there already) or
  // dropped where the listing changes at its end only.
  void indexEntries() const;
  void indexEntry(std::int32_t index) const;
  void unindexEntry(std::int32_t index) const;
  std::uint32_t nameHash(std::int32_t directory, const std::uint8_t* key) const;

  // The entry `path` names: its index, -1 for the root (""); kNotFound / kNotDirectory.
  EditResult find(const std::string& path, std::int32_t* index) const;
  std::int32_t child(std::int32_t directory, const std::uint8_t* name) const;
  EditResult writableDirectory(std::int32_t directory) const;
  // The steps every new name takes: `holder` a directory an edit may write, `name` made into
  // `*stored` (kBadName naming `path` when it can't be), and no other entry of `holder` by that
  // name. With `existing` the entry of that name (or a negative index) is said there for the
  // caller to decide; without, one other than `except` refuses with kNameOnDisk.
  EditResult placeName(std::int32_t holder, const std::string& name, const std::string& path,
                       std::int32_t except, ShortName* stored, std::int32_t* existing) const;
  // Takes `count` free clusters in order, each marked as the end of a chain; kDiskFull.
  EditResult allocate(std::int32_t count, std::vector<std::int32_t>* clusters);
  // The first of `count` free slots one after another in the directory, growing a directory by
  // the clusters it needs when it has none.
  EditResult freeSlot(std::int32_t directory, std::int32_t* slot, std::int32_t count = 1);
  // The bytes of entry `index`'s long name's parts as they lie, last part first; empty when it
  // has no long name.
  std::vector<std::uint8_t> longNameParts(std::int32_t index) const;
  // Writes `parts` (from longNameParts, their checksum made `entry`'s) from `slot` on, and the
  // 32 bytes of `entry` after them.
  void writeEntry(std::int32_t directory, std::int32_t slot, const std::vector<std::uint8_t>& parts,
                  const std::uint8_t* entry);
  void freeChain(std::int32_t index);
  void markDeleted(std::int32_t index);
  EditResult removeEntry(std::int32_t index, bool recursive);
  // Runs `change` on the copy; keeps it only when it and its writes can be made whole.
  template <typename Change>
  EditResult edit(Change change);
  // The bytes of the `count` sectors from `first`, to be written: during an edit, each is first
  // kept as it was (once an edit), so that the edit is checked and undone sector by sector.
  // With `whole` the caller sets every byte of them, which then need not be read first.
  std::uint8_t* sectorsForWrite(std::int32_t first, std::int32_t count, bool whole = false);
  // The bytes of `sector` as saved: copy `at` of `copies`, or, for -1, the disk's, read from the
  // access into `buffer` (a sector's size).
  const std::uint8_t* savedSector(std::int32_t sector, std::int32_t at,
                                  const std::vector<std::uint8_t>& copies,
                                  std::uint8_t* buffer) const;

  SectorAccess& access_;
  FatVolume volume_;
  // The sectors any edit has written since the volume was read or committed, and their bytes as
  // the disk has them: what commit() compares and writes, where a copy of the whole volume made
  // and compared for one changed entry would cost the volume's size twice.
  std::vector<std::int32_t> written_;
  std::vector<std::int32_t> diskAt_;  // by written_: the copy in diskBytes_, -1 for the access's
  std::vector<std::uint8_t> diskBytes_;
  std::vector<std::uint8_t> isWritten_;  // by sector
  std::vector<std::int32_t> rootSectors_;
  std::vector<FileEntry> entries_;
  std::vector<Node> nodes_;
  std::vector<Chain> chains_;
  std::vector<std::uint8_t> held_;  // by cluster: a listed entry's chain holds it
  // By cluster: the FAT entries that lead there, and the entries that start there.
  std::vector<std::int32_t> inbound_;
  std::vector<std::int32_t> starts_;
  // No cluster before it is free and untaken with writable sectors: where allocate starts. An
  // allocation moves it past what it took; a cluster freed or no longer taken moves it back.
  std::int32_t firstFree_ = 2;
  // The root's first slot that may be free: freeSlot() starts there, where a pass from slot 0
  // for each put would make filling a directory cost n² slots. A write to a slot through
  // slotAt() moves it back to that slot; a scan sets it to 0.
  std::int32_t freeFrom_ = 0;
  mutable std::vector<std::int32_t> walked_;  // walk()'s clusters, before they are copied
  // By a hash of an entry's directory and 8.3 name (byName_) and of its path (byPath_): the
  // first entry of the listing with that key, -1 for a slot never used, -2 for one whose entry
  // was dropped. A pass over the listing for every name looked up would make putting or
  // removing n files cost n² comparisons. `indexUsed_` counts the slots not -1 (kept under half
  // of them, so that a search always meets a free one); stale ones are made again when wanted.
  mutable std::vector<std::int32_t> byName_;
  mutable std::vector<std::int32_t> byPath_;
  mutable std::size_t indexUsed_ = 0;
  mutable bool indexed_ = false;
  std::string label_;
  FileRead rootRead_ = whole();
  // The first FAT's sectors that weren't sound, each with the copy its bytes were taken from.
  std::vector<std::pair<std::int32_t, std::int32_t>> fatFromCopy_;
  bool fatsAgree_ = true;
  std::int32_t unsound_ = -1;  // the first FAT or root sector that is not sound
  // The edit under way: the sectors it may have written and their bytes before it. An edit
  // changes a few sectors, and a copy of the whole volume for each would make putting n files
  // copy and compare it n times.
  bool editing_ = false;
  bool fatKept_ = false;  // the edit under way has kept the first FAT's sectors already
  bool relist_ = false;   // the edit under way can't keep the listing up to date: scan after it
  std::vector<std::int32_t> kept_;
  std::vector<std::int32_t> keptAt_;  // by kept_: the copy in keptBytes_, -1 for the access's
  std::vector<std::uint8_t> keptBytes_;
  std::vector<std::uint8_t> isKept_;  // by sector
};

#endif  // FILESYSTEM_FAT_FAT_FILE_SYSTEM_H
