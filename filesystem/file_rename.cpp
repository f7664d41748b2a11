// SPDX-License-Identifier: MIT
#include "filesystem/file_rename.h"

#include <cstring>

EditRefusal renameFile(DiskEdit* edit, std::int32_t slot, const std::string& name) {
  EditRefusal refusal;
  refusal.name = name;
  if (!storableName(name.data(), static_cast<std::int32_t>(name.size()))) {
    refusal.what = Refusal::kBadName;
    return refusal;
  }
  if (edit->find(name) >= 0) {
    refusal.what = Refusal::kNameOnDisk;
    return refusal;
  }
  std::uint8_t entry[kEntryBytes];
  std::memcpy(entry, edit->slot(slot), sizeof entry);
  std::memset(entry + 1, 0, kNameBytes);
  std::memcpy(entry + 1, name.data(), name.size());
  if (name.size() < static_cast<std::size_t>(kNameBytes)) {
    entry[1 + name.size()] = 0x0D;
  }
  edit->setSlot(slot, entry);
  return {};
}
