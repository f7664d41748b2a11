// SPDX-License-Identifier: MIT
// d88put on FAT disks, run as a program: files put into the root and into directories made with
// --parents, replaced and kept, each write checked by fsck.fat -n and read back through the FAT
// module against a model of what the disk holds; and the refusals, each leaving the image byte
// for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/fat_tree.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::fsckFat;
using fattest::readBytes;

TEST(FatPut, PutsFilesAndDirectoriesAsTheModelSays) {
  ScratchDir dir;
  ASSERT_EQ(
      d88test::runProgram(D88FORMAT_PATH, "d88format", {"-t", "2DD9", "D.D88"}, dir.path()).status,
      0);
  const Bytes big = fattest::treeBytes(70000, 9);  // more than the run file system's 65,535
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/A.TXT", Bytes{'a', 'b', 'c'}));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/big.bin", big));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/EMPTY", Bytes()));
  ASSERT_TRUE(d88test::setFileTime(dir.path() + "/A.TXT", 1000000000));
  std::map<std::string, std::string> model;
  const struct {
    std::vector<std::string> args;
    std::string out;  // "" to leave it unchecked (a stamp of now)
    std::map<std::string, std::string> adds;
  } steps[] = {
      {{"D.D88", "A.TXT", "big.bin", "EMPTY"},
       "",
       {{"A.TXT", "abc"}, {"big.bin", asString(big)}, {"EMPTY", ""}}},
      {{"-q", "-D", "SUB/DEEP", "--parents", "D.D88", "A.TXT"},
       "",
       {{"SUB", "<dir>"}, {"SUB/DEEP", "<dir>"}, {"SUB/DEEP/A.TXT", "abc"}}},
      {{"-r", "-N", "A.TXT", "D.D88", "EMPTY"}, "A.TXT  0", {{"A.TXT", ""}}},
      {{"-D", "SUB", "-N", "NEW.DAT", "D.D88", "big.bin"}, "", {{"SUB/NEW.DAT", asString(big)}}},
  };
  const std::string fsck = fsckFat();
  for (const auto& step : steps) {
    const RunResult r = d88test::runProgram(D88PUT_PATH, "d88put", step.args, dir.path());
    ASSERT_EQ(r.status, 0) << step.args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "");
    if (!step.out.empty()) {
      EXPECT_EQ(r.out.rfind(step.out, 0), 0u) << r.out;
    }
    for (const auto& add : step.adds) {
      model[add.first] = add.second;
    }
    const Bytes image = readBytes(dir.path() + "/D.D88");
    EXPECT_EQ(fattest::contentsOf(image), model) << step.args[0];
    if (!fsck.empty()) {
      const RunResult checked = fattest::fsckVolume(fsck, image, dir.path());
      EXPECT_EQ(checked.status, 0) << step.args[0] << "\n" << checked.out << checked.err;
    }
  }
  // The DOS stamp is the file's modification time in local time.
  const RunResult listed =
      d88test::runProgram(D88INFO_PATH, "d88info", {"-f", "D.D88"}, dir.path());
  std::time_t when = 1000000000;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
  EXPECT_NE(listed.out.find("SUB/DEEP/A.TXT                     3  " + std::string(stamp)),
            std::string::npos)
      << listed.out;
  if (fsck.empty()) {
    GTEST_SKIP() << "the writes were read back, but fsck.fat is needed to check them (apt-get "
                    "install dosfstools; POSIX systems only)";
  }
}

