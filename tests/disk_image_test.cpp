// SPDX-License-Identifier: MIT
#include "diskimage/disk_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "imagebuilder/image_builder.h"
#include "tests/disk_image_test.h"
#include "tests/opened_image.h"

namespace {

using d88::DiskImage;
using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::Sector;
using d88build::standardTrack;
using d88build::TempFile;

using d88test::numberedDisk;
using d88test::Opened;

Bytes imageWithTracks(const std::vector<std::pair<int, std::vector<Sector>>>& tracks) {
  ImageBuilder builder;
  for (const auto& [index, sectors] : tracks) {
    builder.track(index, sectors);
  }
  return builder.build();
}

Sector sector(int c, int h, int r, int n, int count, Bytes data) {
  Sector s;
  s.c = static_cast<std::uint8_t>(c);
  s.h = static_cast<std::uint8_t>(h);
  s.r = static_cast<std::uint8_t>(r);
  s.n = static_cast<std::uint8_t>(n);
  s.count = static_cast<std::uint16_t>(count);
  s.data = std::move(data);
  return s;
}

Bytes filled(std::size_t size, std::uint8_t value) {
  return Bytes(size, value);
}

// ---------------------------------------------------------------------------------------------
// Opening, scanning and closing

TEST(DiskImageOpen, MissingFileFailsAndHoldsNoFile) {
  DiskImage image;
  EXPECT_FALSE(image.open("/nonexistent/dir/disk.d88"));
  EXPECT_EQ(image.imageCount(), 0);
  EXPECT_FALSE(image.selectImage(0));
}

TEST(DiskImageOpen, FreshReaderHasNothingSelected) {
  DiskImage image;
  EXPECT_EQ(image.imageCount(), 0);
  EXPECT_EQ(image.currentImage(), -1);
  EXPECT_EQ(image.mediaType(), -1);
  EXPECT_STREQ(image.diskName(), "");
  std::uint8_t buffer[256];
  EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
}

TEST(DiskImageOpen, FileShorterThanOneHeaderHoldsNoImage) {
  Bytes bytes = imageWithTracks({{0, standardTrack(0)}});
  bytes.resize(687);
  Opened o(bytes);
  EXPECT_TRUE(o.opened);
  EXPECT_EQ(o.image.imageCount(), 0);
  EXPECT_FALSE(o.selected);
  std::uint8_t buffer[4096];
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, 4096), 0);
  EXPECT_EQ(o.image.readTrackIds(0, buffer, 64), 0);
}

TEST(DiskImageOpen, EmptyFileHoldsNoImage) {
  Opened o(Bytes{});
  EXPECT_TRUE(o.opened);
  EXPECT_EQ(o.image.imageCount(), 0);
}

// Three images whose names tell them apart; selecting each shows where the scan put it.
TEST(DiskImageScan, FollowsTheSizeFieldChainThroughThreeImages) {
  const Bytes a = ImageBuilder().name("FIRST").track(0, standardTrack(0, 1)).build();
  const Bytes b = ImageBuilder().name("SECOND").track(0, standardTrack(0, 2, 1, 3)).build();
  const Bytes c = ImageBuilder().name("THIRD").build();
  Opened o(d88build::concat({a, b, c}));
  ASSERT_EQ(o.image.imageCount(), 3);
  const char* names[] = {"FIRST", "SECOND", "THIRD"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(o.image.selectImage(i));
    EXPECT_STREQ(o.image.diskName(), names[i]);
  }
  // Image 1's data is read from its own start, not the file's.
  ASSERT_TRUE(o.image.selectImage(1));
  std::uint8_t buffer[256];
  ASSERT_EQ(o.image.readSector(0, 0, 0, 3, 1, buffer, 256), 256);
  EXPECT_EQ(buffer[0], 2 + 3);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 4, 1, buffer, 256), 0);
}

