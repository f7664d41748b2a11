// SPDX-License-Identifier: MIT
// Removing files from the disk. A mode byte of 0 ends the directory, so an entry can't simply be
// marked unused: every later file would vanish with it. The entries after a removed one move up
// a slot each, in order, and the last slot that was in use becomes zeros. The sectors keep their
// bytes; they are free for later files.
#ifndef FILESYSTEM_RUNS_FILE_REMOVE_H
#define FILESYSTEM_RUNS_FILE_REMOVE_H

#include "filesystem/runs/disk_edit.h"

/// Removes the entries of the slots flagged in `remove` (128 flags, one a slot) from `edit`. The
/// flags of slots past used() are not read. Never refuses.
void removeFiles(DiskEdit* edit, const bool* remove);

#endif  // FILESYSTEM_RUNS_FILE_REMOVE_H
