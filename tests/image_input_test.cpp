// SPDX-License-Identifier: MIT
// The readers and the writers on files of the other image formats (tool/image_input): d88info
// and d88cp read each one as the D88 file it converts to, writing nothing; d88info -c says the
// conversion's findings first, labelled, then the converted disk's; the writers leave such a file
// as it is and point to d88conv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskimage/disk_model.h"
#include "diskimage/image_format.h"
#include "diskimage/memory_image.h"
#include "imagebuilder/format_builder.h"
#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace {

using d88::FormatId;
using d88build::Bytes;
using d88build::pattern;
using d88test::RunResult;
using d88test::ScratchDir;

RunResult run(const char* program, const char* name, const std::vector<std::string>& args,
              const ScratchDir& dir) {
  return d88test::runProgram(program, name, args, dir.path());
}

void put(const ScratchDir& dir, const std::string& name, const Bytes& bytes) {
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/" + name, bytes));
}

// A disk of files, as the D88 file the library lays its model out as, and in format `id`.
struct Disk {
  Bytes d88;
  Bytes other;
};

Disk diskIn(FormatId id) {
  d88build::DiskBuilder builder(80);
  builder.addFile("GAME.BAS", pattern(3000, 1));
  builder.addFile("DATA.BIN", pattern(20000, 2));
  d88::DiskModel model = d88::modelFromImage(d88::MemoryImage::fromBytes(builder.build(), 0).value);
  // FDI and raw images have no disk name.
  if (id == FormatId::kFdi || id == FormatId::kRaw) {
    model.name.clear();
  }
  Disk disk;
  d88::FormatBytes made;
  EXPECT_TRUE(d88::imageFormat(FormatId::kD88).write(model, d88::WriteOptions{}, &made).ok());
  disk.d88 = made.bytes;
  EXPECT_TRUE(d88::imageFormat(id).write(model, d88::WriteOptions{}, &made).ok());
  disk.other = made.bytes;
  return disk;
}

TEST(ImageInput, ReadersTakeEachFormatAsTheD88FileItConvertsTo) {
  struct Case {
    FormatId id;
    const char* name;
  };
  const Case cases[] = {
      {FormatId::kNfdR0, "game.nfd"}, {FormatId::kImd, "game.imd"}, {FormatId::kFdi, "game.fdi"},
      {FormatId::kRaw, "GAME.2D"},    {FormatId::kImd, "game.d88"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const Disk disk = diskIn(c.id);
    put(dir, "same.d88", disk.d88);
    put(dir, c.name, disk.other);
    const auto before = dir.entries();
    // The images, the files, the check and two tracks' IDs (the tracks after the name).
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-f"}, {"-c"}, {"1", "2"}}) {
      std::vector<std::string> onD88 = args;
      std::vector<std::string> onOther = args;
      const bool tracks = !args.empty() && args[0][0] != '-';
      onD88.insert(tracks ? onD88.begin() : onD88.end(), "same.d88");
      onOther.insert(tracks ? onOther.begin() : onOther.end(), c.name);
      const RunResult expected = run(D88INFO_PATH, "d88info", onD88, dir);
      const RunResult got = run(D88INFO_PATH, "d88info", onOther, dir);
      EXPECT_EQ(got.status, expected.status) << c.name << got.err;
      EXPECT_EQ(got.err, "") << c.name;
      std::string out = got.out;
      if (args == std::vector<std::string>{"-c"}) {
        // The conversion's own findings come first.
        const std::string label = std::string(d88::imageFormat(c.id).name) +
                                  " file: converted to D88 with nothing left out\nas D88:\n";
        EXPECT_EQ(out.substr(0, label.size()), label) << c.name;
        out = out.substr(std::min(label.size(), out.size()));
      }
      EXPECT_EQ(out, expected.out) << c.name << " " << (args.empty() ? "" : args[0]);
    }
    ScratchDir fromD88;
    ScratchDir fromOther;
    EXPECT_EQ(run(D88CP_PATH, "d88cp", {dir.path() + "/same.d88"}, fromD88).status, 0);
    const RunResult copied = run(D88CP_PATH, "d88cp", {dir.path() + "/" + c.name}, fromOther);
    EXPECT_EQ(copied.status, 0) << c.name << copied.err;
    EXPECT_EQ(fromOther.entries(), fromD88.entries()) << c.name;
    EXPECT_EQ(fromOther.entries().size(), 2u) << c.name;
    // Only read: nothing beside the files, nothing of them changed.
    EXPECT_EQ(dir.entries(), before) << c.name;
  }
}

