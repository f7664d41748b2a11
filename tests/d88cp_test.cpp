// SPDX-License-Identifier: MIT
// Runs the real d88cp on images made by the image builder, in scratch directories, and checks the
// files it writes, its listing, its messages and its exit status, option by option.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88cp_test.h"
#include "tests/option_words.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88build::DirectoryEntry;
using d88build::DiskBuilder;
using d88build::entryAt;
using d88build::pattern;
using d88build::TempFile;
using d88cptest::checkDryRuns;
using d88cptest::cp;
using d88cptest::line;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;

// On Windows, which drops a trailing dot, "." and ".." are written as "_" and "._"; elsewhere they
// name directories, where no file can be written.
#ifdef _WIN32
constexpr bool kDotNamesAreDirectories = false;
#else
constexpr bool kDotNamesAreDirectories = true;
#endif

// A disk with a little of everything: plain files, a name with '/', a file whose run breaks off,
// one whose first sector is missing, an empty one, and two of the same name.
DiskBuilder mixedDisk() {
  DiskBuilder disk(8);
  disk.addFile("GAME.BAS", pattern(300, 1));    // 2:1..2:2
  disk.addFile("SAVE/1.DAT", pattern(600, 2));  // 2:3..2:5
  disk.addFile("TITLE.BAS", pattern(20, 3));    // 2:6
  disk.entry(3, entryAt("BROKEN.BIN", 3, 1, 1024)).writeRun(3, 1, pattern(1024, 4));
  disk.dropSector(3, 3);
  disk.entry(4, entryAt("GONE.BIN", 9, 1, 100));
  disk.entry(5, entryAt("EMPTY", 2, 1, 0));
  disk.entry(6, entryAt("TWICE", 2, 1, 10));
  disk.entry(7, entryAt("TWICE", 2, 6, 20));
  return disk;
}

// ---------------------------------------------------------------------------------------------
// What d88cp writes

// With no option, d88cp writes exactly the files and the listing that d88extract writes, but for
// an empty file: d88extract writes none, d88cp an empty one, listed in its place.
TEST(D88cp, WritesWhatD88extractWrites) {
  TempFile image(mixedDisk().build());
  ScratchDir byExtract;
  ScratchDir byCopy;
  const RunResult e =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, byExtract.path());
  const RunResult c = cp({image.path()}, byCopy.path());
  EXPECT_EQ(e.status, 0);
  std::string withEmpty = e.out;
  withEmpty.insert(withEmpty.find("TWICE"), line("EMPTY", "TRK:02 SEC:01 SIZE:0000"));
  EXPECT_EQ(c.out, withEmpty);
  auto extractedFiles = byExtract.entries();
  EXPECT_EQ(extractedFiles.size(), 5u);  // GAME.BAS SAVE_1.DAT TITLE.BAS BROKEN.BIN TWICE
  EXPECT_EQ(extractedFiles.count("EMPTY"), 0u);
  extractedFiles["EMPTY"] = "";
  EXPECT_EQ(byCopy.entries(), extractedFiles);
  // Unlike d88extract, it says what did not come out whole, and fails.
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err,
            "d88cp: incomplete 'BROKEN.BIN': only 512 of its 1024 bytes could be read; the rest "
            "is zeros\n"
            "d88cp: cannot read 'GONE.BIN': its first sector is not on the disk\n");
}