TEST(DiskImageScan, ThirdHeaderCutShortIsNotCounted) {
  const Bytes a = ImageBuilder().name("FIRST").build();
  const Bytes b = ImageBuilder().name("SECOND").track(3, standardTrack(3)).build();
  Bytes c = ImageBuilder().name("THIRD").build();
  c.resize(687);
  Opened o(d88build::concat({a, b, c}));
  EXPECT_EQ(o.image.imageCount(), 2);
  EXPECT_TRUE(o.image.selectImage(1));
  EXPECT_FALSE(o.image.selectImage(2));
}

TEST(DiskImageScan, ZeroSizeFieldFindsTheSameHeaderUpToTheCap) {
  Opened first(ImageBuilder().name("ZERO").sizeField(0).build());
  EXPECT_EQ(first.image.imageCount(), 64);
  ASSERT_TRUE(first.image.selectImage(63));
  EXPECT_STREQ(first.image.diskName(), "ZERO");

  const Bytes a = ImageBuilder().name("A").build();
  const Bytes b = ImageBuilder().name("B").sizeField(0).build();
  Opened second(d88build::concat({a, b}));
  EXPECT_EQ(second.image.imageCount(), 64);
  for (int i : {1, 2, 63}) {
    ASSERT_TRUE(second.image.selectImage(i));
    EXPECT_STREQ(second.image.diskName(), "B");
  }
}

TEST(DiskImageScan, FindsOnlyTheFirst64Images) {
  std::vector<Bytes> images;
  for (int i = 0; i < 65; ++i) {
    images.push_back(ImageBuilder().name("IMG" + std::to_string(i)).build());
  }
  Opened o(d88build::concat(images));
  EXPECT_EQ(o.image.imageCount(), 64);
  EXPECT_TRUE(o.image.imagesPastLimit());
  ASSERT_TRUE(o.image.selectImage(63));
  EXPECT_STREQ(o.image.diskName(), "IMG63");
  EXPECT_FALSE(o.image.selectImage(64));

  // Exactly 64, or 64 and less than a header, or one image found again: nothing is past the cap.
  images.back().resize(687);
  Opened partial(d88build::concat(images));
  EXPECT_FALSE(partial.image.imagesPastLimit());
  images.pop_back();
  Opened exact(d88build::concat(images));
  EXPECT_EQ(exact.image.imageCount(), 64);
  EXPECT_FALSE(exact.image.imagesPastLimit());
  Opened zero(ImageBuilder().sizeField(0).build());
  EXPECT_EQ(zero.image.imageCount(), 64);
  EXPECT_FALSE(zero.image.imagesPastLimit());
  EXPECT_TRUE(o.image.open(nullptr));
  EXPECT_FALSE(o.image.imagesPastLimit());
}

// A size field that sends the next image past the range of 32-bit positions ends the scan
// after that image instead of overflowing a position.
TEST(DiskImageScan, SizeFieldBeyondSigned32BitRangeEndsTheScan) {
  Opened o(ImageBuilder().name("HUGE").sizeField(0xFFFFFFFFu).track(0, standardTrack(0)).build());
  EXPECT_EQ(o.image.imageCount(), 1);
  ASSERT_TRUE(o.selected);
  std::uint8_t buffer[256];
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
}

TEST(DiskImageOpen, NullPathClosesAndResets) {
  Opened o(imageWithTracks({{0, standardTrack(0)}}));
  ASSERT_TRUE(o.selected);
  EXPECT_TRUE(o.image.open(nullptr));
  EXPECT_EQ(o.image.imageCount(), 0);
  EXPECT_EQ(o.image.currentImage(), -1);
  EXPECT_EQ(o.image.mediaType(), -1);
  EXPECT_FALSE(o.image.selectImage(0));
  std::uint8_t buffer[256];
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
  EXPECT_EQ(o.image.readTrackIds(0, buffer, 64), 0);
  EXPECT_TRUE(o.image.open(nullptr));  // closing twice only resets
}

