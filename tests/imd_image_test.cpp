// SPDX-License-Identifier: MIT
// IMD files (diskimage/imd_image): every record type read as its D88 record, the maps and modes,
// D88 disks written as IMD and read back record for record, IMD files in the writer's own form
// coming back byte for byte, disks IMD can't hold refused naming the track and sector, and a
// table of damaged files, each refused naming where.
#include "diskimage/imd_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_models.h"
#include "diskimage/memory_image.h"
#include "imagebuilder/format_builder.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88::DiskModel;
using d88::FormatFault;
using d88::FormatNote;
using d88::FormatNoteKind;
using d88build::Bytes;
using d88build::ImdFile;
using d88build::ImdSector;
using d88build::ImdTrackSpec;
using d88build::pattern;

TEST(ImdImage, EveryRecordTypeReadsAsItsD88Record) {
  struct Case {
    std::uint8_t type;
    bool compressed;
    std::uint8_t deleted;
    std::uint8_t status;
  };
  const Case cases[] = {
      {0, false, 0x00, 0xF0}, {1, false, 0x00, 0x00}, {2, true, 0x00, 0x00},
      {3, false, 0x10, 0x10}, {4, true, 0x10, 0x10},  {5, false, 0x00, 0xB0},
      {6, true, 0x00, 0xB0},  {7, false, 0x10, 0xB0}, {8, true, 0x10, 0xB0},
  };
  ImdTrackSpec track;
  track.sizeCode = 1;
  for (const Case& c : cases) {
    ImdSector s;
    s.r = static_cast<std::uint8_t>(c.type + 1);
    s.type = c.type;
    s.data = c.type == 0    ? Bytes{}
             : c.compressed ? Bytes{static_cast<std::uint8_t>(0xC0 + c.type)}
                            : pattern(256, c.type);
    track.sectors.push_back(s);
  }
  ImdFile file;
  file.tracks = {track};
  const Bytes imd = d88build::imdFile(file);
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::imdToModel(imd.data(), imd.size(), &disk, &notes).ok());
  ASSERT_EQ(disk.tracks[0].sectors.size(), 9u);
  for (const Case& c : cases) {
    const d88::DiskSector& s = disk.tracks[0].sectors[c.type];
    EXPECT_EQ(s.r, c.type + 1);
    EXPECT_EQ(s.n, 1);
    EXPECT_EQ(s.deleted, c.deleted) << int{c.type};
    EXPECT_EQ(s.status, c.status) << int{c.type};
    const Bytes expected = c.type == 0    ? Bytes{}
                           : c.compressed ? Bytes(256, static_cast<std::uint8_t>(0xC0 + c.type))
                                          : pattern(256, c.type);
    EXPECT_EQ(s.data, expected) << int{c.type};
  }
  // And back: each record is written as the type it was read from.
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(d88::imdFromModel(disk, "01/01/2000 00:00:00", &back, &notes).ok());
  EXPECT_EQ(back, imd);
  EXPECT_TRUE(notes.empty());
}

// A disk of 2 sides: FM and MFM tracks, 500 kbps, IDs that differ from the track's place (the
// maps), a track with no sector, a comment of several lines.
ImdFile sampleImd() {
  ImdFile file;
  file.comment = "Archive copy\r\nsecond line";
  for (int t = 0; t < 6; ++t) {
    ImdTrackSpec track;
    track.mode = t == 0 ? 0 : 3;
    track.cylinder = static_cast<std::uint8_t>(t / 2);
    track.head = static_cast<std::uint8_t>(t % 2);
    track.sizeCode = t == 0 || t == 5 ? 0 : 3;  // the empty track as the writer gives it
    const int count = t == 5 ? 0 : 4;
    for (int r = 0; r < count; ++r) {
      ImdSector s;
      s.r = static_cast<std::uint8_t>(r * 2 + 1);
      s.c = static_cast<std::uint8_t>(track.cylinder);
      s.h = static_cast<std::uint8_t>(track.head);
      s.data = pattern(static_cast<std::size_t>(128) << track.sizeCode, t * 10 + r);
      track.sectors.push_back(s);
    }
    file.tracks.push_back(track);
  }
  file.tracks[3].cylinderMap = true;
  file.tracks[3].sectors[2].c = 40;
  file.tracks[4].headMap = true;
  file.tracks[4].sectors[1].h = 7;
  return file;
}