TEST(D88cp, NamesChooseFilesExactlyOrByPattern) {
  TempFile image(mixedDisk().build());
  struct Case {
    std::vector<std::string> names;
    std::set<std::string> files;
    std::string err;
  };
  const Case cases[] = {
      {{"TITLE.BAS"}, {"TITLE.BAS"}, ""},
      {{"*.BAS"}, {"GAME.BAS", "TITLE.BAS"}, ""},
      {{"SAVE/?.DAT", "G[A-Z]ME.*"}, {"SAVE_1.DAT", "GAME.BAS"}, ""},
      {{"[!GS]*.BAS"}, {"TITLE.BAS"}, ""},
      {{"TWICE"}, {"TWICE"}, ""},
      {{"EMPTY"}, {"EMPTY"}, ""},
      {{"*.bas", "TITLE.BAS"}, {"TITLE.BAS"}, "d88cp: no file on the disk matches '*.bas'\n"},
      {{"NOPE", "*.TXT"},
       {},
       "d88cp: no file on the disk matches 'NOPE'\nd88cp: no file on the disk matches '*.TXT'\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = {image.path()};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const RunResult r = cp(args, dir.path());
    std::set<std::string> files;
    for (const auto& [name, contents] : dir.entries()) {
      files.insert(name);
    }
    EXPECT_EQ(files, c.files) << c.names[0];
    EXPECT_EQ(r.err, c.err) << c.names[0];
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.names[0];
  }
}

// A NAME equal to a stored name selects that file alone, though as a pattern it would match
// another; a NAME that is no stored name is a pattern. The "no file matches" message shows the
// NAME's control bytes escaped, as names are shown everywhere.
TEST(D88cp, ANameGivenExactlySelectsItself) {
  const std::string exact = line("A[1].TXT", "TRK:02 SEC:01 SIZE:000A");
  const std::string other = line("A1.TXT", "TRK:02 SEC:02 SIZE:0014");
  checkDryRuns({
      {{"A[1].TXT"}, exact, ""},
      {{"A[12].TXT"}, other, ""},
      {{"A[1].TXT", "A?.TXT"}, exact + other, ""},
      {{"A\\[1].TXT"}, exact, ""},
      {{"NO\nPE", "\x1B[2J"},
       "",
       "d88cp: no file on the disk matches 'NO\\x0APE'\n"
       "d88cp: no file on the disk matches '\\x1B[2J'\n"},
  });
}

TEST(D88cp, ImageIndexChoosesTheDiskOfTheFile) {
  DiskBuilder first(4);
  first.addFile("DISK1.TXT", pattern(10, 1));
  DiskBuilder second(4);
  second.addFile("DISK2.TXT", pattern(20, 2));
  TempFile image(d88build::concat({first.build(), second.build()}));
  for (const auto& [index, name] :
       {std::pair<std::string, std::string>{"0", "DISK1.TXT"}, {"1", "DISK2.TXT"}}) {
    ScratchDir dir;
    const RunResult r = cp({"-i", index, image.path()}, dir.path());
    EXPECT_EQ(r.status, 0);
    const auto files = dir.entries();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, name);
  }
  ScratchDir dir;
  const RunResult r = cp({"--image=2", image.path()}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88cp: bad image index '2': the file holds 2 images (0 to 1)\n");
  EXPECT_TRUE(dir.entries().empty());
}

// -C writes into a directory, made with its parents; nothing appears outside it.
TEST(D88cp, DirectoryIsMadeAndNothingIsWrittenOutsideIt) {
  DiskBuilder disk(4);
  disk.addFile("../../ESCAPE", pattern(10, 1));
  disk.addFile("/ETC/X", pattern(10, 2));
  disk.addFile("PLAIN", pattern(10, 3));
  TempFile image(disk.build());
  ScratchDir root;
  const RunResult r = cp({"-C", "a/b/c", image.path()}, root.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto files = d88test::listDirectory(root.path() + "/a/b/c");
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at(".._.._ESCAPE"), asString(pattern(10, 1)));
  EXPECT_EQ(files.at("_ETC_X"), asString(pattern(10, 2)));
  EXPECT_EQ(root.entries().size(), 1u);  // a
  EXPECT_EQ(d88test::listDirectory(root.path() + "/a").size(), 1u);
  // An existing directory is used as it is; a file in the way is an error.
  const RunResult again = cp({"--directory=a/b/c", image.path(), "PLAIN"}, root.path());
  EXPECT_EQ(again.status, 0);
  ASSERT_TRUE(d88build::writeFile(root.path() + "/f", pattern(1, 1)));
  const RunResult blocked = cp({"-C", "f/g", image.path()}, root.path());
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "d88cp: cannot make or enter the directory 'f/g': Not a directory\n");
}

// A dry run lists what would be written, with the host name where it differs, and writes
// nothing, not even the directory.
TEST(D88cp, DryRunWritesNothing) {
  TempFile image(mixedDisk().build());
  ScratchDir root;
  const RunResult r = cp({"-n", "-C", "out", image.path()}, root.path());
  EXPECT_EQ(r.status, 1);  // it would not write BROKEN.BIN whole, nor GONE.BIN
  EXPECT_EQ(r.out, line("GAME.BAS", "TRK:02 SEC:01 SIZE:012C") +
                       line("SAVE/1.DAT", "TRK:02 SEC:03 SIZE:0258 as SAVE_1.DAT") +
                       line("TITLE.BAS", "TRK:02 SEC:06 SIZE:0014") +
                       line("BROKEN.BIN", "TRK:03 SEC:01 SIZE:0400") +
                       line("EMPTY", "TRK:02 SEC:01 SIZE:0000") +
                       line("TWICE", "TRK:02 SEC:01 SIZE:000A") +
                       line("TWICE", "TRK:02 SEC:06 SIZE:0014"));
  EXPECT_TRUE(root.entries().empty());
  // Into a directory that is there, with -k: what is there is what would be kept.
  ASSERT_TRUE(d88test::makeDirectory(root.path() + "/out"));
  ASSERT_TRUE(d88build::writeFile(root.path() + "/out/GAME.BAS", pattern(3, 3)));
  const RunResult kept = cp({"-n", "-k", "-C", "out", image.path(), "*.BAS"}, root.path());
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, line("TITLE.BAS", "TRK:02 SEC:06 SIZE:0014"));
  EXPECT_EQ(kept.err, "d88cp: keeping 'GAME.BAS': a file of that name is already there\n");
  EXPECT_EQ(d88test::listDirectory(root.path() + "/out").size(), 1u);
}

// A name no file can have fares alike in every directory, a new one too: the dry run says of it
// what the run does.
TEST(D88cp, DryRunIntoANewDirectoryWritesNoFileWithoutAHostName) {
  std::vector<std::string> names = {""};
  if (kDotNamesAreDirectories) {
    names.insert(names.end(), {".", ".."});
  }
  for (const std::string& name : names) {
    DiskBuilder disk(4);
    disk.addFile(name, pattern(10, 1));
    disk.addFile("OK", pattern(10, 2));
    TempFile image(disk.build());
    ScratchDir root;
    const RunResult dry = cp({"-n", "-C", "new", image.path()}, root.path());
    EXPECT_TRUE(root.entries().empty());
    const RunResult run = cp({"-C", "new", image.path()}, root.path());
    EXPECT_EQ(dry.out, line("OK", "TRK:02 SEC:02 SIZE:000A")) << "'" << name << "'";
    EXPECT_EQ(dry.out, run.out) << "'" << name << "'";
    EXPECT_EQ(dry.err, run.err) << "'" << name << "'";
    EXPECT_EQ(dry.status, 1) << "'" << name << "'";
    EXPECT_EQ(run.status, 1) << "'" << name << "'";
  }
}

