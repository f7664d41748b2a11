// SPDX-License-Identifier: MIT
// The FAT: one 12-bit entry a cluster, two entries packed into three bytes, little-endian. Entry
// n starts at byte n * 3 / 2: an even n holds that byte and the low half of the next, an odd n
// the high half of its byte and the byte after. Entry 0 holds the media byte (and 0xF00), entry
// 1 an end mark; from 2 each entry says what follows its cluster: 0 free, 2 to 0xFEF the next
// cluster of the chain, 0xFF7 a bad cluster, 0xFF8 to 0xFFF the end of the chain.
#ifndef FILESYSTEM_FAT_FAT_TABLE_H
#define FILESYSTEM_FAT_FAT_TABLE_H

#include <cstdint>

#include "diskimage/d88_format.h"

/// The entry values that mean something other than a next cluster.
constexpr std::int32_t kFatFree = 0x000;
constexpr std::int32_t kFatBad = 0xFF7;
constexpr std::int32_t kFatEndFirst = 0xFF8;
constexpr std::int32_t kFatEnd = 0xFFF;

/// Entry `cluster` of the FAT of `size` bytes at `fat`; kFatEnd for an entry that doesn't lie
/// whole inside those bytes.
inline std::int32_t fatEntry(const std::uint8_t* fat, std::int32_t size, std::int32_t cluster) {
  const std::int32_t at = cluster * 3 / 2;
  if (cluster < 0 || at + 1 >= size) {
    return kFatEnd;
  }
  const std::uint16_t pair = d88::readLe16(fat + at);
  return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
}

/// Sets entry `cluster` of the FAT of `size` bytes at `fat` to `value` (12 bits), keeping the
/// half byte of the entry it shares a byte with; nothing for an entry outside those bytes.
inline void setFatEntry(std::uint8_t* fat, std::int32_t size, std::int32_t cluster,
                        std::int32_t value) {
  const std::int32_t at = cluster * 3 / 2;
  if (cluster < 0 || at + 1 >= size) {
    return;
  }
  const std::uint32_t pair = d88::readLe16(fat + at);
  const std::uint32_t v = static_cast<std::uint32_t>(value) & 0xFFFu;
  const std::uint32_t next =
      (cluster & 1) != 0 ? (pair & 0x000Fu) | (v << 4) : (pair & 0xF000u) | v;
  d88::writeLe16(fat + at, static_cast<std::uint16_t>(next));
}

#endif  // FILESYSTEM_FAT_FAT_TABLE_H
