// SPDX-License-Identifier: MIT
// Runs the real d88extract on images made by the image builder, in a fresh scratch directory, and
// checks its exit status, the exact bytes it prints and the files it leaves.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88extract_test.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88build::DirectoryEntry;
using d88build::DiskBuilder;
using d88build::entryAt;
using d88build::pattern;
using d88build::TempFile;
using d88extracttest::extract;
using d88extracttest::Extraction;
using d88extracttest::kDirectoryFailed;
using d88extracttest::kOpenFailed;
using d88extracttest::runInNamespace;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;

// ---------------------------------------------------------------------------------------------
// Files and their listing

TEST(D88extract, ExtractsAFileThatCrossesFromHeadZeroToHeadOne) {
  DiskBuilder disk(8);
  const Bytes game = pattern(768, 1);
  disk.writeRun(4, 15, game).entry(0, entryAt("GAME", 4, 15, 0x0300));
  const Extraction e = extract(disk.build());
  EXPECT_EQ(e.run.status, 0);
  EXPECT_EQ(e.run.err, "");
  EXPECT_EQ(e.run.out, "GAME             86/12/24 TRK:04 SEC:0F SIZE:0300\n");
  ASSERT_EQ(e.files.size(), 1u);
  EXPECT_EQ(e.files.at("GAME"), asString(game));
}

TEST(D88extract, ExtractsAFileThatCrossesToTheNextCylinderAndTakesOnlyItsSize) {
  DiskBuilder disk(8);
  const Bytes data = pattern(600, 2);
  Bytes tail = pattern(768, 3);  // what follows the file in its last sector is not part of it
  disk.writeRun(2, 16, tail).writeRun(2, 16, data);
  DirectoryEntry e = entryAt("RUN", 2, 16, 600);
  e.date[0] = 0x01;
  e.date[1] = 0xAB;
  e.date[2] = 0xF0;
  disk.entry(0, e);
  const Extraction x = extract(disk.build());
  EXPECT_EQ(x.run.status, 0);
  EXPECT_EQ(x.run.out, "RUN              01/ab/f0 TRK:02 SEC:10 SIZE:0258\n");
  EXPECT_EQ(x.files.at("RUN"), asString(data));

  // Head 1 on to head 0 of the next cylinder.
  DiskBuilder next(8);
  next.writeRun(3, 16, data).entry(0, entryAt("NEXT", 3, 16, 600));
  const Extraction y = extract(next.build());
  EXPECT_EQ(y.run.out, "NEXT             86/12/24 TRK:03 SEC:10 SIZE:0258\n");
  EXPECT_EQ(y.files.at("NEXT"), asString(data));
}

TEST(D88extract, LargestFileSpansManyTracks) {
  DiskBuilder disk(40);
  const Bytes big = pattern(0xFFFF, 4);
  disk.addFile("BIG", big);
  const Extraction e = extract(disk.build());
  EXPECT_EQ(e.run.status, 0);
  EXPECT_EQ(e.run.out, "BIG              86/12/24 TRK:02 SEC:01 SIZE:FFFF\n");
  EXPECT_EQ(e.files.at("BIG"), asString(big));
}

TEST(D88extract, WalksTheDirectoryInOrderUntilModeZero) {
  DiskBuilder disk(10);
  disk.addFile("FIRST", pattern(10, 5));
  DirectoryEntry odd = disk.addFile("ODDMODE", pattern(300, 6));
  odd.mode = 0xFF;  // any non-zero mode counts as in use
  disk.entry(1, odd);
  DirectoryEntry three = disk.addFile("THIRD", pattern(20, 7));
  three.mode = 0x80;
  disk.entry(2, three);
  DirectoryEntry end = disk.addFile("AFTEREND", pattern(20, 8));
  end.mode = 0;
  disk.entry(3, end);
  disk.addFile("HIDDEN", pattern(20, 9));  // after the end marker: never reached
  const Extraction e = extract(disk.build());
  EXPECT_EQ(e.run.status, 0);
  EXPECT_EQ(e.run.out,
            "FIRST            86/12/24 TRK:02 SEC:01 SIZE:000A\n"
            "ODDMODE          86/12/24 TRK:02 SEC:02 SIZE:012C\n"
            "THIRD            86/12/24 TRK:02 SEC:04 SIZE:0014\n");
  EXPECT_EQ(e.files.size(), 3u);
  EXPECT_EQ(e.files.at("ODDMODE"), asString(pattern(300, 6)));
}