TEST(D88cp, KeepNeverReplacesAnExistingFileOrLink) {
  DiskBuilder disk(4);
  disk.addFile("OLD", pattern(10, 1));
  disk.addFile("LINKED", pattern(10, 2));
  disk.addFile("NEW", pattern(10, 3));
  TempFile image(disk.build());
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/OLD", pattern(5, 9)));
  const std::string linked = d88cptest::makeLinkOrFile(dir.path() + "/LINKED");
  ASSERT_NE(linked, "");
  const RunResult r = cp({"-k", image.path()}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, line("NEW", "TRK:02 SEC:03 SIZE:000A"));
  EXPECT_EQ(r.err,
            "d88cp: keeping 'OLD': a file of that name is already there\n"
            "d88cp: keeping 'LINKED': a file of that name is already there\n");
  const auto files = dir.entries();
  EXPECT_EQ(files.at("OLD"), asString(pattern(5, 9)));
  EXPECT_EQ(files.at("LINKED"), linked);
  EXPECT_EQ(files.at("NEW"), asString(pattern(10, 3)));
  EXPECT_EQ(files.size(), 3u);
}

TEST(D88cp, QuietHasNoListing) {
  TempFile image(mixedDisk().build());
  ScratchDir dir;
  const RunResult r = cp({"-q", image.path(), "*.BAS"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.entries().size(), 2u);
}

// -p: a date stamp that reads as a date in binary-coded decimal is the file's time, at local
// midnight; any other leaves the time of writing. The zones have no summer time, so the seconds
// are the calendar's, fixed here.
TEST(D88cp, DatesComeFromTheStampsThatAreDates) {
  struct Case {
    std::uint8_t stamp[3];
    long long utc;  // midnight of that day in UTC; -1 when the stamp is no date
  };
  const Case cases[] = {
      {{0x86, 0x04, 0x01}, 512697600}, {{0x99, 0x12, 0x31}, 946598400},
      {{0x00, 0x01, 0x01}, 946684800}, {{0x79, 0x06, 0x15}, 3454012800},
      {{0x88, 0x02, 0x29}, 573091200}, {{0x00, 0x02, 0x29}, 951782400},
      {{0x89, 0x02, 0x29}, -1},        {{0x86, 0x13, 0x01}, -1},
      {{0x86, 0x00, 0x01}, -1},        {{0x86, 0x04, 0x31}, -1},
      {{0x8A, 0x04, 0x01}, -1},        {{0x00, 0x00, 0x00}, -1},
      {{0x86, 0x1A, 0x01}, -1},
  };
  DiskBuilder disk(4);
  int i = 0;
  for (const Case& c : cases) {
    DirectoryEntry e = disk.addFile("F" + std::to_string(i), pattern(10, i));
    std::copy(c.stamp, c.stamp + 3, e.date);
    disk.entry(i++, e);
  }
  TempFile image(disk.build());
  struct Zone {
    const char* tz;
    long long offset;  // seconds east of UTC
  };
  for (const Zone& zone : {Zone{"UTC0", 0}, Zone{"JST-9", 9 * 3600}}) {
    ScratchDir dir;
    d88test::RunOptions options;
    options.environment = {{"TZ", zone.tz}};
    const std::time_t before = std::time(nullptr);
    const RunResult r = cp({"-p", image.path()}, dir.path(), options);
    EXPECT_EQ(r.status, 0) << r.err;
    // The listing shows each stamp's bytes as the disk holds them, a date or not.
    std::string listing;
    i = 0;
    for (const Case& c : cases) {
      char line[64];
      std::snprintf(line, sizeof line, "%-16s %02x/%02x/%02x TRK:02 SEC:%02X SIZE:000A\n",
                    ("F" + std::to_string(i)).c_str(), c.stamp[0], c.stamp[1], c.stamp[2], i + 1);
      listing += line;
      ++i;
    }
    EXPECT_EQ(r.out, listing) << zone.tz;
    i = 0;
    for (const Case& c : cases) {
      struct stat st;
      ASSERT_EQ(stat((dir.path() + "/F" + std::to_string(i)).c_str(), &st), 0);
      if (c.utc < 0) {
        EXPECT_GE(st.st_mtime, before - 1) << zone.tz << " F" << i;
      } else {
        EXPECT_EQ(static_cast<long long>(st.st_mtime), c.utc - zone.offset) << zone.tz << " F" << i;
      }
      ++i;
    }
  }
  // Without -p, every file has the time of writing.
  ScratchDir plain;
  const std::time_t before = std::time(nullptr);
  cp({image.path()}, plain.path());
  struct stat st;
  ASSERT_EQ(stat((plain.path() + "/F0").c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before - 1);
}

struct Utf8NameCase {
  std::string stored;
  std::string host;
  std::string dryAs;  // what a dry run shows after " as ", empty for nothing
};

// -u: each stored name, the host name it is written as, and what a dry run shows after " as ".
// A dry run shows the name it would write where that is more than the stored name decoded, in
// the listing's bytes: on Windows, where host names are Unicode anyway, the Shift_JIS.
#ifdef _WIN32
const Utf8NameCase kUtf8NameCases[] = {
    {"\xB9\xDE\xB0\xD1", "\xEF\xBD\xB9\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x91", ""},  // ｹﾞｰﾑ
    {"\x8A\xBF\x8E\x9A.TXT", "\xE6\xBC\xA2\xE5\xAD\x97.TXT", ""},                  // 漢字.TXT
    {"\x83\x51\x81\x5B\x83\x80", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", ""},      // ゲーム
    {"A/\x83\x51", "A_\xE3\x82\xB2", "A_\x83\x51"},                                // A_ゲ
    {"BAD\xFF\x85\x40", "BAD__@", "BAD__@"},  // what does not decode is '_', byte by byte
    {"PLAIN~1.BAS", "PLAIN~1.BAS", ""},       // ASCII stays ASCII
};
#else
const Utf8NameCase kUtf8NameCases[] = {
    {"\xB9\xDE\xB0\xD1", "\xEF\xBD\xB9\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x91",
     "\xEF\xBD\xB9\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x91"},
    {"\x8A\xBF\x8E\x9A.TXT", "\xE6\xBC\xA2\xE5\xAD\x97.TXT", "\xE6\xBC\xA2\xE5\xAD\x97.TXT"},
    {"\x83\x51\x81\x5B\x83\x80", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
     "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"},
    {"A/\x83\x51", "A_\xE3\x82\xB2", "A_\xE3\x82\xB2"},
    {"BAD\xFF\x85\x40", "BAD\xFF\x85\x40", ""},  // no Shift_JIS: as stored
    {"PLAIN~1.BAS", "PLAIN~1.BAS", ""},          // ASCII stays ASCII
};
#endif

// -u: names converted from Shift_JIS to UTF-8; a name that does not convert is written as stored.
TEST(D88cp, Utf8NamesAreReadableOnAUtf8System) {
  for (const Utf8NameCase& c : kUtf8NameCases) {
    DiskBuilder disk(4);
    disk.addFile(c.stored, pattern(10, 1));
    TempFile image(disk.build());
    ScratchDir dir;
    const RunResult r = cp({"-u", image.path()}, dir.path());
    EXPECT_EQ(r.status, 0) << c.host;
    EXPECT_EQ(r.out.substr(0, c.stored.size()), c.stored);  // the listing shows it as stored
    const auto files = dir.entries();
    ASSERT_EQ(files.size(), 1u) << c.host;
    EXPECT_EQ(files.begin()->first, c.host);
    ScratchDir none;
    const RunResult dry = cp({"-n", "-u", image.path()}, none.path());
    EXPECT_EQ(dry.out,
              r.out.substr(0, r.out.size() - 1) + (c.dryAs.empty() ? "" : " as " + c.dryAs) + "\n")
        << c.host;
  }
}

// The host name of the stored name A:ソ in the listing's bytes, and what a dry run adds for it: on
// Windows, which takes no ':' in a name, "_" in its place.
#ifdef _WIN32
const char kColonName[] = "A_\x83\x5C";
const char kColonAs[] = " as A_\x83\x5C";
#else
const char kColonName[] = "A:\x83\x5C";
const char kColonAs[] = "";
#endif

// Messages and a dry run's "as HOST" name a host file in the bytes that the listing names the
// disk's files in: on Windows, where host names are Unicode, the Shift_JIS they were decoded from.
TEST(D88cp, HostNamesInMessagesAreInTheListingsBytes) {
  DiskBuilder disk(4);
  disk.addFile("\x95\x5C.TXT", pattern(30, 1));                                     // 表.TXT
  disk.addFile("A:\x83\x5C", pattern(20, 2));                                       // A:ソ
  disk.entry(2, entryAt("\x94\x5C", 3, 1, 1024)).writeRun(3, 1, pattern(1024, 4));  // 能
  disk.dropSector(3, 3);
  TempFile image(disk.build());
  const std::string colon = kColonName;
  const std::string colonAs = kColonAs;
  const std::string incomplete =
      "d88cp: incomplete '\x94\x5C': only 512 of its 1024 bytes could be read; the rest is "
      "zeros\n";
  ScratchDir dir;
  const RunResult dry = cp({"-n", image.path()}, dir.path());
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(dry.out, line("\x95\x5C.TXT", "TRK:02 SEC:01 SIZE:001E") +
                         line("A:\x83\x5C", "TRK:02 SEC:02 SIZE:0014" + colonAs) +
                         line("\x94\x5C", "TRK:03 SEC:01 SIZE:0400"));
  EXPECT_EQ(dry.err, incomplete);
  const RunResult first = cp({image.path()}, dir.path());
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err, incomplete);
  const RunResult kept = cp({"-k", image.path()}, dir.path());
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.err,
            "d88cp: keeping '\x95\x5C.TXT': a file of that name is already there\n"
            "d88cp: keeping '" +
                colon +
                "': a file of that name is already there\n"
                "d88cp: keeping '\x94\x5C': a file of that name is already there\n");
}

// ---------------------------------------------------------------------------------------------
// The command line

TEST(D88cp, UsageErrorsHaveAMessageAndStatusOne) {
  TempFile image(mixedDisk().build());
  const std::string path = image.path();
  const std::string tryHelp = "Try 'd88cp --help' for more information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-x", path}, "d88cp: unknown option '-x'\n" + tryHelp},
      {{"--dates=yes", path}, "d88cp: option '--dates=yes' takes no value\n" + tryHelp},
      {{"--images", "0", path}, "d88cp: unknown option '--images'\n" + tryHelp},
      {{"-nx", path}, "d88cp: unknown option '-nx'\n" + tryHelp},
      // A long option may be shortened to a beginning that is no other option's.
      {{"--d", path},
       "d88cp: option '--d' is ambiguous; possibilities: '--directory' '--dry-run' '--dates'\n" +
           tryHelp},
      {{"--d=x", path},
       "d88cp: option '--d=x' is ambiguous; possibilities: '--directory' '--dry-run' '--dates'\n" +
           tryHelp},
      {{"--da=yes", path}, "d88cp: option '--da=yes' takes no value\n" + tryHelp},
      {{path, "--dir"}, "d88cp: option '--dir' needs a value\n" + tryHelp},
      {{"--dx", path}, "d88cp: unknown option '--dx'\n" + tryHelp},
      {{path, "--directory"}, "d88cp: option '--directory' needs a value\n" + tryHelp},
      {{path, "-C"}, "d88cp: option '-C' needs a value\n" + tryHelp},
      {{"-C", "", path}, "d88cp: the directory given with -C is empty\n" + tryHelp},
      {{"-i", "x", path}, "d88cp: bad image index 'x': the file holds 1 image (0 to 0)\n"},
      {{"/nonexistent"}, "d88cp: cannot open '/nonexistent': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const RunResult r = cp(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(dir.entries().empty());
  }
  ScratchDir named;
  const std::string program = d88test::programNamed(D88CP_PATH, named.path(), "d88cp");
  const RunResult usage = d88test::runProgram(program, "./d88cp", {}, named.path());
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err, "Usage: ./d88cp [OPTION...] IMAGE [NAME...]\n");
  // A name that begins with '-' follows "--".
  DiskBuilder disk(4);
  disk.addFile("-DASH", pattern(10, 1));
  TempFile dash(disk.build());
  ScratchDir dir;
  const RunResult r = cp({dash.path(), "--", "-DASH"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.entries().count("-DASH"), 1u);
}

