// SPDX-License-Identifier: MIT
// The POSIX half of d88conv's tests of links, permission bits and file-size limits.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>

#include "imagebuilder/image_builder.h"
#include "tests/d88conv_test.h"
#include "tests/run_program.h"

namespace d88convtest {

using d88test::asString;

void checkOutThroughLinksAndLimits(const ScratchDir& dir, const Bytes& image) {
  ASSERT_EQ(chmod((dir.path() + "/old.d88").c_str(), 0640), 0);
  ASSERT_EQ(link((dir.path() + "/in.d88").c_str(), (dir.path() + "/hard.d88").c_str()), 0);
  ASSERT_EQ(symlink("in.d88", (dir.path() + "/soft.d88").c_str()), 0);
  for (const char* name : {"hard.d88", "soft.d88"}) {
    const RunResult r = conv({"-f", "-w", "in.d88", name}, dir);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("is the IN 'in.d88' (the same file)"), std::string::npos) << r.err;
  }
  // A write that fails half-way (a file-size limit) leaves the old OUT and no temporary file.
  d88test::RunOptions limited;
  limited.fileSizeLimit = 1000;
  const RunResult cut = conv({"-f", "in.d88", "old.d88"}, dir, limited);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "d88conv: cannot write 'old.d88': File too large\n");
  EXPECT_EQ(contents(dir, "old.d88"), asString(Bytes(5, 1)));
  EXPECT_EQ(dir.entries().size(), 4u);  // in, old, hard, soft
  // Replaced, it keeps its permission bits; a link as OUT is followed, and stays a link.
  EXPECT_EQ(conv({"-f", "in.d88", "old.d88"}, dir).status, 0);
  EXPECT_TRUE(contents(dir, "old.d88") == asString(image));
  struct stat status;
  ASSERT_EQ(stat((dir.path() + "/old.d88").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  ASSERT_EQ(symlink("old.d88", (dir.path() + "/link.d88").c_str()), 0);
  EXPECT_EQ(conv({"-f", "-L", "LINKED", "in.d88", "link.d88"}, dir).status, 0);
  EXPECT_EQ(contents(dir, "link.d88"), "<link>");
  EXPECT_EQ(contents(dir, "old.d88").substr(0, 6), "LINKED");
  EXPECT_EQ(dir.entries().size(), 5u);
}

// -i all writes its OUTs one by one: when one fails (here past a file-size limit that the first
// fits under), each OUT is still old or whole, and the status is 2, not 1, since some were
// written; the message says how many.
TEST(D88conv, ASplitThatFailsPartWaySaysWhatItWrote) {
  d88build::ImageBuilder large;
  for (int t = 0; t < 8; ++t) {
    large.track(t, d88build::standardTrack(t, t));
  }
  const Bytes small = d88build::ImageBuilder().name("SMALL").build();
  ScratchDir dir;
  put(dir, "in.d88", d88build::concat({small, large.build(), small}));
  put(dir, "disk-2.d88", Bytes(5, 1));
  d88test::RunOptions limited;
  limited.fileSizeLimit = 10000;
  const RunResult r = conv({"-f", "-i", "all", "in.d88", "disk-%d.d88"}, dir, limited);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "d88conv: cannot write 'disk-1.d88': File too large\n"
            "d88conv: written before the failure: 1 of the 3 OUTs; the others are as they were\n");
  EXPECT_TRUE(contents(dir, "disk-0.d88") == asString(small));
  EXPECT_EQ(contents(dir, "disk-1.d88"), "<missing>");
  EXPECT_EQ(contents(dir, "disk-2.d88"), asString(Bytes(5, 1)));
  EXPECT_EQ(dir.entries().size(), 3u);  // in.d88, disk-0 and the old disk-2: no temporary file
  // A failure on the first OUT has written nothing: status 1.
  ScratchDir first;
  put(first, "in.d88", d88build::concat({large.build(), small}));
  const RunResult none = conv({"-i", "all", "in.d88", "disk-%d.d88"}, first, limited);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "d88conv: cannot write 'disk-0.d88': File too large\n");
  EXPECT_EQ(first.entries().size(), 1u);
}

