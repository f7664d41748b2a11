// SPDX-License-Identifier: MIT
// The blank FAT12 disks: each layout as MS-DOS formats it, every sector present and sound.
#include "filesystem/fat/fat_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fat_disk.h"

namespace {

using d88build::Bytes;
using fattest::openDisk;

TEST(FatFormat, BlankDisksAreTheStandardLayoutsWithEverySectorSound) {
  struct Case {
    FatDisk kind;
    int bytesPerSector, sectorsPerTrack, tracks, sectorsPerCluster, fatSectors, rootEntries,
        totalSectors, media, d88Media;
  };
  const Case cases[] = {
      {FatDisk::k2HD, 1024, 8, 154, 1, 2, 192, 1232, 0xFE, 0x20},
      {FatDisk::k2DD, 512, 8, 160, 2, 2, 112, 1280, 0xFB, 0x10},
      {FatDisk::k2DD9, 512, 9, 160, 2, 3, 112, 1440, 0xF9, 0x10},
      {FatDisk::k1440, 512, 18, 160, 1, 9, 224, 2880, 0xF0, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totalSectors);
    auto disk = openDisk(fattest::blankDisk(c.kind));
    ASSERT_NE(disk->fs, nullptr);
    const FatLayout& l = disk->layout;
    EXPECT_TRUE(l.bootSector);
    EXPECT_EQ(l.bytesPerSector, c.bytesPerSector);
    EXPECT_EQ(l.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(l.reservedSectors, 1);
    EXPECT_EQ(l.fatCount, 2);
    EXPECT_EQ(l.fatSectors, c.fatSectors);
    EXPECT_EQ(l.rootEntries, c.rootEntries);
    EXPECT_EQ(l.totalSectors, c.totalSectors);
    EXPECT_EQ(l.media, c.media);
    EXPECT_EQ(l.clusters, l.dataClusters);
    EXPECT_EQ(disk->image.mediaType(), c.d88Media);
    for (int t = 0; t < 164; ++t) {
      const std::vector<d88::TrackRecord> records = disk->image.trackRecords(t);
      if (t >= c.tracks) {
        EXPECT_TRUE(records.empty()) << t;
        continue;
      }
      ASSERT_EQ(records.size(), static_cast<std::size_t>(c.sectorsPerTrack)) << t;
      for (std::size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(records[k].c, t / 2);
        EXPECT_EQ(records[k].h, t % 2);
        EXPECT_EQ(records[k].r, k + 1);
        EXPECT_EQ(128 << records[k].n, c.bytesPerSector);
        EXPECT_EQ(records[k].dataSize, c.bytesPerSector);
        EXPECT_EQ(records[k].status, 0);
      }
    }
    EXPECT_TRUE(disk->fs->entries().empty());
    EXPECT_TRUE(disk->fs->check().empty());
    EXPECT_EQ(disk->fs->freeSpace().units, l.clusters);
    EXPECT_EQ(disk->fs->freeSpace().unitBytes, c.bytesPerSector * c.sectorsPerCluster);
  }
}

}  // namespace