// --help and --version that can't be written say so, and fail.
TEST(D88cp, HelpAndVersionReportAFailedWrite) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "needs /dev/full";
  }
  d88test::RunOptions full;
  full.stdoutPath = "/dev/full";
  for (const char* option : {"--help", "-h", "--version"}) {
    ScratchDir dir;
    const RunResult r = cp({option}, dir.path(), full);
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "d88cp: cannot write to standard output: No space left on device\n") << option;
  }
}

// The options --help and the manual page describe are the ones the program takes, and the same.
TEST(D88cp, HelpAndManualPageNameTheOptionsTheProgramTakes) {
  ScratchDir dir;
  const std::string program = d88test::programNamed(D88CP_PATH, dir.path(), "d88cp");
  const RunResult help = d88test::runProgram(program, "./d88cp", {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: ./d88cp [OPTION...] IMAGE [NAME...]\n", 0), 0u);
  const std::set<std::string> inHelp = d88test::optionWords(help.out);
  EXPECT_EQ(inHelp, d88test::manualPageOptions(MAN_D88CP_PATH));
  EXPECT_EQ(inHelp.size(), 19u) << "each option has a short and a long form, but --version";
  TempFile image(mixedDisk().build());
  for (const std::string& option : inHelp) {
    std::vector<std::string> args = {option};
    if (option == "-i" || option == "--image") {
      args.push_back("0");
    } else if (option == "-C" || option == "--directory") {
      args.push_back("out");
    }
    args.push_back(image.path());
    ScratchDir run;
    const RunResult r = cp(args, run.path());
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << option << ": " << r.err;
    EXPECT_EQ(r.err.find("needs a value"), std::string::npos) << option << ": " << r.err;
  }
  const RunResult version = cp({"--version"}, dir.path());
  EXPECT_EQ(version.out, std::string("d88cp ") + D88_VERSION + "\n");
}

// ---------------------------------------------------------------------------------------------
// Names that meet as one host name

// The host names a d88info -f listing says its files come out as, with the entry each one holds
// at the end: "as NAME", else the stored name; files without a host name left out.
std::map<std::string, int> hostsByInfo(const std::string& listing) {
  std::map<std::string, int> hosts;
  std::istringstream lines(listing);
  std::string text;
  std::getline(lines, text);  // the heading
  while (std::getline(lines, text) && text.size() > 49 && text[3] == ' ') {
    std::string fate = text.substr(49);
    if (fate.rfind("ok", 0) != 0 || fate.find("no host name") != std::string::npos) {
      continue;
    }
    std::string host = text.substr(5, 16);
    host.erase(host.find_last_not_of(' ') + 1);
    const std::size_t as = fate.find(" as ");
    if (as != std::string::npos) {
      host = fate.substr(as + 4, fate.find(',', as) - as - 4);
    }
    const std::size_t replaced = fate.find(", replaced by ");
    hosts[host] = std::stoi(text.substr(0, 3));
    if (replaced != std::string::npos) {
      // the later file holds the name; it comes further on and sets it
      EXPECT_EQ(hosts.erase(host), 1u);
    }
  }
  return hosts;
}

// The host names a dry run's listing names, with the entry of each line: "as NAME", else the
// stored name.
std::map<std::string, int> hostsByDryRun(const std::string& listing,
                                         const std::vector<std::string>& stored) {
  std::map<std::string, int> hosts;
  std::istringstream lines(listing);
  std::string text;
  int from = 0;
  while (std::getline(lines, text)) {
    const std::size_t as = text.find(" as ");
    int index = -1;
    for (int i = from; i < static_cast<int>(stored.size()); ++i) {
      if (text.compare(0, stored[static_cast<std::size_t>(i)].size(),
                       stored[static_cast<std::size_t>(i)]) == 0) {
        index = i;
        break;
      }
    }
    from = index + 1;
    hosts[as == std::string::npos ? stored[static_cast<std::size_t>(index)] : text.substr(as + 4)] =
        index;
  }
  return hosts;
}

struct HostNameCase {
  std::vector<std::string> names;    // by position; "!" in front: its sectors are missing
  bool utf8;                         // d88cp's -u; the other tools take no such option
  std::map<std::string, int> files;  // host name -> the position whose bytes it holds
  std::string err;                   // d88cp's
  // Where messages and listings show host names otherwise than as written: on Windows, in the
  // Shift_JIS the listing's names are in (the canonical code of a character that has two).
  std::string shownErr = "";
  std::map<std::string, int> shown = {};
};

// Where messages and listings show the host names of two codes of Shift_JIS that decode to one
// character: on Windows in the Shift_JIS of the listing, elsewhere as written; the cases only
// Windows has, of the names it folds or refuses; and whether every tool writes names decoded,
// as on Windows, or only d88cp with -u.
#ifdef _WIN32
const char kOneCharacterShownErr[] =
    "d88cp: '\x81\xE0' is written as '\x81\xE0~1': an earlier file has that host name\n"
    "d88cp: '\x87T.X' is written as '\x87T~3.X': an earlier file has that host name\n";
const std::map<std::string, int> kOneCharacterShown = {
    {"\x87\x90", 0}, {"\x81\xE0~1", 1}, {"\x87T.X", 2}, {"\x87T~3.X", 3}};
const std::vector<HostNameCase> kHostNameCasesOfTheSystem = {
    {{"readme", "README", "A<B", "A>B", "A.", "A "},
     false,
     {{"readme", 0}, {"README~1", 1}, {"A_B", 2}, {"A_B~3", 3}, {"A_", 4}, {"A_~5", 5}},
     "d88cp: 'README' is written as 'README~1': an earlier file has that host name\n"
     "d88cp: 'A_B' is written as 'A_B~3': an earlier file has that host name\n"
     "d88cp: 'A_' is written as 'A_~5': an earlier file has that host name\n"},
};
constexpr bool kEveryToolDecodesNames = true;
#else
const char kOneCharacterShownErr[] = "";
const std::map<std::string, int> kOneCharacterShown = {};
const std::vector<HostNameCase> kHostNameCasesOfTheSystem = {};
constexpr bool kEveryToolDecodesNames = false;
#endif

// A file whose host name an earlier file took from another stored name is written as a name of
// its own, "~K" before the extension, K its position; every tool and the dry run agree on each
// name and on what every file holds.
TEST(D88cp, NamesThatMeetAsOneHostNameEachGetAFile) {
  using Case = HostNameCase;
  const std::string as1 =
      "d88cp: 'A_B' is written as 'A_B~1': an earlier file has that host name\n";
  std::vector<Case> cases = {
      {{"A_B", "A/B"}, false, {{"A_B", 0}, {"A_B~1", 1}}, as1},
      {{"R_1.TXT", "X", "R/1.TXT"},
       false,
       {{"R_1.TXT", 0}, {"X", 1}, {"R_1~2.TXT", 2}},
       "d88cp: 'R_1.TXT' is written as 'R_1~2.TXT': an earlier file has that host name\n"},
      {{".P_Q", ".P/Q", "V_W.X.Y", "V/W.X.Y"},
       false,
       {{".P_Q", 0}, {".P_Q~1", 1}, {"V_W.X.Y", 2}, {"V_W.X~3.Y", 3}},
       "d88cp: '.P_Q' is written as '.P_Q~1': an earlier file has that host name\n"
       "d88cp: 'V_W.X.Y' is written as 'V_W.X~3.Y': an earlier file has that host name\n"},
      // A later plain name that an earlier "~K" name has is moved aside in its turn.
      {{"A_B", "A/B", "A_B~1"},
       false,
       {{"A_B", 0}, {"A_B~1", 1}, {"A_B~1~2", 2}},
       as1 + "d88cp: 'A_B~1' is written as 'A_B~1~2': an earlier file has that host name\n"},
      // With both names taken, nothing is written rather than something lost.
      {{"A_B~2", "A_B", "A/B"},
       false,
       {{"A_B~2", 0}, {"A_B", 1}},
       "d88cp: cannot write 'A_B': it and 'A_B~2' are names of earlier files\n"},
      // One stored name twice: the later replaces the earlier, under the name that one got.
      {{"A_B", "A/B", "A/B"}, false, {{"A_B", 0}, {"A_B~1", 2}}, as1},
      // A file that was not written takes no name.
      {{"!A_B", "A/B"},
       false,
       {{"A_B", 1}},
       "d88cp: cannot read 'A_B': its first sector is not on the disk\n"},
      // Two codes of Shift_JIS that decode to one character.
      {{"\x87\x90", "\x81\xE0", "\x87\x54.X", "\xFA\x4A.X"},
       true,
       {{"\xE2\x89\x92", 0}, {"\xE2\x89\x92~1", 1}, {"\xE2\x85\xA0.X", 2}, {"\xE2\x85\xA0~3.X", 3}},
       "d88cp: '\xE2\x89\x92' is written as '\xE2\x89\x92~1': an earlier file has that host name\n"
       "d88cp: '\xE2\x85\xA0.X' is written as '\xE2\x85\xA0~3.X': an earlier file has that host "
       "name\n",
       kOneCharacterShownErr,
       kOneCharacterShown},
  };
  cases.insert(cases.end(), kHostNameCasesOfTheSystem.begin(), kHostNameCasesOfTheSystem.end());
  for (const Case& c : cases) {
    DiskBuilder disk(8);
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      std::string name = c.names[i];
      const int position = static_cast<int>(i);
      if (name[0] == '!') {
        name.erase(0, 1);
        disk.entry(position, entryAt(name, 30, 1, 600));  // a track the disk does not have
      } else {
        disk.entry(position, entryAt(name, 2 + position, 1, 10 + position))
            .writeRun(2 + position, 1, pattern(static_cast<std::size_t>(10 + position), position));
      }
      stored.push_back(name);
    }
    TempFile image(disk.build());
    std::map<std::string, std::string> want;
    for (const auto& [host, position] : c.files) {
      want[host] = asString(pattern(static_cast<std::size_t>(10 + position), position));
    }
    const std::vector<std::string> options =
        c.utf8 ? std::vector<std::string>{"-u"} : std::vector<std::string>{};
    const std::string what = c.names[0] + " " + c.names[1];
    const bool failed = c.err.find("cannot") != std::string::npos;
    const std::string& shownErr = c.shownErr.empty() ? c.err : c.shownErr;

    ScratchDir copy;
    std::vector<std::string> args = options;
    args.push_back(image.path());
    const RunResult r = cp(args, copy.path());
    EXPECT_EQ(copy.entries(), want) << what;
    EXPECT_EQ(r.err, shownErr) << what;
    EXPECT_EQ(r.status, failed ? 1 : 0) << what;

    args.insert(args.begin(), "-n");
    const RunResult dry = cp(args, copy.path() + "/..");
    EXPECT_EQ(dry.err, shownErr) << what;
    EXPECT_EQ(dry.status, r.status) << what;
    std::map<std::string, int> named = c.shown;
    if (named.empty()) {
      for (const auto& [host, position] : c.files) {
        named[host] = position;
      }
    }
    EXPECT_EQ(hostsByDryRun(dry.out, stored), named) << what << "\n" << dry.out;

    if (c.utf8 && !kEveryToolDecodesNames) {
      continue;  // d88extract and d88info write and show the names as stored
    }
    ScratchDir extracted;
    const RunResult e =
        d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, extracted.path());
    EXPECT_EQ(extracted.entries(), want) << what;
    std::string extractErr;
    std::istringstream lines(shownErr);
    for (std::string text; std::getline(lines, text);) {
      if (text.find("cannot read") == std::string::npos) {
        extractErr += "d88extract" + text.substr(5) + "\n";
      }
    }
    EXPECT_EQ(e.err, extractErr) << what;
    const RunResult info =
        d88test::runProgram(D88INFO_PATH, "d88info", {"-f", image.path()}, copy.path());
    EXPECT_EQ(hostsByInfo(info.out), named) << what << "\n" << info.out;
  }
}

