// SPDX-License-Identifier: MIT
// d88format's disks, run as a program: each type and file system, what d88info and fsck.fat make
// of each, and the pairs that can't be made.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "filesystem/memory_image_access.h"
#include "imagebuilder/image_builder.h"
#include "tests/fat_disk.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"
#include "tool/blank_disk.h"
#include "view/file_system_choice.h"

namespace {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::fsckFat;
using fattest::readBytes;

TEST(BlankDisk, EachTypeIsMadeForItsFileSystem) {
  const struct {
    std::vector<std::string> args;
    const char* row;  // d88info's table row after the name, and the file system
    bool fat;
  } cases[] = {
      {{}, "00 2D   00      348848      80  runs", false},
      {{"-t", "2dd"}, "10 2DD  00      697008     160  runs", false},
      {{"-F", "fat", "-t", "2DD"}, "10 2DD  00      676528     160  fat", true},
      {{"-t", "2HD"}, "20 2HD  00     1281968     154  fat", true},
      {{"-F", "fat"}, "20 2HD  00     1281968     154  fat", true},
      {{"-t", "2DD9"}, "10 2DD  00      761008     160  fat", true},
      {{"-t", "1.44", "-F", "fat"}, "20 2HD  00     1521328     160  fat", true},
  };
  const std::string fsck = fsckFat();
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = c.args;
    args.push_back("NEW.D88");
    const RunResult made = d88test::runProgram(D88FORMAT_PATH, "d88format", args, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult table = d88test::runProgram(D88INFO_PATH, "d88info", {"NEW.D88"}, dir.path());
    EXPECT_EQ(table.out,
              "IMAGE  NAME              MEDIA   WP        SIZE  TRACKS  FS\n"
              "    0                    " +
                  std::string(c.row) + "\n")
        << args[0];
    if (!c.fat || fsck.empty()) {
      continue;  // said once below
    }
    // The raw volume the disk holds, as d88conv --to raw writes it, is what fsck.fat checks.
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/NEW.IMG",
                                    fattest::rawOf(readBytes(dir.path() + "/NEW.D88"))));
    d88test::RunOptions options;
    options.useWrapper = false;
    const RunResult checked =
        d88test::runProgram(fsck, "fsck.fat", {"-n", "NEW.IMG"}, dir.path(), options);
    EXPECT_EQ(checked.status, 0) << args[0] << "\n" << checked.out << checked.err;
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the disks were made, but fsck.fat is needed to check them (apt-get install "
                    "dosfstools; POSIX systems only)";
  }
}

TEST(BlankDisk, TypesAFileSystemCantHoldAreRefused) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-F", "fat", "-t", "2D"},
       "d88format: FAT is made on 2DD, 2HD, 2DD9 or 1.44, not on '2D'\n"},
      {{"-F", "runs", "-t", "1.44"},
       "d88format: the run file system is made on 2D or 2DD, not on '1.44'\n"},
      {{"-t", "2HDD"}, "d88format: unknown disk type '2HDD': give 2D, 2DD, 2HD, 2DD9 or 1.44\n"},
      {{"-F", "msdos"}, "d88format: give -F runs or -F fat\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = c.args;
    args.push_back("NEW.D88");
    const RunResult r = d88test::runProgram(D88FORMAT_PATH, "d88format", args, dir.path());
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err + "Try 'd88format --help' for more information.\n");
    EXPECT_TRUE(dir.entries().empty()) << c.err;
  }
}

// The format table d88format and the page consult: each type goes to the format that names it,
// or without -F to the first made on it; each format's maker makes, on every type it is made on, a
// disk on which the file system is found, with the disk name and write-protect byte given.
TEST(BlankDisk, EachFormatMakesItsFileSystemOnTheTypesItHolds) {
  const DiskType types[] = {DiskType::k2D, DiskType::k2DD, DiskType::k2HD, DiskType::k2DD9,
                            DiskType::k1440};
  const struct {
    FileSystemWanted wanted;
    FileSystemKind kinds[5];  // one a type, kNone where it is refused
  } choices[] = {
      {FileSystemWanted::kFound,
       {FileSystemKind::kRuns, FileSystemKind::kRuns, FileSystemKind::kFat, FileSystemKind::kFat,
        FileSystemKind::kFat}},
      {FileSystemWanted::kRuns,
       {FileSystemKind::kRuns, FileSystemKind::kRuns, FileSystemKind::kNone, FileSystemKind::kNone,
        FileSystemKind::kNone}},
      {FileSystemWanted::kFat,
       {FileSystemKind::kNone, FileSystemKind::kFat, FileSystemKind::kFat, FileSystemKind::kFat,
        FileSystemKind::kFat}},
  };
  for (const auto& choice : choices) {
    for (std::size_t k = 0; k < 5; ++k) {
      SCOPED_TRACE(std::string(diskTypeName(types[k])) + " " +
                   std::to_string(static_cast<int>(choice.wanted)));
      const BlankFormat* format = blankFormat(types[k], choice.wanted);
      ASSERT_EQ(format == nullptr, choice.kinds[k] == FileSystemKind::kNone);
      if (format == nullptr) {
        continue;
      }
      EXPECT_EQ(format->kind, choice.kinds[k]);
      d88::ImageResult<d88::MemoryImage> disk = format->make(types[k], "BLANK", true);
      ASSERT_TRUE(disk.ok());
      EXPECT_TRUE(disk.value.writeProtected());
      EXPECT_EQ(d88build::Bytes(disk.value.bytes().begin() + 0, disk.value.bytes().begin() + 5),
                (d88build::Bytes{'B', 'L', 'A', 'N', 'K'}));
      MemoryImageAccess access(disk.value);
      EXPECT_EQ(chooseFileSystem(access, FileSystemWanted::kFound).kind, format->kind);
    }
  }
  EXPECT_EQ(namedBlankFormat(FileSystemWanted::kFound).defaultType, DiskType::k2D);
  EXPECT_EQ(namedBlankFormat(FileSystemWanted::kFat).defaultType, DiskType::k2HD);
  EXPECT_EQ(diskTypeList(namedBlankFormat(FileSystemWanted::kFat)), "2DD, 2HD, 2DD9 or 1.44");
}

}  // namespace
