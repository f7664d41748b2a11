// SPDX-License-Identifier: MIT
// FileSystem: what every program asks of the file system on a disk, whichever it is. A disk holds
// the run file system (a 128-entry directory on track index 1, each file one contiguous run of
// sectors, no allocation table) or FAT12 (an allocation table of 12-bit cluster links, a tree of
// directories). Each is an implementation of this interface over a SectorAccess, in a folder of
// its own, so that a program holds one without knowing which: FAT12's in filesystem/fat/, the run
// file system's (RunFileSystem) in filesystem/runs/.
//
// Recognition belongs to each implementation (FAT's is recognizeFat in filesystem/fat/), and
// the programs try them in turn. Everything here is data: a listing, a file's bytes with its
// fate, the check's findings, the free space, and the edits with their refusals. Nothing prints and
// nothing touches the host. The edits change the implementation's own copy of the disk only;
// commit() writes what they changed through the access, so that a writer works everything out
// before a byte moves.
#ifndef FILESYSTEM_FILE_SYSTEM_H
#define FILESYSTEM_FILE_SYSTEM_H

#include <cstdint>
#include <string>
#include <vector>

/// The file systems the family knows.
enum class FileSystemKind : std::uint8_t {
  kNone,  ///< no file system the programs know
  kRuns,  ///< the run file system
  kFat,   ///< FAT12
};

/// A file's date and time as its file system stamps it: the disk's own fields (local time, as
/// the machine that wrote it kept it), with what the stamp holds.
struct FileStamp {
  bool hasDate = false;  ///< year, month and day hold a real day
  bool hasTime = false;  ///< hour, minute and second hold a time (the run file system has none)
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;

  // What the readers show of a stamp as the disk holds it: a listing that shows the field's own
  // bytes shows them whether or not they make a day, and hasDate tells which they are.
  /// How many bytes of `stored` hold the stamp's field as the disk holds it: the run file
  /// system's three, in their order; 0 where a file system's listing shows only the day and time
  /// (FAT). The edits read only the day and time.
  std::uint8_t storedBytes = 0;
  std::uint8_t stored[3] = {};  ///< the field's bytes; the first storedBytes of them hold it
};

/// An entry's attributes, as bits. They are FAT's own attribute bits; the run file system's
/// entries say none of them.
struct FileAttributes {
  static constexpr std::uint8_t kReadOnly = 0x01;
  static constexpr std::uint8_t kHidden = 0x02;
  static constexpr std::uint8_t kSystem = 0x04;
  static constexpr std::uint8_t kVolumeLabel = 0x08;
  static constexpr std::uint8_t kDirectory = 0x10;
  static constexpr std::uint8_t kArchive = 0x20;
};

/// Where an entry's data starts: a cluster (FAT), a track index and sector number (the run file
/// system), or nowhere (an empty file).
struct DataStart {
  enum class Kind : std::uint8_t { kNone, kCluster, kTrackSector };
  Kind kind = Kind::kNone;
  std::int32_t cluster = 0;
  std::int32_t track = 0;
  std::int32_t sector = 0;
};

/// One file or directory of the disk.
struct FileEntry {
  /// The stored names from the root down, joined by '/': the bytes the disk holds (Shift_JIS),
  /// an 8.3 name as "NAME.EXT" (no dot without an extension). It names the entry in the edits.
  std::string path;
  /// The last of those names.
  std::string name;
  /// The long name the disk gives it, in UTF-8; empty when it has none that holds together.
  std::string longName;
  /// The index in the listing of the directory that holds it; -1 for the root.
  std::int32_t parent = -1;
  std::int64_t size = 0;  ///< bytes; 0 for a directory
  FileStamp stamp;
  std::uint8_t attributes = 0;  ///< FileAttributes bits
  DataStart start;
  /// True for a directory.
  bool isDirectory() const { return (attributes & FileAttributes::kDirectory) != 0; }
};

/// What becomes of a file when it is read.
enum class FileFate : std::uint8_t {
  kOk,          ///< every byte was read
  kEmpty,       ///< size 0 (or a directory): nothing to read
  kShort,       ///< only FileRead::bytes were read: the data ends early or meets a bad sector
  kUnreadable,  ///< not even its first sector can be read
  kReadError,   ///< reading met an I/O error: the bytes can't be trusted
  kShared,      ///< every byte was read, but its clusters are also FileRead::other's
  kLoops,       ///< its chain comes back on itself: the FileRead::bytes before that were read
};

