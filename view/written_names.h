// SPDX-License-Identifier: MIT
// Written names: the host names a run has written so far, and the name each further file gets.
//
// Different stored names can meet as one host name: a '/' is written as '_', so "A/B" meets
// "A_B"; two Shift_JIS codes can decode to one character; Windows tells no case apart. The later
// of two such files would replace the earlier, and a file would be lost without a word. So a file
// whose host name is taken by an earlier file of the run with a different stored name gets a name
// of its own: "~K", K its position in the directory, goes in before the extension. On the run
// file system a file whose stored name is that of an earlier one replaces it: the later entry of
// a name is that name's newer copy. On FAT two entries of one stored name are two files (a
// damaged directory, which fsck.fat names), so the later takes "~K" as names that meet do. Every
// name written so far counts, however it was made, so that a later plain name that happens to be an
// earlier "~K" name is moved aside too. All three tools and the dry run decide this the same way,
// from the files actually written. A directory of the run file system has at most 128 entries, and
// its record is a fixed array; a FAT directory may hold thousands, and each of d88cp's tree has a
// record that grows with it.
#ifndef VIEW_WRITTEN_NAMES_H
#define VIEW_WRITTEN_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/file_system.h"
#include "filesystem/runs/layout.h"
#include "host/host_directory.h"
#include "host/host_file.h"
#include "host/host_name.h"

/// How the host name of a file was chosen.
enum class NameChoice {
  kPlain,      ///< its own host name, which no earlier file of the run has
  kReplacing,  ///< an earlier file of the same stored name has it: this one replaces that one
  kOwn,        ///< its host name is taken, by an earlier file of another stored name: "~K" added
  kNone,       ///< its host name and its "~K" name are both taken: it has no name to be written as
};

/// The rule of the names written into one directory, over the names some record of them holds:
/// the fixed record of a run-file-system directory (WrittenNames) or the growing one of a FAT
/// directory (GrowingWrittenNames). Held by value, never deleted through this class.
class NameRecord {
 public:
  /// Chooses the name for the file of directory position `index` (0 or more), stored name
  /// `stored`, whose host name is `host`, and copies it to `chosen` (kHostNameBytes bytes): for
  /// kReplacing the name the earlier file of that stored name was written as, for kOwn `host` with
  /// "~K" before its extension (the part from the last '.' that is not the first character;
  /// appended when there is none), else `host` itself; kNone for a file of a new stored name once
  /// the record is full. Names compare as the host compares them (sameHostName). With `onHost`,
  /// the directory the recorded files were written into, a name counts as taken too when it
  /// leads there to one of them (metOnHost): a host that folds case (FAT, NTFS, APFS) takes
  /// "abc.txt" and "ABC.TXT" for one file, which no comparison of names here can know. With
  /// `keptIn`, the directory of a run that keeps the files already there (-k), a name counts as
  /// taken too when it leads there to an entry listed under another spelling only
  /// (otherSpellingOnHost): that file is not this one's to keep. Changes nothing recorded.
  NameChoice choose(const char* stored, const char* host, std::int32_t index, char* chosen,
                    const HostDirectory* onHost = nullptr,
                    const HostDirectory* keptIn = nullptr) const;

  /// True when the name `host`, which no recorded file has, leads in `directory` (where they were
  /// written) to a recorded file: what it leads to has the identity of one, or, where the host
  /// numbers a file by the spelling it is reached by (FUSE), a recorded name is `host` but for
  /// case (sameHostNameButCase) and the two are not both in the directory's listing, as two
  /// files of a host that tells case apart are. False when nothing has the name.
  bool metOnHost(const HostDirectory& directory, const char* host) const;

 protected:
  NameRecord() = default;
  ~NameRecord() = default;
  NameRecord(const NameRecord&) = default;
  NameRecord& operator=(const NameRecord&) = default;

  /// The host name the file of stored name `stored` was written as; null when none was.
  virtual const char* hostOf(const char* stored) const = 0;
  /// True when a file written so far has the host name `host` (sameHostName).
  virtual bool hostTaken(const char* host) const = 0;
  /// True when no further name can be recorded.
  virtual bool recordFull() const = 0;
  /// How many host names are recorded.
  virtual std::size_t hostCount() const = 0;
  /// The host name recorded `k`th (k < hostCount()).
  virtual const char* hostAt(std::size_t k) const = 0;
  /// The identity of the file written as hostAt(k).
  virtual const HostFileIdentity& identityAt(std::size_t k) const = 0;

