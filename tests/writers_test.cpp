// SPDX-License-Identifier: MIT
// Runs the real writers (d88format, d88put, d88rm, d88mv) on images made by the image builder and
// checks what they did to the image, and above all what they left alone: every refusal and every
// failure leaves the image file byte for byte, inode and times as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/option_words.h"
#include "tests/writers_test.h"

namespace d88writerstest {

using d88build::ImageBuilder;
using d88build::Sector;

TEST(Writers, WorkedExampleRoundTrips) {
  ScratchDir dir;
  const std::string image = dir.path() + "/disk.d88";
  ASSERT_EQ(run(D88FORMAT_PATH, "d88format", {"-t", "2DD", "-L", "WORK", image}, dir.path()).status,
            0);
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/GAME.BAS", pattern(3000, 1)));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/README.TXT", pattern(40, 2)));
  RunOptions utc;
  utc.environment = {{"TZ", "UTC0"}};
  const RunResult put =
      run(D88PUT_PATH, "d88put", {image, dir.path() + "/GAME.BAS", dir.path() + "/README.TXT"},
          dir.path(), utc);
  EXPECT_EQ(put.status, 0) << put.err;
  EXPECT_EQ(put.out.size(), 2 * 50u);
  EXPECT_EQ(put.out.substr(0, 17), "GAME.BAS         ");
  EXPECT_EQ(put.out.substr(26, 24), "TRK:02 SEC:01 SIZE:0BB8\n");
  EXPECT_EQ(put.out.substr(50 + 26), "TRK:02 SEC:0D SIZE:0028\n");
  const RunResult check = run(D88INFO_PATH, "d88info", {"-c", image}, dir.path());
  EXPECT_EQ(check.out, "no problems found\n");
  const auto files = extracted(image);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("GAME.BAS"), d88test::asString(pattern(3000, 1)));
  EXPECT_EQ(files.at("README.TXT"), d88test::asString(pattern(40, 2)));
  EXPECT_EQ(run(D88MV_PATH, "d88mv", {image, "README.TXT", "NOTES"}, dir.path()).status, 0);
  EXPECT_EQ(run(D88RM_PATH, "d88rm", {image, "*.BAS"}, dir.path()).status, 0);
  const auto left = extracted(image);
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(left.at("NOTES"), d88test::asString(pattern(40, 2)));
  EXPECT_EQ(strayFiles(dir.path(), {"disk.d88", "GAME.BAS", "README.TXT"}),
            std::vector<std::string>{});
}