// ---------------------------------------------------------------------------------------------
// Selection and its accessors

TEST(DiskImageSelect, ReportsNameMediaTypeAndSize) {
  const Bytes bytes = ImageBuilder().name("MY DISK").mediaType(0x20).build();
  Opened o(bytes);
  ASSERT_TRUE(o.selected);
  EXPECT_EQ(o.image.currentImage(), 0);
  EXPECT_EQ(o.image.mediaType(), 0x20);
  EXPECT_STREQ(o.image.diskName(), "MY DISK");
  EXPECT_EQ(o.image.imageSize(), 688u);
}

TEST(DiskImageSelect, NameIsAtMostSixteenBytesAndEndsAtTheFirstZero) {
  struct Case {
    std::string raw;  // header bytes 0..16
    const char* name;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},  // byte 16 never joins the name
      {std::string("AB\0CD", 5), "AB"},           // bytes after the first 0 are not part of it
      {std::string("\0XYZ", 4), ""},
      {"\xFF\x80 high bytes", "\xFF\x80 high bytes"},
  };
  for (const Case& c : cases) {
    Opened o(ImageBuilder().name(c.raw).mediaType(0xFF).build());
    ASSERT_TRUE(o.selected);
    EXPECT_STREQ(o.image.diskName(), c.name);
    EXPECT_EQ(o.image.mediaType(), 0xFF);
  }
}

TEST(DiskImageSelect, ReplacingASelectionClearsTheLongerOldName) {
  const Bytes a = ImageBuilder().name("A LONG DISK NAME").build();
  const Bytes b = ImageBuilder().name("B").mediaType(0x10).build();
  Opened o(d88build::concat({a, b}));
  ASSERT_TRUE(o.image.selectImage(1));
  EXPECT_STREQ(o.image.diskName(), "B");
  EXPECT_EQ(o.image.mediaType(), 0x10);
}

TEST(DiskImageSelect, IndexOutsideTheCountClearsTheSelection) {
  const Bytes a = ImageBuilder().name("A").mediaType(0x10).track(0, standardTrack(0)).build();
  const Bytes b = ImageBuilder().name("B").build();
  Opened o(d88build::concat({a, b}));
  ASSERT_EQ(o.image.imageCount(), 2);
  EXPECT_TRUE(o.image.selectImage(1));
  for (int index : {2, -1, 1000}) {
    ASSERT_TRUE(o.image.selectImage(0));
    EXPECT_FALSE(o.image.selectImage(index));
    EXPECT_EQ(o.image.currentImage(), -1);
    EXPECT_EQ(o.image.mediaType(), -1);
    EXPECT_STREQ(o.image.diskName(), "");
    std::uint8_t buffer[256];
    EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);  // no track counts as valid
  }
}

TEST(DiskImageSelect, WithoutAFileFailsAndChangesNothing) {
  DiskImage image;
  EXPECT_FALSE(image.selectImage(0));
  EXPECT_EQ(image.currentImage(), -1);
}

// The file shrank between the scan and the selection: the header is not read whole, so the
// selection fails rather than using bytes that are not there.
TEST(DiskImageSelect, HeaderThatCanNoLongerBeReadFailsTheSelection) {
  // The first image is a full disk, larger than the stream's buffer, so that the second header
  // has to be read from the file again.
  ImageBuilder first;
  first.name("A");
  for (int t = 0; t < 80; ++t) {
    first.track(t, standardTrack(t));
  }
  const Bytes a = first.build();
  const Bytes b = ImageBuilder().name("B").track(0, standardTrack(0)).build();
  TempFile file(d88build::concat({a, b}));
  DiskImage image;
  ASSERT_TRUE(image.open(file.path()));
  ASSERT_EQ(image.imageCount(), 2);
  ASSERT_TRUE(image.selectImage(0));
  ASSERT_EQ(truncate(file.path(), static_cast<off_t>(a.size() + 100)), 0);
  EXPECT_FALSE(image.selectImage(1));
  EXPECT_EQ(image.currentImage(), -1);
  EXPECT_STREQ(image.diskName(), "");
  std::uint8_t buffer[256];
  EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
}

