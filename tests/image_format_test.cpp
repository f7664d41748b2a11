// SPDX-License-Identifier: MIT
// The table of image formats (diskimage/image_format): each format recognised by its content or,
// for the headerless ones, by its size and name; names and endings looked up; a disk written in
// each writable format and read back as the same records; a disk each can't hold refused naming
// its first broken track; D88, raw and HDM files read and written back byte for byte; an image
// written as its model, D88 bytes taken in place, and raw's refusals naming the record.
#include "diskimage/image_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_models.h"
#include "diskimage/memory_image.h"
#include "imagebuilder/format_builder.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88::DiskModel;
using d88::FormatBytes;
using d88::FormatFault;
using d88::FormatId;
using d88::FormatNoteKind;
using d88::FormatRead;
using d88::ImageFormat;
using d88build::Bytes;
using d88build::pattern;

const ImageFormat& entry(FormatId id) {
  return d88::imageFormat(id);
}

Bytes sampleNfdR0() {
  d88build::NfdR0File file;
  d88build::NfdSector s;
  s.reads = {pattern(1024, 1)};
  file.tracks[0] = {s};
  return d88build::nfdR0File(file);
}

Bytes sampleNfdR1() {
  d88build::NfdR1File file;
  d88build::NfdSector s;
  s.reads = {pattern(1024, 1)};
  file.tracks[0].sectors = {s};
  return d88build::nfdR1File(file);
}

Bytes sampleImd() {
  d88build::ImdFile file;
  d88build::ImdTrackSpec track;
  track.sectors = {{1, 0, 0, 2, {0xE5}}};
  file.tracks = {track};
  return d88build::imdFile(file);
}

Bytes sampleFdi() {
  d88build::FdiFile file;
  file.data = pattern(1261568, 3);
  return d88build::fdiFile(file);
}

TEST(ImageFormat, EachFormatIsRecognisedByContentOrBySizeAndName) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string path;
    int expected;  // a FormatId, or -1 for none
  };
  const Bytes d88 = d88build::ImageBuilder().track(0, d88build::standardTrack(0)).build();
  Bytes unformatted(688, 0);
  d88::writeLe32(unformatted.data() + 28, 688);
  // Empty tables are common in a raw image's first bytes; a size field far past the file is not
  // a D88 header's.
  Bytes emptyTableFarPast(4096, 0);
  d88::writeLe32(emptyTableFarPast.data() + 28, 0x01000000);
  Bytes fdiOneByteShort = sampleFdi();
  fdiOneByteShort.pop_back();
  const Bytes raw2hd(1261568, 0);
  // A boot sector's bytes that read as a D88 header with a size field and an entry into the
  // file, where no sane record lies.
  Bytes bootSector = pattern(1261568, 21);
  bootSector[27] = 0x00;
  d88::writeLe32(bootSector.data() + 28, 0x00100000);
  d88::writeLe32(bootSector.data() + 32, 0x400);
  bootSector[0x400 + 3] = 0x30;
  const Bytes raw2dd(737280, 0);
  const auto id = [](FormatId f) { return static_cast<int>(f); };
  const Case cases[] = {
      {"NFD r0, whatever its name", sampleNfdR0(), "game.d88", id(FormatId::kNfdR0)},
      {"NFD r1 named .nfd", sampleNfdR1(), "game.nfd", id(FormatId::kNfdR1)},
      {"IMD", sampleImd(), "disk", id(FormatId::kImd)},
      {"FDI", sampleFdi(), "disk.img", id(FormatId::kFdi)},
      {"FDI whose sizes disagree", fdiOneByteShort, "disk.fdi", -1},
      {"D88", d88, "disk.fdi", id(FormatId::kD88)},
      {"an unformatted D88", unformatted, "", id(FormatId::kD88)},
      {"an empty table and a size field far past the file", emptyTableFarPast, "disk.d88", -1},
      {"1.2 MB named .hdm", raw2hd, "DISK.HDM", id(FormatId::kHdm)},
      {"1.2 MB named .img", raw2hd, "disk.img", id(FormatId::kRaw)},
      {"1.2 MB without an ending", raw2hd, "disk", id(FormatId::kRaw)},
      {"720 KB named .hdm", raw2dd, "disk.hdm", id(FormatId::kRaw)},
      {"1.2 MB whose boot sector reads as a D88 header", bootSector, "disk.hdm",
       id(FormatId::kHdm)},
      {"a text file", Bytes(1000, 'a'), "notes.txt", -1},
  };
  for (const Case& c : cases) {
    const ImageFormat* found = d88::recogniseImage(c.bytes.data(), c.bytes.size(), c.path);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found->id), c.expected) << c.what;
  }
}