// d88info -f shows the name of its own, and the earlier file is not lost to it.
TEST(D88cp, FilesViewShowsTheNameOfItsOwn) {
  DiskBuilder disk(4);
  disk.addFile("A_B", pattern(10, 1));
  disk.addFile("A/B", pattern(10, 2));
  TempFile image(disk.build());
  ScratchDir dir;
  const RunResult info =
      d88test::runProgram(D88INFO_PATH, "d88info", {"-f", image.path()}, dir.path());
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out,
            "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
            "  0  A_B               86/12/24   02  01     10  ok\n"
            "  1  A/B               86/12/24   02  02     10  ok as A_B~1\n"
            "2 entries, 20 bytes: 2 ok, 0 short, 0 unreadable, 0 empty, 0 replaced\n");
}

// A directory of a file's name holds nothing of the file: with -k as without, it is an error.
TEST(D88cp, KeepCallsNoDirectoryKept) {
  DiskBuilder disk(4);
  disk.addFile("SUB", pattern(10, 1));
  if (kDotNamesAreDirectories) {
    disk.addFile(".", pattern(10, 2));  // on Windows "_"
    disk.addFile("..", pattern(10, 3));
  }
  TempFile image(disk.build());
  ScratchDir dir;
  ASSERT_TRUE(d88test::makeDirectory(dir.path() + "/SUB"));
  std::string err = "d88cp: cannot write 'SUB': Is a directory\n";
  if (kDotNamesAreDirectories) {
    err += "d88cp: cannot write '.': Is a directory\nd88cp: cannot write '..': Is a directory\n";
  }
  for (const char* dry : {"-k", "-n"}) {
    const RunResult r = cp({"-k", dry, image.path()}, dir.path());
    EXPECT_EQ(r.status, 1) << dry;
    EXPECT_EQ(r.out, "") << dry;
    EXPECT_EQ(r.err, err) << dry;
  }
  EXPECT_EQ(dir.entries().at("SUB"), "<dir>");
}

