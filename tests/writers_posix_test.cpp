// SPDX-License-Identifier: MIT
// The writers' tests that need POSIX: symbolic links and permission bits, file-size limits, a
// full file system in a mount namespace of its own; and the file's identity by inode.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/writers_test.h"

namespace d88writerstest {

void expectSameFile(const Snapshot& before, const Snapshot& after) {
  EXPECT_EQ(after.status.st_ino, before.status.st_ino);
  EXPECT_EQ(after.status.st_mtime, before.status.st_mtime);
  EXPECT_EQ(after.status.st_ctime, before.status.st_ctime);
}

// The image given through a symbolic link: the file it leads to is replaced, with its
// permission bits, and the link stays a link.
TEST(Writers, ALinkIsFollowedAndThePermissionsKept) {
  DiskBuilder plain(80);
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/real.d88", plain.build()));
  ASSERT_EQ(chmod((dir.path() + "/real.d88").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.d88", (dir.path() + "/link.d88").c_str()), 0);
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(100, 1)));
  const RunResult r = run(D88PUT_PATH, "d88put", {"-q", "link.d88", "IN"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat link {};
  ASSERT_EQ(lstat((dir.path() + "/link.d88").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  struct stat real {};
  ASSERT_EQ(stat((dir.path() + "/real.d88").c_str(), &real), 0);
  EXPECT_EQ(real.st_mode & 07777, 0640u);
  EXPECT_EQ(extracted(dir.path() + "/real.d88").at("IN"), d88test::asString(pattern(100, 1)));
  EXPECT_EQ(strayFiles(dir.path(), {"real.d88", "link.d88", "IN"}), std::vector<std::string>{});
}

// The listing is written before the change is committed: when it can't be (a full disk, a pipe
// whose reader has gone), the change is abandoned, so that status 1 always means the image is as
// it was. Without a listing (-q, d88rm) the change is made.
TEST(Writers, AListingThatCannotBeWrittenLeavesTheImage) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "needs /dev/full to write to";
  }
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;  // after the image's path
    bool closedPipe;                // else standard output is /dev/full
    int status;
    std::string err;
  };
  const std::string full = "No space left on device";
  const std::vector<Case> cases = {
      {D88PUT_PATH,
       "d88put",
       {"IN"},
       false,
       1,
       "d88put: cannot write the listing: " + full + "; the image is as it was\n"},
      {D88PUT_PATH,
       "d88put",
       {"IN"},
       true,
       1,
       "d88put: cannot write the listing: Broken pipe; the image is as it was\n"},
      {D88PUT_PATH,
       "d88put",
       {"-r", "GAME.BAS"},
       false,
       1,
       "d88put: cannot write the listing: " + full + "; the image is as it was\n"},
      {D88PUT_PATH, "d88put", {"-q", "IN"}, false, 0, ""},
      {D88PUT_PATH,
       "d88put",
       {"-n", "IN"},
       false,
       1,
       "d88put: cannot write the listing: " + full + "\n"},
      {D88RM_PATH,
       "d88rm",
       {"-n", "GAME.BAS"},
       false,
       1,
       "d88rm: cannot write the listing: " + full + "\n"},
      {D88RM_PATH, "d88rm", {"GAME.BAS"}, false, 0, ""},
      {D88MV_PATH,
       "d88mv",
       {"-n", "GAME.BAS", "X"},
       true,
       1,
       "d88mv: cannot write the listing: Broken pipe\n"},
  };
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[0] +
                 (c.closedPipe ? " | closed" : " > /dev/full"));
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", plain.build()));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(100, 2)));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/GAME.BAS", pattern(100, 3)));
    std::vector<std::string> args = {"IMAGE"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.brokenPipe = c.closedPipe;
    options.stdoutPath = c.closedPipe ? nullptr : "/dev/full";
    const Snapshot before = snapshot(dir.path() + "/IMAGE");
    const RunResult r = run(c.program, c.name, args, dir.path(), options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      expectUnchanged(before, dir.path() + "/IMAGE");
    } else {
      EXPECT_FALSE(readBytes(dir.path() + "/IMAGE") == before.bytes) << "the change was not made";
    }
    EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "IN", "GAME.BAS"}), std::vector<std::string>{});
  }
}

