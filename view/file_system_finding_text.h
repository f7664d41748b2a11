// SPDX-License-Identifier: MIT
// The words of what a file system's check found and of what becomes of a file when it is read,
// whichever file system it is: "image K: WHERE: WHAT", as d88info -c says it, and the fates its
// files view and d88cp name.
#ifndef VIEW_FILE_SYSTEM_FINDING_TEXT_H
#define VIEW_FILE_SYSTEM_FINDING_TEXT_H

#include <cstdint>

#include "filesystem/file_system.h"
#include "view/text_sink.h"

/// Adds the one line of words of `finding`, a finding of image `image`'s file system, to `out`,
/// without the line's end. Changes nothing else.
void writeFileSystemFinding(std::int32_t image, const CheckFinding& finding, TextSink& out);

/// Adds the fate of `read` in words to `out`: "ok", "empty", "short N" (N bytes read),
/// "unreadable", "read error: REASON", "shares clusters with PATH", "its chain loops after N
/// bytes".
void writeFileFate(const FileRead& read, TextSink& out);

/// Adds what reading a directory gave (`read`, from read() or readRoot()) in words to `out`:
/// "directory" when all of it was read, else why what it holds can't be known ("unreadable
/// directory: ...", "damaged directory: ... past byte N ...", "directory read error: REASON: ...").
void writeDirectoryFate(const FileRead& read, TextSink& out);

/// True when a file read with `read` comes out as the disk holds it: ok or empty.
bool readWhole(const FileRead& read);

#endif  // VIEW_FILE_SYSTEM_FINDING_TEXT_H