// -i all never writes two images into one file: an OUT name that is a symbolic link to another
// OUT is refused before anything is written, by the real run and the dry run alike (as cp will
// not overwrite a file it has just made).
TEST(D88conv, ASplitNeverWritesTwoImagesIntoOneFile) {
  const Bytes old = d88build::ImageBuilder().name("OLD").build();
  std::vector<Bytes> images;
  for (int i = 0; i < 3; ++i) {
    images.push_back(d88build::ImageBuilder().name("DISK " + std::to_string(i)).build());
  }
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-f"}, std::vector<std::string>{"-n", "-f"}}) {
    ScratchDir dir;
    put(dir, "three.d88", d88build::concat(images));
    put(dir, "p0.d88", old);
    ASSERT_EQ(symlink("p0.d88", (dir.path() + "/p1.d88").c_str()), 0);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-i", "all", "three.d88", "p%d.d88"});
    const RunResult r = conv(args, dir);
    EXPECT_EQ(r.status, 1) << options.front();
    EXPECT_EQ(r.err,
              "d88conv: 'p1.d88' is the OUT 'p0.d88' (the same file): each image goes to a file of "
              "its own; nothing is written\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contents(dir, "p0.d88") == asString(old)) << options.front();
    EXPECT_EQ(dir.entries().size(), 3u);  // three.d88, p0.d88, p1.d88: no p2.d88
  }
}

// A run stopped by SIGINT, SIGTERM or SIGHUP while it writes its OUT leaves no temporary file.
TEST(D88conv, StoppedRunLeavesNoTemporaryFile) {
  d88build::ImageBuilder builder;
  for (int t = 0; t < 160; ++t) {
    builder.track(t, d88build::standardTrack(t, t));
  }
  const Bytes image = builder.build();
  std::mt19937 random(1);
  std::uniform_int_distribution<int> delay(0, 300);
  // A run may end before the signal reaches it (a fast disk flushes at once): such a run proves
  // nothing of the stop and is tried again, with no delay; it too must leave no temporary file.
  int caught = 0;
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    for (int run = 0; run < 4; ++run) {
      d88test::RunOptions options;
      options.signal = stop;
      options.signalOnEntry = ".d88-";
      options.signalDelay = delay(random);
      for (int attempt = 0; attempt < 10; ++attempt, options.signalDelay = 0) {
        ScratchDir dir;
        put(dir, "in.d88",
            d88build::concat({image, image, image, image, image, image, image, image}));
        const RunResult r = conv({"-i", "all", "in.d88", "out-%d.d88"}, dir, options);
        for (const auto& entry : dir.entries()) {
          EXPECT_NE(entry.first.rfind(".d88-", 0), 0u)
              << "signal " << stop << " after " << options.signalDelay << " us left "
              << entry.first;
        }
        if (r.signal == 0) {
          EXPECT_EQ(r.status, 0) << r.err;
          continue;
        }
        EXPECT_EQ(r.signal, stop) << r.err;
        ++caught;
        break;
      }
    }
  }
  if (caught == 0) {
    GTEST_SKIP() << "every run of d88conv ended before the signal reached it";
  }
}

// Windows only: the tests are in d88conv_windows_test.cpp.
TEST(D88conv, TheNameWindowsUsesDecidesTheFormat) {
  GTEST_SKIP() << "Windows only: names whose dots and spaces at the end the system drops";
}

TEST(D88conv, DeviceNamesAreCalledSo) {
  GTEST_SKIP() << "Windows only: names the system gives to devices";
}

TEST(D88conv, AnOutInUseIsCalledSo) {
  GTEST_SKIP() << "Windows only: files held open without sharing";
}

TEST(D88conv, AReplacedOutKeepsItsAttributes) {
  GTEST_SKIP() << "Windows only: file attributes";
}

TEST(D88conv, WildcardsInInOperandsAreExpanded) {
  GTEST_SKIP() << "Windows only: on POSIX systems the shell expands them";
}

}  // namespace d88convtest
