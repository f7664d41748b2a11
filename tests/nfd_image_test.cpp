// SPDX-License-Identifier: MIT
// NFD files (diskimage/nfd_image): r0 read into the model field by field, written back with the
// same ID table and data, D88 disks written as r0 where its fixed table holds them and refused
// naming the track where not; r1 read with its retries and special reads passed over; a table of
// damaged files of each, refused naming the field and where.
#include "diskimage/nfd_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_models.h"
#include "imagebuilder/format_builder.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88::DiskModel;
using d88::FormatFault;
using d88::FormatNote;
using d88::FormatNoteKind;
using d88build::Bytes;
using d88build::NfdR0File;
using d88build::NfdR1File;
using d88build::NfdSector;
using d88build::pattern;

NfdSector nfdSector(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n, int seed) {
  NfdSector s;
  s.c = c;
  s.h = h;
  s.r = r;
  s.n = n;
  s.st0 = static_cast<std::uint8_t>(h << 2);
  s.reads = {pattern(static_cast<std::size_t>(128) << n, seed)};
  return s;
}

// A 2HD disk of 77 cylinders, 8 sectors of 1,024 bytes a track, with a few sectors that are
// anything but plain: an FM one, a deleted one, a CRC error, 26 sectors in the last track.
NfdR0File sampleR0() {
  NfdR0File file;
  file.comment = "SAMPLE";
  for (int t = 0; t < 154; ++t) {
    std::vector<NfdSector>& sectors = file.tracks[t];
    for (int r = 1; r <= 8; ++r) {
      sectors.push_back(nfdSector(static_cast<std::uint8_t>(t / 2),
                                  static_cast<std::uint8_t>(t % 2), static_cast<std::uint8_t>(r), 3,
                                  t * 16 + r));
    }
  }
  file.tracks[0][0].mfm = 0;
  file.tracks[0][0].n = 0;
  file.tracks[0][0].reads = {pattern(128, 7)};
  file.tracks[1][2].ddam = 1;
  file.tracks[1][2].status = 0x10;
  file.tracks[2][3].status = 0xB0;
  std::vector<NfdSector>& last = file.tracks[162];
  last.clear();
  for (int r = 1; r <= 26; ++r) {
    last.push_back(nfdSector(81, 0, static_cast<std::uint8_t>(r), 0, 900 + r));
  }
  return file;
}

TEST(NfdImage, AnR0FileIsReadFieldByField) {
  NfdR0File file = sampleR0();
  file.protect = 1;
  const Bytes nfd = d88build::nfdR0File(file);
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::nfdR0ToModel(nfd.data(), nfd.size(), &disk, &notes).ok());
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(disk.name, "SAMPLE");
  EXPECT_EQ(disk.comment, "SAMPLE");
  EXPECT_TRUE(disk.writeProtected);
  EXPECT_EQ(disk.mediaType, 0x20);
  EXPECT_TRUE(disk.tracks[153].present);
  EXPECT_FALSE(disk.tracks[154].present);
  ASSERT_EQ(disk.tracks[0].sectors.size(), 8u);
  EXPECT_EQ(disk.tracks[0].sectors[0].density, 0x40);
  EXPECT_EQ(disk.tracks[0].sectors[0].data, pattern(128, 7));
  EXPECT_EQ(disk.tracks[0].sectors[1].density, 0x00);
  EXPECT_EQ(disk.tracks[1].sectors[2].deleted, 0x10);
  EXPECT_EQ(disk.tracks[1].sectors[2].status, 0x10);
  EXPECT_EQ(disk.tracks[2].sectors[3].status, 0xB0);
  EXPECT_EQ(disk.tracks[153].sectors[7].c, 76);
  EXPECT_EQ(disk.tracks[153].sectors[7].h, 1);
  EXPECT_EQ(disk.tracks[153].sectors[7].r, 8);
  EXPECT_EQ(disk.tracks[153].sectors[7].data, pattern(1024, 153 * 16 + 8));
  ASSERT_EQ(disk.tracks[162].sectors.size(), 26u);
  EXPECT_EQ(disk.tracks[162].sectors[25].data, pattern(128, 926));
}