TEST(ImdImage, TracksMapsAndModesReadAsTheirD88Tracks) {
  const Bytes imd = d88build::imdFile(sampleImd());
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::imdToModel(imd.data(), imd.size(), &disk, &notes).ok());
  EXPECT_EQ(disk.comment, "Archive copy\r\nsecond line");
  EXPECT_EQ(disk.name, "Archive copy");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, FormatNoteKind::kCommentCut);
  EXPECT_EQ(disk.mediaType, 0x20);
  EXPECT_EQ(disk.tracks[0].sectors[0].density, 0x40);
  EXPECT_EQ(disk.tracks[1].sectors[0].density, 0x00);
  EXPECT_EQ(disk.tracks[3].sectors[2].c, 40);
  EXPECT_EQ(disk.tracks[3].sectors[1].c, 1);
  EXPECT_EQ(disk.tracks[4].sectors[1].h, 7);
  EXPECT_EQ(disk.tracks[4].sectors[1].r, 3);
  EXPECT_EQ(disk.tracks[4].sectors[0].h, 0);
  EXPECT_TRUE(disk.tracks[5].present);
  EXPECT_TRUE(disk.tracks[5].sectors.empty());
  EXPECT_FALSE(disk.tracks[6].present);

  std::vector<std::uint8_t> back;
  std::vector<FormatNote> none;
  ASSERT_TRUE(d88::imdFromModel(disk, "01/01/2000 00:00:00", &back, &none).ok());
  EXPECT_EQ(back, imd);
}

// One-sided disks are placed by cylinder; the rates of 250 and 300 kbps give a double-density
// media byte, 300 kbps with a note.
TEST(ImdImage, OneSidedDisksAndSlowRatesArePlacedAndNoted) {
  ImdFile file;
  for (int c = 0; c < 50; ++c) {
    ImdTrackSpec track;
    track.mode = c == 10 ? 4 : 5;
    track.cylinder = static_cast<std::uint8_t>(c);
    track.sectors = {{1, static_cast<std::uint8_t>(c), 0, 2, {0x11}}};
    file.tracks.push_back(track);
  }
  const Bytes imd = d88build::imdFile(file);
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::imdToModel(imd.data(), imd.size(), &disk, &notes).ok());
  EXPECT_TRUE(disk.tracks[49].present);
  EXPECT_FALSE(disk.tracks[50].present);
  EXPECT_EQ(disk.tracks[49].sectors[0].c, 49);
  EXPECT_EQ(disk.mediaType, 0x10);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, FormatNoteKind::kDataRate);
  EXPECT_EQ(notes[0].track, 10);
}

// Some formats number both sides' sectors with H = 0: the physical head of the file is what
// places a track, and it is written back at the same place.
TEST(ImdImage, ASideWhoseIdsSayHead0IsWrittenBackOnItsSide) {
  ImdFile file;
  for (int t = 0; t < 4; ++t) {
    ImdTrackSpec track;
    track.cylinder = static_cast<std::uint8_t>(t / 2);
    track.head = static_cast<std::uint8_t>(t % 2);
    track.headMap = track.head == 1;
    track.sectors = {{1, 0, 0, 1, pattern(256, t)}, {2, 0, 0, 2, {0x40}}};
    file.tracks.push_back(track);
  }
  const Bytes imd = d88build::imdFile(file);
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::imdToModel(imd.data(), imd.size(), &disk, &notes).ok());
  EXPECT_EQ(disk.tracks[3].sectors[0].data, pattern(256, 3));
  EXPECT_EQ(disk.tracks[3].sectors[0].h, 0);
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(d88::imdFromModel(disk, "01/01/2000 00:00:00", &back, &notes).ok());
  EXPECT_EQ(back, imd);
}