// ---------------------------------------------------------------------------------------------
// Which track indexes can be used

TEST(DiskImageTracks, ValidIndexesAndTableEntries) {
  // Track 0 and 163 hold real tracks; 5 is absent; the entries 7 and 8 point at a track placed
  // past the end of the image's size field: 7 exactly at the size, 8 one byte beyond it.
  ImageBuilder builder;
  builder.track(0, standardTrack(0)).track(163, standardTrack(163));
  const std::uint32_t end = static_cast<std::uint32_t>(builder.build().size());
  builder.track(7, {sector(3, 1, 1, 1, 1, filled(256, 7))});
  builder.sizeField(end).trackOffset(8, end + 1);
  Opened o(builder.build());
  ASSERT_TRUE(o.selected);

  std::uint8_t buffer[256];
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
  EXPECT_EQ(o.image.readSector(163, 81, 1, 16, 1, buffer, 256), 256);
  EXPECT_EQ(o.image.readSector(7, 3, 1, 1, 1, buffer, 256), 256);  // entry == size: present
  EXPECT_EQ(o.image.readSector(8, 3, 1, 1, 1, buffer, 256), 0);    // entry > size: absent
  EXPECT_EQ(o.image.readSector(5, 2, 1, 1, 1, buffer, 256), 0);
  EXPECT_EQ(o.image.readSector(164, 82, 0, 1, 1, buffer, 256), 0);
  EXPECT_EQ(o.image.readSector(-1, 0, 0, 1, 1, buffer, 256), 0);
  EXPECT_EQ(o.image.readTrackIds(8, buffer, 64), 0);
  EXPECT_EQ(o.image.readTrackIds(164, buffer, 64), 0);
  EXPECT_EQ(o.image.readTrackIds(-1, buffer, 64), 0);
  EXPECT_EQ(o.image.readTrackIds(163, buffer, 8), 8);
  for (int t : {0, 7, 163}) {
    EXPECT_TRUE(o.image.trackPresent(t)) << t;
  }
  for (int t : {-1, 5, 8, 164}) {
    EXPECT_FALSE(o.image.trackPresent(t)) << t;
  }
  ASSERT_FALSE(o.image.selectImage(1));
  EXPECT_FALSE(o.image.trackPresent(0));  // nothing selected
}

// An absent entry stays absent even where the bytes it would point to look like records.
TEST(DiskImageTracks, ZeroEntryIsAbsentWhateverLiesAtOffsetZero) {
  ImageBuilder builder;
  const Bytes record = d88build::sectorRecord(sector(0, 0, 0, 0, 1, {}));
  for (int i = 0; i < 16; ++i) {
    builder.headerByte(i, record[static_cast<std::size_t>(i)]);
  }
  Opened o(builder.build());
  ASSERT_TRUE(o.selected);
  std::uint8_t buffer[64];
  EXPECT_EQ(o.image.readTrackIds(0, buffer, 64), 0);
}

// ---------------------------------------------------------------------------------------------
// readSector

TEST(DiskImageReadSector, FindsAnyRecordWithinTheSectorCount) {
  // Records in reverse order, each saying 16: the 16th record is the last one searched.
  std::vector<Sector> track = standardTrack(2, 0x10);
  std::reverse(track.begin(), track.end());
  Sector seventeenth = sector(1, 0, 17, 1, 16, filled(256, 0xAA));
  track.push_back(seventeenth);
  Opened o(imageWithTracks({{2, track}}));
  std::uint8_t buffer[256];
  for (int r = 1; r <= 16; ++r) {
    ASSERT_EQ(o.image.readSector(2, 1, 0, r, 1, buffer, 256), 256) << r;
    EXPECT_EQ(buffer[0], 0x10 + r);
  }
  EXPECT_EQ(o.image.readSector(2, 1, 0, 17, 1, buffer, 256), 0);
}