// r0 -> D88 -> r0: the same ID table and data, and so the same bytes where the controller bytes
// were those of a good read; the other way, every record as it was.
TEST(NfdImage, R0AndD88GoBackAndForthUnchanged) {
  const Bytes nfd = d88build::nfdR0File(sampleR0());
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::nfdR0ToModel(nfd.data(), nfd.size(), &disk, &notes).ok());
  std::vector<std::uint8_t> d88;
  ASSERT_TRUE(d88::d88FromModel(disk, &d88, &notes).ok());
  const DiskModel viaD88 = d88::modelFromImage(d88::MemoryImage::fromBytes(d88, 0).value);
  EXPECT_EQ(d88test::firstDifference(disk, viaD88), "");
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(d88::nfdR0FromModel(viaD88, &back, &notes).ok());
  EXPECT_EQ(back, nfd);
  EXPECT_TRUE(notes.empty());
}

// The heads byte is the file's own: a one-headed disk whose IDs say H = 1 keeps it.
TEST(NfdImage, TheHeadsByteComesBackAsItWas) {
  NfdR0File file;
  file.heads = 1;
  for (int t = 0; t < 3; ++t) {
    file.tracks[t] = {nfdSector(static_cast<std::uint8_t>(t), 1, 1, 1, t)};
    file.tracks[t][0].st0 = 0;
  }
  const Bytes nfd = d88build::nfdR0File(file);
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::nfdR0ToModel(nfd.data(), nfd.size(), &disk, &notes).ok());
  EXPECT_TRUE(notes.empty());
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(d88::nfdR0FromModel(disk, &back, &notes).ok());
  EXPECT_EQ(back, nfd);
}

// Controller bytes that are not a good read's have no place in D88: they are said to be dropped.
TEST(NfdImage, ControllerBytesD88CantKeepAreNoted) {
  NfdR0File file = sampleR0();
  file.tracks[4][1].st1 = 0x20;
  file.tracks[4][1].st2 = 0x20;
  file.tracks[9][0].pda = 0x10;
  const Bytes nfd = d88build::nfdR0File(file);
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::nfdR0ToModel(nfd.data(), nfd.size(), &disk, &notes).ok());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, FormatNoteKind::kControllerBytes);
  EXPECT_EQ(notes[0].count, 2);
}

TEST(NfdImage, ADiskTheR0TableCantHoldIsRefusedNamingTheTrack) {
  const std::vector<d88test::RefusedChange> cases = {
      {"a track index of 163",
       [](DiskModel* d) {
         d->tracks[163].present = true;
         d->tracks[163].sectors = {d88test::sectorOf(81, 1, 1, 3, 1)};
       },
       "track", 163, -1},
      {"27 sectors in a track",
       [](DiskModel* d) {
         for (std::uint8_t r = 9; r <= 27; ++r) {
           d->tracks[11].sectors.push_back(d88test::sectorOf(5, 1, r, 0, r));
         }
       },
       "sectors", 11, -1},
      {"data shorter than N says", [](DiskModel* d) { d->tracks[6].sectors[4].data.resize(1000); },
       "data size", 6, 4},
      {"a sector with no data", [](DiskModel* d) { d->tracks[6].sectors[0].data.clear(); },
       "data size", 6, 0},
      {"a C of 0xFF", [](DiskModel* d) { d->tracks[8].sectors[2].c = 0xFF; }, "cylinder", 8, 2},
      {"an unknown density byte", [](DiskModel* d) { d->tracks[3].sectors[1].density = 0x01; },
       "density", 3, 1},
  };
  d88test::expectRefused(d88test::regularDisk(77, 2, 8, 3, 0x20), cases, d88::nfdR0FromModel);
}