// A dry run foresees what the run would meet as it goes: the file it wrote for an earlier entry
// of the same name (kept with -k), "." and ".." in a directory it would make, and a file where a
// directory would be made.
TEST(D88cp, DryRunMeetsWhatTheRunWouldMeet) {
  DiskBuilder disk(4);
  disk.addFile("TWICE", pattern(10, 1));
  disk.addFile("TWICE", pattern(10, 2));
  if (kDotNamesAreDirectories) {
    disk.addFile("..", pattern(10, 3));
  }
  disk.addFile("\r", pattern(10, 4));  // no name at all
  TempFile image(disk.build());
  std::string err = "d88cp: keeping 'TWICE': a file of that name is already there\n";
  if (kDotNamesAreDirectories) {
    err += "d88cp: cannot write '..': Is a directory\n";
  }
  err += "d88cp: cannot write '': No such file or directory\n";
  ScratchDir root;
  for (const char* dry : {"-k", "-n"}) {
    const RunResult r = cp({"-k", dry, "-C", std::string("new") + dry, image.path()}, root.path());
    EXPECT_EQ(r.status, 1) << dry;
    EXPECT_EQ(r.out, line("TWICE", "TRK:02 SEC:01 SIZE:000A")) << dry;
    EXPECT_EQ(r.err, err) << dry;
  }
  ASSERT_TRUE(d88build::writeFile(root.path() + "/file", pattern(3, 3)));
  for (const char* dry : {"-k", "-n"}) {
    const RunResult r = cp({dry, "-C", "file/sub", image.path()}, root.path());
    EXPECT_EQ(r.status, 1) << dry;
    EXPECT_EQ(r.err, "d88cp: cannot make or enter the directory 'file/sub': Not a directory\n")
        << dry;
  }
}