// D88 -> IMD -> D88 keeps every record IMD can hold, with its ID, mark, status and data.
TEST(ImdImage, AD88DiskComesBackRecordForRecord) {
  DiskModel disk = d88test::regularDisk(40, 2, 16, 1, 0x00);
  disk.name = "GAME";
  disk.tracks[0].sectors[0].density = 0x40;
  disk.tracks[0].sectors[0].n = 0;
  disk.tracks[0].sectors[0].data = pattern(128, 1);
  disk.tracks[0].sectors.resize(1);
  disk.tracks[2].sectors[3].deleted = 0x10;
  disk.tracks[2].sectors[3].status = 0x10;
  disk.tracks[2].sectors[4].status = 0xB0;
  disk.tracks[2].sectors[5].data.clear();
  disk.tracks[2].sectors[5].status = 0xF0;
  disk.tracks[2].sectors[6].data.assign(256, 0xE5);
  disk.tracks[7].sectors[2].c = 0x55;
  std::vector<std::uint8_t> imd;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::imdFromModel(disk, "24/12/2026 10:00:00", &imd, &notes).ok());
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(std::string(imd.begin(), imd.begin() + 36),
            "IMD 1.18: 24/12/2026 10:00:00\r\nGAME\x1A");
  DiskModel back;
  ASSERT_TRUE(d88::imdToModel(imd.data(), imd.size(), &back, &notes).ok());
  EXPECT_EQ(d88test::firstDifference(disk, back), "");
}

TEST(ImdImage, StatusesIMDRecordsOnlyApproximatelyAreNoted) {
  DiskModel disk = d88test::regularDisk(2, 2, 4, 1, 0x10);
  disk.tracks[1].sectors[2].status = 0xA0;   // an ID CRC error is written as a data error
  disk.tracks[3].sectors[0].deleted = 0x10;  // a deleted mark with a good status
  std::vector<std::uint8_t> imd;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::imdFromModel(disk, "01/01/2000 00:00:00", &imd, &notes).ok());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, FormatNoteKind::kStatusChanged);
  EXPECT_EQ(notes[0].track, 1);
  EXPECT_EQ(notes[0].count, 2);
}

TEST(ImdImage, ADiskIMDCantHoldIsRefusedNamingTheTrackAndSector) {
  const std::vector<d88test::RefusedChange> cases = {
      {"FM and MFM in one track", [](DiskModel* d) { d->tracks[3].sectors[2].density = 0x40; },
       "density (FM and MFM mixed)", 3, 2},
      {"two size codes in one track",
       [](DiskModel* d) { d->tracks[4].sectors[1] = d88test::sectorOf(2, 0, 2, 2, 1); },
       "size code", 4, 1},
      {"a size code of 7",
       [](DiskModel* d) { d->tracks[6].sectors = {d88test::sectorOf(3, 0, 1, 7, 1)}; }, "size code",
       6, 0},
      {"data of another size than N says",
       [](DiskModel* d) { d->tracks[5].sectors[3].data.resize(200); }, "data size", 5, 3},
      {"no data with a good status", [](DiskModel* d) { d->tracks[5].sectors[0].data.clear(); },
       "data size", 5, 0},
      {"a density byte of 0x01", [](DiskModel* d) { d->tracks[1].sectors[0].density = 0x01; },
       "density", 1, 0},
      {"a comment holding 0x1A", [](DiskModel* d) { d->comment = "a\x1A"; }, "comment", -1, -1},
  };
  d88test::expectRefused(
      d88test::regularDisk(4, 2, 4, 1, 0x00), cases,
      [](const DiskModel& disk, std::vector<std::uint8_t>* out, std::vector<FormatNote>* notes) {
        return d88::imdFromModel(disk, "x", out, notes);
      });
}

