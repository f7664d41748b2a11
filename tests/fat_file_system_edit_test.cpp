// SPDX-License-Identifier: MIT
// FAT12's edits on disks whose bytes no formatter left: what fuzz_fat_edit found, each case built
// here from a blank disk.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "filesystem/fat/fat_entry.h"
#include "tests/fat_disk.h"

namespace {

using d88build::Bytes;

std::string upperAscii(std::string text) {
  for (char& c : text) {
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return text;
}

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

// A rename in place lists the renamed entry as a scan of the committed bytes reads it. A file
// without a long name may sit just after a live long-name part left by another name: renamed to
// the 8.3 name that part's checksum is of, the entry takes that long name, and the listing must
// say so; renamed to another name, or in the case of its letters, it has none.
TEST(FatEditsOnOddDisks, ARenameInPlaceListsWhatTheBytesSay) {
  const FatDisk disk = FatDisk::k2DD9;
  const FatDiskShape shape = fatDiskShape(disk);
  const std::size_t sectorBytes = static_cast<std::size_t>(128 << shape.sizeCode);
  Bytes raw = fattest::rawOf(fattest::blankDisk(disk));
  const std::size_t root = sectorBytes * static_cast<std::size_t>(1 + 2 * shape.fatSectors);
  // Slot 0: the only part of the long name "long.txt", bound to "NEW.TXT"; slot 1: OLD.TXT.
  std::uint8_t* part = raw.data() + root;
  std::memset(part, 0xFF, 32);
  const char* const text = "long.txt";
  const int places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int k = 0; k <= 8; ++k) {
    part[places[k]] = static_cast<std::uint8_t>(k < 8 ? text[k] : 0);
    part[places[k] + 1] = 0;
  }
  part[0] = 0x41;
  part[11] = 0x0F;
  part[12] = 0;
  part[13] = longNameChecksum(reinterpret_cast<const std::uint8_t*>("NEW     TXT"));
  part[26] = 0;
  part[27] = 0;
  std::uint8_t* entry = raw.data() + root + 32;
  std::memcpy(entry, "OLD     TXT", 11);
  entry[11] = 0x20;
  const Bytes file = fattest::buildDisk(raw, disk, [](int, d88build::Sector&) { return true; });
  const struct {
    const char* to;
    const char* path;
    const char* longName;
  } cases[] = {
      {"NEW.TXT", "NEW.TXT", "long.txt"},
      {"other.txt", "OTHER.TXT", ""},
      {"old.txt", "OLD.TXT", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    auto opened = fattest::openDisk(file);
    ASSERT_NE(opened->fs, nullptr);
    FatFileSystem& fs = *opened->fs;
    ASSERT_EQ(fs.entries().size(), 1u);
    ASSERT_EQ(fs.entries()[0].longName, "");
    ASSERT_TRUE(fs.rename("OLD.TXT", c.to).ok());
    ASSERT_EQ(fs.entries().size(), 1u);
    EXPECT_EQ(upperAscii(fs.entries()[0].path), c.path);
    EXPECT_EQ(fs.entries()[0].longName, c.longName);
    ASSERT_TRUE(fs.commit().ok());
    auto again = fattest::openDisk(opened->image.bytes());
    ASSERT_NE(again->fs, nullptr);
    ASSERT_EQ(again->fs->entries().size(), 1u);
    EXPECT_EQ(again->fs->entries()[0].path, fs.entries()[0].path);
    EXPECT_EQ(again->fs->entries()[0].name, fs.entries()[0].name);
    EXPECT_EQ(again->fs->entries()[0].longName, fs.entries()[0].longName);
  }
}

}  // namespace