// Every refusal leaves the image as it was, with a message and status 1.
TEST(Writers, RefusalsLeaveTheImageUntouched) {
  DiskBuilder full(80);
  for (int k = 0; k < 128; ++k) {
    full.addFile("F" + std::to_string(k), pattern(10, k));
  }
  DiskBuilder roomFor224(80);
  for (int k = 0; k < 4; ++k) {
    roomFor224.addFile("BIG" + std::to_string(k), pattern(65535, k));
  }
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  const Bytes protectedImage = plain.image().writeProtected(true).build();
  DiskBuilder unsound(80);
  unsound.addFile("GAME.BAS", pattern(300, 1));
  unsound.shortenSector(1, 9, 128);
  // An entry in use in the slot right after the one that ends the directory.
  DiskBuilder hidden(80);
  hidden.addFile("GAME.BAS", pattern(300, 1));
  hidden.entry(2, d88build::entryAt("HIDDEN", 3, 1, 10));
  // A disk of another format: 1024-byte sectors, 8 a track.
  ImageBuilder other;
  for (int t = 0; t < 80; ++t) {
    std::vector<Sector> sectors;
    for (int r = 1; r <= 8; ++r) {
      Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.n = 3;
      s.count = 8;
      s.data.assign(1024, 0xE5);
      sectors.push_back(s);
    }
    other.track(t, sectors);
  }
  // A file that is no D88 image: 50 KB of text, its "size field" and entries 0x78787878.
  const Bytes text(50 * 1024, 'x');
  struct Case {
    const char* what;
    Bytes image;
    const char* program;
    const char* name;
    std::vector<std::string> args;  // after the image's path; "@N" is a host file of N bytes
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a full directory",
       full.build(),
       D88PUT_PATH,
       "d88put",
       {"@1"},
       "d88put: cannot put 'IN': the directory is full (all 128 slots are in use)\n"},
      {"a full disk by one byte",
       roomFor224.build(),
       D88PUT_PATH,
       "d88put",
       {"@57345"},
       "d88put: cannot put 'IN': the disk is full: it needs 225 sectors, the largest free run "
       "has 224\n"},
      {"a name clash",
       plain.build(),
       D88PUT_PATH,
       "d88put",
       {"-N", "GAME.BAS", "@5"},
       "d88put: 'GAME.BAS' is already on the disk; -r replaces it, -k keeps it\n"},
      {"a long name",
       plain.build(),
       D88PUT_PATH,
       "d88put",
       {"-N", "SEVENTEEN-BYTES.X", "@5"},
       "d88put: cannot store the name 'SEVENTEEN-BYTES.X': a name has at most 16 bytes\n"},
      // A name d88cp could not write back under itself is no name to store.
      {"an empty name",
       plain.build(),
       D88PUT_PATH,
       "d88put",
       {"-N", "", "@5"},
       "d88put: cannot store the name '': a name has at least one byte\n"},
      {"the name '.'",
       plain.build(),
       D88PUT_PATH,
       "d88put",
       {"-N", ".", "@5"},
       "d88put: cannot store the name '.': it names a directory on the host, so the file could "
       "not be copied back out under it\n"},
      {"the new name '..'",
       plain.build(),
       D88MV_PATH,
       "d88mv",
       {"GAME.BAS", ".."},
       "d88mv: cannot store the name '..': it names a directory on the host, so the file could "
       "not be copied back out under it\n"},
      {"a control byte",
       plain.build(),
       D88PUT_PATH,
       "d88put",
       {"-N", "A\x1B[2J", "@5"},
       "d88put: cannot store the name 'A\\x1B[2J': it holds the control byte 0x1B\n"},
      {"a new name Shift_JIS lacks, with -u",
       plain.build(),
       D88MV_PATH,
       "d88mv",
       {"-u", "GAME.BAS", "\xF0\x9F\x98\x80"},
       "d88mv: cannot store the name '\xF0\x9F\x98\x80': it does not convert from UTF-8 to "
       "Shift_JIS\n"},
      {"a new name with DEL",
       plain.build(),
       D88MV_PATH,
       "d88mv",
       {"GAME.BAS", "A\x7F"},
       "d88mv: cannot store the name 'A\\x7F': it holds the control byte 0x7F\n"},
      {"65,536 bytes",
       plain.build(),
       D88PUT_PATH,
       "d88put",
       {"@65536"},
       "d88put: cannot put 'IN': a file on the disk has at most 65,535 bytes\n"},
      {"write-protected",
       protectedImage,
       D88RM_PATH,
       "d88rm",
       {"GAME.BAS"},
       "d88rm: image 0 of 'IMAGE' is write-protected; --force writes it all the same\n"},
      {"an unsound directory record",
       unsound.build(),
       D88MV_PATH,
       "d88mv",
       {"GAME.BAS", "X"},
       "d88mv: image 0 track 1 record 9 is not a sound standard sector (ID 0 1 9 1, 256 bytes, "
       "status 0, on its track alone): the directory is not written\n"},
      {"an entry in use one slot past the directory's end",
       hidden.build(),
       D88PUT_PATH,
       "d88put",
       {"@5"},
       "d88put: image 0: directory slot 2 is in use after the slot that ends the directory: a "
       "change would bring it back; nothing is written\n"},
      {"a disk of 1024-byte sectors",
       other.build(),
       D88PUT_PATH,
       "d88put",
       {"@5"},
       "d88put: image 0: the disk has 1024-byte sectors, 8 a track: only disks of the run file "
       "system are written (256-byte sectors numbered 1 to 16, the directory on track 1); "
       "nothing is written\n"},
      {"a disk without track 1",
       ImageBuilder().track(0, d88build::standardTrack(0)).build(),
       D88RM_PATH,
       "d88rm",
       {"GAME.BAS"},
       "d88rm: image 0: track 1, where the directory is, is missing or cut off; nothing is "
       "written\n"},
      {"a file that is no D88 image",
       text,
       D88MV_PATH,
       "d88mv",
       {"A", "B"},
       "d88mv: 'IMAGE' is not a D88 image: its size field 2021161080 is more than twice the "
       "file's 51200 bytes; its media byte 78 is no drive's (00 2D, 10 2DD, 20 2HD, 30 1D, 40 "
       "1DD); its first track entry (track 0) is 2021161080, not 688, where the header ends; no "
       "track's first record header is sane (a sector count of 1 or more, a size code of 0 to 8 "
       "and the data size it means)\n"},
      {"several images without -i",
       d88build::concat({plain.build(), plain.build()}),
       D88PUT_PATH,
       "d88put",
       {"@5"},
       "d88put: 'IMAGE' holds 2 images: name the one to change with -i (0 to 1)\n"},
      {"a NAME that matches nothing",
       plain.build(),
       D88RM_PATH,
       "d88rm",
       {"GAME.BAS", "*.TXT"},
       "d88rm: no file on the disk matches '*.TXT'\n"},
      {"a new name on the disk",
       plain.build(),
       D88MV_PATH,
       "d88mv",
       {"GAME.BAS", "GAME.BAS"},
       "d88mv: 'GAME.BAS' is already on the disk\n"},
      {"an old name not on the disk",
       plain.build(),
       D88MV_PATH,
       "d88mv",
       {"X", "Y"},
       "d88mv: no file on the disk is named 'X'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", c.image));
    std::vector<std::string> args = {"IMAGE"};
    for (const std::string& a : c.args) {
      if (a[0] == '@') {
        ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(std::stoul(a.substr(1)), 3)));
        args.push_back("IN");
      } else {
        args.push_back(a);
      }
    }
    const Snapshot before = snapshot(dir.path() + "/IMAGE");
    const RunResult r = run(c.program, c.name, args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    expectUnchanged(before, dir.path() + "/IMAGE");
    EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "IN"}), std::vector<std::string>{});
  }
}

