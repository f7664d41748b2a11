// SPDX-License-Identifier: MIT
// The reader walks each track once per call; before, every sector lookup walked its track from
// the first record. On many awkward images, every call must give exactly what the old walk gave:
// the same count and the same bytes in the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "diskimage/disk_image.h"
#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"
#include "tests/reference_walk.h"

namespace {

using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::Sector;

// An image that goes wrong in the ways images do: records out of order, duplicate IDs, sector
// counts that differ from record to record or are 0, data sizes that don't match the size code,
// tracks that alias each other or start inside another track's records, and a file cut short.
Bytes awkwardImage(std::mt19937& random) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  ImageBuilder image;
  std::vector<std::uint32_t> recordOffsets;
  std::uint32_t at = 688;
  const int tracks = pick(1, 12);
  for (int k = 0; k < tracks; ++k) {
    const int track = pick(0, 11);
    const int records = pick(0, 32);
    const int code = pick(0, 2) == 0 ? pick(0, 3) : 1;  // tracks larger than the walk's window too
    std::vector<Sector> sectors;
    for (int i = 0; i < records; ++i) {
      Sector s;
      s.c = static_cast<std::uint8_t>(pick(0, 9) == 0 ? pick(0, 255) : track / 2);
      s.h = static_cast<std::uint8_t>(pick(0, 9) == 0 ? pick(0, 1) ^ 1 : track % 2);
      s.r = static_cast<std::uint8_t>(pick(0, 4) == 0 ? pick(0, 20) : i % 16 + 1);
      s.n = static_cast<std::uint8_t>(pick(0, 7) == 0 ? pick(0, 3) : code);
      switch (pick(0, 9)) {
        case 0:
          s.count = 0;
          break;
        case 1:
          s.count = static_cast<std::uint16_t>(pick(1, records + 3));
          break;
        case 2:
          s.count = 65535;
          break;
        default:
          s.count = static_cast<std::uint16_t>(records);
      }
      const int size = pick(0, 5) == 0 ? pick(0, 1500) : 128 << s.n;
      s.data.resize(static_cast<std::size_t>(size));
      for (std::uint8_t& b : s.data) {
        b = static_cast<std::uint8_t>(random());
      }
      if (pick(0, 30) == 0) {
        s.dataSize = static_cast<std::uint16_t>(pick(0, 65535));  // a size field that lies
      }
      recordOffsets.push_back(at);
      at += static_cast<std::uint32_t>(16 + size);
      sectors.push_back(s);
    }
    if (records > 1 && pick(0, 3) == 0) {
      std::shuffle(sectors.begin(), sectors.end(), random);
    }
    image.track(track, sectors);
  }
  // Entries that alias another track, or point into the middle of one.
  for (int k = pick(0, 4); k > 0 && !recordOffsets.empty(); --k) {
    image.trackOffset(pick(0, 13), recordOffsets[static_cast<std::size_t>(
                                       pick(0, static_cast<int>(recordOffsets.size()) - 1))]);
  }
  Bytes bytes = image.build();
  if (pick(0, 4) == 0) {
    bytes.resize(static_cast<std::size_t>(pick(688, static_cast<int>(bytes.size()))));
  }
  return bytes;
}