// One choice for every program, the name counting as each program's rule says: d88conv takes a
// raw image's name at any size and before D88's looser judgement (-g then gives the geometry),
// the readers only at a size the format has and after it.
TEST(ImageFormat, AFileIsToldByContentThenByTheRuleOfItsName) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string path;
    FormatId reader, converter;
  };
  Bytes fdiOneByteShort = sampleFdi();
  fdiOneByteShort.pop_back();
  // A header that judgeD88 takes, whose first record is no sane one: not D88 by content.
  Bytes looseD88(1261568, 0);
  d88::writeLe32(looseD88.data() + 28, 1261568);
  d88::writeLe32(looseD88.data() + 32, 0x2B0);
  const Case cases[] = {
      {"NFD r0 named .d88", sampleNfdR0(), "game.d88", FormatId::kNfdR0, FormatId::kNfdR0},
      {"1.2 MB named .hdm", Bytes(1261568, 0), "DISK.HDM", FormatId::kHdm, FormatId::kRaw},
      {"1,000 bytes named .2hd", Bytes(1000, 0x41), "disk.2hd", FormatId::kD88, FormatId::kRaw},
      {"a D88 header of no sane record named .2hd", looseD88, "disk.2hd", FormatId::kD88,
       FormatId::kRaw},
      {"an FDI cut short", fdiOneByteShort, "disk.fdi", FormatId::kFdi, FormatId::kFdi},
      {"a D88 header of no sane record named .fdi", looseD88, "disk.fdi", FormatId::kD88,
       FormatId::kD88},
      {"a text file", Bytes(1000, 'a'), "notes.txt", FormatId::kD88, FormatId::kD88},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d88::formatOfFile(c.bytes.data(), c.bytes.size(), c.path, d88::NameRule::kReader).id,
              c.reader)
        << c.what;
    EXPECT_EQ(
        d88::formatOfFile(c.bytes.data(), c.bytes.size(), c.path, d88::NameRule::kConverter).id,
        c.converter)
        << c.what;
  }
}

TEST(ImageFormat, NamesAndEndingsFindTheirEntries) {
  struct Case {
    std::string text;
    bool isPath;
    int expected;
  };
  const auto id = [](FormatId f) { return static_cast<int>(f); };
  const Case cases[] = {
      {"d88", false, id(FormatId::kD88)},
      {"D77", false, id(FormatId::kD88)},
      {"nfd-r0", false, id(FormatId::kNfdR0)},
      {"NFD R1", false, id(FormatId::kNfdR1)},
      {"imd", false, id(FormatId::kImd)},
      {"Raw", false, id(FormatId::kRaw)},
      {"hdm", false, id(FormatId::kHdm)},
      {"fdi", false, id(FormatId::kFdi)},
      {"td0", false, -1},
      {"GAME.D77", true, id(FormatId::kD88)},
      {"game.1dd", true, id(FormatId::kD88)},
      {"a/b.NFD", true, id(FormatId::kNfdR0)},
      {"x.2hd", true, id(FormatId::kRaw)},
      {"x.imd", true, id(FormatId::kImd)},
      {"dir.fdi/file", true, -1},
      {"noending", true, -1},
  };
  for (const Case& c : cases) {
    const ImageFormat* found = c.isPath ? d88::formatForPath(c.text) : d88::findImageFormat(c.text);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found->id), c.expected) << c.text;
  }
}