TEST(D88extract, FirstEntryModeZeroExtractsNothing) {
  DiskBuilder disk(4);
  DirectoryEntry e = disk.addFile("NOTHING", pattern(10, 1));
  e.mode = 0;
  disk.entry(0, e);
  const Extraction x = extract(disk.build());
  EXPECT_EQ(x.run.status, 0);
  EXPECT_EQ(x.run.out, "");
  EXPECT_EQ(x.run.err, "");
  EXPECT_TRUE(x.files.empty());
}

TEST(D88extract, AllEntriesInUseNeedNoEndMarker) {
  DiskBuilder disk(20);
  std::string expected;
  for (int i = 0; i < 128; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%03d", i);
    const DirectoryEntry e = disk.addFile(name, pattern(static_cast<std::size_t>(i + 1), i));
    char line[64];
    std::snprintf(line, sizeof line, "%-16s 86/12/24 TRK:%02X SEC:%02X SIZE:%04X\n", name, e.track,
                  e.sector, i + 1);
    expected += line;
  }
  const Extraction x = extract(disk.build());
  EXPECT_EQ(x.run.status, 0);
  EXPECT_EQ(x.run.out, expected);
  ASSERT_EQ(x.files.size(), 128u);
  EXPECT_EQ(x.files.at("F127"), asString(pattern(128, 127)));
}

struct HostFileCase {
  std::string stored;  // the entry's 16 name bytes, or fewer ended by 0x0D
  std::string host;    // the file it lands in (on Windows as UTF-8)
  std::string listed;  // the listing's first 17 bytes
};

// The names whose host files differ by system, after those alike everywhere.
#ifdef _WIN32
const HostFileCase kHostFileCasesOfTheSystem[] = {
    // Decoded from Shift_JIS: the names Windows stores are Unicode.
    {"\x83\x51\x81\x5B\x83\x80", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
     "\x83\x51\x81\x5B\x83\x80           "},
    {"TAB\tNAME", "TAB_NAME", "TAB\tNAME         "},
    {"A\\B:C", "A_B_C", "A\\B:C            "},
};
#else
const HostFileCase kHostFileCasesOfTheSystem[] = {
    {"\x83\x51\x81\x5B\x83\x80", "\x83\x51\x81\x5B\x83\x80",
     "\x83\x51\x81\x5B\x83\x80           "},  // Shift_JIS passes unchanged
    {"TAB\tNAME", "TAB\tNAME", "TAB\tNAME         "},
    {"A\\B:C", "A\\B:C", "A\\B:C            "},
};
#endif

TEST(D88extract, NamesAndTheHostFilesTheyBecome) {
  using Case = HostFileCase;
  std::vector<Case> cases = {
      {"SIXTEEN-BYTES.AB", "SIXTEEN-BYTES.AB", "SIXTEEN-BYTES.AB "},
      {"A/B", "A_B", "A/B              "},
      {"/ETC/PASSWD", "_ETC_PASSWD", "/ETC/PASSWD      "},
      {"../UP", ".._UP", "../UP            "},
      {std::string("AB\0CD", 5), "AB", "AB               "},
  };
  cases.insert(cases.end(), std::begin(kHostFileCasesOfTheSystem),
               std::end(kHostFileCasesOfTheSystem));
  for (const Case& c : cases) {
    DiskBuilder disk(4);
    const Bytes data = pattern(100, 1);
    disk.addFile(c.stored, data);
    const Extraction x = extract(disk.build());
    EXPECT_EQ(x.run.status, 0) << c.host;
    EXPECT_EQ(x.run.out.substr(0, 17), c.listed) << c.host;
    ASSERT_EQ(x.files.size(), 1u) << c.host;
    EXPECT_EQ(x.files.begin()->first, c.host);
    EXPECT_EQ(x.files.begin()->second, asString(data));
  }
}

