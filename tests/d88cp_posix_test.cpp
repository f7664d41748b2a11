// SPDX-License-Identifier: MIT
// d88cp's tests that only POSIX systems can run (signals, file-size limits, mount namespaces), and
// those of names that are bytes there; d88cp_windows_test.cpp says why each is skipped on Windows.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88cp_test.h"
#include "tests/fuse_fat_mount.h"
#include "tests/run_program.h"

namespace d88cptest {

std::string makeLinkOrFile(const std::string& path) {
  return symlink("nowhere", path.c_str()) == 0 ? "<link>" : "";
}

}  // namespace d88cptest

namespace {

using d88build::DiskBuilder;
using d88build::pattern;
using d88build::TempFile;
using d88cptest::checkDryRuns;
using d88cptest::cp;
using d88cptest::line;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;

// -p gives a file the local midnight of its stamp's day, as summer time has it that day: in a zone
// with summer time, a summer date's midnight is an hour nearer UTC than a winter date's. The zones
// are written as POSIX rules, so no time zone database is needed.
TEST(D88cp, PreservedDatesAreLocalMidnightInSummerToo) {
  struct Case {
    std::uint8_t stamp[3];
    const char* zone;
    long long time;  // that day's local midnight, seconds since the epoch
  };
  const char* const berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
  const char* const newYork = "EST5EDT,M3.2.0,M11.1.0";
  const Case cases[] = {
      {{0x24, 0x07, 0x15}, berlin, 1721001600 - 2 * 3600},   // 2024-07-15, CEST
      {{0x24, 0x01, 0x15}, berlin, 1705276800 - 1 * 3600},   // 2024-01-15, CET
      {{0x24, 0x07, 0x15}, newYork, 1721001600 + 4 * 3600},  // EDT
      {{0x24, 0x01, 0x15}, newYork, 1705276800 + 5 * 3600},  // EST
      {{0x24, 0x03, 0x31}, berlin, 1711843200 - 1 * 3600},   // the day summer time begins, at 2:00
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.time));
    DiskBuilder disk(4);
    d88build::DirectoryEntry e = disk.addFile("F", pattern(10, 1));
    std::copy(c.stamp, c.stamp + 3, e.date);
    disk.entry(0, e);
    TempFile image(disk.build());
    ScratchDir dir;
    d88test::RunOptions options;
    options.environment = {{"TZ", c.zone}};
    const RunResult r = cp({"-p", "-q", image.path()}, dir.path(), options);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir.path() + "/F").c_str(), &st), 0);
    EXPECT_EQ(static_cast<long long>(st.st_mtime), c.time);
  }
}

// Shift_JIS NAMEs match by character, so a trail byte 5C is no escape; with -u a NAME is UTF-8,
// converted to Shift_JIS first.
TEST(D88cp, ShiftJisNamesMatchByCharacterAndUtf8OnesWithU) {
  const std::string so = line("\x83\x5C\x83\x74\x83\x67.TXT", "TRK:02 SEC:03 SIZE:001E");
  const std::string hyo = line("\x95\x5C", "TRK:02 SEC:04 SIZE:0028");
  const std::string soUtf8 = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.TXT";
  const std::string asSo = " as " + soUtf8 + "\n";
  const std::string asHyo = " as \xE8\xA1\xA8\n";
  auto with = [](const std::string& listed, const std::string& as) {
    return listed.substr(0, listed.size() - 1) + as;
  };
  checkDryRuns({
      {{"\x83\x5C\x83\x74\x83\x67.TXT"}, so, ""},
      {{"\x95\x5C*"}, hyo, ""},
      {{"?\x83\x74*"}, so, ""},
      {{"-u", soUtf8}, with(so, asSo), ""},
      {{"-u", "\xE8\xA1\xA8*", "?\xE3\x83\x95*"}, with(so, asSo) + with(hyo, asHyo), ""},
      {{soUtf8}, "", "d88cp: no file on the disk matches '" + soUtf8 + "'\n"},
      {{"-u", "A1.TXT", "\xFF*"}, "", "d88cp: cannot convert '\xFF*' from UTF-8 to Shift_JIS\n"},
      {{"-u", "\xF0\x9F\x98\x80\n"},
       "",
       "d88cp: cannot convert '\xF0\x9F\x98\x80\\x0A' from UTF-8 to Shift_JIS\n"},
  });
}