TEST(NfdImage, DamagedR0FilesAreRefusedNamingWhere) {
  struct Case {
    const char* what;
    void (*field)(NfdR0File*);
    void (*bytes)(Bytes*);
    FormatFault fault;
    const char* name;
    std::int64_t offset;
    std::int32_t track;
  };
  const Case cases[] = {
      {"the r1 signature", [](NfdR0File* f) { f->signature[13] = '1'; }, nullptr,
       FormatFault::kSignature, "signature", 0, -1},
      {"a header cut inside the table", nullptr, [](Bytes* b) { b->resize(40000); },
       FormatFault::kTooShort, "header", 0, -1},
      {"a header size inside the table", [](NfdR0File* f) { f->headerSize = 1000; }, nullptr,
       FormatFault::kBadValue, "header size", 272, -1},
      {"a header size past the end", nullptr,
       [](Bytes* b) { d88::writeLe32(b->data() + 272, 0x10000000); }, FormatFault::kOutside,
       "header size", 272, -1},
      {"no heads", [](NfdR0File* f) { f->heads = 0; }, nullptr, FormatFault::kBadValue, "heads",
       277, -1},
      {"an N of 9", [](NfdR0File* f) { f->tracks[5][2].n = 9; }, nullptr, FormatFault::kBadValue,
       "N", 288 + (5 * 26 + 2) * 16 + 3, 5},
      {"an MFM flag of 2", [](NfdR0File* f) { f->tracks[7][0].mfm = 2; }, nullptr,
       FormatFault::kBadValue, "MFM flag", 288 + (7 * 26) * 16 + 4, 7},
      {"a DDAM flag of 3", [](NfdR0File* f) { f->tracks[7][1].ddam = 3; }, nullptr,
       FormatFault::kBadValue, "DDAM flag", 288 + (7 * 26 + 1) * 16 + 5, 7},
      {"the last sector's data cut short", nullptr, [](Bytes* b) { b->pop_back(); },
       FormatFault::kTooShort, "sector data", -2, 162},
      {"a byte after the data", nullptr, [](Bytes* b) { b->push_back(0); }, FormatFault::kMismatch,
       "file size", -1, -1},
  };
  for (const Case& c : cases) {
    NfdR0File file = sampleR0();
    if (c.field != nullptr) {
      c.field(&file);
    }
    Bytes nfd = d88build::nfdR0File(file);
    if (c.bytes != nullptr) {
      c.bytes(&nfd);
    }
    DiskModel disk;
    disk.name = "UNCHANGED";
    std::vector<FormatNote> notes;
    const d88::FormatStatus status = d88::nfdR0ToModel(nfd.data(), nfd.size(), &disk, &notes);
    EXPECT_EQ(status.fault, c.fault) << c.what;
    EXPECT_STREQ(status.field, c.name) << c.what;
    if (c.offset != -2) {
      EXPECT_EQ(status.offset, c.offset) << c.what;
    } else {
      EXPECT_EQ(status.offset, static_cast<std::int64_t>(nfd.size()) - 127) << c.what;
    }
    EXPECT_EQ(status.track, c.track) << c.what;
    EXPECT_EQ(disk.name, "UNCHANGED") << c.what;
  }
}

// An r1 disk: track 0 with a sector read three times and a special read; track 3 present; track
// 1 absent.
NfdR1File sampleR1() {
  NfdR1File file;
  file.comment = "A LONGER COMMENT THAN A NAME HOLDS";
  NfdSector unstable = nfdSector(0, 0, 1, 1, 1);
  unstable.retry = 2;
  unstable.status = 0xB0;
  unstable.reads = {pattern(256, 1), pattern(256, 2), pattern(256, 3)};
  NfdSector plain = nfdSector(0, 0, 2, 1, 4);
  d88build::NfdSpecialRead special;
  special.dataLength = 300;
  special.retry = 1;
  special.reads = {pattern(300, 5), pattern(300, 6)};
  file.tracks[0].sectors = {unstable, plain};
  file.tracks[0].specials = {special};
  NfdSector fm = nfdSector(1, 1, 9, 0, 7);
  fm.mfm = 0;
  fm.ddam = 1;
  fm.st0 = 4;
  file.tracks[3].sectors = {fm};
  return file;
}