// --force writes a write-protected image; -i chooses one image of several, and only its bytes
// change.
TEST(Writers, ForceAndImageIndex) {
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  const Bytes first = plain.build();
  const Bytes second = plain.image().writeProtected(true).build();
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", d88build::concat({first, second})));
  const RunResult r =
      run(D88RM_PATH, "d88rm", {"-i", "1", "--force", "IMAGE", "GAME.BAS"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const Bytes after = readBytes(dir.path() + "/IMAGE");
  ASSERT_EQ(after.size(), first.size() + second.size());
  EXPECT_TRUE(Bytes(after.begin(), after.begin() + static_cast<long>(first.size())) == first);
  const long directory = plain.dataOffset(1, 1) + static_cast<long>(first.size());
  EXPECT_EQ(after[static_cast<std::size_t>(directory)], 0);
}

// Padding after a file's one image (zeros where a header would be, which the reader takes for 63
// images of no bytes) is no image: the writers change the image without -i, and keep the padding.
TEST(Writers, PaddingAfterTheOnlyImageNeedsNoIndex) {
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  const Bytes disk = plain.build();
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", d88build::concat({disk, Bytes(4096, 0)})));
  const RunResult removed = run(D88RM_PATH, "d88rm", {"IMAGE", "GAME.BAS"}, dir.path());
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  const Bytes after = readBytes(dir.path() + "/IMAGE");
  ASSERT_EQ(after.size(), disk.size() + 4096);
  EXPECT_TRUE(Bytes(after.begin() + static_cast<long>(disk.size()), after.end()) == Bytes(4096, 0));
  EXPECT_TRUE(extracted(dir.path() + "/IMAGE").empty());
  const RunResult past = run(D88RM_PATH, "d88rm", {"-i", "1", "IMAGE", "X"}, dir.path());
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, "d88rm: bad image index '1': the file holds 1 image (0 to 0)\n");
}

// Two writers started together: both changes land, one after the other (or one says the image is
// busy); neither is ever lost.
TEST(Writers, TwoWritersAtOnceLoseNothing) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", DiskBuilder(80).build()));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/A", pattern(5000, 1)));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/B", pattern(7000, 2)));
    RunResult a;
    RunResult b;
    std::thread first([&] { a = run(D88PUT_PATH, "d88put", {"-q", "IMAGE", "A"}, dir.path()); });
    std::thread second([&] { b = run(D88PUT_PATH, "d88put", {"-q", "IMAGE", "B"}, dir.path()); });
    first.join();
    second.join();
    const auto files = extracted(dir.path() + "/IMAGE");
    for (const auto& [result, name] : {std::pair<RunResult*, const char*>{&a, "A"}, {&b, "B"}}) {
      if (result->status == 0) {
        EXPECT_EQ(files.count(name), 1u) << name << " was said to be put, and is not there";
      } else {
        EXPECT_EQ(result->err,
                  "d88put: 'IMAGE' is busy: another program is changing it; try again\n");
      }
    }
    EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "A", "B"}), std::vector<std::string>{});
  }
}