TEST(DiskImageReadSector, EachRecordsOwnCountBoundsTheSearch) {
  // The first record says the track has only one sector: nothing after it is searched.
  std::vector<Sector> track = standardTrack(0);
  track[0].count = 1;
  Opened o(imageWithTracks({{0, track}}));
  std::uint8_t buffer[256];
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 2, 1, buffer, 256), 0);

  // A count of 0 ends the search at once, and such a record is never matched.
  std::vector<Sector> zero = standardTrack(0);
  zero[1].count = 0;
  Opened z(imageWithTracks({{0, zero}}));
  EXPECT_EQ(z.image.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
  EXPECT_EQ(z.image.readSector(0, 0, 0, 2, 1, buffer, 256), 0);
  EXPECT_EQ(z.image.readSector(0, 0, 0, 3, 1, buffer, 256), 0);
}

TEST(DiskImageReadSector, FirstOfTwoRecordsWithTheSameIdWins) {
  Opened o(imageWithTracks(
      {{0,
        {sector(0, 0, 1, 1, 3, filled(256, 0x11)), sector(0, 0, 5, 1, 3, filled(256, 0x22)),
         sector(0, 0, 5, 1, 3, filled(256, 0x33))}}}));
  std::uint8_t buffer[256];
  ASSERT_EQ(o.image.readSector(0, 0, 0, 5, 1, buffer, 256), 256);
  EXPECT_EQ(buffer[0], 0x22);
  EXPECT_EQ(buffer[255], 0x22);
}

TEST(DiskImageReadSector, MatchesAllFourIdBytesAsWholeIntegers) {
  Opened o(imageWithTracks({{9, {sector(4, 1, 7, 1, 1, filled(256, 0x44))}}}));
  std::uint8_t buffer[256];
  EXPECT_EQ(o.image.readSector(9, 4, 1, 7, 1, buffer, 256), 256);
  struct Id {
    int c, h, r, n;
  };
  const Id misses[] = {{5, 1, 7, 1},    {4, 0, 7, 1},   {4, 1, 8, 1},   {4, 1, 7, 2},
                       {260, 1, 7, 1},  {4, 257, 7, 1}, {4, 1, 263, 1}, {4, 1, 7, 257},
                       {-252, 1, 7, 1}, {4, 1, -249, 1}};
  for (const Id& id : misses) {
    EXPECT_EQ(o.image.readSector(9, id.c, id.h, id.r, id.n, buffer, 256), 0)
        << id.c << "," << id.h << "," << id.r << "," << id.n;
  }
}

TEST(DiskImageReadSector, LimitCapsTheCopy) {
  Opened o(imageWithTracks({{0, standardTrack(0, 0x50)}}));
  std::uint8_t buffer[300];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 3, 1, buffer, 100), 100);
  EXPECT_EQ(buffer[99], 0x53);
  EXPECT_EQ(buffer[100], 0xEE);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 3, 1, buffer, 300), 256);  // capped at the data size
  EXPECT_EQ(buffer[256], 0xEE);
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 3, 1, buffer, 0), 0);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 3, 1, buffer, -5), 0);
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST(DiskImageReadSector, DataSizeFieldNotTheSizeCodeSaysHowManyBytesFollow) {
  // N says 256 bytes but the records hold 16 and 1024: the walk steps by the data size field.
  Opened o(imageWithTracks(
      {{0,
        {sector(0, 0, 1, 1, 3, filled(16, 0x01)), sector(0, 0, 2, 1, 3, filled(1024, 0x02)),
         sector(0, 0, 3, 1, 3, filled(256, 0x03))}}}));
  std::uint8_t buffer[1024];
  EXPECT_EQ(o.image.readSector(0, 0, 0, 1, 1, buffer, 256), 16);
  EXPECT_EQ(o.image.readSector(0, 0, 0, 2, 1, buffer, 1024), 1024);
  ASSERT_EQ(o.image.readSector(0, 0, 0, 3, 1, buffer, 256), 256);
  EXPECT_EQ(buffer[0], 0x03);
}