// Windows only: the test is in d88cp_windows_test.cpp.
TEST(D88cp, WindowsTakesPathsAndNamesInUnicode) {
  GTEST_SKIP() << "Windows only: a command line in UTF-16";
}

// The write path is d88extract's: a failed write leaves the file it would replace, and the file
// that standard output goes to is never replaced.
TEST(D88cp, FilesAreReplacedOnlyWhole) {
  DiskBuilder disk(4);
  disk.addFile("BIG", pattern(300, 1));
  disk.addFile("LISTING", pattern(10, 2));
  TempFile image(disk.build());
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/BIG", pattern(40, 9)));
  d88test::RunOptions options;
  options.fileSizeLimit = 256;
  const std::string listing = dir.path() + "/LISTING";
  options.stdoutPath = listing.c_str();
  const RunResult r = cp({image.path()}, dir.path(), options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "d88cp: cannot write 'BIG': File too large\n"
            "d88cp: not replacing 'LISTING': it is where standard output goes\n");
  const auto files = dir.entries();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("BIG"), asString(pattern(40, 9)));
  EXPECT_EQ(files.at("LISTING"), "");
}

// ---------------------------------------------------------------------------------------------
// Runs stopped half-way

// A disk of 128 files, as many as a directory holds, of a few kilobytes each: work enough for a
// run to be stopped in the middle of it.
DiskBuilder fullDisk() {
  DiskBuilder disk(80);
  for (int i = 0; i < 128; ++i) {
    disk.addFile("F" + std::to_string(i), pattern(1500 + 7 * static_cast<std::size_t>(i), i));
  }
  return disk;
}

std::string fullDiskFile(int i) {
  return asString(pattern(1500 + 7 * static_cast<std::size_t>(i), i));
}

// The words that start a program with an empty tmpfs over its /proc/self/fd, so that it can't
// link unnamed files into place and writes through named temporary files instead; none when the
// system doesn't let unshare mount one.
std::vector<std::string> withoutProcFd() {
  const std::string unshare = d88test::findProgram("unshare");
  if (unshare.empty()) {
    return {};
  }
  // Root needs only a mount namespace; anyone else a user namespace too.
  const std::string flags = geteuid() == 0 ? "-m" : "-rm";
  d88test::RunOptions plain;
  plain.useWrapper = false;
  ScratchDir probe;
  const RunResult can = d88test::runProgram(unshare, "unshare",
                                            {flags, "sh", "-c", "mount -t tmpfs none /proc/$$/fd"},
                                            probe.path(), plain);
  if (can.status != 0) {
    return {};
  }
  return {unshare, flags, "sh", "-c", "mount -t tmpfs none /proc/$$/fd && exec \"$0\" \"$@\""};
}

// A run stopped by SIGINT, SIGTERM or SIGHUP at any moment while it replaces files dies of that
// signal and leaves each file either as it was or whole and new, and no temporary file.
TEST(D88cp, StoppedRunsLeaveOldOrWholeFilesAndNoTemporaryOnes) {
  TempFile image(fullDisk().build());
  std::mt19937 random(1);
  std::uniform_int_distribution<int> delay(0, 4000);
  for (const char* program : {D88EXTRACT_PATH, D88CP_PATH}) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
      for (int run = 0; run < 5; ++run) {
        ScratchDir dir;
        for (int i = 0; i < 128; ++i) {
          ASSERT_TRUE(d88build::writeFile(dir.path() + "/F" + std::to_string(i), pattern(40, -i)));
        }
        d88test::RunOptions options;
        options.signal = stop;
        options.signalOnEntry = ".d88-";
        options.signalDelay = delay(random);
        const RunResult r = d88test::runProgram(program, "p", {image.path()}, dir.path(), options);
        const std::string what = std::string(program) + ", signal " + std::to_string(stop) +
                                 " after " + std::to_string(options.signalDelay) + " us";
        EXPECT_EQ(r.signal, stop) << what;
        const auto files = dir.entries();
        EXPECT_EQ(files.size(), 128u) << what;
        for (int i = 0; i < 128; ++i) {
          const std::string name = "F" + std::to_string(i);
          const std::string& got = files.count(name) != 0 ? files.at(name) : "<missing>";
          EXPECT_TRUE(got == asString(pattern(40, -i)) || got == fullDiskFile(i))
              << what << ": " << name << " holds " << got.size() << " bytes";
        }
      }
    }
  }
}