// A DOS stamp holds 1980-01-01 to 2107-12-31: a host time outside it is stored as the nearest
// end, with a warning naming the file, rather than as a stamp of 0 ("no date").
TEST(FatPut, TimesOutsideTheDosRangeTakeTheNearestEnd) {
  ScratchDir dir;
  ASSERT_EQ(
      d88test::runProgram(D88FORMAT_PATH, "d88format", {"-t", "2HD", "D.D88"}, dir.path()).status,
      0);
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/OLD.TXT", Bytes{'o'}));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/NEW.TXT", Bytes{'n'}));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/NOW.TXT", Bytes{'w'}));
  ASSERT_TRUE(d88test::setFileTime(dir.path() + "/OLD.TXT", 100000000));   // 1973
  ASSERT_TRUE(d88test::setFileTime(dir.path() + "/NEW.TXT", 4431067200));  // 2110
  ASSERT_TRUE(d88test::setFileTime(dir.path() + "/NOW.TXT", 1000000000));  // 2001
  // Wine keeps no file time past 2038: there the late end goes unchecked.
  struct stat info = {};
  const bool lateKept = stat((dir.path() + "/NEW.TXT").c_str(), &info) == 0 &&
                        static_cast<long long>(info.st_mtime) == 4431067200LL;
  const RunResult r = d88test::runProgram(
      D88PUT_PATH, "d88put", {"-q", "D.D88", "OLD.TXT", "NEW.TXT", "NOW.TXT"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "d88put: warning: 'OLD.TXT' was changed before 1980: it is stamped 1980-01-01 "
            "00:00:00, the earliest a DOS stamp holds\n" +
                std::string(lateKept ? "d88put: warning: 'NEW.TXT' was changed after 2107: it is "
                                       "stamped 2107-12-31 23:59:58, the latest a DOS stamp holds\n"
                                     : ""));
  std::unique_ptr<fattest::OpenDisk> disk = fattest::openDisk(readBytes(dir.path() + "/D.D88"));
  ASSERT_NE(disk->fs, nullptr);
  std::map<std::string, std::string> stamps;
  for (const FileEntry& entry : disk->fs->entries()) {
    char text[32] = "none";
    if (entry.stamp.hasDate && entry.stamp.hasTime) {
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", entry.stamp.year,
                    entry.stamp.month, entry.stamp.day, entry.stamp.hour, entry.stamp.minute,
                    entry.stamp.second);
    }
    stamps[entry.path] = text;
  }
  EXPECT_EQ(stamps["OLD.TXT"], "1980-01-01 00:00:00");
  EXPECT_EQ(stamps["NOW.TXT"].substr(0, 4), "2001");
  if (!lateKept) {
    GTEST_SKIP() << "the host keeps no file time after 2107 (Wine stops at 2038): the latest end "
                    "went unchecked";
  }
  EXPECT_EQ(stamps["NEW.TXT"], "2107-12-31 23:59:58");
}