TEST(NfdImage, AnR1FileIsReadWithItsFirstReadsAndNotes) {
  const Bytes nfd = d88build::nfdR1File(sampleR1());
  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::nfdR1ToModel(nfd.data(), nfd.size(), &disk, &notes).ok());
  EXPECT_EQ(disk.name, "A LONGER COMMENT");
  EXPECT_EQ(disk.mediaType, 0x20);
  EXPECT_FALSE(disk.tracks[1].present);
  ASSERT_EQ(disk.tracks[0].sectors.size(), 2u);
  EXPECT_EQ(disk.tracks[0].sectors[0].data, pattern(256, 1));
  EXPECT_EQ(disk.tracks[0].sectors[0].status, 0xB0);
  EXPECT_EQ(disk.tracks[0].sectors[1].data, pattern(256, 4));
  ASSERT_EQ(disk.tracks[3].sectors.size(), 1u);
  EXPECT_EQ(disk.tracks[3].sectors[0].r, 9);
  EXPECT_EQ(disk.tracks[3].sectors[0].density, 0x40);
  EXPECT_EQ(disk.tracks[3].sectors[0].deleted, 0x10);
  EXPECT_EQ(disk.tracks[3].sectors[0].data, pattern(128, 7));
  EXPECT_EQ(d88test::noteCount(notes, FormatNoteKind::kCommentCut), 18);
  EXPECT_EQ(d88test::noteCount(notes, FormatNoteKind::kRetryData), 2);
  EXPECT_EQ(d88test::noteCount(notes, FormatNoteKind::kSpecialReads), 1);
}

// An r1 file laid out here byte by byte as its format's notes describe it, independently of the
// image builder: the fixed part (signature, comment, header size, protect, heads, the 164 track
// positions, the reserved additional-information address), then each track's description (the
// sector and special-read counts), its 16-byte sector records (C H R N, MFM, DDAM, result, ST0-2,
// retry count, PDA) and its 16-byte special-read records (command, C H R N, result, ST0-2, retry
// count, 32-bit data length, PDA); after the header each track's data: every sector's reads, then
// every special read's. This one gives every PDA as 0, which the notes allow: the 2HD disk is told
// by its 8 sectors of 1,024 bytes a track.
TEST(NfdImage, AnR1FileOfTheNotesLayoutWithoutDeviceAddressesIsRead) {
  const std::size_t track0 = 960;
  const std::size_t track1 = track0 + 16 + 8 * 16 + 16;
  const std::size_t headerSize = track1 + 16 + 16;
  Bytes nfd(headerSize, 0);
  std::uint8_t* b = nfd.data();
  const char signature[] = "T98FDDIMAGE.R1";
  std::copy(signature, signature + 15, b);  // with its 0 byte
  const char comment[] = "BY HAND";
  std::copy(comment, comment + 7, b + 16);
  d88::writeLe32(b + 272, static_cast<std::uint32_t>(headerSize));
  b[277] = 2;
  d88::writeLe32(b + 288 + 0 * 4, static_cast<std::uint32_t>(track0));
  d88::writeLe32(b + 288 + 1 * 4, static_cast<std::uint32_t>(track1));
  d88::writeLe16(b + track0, 8);      // sectors
  d88::writeLe16(b + track0 + 2, 1);  // special reads
  for (std::uint8_t r = 1; r <= 8; ++r) {
    std::uint8_t* e = b + track0 + 16 * r;
    e[2] = r;
    e[3] = 3;                // N: 1,024 bytes
    e[4] = 1;                // MFM
    e[10] = r == 2 ? 1 : 0;  // sector 2 was read twice
  }
  std::uint8_t* special = b + track0 + 16 * 9;
  special[0] = 0x02;  // the command
  special[2] = 0;
  special[3] = 1;
  special[4] = 3;
  special[9] = 1;  // read twice
  d88::writeLe32(special + 10, 10);
  d88::writeLe16(b + track1, 1);
  std::uint8_t* head1 = b + track1 + 16;
  head1[1] = 1;
  head1[2] = 1;
  head1[3] = 3;
  head1[4] = 1;
  head1[5] = 1;  // DDAM
  head1[7] = 4;  // ST0: head 1
  for (std::uint8_t r = 1; r <= 8; ++r) {
    nfd.insert(nfd.end(), 1024, r);
    if (r == 2) {
      nfd.insert(nfd.end(), 1024, 0xEE);  // the second read, passed over
    }
  }
  nfd.insert(nfd.end(), 20, 0x55);  // the special read's data, twice
  nfd.insert(nfd.end(), 1024, 0x31);

  DiskModel disk;
  std::vector<FormatNote> notes;
  ASSERT_TRUE(d88::nfdR1ToModel(nfd.data(), nfd.size(), &disk, &notes).ok());
  EXPECT_EQ(disk.name, "BY HAND");
  EXPECT_EQ(disk.mediaType, 0x20);
  ASSERT_EQ(disk.tracks[0].sectors.size(), 8u);
  for (std::uint8_t r = 1; r <= 8; ++r) {
    EXPECT_EQ(disk.tracks[0].sectors[r - 1u].r, r);
    EXPECT_EQ(disk.tracks[0].sectors[r - 1u].data, Bytes(1024, r)) << int{r};
  }
  ASSERT_EQ(disk.tracks[1].sectors.size(), 1u);
  EXPECT_EQ(disk.tracks[1].sectors[0].h, 1);
  EXPECT_EQ(disk.tracks[1].sectors[0].deleted, 0x10);
  EXPECT_EQ(disk.tracks[1].sectors[0].data, Bytes(1024, 0x31));
  EXPECT_EQ(d88test::noteCount(notes, FormatNoteKind::kRetryData), 1);
  EXPECT_EQ(d88test::noteCount(notes, FormatNoteKind::kSpecialReads), 1);
  EXPECT_EQ(d88test::noteCount(notes, FormatNoteKind::kControllerBytes), 0);
}

