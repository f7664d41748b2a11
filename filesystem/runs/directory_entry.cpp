// SPDX-License-Identifier: MIT
#include "filesystem/runs/directory_entry.h"

#include <cstring>

#include "diskimage/d88_format.h"

namespace {

// Entry layout.
constexpr std::int32_t kModeOffset = 0;
constexpr std::int32_t kNameOffset = 1;
constexpr std::int32_t kSizeOffset = 20;
constexpr std::int32_t kDateOffset = 26;
constexpr std::int32_t kTrackOffset = 30;
constexpr std::int32_t kSectorOffset = 31;
// Where the bytes the file system does not read lie, in the order `kept` holds them.
constexpr std::int32_t kKeptOffsets[8] = {17, 18, 19, 22, 23, 24, 25, 29};

constexpr std::uint8_t kNameEnd = 0x0D;

}  // namespace

void decodeEntry(const std::uint8_t* slot, std::int32_t index, DirectoryEntry* entry) {
  entry->index = index;
  entry->mode = slot[kModeOffset];
  std::memcpy(entry->nameField, slot + kNameOffset, kNameBytes);
  std::memset(entry->name, 0, sizeof entry->name);
  for (std::int32_t k = 0; k < kNameBytes; ++k) {
    const std::uint8_t byte = slot[kNameOffset + k];
    if (byte == kNameEnd || byte == 0) {
      break;
    }
    entry->name[k] = static_cast<char>(byte);
  }
  std::memcpy(entry->date, slot + kDateOffset, 3);
  entry->track = slot[kTrackOffset];
  entry->sector = slot[kSectorOffset];
  entry->size = d88::readLe16(slot + kSizeOffset);
  for (std::int32_t k = 0; k < 8; ++k) {
    entry->kept[k] = slot[kKeptOffsets[k]];
  }
}

bool directoryEntry(const std::uint8_t* directory, std::int32_t index, DirectoryEntry* entry) {
  const std::uint8_t* slot = directory + kEntryBytes * index;
  if (slot[kModeOffset] == 0) {
    return false;
  }
  decodeEntry(slot, index, entry);
  return true;
}

void encodeEntry(const DirectoryEntry& entry, std::uint8_t* slot) {
  slot[kModeOffset] = entry.mode;
  std::memcpy(slot + kNameOffset, entry.nameField, kNameBytes);
  d88::writeLe16(slot + kSizeOffset, static_cast<std::uint16_t>(entry.size & 0xFFFF));
  std::memcpy(slot + kDateOffset, entry.date, 3);
  slot[kTrackOffset] = static_cast<std::uint8_t>(entry.track & 0xFF);
  slot[kSectorOffset] = static_cast<std::uint8_t>(entry.sector & 0xFF);
  for (std::int32_t k = 0; k < 8; ++k) {
    slot[kKeptOffsets[k]] = entry.kept[k];
  }
}

bool setEntryName(DirectoryEntry* entry, const char* name, std::int32_t length) {
  if (length < 1 || length > kNameBytes) {
    return false;
  }
  for (std::int32_t k = 0; k < length; ++k) {
    const auto byte = static_cast<std::uint8_t>(name[k]);
    if (byte == 0 || byte == kNameEnd) {
      return false;
    }
  }
  std::memset(entry->nameField, 0, sizeof entry->nameField);
  std::memset(entry->name, 0, sizeof entry->name);
  std::memcpy(entry->nameField, name, static_cast<std::size_t>(length));
  std::memcpy(entry->name, name, static_cast<std::size_t>(length));
  if (length < kNameBytes) {
    entry->nameField[length] = kNameEnd;
  }
  return true;
}