// The check says the source format's findings (its notes, or its refusal) before the converted
// disk's, each labelled; another image than the one a converted file holds is refused.
TEST(ImageInput, CheckSaysTheConversionsFindingsFirst) {
  d88build::NfdR1File retries;
  d88build::NfdSector sector;
  sector.retry = 1;
  sector.reads = {pattern(1024, 4), pattern(1024, 5)};
  retries.tracks[0].sectors = {sector};
  d88build::ImdFile cut;
  d88build::ImdTrackSpec track;
  track.sectors = {{1, 0, 0, 1, pattern(256, 1)}, {2, 0, 0, 1, pattern(256, 2)}};
  cut.tracks = {track};
  Bytes imdCut = d88build::imdFile(cut);
  imdCut.resize(imdCut.size() - 10);
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> args;
    int status;
    std::string out;  // the beginning of standard output
    std::string err;
  };
  const Case cases[] = {
      {"retries.nfd",
       d88build::nfdR1File(retries),
       {"-c"},
       2,
       "NFD r1 file: 1 sector's further reads left out (the first read is kept), from track 0\n"
       "as D88:\n",
       ""},
      {"cut.imd",
       imdCut,
       {"-c"},
       2,
       "IMD file: can't be read: track 0 sector 1: the file ends inside its sector data at "
       "offset 297 (256 bytes due)\n",
       ""},
      {"cut.imd",
       imdCut,
       {},
       1,
       "",
       "d88info: 'cut.imd' can't be read as IMD: track 0 sector 1: the file ends inside its "
       "sector data at offset 297 (256 bytes due)\n"},
      {"retries.nfd",
       d88build::nfdR1File(retries),
       {"-i", "1"},
       1,
       "",
       "d88info: bad image index '1': the file holds 1 image (0 to 0)\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, c.name, c.bytes);
    std::vector<std::string> args = c.args;
    args.push_back(c.name);
    const RunResult got = run(D88INFO_PATH, "d88info", args, dir);
    EXPECT_EQ(got.status, c.status) << c.name << got.err;
    EXPECT_EQ(got.out.substr(0, c.out.size()), c.out) << c.name;
    EXPECT_EQ(got.err, c.err) << c.name;
  }
}

// The writers change D88 files only: another format's file is left byte for byte as it was.
TEST(ImageInput, WritersLeaveAnotherFormatsFileAndPointToD88conv) {
  struct Case {
    FormatId id;
    const char* name;
    const char* words;
  };
  const Case cases[] = {
      {FormatId::kNfdR0, "game.nfd", "an NFD file"},
      {FormatId::kImd, "game.d88", "an IMD file"},
      {FormatId::kFdi, "game.fdi", "an FDI file"},
      {FormatId::kRaw, "game.2d", "a raw sector image"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, c.name, diskIn(c.id).other);
    put(dir, "NEW.TXT", pattern(10, 9));
    const auto before = dir.entries();
    const RunResult rm = run(D88RM_PATH, "d88rm", {c.name, "GAME.BAS"}, dir);
    EXPECT_EQ(rm.status, 1) << c.name;
    EXPECT_EQ(rm.err, "d88rm: '" + std::string(c.name) + "' is " + c.words +
                          ": convert it to D88 with d88conv to change it\n")
        << c.name;
    const RunResult putRun = run(D88PUT_PATH, "d88put", {c.name, "NEW.TXT"}, dir);
    EXPECT_EQ(putRun.status, 1) << c.name;
    EXPECT_EQ(dir.entries(), before) << c.name;
  }
}

}  // namespace