TEST(NfdImage, DamagedR1FilesAreRefusedNamingWhere) {
  struct Case {
    const char* what;
    void (*field)(NfdR1File*);
    void (*bytes)(Bytes*);
    FormatFault fault;
    const char* name;
    std::int32_t track;
  };
  const Case cases[] = {
      {"a header cut before the track table's end", nullptr, [](Bytes* b) { b->resize(900); },
       FormatFault::kTooShort, "header", -1},
      {"a track position inside the fixed header", [](NfdR1File* f) { f->trackPositions[5] = 100; },
       nullptr, FormatFault::kOutside, "track position", 5},
      {"a track position past the header", [](NfdR1File* f) { f->trackPositions[5] = 5000000; },
       nullptr, FormatFault::kOutside, "track position", 5},
      {"a sector count reaching past the header", nullptr,
       [](Bytes* b) { d88::writeLe16(b->data() + 960, 200); }, FormatFault::kOutside,
       "sector count", 0},
      {"a special read's length past the end",
       [](NfdR1File* f) { f->tracks[0].specials[0].dataLength = 0xFFFFFFFF; }, nullptr,
       FormatFault::kTooShort, "special-read data", 0},
      {"the last sector's data cut short", nullptr, [](Bytes* b) { b->pop_back(); },
       FormatFault::kTooShort, "sector data", 3},
      {"an N of 200", [](NfdR1File* f) { f->tracks[3].sectors[0].n = 200; }, nullptr,
       FormatFault::kBadValue, "N", 3},
  };
  for (const Case& c : cases) {
    NfdR1File file = sampleR1();
    if (c.field != nullptr) {
      c.field(&file);
    }
    Bytes nfd = d88build::nfdR1File(file);
    if (c.bytes != nullptr) {
      c.bytes(&nfd);
    }
    DiskModel disk;
    std::vector<FormatNote> notes;
    const d88::FormatStatus status = d88::nfdR1ToModel(nfd.data(), nfd.size(), &disk, &notes);
    EXPECT_EQ(status.fault, c.fault) << c.what;
    EXPECT_STREQ(status.field, c.name) << c.what;
    EXPECT_EQ(status.track, c.track) << c.what;
    EXPECT_TRUE(notes.empty()) << c.what;
  }
}

}  // namespace
