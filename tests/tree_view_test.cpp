// SPDX-License-Identifier: MIT
// d88info on FAT disks, run as a program: the image table's file-system column, the files view
// of the tree, the check's findings on damaged disks built here, and the disks that hold no file
// system the programs know.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "diskimage/d88_format.h"
#include "imagebuilder/image_builder.h"
#include "tests/fat_tree.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88build::TempFile;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::setLink;
using fattest::treeDisk;

RunResult run(const char* program, const char* name, const std::vector<std::string>& args) {
  ScratchDir dir;
  return d88test::runProgram(program, name, args, dir.path());
}

// The 2HD tree's clusters: DIR 2, DIR/SUB 3, README.TXT 4, DIR/FILE.BIN 5 to 7, DEEP.TXT 8.
constexpr FatDisk k2HD = FatDisk::k2HD;

const char kTreeHeader[] =
    "disk name 'TREE', volume label 'MYDISK'\n"
    "PATH                           BYTES  DATE       TIME      ATTR    CLUSTER  FATE\n";

std::string line(const char* path, int size, const char* attributes, const char* cluster,
                 const char* fate) {
  char text[160];
  std::snprintf(text, sizeof text, "%-24s  %10d  2024-05-06 07:08:10  %s  %7s  %s\n", path, size,
                attributes, cluster, fate);
  return text;
}

Bytes named(Bytes disk) {
  std::memcpy(disk.data(), "TREE", 4);
  return disk;
}

