// SPDX-License-Identifier: MIT
// The words of an edit a file system refused, as the writers say them on standard error after
// "PROGRAM: ": what was refused, and the path, sector or counts it names.
#ifndef VIEW_FILE_SYSTEM_REFUSAL_TEXT_H
#define VIEW_FILE_SYSTEM_REFUSAL_TEXT_H

#include <cstdint>

#include "filesystem/file_system.h"
#include "filesystem/runs/disk_edit.h"
#include "view/text_sink.h"

/// The run file system's own refusal behind `refusal`, one of its edits' (`by` kRuns), into
/// `*own`, every number it names kept: its words name sectors, runs and d88put's -r and -k. False,
/// `*own` then ok(), for any other refusal and for one it has no words of its own for (no
/// directories, a name not found, a write that failed).
bool runFileSystemRefusal(const EditResult& refusal, EditRefusal* own);

/// Adds the words of `refusal`, an edit of image `image` refused, to `out`, with the line's end.
/// A refusal of the run file system's own rule (`by` kRuns) is said in its words, as
/// writeRefusal says them. Changes nothing else.
void writeEditRefusal(std::int32_t image, const EditResult& refusal, TextSink& out);

/// Adds the words of `refusal`, a rename of image `image` refused, to `out`, with the line's end:
/// writeEditRefusal's, but where the run file system's d88mv has named the names as given
/// (`givenOld`, `givenNew`, the command line's words): "no file on the disk is named 'OLD'"
/// (writeNotOnDisk) and "'NEW' is already on the disk" (writeNameTaken). Changes nothing else.
void writeRenameRefusal(std::int32_t image, const EditResult& refusal, const char* givenOld,
                        const char* givenNew, TextSink& out);

#endif  // VIEW_FILE_SYSTEM_REFUSAL_TEXT_H