/// A file's bytes and its fate.
struct FileRead {
  FileFate fate = FileFate::kOk;
  std::int64_t bytes = 0;  ///< the bytes that hold data read from the disk; the rest are zeros
  int error = 0;           ///< for kReadError, the errno value
  std::string other;       ///< for kShared, the path of the entry it shares with
};

/// Why a name can't be stored as an 8.3 name.
enum class ShortNameFault : std::uint8_t {
  kNone,
  kEmpty,               ///< no name, or no name before the dot (a stored name: a space first)
  kBaseTooLong,         ///< more than 8 bytes before the dot
  kExtensionTooLong,    ///< more than 3 bytes after it
  kTwoDots,             ///< more than one dot
  kBadCharacter,        ///< a byte no short name may hold (`character`; in a stored name, a
                        ///< lower-case letter too: the case bits, not the bytes, say lower case)
  kMixedCase,           ///< upper- and lower-case letters in one part: only a long name keeps that
  kBrokenDoubleByte,    ///< a Shift_JIS lead byte with no second byte
  kReservedName,        ///< "." or ".." (a stored name: one not a directory's own link)
  kTooLong,             ///< more bytes than the name field holds (the run file system's 16)
  kTrailingDotOrSpace,  ///< a long name ending in a dot or a space (`character`), which Windows
                        ///< strips, so that no file is reached by the name
};

/// What the check found wrong.
enum class Problem : std::uint8_t {
  kFatCopiesDiffer,   ///< FAT copy `value` (1 the second) differs from copy 0, the first, at
                      ///< `cluster`'s entry first
  kLostClusters,      ///< `value` clusters in use in no chain, the first `cluster`
  kSharedClusters,    ///< `path`'s chain and `other`'s both hold `cluster`
  kChainLoops,        ///< `path`'s chain comes back to `cluster`
  kChainLeavesData,   ///< `path`'s chain goes from `cluster` to `value`, outside the data area
  kChainBroken,       ///< `path`'s chain goes from `cluster` to a free cluster (`value`)
  kChainBadCluster,   ///< `path`'s chain goes from `cluster` to one marked bad
  kSizeMismatch,      ///< `path` has `value` clusters; its size needs `expected`
  kBadDotEntry,       ///< directory `path`'s "." (value 0) or ".." (1) is missing or wrong
  kDirectorySize,     ///< directory `path`'s entry says a size of `value`: a directory's is 0
  kBootFieldDiffers,  ///< boot-sector field `field` says `value`, the disk `expected`
  kUnreadableSector,  ///< logical sector `sector` of the file system's own area can't be read;
                      ///< for the run file system, sector `sector` of track index `track`
  /// The run file system: slot `value`, after slot `expected` that ends the directory, holds an
  /// entry in use, which no reader lists and any new entry would bring back.
  kEntryPastEnd,
  /// The run file system: `path`'s run breaks off: `value` of its `expected` bytes read (0:
  /// not even its first sector).
  kRunBroken,
  kBadShortName,  ///< `path`'s stored 8.3 name is none DOS makes: `fault` (with `value`,
                  ///< the byte, for kBadCharacter) says why
  /// FAT: entry `entry` (`path`) has the stored 8.3 name of an earlier entry of its directory
  /// (ASCII letters of either case alike): the two are two files, but a name finds only the
  /// first.
  kDuplicateName,
  /// FAT: logical sector `sector` of the first FAT copy isn't sound, and its entries are read
  /// from FAT copy `value`'s same sector, which is.
  kFatSectorFromCopy,
  /// FAT: directory `path` ("" for the root) holds `value` long-name parts no entry takes (its
  /// entry deleted, or the parts cut off), the first in slot `expected`: an entry later put in
  /// the slot after them would take them on as its long name.
  kOrphanLongName,
  /// FAT: `path`'s long name `other` (UTF-8) is none a file may have: `fault` kReservedName for
  /// "." or "..", kBadCharacter with `value` for one of / \ : * ? " < > | or a control
  /// character, kEmpty for one of spaces only, kTrailingDotOrSpace with `value` for the '.' or
  /// ' ' it ends in. (A copy writes the file under another name.)
  kBadLongName,
  /// FAT: `path`'s long name is also (ASCII letters of either case alike, as names are found)
  /// the 8.3 name (`value` 0) or the long name (`value` 1) of `other`, another entry of its
  /// directory, an earlier one for a long name: a name given finds only one of them.
  kLongNameTaken,
};

