// SPDX-License-Identifier: MIT
// The listing line a writer shows of an entry it stored, removed or renamed. Where the file
// system has the entry's own bytes to show (the run file system's 32-byte slot), the line is
// those bytes' fields as d88cp lists a file, so that what the writers say is what the disk
// holds; else it is the entry's path, size and stamp.
#ifndef VIEW_ENTRY_LINE_H
#define VIEW_ENTRY_LINE_H

#include <cstdint>
#include <vector>

#include "filesystem/file_system.h"

/// Writes the listing line of the 32-byte entry `entry` of the run file system to standard
/// output, as d88cp's listing shows a file (the name as printStoredName shows it, padded to 16
/// columns), with `note` after it when not null.
void printEntryLine(const std::uint8_t* entry, const char* note);

/// Writes the listing line of an entry to standard output, with `note` after it when not null:
/// printEntryLine's of `bytes` when they are an entry's 32 bytes (FileSystem::entryBytes), else
/// printFatEntryLine's of `entry` (its path alone when not `listed`).
void printWrittenEntry(const FileEntry& entry, bool listed, const std::vector<std::uint8_t>& bytes,
                       const char* note);

#endif  // VIEW_ENTRY_LINE_H
