// SPDX-License-Identifier: MIT
// d88conv --from raw of a 655,360-byte image, run as a program: a FAT boot sector of 512-byte
// sectors, 8 a track, makes it the 640 KB FAT disk, said on standard error; any other such image
// is the run file system's 2DD, silently, as it always was. The readers, given the raw image by
// its name, read the D88 file d88conv makes of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/fat_disk.h"
#include "tests/fat_tree.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::readBytes;

TEST(RawLayout, A640KFatImageIsTakenByItsBootSector) {
  const struct {
    const char* name;
    Bytes raw;
    std::string err;
    std::string row;  // d88info's table row after the name
  } cases[] = {
      {"FAT 640 KB", fattest::rawOf(fattest::blankDisk(FatDisk::k2DD)),
       "d88conv: 'disk.raw': a FAT boot sector of 512-byte sectors, 8 a track: taken as the "
       "640 KB FAT disk, not the run file system's 2DD\n",
       "10 2DD  00      676528     160  fat"},
      {"run 2DD", fattest::rawOf(d88build::DiskBuilder(160).build()), "",
       "10 2DD  00      697008     160  runs"},
      // A FAT's media byte with no boot sector is no evidence against the run file system.
      {"media byte alone",
       [] {
         Bytes raw(655360, 0);
         raw[512] = 0xFB;
         raw[513] = 0xFF;
         raw[514] = 0xFF;
         return raw;
       }(),
       "", "10 2DD  00      697008     160  runs"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.raw.size(), 655360u) << c.name;
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/disk.raw", c.raw));
    const RunResult r = d88test::runProgram(D88CONV_PATH, "d88conv",
                                            {"--from", "raw", "disk.raw", "disk.d88"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
    const RunResult table = d88test::runProgram(D88INFO_PATH, "d88info", {"disk.d88"}, dir.path());
    EXPECT_EQ(table.out,
              "IMAGE  NAME              MEDIA   WP        SIZE  TRACKS  FS\n"
              "    0                    " +
                  c.row + "\n")
        << c.name;
    // Back to raw, the bytes are the same whichever disk it was taken as.
    const RunResult back = d88test::runProgram(D88CONV_PATH, "d88conv",
                                               {"--to", "raw", "disk.d88", "back.raw"}, dir.path());
    EXPECT_EQ(back.status, 0) << c.name << back.err;
    EXPECT_EQ(readBytes(dir.path() + "/back.raw"), c.raw) << c.name;
  }
}

// d88info's and d88cp's output on `image` in `dir`, each run's status and standard output
// and error, as one text to compare.
std::string readersOn(const ScratchDir& dir, const std::string& image) {
  std::string said;
  const struct {
    const char* path;
    const char* name;
    std::vector<std::string> args;
  } runs[] = {
      {D88INFO_PATH, "d88info", {image}},
      {D88INFO_PATH, "d88info", {"-f", image}},
      {D88INFO_PATH, "d88info", {"-c", image}},
      {D88INFO_PATH, "d88info", {"--map", image}},
      {D88CP_PATH, "d88cp", {"-n", "-C", "out", image}},
  };
  for (const auto& run : runs) {
    const RunResult r = d88test::runProgram(run.path, run.name, run.args, dir.path());
    const std::string option = run.args[0] == image ? "" : " " + run.args[0];
    said += std::string(run.name) + option + ": status " + std::to_string(r.status) + "\n" + r.out +
            r.err;
  }
  return said;
}

TEST(RawLayout, ReadersTakeTheRawImageAsD88convDoes) {
  const struct {
    const char* name;
    Bytes raw;
  } cases[] = {
      {"FAT 640 KB", fattest::rawOf(fattest::treeDisk(FatDisk::k2DD))},
      {"run 2DD", fattest::rawOf([] {
         d88build::DiskBuilder builder(160);
         builder.addFile("GAME.BAS", d88build::pattern(3000, 1));
         return builder.build();
       }())},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.raw.size(), 655360u) << c.name;
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/disk.img", c.raw));
    const RunResult conv =
        d88test::runProgram(D88CONV_PATH, "d88conv", {"disk.img", "disk.d88"}, dir.path());
    ASSERT_EQ(conv.status, 0) << c.name << conv.err;
    std::string onD88 = readersOn(dir, "disk.d88");
    // d88info -c says first what the conversion did; the rest is the converted disk's.
    const std::string check = "d88info -c: status 0\n";
    ASSERT_NE(onD88.find(check), std::string::npos) << c.name << onD88;
    onD88.insert(onD88.find(check) + check.size(),
                 "raw file: converted to D88 with nothing left out\nas D88:\n");
    EXPECT_EQ(readersOn(dir, "disk.img"), onD88) << c.name;
    EXPECT_NE(onD88.find(c.name[0] == 'F' ? "DIR/SUB/DEEP.TXT" : "GAME.BAS"), std::string::npos)
        << c.name << onD88;
  }
}

}  // namespace