// -k never writes under the file's own name: a run killed at any moment leaves under a file's
// name the whole file or nothing, so a later -k run writes every file whole. The same when
// unnamed files can't be linked into place.
TEST(D88cp, KeepLeavesNoTruncatedFileWhenKilled) {
  TempFile image(fullDisk().build());
  std::mt19937 random(1);
  std::uniform_int_distribution<int> delay(0, 4000);
  struct Case {
    const char* what;
    std::vector<std::string> start;
  };
  const std::vector<std::string> named = withoutProcFd();
  for (const Case& c : {Case{"unnamed files", {}}, Case{"named temporary files", named}}) {
    if (!c.start.empty() || std::string(c.what) == "unnamed files") {
      for (int run = 0; run < 15; ++run) {
        ScratchDir dir;
        std::vector<std::string> args(c.start.begin(), c.start.end());
        args.insert(args.end(), {D88CP_PATH, "-k", image.path()});
        const std::string program = args[0];
        args.erase(args.begin());
        d88test::RunOptions options;
        options.useWrapper = c.start.empty();
        options.signal = SIGKILL;
        options.signalDelay = delay(random);
        const RunResult killed = d88test::runProgram(program, "p", args, dir.path(), options);
        const std::string what =
            std::string(c.what) + ", killed after " + std::to_string(options.signalDelay) + " us";
        EXPECT_EQ(killed.signal, SIGKILL) << what;
        const RunResult again = cp({"-k", "-q", image.path()}, dir.path());
        EXPECT_EQ(again.status, 0) << what;
        const auto files = dir.entries();
        for (int i = 0; i < 128; ++i) {
          const std::string name = "F" + std::to_string(i);
          const std::string& got = files.count(name) != 0 ? files.at(name) : "<missing>";
          EXPECT_TRUE(got == fullDiskFile(i))
              << what << ": " << name << " holds " << got.size() << " bytes";
        }
      }
    }
  }
  if (named.empty()) {
    GTEST_SKIP() << "named temporary files not tried: needs unshare (util-linux) and a system "
                    "that lets it mount a tmpfs";
  }
}