// A record whose data is cut off by the end of the file yields only the bytes that are there.
TEST(DiskImageReadSector, CountsOnlyBytesThatArrive) {
  Bytes bytes = imageWithTracks({{0, standardTrack(0)}});
  bytes.resize(bytes.size() - 56);  // sector 16 keeps 200 of its 256 bytes
  Opened o(bytes);
  std::uint8_t buffer[256];
  EXPECT_EQ(o.image.readSector(0, 0, 0, 16, 1, buffer, 256), 200);
  EXPECT_FALSE(o.image.ioError());       // the end of the file is no error
  bytes.resize(bytes.size() - 200 - 8);  // and now half its header
  Opened cut(bytes);
  EXPECT_EQ(cut.image.readSector(0, 0, 0, 16, 1, buffer, 256), 0);
  EXPECT_EQ(cut.image.readSector(0, 0, 0, 15, 1, buffer, 256), 256);
}

// ---------------------------------------------------------------------------------------------
// readSectors

std::uint8_t numbered(int track, int r) {
  return static_cast<std::uint8_t>(track * 16 + r);
}

TEST(DiskImageReadSectors, TakesStepBytesFromEachSectorAndTheRestFromTheLast) {
  Opened o(numberedDisk(4));
  std::uint8_t buffer[600];
  ASSERT_EQ(o.image.readSectors(2, 1, 0, 3, 1, buffer, 600), 600);
  EXPECT_EQ(buffer[0], numbered(2, 3));
  EXPECT_EQ(buffer[256], numbered(2, 4));
  EXPECT_EQ(buffer[599], numbered(2, 5));
}

TEST(DiskImageReadSectors, CrossesTheEndOfATrackOnEitherHead) {
  struct Case {
    int track, c, h;  // start at sector 16 of this track
    int nextTrack;
  };
  // Head 0 goes on to head 1 of the same cylinder; head 1 to head 0 of the next cylinder.
  for (const Case& k : {Case{4, 2, 0, 5}, Case{5, 2, 1, 6}}) {
    Opened o(numberedDisk(8));
    std::uint8_t buffer[768];
    ASSERT_EQ(o.image.readSectors(k.track, k.c, k.h, 16, 1, buffer, 768), 768) << k.track;
    EXPECT_EQ(buffer[0], numbered(k.track, 16));
    EXPECT_EQ(buffer[256], numbered(k.nextTrack, 1));
    EXPECT_EQ(buffer[512], numbered(k.nextTrack, 2));
  }
}

TEST(DiskImageReadSectors, WholeDiskRunStepsThroughEveryTrack) {
  Opened o(numberedDisk(6));
  static std::uint8_t buffer[6 * 16 * 256];
  ASSERT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, sizeof buffer), 6 * 16 * 256);
  for (int t = 0; t < 6; ++t) {
    for (int r = 1; r <= 16; ++r) {
      ASSERT_EQ(buffer[(t * 16 + r - 1) * 256 + 17], numbered(t, r)) << t << "/" << r;
    }
  }
  // One byte more than the disk holds: the run breaks off where track 6 is absent.
  static std::uint8_t more[6 * 16 * 256 + 1];
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 1, more, sizeof more), 6 * 16 * 256);
}

TEST(DiskImageReadSectors, BreaksOffAtAMissingOrShortSector) {
  std::vector<Sector> track = standardTrack(0);
  track.erase(track.begin() + 2);  // sector 3 missing
  track[5].data.resize(100);       // sector 7 holds only 100 bytes
  Opened o(imageWithTracks({{0, track}}));
  std::uint8_t buffer[4096];
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, 1024), 512);
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 4, 1, buffer, 1024), 768);
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 7, 1, buffer, 100), 100);  // 100 is all that's asked
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 3, 1, buffer, 256), 0);
}

