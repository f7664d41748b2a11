// SPDX-License-Identifier: MIT
// The disk model of diskimage/disk_model: a D88 image taken into it and laid out again keeps
// every record, ID, mark, status and data byte, however irregular; a comment becomes a disk name
// where it fits; what a D88 image can't hold is refused, naming the track and sector.
#include "diskimage/disk_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "disk_models.h"
#include "diskimage/memory_image.h"
#include "diskimage/raw_image.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88::DiskModel;
using d88::FormatFault;
using d88::FormatNote;
using d88::FormatNoteKind;
using d88::MemoryImage;
using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::pattern;
using d88build::Sector;

MemoryImage load(const Bytes& bytes) {
  d88::ImageResult<MemoryImage> loaded = MemoryImage::fromBytes(bytes, 0);
  EXPECT_TRUE(loaded.ok());
  return loaded.value;
}

// An image with what copy-protected disks have: records out of order, a duplicate ID, FM and MFM
// in one track, deleted marks, error statuses, a record with no data and one of an odd size, an
// absent track between present ones.
Bytes irregularImage() {
  Sector fm{0, 0, 1, 0, 4, 0x40, 0, 0, pattern(128, 1), {}};
  Sector deleted{0, 0, 3, 1, 4, 0x00, 0x10, 0x10, pattern(256, 2), {}};
  Sector crc{0, 0, 2, 1, 4, 0x00, 0, 0xB0, pattern(256, 3), {}};
  Sector unread{0, 0, 3, 1, 4, 0x00, 0, 0xF0, {}, {}};
  Sector odd{9, 9, 0xF5, 6, 1, 0x00, 0, 0x00, pattern(700, 4), {}};
  return ImageBuilder()
      .name("PROTECTED")
      .mediaType(0x10)
      .writeProtected(true)
      .track(0, {fm, deleted, crc, unread})
      .track(3, {odd})
      .build();
}

// The model holds what the image's records say, and the D88 file made from it is read back as
// the same disk, its header fields at their places.
TEST(DiskModel, AnIrregularImageComesBackRecordForRecord) {
  const DiskModel disk = d88::modelFromImage(load(irregularImage()));
  EXPECT_EQ(disk.name, "PROTECTED");
  EXPECT_TRUE(disk.writeProtected);
  EXPECT_EQ(disk.mediaType, 0x10);
  ASSERT_TRUE(disk.tracks[0].present);
  EXPECT_FALSE(disk.tracks[1].present);
  ASSERT_TRUE(disk.tracks[3].present);
  ASSERT_EQ(disk.tracks[0].sectors.size(), 4u);
  EXPECT_EQ(disk.tracks[0].sectors[0].density, 0x40);
  EXPECT_EQ(disk.tracks[0].sectors[1].deleted, 0x10);
  EXPECT_EQ(disk.tracks[0].sectors[2].status, 0xB0);
  EXPECT_TRUE(disk.tracks[0].sectors[3].data.empty());
  EXPECT_EQ(disk.tracks[0].sectors[3].status, 0xF0);
  EXPECT_EQ(disk.tracks[3].sectors[0].r, 0xF5);
  EXPECT_EQ(disk.tracks[3].sectors[0].data, pattern(700, 4));

  std::vector<std::uint8_t> bytes;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::d88FromModel(disk, &bytes, &notes).ok());
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 9), "PROTECTED");
  EXPECT_EQ(bytes[26], 0x10);
  EXPECT_EQ(bytes[27], 0x10);
  EXPECT_EQ(d88::readLe32(bytes.data() + 28), bytes.size());
  EXPECT_EQ(d88::readLe32(bytes.data() + 32 + 4), 0u);  // track 1 absent
  const DiskModel again = d88::modelFromImage(load(bytes));
  EXPECT_EQ(d88test::firstDifference(disk, again), "");
}

TEST(DiskModel, ACommentBecomesTheNameWhereItFits) {
  struct Case {
    std::string comment;
    std::string name;
    std::int64_t cut;  // the bytes noted as left out, 0 for no note
  };
  const Case cases[] = {
      {"", "", 0},
      {"GAME DISK 1", "GAME DISK 1", 0},
      {"0123456789ABCDEF", "0123456789ABCDEF", 0},
      {"0123456789ABCDEFG", "0123456789ABCDEF", 1},
      {"Title\r\nSecond line of notes", "Title", 22},
      {"Title\nx", "Title", 2},
      {"Title\r\n", "Title", 0},
      {std::string("AB\0CD", 5), "AB", 3},
  };
  for (const Case& c : cases) {
    DiskModel disk;
    disk.comment = c.comment;
    std::vector<FormatNote> notes;
    d88::nameFromComment(&disk, &notes);
    EXPECT_EQ(disk.name, c.name) << c.comment;
    EXPECT_EQ(disk.comment, c.comment);
    if (c.cut == 0) {
      EXPECT_TRUE(notes.empty()) << c.comment;
    } else {
      ASSERT_EQ(notes.size(), 1u) << c.comment;
      EXPECT_EQ(notes[0].kind, FormatNoteKind::kCommentCut);
      EXPECT_EQ(notes[0].count, c.cut) << c.comment;
    }
  }
}

TEST(DiskModel, WhatAD88ImageCantHoldIsRefusedNamingWhere) {
  const std::vector<d88test::RefusedChange> cases = {
      {"a name of 17 bytes", [](DiskModel* d) { d->name = "0123456789ABCDEFG"; }, "disk name", -1,
       -1, FormatFault::kBadValue},
      {"a sector of 65,536 bytes", [](DiskModel* d) { d->tracks[5].sectors[2].data.resize(65536); },
       "data size", 5, 2, FormatFault::kCannotHold},
  };
  d88test::expectRefused(d88test::regularDisk(4, 2, 4, 1, 0x00), cases, d88::d88FromModel);
}

