// SPDX-License-Identifier: MIT
// d88rm on FAT disks, run as a program: NAMEs choose paths, a directory goes only when empty or
// with --recursive, each removal checked by fsck.fat -n and read back, and each refusal leaving
// the image byte for byte as it was.
#include <gtest/gtest.h>

#include <set>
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

TEST(FatRemove, RemovesWhatTheNamesChoose) {
  const std::set<std::string> all = {"DIR",          "DIR/SUB",    "DIR/SUB/DEEP.TXT",
                                     "DIR/FILE.BIN", "README.TXT", "EMPTY.DAT"};
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::set<std::string> gone;
  } cases[] = {
      {{"README.TXT", "EMPTY.DAT"}, 0, "", {"README.TXT", "EMPTY.DAT"}},
      // DOS's names are case-blind for ASCII letters, in NAMEs and in patterns.
      {{"dir/sub/deep.txt"}, 0, "", {"DIR/SUB/DEEP.TXT"}},
      {{"dir/*/[a-e]*"}, 0, "", {"DIR/SUB/DEEP.TXT"}},
      {{"dir/sub/nope.txt"}, 1, "d88rm: no file on the disk matches 'dir/sub/nope.txt'\n", {}},
      {{"DIR/SUB/*"}, 0, "", {"DIR/SUB/DEEP.TXT"}},
      // A directory with all it holds chosen goes too, its entries first.
      {{"DIR/SUB", "DIR/SUB/DEEP.TXT"}, 0, "", {"DIR/SUB", "DIR/SUB/DEEP.TXT"}},
      {{"DIR"}, 1, "d88rm: the directory 'DIR' is not empty; the image is as it was\n", {}},
      {{"--recursive", "DIR"}, 0, "", {"DIR", "DIR/SUB", "DIR/SUB/DEEP.TXT", "DIR/FILE.BIN"}},
      {{"-f", "NOPE", "README.TXT"}, 0, "", {"README.TXT"}},
  };
  const std::string fsck = fsckFat();
  for (const auto& c : cases) {
    ScratchDir dir;
    const Bytes before = fattest::treeDisk(FatDisk::k2HD);
    const fattest::WriterRun run = fattest::runOnCopy(
        D88RM_PATH, "d88rm", before, fattest::writerArguments(c.args, "D.D88"), dir.path());
    EXPECT_EQ(run.result.status, c.status) << c.args[0];
    EXPECT_EQ(run.result.err, c.err) << c.args[0];
    const Bytes& after = run.after;
    if (c.status != 0) {
      EXPECT_EQ(after, before) << c.args[0];
      continue;
    }
    std::set<std::string> left;
    for (const std::string& path : all) {
      if (c.gone.count(path) == 0) {
        left.insert(path);
      }
    }
    EXPECT_EQ(fattest::pathsOn(after), left) << c.args[0];
    if (!fsck.empty()) {
      const RunResult checked = fattest::fsckVolume(fsck, after, dir.path());
      EXPECT_EQ(checked.status, 0) << c.args[0] << "\n" << checked.out << checked.err;
    }
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the removals were read back, but fsck.fat is needed to check them (apt-get "
                    "install dosfstools; POSIX systems only)";
  }
}

}  // namespace
