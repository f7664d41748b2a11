// SPDX-License-Identifier: MIT
// d88conv with the other image formats (tool/format_conversion): a disk through each format and
// back keeps what the format holds, and each comes back byte for byte (IMD but its time stamp);
// IN's format is found by its content whatever its name, or named with --from; a format that
// can't hold a disk refuses naming the first track that breaks it and the formats that can; a
// damaged file is refused naming the field and place; what a conversion leaves out is said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskimage/disk_model.h"
#include "diskimage/image_format.h"
#include "diskimage/memory_image.h"
#include "imagebuilder/format_builder.h"
#include "imagebuilder/image_builder.h"
#include "tests/d88conv_test.h"
#include "tests/disk_models.h"
#include "tests/run_program.h"

namespace {

using d88::DiskModel;
using d88::FormatId;
using d88build::Bytes;
using d88build::pattern;
using d88convtest::contents;
using d88convtest::conv;
using d88convtest::put;
using d88test::RunResult;
using d88test::ScratchDir;

Bytes d88Of(const DiskModel& disk) {
  Bytes bytes;
  std::vector<d88::FormatNote> notes;
  EXPECT_TRUE(d88::d88FromModel(disk, &bytes, &notes).ok());
  return bytes;
}

Bytes bytesOf(const ScratchDir& dir, const std::string& name) {
  const std::string text = contents(dir, name);
  return Bytes(text.begin(), text.end());
}

DiskModel modelOf(const Bytes& d88) {
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(d88, 0);
  EXPECT_TRUE(image.ok());
  return image.ok() ? d88::modelFromImage(image.value) : DiskModel();
}

// The IMD file but its first line, which stamps the time of writing.
Bytes withoutFirstLine(const Bytes& bytes) {
  std::size_t end = 0;
  while (end < bytes.size() && bytes[end] != '\n') {
    ++end;
  }
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(end, bytes.size())),
               bytes.end());
}

// A 2HD disk with the marks D88, IMD and NFD keep: a deleted sector and a data error.
DiskModel markedDisk() {
  DiskModel disk = d88test::regularDisk(77, 2, 8, 3, 0x20);
  disk.name = "MARKED";
  disk.tracks[4].sectors[2].deleted = 0x10;
  disk.tracks[4].sectors[2].status = d88::SectorStatus::kDeletedData;
  disk.tracks[7].sectors[5].status = d88::SectorStatus::kDataCrcError;
  return disk;
}