TEST(TreeView, ImageTableNamesEachImagesFileSystem) {
  d88build::DiskBuilder runs(4);
  runs.addFile("ONE", Bytes(300, 1));
  Bytes file = runs.build();
  const Bytes fat = named(treeDisk(FatDisk::k1440));
  file.insert(file.end(), fat.begin(), fat.end());
  const Bytes none = d88build::ImageBuilder().build();
  file.insert(file.end(), none.begin(), none.end());
  TempFile image(file);
  const RunResult r = run(D88INFO_PATH, "d88info", {image.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "IMAGE  NAME              MEDIA   WP        SIZE  TRACKS  FS\n"
            "    0  D88EXTRACT        00 2D   00       18096       4  runs\n"
            "    1  TREE              20 2HD  00     1521328     160  fat\n"
            "    2                    00 2D   00         688       0  -\n");
}

TEST(TreeView, ListsTheTreeWithEveryEntrysFate) {
  TempFile image(named(treeDisk(k2HD)));
  const RunResult r = run(D88INFO_PATH, "d88info", {"-f", image.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kTreeHeader + line("DIR", 0, "-----D", "2", "directory") +
                       line("DIR/SUB", 0, "-----D", "3", "directory") +
                       line("DIR/SUB/DEEP.TXT", 5, "---A--", "8", "ok") +
                       line("DIR/FILE.BIN", 3000, "---A--", "5", "ok") +
                       line("README.TXT", 100, "---A--", "4", "ok") +
                       line("EMPTY.DAT", 0, "---A--", "-", "empty") +
                       "4 files and 2 directories, 3105 bytes: 3 ok, 0 short, 0 unreadable, 1 "
                       "empty, 0 shared, 0 loops\n");
  EXPECT_EQ(r.err, "");
}

// Each damage, the fate d88info -f gives DIR/FILE.BIN and what d88info -c finds.
TEST(TreeView, DamagedDisksHaveTheirFatesAndFindingsNamed) {
  // Cluster 6's sector is logical sector 1 + 2 * 2 + 6 (the root) + (6 - 2).
  constexpr int kClusterSix = 15;
  const struct {
    const char* name;
    std::function<void(Bytes*)> damage;
    std::function<bool(int, d88build::Sector&)> alter;
    const char* fate;
    int status;
    std::string findings;
  } cases[] = {
      {"a broken chain", [](Bytes* raw) { setLink(raw, k2HD, -1, 5, 0); }, nullptr, "short 1024", 2,
       "image 0: 'DIR/FILE.BIN': its chain goes from cluster 5 to free cluster 0\n"
       "image 0: 2 clusters are in use in no chain, the first cluster 6\n"
       "image 0 file 'DIR/FILE.BIN': short 1024\n"
       "3 problems found\n"},
      {"a cross-link", [](Bytes* raw) { setLink(raw, k2HD, -1, 6, 4); }, nullptr,
       "shares clusters with 'README.TXT'", 2,
       "image 0: 'README.TXT' and 'DIR/FILE.BIN' both hold cluster 4\n"
       "image 0: 1 cluster is in use in no chain, the first cluster 7\n"
       "image 0 file 'DIR/FILE.BIN': shares clusters with 'README.TXT'\n"
       "image 0 file 'README.TXT': shares clusters with 'DIR/FILE.BIN'\n"
       "4 problems found\n"},
      {"FATs that differ", [](Bytes* raw) { setLink(raw, k2HD, 1, 100, 0xFFF); }, nullptr, "ok", 0,
       "image 0: the second FAT differs from the first, first at cluster 100's entry\n"
       "1 problem found\n"},
      // The first FAT's first sector (logical sector 1) can't be read: the second's gives the
      // chains, and the check says so.
      {"the first FAT's first sector read with an error", nullptr,
       [](int logical, d88build::Sector& sector) {
         sector.status = logical == 1 ? 0xB0 : 0x00;
         return true;
       },
       "ok", 0,
       "image 0: logical sector 1 of the FATs or the root directory can't be read\n"
       "image 0: logical sector 1 of the first FAT can't be read: its entries are read from the "
       "second FAT\n"
       "2 problems found\n"},
      {"a loop", [](Bytes* raw) { setLink(raw, k2HD, -1, 7, 5); }, nullptr, "ok", 0,
       "image 0: 'DIR/FILE.BIN': its chain comes back to cluster 5\n"
       "1 problem found\n"},
      {"a missing sector in the chain", nullptr,
       [](int logical, d88build::Sector&) { return logical != kClusterSix; }, "short 1024", 2,
       "image 0 file 'DIR/FILE.BIN': short 1024\n"
       "1 problem found\n"},
      // The record is there whole, but its status says the controller met a data CRC error.
      {"a sector of the chain read with an error", nullptr,
       [](int logical, d88build::Sector& sector) {
         sector.status = logical == kClusterSix ? 0xB0 : 0x00;
         return true;
       },
       "short 1024", 2,
       "image 0 file 'DIR/FILE.BIN': short 1024\n"
       "1 problem found\n"},
      // The disk holds 1,232 sectors of 1,024 bytes. A total past them has fsck.fat fail reading
      // sector 1,239; the volume is then the one the media byte names.
      {"a boot sector's total past the disk",
       [](Bytes* raw) { d88::writeLe16(raw->data() + 19, 1240); }, nullptr, "ok", 0,
       "image 0: the boot sector's total of sectors says 1240, the disk 1232\n"
       "1 problem found\n"},
      {"a boot sector's total short of the disk's layout",
       [](Bytes* raw) { d88::writeLe16(raw->data() + 19, 1200); }, nullptr, "ok", 0,
       "image 0: the boot sector's total of sectors says 1200, the disk 1232\n"
       "1 problem found\n"},
      {"a boot sector's media byte that isn't the FAT's", [](Bytes* raw) { (*raw)[21] = 0xF0; },
       nullptr, "ok", 0,
       "image 0: the boot sector's media byte says F0, the disk FE\n"
       "1 problem found\n"},
  };
  for (const auto& c : cases) {
    TempFile image(named(treeDisk(k2HD, c.damage, c.alter)));
    const RunResult files = run(D88INFO_PATH, "d88info", {"-f", image.path()});
    EXPECT_EQ(files.status, c.status) << c.name;
    EXPECT_NE(files.out.find(line("DIR/FILE.BIN", 3000, "---A--", "5", c.fate)), std::string::npos)
        << c.name << "\n"
        << files.out;
    const RunResult check = run(D88INFO_PATH, "d88info", {"-c", image.path()});
    EXPECT_EQ(check.status, 2) << c.name;
    // The container's own findings come first; a built disk has none.
    EXPECT_EQ(check.out, c.findings) << c.name;
  }
}

// The first entry of the raw volume whose 11 name bytes are `from` gets the name `to`.
void renameEntry(Bytes* raw, const char* from, const char* to) {
  for (std::size_t at = 0; at + 32 <= raw->size(); at += 32) {
    if (std::memcmp(raw->data() + at, from, 11) == 0) {
      std::memcpy(raw->data() + at, to, 11);
      return;
    }
  }
  ADD_FAILURE() << "no entry " << from;
}

// Stored 8.3 names DOS never makes: d88info -c names each (where fsck.fat -n does, and where
// a name holds lower-case letters or a character DOS refuses that fsck.fat lets by), d88info -f
// shows one d88cp can't write as it is under the name d88cp writes it as, and d88cp writes it.
// A Shift_JIS character whose second byte is 0x5C is a good name, which fsck.fat, reading bytes,
// takes for a backslash.
TEST(TreeView, BadShortNamesAreFoundAndListedAsTheyAreCopied) {
  const std::string fsck = fattest::fsckFat();
  const struct {
    const char* from;
    const char* to;
    const char* finding;  // after "image 0: "; null for none
    const char* copied;   // the host path d88cp writes, where it maps the name; else null
    bool fsckFinds;
  } cases[] = {
      {"README  TXT", "READ/ME TXT",
       "'READ/ME.TXT': its 8.3 name holds the byte 0x2F, which DOS refuses in a name",
       "READ_ME.TXT", true},
      {"README  TXT", "..         ", "'..': a name only a directory's own first two entries have",
       "__", true},
      {"DEEP    TXT", ".          ",
       "'DIR/SUB/.': a name only a directory's own first two entries have", "DIR/SUB/_", true},
      {"README  TXT", "READ*ME TXT",
       "'READ*ME.TXT': its 8.3 name holds the byte 0x2A, which DOS refuses in a name", nullptr,
       true},
      {"README  TXT", "READ+ME TXT",
       "'READ+ME.TXT': its 8.3 name holds the byte 0x2B, which DOS refuses in a name", nullptr,
       false},
      {"README  TXT", "ReadMe  TXT",
       "'ReadMe.TXT': its 8.3 name holds the lower-case letter 'e'; DOS stores them upper case",
       nullptr, false},
      {"README  TXT", " EADME  TXT", "' EADME.TXT': its 8.3 name begins with a space", nullptr,
       true},
      {"README  TXT", "\x83\x5C      TXT", nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    Bytes raw;
    const Bytes file = treeDisk(k2HD, [&](Bytes* volume) {
      renameEntry(volume, c.from, c.to);
      raw = *volume;
    });
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
    const RunResult check =
        d88test::runProgram(D88INFO_PATH, "d88info", {"-c", "D.D88"}, dir.path());
    const std::string found =
        c.finding == nullptr ? "" : std::string("image 0: ") + c.finding + "\n";
    EXPECT_EQ(check.out,
              found + (c.finding == nullptr ? "no problems found\n" : "1 problem found\n"))
        << c.to;
    if (c.copied != nullptr) {
      const RunResult listed =
          d88test::runProgram(D88INFO_PATH, "d88info", {"-f", "D.D88"}, dir.path());
      const std::string name = std::string(c.copied).substr(std::string(c.copied).rfind('/') + 1);
      EXPECT_NE(listed.out.find("  (copied as '" + name + "')\n"), std::string::npos) << listed.out;
      const RunResult copy =
          d88test::runProgram(D88CP_PATH, "d88cp", {"-q", "-C", "out", "D.D88"}, dir.path());
      EXPECT_EQ(copy.status, 0) << c.to << ": " << copy.err;
      const int size = std::string(c.from) == "README  TXT" ? 100 : 5;
      EXPECT_EQ(fattest::readBytes(dir.path() + "/out/" + c.copied),
                fattest::treeBytes(size, size == 100 ? 1 : 4))
          << c.to;
    }
    if (!fsck.empty()) {
      ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.IMG", raw));
      d88test::RunOptions options;
      options.useWrapper = false;
      const RunResult peer =
          d88test::runProgram(fsck, "fsck.fat", {"-n", "D.IMG"}, dir.path(), options);
      EXPECT_EQ(peer.out.find("Bad short file name") != std::string::npos, c.fsckFinds)
          << c.to << "\n"
          << peer.out;
    }
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the findings were checked, but not against fsck.fat's (apt-get install "
                    "dosfstools; POSIX systems only)";
  }
}

// VFAT long names no file may have, or that a name given can't tell from another entry's name
// in the same directory (ASCII letters of either case alike, as the programs find names):
// d88info -c names each, with the entry's path, where fsck.fat -n lets them by. A long name that
// is its own entry's 8.3 name, or holds a character beyond ASCII, is a good one.
TEST(TreeView, LongNamesNoFileMayHaveOrThatMeetAnotherNameAreFound) {
  const std::string fsck = fattest::fsckFat();
  const struct {
    std::vector<std::pair<const char*, std::string>> longNames;  // 8.3 entry, long name
    const char* finding;                                         // after "image 0: "
    const char* copiedAs;  // what d88cp -u names README.TXT's file in the root, when checked
  } cases[] = {
      {{{"README  TXT", "."}},
       "'README.TXT': its long name is '.', a name only a directory's own first two entries have",
       "README.TXT"},
      {{{"README  TXT", ".."}},
       "'README.TXT': its long name is '..', a name only a directory's own first two entries "
       "have",
       "README.TXT"},
      {{{"README  TXT", "a/b.txt"}},
       "'README.TXT': its long name 'a/b.txt' holds '/', which Windows refuses in a name",
       nullptr},
      {{{"FILE    BIN", "What?.bin"}},
       "'DIR/FILE.BIN': its long name 'What?.bin' holds '?', which Windows refuses in a name",
       nullptr},
      {{{"README  TXT", "C:\\x"}},
       "'README.TXT': its long name 'C:\\x' holds ':', which Windows refuses in a name",
       nullptr},
      {{{"README  TXT", "bell\x07.txt"}},
       "'README.TXT': its long name 'bell\\x07.txt' holds the control character 0x07",
       nullptr},
      // Windows strips a name's trailing dots and spaces: no file is reached by these.
      {{{"README  TXT", " "}},
       "'README.TXT': its long name ' ' is only spaces, which Windows strips from a name's end, "
       "leaving none",
       "README.TXT"},
      {{{"README  TXT", "   "}},
       "'README.TXT': its long name '   ' is only spaces, which Windows strips from a name's "
       "end, leaving none",
       "README.TXT"},
      {{{"README  TXT", "read me "}},
       "'README.TXT': its long name 'read me ' ends in ' ', which Windows strips from a name's "
       "end",
       "README.TXT"},
      {{{"README  TXT", "readme.txt."}},
       "'README.TXT': its long name 'readme.txt.' ends in '.', which Windows strips from a "
       "name's end",
       "README.TXT"},
      {{{"README  TXT", "empty.DAT"}},
       "'README.TXT': its long name is also the 8.3 name of 'EMPTY.DAT' (letters of either case "
       "alike): that name finds only one of the two",
       nullptr},
      {{{"README  TXT", "Same Name"}, {"EMPTY   DAT", "same NAME"}},
       "'EMPTY.DAT': its long name is also the long name of 'README.TXT' (letters of either case "
       "alike): that name finds only one of the two",
       nullptr},
      {{{"README  TXT", "readme.txt"}}, nullptr, "readme.txt"},
      {{{"README  TXT", " read me"}}, nullptr, " read me"},       // a space first is kept
      {{{"README  TXT", "Caf\xE9 Menu.txt"}}, nullptr, nullptr},  // one UTF-16 unit a byte: U+00E9
      {{{"README  TXT", "Same Name"}, {"DEEP    TXT", "same name"}}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longNames.back().second);
    Bytes raw;
    const Bytes file = treeDisk(k2HD, [&](Bytes* volume) {
      for (const auto& [stored, name] : c.longNames) {
        fattest::giveLongName(volume, stored, name);
      }
      raw = *volume;
    });
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
    const RunResult check =
        d88test::runProgram(D88INFO_PATH, "d88info", {"-c", "D.D88"}, dir.path());
    EXPECT_EQ(check.out, c.finding == nullptr
                             ? std::string("no problems found\n")
                             : std::string("image 0: ") + c.finding + "\n1 problem found\n");
    EXPECT_EQ(check.status, c.finding == nullptr ? 0 : 2);
    if (c.copiedAs != nullptr) {
      const RunResult copy =
          d88test::runProgram(D88CP_PATH, "d88cp", {"-u", "-C", "out", "D.D88"}, dir.path());
      EXPECT_EQ(copy.status, 0) << copy.err;
      const auto root = d88test::listDirectory(dir.path() + "/out");
      EXPECT_EQ(root.count(c.copiedAs), 1u) << copy.out;
      EXPECT_EQ(root.size(), 3u) << copy.out;  // DIR, README.TXT's and EMPTY.DAT's: no other
    }
    if (!fsck.empty()) {
      const RunResult peer = fattest::fsckVolume(fsck, file, dir.path());
      EXPECT_EQ(peer.status, 0) << peer.out;
    }
  }
  if (fsck.empty()) {
    GTEST_SKIP() << "the findings were checked, but not that fsck.fat lets the names by "
                    "(apt-get install dosfstools; POSIX systems only)";
  }
}

// One of a thing is said as one: "1 byte", "1 cluster", "1 cluster is free".
TEST(TreeView, CountsOfOneAreSingular) {
  ScratchDir dir;
  ASSERT_EQ(
      d88test::runProgram(D88FORMAT_PATH, "d88format", {"-t", "2HD", "D.D88"}, dir.path()).status,
      0);
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/ONE", Bytes{'1'}));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/FILL", Bytes(1220 * 1024, 2)));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/TWO", Bytes(2048, 3)));
  ASSERT_EQ(d88test::runProgram(D88PUT_PATH, "d88put", {"D.D88", "ONE"}, dir.path()).status, 0);
  const RunResult listed =
      d88test::runProgram(D88INFO_PATH, "d88info", {"-f", "D.D88"}, dir.path());
  EXPECT_NE(listed.out.find("\n1 file and 0 directories, 1 byte: 1 ok,"), std::string::npos)
      << listed.out;
  // ONE's size said as 2,000 bytes: two clusters' worth, its chain one.
  Bytes raw = fattest::rawOf(fattest::readBytes(dir.path() + "/D.D88"));
  for (std::size_t at = 0; at + 32 <= raw.size(); at += 32) {
    if (std::memcmp(raw.data() + at, "ONE        ", 11) == 0) {
      raw[at + 28] = 2000 & 0xFF;
      raw[at + 29] = 2000 >> 8;
      break;
    }
  }
  ASSERT_TRUE(d88build::writeFile(
      dir.path() + "/S.D88",
      fattest::buildDisk(raw, FatDisk::k2HD, [](int, d88build::Sector&) { return true; })));
  const RunResult check = d88test::runProgram(D88INFO_PATH, "d88info", {"-c", "S.D88"}, dir.path());
  EXPECT_NE(check.out.find("'ONE': its chain has 1 cluster, its size needs 2\n"), std::string::npos)
      << check.out;
  // 1,221 clusters: ONE holds one, FILL 1,220 more; TWO needs two.
  ASSERT_EQ(d88test::runProgram(D88PUT_PATH, "d88put", {"D.D88", "FILL"}, dir.path()).status, 0);
  ASSERT_EQ(d88test::runProgram(D88RM_PATH, "d88rm", {"D.D88", "ONE"}, dir.path()).status, 0);
  const RunResult full = d88test::runProgram(D88PUT_PATH, "d88put", {"D.D88", "TWO"}, dir.path());
  EXPECT_EQ(full.err,
            "d88put: the disk is full: it needs 2 clusters, 1 is free; the image is as it was\n");
}

// A disk with neither file system, and one without the file system -F names: the programs say
// so, while the image table still shows the container.
TEST(TreeView, NoFileSystemTheProgramsKnowIsSaid) {
  d88build::DiskBuilder broken(4);
  broken.addFile("ONE", Bytes(300, 1));
  broken.dropSector(1, 9);
  TempFile neither(broken.build());
  d88build::DiskBuilder runs(4);
  runs.addFile("ONE", Bytes(300, 1));
  TempFile runDisk(runs.build());
  const std::string none =
      "no file system this program knows: no FAT boot sector or media byte agrees with the "
      "disk's records, and the run file system's directory (the 16 sectors of track 1) is "
      "missing or short";
  const std::string noFat =
      "no FAT file system: no boot sector's parameter block nor a FAT's media byte agrees with "
      "the disk's records";
  const struct {
    const char* program;
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {D88INFO_PATH,
       "d88info",
       {"-f", neither.path()},
       2,
       "",
       "d88info: image 0 holds " + none + "\n"},
      {D88INFO_PATH,
       "d88info",
       {"-c", neither.path()},
       2,
       "image 0: " + none + "\n1 problem found\n",
       ""},
      {D88CP_PATH, "d88cp", {"-n", neither.path()}, 1, "", "d88cp: image 0 holds " + none + "\n"},
      {D88INFO_PATH,
       "d88info",
       {"-F", "fat", "-f", runDisk.path()},
       2,
       "",
       "d88info: image 0 holds " + noFat + "\n"},
      {D88INFO_PATH,
       "d88info",
       {"-F", "fat", "-c", runDisk.path()},
       2,
       "image 0: " + noFat + "\n1 problem found\n",
       ""},
      {D88CP_PATH,
       "d88cp",
       {"-F", "fat", "-n", runDisk.path()},
       1,
       "",
       "d88cp: image 0 holds " + noFat + "\n"},
      // -F runs takes the disk as the run file system, whose directory read then fails.
      {D88INFO_PATH,
       "d88info",
       {"-F", "runs", "-f", neither.path()},
       2,
       "",
       "d88info: the directory of image 0 can't be read: a sector of track 1 is missing or "
       "short\n"},
      {D88INFO_PATH,
       "d88info",
       {"-F", "dos", "-f", neither.path()},
       1,
       "",
       "d88info: give -F runs or -F fat\nTry 'd88info --help' for more information.\n"},
      {D88INFO_PATH,
       "d88info",
       {"-F", "fat", neither.path()},
       1,
       "",
       "d88info: -F goes with -f or -c\nTry 'd88info --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.program, c.name, c.args);
    EXPECT_EQ(r.status, c.status) << c.name << " " << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.name << " " << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.name << " " << c.args[0] << " " << c.args[1];
  }
}

// The peer: a disk mtools formats and fills, long names among them, turned into D88 by d88conv:
// d88info -f lists each entry mtools made, by its 8.3 path, with its long name where it has one.
TEST(TreeView, ListsWhatMtoolsPutOnADiskWithItsLongNames) {
  std::map<std::string, std::string> path;
  for (const std::string tool : {"mformat", "mmd", "mcopy"}) {
    path[tool] = d88test::findProgram(tool);
    if (path[tool].empty()) {
      GTEST_SKIP() << "needs " << tool << " (apt-get install mtools; POSIX systems only)";
    }
  }
  d88test::RunOptions peer;
  peer.useWrapper = false;
  peer.environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"LC_ALL", "C.UTF-8"}, {"MTOOLSRC", "/dev/null"}};
  ScratchDir dir;
  auto runPeer = [&](const std::string& tool, const std::vector<std::string>& args) {
    const RunResult r = d88test::runProgram(path[tool], tool, args, dir.path(), peer);
    EXPECT_EQ(r.status, 0) << tool << ": " << r.err;
  };
  runPeer("mformat", {"-C", "-i", "disk.img", "-f", "1440", "::"});
  runPeer("mmd", {"-i", "disk.img", "::/Long directory"});
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/f", Bytes(10, 'x')));
  runPeer("mcopy", {"-i", "disk.img", "f", "::/Long directory/A file name.text"});
  runPeer("mcopy", {"-i", "disk.img", "f", "::/PLAIN.TXT"});
  ASSERT_EQ(d88test::runProgram(D88CONV_PATH, "d88conv", {"--from", "raw", "disk.img", "disk.d88"},
                                dir.path())
                .status,
            0);
  const RunResult r = d88test::runProgram(D88INFO_PATH, "d88info", {"-f", "disk.d88"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < r.out.size();) {
    const std::size_t end = r.out.find('\n', from);
    lines.push_back(r.out.substr(from, end - from));
    from = end + 1;
  }
  ASSERT_EQ(lines.size(), 6u) << r.out;
  // The 8.3 names mtools made for the long ones, and their long names after the fate.
  EXPECT_EQ(lines[2].rfind("LONGDI~1 ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("directory  (long name 'Long directory')"), std::string::npos);
  EXPECT_EQ(lines[3].rfind("LONGDI~1/AFILEN~1.TEX ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("ok  (long name 'A file name.text')"), std::string::npos);
  EXPECT_EQ(lines[4].find("long name"), std::string::npos) << lines[4];
}

}  // namespace