// A write that fails (here a file-size limit below the image's size) leaves the old image and
// no temporary file.
TEST(Writers, AFailedWriteLeavesTheOldImage) {
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", plain.build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(100, 1)));
  const Snapshot before = snapshot(dir.path() + "/IMAGE");
  RunOptions limit;
  limit.fileSizeLimit = 100000;
  const RunResult r = run(D88PUT_PATH, "d88put", {"IMAGE", "IN"}, dir.path(), limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88put: cannot write 'IMAGE': File too large; the image is as it was\n");
  // The listing goes out before the image is written, so it shows what was to be done.
  EXPECT_EQ(r.out.substr(std::min<std::size_t>(r.out.size(), 26)), "TRK:02 SEC:03 SIZE:0064\n");
  expectUnchanged(before, dir.path() + "/IMAGE");
  EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "IN"}), std::vector<std::string>{});
}

// The same on a file system that is really full (a small tmpfs of a mount namespace of its own).
TEST(Writers, AFullFileSystemLeavesTheOldImage) {
  const std::string unshare = d88test::findProgram("unshare");
  if (unshare.empty()) {
    GTEST_SKIP() << "needs unshare (apt-get install util-linux)";
  }
  const std::string flags = geteuid() == 0 ? "-m" : "-rm";
  RunOptions plainRun;
  plainRun.useWrapper = false;
  ScratchDir probe;
  const RunResult can = run(unshare.c_str(), "unshare",
                            {flags, "sh", "-c", "mount -t tmpfs -o size=64k none \"$0\"", "."},
                            probe.path(), plainRun);
  if (can.status != 0) {
    GTEST_SKIP() << "unshare can't mount a tmpfs in a namespace of its own here: " << can.err;
  }
  DiskBuilder plain(80);
  plain.addFile("GAME.BAS", pattern(300, 1));
  ScratchDir work;
  ASSERT_TRUE(d88build::writeFile(work.path() + "/IMAGE", plain.build()));
  ASSERT_TRUE(d88build::writeFile(work.path() + "/IN", pattern(100, 1)));
  // A tmpfs of 512 KiB holds the 348 KiB image, but not a second copy of it.
  ScratchDir mountPoint;
  const std::string script =
      "set -e; mount -t tmpfs -o size=512k none \"$0\"; cd \"$0\"; cp \"$1/IMAGE\" IMAGE;"
      " status=0; \"$2\" IMAGE \"$1/IN\" || status=$?; echo \"status $status\";"
      " cmp IMAGE \"$1/IMAGE\" && echo image intact; ls -a";
  const RunResult r =
      run(unshare.c_str(), "unshare",
          {flags, "sh", "-c", script, mountPoint.path(), work.path(), D88PUT_PATH}, "/", plainRun);
  EXPECT_EQ(r.err,
            "d88put: cannot write 'IMAGE': No space left on device; the image is as it was\n");
  const std::size_t listed = r.out.find('\n') + 1;
  EXPECT_EQ(r.out.substr(0, std::min<std::size_t>(listed, 17)), "IN               ");
  EXPECT_EQ(r.out.substr(listed), "status 1\nimage intact\n.\n..\nIMAGE\n");
}

// Windows only: the tests are in writers_windows_test.cpp.
TEST(Writers, TheLockIsTheFilesWhateverItsPathsSpelling) {
  GTEST_SKIP() << "Windows only: paths of many spellings (\\\\?\\, 8.3 names); a POSIX lock is on "
                  "the file itself (TwoWritersAtOnceLoseNothing)";
}

TEST(Writers, ALockLeftByAWriterThatDiedIsNoLock) {
  GTEST_SKIP() << "Windows only: its named lock (a POSIX lock goes with its descriptor)";
}

TEST(Writers, ALinkAsTheImageIsFollowed) {
  GTEST_SKIP() << "Windows only: its symbolic links (ALinkIsFollowedAndThePermissionsKept covers "
                  "POSIX)";
}

TEST(Writers, AnImageInUseADirectoryOrADeviceIsNamedSo) {
  GTEST_SKIP() << "Windows only: files held open without sharing, and device names";
}

TEST(Writers, ImagesWithTheLongestNamesCanBeWritten) {
  GTEST_SKIP() << "Windows only: names of 255 UTF-16 characters";
}

