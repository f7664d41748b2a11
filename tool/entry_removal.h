// SPDX-License-Identifier: MIT
// d88rm's removal of the entries its NAMEs chose, whichever the file system: a directory only
// when it is empty by then or with --recursive, and in a dry run each one's listing line.
#ifndef TOOL_ENTRY_REMOVAL_H
#define TOOL_ENTRY_REMOVAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/file_system.h"

/// Removes from `fs` (image `image` of the file) the entries `chosen` flags (one a listing
/// entry), the last listed first, so that what a chosen directory holds goes before it, and
/// where names repeat (the run file system's) each path still names one that is chosen: a
/// directory whose entries are not all chosen goes only with `recursive`. With `dryRun`, prints
/// each one's listing line with "(would be removed)", as it was before the removal (its own
/// bytes' where the file system has them, printWrittenEntry). Returns true when all were removed
/// in `fs`'s copy; false after the refusal's message on standard error (the writer then commits
/// nothing).
bool removeEntries(FileSystem& fs, std::int32_t image, const std::vector<bool>& chosen,
                   bool recursive, bool dryRun, const char* program);

#endif  // TOOL_ENTRY_REMOVAL_H
