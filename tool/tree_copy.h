// SPDX-License-Identifier: MIT
// d88cp on any file system: on one with directories (FAT), the files and directories chosen,
// copied into a tree of host directories under the one the copy goes to; on a flat one (the run
// file system), its files as d88extract extracts them.
//
// Each entry's name becomes a host name as a file of the run file system's does (hostFileName, or
// utf8HostFileName with -u), its long name where it has one (treeHostName), so a name never holds
// a separator; "." and "..", which a damaged directory can hold, have their dots made '_'. Names
// that meet after that mapping in one directory take "~K", K the later one's position in its
// directory, as the run file system's files do (WrittenNames). Every directory of the tree is made
// below the target, and one that is there already must be a directory itself, never a link: nothing
// is written outside the directory the copy goes to.
#ifndef TOOL_TREE_COPY_H
#define TOOL_TREE_COPY_H

#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/file_system.h"
#include "host/host_name.h"
#include "tool/extract.h"
#include "tool/name_pattern.h"
#include "view/written_names.h"

/// True when anything of `fs` can be copied: always for a file system with directories, which
/// copies what can be listed (copyTree names what can't); for a flat one only when its directory
/// reads whole. False after "PROGRAM: cannot read the directory: REASON" (an I/O error) or
/// "PROGRAM: the directory of image IMAGE can't be read: a sector of track T is missing or short"
/// on standard error. Changes nothing.
bool directoryCopyable(FileSystem& fs, const char* program, std::int32_t image);

/// Copies out of `fs` the entries whose paths, stored or long, a NAME of `patterns` selects
/// (selectEntries, matched `how`, which says whether they are Shift_JIS or, on a file system with
/// directories, as typed; every entry when there are none), with all that a chosen directory holds,
/// into `target` (a host path, null for the current directory; it exists unless a dry run says it
/// does not, in options.inTarget) as `options` say: the directories made as they are needed, each
/// file written whole (an empty one as an empty file), stamped with its DOS time under -p, with a
/// listing line each. `matched` gets one flag a NAME, true for those that selected any. Returns
/// true when every file chosen was written whole (or kept, under -k); false, with a message on
/// standard error for each, when one can't be read, comes out short or shares its clusters (both
/// written), has no name of its own, or can't be written, or a directory can't be made; the copy
/// goes on with the others. A NAME that is one entry's 8.3 path and another's long path is said
/// (reportAmbiguousName) and nothing is copied: false. A flat file system (no directories: the run
/// file system) is copied as d88extract extracts it, each entry chosen (selectNames, its case as
/// stored) written by copyEntry, with its listing line and messages.
bool copyTree(FileSystem& fs, const std::vector<std::string>& patterns, NameMatching how,
              const CopyOptions& options, const char* target, std::vector<bool>* matched);

#endif  // TOOL_TREE_COPY_H
