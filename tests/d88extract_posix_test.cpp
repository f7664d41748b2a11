// SPDX-License-Identifier: MIT
// d88extract's tests that only POSIX systems can run (file-size limits, permissions, /dev/full,
// pseudo-terminals), and the POSIX halves of the helpers d88extract_test.h declares;
// d88extract_windows_test.cpp says why each test is skipped on Windows.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88extract_test.h"
#include "tests/run_program.h"

namespace d88extracttest {

using d88build::pattern;
using d88test::asString;

bool runInNamespace(const std::string& script, const std::vector<std::string>& args,
                    RunResult* result, std::string* why) {
  const std::string unshare = d88test::findProgram("unshare");
  if (unshare.empty()) {
    *why = "needs unshare (apt-get install util-linux)";
    return false;
  }
  // Root needs only a mount namespace; anyone else a user namespace too (which a chroot denies).
  const std::string flags = geteuid() == 0 ? "-m" : "-rm";
  // D88_TEST_WRAPPER is for the project's programs, not for unshare.
  d88test::RunOptions plain;
  plain.useWrapper = false;
  ScratchDir probe;
  const RunResult can = d88test::runProgram(
      unshare, "unshare", {flags, "sh", "-c", "mount -t tmpfs -o size=64k none \"$0\"", "."},
      probe.path(), plain);
  if (can.status != 0) {
    // In a chroot, unshare can't make "/" private unless it is a mount point ("cannot change
    // root filesystem propagation"): the README's recipe bind-mounts the root onto itself.
    std::string error = can.err;
    while (!error.empty() && error.back() == '\n') {
      error.pop_back();
    }
    *why = "unshare can't mount a tmpfs in a namespace of its own here (" + error +
           "); in a chroot, bind-mount its root onto itself first";
    return false;
  }
  std::vector<std::string> words = {flags, "sh", "-c", script};
  words.insert(words.end(), args.begin(), args.end());
  *result = d88test::runProgram(unshare, "unshare", words, "/", plain);
  return true;
}

std::string imageGivenThroughALink(const std::string& dir, std::size_t* entries) {
  if (!d88test::makeDirectory(dir + "/sub") ||
      symlink("../DISK.D88", (dir + "/sub/link.d88").c_str()) != 0) {
    return "";
  }
  *entries = 4;
  return "sub/link.d88";
}

bool makeLinks(const std::string& work, const std::string& precious, const std::string& shared,
               const std::string& nowhere, std::vector<std::string>* names) {
  *names = {"LINKED", "DANGLING", "HARD"};
  return symlink(precious.c_str(), (work + "/LINKED").c_str()) == 0 &&
         symlink(nowhere.c_str(), (work + "/DANGLING").c_str()) == 0 &&
         link(shared.c_str(), (work + "/HARD").c_str()) == 0;
}

void checkEveryByteValueNames(const RunResult& r, const std::vector<std::string>& names,
                              const std::map<std::string, std::string>& files) {
  EXPECT_EQ(r.status, 1);  // "." and ".." can't be written, and say so
  EXPECT_EQ(r.err,
            "d88extract: cannot write '.': Is a directory\n"
            "d88extract: cannot write '..': Is a directory\n");
  EXPECT_EQ(files.size(), names.size() - 2);
  for (std::size_t i = 2; i < names.size(); ++i) {
    std::string host = names[i];
    std::replace(host.begin(), host.end(), '/', '_');
    ASSERT_EQ(files.count(host), 1u) << host;
    EXPECT_EQ(files.at(host), asString(pattern(10, static_cast<int>(names[i].size())))) << host;
  }
}

}  // namespace d88extracttest

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::pattern;
using d88build::TempFile;
using d88extracttest::extract;
using d88extracttest::Extraction;
using d88extracttest::kDirectoryFailed;
using d88extracttest::kOpenFailed;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;