TEST(D88extract, LaterFileOfTheSameNameReplacesTheEarlier) {
  DiskBuilder disk(4);
  disk.addFile("SAME", pattern(500, 1));
  disk.addFile("SAME", pattern(20, 2));
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/SAME", pattern(5000, 3)));  // already there
  const Extraction x = extract(disk.build(), dir);
  EXPECT_EQ(x.run.status, 0);
  EXPECT_EQ(x.run.out,
            "SAME             86/12/24 TRK:02 SEC:01 SIZE:01F4\n"
            "SAME             86/12/24 TRK:02 SEC:03 SIZE:0014\n");
  EXPECT_EQ(x.files.at("SAME"), asString(pattern(20, 2)));
}

// ---------------------------------------------------------------------------------------------
// Files whose sectors can't be read

TEST(D88extract, UnreadableFilesArePassedOverSilently) {
  DiskBuilder disk(8);
  disk.entry(0, entryAt("EMPTY", 2, 1, 0));         // size 0
  disk.entry(1, entryAt("NOSECTOR", 2, 5, 100));    // first sector missing
  disk.entry(2, entryAt("NOTRACK", 9, 1, 100));     // track absent from the image
  disk.entry(3, entryAt("SHORTFIRST", 2, 6, 300));  // first sector holds less than asked
  disk.entry(4, entryAt("BADSECTOR", 2, 17, 100));  // no sector 17
  disk.entry(5, entryAt("OK", 2, 1, 4));
  disk.writeRun(2, 1, pattern(4, 1)).dropSector(2, 5).shortenSector(2, 6, 200);
  const Extraction x = extract(disk.build());
  EXPECT_EQ(x.run.status, 0);
  EXPECT_EQ(x.run.err, "");
  EXPECT_EQ(x.run.out, "OK               86/12/24 TRK:02 SEC:01 SIZE:0004\n");
  ASSERT_EQ(x.files.size(), 1u);
  EXPECT_EQ(x.files.at("OK"), asString(pattern(4, 1)));
}

// A run that breaks off after its first sector still gives a file of the full size; past the
// break it holds zeros, never the bytes of the file extracted before it.
TEST(D88extract, RunThatBreaksOffIsWrittenInFullWithZerosPastTheBreak) {
  DiskBuilder disk(8);
  const Bytes before = Bytes(1024, 0xAA);
  disk.addFile("BEFORE", before);  // track 2, sectors 1 to 4
  const Bytes broken = pattern(1024, 2);
  disk.writeRun(3, 1, broken).entry(1, entryAt("BROKEN", 3, 1, 1024));
  disk.dropSector(3, 2);
  const Bytes shortened = pattern(1024, 3);
  disk.writeRun(4, 1, shortened).entry(2, entryAt("SHORT", 4, 1, 1024));
  disk.shortenSector(4, 3, 100);  // the run ends at a sector holding 100 bytes
  const Extraction x = extract(disk.build());
  EXPECT_EQ(x.run.status, 0);
  EXPECT_EQ(x.run.out,
            "BEFORE           86/12/24 TRK:02 SEC:01 SIZE:0400\n"
            "BROKEN           86/12/24 TRK:03 SEC:01 SIZE:0400\n"
            "SHORT            86/12/24 TRK:04 SEC:01 SIZE:0400\n");
  std::string expected = asString(broken).substr(0, 256) + std::string(768, '\0');
  EXPECT_EQ(x.files.at("BROKEN"), expected);
  std::string expectedShort = asString(shortened).substr(0, 612) + std::string(1024 - 612, '\0');
  EXPECT_EQ(x.files.at("SHORT"), expectedShort);
}

// ---------------------------------------------------------------------------------------------
// The command line, the image file and the directory