// The date stamp is the host file's modification day in local time; outside 1980 to 2079 it is
// 00 00 00.
TEST(Writers, TheDateStampIsTheModificationDay) {
  struct Case {
    long long time;
    const char* zone;
    const char* stamp;
  };
  const std::vector<Case> cases = {
      {951867000, "UTC0", "00/02/29"},   // 2000-02-29 23:30 UTC
      {951867000, "JST-9", "00/03/01"},  // the next morning in Tokyo
      {315532800, "UTC0", "80/01/01"},   // 1980-01-01
      {315532799, "UTC0", "00/00/00"},   // a second earlier: 1979
      {1735689599, "UTC0", "24/12/31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.time));
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", DiskBuilder(80).build()));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(10, 1)));
    ASSERT_TRUE(d88test::setFileTime(dir.path() + "/IN", c.time));
    RunOptions zone;
    zone.environment = {{"TZ", c.zone}};
    const RunResult r = run(D88PUT_PATH, "d88put", {"IMAGE", "IN"}, dir.path(), zone);
    EXPECT_EQ(r.out, std::string("IN               ") + c.stamp + " TRK:02 SEC:01 SIZE:000A\n");
  }
}

TEST(Writers, DryRunsChangeNothing) {
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", plain.build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/GAME.BAS", pattern(1000, 2)));
  const Snapshot before = snapshot(dir.path() + "/IMAGE");
  RunOptions utc;
  utc.environment = {{"TZ", "UTC0"}};
  const RunResult put = run(D88PUT_PATH, "d88put", {"-n", "-r", "IMAGE", "GAME.BAS"}, dir.path());
  EXPECT_EQ(put.status, 0) << put.err;
  // The old run is let go first, so the longer file takes it and the sectors after it.
  EXPECT_EQ(put.out.substr(26), "TRK:02 SEC:01 SIZE:03E8 (would replace it, moved)\n");
  const RunResult rm = run(D88RM_PATH, "d88rm", {"-n", "IMAGE", "GAME.BAS"}, dir.path());
  EXPECT_EQ(rm.out, "GAME.BAS         86/12/24 TRK:02 SEC:01 SIZE:012C (would be removed)\n");
  expectUnchanged(before, dir.path() + "/IMAGE");
}

// A dry run of a write-protected image shows the plan, then says the real run needs --force,
// with the real run's status; with --force it is a plain dry run.
TEST(Writers, ADryRunOfAWriteProtectedImageShowsThePlan) {
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;  // after -n and the image's path
    std::string out;
  };
  const std::vector<Case> cases = {
      {D88PUT_PATH,
       "d88put",
       {"IN"},
       "IN               86/12/24 TRK:02 SEC:03 SIZE:000A (would be new)\n"},
      {D88RM_PATH,
       "d88rm",
       {"GAME.BAS"},
       "GAME.BAS         86/12/24 TRK:02 SEC:01 SIZE:012C (would be removed)\n"},
      {D88MV_PATH,
       "d88mv",
       {"GAME.BAS", "NEW.BAS"},
       "NEW.BAS          86/12/24 TRK:02 SEC:01 SIZE:012C (would be renamed)\n"},
  };
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (force ? " --force" : ""));
      ScratchDir dir;
      ASSERT_TRUE(
          d88build::writeFile(dir.path() + "/IMAGE", plain.image().writeProtected(true).build()));
      ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(10, 2)));
      ASSERT_TRUE(d88test::setFileTime(dir.path() + "/IN", 535766400));  // 1986-12-24 UTC
      std::vector<std::string> args = {"-n", "IMAGE"};
      if (force) {
        args.insert(args.begin(), "--force");
      }
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Snapshot before = snapshot(dir.path() + "/IMAGE");
      RunOptions utc;
      utc.environment = {{"TZ", "UTC0"}};
      const RunResult r = run(c.program, c.name, args, dir.path(), utc);
      EXPECT_EQ(r.status, force ? 0 : 1);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(
          r.err,
          force ? ""
                : std::string(c.name) +
                      ": image 0 of 'IMAGE' is write-protected; --force writes it all the same\n");
      expectUnchanged(before, dir.path() + "/IMAGE");
    }
  }
}