// A 2HD disk every writable format holds, with a name where the format keeps one.
TEST(ImageFormat, EveryWritableFormatGivesTheDiskBack) {
  struct Case {
    FormatId id;
    bool keepsName;
  };
  const Case cases[] = {{FormatId::kD88, true},  {FormatId::kImd, true},  {FormatId::kNfdR0, true},
                        {FormatId::kFdi, false}, {FormatId::kRaw, false}, {FormatId::kHdm, false}};
  DiskModel disk = d88test::regularDisk(77, 2, 8, 3, 0x20);
  for (const Case& c : cases) {
    disk.name = c.keepsName ? "SAVED" : "";
    const ImageFormat& format = entry(c.id);
    ASSERT_TRUE(format.writable) << format.name;
    FormatBytes written;
    ASSERT_TRUE(format.write(disk, d88::WriteOptions{}, &written).ok()) << format.name;
    EXPECT_TRUE(written.notes.empty()) << format.name;
    EXPECT_EQ(d88::recogniseImage(written.bytes.data(), written.bytes.size(),
                                  std::string("x") + (c.id == FormatId::kHdm ? ".hdm" : ".img")),
              &format)
        << format.name;
    FormatRead read;
    ASSERT_TRUE(
        format.read(written.bytes.data(), written.bytes.size(), d88::ReadOptions{}, &read).ok())
        << format.name;
    EXPECT_EQ(d88test::firstDifference(disk, read.disk), "") << format.name;
    FormatBytes asD88;
    ASSERT_TRUE(
        format.readD88(written.bytes.data(), written.bytes.size(), d88::ReadOptions{}, &asD88).ok())
        << format.name;
    const DiskModel viaD88 = d88::modelFromImage(d88::MemoryImage::fromBytes(asD88.bytes, 0).value);
    EXPECT_EQ(d88test::firstDifference(disk, viaD88), "") << format.name;
  }
}

TEST(ImageFormat, EachFormatRefusesADiskItCantHoldNamingTheTrack) {
  struct Case {
    FormatId id;
    void (*change)(DiskModel*);
    FormatFault fault;
    std::int32_t track;
  };
  const Case cases[] = {
      {FormatId::kRaw, [](DiskModel* d) { d->tracks[5].sectors.pop_back(); },
       FormatFault::kCannotHold, 5},
      {FormatId::kFdi, [](DiskModel* d) { d->tracks[9].sectors[3].r = 40; },
       FormatFault::kCannotHold, 9},
      {FormatId::kHdm, [](DiskModel* d) { d->tracks[2].sectors[0].n = 2; },
       FormatFault::kCannotHold, 2},
      {FormatId::kHdm, [](DiskModel* d) { d->tracks[154] = d->tracks[152]; },
       FormatFault::kCannotHold, 154},
      {FormatId::kNfdR0, [](DiskModel* d) { d->tracks[163] = d->tracks[0]; },
       FormatFault::kCannotHold, 163},
      {FormatId::kImd, [](DiskModel* d) { d->tracks[12].sectors[1].density = 0x40; },
       FormatFault::kCannotHold, 12},
      {FormatId::kNfdR1, [](DiskModel*) {}, FormatFault::kReadOnly, -1},
  };
  for (const Case& c : cases) {
    DiskModel disk = d88test::regularDisk(77, 2, 8, 3, 0x20);
    c.change(&disk);
    const ImageFormat& format = entry(c.id);
    const d88::FormatStatus status = d88::canHold(format, disk);
    EXPECT_EQ(status.fault, c.fault) << format.name;
    EXPECT_EQ(status.track, c.track) << format.name;
  }
}

// The headerless formats and D88 itself are files of their own bytes: they come back whole.
TEST(ImageFormat, D88RawAndHdmFilesComeBackByteForByte) {
  const Bytes hdm = pattern(1261568, 11);
  const Bytes raw = pattern(655360, 12);
  const Bytes d88 = d88build::concat(
      {d88build::ImageBuilder().name("ONE").track(0, d88build::standardTrack(0)).build(),
       d88build::ImageBuilder().name("TWO").track(0, d88build::standardTrack(0)).build()});
  struct Case {
    FormatId id;
    const Bytes* bytes;
  };
  const Case cases[] = {{FormatId::kHdm, &hdm}, {FormatId::kRaw, &raw}};
  for (const Case& c : cases) {
    const ImageFormat& format = entry(c.id);
    FormatRead read;
    ASSERT_TRUE(format.read(c.bytes->data(), c.bytes->size(), d88::ReadOptions{}, &read).ok());
    FormatBytes back;
    ASSERT_TRUE(format.write(read.disk, d88::WriteOptions{}, &back).ok());
    EXPECT_EQ(back.bytes, *c.bytes) << format.name;
  }
  FormatBytes same;
  ASSERT_TRUE(
      entry(FormatId::kD88).readD88(d88.data(), d88.size(), d88::ReadOptions{}, &same).ok());
  EXPECT_EQ(same.bytes, d88);
  FormatRead first;
  ASSERT_TRUE(entry(FormatId::kD88).read(d88.data(), d88.size(), d88::ReadOptions{}, &first).ok());
  EXPECT_EQ(first.disk.name, "ONE");
  ASSERT_EQ(first.notes.size(), 1u);
  EXPECT_EQ(first.notes[0].kind, FormatNoteKind::kMoreImages);
  EXPECT_EQ(first.notes[0].count, 2);
}

