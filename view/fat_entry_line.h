// SPDX-License-Identifier: MIT
// What the writers share on a FAT disk: an entry found by its path, a refusal said, and the
// listing line of an entry.
#ifndef VIEW_FAT_ENTRY_LINE_H
#define VIEW_FAT_ENTRY_LINE_H

#include <cstdint>
#include <string>

#include "filesystem/file_system.h"

/// The index in fs.entries() of the first entry at `path`, whatever the case of its ASCII letters
/// where the file system's names are so (namesCaseBlind, as the edits find them), else byte for
/// byte; -1 when none is there.
std::int32_t fatEntryAt(const FileSystem& fs, const std::string& path);

/// As fatEntryAt, but each name of `path` the 8.3 name of an entry or else its long name, as a
/// person who reads the listing names it: `path` in Shift_JIS, meeting the long names' Shift_JIS
/// forms; with `typed` in UTF-8 as typed (-u), meeting the 8.3 names in its Shift_JIS form and
/// the long names as their characters, whatever Shift_JIS has of them. With `other`: where a
/// name is one entry's 8.3 name and another's long name, the other entry's index (the one
/// returned goes by the 8.3 name), else -1.
std::int32_t fatEntryNamed(const FileSystem& fs, const std::string& path,
                           std::int32_t* other = nullptr, bool typed = false);

/// False for an edit that was made; true after "PROGRAM: " and the refusal's words
/// (writeEditRefusal) on standard error.
bool refusedEdit(const char* program, std::int32_t image, const EditResult& result);

/// Prints the listing line of the entry at `path` to standard output: the path (as
/// printStoredName shows it; a directory's with '/' after it), the size of a file and the stamp,
/// then `note` when not null. `entry` null prints the path alone.
void printFatEntryLine(const std::string& path, const FileEntry* entry, const char* note);

#endif  // VIEW_FAT_ENTRY_LINE_H