// A write that comes up short (here files may not grow past 256 bytes, and the signal for it is
// left at its default, which would kill the tool): the file of that name that was there before
// stays as it was, no temporary file is left, the failure is reported and fails the run, and the
// files that fit are still written.
TEST(D88extract, FailedReplacementLeavesTheExistingFileAsItWas) {
  DiskBuilder disk(4);
  disk.addFile("BIG", pattern(300, 1));
  disk.addFile("NEXT", pattern(20, 2));
  TempFile image(disk.build());
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/BIG", pattern(40, 9)));
  d88test::RunOptions limit;
  limit.fileSizeLimit = 256;
  const RunResult r =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, dir.path(), limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88extract: cannot write 'BIG': File too large\n");
  EXPECT_EQ(r.out, "NEXT             86/12/24 TRK:02 SEC:03 SIZE:0014\n");
  const auto files = dir.entries();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("BIG"), asString(pattern(40, 9)));
  EXPECT_EQ(files.at("NEXT"), asString(pattern(20, 2)));
}

// A new file gets the permissions any new file gets under the umask, whether or not it replaces
// one, however the temporary file it was written to started out.
TEST(D88extract, FilesGetThePermissionsOfTheUmask) {
  struct Case {
    int umask;
    mode_t mode;
  };
  for (const Case& c : {Case{022, 0644}, Case{027, 0640}, Case{0, 0666}}) {
    DiskBuilder disk(4);
    disk.addFile("NEW", pattern(10, 1));
    disk.addFile("REPLACED", pattern(10, 2));
    TempFile image(disk.build());
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "/REPLACED", pattern(10, 3)));
    ASSERT_EQ(chmod((dir.path() + "/REPLACED").c_str(), 0600), 0);
    d88test::RunOptions options;
    options.umask = c.umask;
    const RunResult r =
        d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, dir.path(), options);
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"NEW", "REPLACED"}) {
      struct stat st;
      ASSERT_EQ(stat((dir.path() + "/" + name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, c.mode) << name << " under umask " << c.umask;
    }
    EXPECT_EQ(dir.entries().size(), 2u);  // no temporary file is left
  }
}

TEST(D88extract, DirectoryWithoutWritePermissionFailsEveryFile) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root writes through any permission";
  }
  DiskBuilder disk(4);
  disk.addFile("ONE", pattern(10, 1));
  disk.addFile("TWO", pattern(10, 2));
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const Extraction x = extract(disk.build(), dir);
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(x.run.status, 1);
  EXPECT_EQ(x.run.out, "");
  EXPECT_EQ(x.run.err,
            "d88extract: cannot write 'ONE': Permission denied\n"
            "d88extract: cannot write 'TWO': Permission denied\n");
}

TEST(D88extract, ListingThatCannotBeWrittenFailsTheRun) {
  DiskBuilder disk(4);
  disk.addFile("ONE", pattern(10, 1));
  TempFile image(disk.build());
  ScratchDir dir;
  d88test::RunOptions toFull;
  toFull.stdoutPath = "/dev/full";
  const RunResult r =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image.path()}, dir.path(), toFull);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88extract: cannot write the listing: No space left on device\n");
}

// The two Japanese messages are the fixed Shift_JIS bytes wherever a script reads them (a pipe, a
// file, a terminal in the C locale), and readable text on a terminal whose locale is UTF-8.
TEST(D88extract, JapaneseMessagesAreReadableOnAUtf8Terminal) {
  DiskBuilder broken(4);
  broken.dropSector(1, 3);
  TempFile noDirectory(broken.build());
  struct Case {
    const char* locale;
    bool terminal;
    std::string image;
    std::string shown;
  };
  const Case cases[] = {
      {"C.UTF-8", true, "/nonexistent", "ファイルをオープンできません\n"},
      {"C.UTF-8", true, noDirectory.path(), "ディレクトリの読み込みに失敗しました.\n"},
      {"C", true, "/nonexistent", kOpenFailed},
      {"C", true, noDirectory.path(), kDirectoryFailed},
      {"C.UTF-8", false, "/nonexistent", kOpenFailed},
      {"C.UTF-8", false, noDirectory.path(), kDirectoryFailed},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    d88test::RunOptions options;
    options.stderrTerminal = c.terminal;
    options.environment = {{"LC_ALL", c.locale}};
    const RunResult r =
        d88test::runProgram(D88EXTRACT_PATH, "d88extract", {c.image}, dir.path(), options);
    if (r.noTerminal) {
      GTEST_SKIP() << "the system gives no pseudo-terminal (is /dev/pts mounted?)";
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(c.terminal ? r.terminal : r.err, c.shown) << c.locale << (c.terminal ? " tty" : "");
  }
}

}  // namespace