TEST(FatPut, RefusalsLeaveTheImageAsItWas) {
  ScratchDir dir;
  ASSERT_EQ(
      d88test::runProgram(D88FORMAT_PATH, "d88format", {"-t", "2HD", "D.D88"}, dir.path()).status,
      0);
  ASSERT_EQ(d88test::runProgram(D88FORMAT_PATH, "d88format", {"R.D88"}, dir.path()).status, 0);
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/A.TXT", Bytes{'a'}));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/long-name.text", Bytes{'b'}));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/HUGE.BIN", Bytes(1250000, 1)));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/B.TXT", Bytes{'B'}));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/b.txt", Bytes{'b'}));
  ASSERT_EQ(d88test::runProgram(D88PUT_PATH, "d88put", {"D.D88", "A.TXT"}, dir.path()).status, 0);
  {
    // A root of 192 entries, all in use: the root is the one directory that can't grow.
    std::unique_ptr<fattest::OpenDisk> full = fattest::openDisk(fattest::blankDisk(FatDisk::k2HD));
    for (int k = 0; k < 192; ++k) {
      ASSERT_TRUE(full->fs->put("", "F" + std::to_string(k), nullptr, 0, FileStamp(), false).ok());
    }
    ASSERT_TRUE(full->fs->commit().ok());
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/F.D88", full->image.bytes()));
  }
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"D.D88", "A.TXT"}, "d88put: 'A.TXT' is already on the disk; the image is as it was\n"},
      {{"-D", "NOPE", "D.D88", "A.TXT"},
       "d88put: the disk has no directory 'NOPE': --parents makes it; the image is as it "
       "was\n"},
      {{"-D", "A.TXT", "D.D88", "long-name.text"},
       "d88put: 'A.TXT' is a file, not a directory; the image is as it was\n"},
      {{"D.D88", "long-name.text"},
       "d88put: cannot store the name 'long-name.text': it is no 8.3 name: more than 8 bytes "
       "before the dot; the image is as it was\n"},
      {{"D.D88", "HUGE.BIN"},
       "d88put: the disk is full: it needs 1221 clusters, 1220 are free; the image is as it "
       "was\n"},
      {{"-m", "2", "D.D88", "long-name.text"},
       "d88put: -m sets the run file system's mode byte: a FAT disk has none\nTry 'd88put "
       "--help' for more information.\n"},
      {{"F.D88", "A.TXT"}, "d88put: the root directory is full; the image is as it was\n"},
      // Two files of one name, in any case, whatever -r, -k or -n say: the second would
      // replace the first, or the first be "kept" as though the disk had held it.
      {{"D.D88", "B.TXT", "b.txt"},
       "d88put: two files would have the stored name 'b.txt'; the image is as it was\n"},
      {{"-r", "D.D88", "B.TXT", "b.txt"},
       "d88put: two files would have the stored name 'b.txt'; the image is as it was\n"},
      {{"-k", "D.D88", "B.TXT", "B.TXT"},
       "d88put: two files would have the stored name 'B.TXT'; the image is as it was\n"},
      {{"-n", "D.D88", "B.TXT", "b.txt"},
       "d88put: two files would have the stored name 'b.txt'; the image is as it was\n"},
      {{"-D", "SUB", "R.D88", "A.TXT"},
       "d88put: the run file system has no directories: -D and --parents are for FAT disks\nTry "
       "'d88put --help' for more information.\n"},
  };
  const Bytes before = readBytes(dir.path() + "/D.D88");
  const Bytes runsBefore = readBytes(dir.path() + "/R.D88");
  const Bytes fullBefore = readBytes(dir.path() + "/F.D88");
  for (const auto& c : cases) {
    const RunResult r = d88test::runProgram(D88PUT_PATH, "d88put", c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << c.err;  // a refused list lists nothing
    EXPECT_EQ(readBytes(dir.path() + "/D.D88"), before) << c.err;
    EXPECT_EQ(readBytes(dir.path() + "/R.D88"), runsBefore) << c.err;
    EXPECT_EQ(readBytes(dir.path() + "/F.D88"), fullBefore) << c.err;
  }
}

// A replaced file keeps its long name: the new entry has the same 8.3 name, which the long
// name's parts are bound to. Every disk is one fsck.fat finds nothing wrong with.
TEST(FatPut, AReplacedFileKeepsItsLongName) {
  const Bytes tree = fattest::treeDisk(FatDisk::k2HD, [](Bytes* raw) {
    fattest::giveLongName(raw, "README  TXT", "Read Me First.txt");
    fattest::giveLongName(raw, "FILE    BIN", "A Binary File.bin");
  });
  const struct {
    std::vector<std::string> args;
    std::string path;
    std::string longName;
  } cases[] = {
      {{"-r", "-N", "README.TXT"}, "README.TXT", "Read Me First.txt"},
      {{"-r", "-D", "DIR", "-N", "FILE.BIN"}, "DIR/FILE.BIN", "A Binary File.bin"},
      {{"-r", "-D", "DIR", "-N", "file.bin"}, "DIR/file.bin", "A Binary File.bin"},
  };
  const std::string fsck = fsckFat();
  const Bytes data = fattest::treeBytes(2500, 7);
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", tree));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/new", data));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "D.D88", "new"});
    const RunResult r = d88test::runProgram(D88PUT_PATH, "d88put", args, dir.path());
    EXPECT_EQ(r.status, 0) << c.path << r.err;
    const Bytes after = readBytes(dir.path() + "/D.D88");
    std::unique_ptr<fattest::OpenDisk> disk = fattest::openDisk(after);
    std::map<std::string, std::string> longNames;
    for (const FileEntry& entry : disk->fs->entries()) {
      if (!entry.longName.empty()) {
        longNames[entry.path] = entry.longName;
      }
    }
    EXPECT_EQ(longNames.count(c.path) == 1 ? longNames.at(c.path) : "", c.longName) << c.path;
    EXPECT_EQ(longNames.size(), 2u) << c.path;
    EXPECT_EQ(fattest::contentsOf(after).at(c.path), asString(data)) << c.path;
    if (!fsck.empty()) {
      ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.IMG", fattest::rawOf(after)));
      d88test::RunOptions options;
      options.useWrapper = false;
      const RunResult checked =
          d88test::runProgram(fsck, "fsck.fat", {"-n", "D.IMG"}, dir.path(), options);
      EXPECT_EQ(checked.status, 0) << c.path << "\n" << checked.out << checked.err;
    }
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the long names were read back, but fsck.fat is needed to check the disks "
                    "(apt-get install dosfstools; POSIX systems only)";
  }
}

