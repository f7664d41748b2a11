// SPDX-License-Identifier: MIT
// Recognising FAT12: a boot sector that agrees with itself and the records, or, without one, a
// media byte the records agree with; the layout found either way reads the disk's files.
#include "filesystem/fat/fat_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/fat_disk.h"

namespace {

using d88build::Bytes;
using fattest::fates;
using fattest::openDisk;

const FileStamp kStamp = fattest::stampOf(1993, 4, 5, 12, 34, 56);
const Bytes kA = d88build::pattern(3000, 1);
const Bytes kC = d88build::pattern(100, 3);

TEST(FatRecognition, TheBootSectorMustAgreeWithItselfAndTheRecords) {
  // A parameter block that disagrees is not taken; the disk may still be told by its FAT's
  // media byte, which these disks' blank FATs hold.
  struct Case {
    const char* what;
    FatDisk kind;
    std::function<void(Bytes&)> patch;  // on the raw volume
    bool recognised;
    bool bootSector;
  };
  auto none = [](Bytes&) {};
  auto le16 = [](int at, int value) {
    return [=](Bytes& raw) {
      raw[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
      raw[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(value >> 8);
    };
  };
  auto byte = [](int at, int value) {
    return
        [=](Bytes& raw) { raw[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value); };
  };
  auto noBootSector = [](Bytes& raw) { std::fill(raw.begin(), raw.begin() + 512, 0); };
  const Case cases[] = {
      {"a blank 720 KB disk", FatDisk::k2DD9, none, true, true},
      {"bytes a sector not the records' size", FatDisk::k2DD9, le16(11, 1024), true, false},
      {"sectors a cluster not a power of two", FatDisk::k2DD9, byte(13, 3), true, false},
      {"no reserved sector", FatDisk::k2DD9, le16(14, 0), true, false},
      {"three FATs", FatDisk::k2DD9, byte(16, 3), true, false},
      {"a root directory of part of a sector", FatDisk::k2DD9, le16(17, 113), true, false},
      {"more sectors than the tracks hold", FatDisk::k2DD9, le16(19, 1441), true, false},
      {"the total in the large field", FatDisk::k1440,
       [](Bytes& raw) {
         raw[19] = 0;
         raw[20] = 0;
         raw[32] = 0x40;  // 2,880
         raw[33] = 0x0B;
       },
       true, true},
      {"no parameter block, the 2HD media byte on 2HD records", FatDisk::k2HD, noBootSector, true,
       false},
      {"no parameter block, a media byte the records contradict", FatDisk::k2DD9,
       [](Bytes& raw) {
         std::fill(raw.begin(), raw.begin() + 512, 0);
         raw[512] = 0xFE;  // 0xFE with 512-byte sectors is 8 a track, single-sided
       },
       false, false},
      {"no parameter block, the 720 KB media byte on its records", FatDisk::k2DD9, noBootSector,
       true, false},
      {"no parameter block, no FAT either", FatDisk::k2DD9,
       [](Bytes& raw) { std::fill(raw.begin(), raw.begin() + 1024, 0); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = openDisk(fattest::blankDisk(c.kind));
    ASSERT_TRUE(made->fs->put("", "A.TXT", kA.data(), 3000, kStamp, false).ok());
    ASSERT_TRUE(made->fs->commit().ok());
    Bytes raw = fattest::rawOf(made->image.bytes());
    c.patch(raw);
    auto disk =
        openDisk(fattest::buildDisk(raw, c.kind, [](int, d88build::Sector&) { return true; }));
    EXPECT_EQ(disk->fs != nullptr, c.recognised);
    if (disk->fs != nullptr) {
      // Whichever way it was told, the layout is the disk's: its file reads whole.
      EXPECT_EQ(disk->layout.bootSector, c.bootSector);
      EXPECT_EQ(disk->layout.totalSectors,
                fatDiskShape(c.kind).cylinders * 2 * fatDiskShape(c.kind).sectorsPerTrack);
      EXPECT_EQ(fates(*disk->fs), (std::map<std::string, std::string>{{"A.TXT", "ok"}}));
      std::vector<std::uint8_t> data;
      disk->fs->read(0, &data);
      EXPECT_EQ(data, kA);
      // A total the tracks can't hold is the one thing the check names: the volume is the media
      // byte's, and fsck.fat would read past the disk.
      const bool pastTheDisk = std::string(c.what) == "more sectors than the tracks hold";
      EXPECT_EQ(disk->fs->check().size(), pastTheDisk ? 1u : 0u);
    }
  }
  // The run file system's disk is no FAT disk.
  d88build::DiskBuilder runs;
  runs.addFile("FILE", d88build::pattern(300, 4));
  EXPECT_EQ(openDisk(runs.build())->fs, nullptr);
}

TEST(FatRecognition, WithoutABootSectorTheRecordsDecideWhatTheMediaByteMeans) {
  // A single-sided disk of 40 cylinders of 8 sectors of 512 bytes, formatted without a
  // parameter block: media 0xFE, 1 sector a cluster, FATs of 1 sector, 64 root entries (4
  // sectors), 320 sectors; one file of 100 bytes in cluster 2 (logical sector 7).
  Bytes raw(320 * 512, 0xF6);
  for (int copy = 0; copy < 2; ++copy) {
    std::fill(raw.begin() + 512 * (1 + copy), raw.begin() + 512 * (2 + copy), 0);
    raw[static_cast<std::size_t>(512 * (1 + copy))] = 0xFE;
    raw[static_cast<std::size_t>(512 * (1 + copy)) + 1] = 0xFF;
    raw[static_cast<std::size_t>(512 * (1 + copy)) + 2] = 0xFF;
  }
  std::fill(raw.begin() + 3 * 512, raw.begin() + 7 * 512, 0);
  for (int copy = 0; copy < 2; ++copy) {
    setFatEntry(raw.data() + 512 * (1 + copy), 512, 2, 0xFFF);
  }
  std::uint8_t* entry = raw.data() + 3 * 512;
  std::memcpy(entry, "A       TXT", 11);
  entry[11] = 0x20;
  entry[26] = 2;
  entry[28] = 100;
  std::copy(kC.begin(), kC.end(), raw.begin() + 7 * 512);
  auto build = [&raw](int heads) {
    d88build::ImageBuilder builder;
    for (int t = 0; t < 40; ++t) {
      std::vector<d88build::Sector> sectors;
      for (int r = 1; r <= 8; ++r) {
        d88build::Sector s;
        s.c = static_cast<std::uint8_t>(t / heads);
        s.h = static_cast<std::uint8_t>(t % heads);
        s.r = static_cast<std::uint8_t>(r);
        s.n = 2;
        s.count = 8;
        const auto from = raw.begin() + (t * 8 + r - 1) * 512;
        s.data.assign(from, from + 512);
        sectors.push_back(s);
      }
      builder.track(t, sectors);
    }
    return builder.build();
  };
  auto single = openDisk(build(1));
  ASSERT_NE(single->fs, nullptr);
  EXPECT_FALSE(single->layout.bootSector);
  EXPECT_EQ(single->layout.heads, 1);
  EXPECT_EQ(single->layout.rootStart(), 3);
  EXPECT_EQ(fates(*single->fs), (std::map<std::string, std::string>{{"A.TXT", "ok"}}));
  std::vector<std::uint8_t> data;
  single->fs->read(0, &data);
  EXPECT_EQ(data, kC);
  EXPECT_TRUE(single->fs->check().empty());
  // The same bytes on two sides: 0xFE with 512-byte sectors, 8 a track, is no two-sided disk.
  EXPECT_EQ(openDisk(build(2))->fs, nullptr);
}

}  // namespace
