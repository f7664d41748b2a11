// SPDX-License-Identifier: MIT
// d88mv on FAT disks, run as a program: an entry renamed, moved to another directory, or both,
// each checked by fsck.fat -n and read back; and each refusal leaving the image byte for byte.
#include <gtest/gtest.h>

#include <cstring>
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
      // A NEW that ends in '/' is a directory the entry moves into under its own name.
      {"README.TXT", "DIR/", 0, "", {{"README.TXT", "DIR/README.TXT"}}},
      {"dir/sub/deep.txt", "/", 0, "", {{"DIR/SUB/DEEP.TXT", "DEEP.TXT"}}},
      {"README.TXT",
       "NO/",
       1,
       "d88mv: no file or directory on the disk is named 'NO'; the image is as it was\n",
       {}},
      {"DIR/FILE.BIN",
       "README.TXT/",
       1,
       "d88mv: 'README.TXT' is a file, not a directory; the image is as it was\n",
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

// Each path of the disk that has a long name, with it.
std::map<std::string, std::string> longNames(const Bytes& file) {
  std::unique_ptr<fattest::OpenDisk> disk = fattest::openDisk(file);
  std::map<std::string, std::string> all;
  for (const FileEntry& entry : disk->fs->entries()) {
    if (!entry.longName.empty()) {
      all[entry.path] = entry.longName;
    }
  }
  return all;
}

// A long name is bound to its 8.3 name by its parts' checksum: moved with it to another
// directory, or renamed in the case of its letters, it stays; with a new 8.3 name it can't, and
// d88mv says it is lost. Every disk is one fsck.fat finds nothing wrong with.
TEST(FatRename, ALongNameGoesWithItsEightThreeName) {
  const Bytes tree = fattest::treeDisk(FatDisk::k2HD, [](Bytes* raw) {
    fattest::giveLongName(raw, "README  TXT", "Read Me First.txt");
    fattest::giveLongName(raw, "SUB        ", "Long Directory Name");
  });
  const std::string readme = "Read Me First.txt";
  const std::string sub = "Long Directory Name";
  const struct {
    std::string from;
    std::string to;
    std::map<std::string, std::string> longNames;  // after, of every entry that has one
    std::string err;
  } cases[] = {
      {"README.TXT", "DIR/README.TXT", {{"DIR/README.TXT", readme}, {"DIR/SUB", sub}}, ""},
      {"DIR/SUB", "SUB", {{"README.TXT", readme}, {"SUB", sub}}, ""},
      {"DIR/SUB", "DIR/sub", {{"README.TXT", readme}, {"DIR/sub", sub}}, ""},
      {"README.TXT", "readme.txt", {{"readme.txt", readme}, {"DIR/SUB", sub}}, ""},
      {"README.TXT",
       "READ.ME",
       {{"DIR/SUB", sub}},
       "d88mv: warning: 'README.TXT' loses its long name 'Read Me First.txt' as 'READ.ME': a long "
       "name belongs to one 8.3 name\n"},
      {"DIR/SUB",
       "NEWSUB",
       {{"README.TXT", readme}},
       "d88mv: warning: 'DIR/SUB' loses its long name 'Long Directory Name' as 'NEWSUB': a long "
       "name belongs to one 8.3 name\n"},
  };
  const std::string fsck = fsckFat();
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", tree));
    const RunResult r =
        d88test::runProgram(D88MV_PATH, "d88mv", {"D.D88", c.from, c.to}, dir.path());
    EXPECT_EQ(r.status, 0) << c.to;
    EXPECT_EQ(r.err, c.err) << c.to;
    const Bytes after = fattest::readBytes(dir.path() + "/D.D88");
    EXPECT_EQ(longNames(after), c.longNames) << c.to;
    if (!fsck.empty()) {
      ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.IMG", fattest::rawOf(after)));
      d88test::RunOptions options;
      options.useWrapper = false;
      const RunResult checked =
          d88test::runProgram(fsck, "fsck.fat", {"-n", "D.IMG"}, dir.path(), options);
      EXPECT_EQ(checked.status, 0) << c.to << "\n" << checked.out << checked.err;
    }
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the long names were read back, but fsck.fat is needed to check the disks "
                    "(apt-get install dosfstools; POSIX systems only)";
  }
}

