// SPDX-License-Identifier: MIT
// d88rm on a FAT disk: the files and directories NAMEs choose by path removed, a directory only
// when it is empty by then or with --recursive.
#ifndef TOOL_FAT_REMOVE_H
#define TOOL_FAT_REMOVE_H

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/file_system.h"

/// Removes from `fs` (image `image` of the file) the entries `chosen` flags (one a listing
/// entry), the last listed first, so that what a chosen directory holds goes before it:
/// a directory whose entries are not all chosen goes only with `recursive`. With `dryRun`,
/// prints each one's listing line with "(would be removed)". Returns true when all were removed in
/// `fs`'s copy; false after the refusal's message on standard error (the writer then commits
/// nothing).
bool removeOnFat(FileSystem& fs, std::int32_t image, const std::vector<bool>& chosen,
                 bool recursive, bool dryRun, const char* program);

#endif  // TOOL_FAT_REMOVE_H
