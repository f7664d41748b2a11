// SPDX-License-Identifier: MIT
// Written names: the host names a run has written so far, and the name each further file gets.
//
// Different stored names can meet as one host name: a '/' is written as '_', so "A/B" meets
// "A_B"; two Shift_JIS codes can decode to one character; Windows tells no case apart. The later
// of two such files would replace the earlier, and a file would be lost without a word. So a file
// whose host name is taken by an earlier file of the run with a different stored name gets a name
// of its own: "~K", K its position in the directory, goes in before the extension. A file whose
// stored name is that of an earlier one keeps the old rule and replaces it: the disk itself has
// the two under one name. Every name written so far counts, however it was made, so that a later
// plain name that happens to be an earlier "~K" name is moved aside too. All three tools and the
// dry run decide this the same way, from the files actually written.
#ifndef VIEW_WRITTEN_NAMES_H
#define VIEW_WRITTEN_NAMES_H

#include <cstdint>

#include "filesystem/runs/layout.h"
#include "host/host_name.h"

/// How the host name of a file was chosen.
enum class NameChoice {
  kPlain,      ///< its own host name, which no earlier file of the run has
  kReplacing,  ///< an earlier file of the same stored name has it: this one replaces that one
  kOwn,        ///< its host name is taken, by an earlier file of another stored name: "~K" added
  kNone,       ///< its host name and its "~K" name are both taken: it has no name to be written as
};

/// The host names written in one run, with the stored names they came from; at most one for each
/// entry of a directory.
class WrittenNames {
 public:
  /// Forgets every name.
  void clear() { count_ = 0; }

  /// Chooses the name for the file of directory position `index` (0 to 127), stored name `stored`,
  /// whose host name is `host`, and copies it to `chosen` (kHostNameBytes bytes): for kReplacing
  /// the name the earlier file of that stored name was written as, for kOwn `host` with "~K"
  /// before its extension (the part from the last '.' that is not the first character; appended
  /// when there is none), else `host` itself; kNone for a file of a new stored name once all
  /// kDirectoryEntries places are taken. Names compare as the host compares them (sameHostName).
  /// Changes nothing recorded.
  NameChoice choose(const char* stored, const char* host, std::int32_t index, char* chosen) const;

  /// True when all kDirectoryEntries places are taken.
  bool full() const { return count_ == kDirectoryEntries; }

  /// Records that the file of stored name `stored` was written as `host`. Nothing happens when
  /// that stored name is recorded already, or when all kDirectoryEntries places are taken.
  void add(const char* stored, const char* host);

 private:
  char stored_[kDirectoryEntries][kNameBytes + 1] = {};
  char host_[kDirectoryEntries][kHostNameBytes] = {};
  std::int32_t count_ = 0;
};

#endif  // VIEW_WRITTEN_NAMES_H
