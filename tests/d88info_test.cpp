// SPDX-License-Identifier: MIT
// Runs the real d88info on images made by the image builder and checks its exact output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88info_test.h"
#include "tests/run_program.h"

namespace {

// What the programs say of a disk that holds neither FAT nor a directory of the run file system.
const std::string kNoFileSystem =
    "no file system this program knows: no FAT boot sector or media byte agrees with the disk's "
    "records, and the run file system's directory (the 16 sectors of track 1) is missing or short";

using d88build::Bytes;
using d88build::DirectoryEntry;
using d88build::DiskBuilder;
using d88build::entryAt;
using d88build::ImageBuilder;
using d88build::Sector;
using d88build::standardTrack;
using d88build::TempFile;
using d88infotest::kDirectoryFailed;
using d88infotest::kOpenFailed;
using d88infotest::kTools;
using d88infotest::ToolRun;
using d88test::RunResult;
using d88test::ScratchDir;

// On Windows, which drops a trailing dot, "." and ".." are written as "_" and "._"; elsewhere they
// name directories, where no file can be written.
#ifdef _WIN32
constexpr bool kDotNamesAreDirectories = false;
#else
constexpr bool kDotNamesAreDirectories = true;
#endif

RunResult info(const std::vector<std::string>& args) {
  ScratchDir dir;
  RunResult r = d88test::runProgram(D88INFO_PATH, "d88info", args, dir.path());
  EXPECT_TRUE(dir.entries().empty()) << "d88info wrote a file";
  return r;
}

TEST(D88info, ListsEveryImageOfTheFile) {
  ImageBuilder first;
  first.name("GAME DISK A").mediaType(0x00).track(0, standardTrack(0)).track(1, standardTrack(1));
  first.writeProtected(true);
  ImageBuilder second;
  second.name("SIXTEEN-BYTES-AB").mediaType(0x10).track(5, standardTrack(5));
  second.trackOffset(6, 0xFFFFFF);  // past the size field: not usable, so not counted
  ImageBuilder third;
  third.name("ESC\x1b[31m").mediaType(0x20);
  ImageBuilder fourth;
  fourth.mediaType(0x42);
  TempFile file(d88build::concat({first.build(), second.build(), third.build(), fourth.build()}));
  const RunResult r = info({file.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "IMAGE  NAME              MEDIA   WP        SIZE  TRACKS  FS\n"
            "    0  GAME DISK A       00 2D   10        9392       2  runs\n"
            "    1  SIXTEEN-BYTES-AB  10 2DD  00        5040       1  -\n"
            "    2  ESC\\x1B[31m       20 2HD  00         688       0  -\n"
            "    3                    42      00         688       0  -\n");
}

// Zero padding after a file's last image reads to the reader as more images, of size field 0;
// the programs count only the images before it, and -c says the padding once.
TEST(D88info, PaddingAfterTheLastImageIsNoImage) {
  const Bytes disk = ImageBuilder().name("ONLY").track(0, standardTrack(0)).build();
  TempFile file(d88build::concat({disk, Bytes(2000, 0)}));
  const RunResult table = info({file.path()});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out,
            "IMAGE  NAME              MEDIA   WP        SIZE  TRACKS  FS\n"
            "    0  ONLY              00 2D   00        5040       1  -\n");
  const RunResult check = info({"-c", file.path()});
  EXPECT_EQ(check.out,
            "image 0: " + kNoFileSystem + "\n" +
                "image 0: the file goes on for 2000 bytes after it, which belong to no image\n"
                "2 problems found\n");
  const std::string bad = "bad image index '1': the file holds 1 image (0 to 0)\n";
  EXPECT_EQ(info({"-i", "1", "-f", file.path()}).err, "d88info: " + bad);
  ScratchDir dir;
  EXPECT_EQ(d88test::runProgram(D88CP_PATH, "d88cp", {"-i", "1", file.path()}, dir.path()).err,
            "d88cp: " + bad);
}

TEST(D88info, ListsTheSectorIdsOfNamedTracksInFileOrder) {
  std::vector<Sector> track = standardTrack(3, 0, 1, 3);
  std::swap(track[0], track[2]);
  track[1].n = 2;
  ImageBuilder builder;
  builder.track(3, track).track(163, standardTrack(163, 0, 9, 9));
  const Bytes second = ImageBuilder().track(7, standardTrack(7)).build();
  TempFile file(d88build::concat({builder.build(), second}));
  const RunResult r = info({file.path(), "3", "7", "163", "003"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "track 3: 3 sectors\n"
            "     C   H   R   N\n"
            "    01  01  03  01\n"
            "    01  01  02  02\n"
            "    01  01  01  01\n"
            "track 7: not in the image\n"  // only the second image has it
            "track 163: 1 sectors\n"
            "     C   H   R   N\n"
            "    51  01  09  01\n"
            "track 3: 3 sectors\n"
            "     C   H   R   N\n"
            "    01  01  03  01\n"
            "    01  01  02  02\n"
            "    01  01  01  01\n");
}

TEST(D88info, NoArgumentPrintsUsageNamingTheProgramAsInvoked) {
  ScratchDir dir;
  const std::string program = d88test::programNamed(D88INFO_PATH, dir.path(), "info");
  const RunResult r = d88test::runProgram(program, "./info", {}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Usage: ./info [-i INDEX] IMAGE [TRACK...]\n"
            "       ./info [-i INDEX] [-F runs|fat] -f IMAGE\n"
            "       ./info [-i INDEX] [-F runs|fat] -c IMAGE\n"
            "       ./info [-i INDEX] --map IMAGE\n");
}

TEST(D88info, FailuresHaveAMessageAndStatusOne) {
  TempFile good(ImageBuilder().track(0, standardTrack(0)).build());
  Bytes shortBytes = ImageBuilder().build();
  shortBytes.resize(600);
  TempFile shortFile(shortBytes);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string goodPath = good.path();
  const std::string shortPath = shortFile.path();
  const Case cases[] = {
      {{"/nonexistent/x.d88"},
       "d88info: cannot open '/nonexistent/x.d88': No such file or directory\n"},
      {{shortPath}, "d88info: '" + shortPath + "' holds no disk image\n"},
      {{shortPath, "1"}, "d88info: '" + shortPath + "' holds no disk image\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = info(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  for (const std::string bad : {"164", "x", "", "1x", " 1", "+1", "99999999999999999999"}) {
    const RunResult r = info({goodPath, "0", bad});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.out, "") << bad;  // nothing is listed before the arguments are checked
    EXPECT_EQ(r.err, "d88info: bad track index '" + bad + "': give a number from 0 to 163\n");
  }
}

// ---------------------------------------------------------------------------------------------
// Usage

TEST(D88info, UsageErrorsHaveAMessageAndStatusOne) {
  DiskBuilder disk(4);
  disk.addFile("ONE", Bytes(10, 1));
  TempFile two(d88build::concat({disk.build(), disk.build()}));
  const std::string path = two.path();
  const std::string tryHelp = "Try 'd88info --help' for more information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-i", "2", path}, "d88info: bad image index '2': the file holds 2 images (0 to 1)\n"},
      {{"-i", "x", path}, "d88info: bad image index 'x': the file holds 2 images (0 to 1)\n"},
      {{"--image=-1", path}, "d88info: bad image index '-1': the file holds 2 images (0 to 1)\n"},
      {{"-f", path, "1"}, "d88info: track numbers go with none of -f, -c and --map\n" + tryHelp},
      {{"-c", path, "1"}, "d88info: track numbers go with none of -f, -c and --map\n" + tryHelp},
      {{"--map", path, "1"}, "d88info: track numbers go with none of -f, -c and --map\n" + tryHelp},
      {{"-f", "-c", path}, "d88info: give only one of -f, -c and --map\n" + tryHelp},
      {{"--map", "-f", path}, "d88info: give only one of -f, -c and --map\n" + tryHelp},
      {{"-x", path}, "d88info: unknown option '-x'\n" + tryHelp},
      {{"--fils", path}, "d88info: unknown option '--fils'\n" + tryHelp},
      {{path, "-1"}, "d88info: unknown option '-1'\n" + tryHelp},
      {{path, "-i"}, "d88info: option '-i' needs a value\n" + tryHelp},
      // A long option may be shortened to a beginning that is no other option's.
      {{"--fi=1", path}, "d88info: option '--fi=1' takes no value\n" + tryHelp},
      {{path, "--im"}, "d88info: option '--im' needs a value\n" + tryHelp},
  };
  for (const Case& c : cases) {
    const RunResult r = info(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

// The map: each sector by track with what holds it, a short or missing one marked whatever
// holds it, the tracks up to the last a file's run reaches; status 2 when a sector is damaged.
TEST(D88info, MapShowsWhatHoldsEachSector) {
  const std::string legend = "s system  d directory  . free  x short  - missing\n";
  const std::string top =
      "TRACK  SECTORS 1 TO 16\n    0  ssssssssssssssss\n"
      "    1  dddddddddddddddd\n";
  DiskBuilder damaged(4);
  damaged.addFile("A", Bytes(300, 1));                           // 2:1-2
  const DirectoryEntry b = damaged.addFile("B", Bytes(600, 2));  // 2:3-5
  const DirectoryEntry c = damaged.addFile("C", Bytes(100, 3));  // 2:6
  damaged.dropSector(b.track, b.sector + 1);
  damaged.shortenSector(c.track, c.sector, 50);
  damaged.entry(3, entryAt("FAR", 5, 16, 300));  // 5:16 and 6:1, past the image's 4 tracks
  DiskBuilder sound(3);
  sound.addFile("ONE.TXT", Bytes(10, 1));
  sound.addFile("TWO.TXT", Bytes(700, 2));
  struct Case {
    Bytes image;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {damaged.build(), 2,
       top +
           "    2  001-1x..........\n    3  ................\n    4  ----------------\n"
           "    5  ----------------\n    6  ----------------\n" +
           legend + "0  A\n1  B\n2  C\n3  FAR\n"},
      {sound.build(), 0, top + "    2  0111............\n" + legend + "0  ONE.TXT\n1  TWO.TXT\n"},
  };
  for (const Case& k : cases) {
    TempFile file(k.image);
    const RunResult r = info({"--map", file.path()});
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.err, "");
    // Written to a pipe: no colour.
    EXPECT_EQ(r.out, k.out);
  }
}

TEST(D88info, HelpAndVersionGoToStandardOutput) {
  ScratchDir dir;
  const std::string program = d88test::programNamed(D88INFO_PATH, dir.path(), "d88info");
  RunResult r = d88test::runProgram(program, "./d88info", {"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: ./d88info [-i INDEX] IMAGE [TRACK...]\n", 0), 0u);
  for (const char* option : {"-f, --files", "-c, --check", "--map", "-i, --image INDEX",
                             "-F, --fs runs|fat", "-h, --help", "--version"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(d88test::runProgram(program, "./d88info", {"-h"}, dir.path()).out, r.out);
  r = info({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("d88info ") + D88_VERSION + "\n");
}

// --help and --version that can't be written say so, and fail.
TEST(D88info, HelpAndVersionReportAFailedWrite) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "needs /dev/full";
  }
  d88test::RunOptions full;
  full.stdoutPath = "/dev/full";
  for (const char* option : {"--help", "-h", "--version"}) {
    ScratchDir dir;
    const RunResult r = d88test::runProgram(D88INFO_PATH, "d88info", {option}, dir.path(), full);
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "d88info: cannot write to standard output: No space left on device\n")
        << option;
  }
}

// ---------------------------------------------------------------------------------------------
// Opening: the three tools alike

// A failing disk (every read of the image failing with EIO, injected with strace) is a read
// error, with its reason, not a file that holds no image.
TEST(ImageOpen, AReadErrorBeforeAnyImageIsReportedAsOne) {
  const std::string strace = d88test::findProgram("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "needs strace to inject read errors";
  }
  DiskBuilder disk(4);
  disk.addFile("ONE", Bytes(10, 1));
  TempFile image(disk.build());
  const std::string path = image.path();
  for (const ToolRun& tool : kTools) {
    std::vector<std::string> args = tool.options;
    args.push_back(path);
    // The first read(2) of the image fails, and every one after it.
    ScratchDir dir;
    RunResult r;
    if (!d88test::runWithReadErrorAt(strace, tool.program, args, path, -1, 0, dir.path(), &r)) {
      GTEST_SKIP() << "strace can't trace programs here";
    }
    EXPECT_EQ(r.status, 1) << tool.name;
    EXPECT_EQ(r.out, "") << tool.name;
    EXPECT_EQ(r.err,
              std::string(tool.name) == "d88extract"
                  ? "d88extract: cannot read the directory: Input/output error\n" + kDirectoryFailed
                  : std::string(tool.name) + ": cannot read '" + path + "': Input/output error\n");
    EXPECT_TRUE(dir.entries().empty()) << tool.name;
  }
}

// A file given by mistake is said not to be a D88 image, with the tests it fails, whatever view
// was asked for, by d88info and d88cp alike; a damaged image still shows.
TEST(D88info, FileThatIsNoD88ImageIsSaidToBeNone) {
  std::string text;
  while (text.size() < 3000) {
    text += "# A README of some other project\n\nIt has many lines of plain text in it.\n";
  }
  Bytes random = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01};
  std::mt19937 generator(7);
  while (random.size() < 50 * 1024) {
    random.push_back(static_cast<std::uint8_t>(generator()));
  }
  const Bytes textBytes(text.begin(), text.end());
  TempFile textFile(textBytes);
  TempFile randomFile(random);
  TempFile empty(Bytes{});
  EXPECT_EQ(info({empty.path()}).err,
            "d88info: '" + std::string(empty.path()) + "' holds no disk image\n");
  // The reasons, in the header's own numbers: the size field at 28, the media byte at 27, track
  // 0's entry at 32.
  auto reasons = [](const Bytes& b) {
    auto le32 = [&](std::size_t at) {
      unsigned long value = 0;
      for (std::size_t k = 4; k-- > 0;) {
        value = value << 8 | b[at + k];
      }
      return std::to_string(value);
    };
    char media[3];
    std::snprintf(media, sizeof media, "%02X", b[27]);
    return "is not a D88 image: its size field " + le32(28) + " is more than twice the file's " +
           std::to_string(b.size()) + " bytes; its media byte " + media +
           " is no drive's (00 2D, 10 2DD, 20 2HD, 30 1D, 40 1DD); its first track entry (track "
           "0) is " +
           le32(32) +
           ", not 688, where the header ends; no track's first record header is sane (a sector "
           "count of 1 or more, a size code of 0 to 8 and the data size it means)\n";
  };
  for (const TempFile* file : {&textFile, &randomFile}) {
    const std::string path = file->path();
    const std::string why = reasons(file == &textFile ? textBytes : random);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path}, {path, "1"}, {"-f", path}, {"-c", path}}) {
      const RunResult r = info(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "d88info: '" + path + "' " + why);
    }
    ScratchDir dir;
    const RunResult copied = d88test::runProgram(D88CP_PATH, "d88cp", {path}, dir.path());
    EXPECT_EQ(copied.status, 1);
    EXPECT_EQ(copied.err, "d88cp: '" + path + "' " + why);
    EXPECT_TRUE(dir.entries().empty());
  }
  // An unformatted disk, its track table empty, is a D88 image all the same; so is a damaged one
  // whose header is all wrong (a size field past 4 GB, a media byte no drive has, entries that
  // point anywhere) but one track of which starts as a track does.
  TempFile blank(ImageBuilder().name("BLANK").build());
  EXPECT_EQ(info({blank.path()}).status, 0);
  ImageBuilder hostile;
  hostile.track(4, standardTrack(4)).trackOffset(1, 16).trackOffset(7, 0x7FFFFFF0u);
  hostile.sizeField(0xFFFFFFFFu).mediaType(0x42);
  TempFile hostileFile(hostile.build());
  for (const char* path : {DAMAGED_PATH, hostileFile.path()}) {
    const RunResult shown = info({path});
    EXPECT_EQ(shown.status, 0) << path;
    EXPECT_EQ(shown.err, "") << path;
    EXPECT_EQ(shown.out.rfind("IMAGE  NAME", 0), 0u) << path;
    EXPECT_EQ(info({"-c", path}).status, 2) << path;
  }
}