TEST(D88extract, NoArgumentPrintsUsageNamingTheProgramAsInvoked) {
  ScratchDir dir;
  const std::string program = d88test::programNamed(D88EXTRACT_PATH, dir.path(), "my-extract");
  const std::size_t before = dir.entries().size();  // the link, where there is one
  const RunResult r = d88test::runProgram(program, "./my-extract", {}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Usage: ./my-extract [d88file]\n");
  EXPECT_EQ(dir.entries().size(), before);
}

TEST(D88extract, OnlyTheFirstArgumentIsUsed) {
  DiskBuilder disk(4);
  disk.addFile("ONE", pattern(10, 1));
  TempFile good(disk.build());
  ScratchDir dir;
  RunResult r =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {good.path(), "/nonexistent"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ONE              86/12/24 TRK:02 SEC:01 SIZE:000A\n");
  ScratchDir other;
  r = d88test::runProgram(D88EXTRACT_PATH, "d88extract", {"/nonexistent", good.path()},
                          other.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kOpenFailed);
  EXPECT_TRUE(other.entries().empty());
}

TEST(D88extract, ImageFileThatCannotBeOpened) {
  ScratchDir dir;
  for (const std::string& path :
       {std::string("/nonexistent/disk.d88"), dir.path() + "/none", dir.path(), std::string(".")}) {
    const RunResult r = d88test::runProgram(D88EXTRACT_PATH, "d88extract", {path}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kOpenFailed);
  }
}

TEST(D88extract, DirectoryThatCannotBeReadWhole) {
  DiskBuilder disk(4);
  disk.addFile("FILE", pattern(10, 1));
  Bytes shortFile = disk.build();
  shortFile.resize(687);  // shorter than one header: no image at all

  DiskBuilder missing(4);
  missing.addFile("FILE", pattern(10, 1));
  missing.dropSector(1, 9);  // sectors 1 to 8 are fine

  DiskBuilder shortSector(4);
  shortSector.addFile("FILE", pattern(10, 1));
  shortSector.shortenSector(1, 16, 255);

  for (const Bytes& image : {shortFile, missing.build(), shortSector.build(), Bytes{}}) {
    const Extraction x = extract(image);
    EXPECT_EQ(x.run.status, 1);
    EXPECT_EQ(x.run.out, "");
    EXPECT_EQ(x.run.err, kDirectoryFailed);
    EXPECT_TRUE(x.files.empty());
  }
}

TEST(D88extract, UsesOnlyTheFirstImageOfTheFile) {
  DiskBuilder a(4);
  a.addFile("FROMFIRST", pattern(10, 1));
  DiskBuilder b(4);
  b.addFile("FROMSECOND", pattern(10, 2));
  const Extraction x = extract(d88build::concat({a.build(), b.build()}));
  EXPECT_EQ(x.run.out, "FROMFIRST        86/12/24 TRK:02 SEC:01 SIZE:000A\n");
  EXPECT_EQ(x.files.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Host files that can't be written

struct UnwritableCase {
  std::string name;     // as stored
  std::string host;     // the host name, where a directory of that name is made first
  std::string message;  // empty: the name is written
};

// The names whose host files differ by system, after the empty one, which fails everywhere.
#ifdef _WIN32
const UnwritableCase kUnwritableCasesOfTheSystem[] = {
    // Windows would drop a trailing dot: "." and ".." are written as "_" and "._".
    {".", "", ""},
    {"..", "", ""},
    {"TAKEN", "TAKEN", "d88extract: cannot write 'TAKEN': Is a directory\n"},
    {"C\x01\x1b[2J", "C__[2J", "d88extract: cannot write 'C__[2J': Is a directory\n"},
};
#else
const UnwritableCase kUnwritableCasesOfTheSystem[] = {
    {".", "", "d88extract: cannot write '.': Is a directory\n"},
    {"..", "", "d88extract: cannot write '..': Is a directory\n"},
    {"TAKEN", "TAKEN", "d88extract: cannot write 'TAKEN': Is a directory\n"},
    {"C\x01\x1b[2J", "C\x01\x1b[2J", "d88extract: cannot write 'C\\x01\\x1B[2J': Is a directory\n"},
};
#endif

// Each bad host file gets a message and no listing line; the walk goes on, and the run ends with
// status 1 so that the failure is not reported as success.
TEST(D88extract, HostFileThatCannotBeCreatedIsReportedAndFailsTheRun) {
  using Case = UnwritableCase;
  std::vector<Case> cases = {
      {"", "", "d88extract: cannot write '': No such file or directory\n"},
  };
  cases.insert(cases.end(), std::begin(kUnwritableCasesOfTheSystem),
               std::end(kUnwritableCasesOfTheSystem));
  for (const Case& c : cases) {
    DiskBuilder disk(4);
    disk.addFile(c.name, pattern(300, 1));
    disk.addFile("NEXT", pattern(20, 2));
    ScratchDir dir;
    if (!c.host.empty()) {
      ASSERT_TRUE(d88test::makeDirectory(dir.path() + "/" + c.host));
    }
    const Extraction x = extract(disk.build(), dir);
    const std::string next = "NEXT             86/12/24 TRK:02 SEC:03 SIZE:0014\n";
    EXPECT_EQ(x.run.err, c.message);
    EXPECT_EQ(x.files.at("NEXT"), asString(pattern(20, 2)));
    if (c.message.empty()) {
      EXPECT_EQ(x.run.status, 0) << c.name;
      EXPECT_EQ(x.files.size(), 2u) << c.name;
      continue;
    }
    EXPECT_EQ(x.run.status, 1) << c.message;
    EXPECT_EQ(x.run.out, next) << c.message;
    EXPECT_EQ(x.files.size(), c.host.empty() ? 1u : 2u) << c.message;
    if (!c.host.empty()) {
      EXPECT_EQ(x.files.at(c.host), "<dir>");  // never removed
    }
  }
}

// The same on a file system that is really full (a small tmpfs): every file that was there, the
// image among them, survives the failed writes.
TEST(D88extract, FullDiskLosesNoFile) {
  DiskBuilder disk(12);
  disk.addFile("OLD.TXT", pattern(20000, 1));
  disk.addFile("DISK.D88", pattern(20000, 2));
  disk.addFile("NEW.TXT", pattern(100, 3));
  TempFile image(disk.build());
  // In a 64 KiB tmpfs: the image, an old OLD.TXT, and filler that leaves about 8 KiB free, so
  // that NEW.TXT fits and neither 20,000-byte file does.
  const std::string script =
      "set -e; mount -t tmpfs -o size=64k none \"$0\"; cd \"$0\"; cp \"$1\" DISK.D88;"
      " printf 'old contents' > OLD.TXT; free=$(df -k . | awk 'NR==2 {print $4}');"
      " head -c $(( (free - 8) * 1024 )) /dev/zero > FILLER;"
      " status=0; \"$2\" DISK.D88 || status=$?; echo \"status $status\";"
      " cat OLD.TXT; echo; cmp DISK.D88 \"$1\" && echo image intact; ls -a";
  ScratchDir mountPoint;
  RunResult r;
  std::string why;
  if (!runInNamespace(script, {mountPoint.path(), image.path(), D88EXTRACT_PATH}, &r, &why)) {
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(r.err,
            "d88extract: cannot write 'OLD.TXT': No space left on device\n"
            "d88extract: not replacing 'DISK.D88': it is the image being read\n");
  EXPECT_EQ(r.out,
            "NEW.TXT          86/12/24 TRK:0B SEC:0F SIZE:0064\n"
            "status 1\n"
            "old contents\n"
            "image intact\n"
            ".\n..\nDISK.D88\nFILLER\nNEW.TXT\nOLD.TXT\n");
}

// Without /proc/self/fd (an empty tmpfs over the program's own, so that the rest of /proc stays
// for the sanitizers), new files can't be linked into place from an unnamed file: each is written
// through a named temporary file and renamed instead, with the same result.
TEST(D88extract, WithoutProcFdFilesAreRenamedIntoPlace) {
  DiskBuilder disk(8);
  disk.addFile("NEW", pattern(3000, 1));
  disk.addFile("REPLACED", pattern(20, 2));
  disk.addFile("OTHER", pattern(20, 3));
  TempFile image(disk.build());
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/REPLACED", pattern(5, 9)));
  RunResult r;
  std::string why;
  if (!runInNamespace("mount -t tmpfs none /proc/$$/fd && cd \"$0\" && exec \"$1\" \"$2\"",
                      {dir.path(), D88EXTRACT_PATH, image.path()}, &r, &why)) {
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto files = dir.entries();
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("NEW"), asString(pattern(3000, 1)));
  EXPECT_EQ(files.at("REPLACED"), asString(pattern(20, 2)));
  EXPECT_EQ(files.at("OTHER"), asString(pattern(20, 3)));
}

// The image being read, and the file the listing goes to, are never replaced by an entry of the
// same name: each such entry gets a message and no listing line, and the run fails. The image is
// the file itself, also when it is given through a symbolic link of another name.
TEST(D88extract, FilesTheRunUsesAreNeverReplaced) {
  DiskBuilder disk(4);
  disk.addFile("DISK.D88", pattern(10, 1));
  disk.addFile("LISTING", pattern(10, 2));
  disk.addFile("OTHER", pattern(10, 3));
  const Bytes image = disk.build();
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/DISK.D88", image));
  std::size_t entries = 0;
  const std::string given = d88extracttest::imageGivenThroughALink(dir.path(), &entries);
  ASSERT_NE(given, "");
  d88test::RunOptions toListing;
  const std::string listing = dir.path() + "/LISTING";
  toListing.stdoutPath = listing.c_str();
  const RunResult r =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {given}, dir.path(), toListing);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "d88extract: not replacing 'DISK.D88': it is the image being read\n"
            "d88extract: not replacing 'LISTING': it is where standard output goes\n");
  const auto files = dir.entries();
  EXPECT_EQ(files.size(), entries);
  EXPECT_EQ(files.at("DISK.D88"), asString(image));
  EXPECT_EQ(files.at("LISTING"), "OTHER            86/12/24 TRK:02 SEC:03 SIZE:000A\n");
  EXPECT_EQ(files.at("OTHER"), asString(pattern(10, 3)));
}

// Links already in the working directory are replaced by the extracted files, never written
// through: what they point to, outside the directory, stays as it was.
TEST(D88extract, LinksInTheWorkingDirectoryAreReplacedNotWrittenThrough) {
  ScratchDir root;
  const std::string work = root.path() + "/work";
  const std::string precious = root.path() + "/precious";
  const std::string shared = root.path() + "/shared";
  ASSERT_TRUE(d88test::makeDirectory(work));
  ASSERT_TRUE(d88build::writeFile(precious, pattern(40, 9)));
  ASSERT_TRUE(d88build::writeFile(shared, pattern(40, 8)));
  DiskBuilder disk(4);
  // What each link is replaced by.
  const std::map<std::string, int> contents = {{"LINKED", 1}, {"DANGLING", 2}, {"HARD", 3}};
  std::vector<std::string> links;
  ASSERT_TRUE(d88extracttest::makeLinks(work, precious, shared, root.path() + "/nowhere", &links));
  for (const std::string& name : links) {
    disk.addFile(name, pattern(10, contents.at(name)));
  }
  TempFile image(disk.build());
  const RunResult r = d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, work);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto files = d88test::listDirectory(work);
  for (const std::string& name : links) {
    EXPECT_EQ(files.at(name), asString(pattern(10, contents.at(name))));
  }
  const auto around = root.entries();
  EXPECT_EQ(around.size(), 3u);  // work, precious, shared: "nowhere" was not created
  EXPECT_EQ(around.at("precious"), asString(pattern(40, 9)));
  EXPECT_EQ(around.at("shared"), asString(pattern(40, 8)));
}

// `d88extract disk.d88 | head -1`: the reader of the listing is gone, but every file is still
// extracted, and the lost listing is reported instead of the tool being killed half-way.
// On Windows too, where the C library calls it an invalid argument.
TEST(D88extract, ClosedPipeStillExtractsEveryFile) {
  DiskBuilder disk(20);
  for (int i = 0; i < 128; ++i) {
    disk.addFile("F" + std::to_string(i), pattern(10, i));
  }
  TempFile image(disk.build());
  ScratchDir dir;
  d88test::RunOptions closed;
  closed.brokenPipe = true;
  const RunResult r =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, dir.path(), closed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88extract: cannot write the listing: Broken pipe\n");
  EXPECT_EQ(dir.entries().size(), 128u);
}

// A read error of the image (injected into the real read(2) calls with strace) is reported as
// what it is, and never turns into a file padded with zeros or a file passed over in silence.
TEST(D88extract, ReadErrorsAreReportedNotTakenForShortData) {
  const std::string strace = d88test::findProgram("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "needs strace to inject read errors";
  }
  // Gaps of 300,000 bytes, more than the reader's stream buffer, put the directory, the first
  // sector of FIRST and the sectors after its first track into reads of their own. SECOND comes
  // first in the directory, so it is read before any of the failures.
  DiskBuilder disk(6);
  disk.writeRun(4, 1, pattern(10, 2)).entry(0, entryAt("SECOND", 4, 1, 10));
  disk.writeRun(2, 16, pattern(512, 1)).entry(1, entryAt("FIRST", 2, 16, 512));
  const long gap = 300000;
  disk.gapBefore(1, gap).gapBefore(2, gap).gapBefore(3, gap);
  TempFile image(disk.build());
  // Where the records lie: 688-byte header, a gap, then each track of 16 records of 272 bytes.
  const long track1 = 688 + gap;
  const long track2 = track1 + 16 * 272 + gap;
  const long track3 = track2 + 16 * 272 + gap;
  const std::string listSecond = "SECOND           86/12/24 TRK:04 SEC:01 SIZE:000A\n";
  const std::string listFirst = "FIRST            86/12/24 TRK:02 SEC:10 SIZE:0200\n";
  const long directory = track1 + 8 * 272;
  const long firstSector = track2 + 15 * 272;
  struct Case {
    const char* what;
    long after;
    long offset;
    std::string err;
    std::string out;
  };
  const Case cases[] = {
      {"nothing", -1, -1, "", listSecond + listFirst + "files: FIRST SECOND"},
      {"the directory", 0, directory,
       "d88extract: cannot read the directory: Input/output error\n" + kDirectoryFailed, "files:"},
      {"the first sector of a file", directory, firstSector,
       "d88extract: cannot read 'FIRST': Input/output error\n", listSecond + "files: SECOND"},
      {"a later sector of a file", firstSector, track3,
       "d88extract: cannot read 'FIRST': Input/output error\n", listSecond + "files: SECOND"},
  };
  for (const Case& c : cases) {
    RunResult r;
    if (c.offset < 0) {
      ScratchDir dir;
      r = d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, dir.path());
      r.out += "files: FIRST SECOND";  // checked by the listing
    } else {
      ScratchDir dir;
      if (!d88test::runWithReadErrorAt(strace, D88EXTRACT_PATH, {image.path()}, image.path(),
                                       c.after, c.offset, dir.path(), &r)) {
        GTEST_SKIP() << "strace can't trace programs here";
      }
      r.out += "files:";
      for (const auto& [name, contents] : dir.entries()) {
        r.out += " " + name;
      }
    }
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.status, c.offset < 0 ? 0 : 1) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// Hostile images

// Names made of every byte value but the two that end a name (0 and 0x0D): each file lands
// directly in the working directory, as a regular file, under the stored name with '/' replaced,
// and nothing appears beside the working directory.
TEST(D88extract, NamesOfEveryByteValueStayInTheWorkingDirectory) {
  std::vector<std::string> names = {".", "..", "...", "./.", "../..", "\\..\\", "C:X", "/"};
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != 0x0D) {
      bytes += static_cast<char>(b);
    }
  }
  for (std::size_t at = 0; at < bytes.size(); at += 12) {
    names.push_back(bytes.substr(at, 12) + "/..");
  }
  DiskBuilder disk(12);
  for (const std::string& name : names) {
    disk.addFile(name, pattern(10, static_cast<int>(name.size())));
  }
  ScratchDir root;
  const std::string work = root.path() + "/work";
  ASSERT_TRUE(d88test::makeDirectory(work));
  TempFile image(disk.build());
  const RunResult r = d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, work);
  const auto around = root.entries();
  ASSERT_EQ(around.size(), 1u);
  EXPECT_EQ(around.begin()->first, "work");
  const auto files = d88test::listDirectory(work);
  d88extracttest::checkEveryByteValueNames(r, names, files);
}

