// SPDX-License-Identifier: MIT
#include "imagebuilder/image_builder.h"

#include <gtest/gtest.h>

#include "diskimage/d88_format.h"

namespace {

using d88::readLe16;
using d88::readLe32;
using namespace d88build;

// The fixtures of every other test rest on the builder writing the layout correctly.
TEST(ImageBuilder, WritesHeaderTableAndRecordsAtTheirOffsets) {
  const Bytes bytes =
      ImageBuilder().name("NAME").mediaType(0x10).track(2, standardTrack(2, 0, 1, 2)).build();
  ASSERT_EQ(bytes.size(), 688u + 2 * (16 + 256));
  EXPECT_EQ(bytes[0], 'N');
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[27], 0x10);
  EXPECT_EQ(readLe32(&bytes[28]), bytes.size());
  EXPECT_EQ(readLe32(&bytes[32 + 8]), 688u);
  EXPECT_EQ(readLe32(&bytes[32]), 0u);
  const std::uint8_t* record = &bytes[688 + 16 + 256];
  EXPECT_EQ(record[0], 1);  // C
  EXPECT_EQ(record[1], 0);  // H
  EXPECT_EQ(record[2], 2);  // R
  EXPECT_EQ(record[3], 1);  // N
  EXPECT_EQ(readLe16(record + 4), 2);
  EXPECT_EQ(readLe16(record + 14), 256);
  EXPECT_EQ(record[16], 2);
}

TEST(DiskBuilder, LaysFilesOutAsContiguousRunsWithTheirEntries) {
  DiskBuilder disk(6);
  Bytes data(600);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i);
  }
  const DirectoryEntry first = disk.addFile("ONE", Bytes(16 * 256 - 256, 1));
  const DirectoryEntry second = disk.addFile("TWO", data);
  EXPECT_EQ(first.track, 2);
  EXPECT_EQ(first.sector, 1);
  EXPECT_EQ(second.track, 2);
  EXPECT_EQ(second.sector, 16);
  const Bytes bytes = disk.build();
  const std::uint32_t track1 = readLe32(&bytes[32 + 4]);
  const std::uint8_t* entry = &bytes[track1 + 16 + 32];  // sector 1 of track 1, entry 1
  EXPECT_EQ(entry[0], 1);
  EXPECT_EQ(entry[1], 'T');
  EXPECT_EQ(entry[4], 0x0D);
  EXPECT_EQ(readLe16(entry + 20), 600);
  EXPECT_EQ(entry[30], 2);
  EXPECT_EQ(entry[31], 16);
  const std::uint32_t track3 = readLe32(&bytes[32 + 12]);
  EXPECT_EQ(bytes[track3 + 16], 0);  // sector 1 of track 3 holds byte 256 of TWO
  EXPECT_EQ(bytes[track3 + 17], 1);
}

// Gaps, dropped and shortened sectors move the records after them; dataOffset follows.
TEST(DiskBuilder, DataOffsetsFollowGapsAndDroppedSectors) {
  DiskBuilder disk(4);
  for (int t = 0; t < 4; ++t) {
    Bytes track(16 * 256);
    for (std::size_t i = 0; i < track.size(); ++i) {
      track[i] = static_cast<std::uint8_t>(t * 16 + static_cast<int>(i / 256));
    }
    disk.writeRun(t, 1, track);
  }
  disk.gapBefore(2, 1000).dropSector(1, 3).shortenSector(2, 5, 10);
  const Bytes bytes = disk.build();
  EXPECT_EQ(disk.dataOffset(1, 3), -1);
  for (int t = 0; t < 4; ++t) {
    for (int r = 1; r <= 16; ++r) {
      const long at = disk.dataOffset(t, r);
      if (at < 0) {
        continue;
      }
      ASSERT_LT(static_cast<std::size_t>(at), bytes.size());
      EXPECT_EQ(bytes[static_cast<std::size_t>(at)], t * 16 + r - 1) << t << "/" << r;
      EXPECT_EQ(bytes[static_cast<std::size_t>(at) - 16 + 2], r)
          << t << "/" << r;  // R of its header
    }
  }
}

}  // namespace