/// Boot-sector fields the check compares with the disk.
enum class BootField : std::uint8_t {
  kNone,
  kMediaByte,        ///< the boot sector's media byte and the FAT's first byte
  kSectorsPerTrack,  ///< the field and the disk's tracks
  kHeads,            ///< the field and the disk's sides
  kFatSectors,       ///< the FAT's sectors and the clusters they must hold
  /// The total of sectors and the disk's: more than its tracks hold, or fewer than the standard
  /// layout its media byte and records name, on a disk that holds that layout
  kTotalSectors,
};

/// One finding, with where it is.
struct CheckFinding {
  Problem problem = Problem::kFatCopiesDiffer;
  std::string path;  ///< the entry concerned, where there is one
  std::string other;
  std::int32_t cluster = -1;
  std::int32_t sector = -1;
  std::int32_t track = -1;  ///< the track index of `sector`, where the file system names one
  /// The index in entries() of the entry concerned, where there is one: the run file system's
  /// names may repeat, so its path alone may not say which.
  std::int32_t entry = -1;
  std::int64_t value = 0;
  std::int64_t expected = 0;
  BootField field = BootField::kNone;
  ShortNameFault fault = ShortNameFault::kNone;
};

/// The space a new file may take.
struct SpaceFree {
  std::int64_t bytes = 0;      ///< units * unitBytes
  std::int32_t units = 0;      ///< free clusters (FAT), free sectors (the run file system)
  std::int32_t unitBytes = 0;  ///< the bytes of one
  /// The most units a new file may take: all the free ones (FAT), or the longest run of free
  /// sectors one after another (the run file system, whose files are contiguous runs).
  std::int32_t largest = 0;
};

/// Why an edit was refused.
enum class Refused : std::uint8_t {
  kNone,
  kNotFound,       ///< `path` is not on the disk
  kNotDirectory,   ///< `path` is a file where a directory is needed
  kIsDirectory,    ///< `path` is a directory where a file is needed
  kNameOnDisk,     ///< `path` is already there
  kBadName,        ///< `path`'s last name can't be stored: `fault` says why
  kDirectoryFull,  ///< `path`, a directory that can't grow (the root), has no free entry
  kDiskFull,       ///< `needed` clusters are needed, `free` are free
  kNotEmpty,       ///< directory `path` holds entries (and recursive was not asked)
  kIntoItself,     ///< `path` would move into itself
  kDamaged,        ///< `path`'s chain or directory is damaged (loops, shared, unreadable)
  kFatsDiffer,     ///< the FAT copies differ: no edit can know which to keep
  kUnsoundSector,  ///< logical sector `sector` must be written but is no sound record
  kTooLarge,       ///< the file is larger than the file system can hold
  kWriteFailed,    ///< the access refused to write logical sector `sector` (`error`)
  kNoDirectories,  ///< `path` names a directory, and the file system has none (the run one)
  /// The run file system: track index `track` is not laid out as the file system's: it holds
  /// `records` records of `recordBytes` bytes (0 and 0 when it is absent)
  kOtherFormat,
  /// The run file system: slot `slot`, past the slot that ends the directory, holds an entry in
  /// use, which any new entry would bring back
  kHiddenEntry,
  /// Two files of one putFiles have the stored name `path` (the run file system's put, which
  /// takes its files as one list)
  kNamedTwice,
};