// A regular two-sided D88 image of `tracks` tracks of 16 sectors of 256 bytes.
d88build::ImageBuilder regularImage(int tracks) {
  d88build::ImageBuilder builder;
  for (int t = 0; t < tracks; ++t) {
    builder.track(t, d88build::standardTrack(t, t));
  }
  return builder;
}

d88::MemoryImage held(const Bytes& bytes) {
  return d88::MemoryImage::fromBytes(bytes, 0).value;
}

// Writing an image is writing its model, entry by entry (raw's own path aside, whose bytes agree
// on a regular disk); a D88 file's bytes are taken as they are, where they lie, another format's
// replaced by the D88 bytes its readD88 makes, and a refusal leaves them as they were.
TEST(ImageFormat, AnImageIsWrittenAsItsModelAndD88BytesAreTakenInPlace) {
  const Bytes image = d88build::ImageBuilder()
                          .mediaType(0x20)
                          .track(0, d88build::standardTrack(0, 1))
                          .track(1, d88build::standardTrack(1, 2))
                          .build();
  const d88::MemoryImage memory = held(image);
  const DiskModel disk = d88::modelFromImage(memory);
  for (std::int32_t i = 0; i < d88::kImageFormatCount; ++i) {
    const ImageFormat& format = d88::kImageFormats[i];
    FormatBytes fromModel;
    FormatBytes fromImage;
    const d88::FormatStatus a = format.write(disk, d88::WriteOptions{}, &fromModel);
    const d88::FormatStatus b = format.writeImage(memory, d88::WriteOptions{}, &fromImage);
    EXPECT_EQ(b.fault, a.fault) << format.name;
    EXPECT_EQ(b.track, a.track) << format.name;
    EXPECT_EQ(fromImage.bytes, fromModel.bytes) << format.name;
  }

  Bytes d88 = image;
  const std::uint8_t* where = d88.data();
  std::vector<d88::FormatNote> notes = {{FormatNoteKind::kDataRate, 3, 1, "", ""}};
  ASSERT_TRUE(entry(FormatId::kD88).takeD88(&d88, d88::ReadOptions{}, &notes).ok());
  EXPECT_EQ(d88.data(), where);
  EXPECT_EQ(d88, image);
  EXPECT_TRUE(notes.empty());

  const Bytes fdi = sampleFdi();
  FormatBytes expected;
  ASSERT_TRUE(
      entry(FormatId::kFdi).readD88(fdi.data(), fdi.size(), d88::ReadOptions{}, &expected).ok());
  Bytes taken = fdi;
  ASSERT_TRUE(entry(FormatId::kFdi).takeD88(&taken, d88::ReadOptions{}, &notes).ok());
  EXPECT_EQ(taken, expected.bytes);

  Bytes cut(fdi.begin(), fdi.begin() + 5000);
  const Bytes before = cut;
  notes = {{FormatNoteKind::kDataRate, 3, 1, "", ""}};
  EXPECT_FALSE(entry(FormatId::kFdi).takeD88(&cut, d88::ReadOptions{}, &notes).ok());
  EXPECT_EQ(cut, before);
  EXPECT_EQ(notes.size(), 1u);
  Bytes tooShort(100, 0);
  EXPECT_EQ(entry(FormatId::kD88).takeD88(&tooShort, d88::ReadOptions{}, &notes).fault,
            FormatFault::kTooShort);
}

