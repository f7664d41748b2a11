// SPDX-License-Identifier: MIT
#include "filesystem/runs/file_rename.h"

#include "filesystem/runs/directory_entry.h"

EditRefusal renameFile(DiskEdit* edit, std::int32_t slot, const std::string& name) {
  EditRefusal refusal = nameRefusal(name);
  if (!refusal.ok()) {
    return refusal;
  }
  refusal.name = name;
  if (edit->find(name) >= 0) {
    refusal.what = Refusal::kNameOnDisk;
    return refusal;
  }
  DirectoryEntry entry;
  decodeEntry(edit->slot(slot), slot, &entry);
  setEntryName(&entry, name.data(), static_cast<std::int32_t>(name.size()));
  std::uint8_t bytes[kEntryBytes];
  encodeEntry(entry, bytes);
  edit->setSlot(slot, bytes);
  return {};
}