// An image is shown whenever something of it can be read, however odd: here the directory
// track's entry points into the header (its first record is the header's last 16 bytes, as in
// the 672-byte headers some tools write), and the extractor reads the directory and the file all
// the same.
TEST(D88info, ImageWhoseDirectoryStartsInTheHeaderIsShown) {
  std::vector<Sector> directory = standardTrack(1);
  directory[0].data = d88build::entryBytes(entryAt("INSIDE", 1, 16, 200));
  directory[0].data.resize(256, 0);
  directory[15].data = d88build::pattern(256, 5);
  Bytes records;
  for (const Sector& sector : directory) {
    const Bytes record = d88build::sectorRecord(sector);
    records.insert(records.end(), record.begin(), record.end());
  }
  ImageBuilder builder;
  builder.rawTrack(-1, Bytes(records.begin() + 16, records.end())).trackOffset(1, 672);
  for (int i = 0; i < 16; ++i) {
    builder.headerByte(672 + i, records[static_cast<std::size_t>(i)]);
  }
  TempFile file(builder.build());

  ScratchDir dir;
  const RunResult extracted =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {file.path()}, dir.path());
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  const Bytes inside = d88build::pattern(256, 5);
  EXPECT_EQ(dir.entries().at("INSIDE"), std::string(inside.begin(), inside.begin() + 200));

  RunResult r = info({file.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Tracks 1 and 161 are present: entry 161 is the record's sector count, 16.
  EXPECT_EQ(r.out,
            "IMAGE  NAME              MEDIA   WP        SIZE  TRACKS  FS\n"
            "    0                    00 2D   00        5024       2  runs\n");
  r = info({"-f", file.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
            "  0  INSIDE            86/12/24   01  10    200  ok\n"
            "1 entries, 200 bytes: 1 ok, 0 short, 0 unreadable, 0 empty, 0 replaced\n");
  r = info({"-c", file.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "image 0: the header holds 672 bytes (160 track entries, the first track at 0x2A0), as "
            "some tools write it: entries 160 to 163 are the first track's first record\n"
            // Sectors 2 to 16 hold the builder's fill, not empty slots.
            "image 0: directory slot 8 is in use after slot 1, which ends the directory: no "
            "extraction lists it, and the writers refuse the disk\n"
            "2 problems found\n");
}

// ---------------------------------------------------------------------------------------------
// -f: the directory and the fate of each file

// The files view's last lines for "." and ESC\x1B[2J, which differ by system.
#ifdef _WIN32
// "." is written as "_" there, and control bytes as '_'.
const char kDotAndEscapeFates[] =
    "  8  .                 86/12/24   02  05     20  ok as _\n"
    "  9  ESC\\x1B[2J        86/12/24   02  06     20  ok as ESC_[2J\n"
    "10 entries, 3018 bytes: 6 ok, 2 short, 1 unreadable, 1 empty, 1 replaced\n";
#else
const char kDotAndEscapeFates[] =
    "  8  .                 86/12/24   02  05     20  ok, no host name\n"
    "  9  ESC\\x1B[2J        86/12/24   02  06     20  ok\n"
    "10 entries, 3018 bytes: 6 ok, 2 short, 1 unreadable, 1 empty, 1 replaced, 1 without a host "
    "name\n";
#endif

TEST(D88info, FilesViewGivesEachFileItsFate) {
  DiskBuilder disk(8);
  disk.entry(0, entryAt("GOOD", 2, 1, 300));
  disk.entry(1, entryAt("SAVE/GAME", 2, 3, 10));
  disk.entry(2, entryAt("BROKEN", 3, 1, 1024)).dropSector(3, 2);
  disk.entry(3, entryAt("SHORT", 4, 1, 1024)).shortenSector(4, 3, 100);
  disk.entry(4, entryAt("NOWHERE", 9, 1, 100));
  disk.entry(5, entryAt("EMPTY", 2, 1, 0));
  disk.entry(6, entryAt("SAME", 2, 1, 500));
  disk.entry(7, entryAt("SAME", 2, 4, 20));
  disk.entry(8, entryAt(".", 2, 5, 20));
  disk.entry(9, entryAt("ESC\x1b[2J", 2, 6, 20));
  TempFile file(disk.build());
  const RunResult r = info({"-f", file.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  const std::string common =
      "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
      "  0  GOOD              86/12/24   02  01    300  ok\n"
      "  1  SAVE/GAME         86/12/24   02  03     10  ok as SAVE_GAME\n"
      "  2  BROKEN            86/12/24   03  01   1024  short 256\n"
      "  3  SHORT             86/12/24   04  01   1024  short 612\n"
      "  4  NOWHERE           86/12/24   09  01    100  unreadable\n"
      "  5  EMPTY             86/12/24   02  01      0  empty\n"
      "  6  SAME              86/12/24   02  01    500  ok, replaced by 7\n"
      "  7  SAME              86/12/24   02  04     20  ok\n";
  EXPECT_EQ(r.out, common + kDotAndEscapeFates);
}

// What the files view adds for the stored name A:ソ: on Windows, which takes no ':' in a name, the
// host name with "_" in its place.
#ifdef _WIN32
const char kColonAs[] = " as A_\x83\x5C";
#else
const char kColonAs[] = "";
#endif

// The files view shows a host name where it is more than the stored name decoded, in the bytes it
// shows the disk's names in: on Windows, where host names are Unicode, the Shift_JIS.
TEST(D88info, FilesViewShowsHostNamesInTheListingsBytes) {
  DiskBuilder disk(4);
  disk.addFile("\x95\x5C.TXT", Bytes(30, 1));  // 表.TXT
  disk.addFile("A:\x83\x5C", Bytes(20, 2));    // A:ソ
  TempFile file(disk.build());
  const RunResult r = info({"-f", file.path()});
  EXPECT_EQ(r.status, 0);
  const std::string colonAs = kColonAs;
  EXPECT_EQ(r.out,
            "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
            "  0  \x95\x5C.TXT            86/12/24   02  01     30  ok\n"
            "  1  A:\x83\x5C              86/12/24   02  02     20  ok" +
                colonAs +
                "\n"
                "2 entries, 50 bytes: 2 ok, 0 short, 0 unreadable, 0 empty, 0 replaced\n");
}

// A name that no file can have in a directory is never written, by the extractor or anyone: its
// files neither replace each other nor count as whole.
TEST(D88info, FilesWithoutAHostNameAreNeitherReplacedNorWhole) {
  struct Case {
    std::string name;
    std::string reason;  // why the extractor can't write it
  };
  std::vector<Case> cases = {
      {"", "No such file or directory"},
  };
  if (kDotNamesAreDirectories) {
    cases.insert(cases.end(), {{".", "Is a directory"}, {"..", "Is a directory"}});
  }
  for (const Case& c : cases) {
    DiskBuilder disk(4);
    disk.entry(0, entryAt(c.name, 2, 1, 10));
    disk.entry(1, entryAt(c.name, 2, 2, 20));
    TempFile file(disk.build());
    const RunResult r = info({"-f", file.path()});
    std::string padded = c.name;
    padded.resize(16, ' ');
    EXPECT_EQ(
        r.out,
        "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
        "  0  " +
            padded +
            "  86/12/24   02  01     10  ok, no host name\n"
            "  1  " +
            padded +
            "  86/12/24   02  02     20  ok, no host name\n"
            "2 entries, 30 bytes: 2 ok, 0 short, 0 unreadable, 0 empty, 0 replaced, 2 without a "
            "host name\n")
        << "'" << c.name << "'";
    EXPECT_EQ(r.status, 2) << "'" << c.name << "'";
    ScratchDir dir;
    const RunResult x =
        d88test::runProgram(D88EXTRACT_PATH, "d88extract", {file.path()}, dir.path());
    const std::string message = "d88extract: cannot write '" + c.name + "': " + c.reason + "\n";
    EXPECT_EQ(x.err, message + message);
    EXPECT_EQ(x.status, 1);
    EXPECT_TRUE(dir.entries().empty());
  }
}

// A later entry of the same name takes the host file only when it is written: one that is empty or
// can't be read leaves the earlier file as it is.
TEST(D88info, LaterEntryThatIsNeverWrittenReplacesNothing) {
  struct Case {
    const char* what;
    DirectoryEntry later;
    std::string lines;  // the later entry's line and the summary
    int status;
    std::string check;  // what -c finds
  };
  const Case cases[] = {
      {"empty", entryAt("ONE", 2, 3, 0),
       "  1  ONE               86/12/24   02  03      0  empty\n"
       "2 entries, 300 bytes: 1 ok, 0 short, 0 unreadable, 1 empty, 0 replaced\n",
       0, "no problems found\n"},
      {"unreadable", entryAt("ONE", 9, 1, 10),
       "  1  ONE               86/12/24   09  01     10  unreadable\n"
       "2 entries, 310 bytes: 1 ok, 0 short, 1 unreadable, 0 empty, 0 replaced\n",
       2, "image 0 file 1 'ONE': unreadable\n1 problem found\n"},
  };
  for (const Case& c : cases) {
    DiskBuilder disk(4);
    disk.addFile("ONE", d88build::pattern(300, 1));
    disk.entry(1, c.later);
    TempFile file(disk.build());
    const RunResult r = info({"-f", file.path()});
    EXPECT_EQ(r.out,
              "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
              "  0  ONE               86/12/24   02  01    300  ok\n" +
                  c.lines)
        << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    const RunResult check = info({"-c", file.path()});
    EXPECT_EQ(check.out, c.check) << c.what;
    EXPECT_EQ(check.status, c.status) << c.what;
    ScratchDir dir;
    d88test::runProgram(D88EXTRACT_PATH, "d88extract", {file.path()}, dir.path());
    EXPECT_EQ(
        dir.entries(),
        (std::map<std::string, std::string>{{"ONE", d88test::asString(d88build::pattern(300, 1))}}))
        << c.what;
  }
}

// The listing shows a stamp's three bytes as the disk holds them, a day or not, and the check
// names each file a later one of its name replaces, in the words of the listing.
TEST(D88info, FilesViewShowsStampsThatAreNoDayAndWhatReplacesWhat) {
  DiskBuilder disk(6);
  const std::uint8_t dates[][3] = {{0xff, 0x13, 0x45}, {0x00, 0x00, 0x00}, {0x99, 0x02, 0x30}};
  for (int k = 0; k < 3; ++k) {
    d88build::DirectoryEntry e = disk.addFile("SAME", d88build::pattern(20, k));
    for (int b = 0; b < 3; ++b) {
      e.date[b] = dates[k][b];
    }
    disk.entry(k, e);
  }
  TempFile file(disk.build());
  const RunResult listed = info({"-f", file.path()});
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.status, 2);
  EXPECT_EQ(listed.out,
            "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
            "  0  SAME              ff/13/45   02  01     20  ok, replaced by 1\n"
            "  1  SAME              00/00/00   02  02     20  ok, replaced by 2\n"
            "  2  SAME              99/02/30   02  03     20  ok\n"
            "3 entries, 60 bytes: 3 ok, 0 short, 0 unreadable, 0 empty, 2 replaced\n");
  const RunResult checked = info({"-c", file.path()});
  EXPECT_EQ(checked.status, 2);
  EXPECT_EQ(checked.out,
            "image 0 file 0 'SAME': ok, replaced by 1\n"
            "image 0 file 1 'SAME': ok, replaced by 2\n"
            "2 problems found\n");
}

TEST(D88info, FilesViewOfASoundDiskIsStatusZero) {
  DiskBuilder disk(6);
  disk.addFile("ONE", Bytes(300, 1));
  disk.addFile("EMPTY", Bytes());
  TempFile file(disk.build());
  const RunResult r = info({"--files", file.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
            "  0  ONE               86/12/24   02  01    300  ok\n"
            "  1  EMPTY             86/12/24   02  03      0  empty\n"
            "2 entries, 300 bytes: 1 ok, 0 short, 0 unreadable, 1 empty, 0 replaced\n");

  DiskBuilder broken(4);
  broken.addFile("ONE", Bytes(300, 1));
  broken.dropSector(1, 9);
  TempFile brokenFile(broken.build());
  const RunResult b = info({"-f", brokenFile.path()});
  EXPECT_EQ(b.status, 2);
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(b.err, "d88info: image 0 holds " + kNoFileSystem + "\n");
}

// A read error of the image (injected into the real read(2) calls with strace) is a file that
// can't be read, status 1, never a damaged image: of the directory, or of a file's sectors.
TEST(D88info, FilesViewUnderAReadErrorIsStatusOne) {
  const std::string strace = d88test::findProgram("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "needs strace to inject read errors";
  }
  // Gaps of 300,000 bytes, more than the reader's stream buffer, put the directory, the first
  // sector of FIRST and the tracks after it into reads of their own; SECOND, first in the
  // directory, is read before the failure.
  DiskBuilder disk(6);
  disk.writeRun(4, 1, d88build::pattern(10, 2)).entry(0, entryAt("SECOND", 4, 1, 10));
  disk.writeRun(2, 16, d88build::pattern(512, 1)).entry(1, entryAt("FIRST", 2, 16, 512));
  const long gap = 300000;
  disk.gapBefore(1, gap).gapBefore(2, gap).gapBefore(3, gap);
  TempFile image(disk.build());
  const long track1 = 688 + gap;  // the header, a gap, then tracks of 16 records of 272 bytes
  const long directory = track1 + 8 * 272;
  const long firstSector = track1 + 16 * 272 + gap + 15 * 272;
  const std::string path = image.path();
  struct Case {
    const char* what;
    long after;
    long offset;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"the directory", 0, directory, "",
       "d88info: cannot read '" + path + "': Input/output error\n"},
      {"a file's sector", directory, firstSector,
       "  #  NAME              DATE      TRK SEC  BYTES  FATE\n"
       "  0  SECOND            86/12/24   04  01     10  ok\n"
       "  1  FIRST             86/12/24   02  10    512  read error: Input/output error\n"
       "2 entries, 522 bytes: 1 ok, 0 short, 0 unreadable, 0 empty, 0 replaced, 1 read errors\n",
       "d88info: cannot read all of '" + path + "'\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r;
    if (!d88test::runWithReadErrorAt(strace, D88INFO_PATH, {"-f", path}, path, c.after, c.offset,
                                     dir.path(), &r)) {
      GTEST_SKIP() << "strace can't trace programs here";
    }
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
  }
}

// -i chooses the image that the files and tracks views look at.
TEST(D88info, ImageIndexChoosesTheImage) {
  DiskBuilder a(4);
  a.addFile("FIRST", Bytes(10, 1));
  DiskBuilder b(4);
  b.addFile("SECOND", Bytes(20, 2));
  ImageBuilder c;
  c.track(7, standardTrack(7, 0, 1, 2));
  TempFile file(d88build::concat({a.build(), b.build(), c.build()}));
  RunResult r = info({"-i", "1", "-f", file.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  0  SECOND "), std::string::npos) << r.out;
  r = info({file.path(), "--image", "2", "7"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "track 7: 2 sectors\n"
            "     C   H   R   N\n"
            "    03  01  01  01\n"
            "    03  01  02  01\n");
}

// The fates are those of the extractor's own reads: on random damaged disks, every file the
// extractor writes is what -f said of it, and nothing else is written.
TEST(D88info, FatesAgreeWithWhatTheExtractorWrites) {
  std::mt19937 random(20261222);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const char* names[] = {"A", "B", "C", "D/E", "LONG-NAME.DAT"};
  auto bytes = [&](int size) {
    Bytes data(static_cast<std::size_t>(size));
    for (std::uint8_t& byte : data) {
      byte = static_cast<std::uint8_t>(pick(1, 255));  // never 0, so zeros show a break
    }
    return data;
  };
  for (int round = 0; round < 40; ++round) {
    DiskBuilder disk(10);
    disk.writeRun(2, 1, bytes(8 * 16 * 256));  // tracks 2 to 9 hold no zero byte
    const int entries = pick(1, 12);
    for (int i = 0; i < entries; ++i) {
      const int track = pick(0, 4) == 0 ? pick(2, 15) : pick(2, 8);
      const int sector = pick(0, 6) == 0 ? pick(0, 20) : pick(1, 16);
      const int size = pick(0, 5) == 0 ? 0 : pick(1, 3000);
      disk.entry(i, entryAt(names[pick(0, 4)], track, sector, size));
    }
    for (int k = pick(0, 4); k > 0; --k) {
      if (pick(0, 1) == 0) {
        disk.dropSector(pick(2, 9), pick(1, 16));
      } else {
        disk.shortenSector(pick(2, 9), pick(1, 16), pick(0, 255));
      }
    }
    TempFile image(disk.build());
    const RunResult listing = info({"-f", image.path()});
    ASSERT_NE(listing.status, 1) << listing.err;

    // What -f says becomes of each host name: the last entry written under it.
    struct Expected {
      int size = 0;
      int arrived = -1;  // -1: every byte
    };
    std::map<std::string, Expected> expected;
    bool sound = true;
    std::istringstream lines(listing.out);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line) && line.size() > 49 && line[3] == ' ') {
      const std::string name =
          line.substr(5, 16).erase(line.substr(5, 16).find_last_not_of(' ') + 1);
      const int size = std::stoi(line.substr(42, 5));
      std::string fate = line.substr(49);
      std::string host = name;
      const std::size_t as = fate.find(" as ");
      if (as != std::string::npos) {
        host = fate.substr(as + 4, fate.find(',', as) - as - 4);
      }
      if (fate.rfind("ok", 0) == 0) {
        expected[host] = Expected{size, -1};
      } else if (fate.rfind("short ", 0) == 0) {
        expected[host] = Expected{size, std::stoi(fate.substr(6))};
      }
      sound = sound && (fate == "ok" || fate == "empty" || fate.rfind("ok as ", 0) == 0) &&
              fate.find("replaced") == std::string::npos;
    }
    EXPECT_EQ(listing.status, sound ? 0 : 2) << listing.out;

    ScratchDir dir;
    const RunResult run =
        d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, dir.path());
    const auto files = dir.entries();
    EXPECT_EQ(files.size(), expected.size()) << listing.out;
    for (const auto& [host, want] : expected) {
      ASSERT_EQ(files.count(host), 1u) << host << "\n" << listing.out;
      const std::string& got = files.at(host);
      EXPECT_EQ(got.size(), static_cast<std::size_t>(want.size)) << host;
      if (want.arrived >= 0) {
        ASSERT_LT(want.arrived, want.size) << host;
        EXPECT_EQ(got.find_first_not_of('\0', static_cast<std::size_t>(want.arrived)),
                  std::string::npos)
            << host << ": not all zeros from " << want.arrived << " on";
        EXPECT_NE(got[static_cast<std::size_t>(want.arrived) - 1], '\0') << host;
      } else {
        EXPECT_EQ(got.find('\0'), std::string::npos) << host << " has zeros: it is not whole";
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// -c: the soundness check

// A disk that is sound but for what each case adds: tracks 0 to 3 of the file system, with one
// file, and further tracks from 10 on for the cases.
ImageBuilder soundDisk() {
  DiskBuilder disk(4);
  disk.addFile("FILE", Bytes(300, 7));
  return disk.image();
}

// The image with the 672-byte header some tools write: the 688-byte header's last four track
// entries (all 0 here) left out, and every offset and the size field 16 bytes less.
Bytes withShortHeader(const ImageBuilder& builder) {
  Bytes b = builder.build();
  b.erase(b.begin() + 672, b.begin() + 688);
  for (int at = 28; at < 672; at += 4) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      value = value << 8 | b[static_cast<std::size_t>(at + i)];
    }
    if (value != 0) {
      value -= 16;
    }
    for (int i = 0; i < 4; ++i) {
      b[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  return b;
}

std::vector<Sector> trackWith(int track, const std::function<void(std::vector<Sector>&)>& change) {
  std::vector<Sector> sectors = standardTrack(track);
  change(sectors);
  return sectors;
}

TEST(D88info, CheckOfASoundFileFindsNothing) {
  TempFile file(d88build::concat({soundDisk().build(), soundDisk().build()}));
  const RunResult r = info({"-c", file.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "no problems found\n");
  const RunResult sample = info({"--check", SAMPLE_PATH});
  EXPECT_EQ(sample.status, 0);
  EXPECT_EQ(sample.out, "no problems found\n");
}

TEST(D88info, CheckFindsEachKindOfProblem) {
  const std::uint32_t end = static_cast<std::uint32_t>(soundDisk().build().size());  // track 10
  struct Case {
    const char* what;
    std::function<Bytes()> image;
    std::string findings;  // the lines before the closing one
  };
  const Case cases[] = {
      {"an image that runs past the end of the file",
       [] {
         Bytes b = soundDisk().build();
         b.resize(b.size() - 100);
         return b;
       },
       "image 0: size field 18096 runs 100 bytes past the end of the file\n"
       "image 0 track 3 record 15: runs past the end of the file\n"},
      {"bytes after the last image",
       [] {
         return d88build::concat({soundDisk().build(), Bytes(100, 0xE5)});
       },
       "image 0: the file goes on for 100 bytes after it, which belong to no image\n"},
      // A header after the last image whose size field is below its own 688 bytes is no image:
      // it, and what follows, are bytes after the last one, said once.
      {"junk after the last image whose size field is smaller than a header",
       [] {
         return d88build::concat(
             {soundDisk().build(), ImageBuilder().sizeField(600).build(), Bytes(88, 0)});
       },
       "image 0: the file goes on for 776 bytes after it, which belong to no image\n"},
      {"zero padding after the last image, which the scan finds again and again",
       [] {
         return d88build::concat({soundDisk().build(), ImageBuilder().sizeField(0).build()});
       },
       "image 0: the file goes on for 688 bytes after it, which belong to no image\n"},
      {"a header of 672 bytes", [] { return withShortHeader(soundDisk()); },
       "image 0: the header holds 672 bytes (160 track entries, the first track at 0x2A0), as "
       "some tools write it: entries 160 to 163 are the first track's first record\n"},
      {"a track entry into the header",
       [] { return soundDisk().trackOffset(20, 0).trackOffset(21, 32).build(); }, ""},
      {"a track entry past the image",
       [&] { return soundDisk().trackOffset(20, end + 16).build(); },
       "image 0 track 20: offset 18112 lies past the image's size field 18096, so the track is "
       "not read\n"},
      {"a track entry past the file",
       [&] { return soundDisk().sizeField(end + 5000).trackOffset(20, end + 10).build(); },
       "image 0: size field 23096 runs 5000 bytes past the end of the file\n"
       "image 0 track 20: offset 18106 lies past the end of the file\n"},
      {"two entries for one track",
       [] { return soundDisk().trackOffset(20, 688 + 16 * 272).build(); },
       "image 0 track 20: same offset as track 1: the two are one track\n"},
      {"tracks that overlap",
       [] { return soundDisk().trackOffset(20, 688 + 16 * 272 + 272).build(); },
       "image 0 track 20: starts at record 1 of track 1: the two overlap\n"},
      {"a track that runs into another",
       [] {
         std::vector<Sector> lead = {standardTrack(6)[0]};
         lead[0].count = 2;  // its second record is track 5's first
         return soundDisk().track(6, lead).track(5, standardTrack(5)).build();
       },
       "image 0 track 6 record 1: is record 0 of track 5: the two run together from here\n"},
      // Track 20 starts at track 3's record 2, so its walk ends two records after track 3's did:
      // those two, which no other track reaches, are checked as track 20's.
      {"a track that goes on past where the other's walk ended",
       [] {
         Bytes junk;
         for (int r : {17, 18}) {
           Sector s = standardTrack(3)[0];
           s.r = static_cast<std::uint8_t>(r);
           s.data.resize(128);
           const Bytes record = d88build::sectorRecord(s);
           junk.insert(junk.end(), record.begin(), record.end());
         }
         return soundDisk()
             .rawTrack(-1, junk)
             .trackOffset(20, 688 + 3 * 16 * 272 + 2 * 272)
             .build();
       },
       "image 0 track 20 record 14: 128 data bytes, but size code 1 means 256\n"
       "image 0 track 20 record 15: 128 data bytes, but size code 1 means 256\n"
       "image 0 track 20: starts at record 2 of track 3: the two overlap\n"},
      {"a directory slot in use after the slot that ends the directory",
       [] {
         DiskBuilder disk(4);
         disk.addFile("FILE", Bytes(300, 7));
         disk.entry(2, entryAt("HIDDEN", 2, 3, 10));
         return disk.build();
       },
       "image 0: directory slot 2 is in use after slot 1, which ends the directory: no "
       "extraction lists it, and the writers refuse the disk\n"},
      {"sector counts that disagree",
       [] {
         return soundDisk()
             .track(10, trackWith(10, [](std::vector<Sector>& s) { s[3].count = 15; }))
             .build();
       },
       "image 0 track 10 record 3: sector count 15, but record 0 says 16\n"},
      {"a sector count of 0",
       [] {
         return soundDisk()
             .track(10, trackWith(10, [](std::vector<Sector>& s) { s[5].count = 0; }))
             .build();
       },
       "image 0 track 10 record 5: sector count 0: no sector from here on is found\n"},
      {"a data size that is not the size code's",
       [] {
         return soundDisk()
             .track(10, trackWith(10,
                                  [](std::vector<Sector>& s) {
                                    s[2].data.resize(128);
                                    s[9].n = 12;
                                  }))
             .build();
       },
       "image 0 track 10 record 2: 128 data bytes, but size code 1 means 256\n"
       "image 0 track 10 record 9: size code 12 means more bytes than a record holds\n"},
      {"a duplicate sector ID",
       [] {
         return soundDisk()
             .track(10, trackWith(10, [](std::vector<Sector>& s) { s[7].r = 2; }))
             .build();
       },
       "image 0 track 10 record 7: same ID (05 00 02 01) as record 1; only the first is read\n"},
      {"a file that won't come out whole",
       [] {
         DiskBuilder disk(4);
         disk.addFile("BROKEN", Bytes(600, 1));
         disk.addFile("GONE", Bytes(0, 1));
         disk.entry(2, entryAt("NOWHERE", 9, 1, 10));
         disk.dropSector(2, 2);
         return disk.build();
       },
       "image 0 file 0 'BROKEN': short 256\n"
       "image 0 file 2 'NOWHERE': unreadable\n"},
  };
  for (const Case& c : cases) {
    TempFile file(c.image());
    const RunResult r = info({"-c", file.path()});
    EXPECT_EQ(r.err, "") << c.what;
    if (c.findings.empty()) {
      // Records read from inside the header are garbage: only the first line is certain.
      EXPECT_EQ(r.status, 2) << c.what;
      EXPECT_EQ(r.out.rfind("image 0 track 21: offset 32 points into the 688-byte header\n", 0), 0u)
          << c.what << "\n"
          << r.out;
      continue;
    }
    const int count = static_cast<int>(std::count(c.findings.begin(), c.findings.end(), '\n'));
    EXPECT_EQ(r.out, c.findings + std::to_string(count) +
                         (count == 1 ? " problem found\n" : " problems found\n"))
        << c.what;
    EXPECT_EQ(r.status, 2) << c.what;
  }
}

// A track of 65,535 records that are all wrong shows a bounded number of lines, and counts all.
TEST(D88info, CheckOfAHostileTrackStaysReadable) {
  std::vector<Sector> track;
  Sector s;
  s.count = 65535;
  s.data.resize(3);
  track.assign(20000, s);
  TempFile file(soundDisk().track(10, track).build());
  const RunResult r = info({"-c", file.path()});
  EXPECT_EQ(r.status, 2);
  const int lines = static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n'));
  EXPECT_EQ(lines, 16 + 1 + 1) << r.out.substr(0, 2000);
  // Each record but the first has two findings (its size, its ID), and the file ends before the
  // track's 65,535 records: 1 + 2 * 19,999 + 1, of which 16 are shown.
  EXPECT_NE(r.out.find("image 0 track 10: 39984 more findings\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n40000 problems found\n"), std::string::npos);
}

// 64 chained images, each a header and one record whose data covers the next image's header, so
// that every entry of every image leads into one track of 65,535 records. Each record is checked
// once: the track that reaches it first reports it, and every other entry says whose records it
// starts in.
TEST(D88info, CheckOfTracksThatAllLeadIntoOneWalksItOnce) {
  std::vector<Bytes> images;
  for (int k = 0; k < 63; ++k) {
    Sector bridge;
    bridge.r = static_cast<std::uint8_t>(k);
    bridge.n = 0;
    bridge.count = 65535;
    bridge.data.assign(688, 0);  // the next image's header
    const Bytes record = d88build::sectorRecord(bridge);
    ImageBuilder builder;
    builder.rawTrack(-1, Bytes(record.begin(), record.begin() + 16));
    for (int t = 0; t < 164; ++t) {
      builder.trackOffset(t, 688);
    }
    images.push_back(builder.build());
  }
  std::vector<Sector> track;
  for (int i = 0; i < 65535 - 63; ++i) {
    Sector s;
    s.c = static_cast<std::uint8_t>(i >> 8);
    s.h = 1;
    s.r = static_cast<std::uint8_t>(i);
    s.n = 0;
    s.count = 65535;
    track.push_back(s);
  }
  ImageBuilder last;
  last.track(0, track);
  for (int t = 1; t < 164; ++t) {
    last.trackOffset(t, 688);
  }
  images.push_back(last.build());
  TempFile file(d88build::concat(images));

  std::string want;
  auto sameOffsets = [&](int k) {
    for (int t = 1; t < 164; ++t) {
      want += "image " + std::to_string(k) + " track " + std::to_string(t) +
              ": same offset as track 0: the two are one track\n";
    }
  };
  for (int i = 0; i < 16; ++i) {
    want += "image 0 track 0 record " + std::to_string(i) +
            ": 688 data bytes, but size code 0 means 128\n";
  }
  // The other 47 bridges, and the 65,472 records of no data.
  want += "image 0 track 0: 65519 more findings\n";
  sameOffsets(0);
  want += "image 0: " + kNoFileSystem + "\n";
  for (int k = 1; k < 64; ++k) {
    want += "image " + std::to_string(k) + " track 0: starts at record " + std::to_string(k) +
            " of image 0 track 0: the two overlap\n";
    sameOffsets(k);
  }
  want += std::to_string(65535 + 163 + 1 + 63 * 164) + " problems found\n";
  const RunResult r = info({"-c", file.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out == want) << r.out.substr(0, 3000);
}

// The reader reaches 64 images: of a file of 70, d88info says that only those can be read, and
// takes what follows for the images it is, not for bytes of no image.
TEST(D88info, FileOfMoreImagesThanCanBeReadSaysSo) {
  std::vector<Bytes> images;
  for (int k = 0; k < 70; ++k) {
    images.push_back(ImageBuilder().name("DISK " + std::to_string(k)).build());
  }
  TempFile seventy(d88build::concat(images));
  images.resize(64);
  images.push_back(Bytes(600, 0));  // not a whole header
  TempFile sixtyFour(d88build::concat(images));
  const std::string path = seventy.path();

  RunResult r = info({path});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n   63  DISK 63           00 2D   00         688       0  -\n"
                       "(the file goes on with more images: only the first 64 can be read)\n"),
            std::string::npos)
      << r.out;
  r = info({"-c", path});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "image 0: " + kNoFileSystem + "\n" +
                "image 63: the file goes on with more images: only the first 64 can be read\n"
                "2 problems found\n");
  r = info({"-i", "64", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "d88info: bad image index '64': only the first 64 images of the file can be read "
            "(0 to 63)\n");

  // 64 images and then less than a header: those bytes are of no image, as before.
  r = info({"-c", sixtyFour.path()});
  EXPECT_EQ(r.out,
            "image 0: " + kNoFileSystem + "\n" +
                "image 63: the file goes on for 600 bytes after it, which belong to no image\n"
                "2 problems found\n");
  r = info({"-i", "64", sixtyFour.path()});
  EXPECT_EQ(r.err, "d88info: bad image index '64': the file holds 64 images (0 to 63)\n");
  EXPECT_EQ(info({sixtyFour.path()}).out.find("(the file"), std::string::npos);
}

}  // namespace