// -m takes decimal, or hexadecimal after 0x; a leading 0 is no octal; 0 and past 255 are refused.
TEST(Writers, TheModeIsDecimalOrHex) {
  struct Case {
    const char* mode;
    int stored;  // the mode byte of the new entry, or -1 when refused
  };
  const Case cases[] = {
      {"1", 1},    {"255", 255}, {"010", 10},   {"0x1F", 0x1F}, {"0XfF", 0xFF},
      {"0", -1},   {"256", -1},  {"0x100", -1}, {"0x", -1},     {"", -1},
      {"12x", -1}, {"-1", -1},   {"0x0", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ScratchDir dir;
    const DiskBuilder blank(80);
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", blank.build()));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(10, 1)));
    const Snapshot before = snapshot(dir.path() + "/IMAGE");
    const RunResult r = run(D88PUT_PATH, "d88put", {"-q", "-m", c.mode, "IMAGE", "IN"}, dir.path());
    if (c.stored < 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("d88put: bad mode '") + c.mode +
                           "': give 1 to 255, or 0x01 to 0xFF\nTry 'd88put --help' for more "
                           "information.\n");
      expectUnchanged(before, dir.path() + "/IMAGE");
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes after = readBytes(dir.path() + "/IMAGE");
    const long entry = blank.dataOffset(1, 1);
    ASSERT_GT(after.size(), static_cast<std::size_t>(entry));
    EXPECT_EQ(after[static_cast<std::size_t>(entry)], c.stored);
  }
}

// An option the program does not take is named as given, wherever it stands: after the
// operands (where getopt_long has moved them behind it), inside a word of several letters, or
// after an option's value that looks like an option.
TEST(Writers, AnOptionErrorNamesTheWordGiven) {
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {D88MV_PATH, "d88mv", {"o.d88", "A.TXT", "-xyz"}, "unknown option '-xyz'"},
      {D88MV_PATH, "d88mv", {"o.d88", "-xyz", "A.TXT", "B.TXT"}, "unknown option '-xyz'"},
      {D88FORMAT_PATH, "d88format", {"-xyz", "o.d88"}, "unknown option '-xyz'"},
      {D88PUT_PATH, "d88put", {"o.d88", "-N", "-x", "IN", "-qx"}, "unknown option '-qx'"},
      {D88RM_PATH, "d88rm", {"o.d88", "A.TXT", "-i"}, "option '-i' needs a value"},
      {D88RM_PATH,
       "d88rm",
       {"o.d88", "A.TXT", "--dry-run=1"},
       "option '--dry-run=1' takes no value"},
      {D88PUT_PATH, "d88put", {"o.d88", "IN", "--no-such"}, "unknown option '--no-such'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ScratchDir dir;
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.name) + ": " + c.message + "\nTry '" + c.name +
                         " --help' for more information.\n");
    EXPECT_EQ(dir.entries().size(), 0u);
  }
}

