// SPDX-License-Identifier: MIT
// Images that lie: counts, sizes and offsets that point anywhere. The reader must stay within its
// buffers and the file, return counts it can stand behind, and always finish.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "diskimage/disk_image.h"
#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"

namespace {

using d88::DiskImage;
using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::Sector;
using d88build::standardTrack;
using d88build::TempFile;

using d88test::Opened;

Sector record(int r, int count, std::size_t size, std::uint8_t fill, int n = 1) {
  Sector s;
  s.r = static_cast<std::uint8_t>(r);
  s.n = static_cast<std::uint8_t>(n);
  s.count = static_cast<std::uint16_t>(count);
  s.data.assign(size, fill);
  return s;
}

std::uint8_t buffer[1 << 17];

TEST(HostileSectorCounts, CountsOfOneAndTheMaximum) {
  // 40 records that all claim 65535: the 40th is still found, and a missing ID ends at the end of
  // the file instead of walking on.
  std::vector<Sector> many;
  for (int r = 1; r <= 40; ++r) {
    many.push_back(record(r, 65535, 16, static_cast<std::uint8_t>(r)));
  }
  Opened o(ImageBuilder().track(0, many).build());
  EXPECT_EQ(o.image.readSector(0, 0, 0, 40, 1, buffer, 256), 16);
  EXPECT_EQ(buffer[0], 40);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 41, 1, buffer, 256), 0);
  EXPECT_EQ(o.image.readTrackIds(0, buffer, sizeof buffer), 160);

  std::vector<Sector> one = {record(1, 1, 256, 1), record(2, 1, 256, 2)};
  Opened p(ImageBuilder().track(0, one).build());
  EXPECT_EQ(p.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
  EXPECT_EQ(p.image.readSector(0, 0, 0, 2, 1, buffer, 256), 0);
  EXPECT_EQ(p.image.readTrackIds(0, buffer, 64), 4);
}

TEST(HostileDataSizes, ZeroAndMaximumDataSizes) {
  std::vector<Sector> track = {record(1, 4, 0, 0), record(2, 4, 65535, 0x22),
                               record(3, 4, 256, 0x33)};
  Opened o(ImageBuilder().track(0, track).build());
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);   // matched, but holds nothing
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, 512), 0);  // so a run can't start there
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 2, 1, buffer, 1 << 17), 65535);
  EXPECT_EQ(buffer[65534], 0x22);
  EXPECT_EQ(buffer[65535], 0);
  ASSERT_EQ(o.image.readSector(0, 0, 0, 3, 1, buffer, 256), 256);  // found past the big one
  EXPECT_EQ(buffer[0], 0x33);

  // A data size that claims more than the file holds.
  Sector liar = record(1, 2, 100, 0x44);
  liar.dataSize = 65535;
  Opened p(ImageBuilder().track(0, {liar, record(2, 2, 256, 0x55)}).build());
  EXPECT_EQ(p.image.readSector(0, 0, 0, 1, 1, buffer, 1 << 17), 100 + 16 + 256);
  EXPECT_EQ(p.image.readSector(0, 0, 0, 2, 1, buffer, 256), 0);  // hidden inside the "data"
  EXPECT_EQ(p.image.readSectors(0, 0, 0, 1, 1, buffer, 4096), 256);
}

TEST(HostileTrackOffsets, OffsetsThatPointAnywhere) {
  ImageBuilder builder;
  builder.track(4, standardTrack(4, 0x40));
  const std::uint32_t track4 = 688;
  builder.trackOffset(1, 16);                 // into the header
  builder.trackOffset(5, track4);             // shares track 4's records
  builder.trackOffset(6, track4 + 16 + 100);  // into the middle of a record's data
  builder.trackOffset(7, 0x7FFFFFF0u);        // past the end of the file
  builder.trackOffset(8, 0x80000010u);        // past 2 GiB
  builder.trackOffset(9, 0xFFFFFFFFu);        // the very end of the range
  builder.sizeField(0xFFFFFFFFu);
  Opened o(builder.build());
  ASSERT_TRUE(o.selected);
  EXPECT_EQ(o.image.readSector(5, 2, 0, 3, 1, buffer, 256), 256);  // track 4's sector 3
  EXPECT_EQ(buffer[0], 0x43);
  for (int t : {1, 6}) {
    const std::int32_t ids = o.image.readTrackIds(t, buffer, 1024);
    EXPECT_GE(ids, 0);
    EXPECT_LE(ids, 1024);
    const std::int32_t got = o.image.readSectors(t, 0, 0, 1, 1, buffer, 4096);
    EXPECT_TRUE(got >= 0 && got <= 4096 && got % 256 == 0) << got;
  }
  for (int t : {7, 8, 9}) {
    EXPECT_EQ(o.image.readSector(t, 0, 0, 1, 1, buffer, 256), 0) << t;
    EXPECT_EQ(o.image.readSectors(t, 0, 0, 1, 1, buffer, 256), 0) << t;
    EXPECT_EQ(o.image.readTrackIds(t, buffer, 256), 0) << t;
  }
}

TEST(HostileImageSizes, SizeFieldsThatDontFitTheImage) {
  const Bytes disk = ImageBuilder().track(0, standardTrack(0)).build();
  struct Case {
    std::uint32_t size;
    std::int32_t images;
    bool trackUsable;  // entry 688 must not pass the size field
  };
  // Size fields of 1, 687 and 688 put a second header inside the first image, where the bytes
  // read as its size field send the scan far past the end of the file.
  const Case cases[] = {
      {0, 64, false}, {1, 2, false}, {687, 2, false}, {688, 2, true}, {0xFFFFFFFFu, 1, true}};
  for (const Case& c : cases) {
    Bytes bytes = disk;
    for (int i = 0; i < 4; ++i) {
      bytes[28 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.size >> (8 * i));
    }
    Opened o(bytes);
    EXPECT_EQ(o.image.imageCount(), c.images) << c.size;
    ASSERT_TRUE(o.selected);
    EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256) == 256, c.trackUsable) << c.size;
    for (std::int32_t i = 0; i < o.image.imageCount(); ++i) {
      ASSERT_TRUE(o.image.selectImage(i));
      EXPECT_LE(o.image.readTrackIds(0, buffer, 256), 256);
    }
  }
}

TEST(HostileSizeCodes, SizeCodeThatDoesNotMatchTheData) {
  // N says 1024 bytes but 256 follow; N says 128 but 256 follow.
  std::vector<Sector> track = {record(1, 4, 256, 0x11, 3), record(2, 4, 256, 0x22, 3),
                               record(3, 4, 256, 0x33, 0), record(4, 4, 256, 0x44, 0)};
  Opened o(ImageBuilder().track(0, track).build());
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 3, buffer, 1024), 256);
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 3, buffer, 2048), 0);  // a short sector ends a run
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 3, buffer, 256), 256);
  ASSERT_EQ(o.image.readSectors(0, 0, 0, 3, 0, buffer, 256), 256);  // 128 from each
  EXPECT_EQ(buffer[127], 0x33);
  EXPECT_EQ(buffer[128], 0x44);
}

}  // namespace
