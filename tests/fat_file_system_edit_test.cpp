// SPDX-License-Identifier: MIT
// FAT12's edits on disks whose bytes no formatter left: what fuzz_fat_edit found, each case built
// here from a blank disk.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/fat_disk.h"

namespace {

using d88build::Bytes;

std::set<std::string> pathsOn(FatFileSystem& fs) {
  std::set<std::string> paths;
  for (const FileEntry& e : fs.entries()) {
    paths.insert(e.path);
  }
  return paths;
}

// A directory ends at its first slot whose first byte is 0: what lies after it is no entry,
// even where it reads as one. An edit that takes that slot must leave the rest hidden, as it was;
// otherwise the new entry brings back whatever old bytes follow it.
TEST(FatEditsOnOddDisks, TakingTheSlotThatEndsADirectoryBringsNothingBack) {
  const FatDisk disk = FatDisk::k2DD9;
  const FatDiskShape shape = fatDiskShape(disk);
  const std::size_t sectorBytes = static_cast<std::size_t>(128 << shape.sizeCode);
  Bytes raw = fattest::rawOf(fattest::blankDisk(disk));
  const std::size_t root = sectorBytes * static_cast<std::size_t>(1 + 2 * shape.fatSectors);
  // Old entries from slot 1 on, behind the end of an empty root.
  for (int slot = 1; slot <= 4; ++slot) {
    std::uint8_t* entry = raw.data() + root + static_cast<std::size_t>(slot) * 32;
    std::memcpy(entry, "OLD     TX ", 11);
    entry[10] = static_cast<std::uint8_t>('0' + slot);
    entry[11] = 0x20;
  }
  const Bytes file = fattest::buildDisk(raw, disk, [](int, d88build::Sector&) { return true; });
  auto opened = fattest::openDisk(file);
  ASSERT_NE(opened->fs, nullptr);
  FatFileSystem& fs = *opened->fs;
  ASSERT_TRUE(pathsOn(fs).empty());
  const FileStamp stamp = fattest::stampOf(2020, 1, 2, 3, 4, 6);
  const Bytes data = d88build::pattern(100, 1);
  ASSERT_TRUE(fs.makeDirectory("DIR", stamp).ok());
  EXPECT_EQ(pathsOn(fs), (std::set<std::string>{"DIR"}));
  ASSERT_TRUE(fs.put("", "A.TXT", data.data(), 100, stamp, false).ok());
  ASSERT_TRUE(fs.put("", "B.TXT", data.data(), 100, stamp, false).ok());
  EXPECT_EQ(pathsOn(fs), (std::set<std::string>{"DIR", "A.TXT", "B.TXT"}));
  ASSERT_TRUE(fs.commit().ok());
  auto again = fattest::openDisk(opened->image.bytes());
  ASSERT_NE(again->fs, nullptr);
  EXPECT_EQ(pathsOn(*again->fs), (std::set<std::string>{"DIR", "A.TXT", "B.TXT"}));
  EXPECT_TRUE(again->fs->check().empty());
}

}  // namespace