TEST(TrackWalk, EveryCallGivesWhatTheWalkFromTheFirstRecordGave) {
  std::mt19937 random(20261222);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  struct Range {
    int first, last;
  };
  const Range ranges[] = {{1, 16}, {1, 16}, {0, 9}, {1, 8}, {3, 2}, {5, 5}, {0, 255}, {250, 260}};
  static std::uint8_t got[40000];
  static std::uint8_t expected[40000];
  int calls = 0;
  for (int round = 0; round < 400; ++round) {
    const Bytes bytes = awkwardImage(random);
    d88test::Opened o(bytes);
    ASSERT_TRUE(o.selected);
    d88test::ReferenceImage reference;
    ASSERT_TRUE(d88test::referenceSelect(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0,
                                         &reference));
    const Range range = ranges[pick(0, 7)];
    o.image.setSectorRange(range.first, range.last);
    reference.first = range.first;
    reference.last = range.last;
    for (int call = 0; call < 60; ++call, ++calls) {
      // Mostly IDs that the tracks hold, so that runs get somewhere; sometimes any.
      const int track = pick(-1, 14);
      std::int32_t c = track / 2;
      std::int32_t h = track % 2;
      std::int32_t r = pick(0, 18);
      std::int32_t n = pick(0, 2) == 0 ? pick(-1, 3) : 1;
      if (pick(0, 9) == 0) {
        c = pick(-2, 260);
        h = pick(-1, 2);
        r = pick(-2, 300);
      }
      const std::int32_t length = pick(0, 9) == 0 ? pick(-2, 2) : pick(1, 40000);
      std::memset(got, 0xA5, sizeof got);
      std::memset(expected, 0xA5, sizeof expected);
      const std::int32_t count = o.image.readSectors(track, c, h, r, n, got, length);
      const std::int32_t want =
          d88test::referenceReadSectors(reference, track, c, h, r, n, expected, length);
      ASSERT_EQ(count, want) << "round " << round << " readSectors(" << track << ", " << c << ", "
                             << h << ", " << r << ", " << n << ", " << length << ")";
      ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0)
          << "round " << round << " readSectors(" << track << ", " << c << ", " << h << ", " << r
          << ", " << n << ", " << length << ") left other bytes in the buffer";

      const std::int32_t limit = pick(-1, 2000);
      std::memset(got, 0xA5, 4096);
      std::memset(expected, 0xA5, 4096);
      ASSERT_EQ(o.image.readSector(track, c, h, r, n, got, limit),
                d88test::referenceReadSector(reference, track, c, h, r, n, expected, limit))
          << "round " << round;
      ASSERT_EQ(std::memcmp(got, expected, 4096), 0) << "round " << round;

      const std::int32_t idBytes = pick(-1, 120);
      ASSERT_EQ(o.image.readTrackIds(track, got, idBytes),
                d88test::referenceReadTrackIds(reference, track, expected, idBytes))
          << "round " << round;
      ASSERT_EQ(std::memcmp(got, expected, 4096), 0) << "round " << round;
      ASSERT_FALSE(o.image.ioError());
    }
  }
  EXPECT_EQ(calls, 400 * 60);
}

// A run whose sectors lie in reverse order, or after a long stretch of records no lookup wants,
// still reads each track's records only once: the cost of the worst case stays linear in the
// records passed (this is a behaviour check, not a timing: the run must give the right bytes).
TEST(TrackWalk, RunOverRecordsInReverseOrderAndBehindFiller) {
  std::vector<Sector> track;
  Sector filler;
  filler.c = 0xEE;
  filler.count = 3000;
  filler.data.assign(10, 0);
  track.assign(2984, filler);
  for (int r = 16; r >= 1; --r) {
    Sector s;
    s.r = static_cast<std::uint8_t>(r);
    s.count = 3000;
    s.data.assign(256, static_cast<std::uint8_t>(r));
    track.push_back(s);
  }
  Bytes bytes = ImageBuilder().track(0, track).trackOffset(2, 688).build();
  d88test::Opened o(bytes);
  std::uint8_t buffer[4096];
  ASSERT_EQ(o.image.readSectors(0, 0, 0, 1, 1, buffer, 4096), 4096);
  for (int r = 1; r <= 16; ++r) {
    EXPECT_EQ(buffer[(r - 1) * 256], r);
  }
  // Track 2 is the same bytes, but its records say cylinder 0, head 0, not 1, 0.
  EXPECT_EQ(o.image.readSectors(2, 1, 0, 1, 1, buffer, 256), 0);
}

}  // namespace