// Some tools store an 8.3 name in lower case; the listing shows it as stored ("readme.txt",
// "dir"), and each writer finds the entry by that name, or by the same name in the other
// case, as DOS does: a NAME on FAT is case-blind for ASCII letters.
TEST(FatNames, WritersFindALowerCaseStoredName) {
  const Bytes tree = fattest::treeDisk(FatDisk::k2HD, [](Bytes* raw) {
    for (const char* stored : {"README  TXT", "DIR        "}) {
      std::size_t at = 0;
      while (at + 32 <= raw->size() && std::memcmp(raw->data() + at, stored, 11) != 0) {
        at += 32;
      }
      ASSERT_LT(at + 32, raw->size()) << stored;
      for (std::size_t k = at; k < at + 11; ++k) {
        const char c = static_cast<char>((*raw)[k]);
        (*raw)[k] = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      }
    }
    fattest::giveLongName(raw, "readme  txt", "Read Me First.txt");
  });
  const struct {
    std::string program;
    std::string name;
    std::vector<std::string> args;
    std::string gone;      // a path the run takes away ("" for none)
    std::string made;      // a path the run leaves with NEW.TXT's bytes, or names ("" for none)
    std::string longName;  // the long name `made` has after ("" for none)
  } cases[] = {
      {D88MV_PATH,
       "d88mv",
       {"D.D88", "readme.txt", "DIR/"},
       "readme.txt",
       "dir/readme.txt",
       "Read Me First.txt"},
      {D88MV_PATH,
       "d88mv",
       {"D.D88", "README.TXT", "dir/sub/"},
       "readme.txt",
       "dir/SUB/readme.txt",
       "Read Me First.txt"},
      {D88MV_PATH,
       "d88mv",
       {"D.D88", "readme.txt", "README.TXT"},
       "readme.txt",
       "README.TXT",
       "Read Me First.txt"},
      {D88MV_PATH, "d88mv", {"D.D88", "Dir/Sub", "SUB2"}, "dir/SUB", "SUB2", ""},
      {D88RM_PATH, "d88rm", {"D.D88", "readme.txt"}, "readme.txt", "", ""},
      {D88RM_PATH, "d88rm", {"D.D88", "DIR/FILE.BIN"}, "dir/FILE.BIN", "", ""},
      {D88PUT_PATH,
       "d88put",
       {"-r", "-N", "README.TXT", "D.D88", "NEW.TXT"},
       "readme.txt",
       "README.TXT",
       "Read Me First.txt"},
      {D88PUT_PATH, "d88put", {"-D", "DIR", "D.D88", "NEW.TXT"}, "", "dir/NEW.TXT", ""},
      {D88PUT_PATH, "d88put", {"-D", "dir/sub", "D.D88", "NEW.TXT"}, "", "dir/SUB/NEW.TXT", ""},
  };
  const Bytes fresh{'n', 'e', 'w'};
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/NEW.TXT", fresh));
    const fattest::WriterRun run = fattest::runOnCopy(c.program, c.name, tree, c.args, dir.path());
    EXPECT_EQ(run.result.status, 0) << c.name << " " << c.args[1] << " " << c.args[2];
    EXPECT_EQ(run.result.err, "") << c.name << " " << c.args[1] << " " << c.args[2];
    const std::map<std::string, std::string> after = fattest::contentsOf(run.after);
    if (!c.gone.empty()) {
      EXPECT_EQ(after.count(c.gone), 0u) << c.name << " " << c.args[1] << " " << c.args[2];
    }
    if (!c.made.empty()) {
      EXPECT_EQ(after.count(c.made), 1u) << c.name << " " << c.args[1] << " " << c.args[2];
      if (c.name == "d88put" && after.count(c.made) == 1) {
        EXPECT_EQ(after.at(c.made), "new") << c.name << " " << c.args[1] << " " << c.args[2];
      }
      const std::map<std::string, std::string> names = longNames(run.after);
      const auto named = names.find(c.made);
      EXPECT_EQ(named == names.end() ? "" : named->second, c.longName)
          << c.name << " " << c.args[1] << " " << c.args[2];
    }
  }
}

}  // namespace