TEST(FormatConversion, ADiskGoesThroughEachFormatAndBack) {
  struct Case {
    const char* out;
    std::vector<std::string> to;  // --to, where the name does not say
    FormatId id;
    bool marks;      // the format keeps deleted marks and statuses
    bool keepsName;  // ... and the disk name
  };
  const Case cases[] = {
      {"disk.imd", {}, FormatId::kImd, true, true},
      {"disk.nfd", {}, FormatId::kNfdR0, true, true},
      {"disk.fdi", {}, FormatId::kFdi, false, false},
      {"DISK.HDM", {}, FormatId::kHdm, false, false},
      {"disk.bin", {"--to", "IMD"}, FormatId::kImd, true, true},
      {"disk.out", {"--to", "nfd-r0"}, FormatId::kNfdR0, true, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    DiskModel disk = c.marks ? markedDisk() : d88test::regularDisk(77, 2, 8, 3, 0x20);
    put(dir, "in.d88", d88Of(disk));
    std::vector<std::string> args = c.to;
    args.insert(args.end(), {"in.d88", c.out});
    const RunResult there = conv(args, dir);
    EXPECT_EQ(there.status, 0) << c.out << there.err;
    EXPECT_EQ(there.err, "") << c.out;
    const Bytes written = bytesOf(dir, c.out);
    // Named by its content, whatever its name says; only HDM, having none, goes by its name.
    const d88::ImageFormat* found = d88::recogniseImage(written.data(), written.size(),
                                                        c.id == FormatId::kHdm ? "x.hdm" : "x.d88");
    ASSERT_NE(found, nullptr) << c.out;
    EXPECT_EQ(found->id, c.id) << c.out;
    const RunResult back = conv({c.out, "back.d88"}, dir);
    EXPECT_EQ(back.status, 0) << c.out << back.err;
    EXPECT_EQ(back.err, "") << c.out;
    if (!c.keepsName) {
      disk.name = "";
    }
    EXPECT_EQ(d88test::firstDifference(disk, modelOf(bytesOf(dir, "back.d88"))), "") << c.out;
    // And the file again from the D88 one: the same bytes.
    args = c.to;
    args.insert(args.end(), {"back.d88", std::string("again-") + c.out});
    EXPECT_EQ(conv(args, dir).status, 0) << c.out;
    const Bytes again = bytesOf(dir, std::string("again-") + c.out);
    if (c.id == FormatId::kImd) {
      EXPECT_EQ(withoutFirstLine(again), withoutFirstLine(written)) << c.out;
    } else {
      EXPECT_EQ(again, written) << c.out;
    }
  }
}

// Each format is taken by its signature or header whatever the IN's name, and --from reads a
// file as the format it names.
TEST(FormatConversion, InIsReadAsItsContentSaysOrAsFromNames) {
  d88build::ImdFile imd;
  d88build::ImdTrackSpec track;
  track.sizeCode = 2;
  track.sectors = {{1, 0, 0, 1, pattern(512, 5)}, {2, 0, 0, 2, {0xE5}}};
  imd.tracks = {track};
  d88build::NfdR1File r1;
  d88build::NfdSector sector;
  sector.reads = {pattern(1024, 6)};
  r1.tracks[0].sectors = {sector};
  d88build::FdiFile fdi;
  fdi.data = pattern(1261568, 7);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* in;
    std::vector<std::string> from;
    std::size_t sectors;  // on track 0 of the D88 made, or 0 when the conversion is refused
    std::string err;
  };
  const Case cases[] = {
      {"IMD named .d88", d88build::imdFile(imd), "game.d88", {}, 2, ""},
      {"NFD r1 named .img", d88build::nfdR1File(r1), "game.img", {}, 1, ""},
      {"FDI without an ending", d88build::fdiFile(fdi), "game", {}, 8, ""},
      {"NFD r1 given as nfd", d88build::nfdR1File(r1), "x", {"--from", "nfd"}, 1, ""},
      {"IMD given as FDI",
       d88build::imdFile(imd),
       "x.imd",
       {"--from", "fdi"},
       0,
       "d88conv: 'x.imd' can't be read as FDI: its reserved field at offset 0 is 541347145, "
       "which FDI does not allow\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, c.in, c.bytes);
    std::vector<std::string> args = c.from;
    args.insert(args.end(), {c.in, "out.d88"});
    const RunResult run = conv(args, dir);
    EXPECT_EQ(run.err, c.err) << c.what;
    if (c.sectors == 0) {
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_EQ(contents(dir, "out.d88"), "<missing>") << c.what;
      continue;
    }
    EXPECT_EQ(run.status, 0) << c.what;
    const DiskModel disk = modelOf(bytesOf(dir, "out.d88"));
    EXPECT_EQ(disk.tracks[0].sectors.size(), c.sectors) << c.what;
  }
  // A damaged D88 file (its header right, its one track's first record not) stays D88 whatever
  // its name: copied as it is, not refused as the FDI file it is not.
  Bytes damaged = d88build::ImageBuilder().track(0, d88build::standardTrack(0)).build();
  damaged[688 + 3] = 0x30;
  ScratchDir dir;
  put(dir, "damaged.fdi", damaged);
  const RunResult run = conv({"damaged.fdi", "out.d88"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(bytesOf(dir, "out.d88"), damaged);
}

// A disk a format can't hold is refused naming the first track that breaks it, with the formats
// that can hold it; nothing is written.
TEST(FormatConversion, AFormatThatCantHoldTheDiskIsRefusedNamingTheTrack) {
  struct Case {
    const char* out;
    void (*change)(DiskModel*);
    std::string err;
  };
  const Case cases[] = {
      {"disk.fdi", [](DiskModel* d) { d->tracks[5].sectors.pop_back(); },
       "d88conv: 'in.d88' image 0 can't be written as FDI: track 5: sectors 7, where FDI takes "
       "8; convert it to D88 or IMD instead\n"},
      {"disk.fdi", [](DiskModel* d) { d->tracks[9].sectors[3].c = 40; },
       "d88conv: 'in.d88' image 0 can't be written as FDI: track 9 sector 3: its C and H are "
       "not the track's (FDI holds a regular disk only); convert it to D88 or IMD instead\n"},
      {"disk.hdm", [](DiskModel* d) { *d = d88test::regularDisk(80, 2, 18, 2, 0x20); },
       "d88conv: 'in.d88' image 0 can't be written as HDM: track 0: sector size 512, where HDM "
       "takes 1024; convert it to D88 or IMD instead\n"},
      {"disk.nfd", [](DiskModel* d) { d->tracks[163] = d->tracks[0]; },
       "d88conv: 'in.d88' image 0 can't be written as NFD r0: track 163: track 163, where NFD "
       "r0 takes 162; convert it to D88 or IMD instead\n"},
      {"disk.imd", [](DiskModel* d) { d->tracks[12].sectors[1].density = 0x40; },
       "d88conv: 'in.d88' image 0 can't be written as IMD: track 12 sector 1: density (FM and "
       "MFM mixed) 64, where IMD takes 0; convert it to D88 instead\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    DiskModel disk = d88test::regularDisk(77, 2, 8, 3, 0x20);
    c.change(&disk);
    put(dir, "in.d88", d88Of(disk));
    const RunResult run = conv({"in.d88", c.out}, dir);
    EXPECT_EQ(run.status, 1) << c.out;
    EXPECT_EQ(run.err, c.err) << c.out;
    EXPECT_EQ(contents(dir, c.out), "<missing>") << c.out;
  }
  ScratchDir dir;
  put(dir, "in.d88", d88Of(d88test::regularDisk(2, 2, 8, 3, 0x20)));
  const RunResult r1 = conv({"--to", "nfd r1", "in.d88", "out.nfd"}, dir);
  EXPECT_EQ(r1.status, 1);
  EXPECT_EQ(r1.err.substr(0, r1.err.find('\n') + 1),
            "d88conv: NFD r1 files are read, never written: give --to nfd for NFD r0, or --to "
            "d88\n");
}

// A damaged file is refused naming the field and where it lies; what a sound one loses in D88 is
// said once for each kind.
TEST(FormatConversion, DamageIsRefusedAndWhatIsLeftOutSaidOnce) {
  d88build::ImdFile cut;
  d88build::ImdTrackSpec track;
  track.sectors = {{1, 0, 0, 1, pattern(256, 1)}, {2, 0, 0, 1, pattern(256, 2)}};
  cut.tracks = {track};
  Bytes imdCut = d88build::imdFile(cut);
  imdCut.resize(imdCut.size() - 10);
  d88build::FdiFile fdi;
  fdi.data = pattern(1261568, 3);
  fdi.cylinders = 80;
  d88build::NfdR1File retries;
  d88build::NfdSector sector;
  sector.retry = 1;
  sector.reads = {pattern(1024, 4), pattern(1024, 5)};
  retries.tracks[0].sectors = {sector, sector};
  retries.tracks[0].sectors[1].r = 2;
  retries.tracks[3].sectors = {sector};
  d88build::ImdFile longComment;
  longComment.comment = "A COMMENT LONGER THAN A DISK NAME";
  longComment.tracks = {track};
  struct Case {
    const char* in;
    Bytes bytes;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"cut.imd", imdCut, 1, "d88conv: 'cut.imd' can't be read as IMD: "},
      {"short.nfd", Bytes(100, 0), 1, "d88conv: 'short.nfd' can't be read as NFD r0: "},
      {"cylinders.fdi", d88build::fdiFile(fdi), 1,
       "d88conv: 'cylinders.fdi' can't be read as FDI: "},
      {"retries.nfd", d88build::nfdR1File(retries), 0,
       "d88conv: warning: 'retries.nfd': 1 sector's controller bytes (ST0 to ST2, PDA) have no "
       "place in D88 and are left out\n"
       "d88conv: warning: 'retries.nfd': 3 sectors' further reads left out (the first read is "
       "kept), from track 0\n"},
      {"comment.imd", d88build::imdFile(longComment), 0,
       "d88conv: warning: 'comment.imd': 17 bytes of its comment left out of the disk name\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, c.in, c.bytes);
    const RunResult run = conv({c.in, "out.d88"}, dir);
    EXPECT_EQ(run.status, c.status) << c.in << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, c.err) << c.in;
      continue;
    }
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.in << run.err;
    EXPECT_EQ(contents(dir, "out.d88"), "<missing>") << c.in;
  }
}

// A D88 header's disk name and write-protect flag go where the OUT format has a place for them
// (NFD r0 both, IMD the name as its comment); where it has none, a warning names what is left
// out, and the disk is written all the same.
TEST(FormatConversion, WhatOfTheHeaderOutHasNoPlaceForIsSaid) {
  struct Case {
    const char* out;
    std::string name;
    bool writeProtected;
    std::string err;  // after "d88conv: warning: 'in.d88' image 0: " on each line
  };
  const std::string name = "its disk name 'MY DISK' has no place in ";
  const std::string flag = "its write-protect flag has no place in ";
  const Case cases[] = {
      {"disk.fdi", "MY DISK", false, name + "FDI and is left out\n"},
      {"disk.fdi", "", true, flag + "FDI and is left out\n"},
      {"disk.hdm", "MY DISK", false, name + "HDM and is left out\n"},
      {"disk.hdm", "", true, flag + "HDM and is left out\n"},
      {"disk.2hd", "MY DISK", false, name + "a raw image and is left out\n"},
      {"disk.2hd", "", true, flag + "a raw image and is left out\n"},
      {"disk.imd", "MY DISK", false, ""},
      {"disk.imd", "", true, flag + "IMD and is left out\n"},
      {"disk.nfd", "MY DISK", false, ""},
      {"disk.nfd", "", true, ""},
      {"disk.d88", "MY DISK", false, ""},
      {"disk.d88", "", true, ""},
      // Both, the name first, as the header has them.
      {"disk.fdi", "MY DISK", true,
       name + "FDI and is left out\n" + flag + "FDI and is left out\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    DiskModel disk = d88test::regularDisk(77, 2, 8, 3, 0x20);
    disk.name = c.name;
    disk.writeProtected = c.writeProtected;
    put(dir, "in.d88", d88Of(disk));
    const RunResult run = conv({"in.d88", c.out}, dir);
    const std::string label = std::string(c.out) + (c.writeProtected ? " protected" : " named");
    EXPECT_EQ(run.status, 0) << label << run.err;
    std::string expected;
    for (std::size_t at = 0; at < c.err.size();) {
      const std::size_t end = c.err.find('\n', at) + 1;
      expected += "d88conv: warning: 'in.d88' image 0: " + c.err.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(run.err, expected) << label;
    // What no warning names comes back.
    ASSERT_EQ(conv({c.out, "back.d88"}, dir).status, 0) << label;
    const DiskModel back = modelOf(bytesOf(dir, "back.d88"));
    EXPECT_EQ(back.name, c.err.find(name) == std::string::npos ? c.name : "") << label;
    EXPECT_EQ(back.writeProtected, c.writeProtected && c.err.find(flag) == std::string::npos)
        << label;
  }
}

// What the other formats' OUTs don't take is a usage error, and a dry run names the format.
TEST(FormatConversion, OptionsTheFormatsDontTakeAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string firstLine;  // of standard error
  };
  const Case cases[] = {
      {{"--from", "td0", "in.d88", "out.d88"},
       1,
       "",
       "d88conv: bad image format 'td0': give d88, raw, hdm, fdi, nfd or imd"},
      {{"-L", "NAME", "in.d88", "out.imd"},
       1,
       "",
       "d88conv: -L, -w, -W and -t are for a D88 OUT, not an IMD file"},
      {{"in.d88", "in.d88", "out.fdi"},
       1,
       "",
       "d88conv: an FDI file holds one disk: give one IN for it"},
      {{"-n", "in.d88", "out.fdi"}, 0, "would write 'out.fdi': 20480 bytes, an FDI file\n", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, "in.d88", d88Of(d88test::regularDisk(2, 2, 16, 1, 0x00)));
    const RunResult run = conv(c.args, dir);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(run.out, c.out) << c.args[1];
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine) << c.args[1];
    EXPECT_EQ(dir.entries().size(), 1u) << c.args[1];
  }
}

}  // namespace
