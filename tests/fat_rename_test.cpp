// SPDX-License-Identifier: MIT
// d88mv on FAT disks, run as a program: an entry renamed, moved to another directory, or both,
// each checked by fsck.fat -n and read back; and each refusal leaving the image byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/fat_tree.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::fsckFat;

TEST(FatRename, RenamesAndMovesWithinTheDisk) {
  const Bytes tree = fattest::treeDisk(FatDisk::k2HD);
  const std::map<std::string, std::string> before = fattest::contentsOf(tree);
  const struct {
    std::string from;
    std::string to;
    int status;
    std::string err;
    std::map<std::string, std::string> moved;  // old path -> new path, for each path that moves
  } cases[] = {
      {"README.TXT", "READ.ME", 0, "", {{"README.TXT", "READ.ME"}}},
      {"DIR/FILE.BIN", "FILE.BIN", 0, "", {{"DIR/FILE.BIN", "FILE.BIN"}}},
      {"DIR/SUB",
       "NEWSUB",
       0,
       "",
       {{"DIR/SUB", "NEWSUB"}, {"DIR/SUB/DEEP.TXT", "NEWSUB/DEEP.TXT"}}},
      {"readme.txt", "DIR/SUB/R.TXT", 0, "", {{"README.TXT", "DIR/SUB/R.TXT"}}},
      {"DIR",
       "DIR/SUB/DIR",
       1,
       "d88mv: 'DIR/SUB/DIR' would move into itself; the image is as it was\n",
       {}},
      {"README.TXT",
       "EMPTY.DAT",
       1,
       "d88mv: 'EMPTY.DAT' is already on the disk; the image is as it was\n",
       {}},
      {"README.TXT",
       "NO/R.TXT",
       1,
       "d88mv: no file or directory on the disk is named 'NO'; the image is as it was\n",
       {}},
      {"NOPE",
       "X",
       1,
       "d88mv: no file or directory on the disk is named 'NOPE'; the image is as it was\n",
       {}},
      {"README.TXT",
       "README.TEXT",
       1,
       "d88mv: cannot store the name 'README.TEXT': it is no 8.3 name: more than 3 bytes after the "
       "dot; the image is as it was\n",
       {}},
  };
  const std::string fsck = fsckFat();
  for (const auto& c : cases) {
    ScratchDir dir;
    const fattest::WriterRun run =
        fattest::runOnCopy(D88MV_PATH, "d88mv", tree, {"D.D88", c.from, c.to}, dir.path());
    EXPECT_EQ(run.result.status, c.status) << c.from;
    EXPECT_EQ(run.result.err, c.err) << c.from;
    const Bytes& after = run.after;
    if (c.status != 0) {
      EXPECT_EQ(after, tree) << c.from;
      continue;
    }
    std::map<std::string, std::string> want;
    for (const auto& entry : before) {
      const auto move = c.moved.find(entry.first);
      want[move == c.moved.end() ? entry.first : move->second] = entry.second;
    }
    EXPECT_EQ(fattest::contentsOf(after), want) << c.from;
    if (!fsck.empty()) {
      const RunResult checked = fattest::fsckVolume(fsck, after, dir.path());
      EXPECT_EQ(checked.status, 0) << c.from << "\n" << checked.out << checked.err;
    }
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the moves were read back, but fsck.fat is needed to check them (apt-get "
                    "install dosfstools; POSIX systems only)";
  }
}

}  // namespace
