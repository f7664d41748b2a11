// SPDX-License-Identifier: MIT
// Runs the real writers (d88format, d88put, d88rm, d88mv) on images made by the image builder and
// checks what they did to the image, and above all what they left alone: every refusal and every
// failure leaves the image file byte for byte, inode and times as it was.
#include <gtest/gtest.h>

#include <cstdio>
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
  ASSERT_EQ(run(D88FORMAT_PATH, "d88format", {"-t", "2DD", "-n", "WORK", image}, dir.path()).status,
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
       "d88put: cannot store the name 'SEVENTEEN-BYTES.X': a name is 1 to 16 bytes, without "
       "0x00 or 0x0D\n"},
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
       "d88rm: image 0: the disk has no track 1: only disks of the run file system are written "
       "(256-byte sectors numbered 1 to 16, the directory on track 1); nothing is written\n"},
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

TEST(Writers, FormatNeverReplacesWithoutForce) {
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", pattern(100, 1)));
  const Snapshot before = snapshot(dir.path() + "/IMAGE");
  const RunResult r = run(D88FORMAT_PATH, "d88format", {"IMAGE"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88format: 'IMAGE' exists; -f replaces it\n");
  expectUnchanged(before, dir.path() + "/IMAGE");
  EXPECT_EQ(run(D88FORMAT_PATH, "d88format", {"-f", "-w", "-n", "NEW", "IMAGE"}, dir.path()).status,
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
  for (const Case& c : {Case{D88FORMAT_PATH, "d88format", 11}, Case{D88PUT_PATH, "d88put", 20},
                        Case{D88RM_PATH, "d88rm", 10}, Case{D88MV_PATH, "d88mv", 8}}) {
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
