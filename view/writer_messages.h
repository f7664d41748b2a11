// SPDX-License-Identifier: MIT
// The writers' refusals in words, as d88put, d88rm and d88mv say them on standard error (after
// "PROGRAM: ") and the web page shows them: one place for the words, whatever shows them.
#ifndef VIEW_WRITER_MESSAGES_H
#define VIEW_WRITER_MESSAGES_H

#include <cstdint>

#include "filesystem/fat/dos_stamp.h"
#include "filesystem/runs/disk_edit.h"
#include "host/image_update.h"
#include "view/text_sink.h"

/// Adds the words of `refusal` of an edit of image `image` to `out`, with the line's end.
void writeRefusal(std::int32_t image, const EditRefusal& refusal, TextSink& out);

/// Adds "image K of 'PATH' is write-protected; --force writes it all the same" and the line's end.
void writeWriteProtected(std::int32_t image, const char* path, TextSink& out);

/// Adds "cannot store the name 'NAME': it does not convert from UTF-8 to Shift_JIS" (NAME the
/// host's) and the line's end.
void writeUnconvertibleName(const char* name, TextSink& out);

/// Adds "cannot store the name 'NAME': it has a character Shift_JIS lacks" and the line's end: the
/// words where names come as Unicode (Windows), with no UTF-8 in them to speak of.
void writeNameWithoutShiftJis(const char* name, TextSink& out);

/// Adds "no file on the disk is named 'NAME'" (NAME as given) and the line's end.
void writeNotOnDisk(const char* name, TextSink& out);

/// Adds "'NAME' is already on the disk" (NAME as given) and the line's end.
void writeNameTaken(const char* name, TextSink& out);

/// Adds "warning: 'FROM' loses its long name 'LONG' as 'TO': a long name belongs to one 8.3
/// name" ("would lose" when `dryRun`; FROM and TO stored paths, LONG UTF-8) and the line's end.
void writeLongNameDropped(const char* from, const char* to, const char* longName, bool dryRun,
                          TextSink& out);

/// Adds "warning: 'PATH' was changed before 1980: it is stamped 1980-01-01 00:00:00, the earliest
/// a DOS stamp holds" (after 2107: 2107-12-31 23:59:58, the latest; "would be stamped" when
/// `dryRun`) for the host file `path` whose time fell at `range` (kBefore or kAfter), PATH shown
/// as the sink shows paths, and the line's end. Adds nothing for kInside.
void writeStampClamped(const char* path, StampRange range, bool dryRun, TextSink& out);

/// Adds the words for the file `path` that can't be replaced or written as `status` says
/// ("'PATH' is not a regular file", "'PATH' has N names ...", "'PATH' is not writable: REASON",
/// "'PATH' is busy: another program is changing it; try again", on Windows "'PATH' is in use by
/// another program; close it there and try again" and "'PATH' is a device name, not a file",
/// "cannot write 'PATH': REASON" with what could not be kept, or what the directory must be), then
/// `tail` and the line's end. PATH is shown as the sink shows paths.
void writeFileRefusal(const char* path, const UpdateStatus& status, const char* tail,
                      TextSink& out);

#endif  // VIEW_WRITER_MESSAGES_H