// A device node, a FIFO or a socket under an entry's name is never replaced by a regular file,
// in the real run or the dry run: "cannot write 'NAME': not a regular file", status 1, the node
// as it was. A symbolic link is replaced (never written through), as any file is.
TEST(D88cp, OnlyAFileOrALinkIsReplaced) {
  DiskBuilder disk(4);
  disk.addFile("GAME.BAS", pattern(300, 1));
  const auto make = [](const std::string& kind, const std::string& path) {
    if (kind == "fifo") {
      return mkfifo(path.c_str(), 0644) == 0;
    }
    if (kind == "device") {
      return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    }
    if (kind == "link") {
      return symlink("nowhere", path.c_str()) == 0;
    }
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (s < 0 || path.size() >= sizeof address.sun_path) {
      return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool made = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return made;
  };
  for (const std::string kind : {"fifo", "device", "socket", "link"}) {
    for (const bool dryRun : {false, true}) {
      SCOPED_TRACE(kind + (dryRun ? " -n" : ""));
      ScratchDir dir;
      ASSERT_TRUE(d88build::writeFile(dir.path() + "/img.d88", disk.build()));
      ASSERT_EQ(mkdir((dir.path() + "/out").c_str(), 0755), 0);
      const std::string node = dir.path() + "/out/GAME.BAS";
      if (!make(kind, node)) {
        EXPECT_EQ(kind, "device") << "can't make a " << kind << ": " << std::strerror(errno);
        continue;  // a device node needs root; the other kinds are still tried
      }
      struct stat before {};
      ASSERT_EQ(lstat(node.c_str(), &before), 0);
      std::vector<std::string> args = {"-C", "out", "img.d88"};
      if (dryRun) {
        args.insert(args.begin(), "-n");
      }
      const RunResult r = cp(args, dir.path());
      struct stat after {};
      ASSERT_EQ(lstat(node.c_str(), &after), 0);
      if (kind == "link") {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(S_ISLNK(after.st_mode), dryRun);
        continue;
      }
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "d88cp: cannot write 'GAME.BAS': not a regular file\n");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
  }
}

// On a host that folds case (FAT through FUSE here, as macOS's and Windows' file systems do),
// the run file system's "abc.txt" and "ABC.TXT" are two host files, not one written twice: the
// later name leads to the file the earlier was written as, and takes "~K", said as names that
// meet after mapping are, status 0. The same with -k, which there makes each file new, and a -k
// run again keeps both without writing either: ABC.TXT's is ABC~1.TXT, not the abc.txt the host
// leads its name to.
TEST(D88cp, ACaseBlindHostGetsAFileOfItsOwnForEachEntry) {
  const d88test::FuseFatMount fat;
  if (!fat.skipReason().empty()) {
    GTEST_SKIP() << fat.skipReason();
  }
  DiskBuilder disk(4);
  disk.addFile("abc.txt", pattern(10, 1));
  disk.addFile("ABC.TXT", pattern(20, 2));
  TempFile image(disk.build());
  const std::string moved =
      "d88cp: 'ABC.TXT' is written as 'ABC~1.TXT': an earlier file has that host name\n";
  const std::string listing =
      line("abc.txt", "TRK:02 SEC:01 SIZE:000A") + line("ABC.TXT", "TRK:02 SEC:02 SIZE:0014");
  const std::map<std::string, std::string> both = {{"abc.txt", asString(pattern(10, 1))},
                                                   {"ABC~1.TXT", asString(pattern(20, 2))}};
  const struct {
    const char* into;
    std::vector<std::string> options;
    std::string err;
  } cases[] = {{"plain", {}, moved},
               {"keep", {"-k"}, moved},
               {"keep",
                {"-k"},
                "d88cp: keeping 'abc.txt': a file of that name is already there\n" + moved +
                    "d88cp: keeping 'ABC~1.TXT': a file of that name is already there\n"}};
  for (const auto& c : cases) {
    const std::string into = fat.mountPoint() + "/" + c.into;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-C", into, image.path()});
    const RunResult r = cp(args, fat.mountPoint());
    EXPECT_EQ(r.status, 0) << c.into << ": " << r.err;
    EXPECT_EQ(r.out, c.err == moved ? listing : "") << c.into;
    EXPECT_EQ(r.err, c.err) << c.into;
    EXPECT_EQ(d88test::listDirectory(into), both) << c.into;
  }
}

// Under -k a host that folds case leads "ABC.TXT" to the "abc.txt" that was there before the run,
// a file of another spelling, which the listing shows under that spelling only: that is not
// ABC.TXT's file, and keeping it would copy ABC.TXT's bytes nowhere. ABC.TXT takes "~K" as it does
// without -k, and that name is kept in turn when a file has it; a dry run, which can read the
// listing too, says the same.
TEST(D88cp, KeepOnACaseBlindHostKeepsNoFileOfAnotherSpelling) {
  const d88test::FuseFatMount fat;
  if (!fat.skipReason().empty()) {
    GTEST_SKIP() << fat.skipReason();
  }
  DiskBuilder disk(4);
  disk.addFile("abc.txt", pattern(10, 1));
  disk.addFile("ABC.TXT", pattern(20, 2));
  TempFile image(disk.build());
  const std::string old = asString(pattern(3, 9));
  const std::string keptLower = "d88cp: keeping 'abc.txt': a file of that name is already there\n";
  const std::string moved =
      "d88cp: 'ABC.TXT' is written as 'ABC~1.TXT': an earlier file has that host name\n";
  const std::string upper = line("ABC.TXT", "TRK:02 SEC:02 SIZE:0014");
  const struct {
    const char* into;
    std::vector<std::string> options;
    bool movedAsideToo;  // ABC~1.TXT is there before the run
    std::string out;
    std::string err;
  } cases[] = {
      {"real", {"-k"}, false, upper, keptLower + moved},
      {"dry",
       {"-n", "-k"},
       false,
       line("ABC.TXT", "TRK:02 SEC:02 SIZE:0014 as ABC~1.TXT"),
       keptLower + moved},
      {"both",
       {"-k"},
       true,
       "",
       keptLower + moved + "d88cp: keeping 'ABC~1.TXT': a file of that name is already there\n"},
  };
  for (const auto& c : cases) {
    const std::string into = fat.mountPoint() + "/" + c.into;
    ASSERT_TRUE(d88test::makeDirectory(into));
    ASSERT_TRUE(d88build::writeFile(into + "/abc.txt", pattern(3, 9)));
    std::map<std::string, std::string> before = {{"abc.txt", old}};
    if (c.movedAsideToo) {
      ASSERT_TRUE(d88build::writeFile(into + "/ABC~1.TXT", pattern(3, 9)));
      before["ABC~1.TXT"] = old;
    }
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-C", into, image.path()});
    const RunResult r = cp(args, fat.mountPoint());
    EXPECT_EQ(r.status, 0) << c.into << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.into;
    EXPECT_EQ(r.err, c.err) << c.into;
    std::map<std::string, std::string> after = before;
    if (c.options.front() == "-k" && !c.movedAsideToo) {
      after["ABC~1.TXT"] = asString(pattern(20, 2));
    }
    EXPECT_EQ(d88test::listDirectory(into), after) << c.into;
  }
}

// -k where the file system has neither a rename that refuses to replace nor hard links (FAT
// through FUSE: renameat2 says EINVAL, linkat EPERM; here injected by strace on any file system):
// a new file is still given its name by an exclusive create, and an existing one is kept.
TEST(D88cp, KeepNeedsNoHardLinksNorARenameThatRefuses) {
  const std::string strace = d88test::findProgram("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "needs strace (apt-get install strace) to make links and such renames fail";
  }
  DiskBuilder disk(4);
  disk.addFile("OLD.BAS", pattern(30, 1));
  disk.addFile("NEW.BAS", pattern(40, 2));
  TempFile image(disk.build());
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/OLD.BAS", pattern(3, 9)));
  // Not under D88_TEST_WRAPPER, another tracer, nor with an instrumented build's leak check,
  // which can't run under a tracer.
  d88test::RunOptions traced;
  traced.useWrapper = false;
  traced.timeLimit = 60;
  const char* asan = std::getenv("ASAN_OPTIONS");
  traced.environment = {
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  const RunResult r = d88test::runProgram(
      strace, "strace",
      {"-f", "-qq", "-o", "/dev/null", "-e", "inject=linkat,link:error=EPERM", "-e",
       "inject=renameat2:error=EINVAL", D88CP_PATH, "-k", "-q", image.path()},
      dir.path(), traced);
  if (r.status != 0 && r.err.find("strace:") != std::string::npos) {
    GTEST_SKIP() << "strace can't trace programs here: " << r.err;
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "d88cp: keeping 'OLD.BAS': a file of that name is already there\n");
  const std::map<std::string, std::string> want = {{"OLD.BAS", asString(pattern(3, 9))},
                                                   {"NEW.BAS", asString(pattern(40, 2))}};
  EXPECT_EQ(dir.entries(), want);
}

}  // namespace
