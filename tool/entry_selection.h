// SPDX-License-Identifier: MIT
// Choosing the entries of a file system by name. On a flat one (the run file system) an entry's
// path is its stored name, byte for byte. On one with directories (FAT): a person who sees
// "My Document.txt" in the listing types that, and one who sees MYDOCU~1.TXT types that. So every
// entry is known by two paths: its stored path (the 8.3 names) and its long path, each name that
// has a long name given as that long name. A NAME selects by either; one that is one entry's
// stored path and another's long path names neither silently: the caller refuses it.
//
// The long names are Unicode, the NAMEs (and the stored names) Shift_JIS: a long path holds
// each long name in Shift_JIS, and a long name with a character Shift_JIS lacks is reached by
// its 8.3 name only.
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

/// Which entries of `fs` the NAMEs `names` (Shift_JIS) select, as selectNames chooses (with ASCII
/// letters of either case alike where fs.namesCaseBlind()), by their stored paths and by their long
/// paths: a NAME equal to either path of an entry selects the entries it is equal to; any other
/// selects the paths it matches as a pattern. `matched` gets one flag a NAME. Returns one flag an
/// entry. When a NAME is one entry's stored path and another's long path, `*ambiguous` is its
/// position and `*stored` and
/// `*byLong` the two entries (else `*ambiguous` is -1); the flags are then as if both were meant.
std::vector<bool> selectEntries(const FileSystem& fs, const std::vector<std::string>& names,
                                NameMatching how, std::vector<bool>* matched,
                                std::int32_t* ambiguous, std::int32_t* stored,
                                std::int32_t* byLong);

/// The index in fs.entries() of the one entry the NAME `name` (Shift_JIS, no pattern) names, -1
/// for none. On a file system with directories, fatEntryNamed's: name by name from the root, each
/// an 8.3 name or a long name, `*other` the second entry of a name that is one's 8.3 name and
/// another's long name (else -1); `how` means nothing there. On a flat one the stored name whole
/// (a '/' is a byte of it), by findName: the last entry of that name where names repeat, the one
/// d88extract leaves standing; `*other` is then -1.
std::int32_t entryNamed(const FileSystem& fs, const std::string& name, NameMatching how,
                        std::int32_t* other);

/// Prints "PROGRAM: 'NAME' names two files: 'STORED' by its 8.3 name and 'BYLONG' by its long
/// name; give the other name of the one meant" to standard error, the Shift_JIS NAME and paths
/// as printName shows the disk's names.
void reportAmbiguousName(const char* program, const char* name, const FileSystem& fs,
                         std::int32_t stored, std::int32_t byLong);

#endif  // TOOL_ENTRY_SELECTION_H
