// SPDX-License-Identifier: MIT
// d88mkdir, run as a program: directories made on a FAT disk, with and without --parents, each
// run checked by fsck.fat -n and read back; the refusals, each leaving the image byte for byte;
// and its help and manual page naming the same options.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/fat_tree.h"
#include "tests/fsck_fat.h"
#include "tests/option_words.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::fsckFat;
using fattest::readBytes;

TEST(D88mkdir, MakesDirectoriesAllOrNothing) {
  const Bytes tree = fattest::treeDisk(FatDisk::k2HD);
  const struct {
    std::vector<std::string> args;  // after the image
    int status;
    std::string err;
    std::set<std::string> made;
  } cases[] = {
      {{"NEW"}, 0, "", {"NEW"}},
      {{"A", "dir/B"}, 0, "", {"A", "DIR/B"}},
      {{"X/Y/Z"},
       1,
       "d88mkdir: no file or directory on the disk is named 'X'; the image is as it was\n",
       {}},
      {{"--parents", "X/Y/Z", "DIR/SUB"}, 0, "", {"X", "X/Y", "X/Y/Z"}},
      // A '/' at the end names no part, with --parents or without.
      {{"X/"}, 0, "", {"X"}},
      {{"DIR/NEW//"}, 0, "", {"DIR/NEW"}},
      {{"--parents", "X/Y/"}, 0, "", {"X", "X/Y"}},
      {{"OK", "DIR/SUB"},
       1,
       "d88mkdir: 'DIR/SUB' is already on the disk; the image is as it was\n",
       {}},
      {{"--parents", "README.TXT/X"},
       1,
       "d88mkdir: 'README.TXT' is a file, not a directory; the image is as it was\n",
       {}},
      {{"TOOLONGNAME"},
       1,
       "d88mkdir: cannot store the name 'TOOLONGNAME': it is no 8.3 name: more than 8 bytes "
       "before the dot; the image is as it was\n",
       {}},
  };
  const std::string fsck = fsckFat();
  const std::set<std::string> before = fattest::pathsOn(tree, /*directoriesOnly=*/true);
  for (const auto& c : cases) {
    ScratchDir dir;
    const fattest::WriterRun run = fattest::runOnCopy(
        D88MKDIR_PATH, "d88mkdir", tree, fattest::writerArguments(c.args, "D.D88"), dir.path());
    EXPECT_EQ(run.result.status, c.status) << c.args[0];
    EXPECT_EQ(run.result.err, c.err) << c.args[0];
    const Bytes& after = run.after;
    if (c.status != 0) {
      EXPECT_EQ(after, tree) << c.args[0];
      continue;
    }
    std::set<std::string> want = before;
    want.insert(c.made.begin(), c.made.end());
    EXPECT_EQ(fattest::pathsOn(after, /*directoriesOnly=*/true), want) << c.args[0];
    if (!fsck.empty()) {
      const RunResult checked = fattest::fsckVolume(fsck, after, dir.path());
      EXPECT_EQ(checked.status, 0) << c.args[0] << "\n" << checked.out << checked.err;
    }
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the directories were read back, but fsck.fat is needed to check them "
                    "(apt-get install dosfstools; POSIX systems only)";
  }
}

TEST(D88mkdir, RefusesTheRunFileSystemAndNamesItsOptions) {
  ScratchDir dir;
  ASSERT_EQ(d88test::runProgram(D88FORMAT_PATH, "d88format", {"R.D88"}, dir.path()).status, 0);
  const Bytes before = readBytes(dir.path() + "/R.D88");
  const RunResult r = d88test::runProgram(D88MKDIR_PATH, "d88mkdir", {"R.D88", "A"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "d88mkdir: image 0 of 'R.D88' holds the run file system, which has no directories\n");
  EXPECT_EQ(readBytes(dir.path() + "/R.D88"), before);
  const RunResult help = d88test::runProgram(D88MKDIR_PATH, "d88mkdir", {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(d88test::optionWords(help.out),
            d88test::manualPageOptions(std::string(MAN_DIR) + "/d88mkdir.1"));
}

}  // namespace
