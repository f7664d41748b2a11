// SPDX-License-Identifier: MIT
// d88cp on FAT disks, run as a program: the tree copied with its bytes and DOS times, the paths
// NAMEs choose, the dry run and -k, and a tree that never leaves the directory it goes to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/fat_tree.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88build::TempFile;
using d88test::asString;
using d88test::listDirectory;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::giveLongName;
using fattest::treeBytes;
using fattest::treeDisk;

RunResult cp(const ScratchDir& dir, const std::vector<std::string>& args) {
  return d88test::runProgram(D88CP_PATH, "d88cp", args, dir.path());
}

// Every file and directory below `root`, by its path from there.
std::map<std::string, std::string> tree(const std::string& root, const std::string& prefix = "") {
  std::map<std::string, std::string> all;
  for (const auto& entry : listDirectory(root)) {
    const std::string path = prefix + entry.first;
    all[path] = entry.second;
    if (entry.second == "<dir>") {
      for (const auto& inner : tree(root + "/" + entry.first, path + "/")) {
        all.insert(inner);
      }
    }
  }
  return all;
}

// The tree's files as the fixture made them (seeds 1 to 4, in kTreeFiles' order).
const std::map<std::string, std::string>& wholeTree() {
  static const std::map<std::string, std::string> whole = {
      {"README.TXT", asString(treeBytes(100, 1))},
      {"EMPTY.DAT", ""},
      {"DIR", "<dir>"},
      {"DIR/FILE.BIN", asString(treeBytes(3000, 3))},
      {"DIR/SUB", "<dir>"},
      {"DIR/SUB/DEEP.TXT", asString(treeBytes(5, 4))}};
  return whole;
}