// d88cp's listing has one line for each file, whatever bytes the name holds: control bytes are
// shown escaped, as d88info shows them. d88extract's listing keeps the bytes as they are.
TEST(D88cp, ListingEscapesControlBytesInNames) {
  DiskBuilder disk(4);
  disk.addFile("LINE\nFEED", pattern(10, 1));
  disk.addFile("\x1B[2J", pattern(10, 2));
  TempFile image(disk.build());
  ScratchDir dir;
  const RunResult r = cp({image.path()}, dir.path());
  EXPECT_EQ(r.out,
            "LINE\\x0AFEED     86/12/24 TRK:02 SEC:01 SIZE:000A\n"
            "\\x1B[2J          86/12/24 TRK:02 SEC:02 SIZE:000A\n");
  ScratchDir other;
  const RunResult e =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, other.path());
  EXPECT_EQ(e.out,
            "LINE\nFEED        86/12/24 TRK:02 SEC:01 SIZE:000A\n"
            "\x1B[2J             86/12/24 TRK:02 SEC:02 SIZE:000A\n");
}

// The listing of a dry run without what only it adds (" as HOST"): the lines the real run prints.
std::string withoutHostNames(const std::string& listing) {
  std::string out;
  std::istringstream lines(listing);
  for (std::string text; std::getline(lines, text);) {
    const std::size_t size = text.find(" SIZE:");
    out += (size == std::string::npos ? text : text.substr(0, size + 10)) + "\n";
  }
  return out;
}