TEST(Writers, NamesAreStoredInShiftJis) {
  GTEST_SKIP() << "Windows only: names that come as UTF-16 (on POSIX systems -u converts them)";
}

TEST(Writers, MessagesNameHostPathsInTheListingsBytes) {
  GTEST_SKIP() << "Windows only: paths that come as UTF-16 (a POSIX path is the bytes given)";
}

TEST(Writers, WildcardsAreExpandedByThePrograms) {
  GTEST_SKIP() << "Windows only: on POSIX systems the shell expands them";
}

TEST(Writers, CtrlCRemovesTheTemporaryFile) {
  GTEST_SKIP() << "Windows only: the console's Ctrl+C (the stop signals are POSIX's)";
}

TEST(Programs, CarryALongPathAwareManifest) {
  GTEST_SKIP() << "Windows only: the programs' manifest";
}

// Messages that name what is wrong, not what merely looks like it: a file of more images than
// can be read is not said to hold 64; a FIFO or a device as d88conv's IN is not "Illegal seek";
// -g without a raw IN points to --from raw; a disk cut off before track 1 is not "another
// format". And -w has both long names in d88format and d88conv.
TEST(Writers, MessagesSayWhatIsWrong) {
  std::vector<Bytes> images(66, d88build::ImageBuilder().build());
  const Bytes disk = DiskBuilder(80).build();
  const Bytes cut(disk.begin(), disk.begin() + 5000);
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string err;
    const char* protectedOut;  // with status 0: the file whose write-protect byte is set
  };
  const std::string usage = "Try 'd88conv --help' for more information.\n";
  const std::vector<Case> cases = {
      {"d88put",
       D88PUT_PATH,
       {"many.d88", "IN"},
       1,
       "d88put: 'many.d88' holds more than the 64 images that can be read: name the one to "
       "change with -i (0 to 63)\n",
       nullptr},
      {"d88put",
       D88PUT_PATH,
       {"-i", "65", "many.d88", "IN"},
       1,
       "d88put: bad image index '65': only the first 64 images of the file can be read (0 to "
       "63)\n",
       nullptr},
      {"d88conv",
       D88CONV_PATH,
       {"fifo", "out.d88"},
       1,
       "d88conv: cannot read 'fifo': not a regular file or a block device\n",
       nullptr},
      {"d88conv",
       D88CONV_PATH,
       {"device", "out.d88"},
       1,
       "d88conv: cannot read 'device': not a regular file or a block device\n",
       nullptr},
      {"d88conv",
       D88CONV_PATH,
       {"-g", "40,2,16,256", "disk.raw", "out.d88"},
       1,
       "d88conv: -g gives a raw IN's geometry, and no IN is raw: for a raw IN of another name "
       "give --from raw\n" +
           usage,
       nullptr},
      {"d88put",
       D88PUT_PATH,
       {"cut.d88", "IN"},
       1,
       "d88put: image 0: track 1, where the directory is, is missing or cut off; nothing is "
       "written\n",
       nullptr},
      {"d88format", D88FORMAT_PATH, {"--protect", "out.d88"}, 0, "", "out.d88"},
      {"d88conv", D88CONV_PATH, {"--write-protect", "disk.d88", "out.d88"}, 0, "", "out.d88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.front());
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/many.d88", d88build::concat(images)));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/cut.d88", cut));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/disk.d88", disk));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/disk.raw", Bytes(1000, 0)));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(100, 1)));
    ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0644), 0);
    if (c.args.front() == "device" &&
        mknod((dir.path() + "/device").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
      continue;  // a device node needs root; the FIFO shows the same message
    }
    const Snapshot many = snapshot(dir.path() + "/many.d88");
    const Snapshot cutBefore = snapshot(dir.path() + "/cut.d88");
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    expectUnchanged(many, dir.path() + "/many.d88");
    expectUnchanged(cutBefore, dir.path() + "/cut.d88");
    const Bytes out = readBytes(dir.path() + "/out.d88");
    if (c.protectedOut != nullptr) {
      ASSERT_GT(out.size(), 0x1Au);
      EXPECT_EQ(out[0x1A], 0x10);
    } else {
      EXPECT_TRUE(out.empty()) << "an OUT was written";
    }
  }
}

}  // namespace d88writerstest