// Entries may all point at the same sectors, or at the directory itself: each is extracted on its
// own, whatever else points there.
TEST(D88extract, EntriesThatShareTheirSectors) {
  DiskBuilder disk(40);
  const Bytes shared = pattern(0xFFFF, 7);
  disk.writeRun(2, 1, shared);
  for (int i = 0; i < 127; ++i) {
    disk.entry(i, entryAt("S" + std::to_string(i), 2, 1, 0xFFFF));
  }
  disk.entry(127, entryAt("DIRECTORY", 1, 1, 4096));
  const Extraction x = extract(disk.build());
  EXPECT_EQ(x.run.status, 0);
  ASSERT_EQ(x.files.size(), 128u);
  for (int i = 0; i < 127; ++i) {
    ASSERT_EQ(x.files.at("S" + std::to_string(i)), asString(shared)) << i;
  }
  const std::string& directory = x.files.at("DIRECTORY");
  ASSERT_EQ(directory.size(), 4096u);
  EXPECT_EQ(directory.substr(0, 4), std::string("\x01S0\x0D"));
  EXPECT_EQ(directory.substr(127 * 32 + 1, 10), "DIRECTORY\x0D");
}

// ---------------------------------------------------------------------------------------------
// The bundled sample

TEST(Sample, CommittedImagesAreTheGeneratorsOutput) {
  ScratchDir dir;
  const RunResult r =
      d88test::runProgram(MAKE_EXAMPLES_PATH, "make_examples", {dir.path()}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto files = dir.entries();
  for (const char* name : {"sample.d88", "game.d88", "damaged.d88"}) {
    const std::string path = std::string(EXAMPLES_PATH) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << "examples/" << name
                          << " is missing: run make_examples examples to write it";
    std::string bytes;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
      bytes.append(chunk, got);
    }
    std::fclose(f);
    ASSERT_EQ(files.count(name), 1u) << name;
    EXPECT_TRUE(files.at(name) == bytes)
        << "examples/" << name << " differs from what make_examples writes";
  }
}

TEST(Sample, ExtractsItsFourFiles) {
  ScratchDir dir;
  const RunResult r = d88test::runProgram(D88EXTRACT_PATH, "d88extract", {SAMPLE_PATH}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "README.TXT       86/04/01 TRK:02 SEC:01 SIZE:0246\n"
            "CROSSING.BIN     86/04/02 TRK:02 SEC:09 SIZE:1F40\n"
            "SIXTEEN-CHAR.NAM 86/04/03 TRK:04 SEC:0A SIZE:0039\n"
            "SAVE/GAME.DAT    86/04/04 TRK:04 SEC:0B SIZE:0017\n");
  const auto files = dir.entries();
  ASSERT_EQ(files.size(), 4u);
  const std::string& crossing = files.at("CROSSING.BIN");
  ASSERT_EQ(crossing.size(), 8000u);
  for (std::size_t i = 0; i < crossing.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(crossing[i]), i % 251) << i;
  }
  EXPECT_EQ(files.count("SAVE_GAME.DAT"), 1u);
}

}  // namespace