TEST(DiskImageReadSectors, StartAboveTheLastSectorNeverWraps) {
  Opened o(imageWithTracks(
      {{0,
        {sector(0, 0, 17, 1, 3, filled(256, 17)), sector(0, 0, 18, 1, 3, filled(256, 18)),
         sector(0, 0, 1, 1, 3, filled(256, 1))}},
       {1, standardTrack(1)}}));
  std::uint8_t buffer[1024];
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 17, 1, buffer, 1024), 512);
  EXPECT_EQ(buffer[256], 18);
}

TEST(DiskImageReadSectors, SizeCodeSetsTheStep) {
  std::vector<Sector> track;
  for (int r = 1; r <= 3; ++r) {
    track.push_back(sector(0, 0, r, 0, 3, filled(128, static_cast<std::uint8_t>(r))));
  }
  Opened o(imageWithTracks({{0, track}}));
  std::uint8_t buffer[512];
  ASSERT_EQ(o.image.readSectors(0, 0, 0, 1, 0, buffer, 384), 384);
  EXPECT_EQ(buffer[128], 2);
  EXPECT_EQ(buffer[383], 3);
  // A step that can't be counted in 32 bits, or a negative code, reads nothing.
  for (int n : {-1, 24, 31, 32, 1000}) {
    EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, n, buffer, 384), 0) << n;
  }
}

TEST(DiskImageReadSectors, NothingAskedNothingRead) {
  Opened o(numberedDisk(1));
  std::uint8_t buffer[1] = {0xEE};
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, 0), 0);
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, -1), 0);
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST(DiskImageReadSectors, SectorRangeSetsWhereATrackEndsAndTheNextBegins) {
  ImageBuilder builder;
  builder.track(0, standardTrack(0, 0x00, 0, 9)).track(1, standardTrack(1, 0x40, 0, 9));
  Opened o(builder.build());
  o.image.setSectorRange(0, 9);
  std::uint8_t buffer[512];
  ASSERT_EQ(o.image.readSectors(0, 0, 0, 9, 1, buffer, 512), 512);
  EXPECT_EQ(buffer[0], 0x09);
  EXPECT_EQ(buffer[256], 0x40);
}

// A run that ends inside a sector cut off by the end of the file stops there.
TEST(DiskImageReadSectors, TruncatedFileEndsTheRun) {
  Bytes bytes = numberedDisk(2);
  bytes.resize(bytes.size() - 10);
  Opened o(bytes);
  static std::uint8_t buffer[32 * 256];
  EXPECT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, sizeof buffer), 31 * 256);
}

// ---------------------------------------------------------------------------------------------
// readTrackIds

TEST(DiskImageReadTrackIds, ListsIdsInFileOrderUpToTheBuffer) {
  std::vector<Sector> track = standardTrack(3);
  std::swap(track[0], track[15]);
  Opened o(imageWithTracks({{3, track}}));
  std::uint8_t ids[64];
  ASSERT_EQ(o.image.readTrackIds(3, ids, 64), 64);
  const std::uint8_t first[] = {1, 1, 16, 1};
  EXPECT_EQ(0, std::memcmp(ids, first, 4));
  EXPECT_EQ(ids[4 * 15 + 2], 1);
  std::memset(ids, 0xEE, sizeof ids);
  EXPECT_EQ(o.image.readTrackIds(3, ids, 40), 40);
  EXPECT_EQ(ids[39], 1);
  EXPECT_EQ(ids[40], 0xEE);
  EXPECT_EQ(o.image.readTrackIds(3, ids, 43), 40);
  EXPECT_EQ(o.image.readTrackIds(3, ids, 3), 0);
  EXPECT_EQ(o.image.readTrackIds(3, ids, -4), 0);
}

