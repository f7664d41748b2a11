// SPDX-License-Identifier: MIT
// d88cp on FAT disks onto a host that folds case, which only a POSIX system here can mount (FAT
// through FUSE).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/fat_tree.h"
#include "tests/fuse_fat_mount.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88build::TempFile;
using d88test::asString;
using d88test::listDirectory;
using d88test::RunResult;
using fattest::giveLongName;
using fattest::treeBytes;
using fattest::treeDisk;

// A damaged directory's long names may differ in case only: "dir" (README.TXT) and "Dir"
// (EMPTY.DAT) beside the directory DIR. A host that folds case takes all three for one name;
// each still gets an entry of its own there ("~K"), listed " as" it, where the files once failed
// on the directory made first ("Is a directory") and the directory took neither. A host that
// tells case apart writes each under its own name.
TEST(TreeCopy, ACaseBlindHostGetsAnEntryOfItsOwnForEachEntry) {
  const d88test::FuseFatMount fat;
  if (!fat.skipReason().empty()) {
    GTEST_SKIP() << fat.skipReason();
  }
  TempFile image(treeDisk(FatDisk::k2HD, [](Bytes* raw) {
    giveLongName(raw, "README  TXT", "dir");
    giveLongName(raw, "EMPTY   DAT", "Dir");
  }));
  const RunResult r =
      d88test::runProgram(D88CP_PATH, "d88cp", {"-C", "out", image.path()}, fat.mountPoint());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "DIR/  2024-05-06 07:08:10\n"
            "DIR/SUB/  2024-05-06 07:08:10\n"
            "DIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10\n"
            "DIR/FILE.BIN  3000  2024-05-06 07:08:10\n"
            "README.TXT  100  2024-05-06 07:08:10 as dir~1\n"
            "EMPTY.DAT  0  2024-05-06 07:08:10 as Dir~2\n");
  EXPECT_EQ(r.err,
            "d88cp: 'dir' is written as 'dir~1': an earlier file has that host name\n"
            "d88cp: 'Dir' is written as 'Dir~2': an earlier file has that host name\n");
  const std::string out = fat.mountPoint() + "/out";
  const std::map<std::string, std::string> root = {
      {"DIR", "<dir>"}, {"dir~1", asString(treeBytes(100, 1))}, {"Dir~2", ""}};
  EXPECT_EQ(listDirectory(out), root);
  const std::map<std::string, std::string> inDir = {{"FILE.BIN", asString(treeBytes(3000, 3))},
                                                    {"SUB", "<dir>"}};
  EXPECT_EQ(listDirectory(out + "/DIR"), inDir);
}

// Under -k a host that folds case leads README.TXT to the "readme.txt" that was there before the
// run, listed under that spelling only: that file is not README.TXT's, and keeping it would copy
// README.TXT nowhere. It takes "~K" as it would without -k, in a dry run too, which can read the
// listing as well.
TEST(TreeCopy, KeepOnACaseBlindHostKeepsNoFileOfAnotherSpelling) {
  const d88test::FuseFatMount fat;
  if (!fat.skipReason().empty()) {
    GTEST_SKIP() << fat.skipReason();
  }
  TempFile image(treeDisk(FatDisk::k2HD));
  const std::string old = asString(d88build::pattern(3, 9));
  const struct {
    const char* into;
    std::vector<std::string> options;
  } cases[] = {{"real", {"-k"}}, {"dry", {"-n", "-k"}}};
  for (const auto& c : cases) {
    const std::string into = fat.mountPoint() + "/" + c.into;
    ASSERT_TRUE(d88test::makeDirectory(into));
    ASSERT_TRUE(d88build::writeFile(into + "/readme.txt", d88build::pattern(3, 9)));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-C", into, image.path(), "README.TXT"});
    const RunResult r = d88test::runProgram(D88CP_PATH, "d88cp", args, fat.mountPoint());
    EXPECT_EQ(r.status, 0) << c.into << ": " << r.err;
    EXPECT_EQ(r.out, "README.TXT  100  2024-05-06 07:08:10 as README~1.TXT\n") << c.into;
    EXPECT_EQ(r.err,
              "d88cp: 'README.TXT' is written as 'README~1.TXT': an earlier file has that host "
              "name\n")
        << c.into;
    std::map<std::string, std::string> after = {{"readme.txt", old}};
    if (c.options.front() == "-k") {
      after["README~1.TXT"] = asString(treeBytes(100, 1));
    }
    EXPECT_EQ(listDirectory(into), after) << c.into;
  }
}

}  // namespace
