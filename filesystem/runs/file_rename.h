// SPDX-License-Identifier: MIT
// Renaming a file on the disk: only the entry's name field changes.
#ifndef FILESYSTEM_RUNS_FILE_RENAME_H
#define FILESYSTEM_RUNS_FILE_RENAME_H

#include <string>

#include "filesystem/runs/disk_edit.h"

/// Gives the entry in slot `slot` the stored name `name`: the name field holds its bytes, a
/// carriage return when it is shorter than 16, and zeros after; every other byte of the entry is
/// kept. Refuses, changing nothing, with kBadName when the name can't be stored (nameFault says
/// why), or kNameOnDisk when an entry in use (this one included) already has it.
EditRefusal renameFile(DiskEdit* edit, std::int32_t slot, const std::string& name);

#endif  // FILESYSTEM_RUNS_FILE_RENAME_H
