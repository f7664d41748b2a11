// SPDX-License-Identifier: MIT
#include "filesystem/runs/file_remove.h"

void removeFiles(DiskEdit* edit, const bool* remove) {
  edit->removeSlots(remove);
}