// The rounds of the randomised comparison of the dry run with the real run.
#ifdef _WIN32
constexpr int kDryRunRounds = 60;
#else
constexpr int kDryRunRounds = 300;
#endif

// On random disks, random options and random names asked for, a dry run prints the listing, the
// messages and the status that the real run then gives, into a directory that does not exist yet
// and, with -k, into one that holds some files already.
TEST(D88cp, DryRunPrintsWhatTheRunDoes) {
  std::mt19937 random(20261223);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // Names that are no file's, names that meet as one host name, plain and "~K" names, names
  // with control bytes, Shift_JIS codes of one character.
  const std::vector<std::string> names = {
      ".",       "..",         "\r",         "A",      "A_B",    "A/B",  "A_B~1",    "A_B~2",
      "X.T",     "X_1.T",      "X/1.T",      "SUB",    "KEEP",   "L\nF", "\x87\x90", "\x81\xE0",
      "A_B~1~2", "\x87\x54.X", "\xFA\x4A.X", "readme", "README", "B"};
  const std::vector<std::string> patterns = {"A*", "*_*", "?", "X*", "*.T", "NOPE", "A/B", "."};
  // Under a wrapper such as valgrind, which looks at how the programs use memory and is slow, a
  // tenth of the rounds; a fifth for Windows, whose every run starts a program under Wine.
  const int rounds = std::getenv("D88_TEST_WRAPPER") != nullptr ? 30 : kDryRunRounds;
  for (int round = 0; round < rounds; ++round) {
    DiskBuilder disk(12);
    disk.writeRun(2, 1, pattern(8 * 16 * 256, round));
    const int entries = pick(1, 12);
    for (int i = 0; i < entries; ++i) {
      const std::string& name =
          names[static_cast<std::size_t>(pick(0, static_cast<int>(names.size()) - 1))];
      switch (pick(0, 5)) {
        case 0:
          disk.entry(i, entryAt(name, 30, 1, 100));  // unreadable: no such track
          break;
        case 1:
          disk.entry(i, entryAt(name, 2, 1, 0));  // empty
          break;
        case 2:
          disk.entry(i, entryAt(name, 11, 16, 600));  // runs off the disk: short
          break;
        default:
          disk.entry(i, entryAt(name, pick(2, 9), pick(1, 16), pick(1, 2000)));
          break;
      }
    }
    TempFile image(disk.build());
    std::vector<std::string> args;
    const bool keep = pick(0, 1) == 0;
    if (keep) {
      args.push_back("-k");
    }
    if (pick(0, 2) == 0) {
      args.push_back("-u");
    }
    args.push_back("-C");
    args.push_back("out");
    args.push_back(image.path());
    for (int k = pick(0, 3) == 0 ? pick(1, 2) : 0; k > 0; --k) {
      args.push_back(
          patterns[static_cast<std::size_t>(pick(0, static_cast<int>(patterns.size()) - 1))]);
    }
    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "-n");
    std::string what;
    for (const std::string& arg : args) {
      what += " '" + arg + "'";
    }

    ScratchDir fresh;
    const RunResult dry = cp(dryArgs, fresh.path());
    EXPECT_TRUE(fresh.entries().empty()) << what;
    const RunResult real = cp(args, fresh.path());
    EXPECT_EQ(withoutHostNames(dry.out), real.out) << what;
    EXPECT_EQ(dry.err, real.err) << what;
    EXPECT_EQ(dry.status, real.status) << what;
    if (!keep) {
      continue;
    }
    // Into a directory that holds what the first run wrote, a directory and a file of the
    // disk's names; the second run keeps them.
    const std::string out = fresh.path() + "/out";
    d88test::makeDirectory(out);  // unless the first run made it
    ASSERT_EQ(fresh.entries().at("out"), "<dir>");
    d88test::makeDirectory(out + "/SUB");
    ASSERT_TRUE(d88build::writeFile(out + "/KEEP", pattern(3, 3)));
    const auto before = d88test::listDirectory(out);
    const RunResult dryAgain = cp(dryArgs, fresh.path());
    EXPECT_EQ(d88test::listDirectory(out), before) << what;
    const RunResult again = cp(args, fresh.path());
    EXPECT_EQ(withoutHostNames(dryAgain.out), again.out) << what;
    EXPECT_EQ(dryAgain.err, again.err) << what;
    EXPECT_EQ(dryAgain.status, again.status) << what;
  }
}

}  // namespace