TEST(ImdImage, DamagedFilesAreRefusedNamingWhere) {
  // The sample's bytes: the signature line and comment end at 57, track 0 (FM, 128-byte
  // sectors) takes 5 + 4 + 4 * 129 bytes.
  const Bytes sound = d88build::imdFile(sampleImd());
  const std::int64_t track0 = 57;
  const std::int64_t track1 = track0 + 5 + 4 + 4 * 129;
  struct Case {
    const char* what;
    void (*field)(ImdFile*);
    std::int64_t cutAt;  // the file is cut to this size where not -1
    FormatFault fault;
    const char* name;
    std::int32_t track;
    std::int32_t sector;
    std::int64_t offset;
  };
  const Case cases[] = {
      {"no signature", [](ImdFile* f) { f->line = "XMD 1.18: x"; }, -1, FormatFault::kSignature,
       "signature", -1, -1, 0},
      {"no version", [](ImdFile* f) { f->line = "IMD disk"; }, -1, FormatFault::kSignature,
       "signature", -1, -1, 0},
      {"a comment with no end", nullptr, 40, FormatFault::kTooShort, "comment", -1, -1, 0},
      {"a track header cut short", nullptr, track1 + 3, FormatFault::kTooShort, "track header", 1,
       -1, track1},
      {"a numbering map cut short", nullptr, track1 + 7, FormatFault::kTooShort,
       "sector numbering map", 1, -1, track1 + 5},
      {"a sector's data cut short", nullptr, track1 + 9 + 1 + 1000, FormatFault::kTooShort,
       "sector data", 1, 0, track1 + 10},
      {"a record type missing", nullptr, track1 + 9 + 1025, FormatFault::kTooShort, "sector data",
       1, 1, track1 + 9 + 1025},
      {"a cylinder map cut short", [](ImdFile* f) { f->tracks.resize(4); }, 0,
       FormatFault::kTooShort, "sector cylinder map", 3, -1, -3},
      {"a compressed byte missing",
       [](ImdFile* f) {
         f->tracks.resize(2);
         f->tracks[1].sectors.back().type = 2;
         f->tracks[1].sectors.back().data.clear();
       },
       -1, FormatFault::kTooShort, "sector data", 1, 3, -4},
      {"a mode of 6", [](ImdFile* f) { f->tracks[1].mode = 6; }, -1, FormatFault::kBadValue, "mode",
       1, -1, track1},
      {"a head byte with bit 1 set", [](ImdFile* f) { f->tracks[1].head = 2; }, -1,
       FormatFault::kBadValue, "head", 1, -1, track1 + 2},
      {"a size code of 7", [](ImdFile* f) { f->tracks[1].sizeCode = 7; }, -1,
       FormatFault::kBadValue, "sector size", 1, -1, track1 + 4},
      {"a record type of 9", [](ImdFile* f) { f->tracks[1].sectors[0].type = 9; }, -1,
       FormatFault::kBadValue, "record type", 1, 0, track1 + 9},
      {"more than 16 MiB of sectors, compressed",
       [](ImdFile* f) {
         for (int t = 0; t < 9; ++t) {
           ImdTrackSpec track;
           track.cylinder = static_cast<std::uint8_t>(10 + t);
           track.sizeCode = 6;
           for (int r = 0; r < 255; ++r) {
             track.sectors.push_back({static_cast<std::uint8_t>(r), 0, 0, 2, {0xE5}});
           }
           f->tracks.push_back(track);
         }
       },
       -1, FormatFault::kTooLarge, "sector data", 14, 5, -5},
      {"one track twice", [](ImdFile* f) { f->tracks[4].cylinder = 0; }, -1, FormatFault::kMismatch,
       "cylinder and head (a second time)", 4, -1, -1},
  };
  for (const Case& c : cases) {
    ImdFile file = sampleImd();
    if (c.field != nullptr) {
      c.field(&file);
    }
    Bytes imd = d88build::imdFile(file);
    std::int64_t offset = c.offset;
    if (c.cutAt == 0) {
      // Cut one byte into the cylinder map of the last track.
      const std::int64_t mapAt = static_cast<std::int64_t>(imd.size()) - 4 * 1025 - 4;
      imd.resize(static_cast<std::size_t>(mapAt + 1));
      offset = mapAt;
    } else if (c.cutAt > 0) {
      imd.resize(static_cast<std::size_t>(c.cutAt));
    }
    if (c.offset == -4) {
      offset = static_cast<std::int64_t>(imd.size());
    }
    if (c.offset == -5) {
      // The record whose data would pass 16 MiB: the sample holds 16,896 bytes of sectors and
      // each added track 255 of 8,192, so the sixth sector of the ninth added track is the one.
      // Each added track takes 5 + 255 + 255 * 2 bytes of the file.
      offset = static_cast<std::int64_t>(sound.size()) + 8 * 770 + 5 + 255 + 5 * 2 + 1;
    }
    DiskModel disk;
    disk.name = "UNCHANGED";
    std::vector<FormatNote> notes;
    const d88::FormatStatus status = d88::imdToModel(imd.data(), imd.size(), &disk, &notes);
    EXPECT_EQ(status.fault, c.fault) << c.what;
    EXPECT_STREQ(status.field, c.name) << c.what;
    EXPECT_EQ(status.track, c.track) << c.what;
    EXPECT_EQ(status.sector, c.sector) << c.what;
    EXPECT_EQ(status.offset, offset) << c.what;
    EXPECT_EQ(disk.name, "UNCHANGED") << c.what;
    EXPECT_TRUE(notes.empty()) << c.what;
  }
  EXPECT_EQ(sound[static_cast<std::size_t>(track0 - 1)], 0x1A);
}

}  // namespace