// d88format's disk name: -L (and --name), with -u from UTF-8 to Shift_JIS, at most 16 bytes of
// it; -n says what would be written, refuses what the real run refuses, and writes nothing.
TEST(Writers, FormatLabelsAndDryRun) {
  const std::string sixteen = "\x83\x51\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xbe";
  const std::string eight = "\u30b2\u30fc\u30e0\u30c7\u30a3\u30b9\u30af\u3060";  // ゲームディスクだ
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::string name;  // the 17 name bytes of the made file, or empty when none is made
  };
  const std::string help = "\nTry 'd88format --help' for more information.\n";
  const std::vector<Case> cases = {
      {{"-u", "-L", eight, "NEW"}, 0, "", "", sixteen + '\0'},
      {{"-u", "--name", eight + "\u3088", "NEW"},
       1,
       "",
       "d88format: the disk name '" + eight + "\u3088' is longer than 16 bytes in Shift_JIS" + help,
       ""},
      {{"--label", "SIXTEEN BYTES 16", "NEW"},
       0,
       "",
       "",
       "SIXTEEN BYTES 16" + std::string(1, '\0')},
      {{"-n", "NEW"},
       0,
       "would write 'NEW': 348848 bytes, one 2D disk of 80 tracks, no disk name\n",
       "",
       ""},
      {{"-n", "-t", "2DD", "-w", "-L", "WORK", "NEW"},
       0,
       "would write 'NEW': 697008 bytes, one 2DD disk of 160 tracks, disk name 'WORK', "
       "write-protected\n",
       "",
       ""},
      {{"-n", "IMAGE"}, 1, "", "d88format: 'IMAGE' exists; -f replaces it\n", ""},
      // A directory is refused by the dry run in the words of the real run.
      {{"-f", "."}, 1, "", "d88format: '.' is not a regular file\n", ""},
      {{"-n", "-f", "."}, 1, "", "d88format: '.' is not a regular file\n", ""},
      {{"-n", "-f", "IMAGE"},
       0,
       "would write 'IMAGE': 348848 bytes, one 2D disk of 80 tracks, no disk name\n",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", pattern(100, 1)));
    const Snapshot before = snapshot(dir.path() + "/IMAGE");
    const RunResult r = run(D88FORMAT_PATH, "d88format", c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    expectUnchanged(before, dir.path() + "/IMAGE");
    if (c.name.empty()) {
      EXPECT_EQ(strayFiles(dir.path(), {"IMAGE"}), std::vector<std::string>{});
      continue;
    }
    const Bytes made = readBytes(dir.path() + "/NEW");
    ASSERT_EQ(made.size(), 688u + 80 * 16 * 272);
    EXPECT_EQ(std::string(made.begin(), made.begin() + 17), c.name);
  }
}

// -k keeps the file of that name on the disk, says so, and puts the others; -r replaces it.
TEST(Writers, KeepAndReplace) {
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", plain.build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/GAME.BAS", pattern(100, 2)));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/NEW.TXT", pattern(10, 3)));
  const RunResult keep =
      run(D88PUT_PATH, "d88put", {"-k", "-q", "IMAGE", "GAME.BAS", "NEW.TXT"}, dir.path());
  EXPECT_EQ(keep.status, 0);
  EXPECT_EQ(keep.err, "d88put: keeping 'GAME.BAS': a file of that name is already on the disk\n");
  auto files = extracted(dir.path() + "/IMAGE");
  EXPECT_EQ(files.at("GAME.BAS"), d88test::asString(pattern(300, 1)));
  EXPECT_EQ(files.at("NEW.TXT"), d88test::asString(pattern(10, 3)));
  const RunResult replace = run(D88PUT_PATH, "d88put", {"-r", "IMAGE", "GAME.BAS"}, dir.path());
  EXPECT_EQ(replace.status, 0) << replace.err;
  EXPECT_EQ(replace.out.substr(26), "TRK:02 SEC:01 SIZE:0064\n");  // in place: it fits
  files = extracted(dir.path() + "/IMAGE");
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("GAME.BAS"), d88test::asString(pattern(100, 2)));
}