// A track formatted with no sector (IMD has them) has no D88 form: it is left absent, and said.
TEST(DiskModel, ATrackWithNoSectorIsWrittenAbsentWithANote) {
  DiskModel disk = d88test::regularDisk(2, 2, 2, 1, 0x00);
  disk.tracks[1].sectors.clear();
  disk.tracks[3].sectors.clear();
  std::vector<std::uint8_t> bytes;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::d88FromModel(disk, &bytes, &notes).ok());
  EXPECT_EQ(d88::readLe32(bytes.data() + 32 + 4), 0u);
  EXPECT_EQ(d88::readLe32(bytes.data() + 32 + 12), 0u);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, FormatNoteKind::kEmptyTracks);
  EXPECT_EQ(notes[0].track, 1);
  EXPECT_EQ(notes[0].count, 2);
}

}  // namespace

// A disk is made a plain sector image straight from the model; what it gives must be what toRaw
// gives the disk's D88 layout: the same bytes in sector-number order whatever the recorded
// order, the same geometry by the same head rule, the same marks counted lost, and, for a disk
// that breaks the pattern, the same refusal. The cases are the ways a direct layout goes wrong.
TEST(DiskModel, ARawImageIsTheOneItsD88LayoutGives) {
  struct Case {
    const char* what;
    DiskModel disk;
  };
  std::vector<Case> cases;
  cases.push_back({"two heads", d88test::regularDisk(3, 2, 4, 1, 0x00)});
  cases.push_back({"one head", d88test::regularDisk(5, 1, 3, 2, 0x10)});
  cases.push_back({"one track", d88test::regularDisk(1, 1, 2, 0, 0x00)});
  Case interleaved{"sectors recorded out of order", d88test::regularDisk(2, 2, 5, 1, 0x00)};
  for (d88::DiskTrack& track : interleaved.disk.tracks) {
    if (track.present) {
      std::swap(track.sectors[0], track.sectors[3]);
      std::swap(track.sectors[1], track.sectors[4]);
    }
  }
  cases.push_back(interleaved);
  Case marked{"marks the bytes lose", d88test::regularDisk(2, 2, 3, 1, 0x00)};
  marked.disk.tracks[1].sectors[2].status = d88::SectorStatus::kDataCrcError;
  marked.disk.tracks[3].sectors[0].deleted = 0x10;
  cases.push_back(marked);
  Case trailing{"an empty track after the last", d88test::regularDisk(2, 2, 3, 1, 0x00)};
  trailing.disk.tracks[6].present = true;
  cases.push_back(trailing);
  Case gap{"an empty track between", d88test::regularDisk(3, 2, 3, 1, 0x00)};
  gap.disk.tracks[2].sectors.clear();
  cases.push_back(gap);
  Case duplicate{"a sector number twice", d88test::regularDisk(2, 2, 3, 1, 0x00)};
  duplicate.disk.tracks[2].sectors[1].r = 1;
  cases.push_back(duplicate);
  Case wrongHead{"one-head IDs on the second side", d88test::regularDisk(2, 2, 3, 1, 0x00)};
  wrongHead.disk.tracks[1].sectors[0].h = 0;
  cases.push_back(wrongHead);
  Case shortData{"a sector short of its size", d88test::regularDisk(2, 2, 3, 1, 0x00)};
  shortData.disk.tracks[3].sectors[2].data.resize(100);
  cases.push_back(shortData);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> layout;
    std::vector<FormatNote> layoutNotes;
    ASSERT_TRUE(d88::d88FromModel(c.disk, &layout, &layoutNotes).ok());
    const d88::RawConversion expected = d88::toRaw(load(layout));
    for (const std::size_t leading : {std::size_t{0}, std::size_t{16}}) {
      d88::RawConversion raw;
      std::vector<FormatNote> notes;
      const d88::FormatStatus status = d88::rawFromModel(c.disk, &raw, &notes, leading);
      ASSERT_EQ(status.ok(), expected.ok());
      if (!expected.ok()) {
        EXPECT_EQ(status.track, expected.irregular.track);
        EXPECT_EQ(status.sector, expected.irregular.record);
        EXPECT_TRUE(raw.bytes.empty());
        continue;
      }
      ASSERT_EQ(raw.bytes.size(), leading + expected.bytes.size());
      EXPECT_EQ(std::vector<std::uint8_t>(raw.bytes.begin(),
                                          raw.bytes.begin() + static_cast<std::ptrdiff_t>(leading)),
                std::vector<std::uint8_t>(leading, 0));
      EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(),
                             raw.bytes.begin() + static_cast<std::ptrdiff_t>(leading)));
      EXPECT_EQ(raw.geometry.cylinders, expected.geometry.cylinders);
      EXPECT_EQ(raw.geometry.heads, expected.geometry.heads);
      EXPECT_EQ(raw.geometry.sectors, expected.geometry.sectors);
      EXPECT_EQ(raw.geometry.sectorSize, expected.geometry.sectorSize);
      ASSERT_EQ(raw.lost.size(), expected.lost.size());
      for (std::size_t i = 0; i < raw.lost.size(); ++i) {
        EXPECT_EQ(raw.lost[i].track, expected.lost[i].track);
        EXPECT_EQ(raw.lost[i].r, expected.lost[i].r);
        EXPECT_EQ(raw.lost[i].status, expected.lost[i].status);
      }
      EXPECT_EQ(notes.size(), expected.lost.empty() ? 0u : 1u);
    }
  }
}