TEST(TreeCopy, CopiesTheTreeWithItsBytesAndTimes) {
  TempFile image(treeDisk(FatDisk::k2DD9));
  ScratchDir dir;
  const RunResult r = cp(dir, {"-p", "-C", "out/x", image.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "DIR/  2024-05-06 07:08:10\n"
            "DIR/SUB/  2024-05-06 07:08:10\n"
            "DIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10\n"
            "DIR/FILE.BIN  3000  2024-05-06 07:08:10\n"
            "README.TXT  100  2024-05-06 07:08:10\n"
            "EMPTY.DAT  0  2024-05-06 07:08:10\n");
  EXPECT_EQ(tree(dir.path() + "/out/x"), wholeTree());
  // -p: the DOS stamp is the local time of the machine that wrote it.
  std::tm local = {};
  local.tm_year = 124;
  local.tm_mon = 4;
  local.tm_mday = 6;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 10;
  local.tm_isdst = -1;
  const std::time_t want = std::mktime(&local);
  for (const char* file : {"README.TXT", "DIR/FILE.BIN", "DIR/SUB/DEEP.TXT"}) {
    struct stat status;
    ASSERT_EQ(stat((dir.path() + "/out/x/" + file).c_str(), &status), 0) << file;
    EXPECT_EQ(status.st_mtime, want) << file;
  }
}

// A directory of any size is copied whole: a 1.44 MB disk's root filled to its 224 entries, and
// a subdirectory of 300, more than a directory of the run file system holds. The name-clash rule
// holds past the 128th file too: the last two files have one name in the two codes of its
// character (81 E0 and 87 90 are both U+2252), which -u writes as one host name, so the second
// gets "~K", K its position in the directory, rather than replace the first.
TEST(TreeCopy, DirectoriesOfAnySizeAreCopiedWholeAndTheirNamesKeptApart) {
  const struct {
    FatDisk kind;
    std::string directory;  // "" for the root
    int files;
  } cases[] = {{FatDisk::k1440, "", 224}, {FatDisk::k2HD, "DIR", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory.empty() ? "the root" : c.directory);
    std::unique_ptr<fattest::OpenDisk> disk = fattest::openDisk(fattest::blankDisk(c.kind));
    ASSERT_NE(disk->fs, nullptr);
    FatFileSystem& fs = *disk->fs;
    const FileStamp stamp = fattest::stampOf(2024, 5, 6, 7, 8, 10);
    const std::string prefix = c.directory.empty() ? "" : c.directory + "/";
    std::map<std::string, std::string> want;
    if (!c.directory.empty()) {
      ASSERT_TRUE(fs.makeDirectory(c.directory, stamp).ok());
      want[c.directory] = "<dir>";
    }
    auto put = [&](const std::string& name, const std::string& host, int k) {
      const Bytes data = treeBytes(1 + k % 37, k);
      ASSERT_TRUE(fs.put(c.directory, name, data.data(), static_cast<std::int64_t>(data.size()),
                         stamp, false)
                      .ok())
          << name;
      want[prefix + host] = asString(data);
    };
    for (int k = 0; k < c.files - 2; ++k) {
      const std::string name = "F" + std::to_string(1000 + k).substr(1) + ".TXT";
      put(name, name, k);
    }
    const std::string last = std::to_string(c.files - 1);
    put("\x81\xE0.TXT", "\xE2\x89\x92.TXT", c.files - 2);
    put("\x87\x90.TXT", "\xE2\x89\x92~" + last + ".TXT", c.files - 1);
    ASSERT_TRUE(fs.commit().ok());
    TempFile image(disk->image.bytes());
    ScratchDir dir;
    const RunResult r = cp(dir, {"-q", "-u", image.path()});
    EXPECT_EQ(r.status, 0);
#ifdef _WIN32
    // Messages name Windows' host names in the listing's bytes, Shift_JIS: one line, for the one.
    EXPECT_NE(r.err.find("~" + last + ".TXT': an earlier file has that host name\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
#else
    EXPECT_EQ(r.err, "d88cp: '" + prefix + "\xE2\x89\x92.TXT' is written as '" + prefix +
                         "\xE2\x89\x92~" + last + ".TXT': an earlier file has that host name\n");
#endif
    const std::map<std::string, std::string> copied = tree(dir.path());
    EXPECT_EQ(copied.size(), want.size());
    EXPECT_TRUE(copied == want) << "the files copied are not the files on the disk";
  }
}

// A file whose chain meets a sector that is not sound is written with zeros from there on, and
// said to be incomplete: a record that is missing, and one that is there whole but whose status
// byte says the controller read it with an error, whose bytes are not the sector's.
TEST(TreeCopy, AFileWithASectorNotSoundIsWrittenAndSaidIncomplete) {
  // DIR/FILE.BIN holds clusters 5 to 7 of the 2HD tree; cluster 6 is logical sector 15.
  constexpr int kClusterSix = 15;
  const struct {
    const char* what;
    std::function<bool(int, d88build::Sector&)> alter;
  } cases[] = {
      {"missing", [](int logical, d88build::Sector&) { return logical != kClusterSix; }},
      {"a data CRC error",
       [](int logical, d88build::Sector& sector) {
         sector.status = logical == kClusterSix ? 0xB0 : 0x00;
         return true;
       }},
  };
  for (const auto& c : cases) {
    TempFile image(treeDisk(FatDisk::k2HD, nullptr, c.alter));
    ScratchDir dir;
    const RunResult r = cp(dir, {"-q", image.path(), "DIR/FILE.BIN"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err,
              "d88cp: incomplete 'DIR/FILE.BIN': only 1024 of its 3000 bytes could be read; the "
              "rest is zeros\n")
        << c.what;
    std::string want = asString(treeBytes(3000, 3));
    std::fill(want.begin() + 1024, want.end(), '\0');
    // Compared whole but not printed: the file is 3000 bytes.
    const std::map<std::string, std::string> copied = tree(dir.path());
    EXPECT_TRUE(copied ==
                (std::map<std::string, std::string>{{"DIR", "<dir>"}, {"DIR/FILE.BIN", want}}))
        << c.what << ": " << copied.size() << " entries, DIR/FILE.BIN "
        << (copied.count("DIR/FILE.BIN") != 0 ? "not as wanted" : "missing");
  }
}

// A directory whose sector can't be read is no empty directory: d88cp copies what can be listed,
// names the directory and fails; d88info -f gives it its fate and exits 2. The 2HD tree's root
// is logical sectors 5 to 10, DIR cluster 2 (sector 11), DIR/SUB cluster 3 (sector 12).
TEST(TreeCopy, ADirectoryThatCantBeReadIsSaidAndFailsTheCopy) {
  const struct {
    const char* what;
    int sector;
    bool drop;
    std::string err;
    std::vector<std::string> copied;
    std::string fateLine;
  } cases[] = {
      {"the root's first sector read with an error",
       5,
       false,
       "d88cp: cannot read all of the root directory: its first sector can't be read; what it "
       "holds can't be known\n",
       {},
       "root directory: unreadable directory: what it holds can't be known\n"},
      {"DIR's sector read with an error",
       11,
       false,
       "d88cp: cannot read all of the directory 'DIR': its first sector can't be read; what it "
       "holds can't be known\n",
       {"DIR", "EMPTY.DAT", "README.TXT"},
       "unreadable directory: what it holds can't be known\n"},
      {"DIR/SUB's sector missing",
       12,
       true,
       "d88cp: cannot read all of the directory 'DIR/SUB': its first sector can't be read; what "
       "it holds can't be known\n",
       {"DIR", "DIR/FILE.BIN", "DIR/SUB", "EMPTY.DAT", "README.TXT"},
       "unreadable directory: what it holds can't be known\n"},
  };
  for (const auto& c : cases) {
    const int sector = c.sector;
    const bool drop = c.drop;
    TempFile image(treeDisk(FatDisk::k2HD, nullptr, [=](int logical, d88build::Sector& record) {
      record.status = !drop && logical == sector ? 0xB0 : 0x00;
      return !drop || logical != sector;
    }));
    ScratchDir dir;
    const RunResult r = cp(dir, {"-q", image.path()});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    std::vector<std::string> copied;
    for (const auto& entry : tree(dir.path())) {
      copied.push_back(entry.first);
    }
    EXPECT_EQ(copied, c.copied) << c.what;
    const RunResult info =
        d88test::runProgram(D88INFO_PATH, "d88info", {"-f", image.path()}, dir.path());
    EXPECT_EQ(info.status, 2) << c.what;
    EXPECT_NE(info.out.find(c.fateLine), std::string::npos) << c.what << "\n" << info.out;
    EXPECT_NE(info.out.find(", 1 directory not read whole\n"), std::string::npos) << c.what;
  }
}

// Two entries of one stored 8.3 name in one directory (a damaged directory) are two files: the
// later takes "~K" as names that meet do, where it once overwrote the earlier's bytes, and
// d88info -c names it. The tree's root holds DIR, README.TXT and EMPTY.DAT, in that order.
TEST(TreeCopy, TwoEntriesOfOneStoredNameAreTwoFiles) {
  TempFile image(treeDisk(FatDisk::k2HD, [](Bytes* raw) {
    for (std::size_t at = 0; at + 32 <= raw->size(); at += 32) {
      if (std::memcmp(raw->data() + at, "EMPTY   DAT", 11) == 0) {
        std::memcpy(raw->data() + at, "README  TXT", 11);
        return;
      }
    }
    ADD_FAILURE() << "no EMPTY.DAT";
  }));
  const std::string moved =
      "d88cp: 'README.TXT' is written as 'README~2.TXT': an earlier file has that host name\n";
  for (const bool dryRun : {false, true}) {
    ScratchDir dir;
    std::vector<std::string> args = {"-q", image.path()};
    if (dryRun) {
      args.insert(args.begin(), "-n");
    }
    const RunResult r = cp(dir, args);
    EXPECT_EQ(r.status, 0) << dryRun;
    EXPECT_EQ(r.err, moved) << dryRun;
    if (!dryRun) {
      std::map<std::string, std::string> want = wholeTree();
      want.erase("EMPTY.DAT");
      want["README~2.TXT"] = "";
      EXPECT_EQ(tree(dir.path()), want);
    }
  }
  ScratchDir dir;
  const RunResult check =
      d88test::runProgram(D88INFO_PATH, "d88info", {"-c", image.path()}, dir.path());
  EXPECT_EQ(check.status, 2);
  EXPECT_NE(check.out.find("image 0: 'README.TXT': an earlier entry of its directory has the same "
                           "8.3 name (d88cp writes each)\n"),
            std::string::npos)
      << check.out;
}

// A lower-case stored name is the same 8.3 name as the capitals to a lookup, which finds only
// the earlier entry: the check names the later, whichever case either is stored in.
TEST(TreeCopy, NamesAlikeButForCaseAreOneStoredName) {
  const struct {
    const char* later;  // the 11 bytes EMPTY.DAT's entry is given
    std::string shown;
  } cases[] = {{"readme  txt", "readme.txt"}, {"ReadMe  Txt", "ReadMe.Txt"}};
  for (const auto& c : cases) {
    const char* later = c.later;
    TempFile image(treeDisk(FatDisk::k2HD, [later](Bytes* raw) {
      for (std::size_t at = 0; at + 32 <= raw->size(); at += 32) {
        if (std::memcmp(raw->data() + at, "EMPTY   DAT", 11) == 0) {
          std::memcpy(raw->data() + at, later, 11);
          return;
        }
      }
      ADD_FAILURE() << "no EMPTY.DAT";
    }));
    ScratchDir dir;
    const RunResult check =
        d88test::runProgram(D88INFO_PATH, "d88info", {"-c", image.path()}, dir.path());
    EXPECT_EQ(check.status, 2) << later;
    EXPECT_NE(check.out.find("image 0: '" + c.shown +
                             "': an earlier entry of its directory has the same 8.3 name (d88cp "
                             "writes each)\n"),
              std::string::npos)
        << check.out;
  }
}

// NAMEs match paths, '*' the '/' between names too; a directory chosen brings all it holds, and
// the directories above a file chosen are made for it, unlisted.
TEST(TreeCopy, NamesChoosePathsAndTheirTrees) {
  TempFile image(treeDisk(FatDisk::k2HD));
  const struct {
    std::vector<std::string> names;
    int status;
    std::vector<std::string> files;
    std::string out;
    std::string err;
  } cases[] = {
      {{"DIR/SUB"},
       0,
       {"DIR", "DIR/SUB", "DIR/SUB/DEEP.TXT"},
       "DIR/SUB/  2024-05-06 07:08:10\nDIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10\n",
       ""},
      {{"*.TXT"},
       0,
       {"DIR", "DIR/SUB", "DIR/SUB/DEEP.TXT", "README.TXT"},
       "DIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10\nREADME.TXT  100  2024-05-06 07:08:10\n",
       ""},
      // DOS's names are case-blind for ASCII letters, in NAMEs and in patterns.
      {{"dir/sub"},
       0,
       {"DIR", "DIR/SUB", "DIR/SUB/DEEP.TXT"},
       "DIR/SUB/  2024-05-06 07:08:10\nDIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10\n",
       ""},
      {{"*.txt"},
       0,
       {"DIR", "DIR/SUB", "DIR/SUB/DEEP.TXT", "README.TXT"},
       "DIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10\nREADME.TXT  100  2024-05-06 07:08:10\n",
       ""},
      {{"DIR/*.BIN", "NOPE"},
       1,
       {"DIR", "DIR/FILE.BIN"},
       "DIR/FILE.BIN  3000  2024-05-06 07:08:10\n",
       "d88cp: no file on the disk matches 'NOPE'\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = {image.path()};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const RunResult r = cp(dir, args);
    EXPECT_EQ(r.status, c.status) << c.names[0];
    EXPECT_EQ(r.out, c.out) << c.names[0];
    EXPECT_EQ(r.err, c.err) << c.names[0];
    std::map<std::string, std::string> want;
    for (const std::string& file : c.files) {
      want[file] = wholeTree().at(file);
    }
    EXPECT_EQ(tree(dir.path()), want) << c.names[0];
  }
}

// A dry run makes and writes nothing and lists what the real run would; -k keeps what is there.
TEST(TreeCopy, DryRunAndKeepLeaveWhatIsThere) {
  TempFile image(treeDisk(FatDisk::k2HD));
  ScratchDir dir;
  const RunResult dry = cp(dir, {"-n", "-C", "out", image.path(), "DIR"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "DIR/  2024-05-06 07:08:10\n"
            "DIR/SUB/  2024-05-06 07:08:10\n"
            "DIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10\n"
            "DIR/FILE.BIN  3000  2024-05-06 07:08:10\n");
  EXPECT_TRUE(dir.entries().empty());
  ASSERT_TRUE(d88test::makeDirectory(dir.path() + "/DIR"));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/DIR/FILE.BIN", Bytes(3, 'x')));
  const RunResult keep = cp(dir, {"-k", "-q", image.path()});
  EXPECT_EQ(keep.status, 0) << keep.err;
  EXPECT_EQ(keep.err, "d88cp: keeping 'DIR/FILE.BIN': a file of that name is already there\n");
  std::map<std::string, std::string> want = wholeTree();
  want["DIR/FILE.BIN"] = "xxx";
  EXPECT_EQ(tree(dir.path()), want);
}

// Under -k a host file where a directory of the tree goes is kept, as any file is, in the real
// run and the dry run alike: said once for the directory, whose files have nowhere to go (status
// 1, nothing under it written), and the rest of the tree copied. Without -k it is no directory to
// write into either, and stays as it is.
TEST(TreeCopy, KeepingAFileOfADirectorysNameCopiesTheRest) {
  TempFile image(treeDisk(FatDisk::k2HD));
  const std::string kept =
      "d88cp: keeping 'DIR': a file of that name is already there, so nothing the directory "
      "holds is copied\n";
  const struct {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {{{"-k"}, kept},
               {{"-n", "-k"}, kept},
               {{}, "d88cp: cannot make the directory 'DIR': Not a directory\n"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/DIR", Bytes(3, 'x')));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", image.path()});
    const RunResult r = cp(dir, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, c.err) << args[0];
    std::map<std::string, std::string> want = {{"DIR", "xxx"}};
    if (c.options.empty() || c.options[0] != "-n") {
      want["README.TXT"] = wholeTree().at("README.TXT");
      want["EMPTY.DAT"] = "";
    }
    EXPECT_EQ(tree(dir.path()), want) << args[0];
  }
}

// A link where a directory of the tree goes would take its files outside the target: refused,
// and nothing is written through it; the rest of the tree is copied.
TEST(TreeCopy, NeverWritesThroughALinkOutOfTheTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: a symbolic link needs a privilege Windows gives no test";
#else
  TempFile image(treeDisk(FatDisk::k2HD));
  ScratchDir dir;
  ScratchDir elsewhere;
  ASSERT_TRUE(d88test::makeDirectory(dir.path() + "/out"));
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (dir.path() + "/out/DIR").c_str()), 0);
  for (const char* option : {"-n", "-q"}) {
    const RunResult r = cp(dir, {option, "-C", "out", image.path()});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "d88cp: cannot make the directory 'DIR': a link of that name is there\n")
        << option;
    EXPECT_TRUE(elsewhere.entries().empty()) << option;
  }
  EXPECT_EQ(
      tree(dir.path() + "/out"),
      (std::map<std::string, std::string>{
          {"DIR", "<link>"}, {"EMPTY.DAT", ""}, {"README.TXT", wholeTree().at("README.TXT")}}));
#endif
}

// The peer: a disk mtools formats and fills (8.3 names, which mtools stores with no long name),
// turned into D88 by d88conv: d88cp copies the same tree and bytes as mcopy -s from the raw image.

// A long name is a name: d88cp writes it as the host name (the 8.3 name where there is none),
// and d88cp, d88rm and d88mv take it, or the 8.3 name, as a NAME, a path giving either for each
// of its names. A NAME that is one file's 8.3 name and another's long name is refused.
// With -u a long name goes to UTF-8 straight from the disk's UTF-16: 'é', which Shift_JIS lacks,
// is kept; without, the Shift_JIS rule stays, and a name it can't hold falls back to 8.3.
TEST(TreeCopy, Utf8NamesTakeTheLongNameAsItIs) {
  const Bytes file = treeDisk(FatDisk::k2HD, [](Bytes* raw) {
    giveLongName(raw, "README  TXT", "Caf\xE9 Menu.txt");  // one UTF-16 unit a byte: U+00E9
  });
  const struct {
    std::vector<std::string> options;
    const char* name;
  } cases[] = {
      {{"-u"}, "Caf\xC3\xA9 Menu.txt"},
      {{}, "README.TXT"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", "-C", "out", "D.D88"});
    const RunResult r = cp(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> copied = tree(dir.path() + "/out");
    EXPECT_EQ(copied.count(c.name), 1U) << c.name;
    EXPECT_EQ(copied.size(), wholeTree().size()) << c.name;
  }
  // With -u a NAME is the characters typed: a long name Shift_JIS can't hold is chosen by it, as
  // a pattern too, ASCII letters of either case alike, in d88cp, d88rm and d88mv alike.
  const std::string cafe = "Caf\xC3\xA9 Menu.txt";
  const struct {
    const char* path;
    const char* name;
    std::vector<std::string> args;  // after -u -n
    int status;
    std::string out;
    std::string err;
  } picks[] = {
      {D88CP_PATH,
       "d88cp",
       {"-C", "out", "D.D88", cafe},
       0,
       "README.TXT  100  2024-05-06 07:08:10 as " + cafe + "\n",
       ""},
      {D88CP_PATH,
       "d88cp",
       {"-C", "out", "D.D88", "caf\xC3\xA9*.TXT"},
       0,
       "README.TXT  100  2024-05-06 07:08:10 as " + cafe + "\n",
       ""},
      {D88CP_PATH,
       "d88cp",
       {"-C", "out", "D.D88", "Caf\xC3\xA9x"},
       1,
       "",
       "d88cp: no file on the disk matches 'Caf\xC3\xA9x'\n"},
      {D88RM_PATH,
       "d88rm",
       {"D.D88", cafe},
       0,
       "README.TXT  100  2024-05-06 07:08:10 (would be removed)\n",
       ""},
      {D88RM_PATH,
       "d88rm",
       {"D.D88", "?af\xC3\xA9 menu.txt"},
       0,
       "README.TXT  100  2024-05-06 07:08:10 (would be removed)\n",
       ""},
      {D88MV_PATH,
       "d88mv",
       {"D.D88", cafe, "NEW.TXT"},
       0,
       "NEW.TXT  100  2024-05-06 07:08:10 (would be renamed)\n",
       "d88mv: warning: 'README.TXT' would lose its long name '" + cafe +
           "' as 'NEW.TXT': a long name belongs to one 8.3 name\n"},
      {D88MV_PATH,
       "d88mv",
       {"D.D88", "Caf\xC3\xA9x", "NEW.TXT"},
       1,
       "",
       "d88mv: no file on the disk is named 'Caf\xC3\xA9x'\n"},
  };
  for (const auto& pick : picks) {
    SCOPED_TRACE(std::string(pick.name) + " " + pick.args.back());
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
    std::vector<std::string> args = {"-u", "-n"};
    args.insert(args.end(), pick.args.begin(), pick.args.end());
    const RunResult r = d88test::runProgram(pick.path, pick.name, args, dir.path());
    EXPECT_EQ(r.status, pick.status);
    EXPECT_EQ(r.out, pick.out);
    EXPECT_EQ(r.err, pick.err);
  }
}

TEST(TreeCopy, LongNamesAreWrittenAndTakenAsNames) {
  const Bytes file = treeDisk(FatDisk::k2HD, [](Bytes* raw) {
    giveLongName(raw, "README  TXT", "Read Me First.txt");
    giveLongName(raw, "DIR        ", "My Folder");
  });
  const std::string readme = asString(treeBytes(100, 1));
  const std::string deep = asString(treeBytes(5, 4));
  {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
    const RunResult all = cp(dir, {"-q", "-C", "out", "D.D88"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(tree(dir.path() + "/out"), (std::map<std::string, std::string>{
                                             {"Read Me First.txt", readme},
                                             {"EMPTY.DAT", ""},
                                             {"My Folder", "<dir>"},
                                             {"My Folder/FILE.BIN", asString(treeBytes(3000, 3))},
                                             {"My Folder/SUB", "<dir>"},
                                             {"My Folder/SUB/DEEP.TXT", deep}}));
  }
  // The listing names each file as it was written, in a real run as in a dry run: a user
  // comparing it with the files made finds each.
  for (const bool dryRun : {false, true}) {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
    std::vector<std::string> args = {"-C", "out", "D.D88", "README.TXT", "DIR/SUB/DEEP.TXT"};
    if (dryRun) {
      args.insert(args.begin(), "-n");
    }
    const RunResult r = cp(dir, args);
    EXPECT_EQ(r.status, 0) << dryRun << r.err;
    EXPECT_EQ(r.out,
              "README.TXT  100  2024-05-06 07:08:10 as Read Me First.txt\n"
              "DIR/SUB/DEEP.TXT  5  2024-05-06 07:08:10 as My Folder/SUB/DEEP.TXT\n")
        << dryRun;
  }
  const struct {
    std::vector<std::string> names;
    std::map<std::string, std::string> files;
  } picks[] = {
      {{"Read Me First.txt"}, {{"Read Me First.txt", readme}}},
      {{"README.TXT"}, {{"Read Me First.txt", readme}}},
      {{"My Folder/SUB/DEEP.TXT"},
       {{"My Folder", "<dir>"}, {"My Folder/SUB", "<dir>"}, {"My Folder/SUB/DEEP.TXT", deep}}},
      {{"Read*"}, {{"Read Me First.txt", readme}}},
  };
  for (const auto& pick : picks) {
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
    std::vector<std::string> args = {"-q", "-C", "out", "D.D88"};
    args.insert(args.end(), pick.names.begin(), pick.names.end());
    const RunResult r = cp(dir, args);
    EXPECT_EQ(r.status, 0) << pick.names[0] << ": " << r.err;
    EXPECT_EQ(tree(dir.path() + "/out"), pick.files) << pick.names[0];
  }
  // The writers: removed and moved by their long names, and a path of both kinds of name.
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", file));
  const RunResult removed =
      d88test::runProgram(D88RM_PATH, "d88rm", {"D.D88", "Read Me First.txt"}, dir.path());
  EXPECT_EQ(removed.status, 0) << removed.err;
  const RunResult moved = d88test::runProgram(
      D88MV_PATH, "d88mv", {"D.D88", "My Folder/SUB/DEEP.TXT", "My Folder/NEW.TXT"}, dir.path());
  EXPECT_EQ(moved.status, 0) << moved.err;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/X.TXT", Bytes{'x'}));
  const RunResult put = d88test::runProgram(
      D88PUT_PATH, "d88put", {"-q", "-D", "My Folder", "D.D88", "X.TXT"}, dir.path());
  EXPECT_EQ(put.status, 0) << put.err;
  const RunResult left = cp(dir, {"-q", "-C", "out", "D.D88"});
  EXPECT_EQ(left.status, 0) << left.err;
  EXPECT_EQ(tree(dir.path() + "/out"), (std::map<std::string, std::string>{
                                           {"EMPTY.DAT", ""},
                                           {"My Folder", "<dir>"},
                                           {"My Folder/FILE.BIN", asString(treeBytes(3000, 3))},
                                           {"My Folder/NEW.TXT", deep},
                                           {"My Folder/SUB", "<dir>"},
                                           {"My Folder/X.TXT", "x"}}));
  // EMPTY.DAT's long name is README.TXT's 8.3 name: that NAME names neither.
  const Bytes clash =
      treeDisk(FatDisk::k2HD, [](Bytes* raw) { giveLongName(raw, "EMPTY   DAT", "README.TXT"); });
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/C.D88", clash));
  const std::string refusal =
      ": 'README.TXT' names two files: 'README.TXT' by its 8.3 name and 'EMPTY.DAT' by its long "
      "name; give the other name of the one meant\n";
  const struct {
    const char* path;
    const char* program;
    std::vector<std::string> args;
  } clashes[] = {
      {D88CP_PATH, "d88cp", {"-n", "C.D88", "README.TXT"}},
      {D88RM_PATH, "d88rm", {"C.D88", "README.TXT"}},
      {D88MV_PATH, "d88mv", {"C.D88", "README.TXT", "OTHER.TXT"}},
  };
  for (const auto& c : clashes) {
    const RunResult r = d88test::runProgram(c.path, c.program, c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.program;
    EXPECT_EQ(r.err, c.program + refusal);
    EXPECT_EQ(r.out, "") << c.program;
  }
  EXPECT_EQ(fattest::rawOf(fattest::readBytes(dir.path() + "/C.D88")), fattest::rawOf(clash));
}

// With -u the files are named in UTF-8, and the listing names them so too: a Japanese name is
// decoded from the disk's Shift_JIS, not printed as its bytes beside UTF-8 host names.
TEST(TreeCopy, TheUtf8ListingDecodesTheDisksNames) {
  std::unique_ptr<fattest::OpenDisk> disk = fattest::openDisk(fattest::blankDisk(FatDisk::k2HD));
  const Bytes data = {'a', 'b', 'c'};
  const FileStamp stamp = fattest::stampOf(2024, 5, 6, 7, 8, 10);
  ASSERT_TRUE(disk->fs->makeDirectory("\x93\xFA", stamp).ok());  // 日
  ASSERT_TRUE(disk->fs->put("\x93\xFA", "\x96\x7B.TXT", data.data(), 3, stamp, false).ok());
  ASSERT_TRUE(disk->fs->commit().ok());
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/D.D88", disk->image.bytes()));
  for (const bool dryRun : {false, true}) {
    std::vector<std::string> args = {"-u", "-C", "out", "D.D88"};
    if (dryRun) {
      args.insert(args.begin(), "-n");
    }
    const RunResult r = cp(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\xE6\x97\xA5/  2024-05-06 07:08:10\n"
              "\xE6\x97\xA5/\xE6\x9C\xAC.TXT  3  2024-05-06 07:08:10\n")
        << dryRun;
  }
  EXPECT_EQ(tree(dir.path() + "/out"),
            (std::map<std::string, std::string>{{"\xE6\x97\xA5", "<dir>"},
                                                {"\xE6\x97\xA5/\xE6\x9C\xAC.TXT", "abc"}}));
}

TEST(TreeCopy, CopiesTheTreeMcopyCopies) {
  const std::vector<std::string> tools = {"mformat", "mmd", "mcopy"};
  std::map<std::string, std::string> path;
  for (const std::string& tool : tools) {
    path[tool] = d88test::findProgram(tool);
    if (path[tool].empty()) {
      GTEST_SKIP() << "needs " << tool << " (apt-get install mtools; POSIX systems only)";
    }
  }
  d88test::RunOptions peer;
  peer.useWrapper = false;
  peer.environment = {{"MTOOLS_SKIP_CHECK", "1"}, {"LC_ALL", "C.UTF-8"}, {"MTOOLSRC", "/dev/null"}};
  ScratchDir dir;
  auto run = [&](const std::string& tool, const std::vector<std::string>& args) {
    const RunResult r = d88test::runProgram(path[tool], tool, args, dir.path(), peer);
    EXPECT_EQ(r.status, 0) << tool << ": " << r.err;
  };
  run("mformat", {"-C", "-i", "disk.img", "-f", "1440", "-v", "PEER", "::"});
  run("mmd", {"-i", "disk.img", "::/GAMES", "::/GAMES/SAVE", "::/EMPTY"});
  const struct {
    const char* path;
    int size;
  } files[] = {{"README.TXT", 700},
               {"GAMES/RUN.EXE", 40000},
               {"GAMES/SAVE/S1.DAT", 0},
               {"GAMES/SAVE/S2.DAT", 5000},
               {"BIG.BIN", 150000}};
  int seed = 20;
  for (const auto& file : files) {
    const std::string host = std::string("f") + std::to_string(seed);
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/" + host, treeBytes(file.size, seed++)));
    run("mcopy", {"-i", "disk.img", host, std::string("::/") + file.path});
  }
  ASSERT_TRUE(d88test::makeDirectory(dir.path() + "/mout"));
  run("mcopy", {"-s", "-n", "-i", "disk.img", "::*", "mout/"});
  const RunResult made = d88test::runProgram(D88CONV_PATH, "d88conv",
                                             {"--from", "raw", "disk.img", "disk.d88"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const RunResult copied = cp(dir, {"-q", "-C", "out", "disk.d88"});
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(tree(dir.path() + "/out"), tree(dir.path() + "/mout"));
  EXPECT_EQ(tree(dir.path() + "/out").count("GAMES/SAVE/S2.DAT"), 1u);
}

}  // namespace