// What d88put stores comes back out of d88cp as it went in: a '/' as '_', the largest file, a
// name filling the field, and an empty file as an empty file (d88extract writes none for it).
TEST(Writers, WhatIsPutComesBackOutOfD88cp) {
  struct Case {
    const char* name;  // stored with -N
    std::size_t size;
    const char* host;  // what d88cp writes
  };
  const std::vector<Case> cases = {
      {"A/B", 10, "A_B"},
      {"BIG", 65535, "BIG"},
      {"SIXTEEN-BYTES.XY", 1, "SIXTEEN-BYTES.XY"},
      {"EMPTY", 0, "EMPTY"},
  };
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", DiskBuilder(80).build()));
  std::map<std::string, std::string> want;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const Bytes data = pattern(c.size, static_cast<int>(k));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", data));
    const RunResult r = run(D88PUT_PATH, "d88put", {"-q", "-N", c.name, "IMAGE", "IN"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    want[c.host] = d88test::asString(data);
  }
  ScratchDir out;
  const RunResult copied = run(D88CP_PATH, "d88cp", {"-q", dir.path() + "/IMAGE"}, out.path());
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(out.entries(), want);
}

// Where a disk has one name twice, `d88put -r` and d88mv change the entry d88extract leaves
// standing, the last; a name field ended by a 0 byte, or padded with zeros, is found by its name;
// and d88mv -u finds a character by whichever of its codes the disk has (≒ as 87 90, the NEC
// code, where the UTF-8 converts to 81 E0).
TEST(Writers, TheEntryANameFindsIsTheOneD88extractWrites) {
  DiskBuilder twice(8);
  twice.addFile("TWICE", pattern(10, 1));
  twice.addFile("OTHER", pattern(20, 2));
  twice.addFile("TWICE", pattern(30, 3));
  DiskBuilder zeros(8);
  zeros.addFile(std::string("ZERO\0\0\0\0\0\0\0\0\0\0\0\0", 16), pattern(10, 4));
  zeros.addFile(std::string("SHORT\0JUNK.JUNK.", 16), pattern(20, 5));
  DiskBuilder nec(8);
  nec.addFile("\x87\x90.TXT", pattern(10, 6));
  const std::string fresh = d88test::asString(pattern(5, 9));  // the file d88put is given
  struct Case {
    const char* what;
    const DiskBuilder* disk;
    const char* program;
    const char* name;
    std::vector<std::string> args;  // after the image; IN is `fresh`
    long entries;                   // the entries the directory then holds
    std::map<std::string, std::string> files;
  };
  const std::vector<Case> cases = {
      {"put -r of a name held twice",
       &twice,
       D88PUT_PATH,
       "d88put",
       {"-r", "-q", "-N", "TWICE", "IN"},
       3,
       {{"TWICE", fresh}, {"OTHER", d88test::asString(pattern(20, 2))}}},
      {"mv of a name held twice",
       &twice,
       D88MV_PATH,
       "d88mv",
       {"TWICE", "NEW"},
       3,
       {{"TWICE", d88test::asString(pattern(10, 1))},
        {"OTHER", d88test::asString(pattern(20, 2))},
        {"NEW", d88test::asString(pattern(30, 3))}}},
      {"mv of a zero-padded name",
       &zeros,
       D88MV_PATH,
       "d88mv",
       {"ZERO", "Z2"},
       2,
       {{"Z2", d88test::asString(pattern(10, 4))}, {"SHORT", d88test::asString(pattern(20, 5))}}},
      {"put -r of a name ended by 0",
       &zeros,
       D88PUT_PATH,
       "d88put",
       {"-r", "-q", "-N", "SHORT", "IN"},
       2,
       {{"ZERO", d88test::asString(pattern(10, 4))}, {"SHORT", fresh}}},
      {"mv -u of the other code of a character",
       &nec,
       D88MV_PATH,
       "d88mv",
       {"-u", "\xE2\x89\x92.TXT", "X"},
       1,
       {{"X", d88test::asString(pattern(10, 6))}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", c.disk->build()));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(5, 9)));
    std::vector<std::string> args = {"IMAGE"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run(c.program, c.name, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The entry found was changed, and no other added: one listing line a file.
    ScratchDir out;
    const RunResult e = run(D88EXTRACT_PATH, "d88extract", {dir.path() + "/IMAGE"}, out.path());
    EXPECT_EQ(std::count(e.out.begin(), e.out.end(), '\n'), c.entries);
    EXPECT_EQ(out.entries(), c.files);
  }
}

// The names in a listing of d88cp or d88rm: each line's first 16 columns, less their padding.
std::multiset<std::string> listedNames(const std::string& listing) {
  std::multiset<std::string> names;
  for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string name = listing.substr(at, std::min<std::size_t>(16, end - at));
    name.erase(name.find_last_not_of(' ') + 1);
    names.insert(name);
  }
  return names;
}

// A NAME equal to a stored name selects that entry alone, though as a pattern it would match
// others; with -u a NAME names characters, so both codes of ≒ (87 90 and 81 E0) are selected.
// d88cp and d88rm select alike; d88rm -u lists each in UTF-8, as the NAME was typed.
TEST(Writers, NamesSelectTheSameEntriesInD88cpAndD88rm) {
  const std::string nec = "\x87\x90.TXT";
  const std::string jis = "\x81\xE0.TXT";
  DiskBuilder disk(8);
  for (const std::string& name :
       {std::string("A[1].TXT"), std::string("A1.TXT"), nec, jis, std::string("B.TXT")}) {
    disk.addFile(name, pattern(10, 1));
  }
  const std::string nearlyEqual = "\xE2\x89\x92";  // ≒ in UTF-8
  struct Case {
    bool utf8;  // -u
    std::vector<std::string> names;
    std::multiset<std::string> selected;
  };
  const std::vector<Case> cases = {
      {false, {"A[1].TXT"}, {"A[1].TXT"}},
      {false, {"A[1]*"}, {"A1.TXT"}},
      {false, {"A[1].TXT", "A?.TXT"}, {"A[1].TXT", "A1.TXT"}},
      {true, {nearlyEqual + ".TXT"}, {nec, jis}},
      {true, {"[" + nearlyEqual + "B].TXT"}, {nec, jis, "B.TXT"}},
      {true, {"?.TXT"}, {nec, jis, "B.TXT"}},
  };
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", disk.build()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.back());
    for (const auto& [program, name] :
         {std::pair<const char*, const char*>{D88CP_PATH, "d88cp"}, {D88RM_PATH, "d88rm"}}) {
      SCOPED_TRACE(name);
      std::vector<std::string> args = {"-n"};
      if (c.utf8) {
        args.push_back("-u");
      }
      args.push_back("IMAGE");
      args.insert(args.end(), c.names.begin(), c.names.end());
      const RunResult r = run(program, name, args, dir.path());
      EXPECT_EQ(r.status, 0) << r.err;
      std::multiset<std::string> shown;
      for (const std::string& selected : c.selected) {
        const bool decoded = c.utf8 && std::string(name) == "d88rm" && selected != "B.TXT";
        shown.insert(decoded ? nearlyEqual + ".TXT" : selected);
      }
      EXPECT_EQ(listedNames(r.out), shown);
    }
  }
}

TEST(Writers, FormatNeverReplacesWithoutForce) {
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", pattern(100, 1)));
  const Snapshot before = snapshot(dir.path() + "/IMAGE");
  const RunResult r = run(D88FORMAT_PATH, "d88format", {"IMAGE"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88format: 'IMAGE' exists; -f replaces it\n");
  expectUnchanged(before, dir.path() + "/IMAGE");
  EXPECT_EQ(
      run(D88FORMAT_PATH, "d88format", {"-f", "-w", "--label", "NEW", "IMAGE"}, dir.path()).status,
      0);
  const Bytes made = readBytes(dir.path() + "/IMAGE");
  ASSERT_EQ(made.size(), 688u + 80 * 16 * 272);
  EXPECT_EQ(std::string(made.begin(), made.begin() + 4), std::string("NEW\0", 4));
  EXPECT_EQ(made[26], 0x10);
  EXPECT_EQ(made[27], 0x00);
  EXPECT_EQ(strayFiles(dir.path(), {"IMAGE"}), std::vector<std::string>{});
  const RunResult info = run(D88INFO_PATH, "d88info", {"-c", "IMAGE"}, dir.path());
  EXPECT_EQ(info.out, "no problems found\n");
}

// Every option the help names is in the manual page's OPTIONS, and no other; and each is taken.
TEST(Writers, HelpAndManualPagesNameTheOptionsTheProgramsTake) {
  struct Case {
    const char* program;
    const char* name;
    std::size_t options;
  };
  for (const Case& c : {Case{D88FORMAT_PATH, "d88format", 19}, Case{D88PUT_PATH, "d88put", 23},
                        Case{D88RM_PATH, "d88rm", 13}, Case{D88MV_PATH, "d88mv", 10}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const RunResult help = run(c.program, c.name, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    const std::set<std::string> inHelp = d88test::optionWords(help.out);
    EXPECT_EQ(inHelp, d88test::manualPageOptions(std::string(MAN_DIR) + "/" + c.name + ".1"));
    EXPECT_EQ(inHelp.size(), c.options);
    const RunResult version = run(c.program, c.name, {"--version"}, dir.path());
    EXPECT_EQ(version.out.rfind(std::string(c.name) + " ", 0), 0u);
    const RunResult unknown = run(c.program, c.name, {"--no-such-option"}, dir.path());
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, std::string(c.name) + ": unknown option '--no-such-option'\nTry '" +
                               c.name + " --help' for more information.\n");
  }
}

}  // namespace d88writerstest
