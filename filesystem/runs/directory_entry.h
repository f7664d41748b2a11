// SPDX-License-Identifier: MIT
// One 32-byte directory entry, decoded and encoded.
//
// An entry's bytes, by offset from its first: 0 the mode byte (0 ends the directory, any other
// value marks the entry in use); 1 to 16 the name, ended by a carriage return or a 0 byte when
// shorter; 20 and 21 the size, little-endian; 26 to 28 the date stamp; 30 the start track; 31
// the start sector. Bytes 17 to 19, 22 to 25 and 29 mean nothing to the file system, but a disk
// may keep something of its own there, so they travel with the entry unchanged, as do the name
// field's bytes after its end: an entry decoded and encoded again gives back all 32 bytes.
#ifndef FILESYSTEM_RUNS_DIRECTORY_ENTRY_H
#define FILESYSTEM_RUNS_DIRECTORY_ENTRY_H

#include <cstdint>

#include "filesystem/runs/layout.h"

/// One directory entry.
struct DirectoryEntry {
  std::int32_t index = 0;          ///< its position in the directory, 0 to 127
  char name[kNameBytes + 1] = {};  ///< the stored name, 0-terminated
  std::uint8_t date[3] = {};       ///< the date stamp's three bytes, in their order
  std::int32_t track = 0;          ///< track index of the file's first sector, 0 to 255
  std::int32_t sector = 0;         ///< sector number of the file's first sector, 0 to 255
  std::int32_t size = 0;           ///< the file's size in bytes, 0 to 65,535
  std::uint8_t mode = 0;           ///< the mode byte; 0 ends the directory
  /// The name field as stored, all 16 bytes (`name` is what it says up to its end).
  std::uint8_t nameField[kNameBytes] = {};
  /// Bytes 17 to 19, 22 to 25 and 29, in that order: kept as they are.
  std::uint8_t kept[8] = {};
};

/// Takes entry `index` (0 to 127) of `directory`. Returns false, leaving `entry` unchanged, when
/// the entry's byte 0, its mode byte, is 0, which ends the directory; any other value marks it in
/// use. The name is the bytes from offset 1 up to the first carriage return or 0 byte, at most 16
/// (offsets 1 to 16).
bool directoryEntry(const std::uint8_t* directory, std::int32_t index, DirectoryEntry* entry);

/// Decodes the 32 bytes of `slot` into `*entry` (with `index`), whatever its mode byte.
void decodeEntry(const std::uint8_t* slot, std::int32_t index, DirectoryEntry* entry);

/// Encodes `entry` into the 32 bytes of `slot`: the mode byte, the name field, the size, the date
/// stamp, the start track and sector (each taken modulo 256 and 65,536 as stored), and the kept
/// bytes. `name` is not read: setEntryName keeps it and the name field together.
void encodeEntry(const DirectoryEntry& entry, std::uint8_t* slot);

/// Sets the name of `entry` to the `length` bytes of `name`: the name field gets them, a carriage
/// return after them when fewer than 16, and 0 in the rest. Returns false, changing nothing, when
/// `length` is not 1 to 16 or a byte is 0x00 or 0x0D (those end a name).
bool setEntryName(DirectoryEntry* entry, const char* name, std::int32_t length);

#endif  // FILESYSTEM_RUNS_DIRECTORY_ENTRY_H