 private:
  // True when `host` is taken by a recorded name, or with `onHost` met there (metOnHost), or
  // with `keptIn` of another spelling there (otherSpellingOnHost).
  bool taken(const char* host, const HostDirectory* onHost, const HostDirectory* keptIn) const;
};

/// True when the name `host` leads in `directory` to an entry, but the directory's listing has
/// no entry spelled `host`: a host that folds case has led it to a file of another spelling
/// ("ABC.TXT" to "abc.txt"). False when nothing has the name or the listing spells it so.
bool otherSpellingOnHost(const HostDirectory& directory, const char* host);

/// The host names written in one run into one directory of the run file system, with the stored
/// names they came from: at most one for each of its kDirectoryEntries entries, in fixed arrays
/// (d88extract allocates nothing).
class WrittenNames final : public NameRecord {
 public:
  /// Forgets every name.
  void clear() { count_ = 0; }

  /// Records that the file of stored name `stored` was written as `host`, the file `identity`
  /// (unknown when not given). When that stored name is recorded already (a newer copy replaced
  /// its file) only a known `identity` is taken, as its file's; nothing happens when all
  /// kDirectoryEntries places are taken.
  void add(const char* stored, const char* host,
           const HostFileIdentity& identity = HostFileIdentity());

 private:
  const char* hostOf(const char* stored) const override;
  bool hostTaken(const char* host) const override;
  bool recordFull() const override { return count_ == kDirectoryEntries; }
  std::size_t hostCount() const override { return static_cast<std::size_t>(count_); }
  const char* hostAt(std::size_t k) const override { return host_[k]; }
  const HostFileIdentity& identityAt(std::size_t k) const override { return identity_[k]; }

  char stored_[kDirectoryEntries][kNameBytes + 1] = {};
  char host_[kDirectoryEntries][kHostNameBytes] = {};
  HostFileIdentity identity_[kDirectoryEntries] = {};
  std::int32_t count_ = 0;
};

/// The host names written into one directory of a tree (FAT): as many as the directory holds,
/// so it is never full. No file replaces another (choose() never says kReplacing): two entries
/// of one stored name are two files. Starts empty.
class GrowingWrittenNames final : public NameRecord {
 public:
  /// Records that a file (of stored name `stored`, which the rule doesn't need) was written as
  /// `host`, the file (or directory) `identity` (unknown when not given).
  void add(const char* stored, const char* host,
           const HostFileIdentity& identity = HostFileIdentity());

 private:
  const char* hostOf(const char* stored) const override;
  bool hostTaken(const char* host) const override;
  bool recordFull() const override { return false; }
  std::size_t hostCount() const override { return hosts_.size(); }
  const char* hostAt(std::size_t k) const override { return hosts_[k].c_str(); }
  const HostFileIdentity& identityAt(std::size_t k) const override { return identities_[k]; }

  // A host name is taken by one the host deems the same (on Windows, the same but for case),
  // which only a comparison with each can tell.
  std::vector<std::string> hosts_;
  std::vector<HostFileIdentity> identities_;
};

/// The host name d88cp gives `entry` in its directory, before names that meet are told apart
/// (WrittenNames), into `host` (kHostNameBytes bytes): as mcopy does, its long name where it has
/// one that holds together, has a Shift_JIS form of at most kMappedNameBytes bytes and reaches
/// a file (no "." or "..", nor one that ends in a dot or a space, which Windows strips); else its
/// 8.3 name. That name goes through hostFileName (utf8HostFileName with
/// `utf8`), as the run file system's names do; with `utf8` a long name goes to UTF-8 straight
/// from the disk's UTF-16 instead (textHostFileName), whatever its Shift_JIS form; a name no file
/// may have (".", "..", none) has each dot made '_' ("_", "__"), so that even such an entry has a
/// host name of its own. Returns true when the long name was taken.
bool treeHostName(const FileEntry& entry, bool utf8, char* host);

#endif  // VIEW_WRITTEN_NAMES_H