/// An edit's outcome: ok(), or the refusal, with what it names; nothing was changed. For the
/// run file system kDiskFull's `free` is the longest run of free sectors (a file takes one run),
/// and kUnsoundSector names sector number `sector` of track index `track`.
struct EditResult {
  Refused what = Refused::kNone;
  std::string path;
  ShortNameFault fault = ShortNameFault::kNone;
  std::uint8_t character = 0;
  std::int64_t needed = 0;
  std::int64_t free = 0;
  std::int32_t sector = -1;
  std::int32_t track = -1;
  std::int32_t slot = -1;
  std::int32_t records = 0;
  std::int32_t recordBytes = 0;
  int error = 0;
  /// For a rename that was made: the long name (UTF-8) the entry had and lost with its old 8.3
  /// name, which the long name was bound to; empty when it kept it or had none.
  std::string droppedLongName;
  /// The file system whose own rule refused, where its words for the refusal say more than
  /// these fields do in general terms (the run file system's sectors and runs, its -r and -k);
  /// kNone where the general words do.
  FileSystemKind by = FileSystemKind::kNone;
  /// True when the edit was made.
  bool ok() const { return what == Refused::kNone; }
};

/// Byte `c` of a path as a lookup by path compares it: ASCII letters in capitals, every other
/// byte as it is (Shift_JIS bytes included, as the programs have always looked paths up).
inline char foldPathByte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// True when two paths are one by foldPathByte, byte for byte.
bool samePathFolded(const std::string& a, const std::string& b);
// ---- What a writer puts: several files in one edit (d88put) ----

/// One file for FileSystem::putFiles.
struct PutItem {
  std::string name;  ///< the name to store (the bytes to store, which must make a stored name)
  const std::uint8_t* data = nullptr;  ///< `size` bytes
  std::int64_t size = 0;
  FileStamp stamp;  ///< as FileSystem::stampFor gives it
};

/// What putFiles does with a name already in the directory, and what new entries say.
struct PutChoices {
  bool replace = false;   ///< the file of that name is replaced
  bool keep = false;      ///< the file of that name stays, and nothing is stored for it
  std::uint8_t mode = 1;  ///< new entries' mode byte, where they have one (hasModeByte)
};

/// What became of one file of putFiles.
struct PutOutcome {
  enum class How : std::uint8_t {
    kNew,              ///< a new entry
    kReplaced,         ///< the file of that name replaced
    kReplacedInPlace,  ///< replaced, its new bytes written over its old sectors
    kReplacedMoved,    ///< replaced, its new bytes in a run elsewhere
    kKept,             ///< a file of that name was there and stays (PutChoices::keep)
  };
  How how = How::kNew;
  /// The entry as the put left it (the one kept, for kKept), when it is listed; otherwise only
  /// its path is set.
  FileEntry entry;
  bool listed = false;  ///< the listing holds the entry
  /// entryBytes of the entry as the put left it: empty where the file system has none.
  std::vector<std::uint8_t> bytes;
};

class FileSystem {
 public:
  /// Which file system this is.
  virtual FileSystemKind kind() const = 0;
  /// The volume label (FAT's, in the disk's bytes); empty when there is none.
  virtual std::string label() const = 0;
  /// Every file and directory, each directory before what it holds, in the disk's order.
  /// Changed by the edits.
  virtual const std::vector<FileEntry>& entries() const = 0;
  /// Reads entry `index` of entries() into `*data` (resized to its size, or to all the disk's
  /// data area can hold when the size says more; bytes past those read are zeros) and says its
  /// fate. An index outside the listing is kUnreadable with no bytes.
  virtual FileRead read(std::int32_t index, std::vector<std::uint8_t>* data) = 0;
  /// How much of the root directory could be read: kEmpty when all of it could, as a
  /// directory's read() says; kUnreadable, kShort (FileRead::bytes of it) or kReadError when a
  /// sector of it isn't sound, past which what it holds can't be known. Never changes anything.
  virtual FileRead readRoot() const {
    FileRead whole;
    whole.fate = FileFate::kEmpty;
    return whole;
  }
  /// The index in entries() of the first entry whose path is `path` as the edits find names
  /// (whatever the case of the ASCII letters where namesCaseBlind(), byte for byte otherwise);
  /// -1 when none is. Changes nothing. A pass over the listing; a file system that keeps an
  /// index of its paths answers from it.
  virtual std::int32_t entryAt(const std::string& path) const;
  /// Everything wrong with the disk's structure that a repair tool would name; empty when
  /// nothing is.
  virtual std::vector<CheckFinding> check() = 0;
  /// The free space.
  virtual SpaceFree freeSpace() const = 0;