// The raw entry judges an image by its own records, as toRaw does, and says where it breaks the
// plain pattern with the record's ID, so that a program can name the record: also what a model
// laid out anew would no longer show (a record stating another sector count, data past the end,
// an entry past the end of the file).
TEST(ImageFormat, RawNamesTheRecordThatBreaksThePlainPattern) {
  using d88::Irregular;
  using d88build::Sector;
  std::vector<Sector> duplicate = d88build::standardTrack(1);
  duplicate[9].r = 4;
  std::vector<Sector> otherCount = d88build::standardTrack(2);
  otherCount[6].count = 12;
  Bytes cut = regularImage(2).build();
  cut.resize(cut.size() - 10);
  struct Case {
    const char* what;
    Bytes image;
    Irregular irregular;
    std::int32_t track;
    std::int32_t sector;
    std::uint8_t id[4];  // C H R N
    std::int64_t value;
    std::int64_t other;
  };
  const Case cases[] = {
      {"a duplicate ID",
       regularImage(4).track(1, duplicate).build(),
       Irregular::kDuplicateId,
       1,
       9,
       {0x00, 0x01, 0x04, 0x01},
       4,
       3},
      {"another sector count stated",
       regularImage(4).track(2, otherCount).build(),
       Irregular::kSectorCount,
       2,
       6,
       {0x01, 0x00, 0x07, 0x01},
       12,
       0},
      {"data cut short", cut, Irregular::kDataCut, 1, 15, {0x00, 0x01, 0x10, 0x01}, 0, 0},
      {"an entry past the end",
       regularImage(2).sizeField(0x100000).trackOffset(0, 0xF0000).build(),
       Irregular::kRecordCount,
       0,
       -1,
       {0, 0, 0, 0},
       0,
       0},
      {"an absent track",
       d88build::ImageBuilder()
           .track(0, d88build::standardTrack(0))
           .track(2, d88build::standardTrack(2))
           .build(),
       Irregular::kTrackAbsent,
       1,
       -1,
       {0, 0, 0, 0},
       0,
       2},
  };
  for (const Case& c : cases) {
    FormatBytes out;
    out.bytes = {1, 2, 3};
    const d88::FormatStatus status =
        entry(FormatId::kRaw).writeImage(held(c.image), d88::WriteOptions{}, &out);
    EXPECT_EQ(status.fault, FormatFault::kCannotHold) << c.what;
    EXPECT_EQ(status.irregular, c.irregular) << c.what;
    EXPECT_EQ(status.track, c.track) << c.what;
    EXPECT_EQ(status.sector, c.sector) << c.what;
    EXPECT_EQ((std::vector<int>{status.c, status.h, status.r, status.n}),
              (std::vector<int>{c.id[0], c.id[1], c.id[2], c.id[3]}))
        << c.what;
    EXPECT_EQ(status.value, c.value) << c.what;
    EXPECT_EQ(status.other, c.other) << c.what;
    EXPECT_EQ(out.bytes, (Bytes{1, 2, 3})) << c.what;
  }

  // The marks a raw image drops come back one by one, from the image and from its model alike,
  // and the note counts them.
  std::vector<Sector> marked = d88build::standardTrack(1);
  marked[4].status = 0xB0;
  marked[6].deleted = 0x10;
  marked[6].status = 0x10;
  const d88::MemoryImage image = held(regularImage(2).track(1, marked).build());
  FormatBytes fromImage;
  FormatBytes fromModel;
  ASSERT_TRUE(entry(FormatId::kRaw).writeImage(image, d88::WriteOptions{}, &fromImage).ok());
  ASSERT_TRUE(entry(FormatId::kRaw)
                  .write(d88::modelFromImage(image), d88::WriteOptions{}, &fromModel)
                  .ok());
  for (const FormatBytes* written : {&fromImage, &fromModel}) {
    ASSERT_EQ(written->lost.size(), 2u);
    EXPECT_EQ(written->lost[0].track, 1);
    EXPECT_EQ(written->lost[0].r, 5);
    EXPECT_EQ(written->lost[0].status, 0xB0);
    EXPECT_EQ(written->lost[0].deleted, 0x00);
    EXPECT_EQ(written->lost[1].r, 7);
    EXPECT_EQ(written->lost[1].status, 0x10);
    EXPECT_EQ(written->lost[1].deleted, 0x10);
    ASSERT_EQ(written->notes.size(), 1u);
    EXPECT_EQ(written->notes[0].kind, FormatNoteKind::kMarksLost);
    EXPECT_EQ(written->notes[0].count, 2);
    EXPECT_EQ(written->bytes.size(), 2u * 16 * 256);
  }
}

}  // namespace