TEST(DiskImageReadTrackIds, ZeroCountGoesOnUntilALaterCountOrTheEnd) {
  // Counts 0, 0, 3, 0: the third record's own count ends the list after it.
  std::vector<Sector> track;
  for (int r = 1; r <= 4; ++r) {
    track.push_back(sector(0, 0, r, 1, r == 3 ? 3 : 0, filled(256, 0)));
  }
  // All counts 0, last track of the file: the listing ends where no header can be read.
  std::vector<Sector> open;
  for (int r = 1; r <= 5; ++r) {
    open.push_back(sector(0, 1, r, 1, 0, filled(10, 0)));
  }
  Opened o(imageWithTracks({{0, track}, {1, open}}));
  std::uint8_t ids[256];
  EXPECT_EQ(o.image.readTrackIds(0, ids, 256), 12);
  EXPECT_EQ(o.image.readTrackIds(1, ids, 256), 20);
  EXPECT_EQ(ids[18], 5);
}

// Listed with every header field, the records are the in-memory image's, field for field: the
// status, density and deleted bytes reach a file system through either.
TEST(DiskImageReadTrackRecords, EveryHeaderFieldAsTheMemoryImageListsIt) {
  std::vector<Sector> marked = standardTrack(2);
  marked[3].status = 0xB0;   // data CRC error
  marked[5].density = 0x40;  // single density
  marked[6].deleted = 0x10;  // deleted-data mark
  marked[6].status = 0x10;
  marked[15].dataSize = 100;  // the last record says less than follows
  // Counts 0, 0, 3: the listing passes the records with no count, as the memory image does.
  std::vector<Sector> uncounted;
  for (int r = 1; r <= 3; ++r) {
    uncounted.push_back(sector(2, 1, r, 1, r == 3 ? 3 : 0, filled(256, 0)));
  }
  const Bytes bytes = imageWithTracks({{4, marked}, {5, uncounted}});
  Opened o(bytes);
  ASSERT_TRUE(o.selected);
  d88::ImageResult<d88::MemoryImage> memory = d88::MemoryImage::fromBytes(bytes, 0);
  ASSERT_TRUE(memory.ok());
  for (int t : {4, 5, 6}) {
    const std::vector<d88::TrackRecord> held = memory.value.trackRecords(t);
    for (std::int32_t capacity : {64, 5}) {
      d88::TrackRecord records[64];
      const std::int32_t count = o.image.readTrackRecords(t, records, capacity);
      ASSERT_EQ(count, std::min(capacity, static_cast<std::int32_t>(held.size()))) << t;
      for (std::int32_t i = 0; i < count; ++i) {
        const d88::TrackRecord& a = records[i];
        const d88::TrackRecord& b = held[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.r, b.r) << t << " " << i;
        EXPECT_EQ(a.sectorCount, b.sectorCount) << t << " " << i;
        EXPECT_EQ(a.density, b.density) << t << " " << i;
        EXPECT_EQ(a.deleted, b.deleted) << t << " " << i;
        EXPECT_EQ(a.status, b.status) << t << " " << i;
        EXPECT_EQ(a.dataSize, b.dataSize) << t << " " << i;
        EXPECT_EQ(a.last, b.last) << t << " " << i;
        EXPECT_EQ(a.at, b.at) << t << " " << i;
      }
    }
  }
  d88::TrackRecord records[16];
  ASSERT_EQ(o.image.readTrackRecords(4, records, 16), 16);
  EXPECT_EQ(records[3].status, 0xB0);
  EXPECT_EQ(records[5].density, 0x40);
  EXPECT_EQ(records[6].deleted, 0x10);
  EXPECT_EQ(records[15].dataSize, 100);
  EXPECT_TRUE(records[15].last);
  EXPECT_EQ(o.image.readTrackRecords(5, records, 16), 3);
  EXPECT_EQ(o.image.readTrackRecords(6, records, 16), 0);  // no such track
}

}  // namespace