  /// Puts a file of `size` bytes from `data` under the name `name` (the bytes to store, which
  /// must make a stored name) into directory `directory` ("" for the root), stamped `stamp`.
  /// With `replace`, a file of that name is replaced; without, refused with kNameOnDisk.
  virtual EditResult put(const std::string& directory, const std::string& name,
                         const std::uint8_t* data, std::int64_t size, const FileStamp& stamp,
                         bool replace) = 0;
  /// Removes the file or directory at `path`: a directory only when it is empty, or with
  /// `recursive` with all it holds.
  virtual EditResult remove(const std::string& path, bool recursive) = 0;
  /// Gives the entry at `from` the path `to`: a new name, another directory, or both. The
  /// directory of `to` must be there, and `to` must not.
  virtual EditResult rename(const std::string& from, const std::string& to) = 0;
  /// Makes an empty directory at `path` (its parent must be there), stamped `stamp`.
  virtual EditResult makeDirectory(const std::string& path, const FileStamp& stamp) = 0;
  /// True when the file system holds directories; false for a flat one (the run file system),
  /// whose makeDirectory always refuses, so that a program can say so before it looks at paths.
  virtual bool hasDirectories() const { return true; }
  /// True when an edit has changed something not yet committed.
  virtual bool changed() const = 0;
  /// Writes the sectors the edits changed through the access. Refuses with kWriteFailed when
  /// the access does, naming the sector; the sectors before it are written by then, so a writer
  /// commits into a copy of the image it can throw away.
  virtual EditResult commit() = 0;

  // ---- What the writers ask beyond the single edits ----

  /// The bytes entry `index` of entries() has in its directory, for a listing that shows the
  /// entry itself (the run file system's 32-byte slot, as an edit left it); empty where the
  /// file system shows its entries by their fields alone (FAT), or for an index outside.
  virtual std::vector<std::uint8_t> entryBytes(std::int32_t index) const = 0;
  /// True when the edits find a name whatever the case of its ASCII letters (FAT's, as MS-DOS
  /// does), so that a program matching names does too; false where a name is its bytes.
  virtual bool namesCaseBlind() const = 0;
  /// True when new entries carry a mode byte (PutChoices::mode): the run file system's do.
  virtual bool hasModeByte() const { return false; }
  /// The most bytes the entries' size field can say of one file: a put refuses more.
  virtual std::int64_t largestFileSize() const = 0;
  /// The stamp a put gives a file last changed at `local` (the host's local time): `local`
  /// where the file system keeps it as it is (or keeps what it can of it by its own rule), with
  /// `*moved` 0; the nearest end of the days its stamps hold where it holds none so early
  /// (`*moved` -1) or so late (1), so that the file keeps a date, in the right order with others.
  virtual FileStamp stampFor(const FileStamp& local, int* moved) const {
    *moved = 0;
    return local;
  }
  /// remove() of entry `index` of entries() itself, where a path may not say which (the run
  /// file system's names repeat): kNotFound for an index outside the listing.
  virtual EditResult removeAt(std::int32_t index, bool recursive) = 0;
  /// rename() of entry `index` of entries() itself to the path `to`: kNotFound for an index
  /// outside the listing.
  virtual EditResult renameAt(std::int32_t index, const std::string& to) = 0;
  /// Puts `files`, in order, into directory `directory` ("" for the root) as `choices` say, with
  /// `*outcomes` (cleared first) saying what became of each. Two files of one name (as the
  /// file system finds names) are refused with kNamedTwice before anything changes, whatever
  /// `choices` say; a name already there is refused with kNameOnDisk unless choices.replace or
  /// choices.keep. Returns ok() when all were stored; else the refusal, with `*outcomes` holding
  /// what became of the files before it, whose changes stand in the edit (FAT's, a put at a
  /// time), or nothing where the file system refuses the list whole and changes nothing (the
  /// run file system's).
  virtual EditResult putFiles(const std::string& directory, const std::vector<PutItem>& files,
                              const PutChoices& choices, std::vector<PutOutcome>* outcomes) = 0;

 protected:
  // Held by value or reference, never deleted through this interface (see SectorAccess).
  FileSystem() = default;
  ~FileSystem() = default;
  FileSystem(const FileSystem&) = default;
  FileSystem& operator=(const FileSystem&) = default;
};

#endif  // FILESYSTEM_FILE_SYSTEM_H
