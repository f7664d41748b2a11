// SPDX-License-Identifier: MIT
// The one step of every walk over a track: a record parsed at a byte offset, within the bounds of
// the bytes it is parsed from.
#include "diskimage/track_record.h"

#include <gtest/gtest.h>

#include "imagebuilder/image_builder.h"

namespace {

// Builds records with the image builder, lets d88::parseTrackRecord read them back from plain
// bytes, and checks the fields and the places and lengths worked out from them. One test pins the
// header layout with a value of its own for each field. The other runs a table of sizes, offsets
// and record indexes through the same call, to fix when parsing fails and when a record ends the
// search or is the last.
TEST(TrackRecord, ParsesTheHeaderFieldsAtTheirOffsets) {
  d88build::Sector s;
  s.c = 0x12;
  s.h = 0x01;
  s.r = 0x34;
  s.n = 0x02;
  s.count = 0x0203;
  s.density = 0x40;
  s.deleted = 0x10;
  s.status = 0xA0;
  s.data.assign(0x0105, 0);
  // The 0xFF bytes in front would show up in the fields if the offset were ignored.
  d88build::Bytes bytes(7, 0xFF);  // the record at an odd offset
  const d88build::Bytes record = d88build::sectorRecord(s);
  bytes.insert(bytes.end(), record.begin(), record.end());
  d88::TrackRecord parsed;
  ASSERT_TRUE(
      d88::parseTrackRecord(bytes.data(), static_cast<std::int64_t>(bytes.size()), 7, 0, &parsed));
  EXPECT_EQ(parsed.c, 0x12);
  EXPECT_EQ(parsed.h, 0x01);
  EXPECT_EQ(parsed.r, 0x34);
  EXPECT_EQ(parsed.n, 0x02);
  EXPECT_EQ(parsed.sectorCount, 0x0203);
  EXPECT_EQ(parsed.density, 0x40);
  EXPECT_EQ(parsed.deleted, 0x10);
  EXPECT_EQ(parsed.status, 0xA0);
  EXPECT_EQ(parsed.dataSize, 0x0105);
  EXPECT_EQ(parsed.at, 7);
  EXPECT_EQ(parsed.dataAt(), 7 + 16);
  EXPECT_EQ(parsed.next(), 7 + 16 + 0x0105);
  EXPECT_EQ(parsed.dataHeld(static_cast<std::int64_t>(bytes.size())), 0x0105);
  // The header ends at 23, so bytes ending at 33 hold 10 of the data's 261.
  EXPECT_EQ(parsed.dataHeld(7 + 16 + 10), 10);
  // Here the bytes end inside the header: the count stops at 0 rather than going to -1.
  EXPECT_EQ(parsed.dataHeld(7 + 15), 0);
}

// Where the bytes end, and which record of the track this is, decide what the step says.
TEST(TrackRecord, BoundsAndTheEndOfTheTrack) {
  d88build::Sector s;
  s.count = 3;
  s.data.assign(100, 0);
  const d88build::Bytes record = d88build::sectorRecord(s);  // 116 bytes
  // Only the count differs; the 100 data bytes stay, so dataHeld is still 100 when the count is 0.
  d88build::Sector none = s;
  none.count = 0;
  const d88build::Bytes zero = d88build::sectorRecord(none);
  struct Case {
    const char* what;
    const d88build::Bytes& bytes;
    // `size` is what the parser is told, often less than `bytes` holds: 50 leaves 50 - 16 = 34
    // data bytes. `index` counts from 0, so with a count of 3 the last record is 2.
    std::int64_t size, at, index;
    bool parsed;
    std::int32_t dataHeld;
    bool endsSearch, last;
  } const cases[] = {
      {"whole", record, 116, 0, 0, true, 100, false, false},
      {"the track's last record", record, 116, 0, 2, true, 100, false, true},
      {"past the track's count", record, 116, 0, 3, true, 100, false, false},
      {"data cut off", record, 50, 0, 0, true, 34, false, false},
      {"no data at all", record, 16, 0, 0, true, 0, false, false},
      {"a header one byte short", record, 15, 0, 0, false, 0, false, false},
      {"a header that starts inside it", record, 116, 101, 0, false, 0, false, false},
      {"a header right at the end", record, 116, 100, 0, true, 0, true, false},  // zero bytes
      {"a negative place", record, 116, -1, 0, false, 0, false, false},
      {"a sector count of 0", zero, 116, 0, 0, true, 100, true, false},
      {"a sector count of 0 is never a last record", zero, 116, 0, 65535, true, 100, true, false},
  };
  for (const Case& c : cases) {
    d88::TrackRecord parsed;
    // No case uses -7 as its place, so a failed parse that wrote to the output would be seen.
    parsed.at = -7;
    EXPECT_EQ(d88::parseTrackRecord(c.bytes.data(), c.size, c.at, c.index, &parsed), c.parsed)
        << c.what;
    if (!c.parsed) {
      EXPECT_EQ(parsed.at, -7) << c.what << ": left unchanged";
      continue;
    }
    EXPECT_EQ(parsed.dataHeld(c.size), c.dataHeld) << c.what;
    EXPECT_EQ(parsed.endsSearch(), c.endsSearch) << c.what;
    EXPECT_EQ(parsed.last, c.last) << c.what;
  }
}

}  // namespace
