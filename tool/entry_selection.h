// SPDX-License-Identifier: MIT
// Choosing the entries of a file system by name. On a flat one (the run file system) an entry's
// path is its stored name, byte for byte. On one with directories (FAT): a person who sees
// "My Document.txt" in the listing types that, and one who sees MYDOCU~1.TXT types that. So every
// entry is known by two paths: its stored path (the 8.3 names) and its long path, each name that
// has a long name given as that long name. A NAME selects by either; one that is one entry's
// stored path and another's long path names neither silently: the caller refuses it.
//
// The long names are Unicode, the stored names Shift_JIS. A NAME given as bytes is Shift_JIS,
// and a long path then holds each long name in Shift_JIS: a long name with a character Shift_JIS
// lacks is reached by its 8.3 name only. A NAME given as UTF-8 (-u) names characters: it meets
// the long names as the characters they are, whatever Shift_JIS has of them ("Café Menu.txt"),
// and the stored names in its Shift_JIS form, as ever.
#ifndef TOOL_ENTRY_SELECTION_H
#define TOOL_ENTRY_SELECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/file_system.h"
#include "tool/name_pattern.h"

/// Each entry's long path, in the order of fs.entries(): its path with every name that has a
/// long name (with a Shift_JIS form) given as that long name; the path itself where none has.
std::vector<std::string> longPaths(const FileSystem& fs);

/// Each entry's long path in UTF-8, in the order of fs.entries(): its path with every name that
/// has a long name given as that long name, whatever its Shift_JIS form, and every other name
/// decoded from Shift_JIS (its bytes where they don't decode).
std::vector<std::string> utf8LongPaths(const FileSystem& fs);

/// Which entries of `fs` the NAMEs `names` select, as selectNames chooses (with ASCII letters of
/// either case alike where fs.namesCaseBlind()), by their stored paths and by their long paths.
/// With kBytes each NAME is Shift_JIS, and meets the long paths of longPaths; with kDecoded each is
/// UTF-8 as typed, and meets the stored paths in its Shift_JIS form (none when it has none) and, on
/// a file system with directories, the long paths of utf8LongPaths as its characters (kUnicode). A
/// NAME equal to either path of an entry selects the entries it is equal to; any other selects the
/// paths it matches as a pattern. `matched` gets one flag a NAME. Returns one flag an entry. When a
/// NAME is one entry's stored path and another's long path, `*ambiguous` is its position and
/// `*stored` and `*byLong` the two entries (else `*ambiguous` is -1); the flags are then as if both
/// were meant.
std::vector<bool> selectEntries(const FileSystem& fs, const std::vector<std::string>& names,
                                NameMatching how, std::vector<bool>* matched,
                                std::int32_t* ambiguous, std::int32_t* stored,
                                std::int32_t* byLong);

/// The index in fs.entries() of the one entry the NAME `name` (no pattern) names, -1 for none.
/// `name` is Shift_JIS with kBytes, UTF-8 as typed with kDecoded. On a file system with
/// directories, fatEntryNamed's: name by name from the root, each an 8.3 name or a long name
/// (typed: the long names met as their characters), `*other` the second entry of a name that is
/// one's 8.3 name and another's long name (else -1). On a flat one the stored name whole (a '/'
/// is a byte of it) in its Shift_JIS form (none when it has none: -1), by findName: the last
/// entry of that name where names repeat, the one d88extract leaves standing; `*other` is then
/// -1.
std::int32_t entryNamed(const FileSystem& fs, const std::string& name, NameMatching how,
                        std::int32_t* other);

/// Prints "PROGRAM: 'NAME' names two files: 'STORED' by its 8.3 name and 'BYLONG' by its long
/// name; give the other name of the one meant" to standard error, the paths as printName shows
/// the disk's names (with the writers' -u, as printStoredName does: UTF-8). NAME is as
/// selectEntries takes it with `how`: with kDecoded the word as typed (its control bytes
/// escaped), else Shift_JIS, shown as the paths are.
void reportAmbiguousName(const char* program, const char* name, const FileSystem& fs,
                         std::int32_t stored, std::int32_t byLong,
                         NameMatching how = NameMatching::kBytes);

#endif  // TOOL_ENTRY_SELECTION_H