// -D names the disk's directory in the words the files' names come in: with -u (and always on
// Windows, whose arguments come as Unicode) it is converted to Shift_JIS as d88mkdir -u converts
// its paths, so that it finds the directory d88mkdir -u made and --parents makes one of Shift_JIS
// names, never one named by the UTF-8 bytes.
TEST(FatPut, TheDirectoryIsConvertedAsTheNamesAre) {
#ifdef _WIN32
  const bool unicode = true;
#else
  const bool unicode = false;
#endif
  const std::string kanji = "\xE6\xBC\xA2\xE5\xAD\x97";  // 漢字
  const std::string kanjiSjis = "\x8A\xBF\x8E\x9A";      // 漢字 in Shift_JIS
  const std::string fresh = "\xE6\x96\xB0";              // 新
  const std::string freshSjis = "\x90\x56";              // 新 in Shift_JIS
  const std::map<std::string, std::string> made = {{kanjiSjis, "<dir>"}};
  const auto with = [&](std::map<std::string, std::string> more) {
    more.insert(made.begin(), made.end());
    return more;
  };
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::map<std::string, std::string> after;  // empty: the image as it was
  };
  const Case cases[] = {
      {{"-u", "-D", kanji}, 0, "", with({{kanjiSjis + "/Q.TXT", "q"}})},
      {{"-u", "--parents", "-D", fresh + "/" + kanji},
       0,
       "",
       with({{freshSjis, "<dir>"},
             {freshSjis + "/" + kanjiSjis, "<dir>"},
             {freshSjis + "/" + kanjiSjis + "/Q.TXT", "q"}})},
      // Without -u the bytes are the name, but where they came as Unicode.
      unicode ? Case{{"-D", kanji}, 0, "", with({{kanjiSjis + "/Q.TXT", "q"}})}
              : Case{{"-D", kanji},
                     1,
                     "d88put: the disk has no directory '" + kanji +
                         "': --parents makes it; the image is as it was\n",
                     {}},
      {{"-u", "-D", "\xC3\xA9"},  // é
       1,
       unicode ? "d88put: cannot store the name '\xC3\xA9': it has a character Shift_JIS lacks\n"
               : "d88put: cannot store the name '\xC3\xA9': it does not convert from UTF-8 to "
                 "Shift_JIS\n",
       {}},
  };
  for (const auto& c : cases) {
    std::string named;
    for (const std::string& arg : c.args) {
      named += arg + " ";
    }
    SCOPED_TRACE(named);
    ScratchDir dir;
    ASSERT_EQ(
        d88test::runProgram(D88FORMAT_PATH, "d88format", {"-F", "fat", "D.D88"}, dir.path()).status,
        0);
    ASSERT_EQ(
        d88test::runProgram(D88MKDIR_PATH, "d88mkdir", {"-u", "D.D88", kanji}, dir.path()).status,
        0);
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/Q.TXT", Bytes{'q'}));
    const Bytes before = readBytes(dir.path() + "/D.D88");
    ASSERT_EQ(fattest::contentsOf(before), made);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "D.D88", "Q.TXT"});
    const RunResult r = d88test::runProgram(D88PUT_PATH, "d88put", args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.after.empty()) {
      EXPECT_EQ(readBytes(dir.path() + "/D.D88"), before);
    } else {
      EXPECT_EQ(fattest::contentsOf(readBytes(dir.path() + "/D.D88")), c.after);
    }
  }
}

}  // namespace
