// SPDX-License-Identifier: MIT
// The reader's tests that only POSIX systems can run (FIFOs, descriptors counted in /proc, a
// descriptor swapped for a directory's), and those that differ there; disk_image_windows_test.cpp
// has Windows' own, and says why the others are skipped there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "diskimage/disk_image.h"
#include "imagebuilder/image_builder.h"
#include "tests/disk_image_test.h"
#include "tests/opened_image.h"

namespace {

using d88::DiskImage;
using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::TempFile;
using d88test::numberedDisk;
using d88test::Opened;

int openDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) {
    return -1;
  }
  while (readdir(dir) != nullptr) {
    ++count;
  }
  closedir(dir);
  return count;
}

// Images are read by seeking: only a regular file or a block device is opened. A FIFO without a
// writer is refused at once (a plain open would wait for one for ever; the alarm ends a test that
// does).
TEST(DiskImageOpen, OnlyFilesThatCanBeReadFromAnyPlaceOpen) {
  TempFile file(Bytes{});
  const std::string path = file.path();
  const std::string dir = path.substr(0, path.rfind('/'));
  DiskImage image;
  const std::string fifo = path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {{dir, EISDIR}, {fifo, ESPIPE}, {"/dev/zero", ESPIPE}};
  for (const Case& c : cases) {
    ASSERT_TRUE(image.open(path.c_str()));  // something open, which the failing open closes
    const int before = openDescriptors();
    errno = 0;
    alarm(20);
    EXPECT_FALSE(image.open(c.path.c_str())) << c.path;
    alarm(0);
    EXPECT_EQ(errno, c.error) << c.path;
    if (before >= 0) {
      EXPECT_EQ(openDescriptors(), before - 1) << c.path;  // the old file closed, none new open
    }
    EXPECT_FALSE(image.selectImage(0));
    EXPECT_EQ(image.imageCount(), 0);
  }
  unlink(fifo.c_str());
}

TEST(DiskImageOpen, OpeningAgainClosesTheEarlierFile) {
  TempFile a(ImageBuilder().name("A").build());
  TempFile b(ImageBuilder().name("B").build());
  DiskImage image;
  ASSERT_TRUE(image.open(a.path()));
  const int before = openDescriptors();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(image.open(b.path()));
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(image.currentImage(), -1);
  ASSERT_TRUE(image.selectImage(0));
  EXPECT_STREQ(image.diskName(), "B");
}

TEST(DiskImageOpen, DestructionClosesTheFile) {
  TempFile a(ImageBuilder().build());
  const int before = openDescriptors();
  {
    DiskImage image;
    ASSERT_TRUE(image.open(a.path()));
    EXPECT_EQ(openDescriptors(), before + 1);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// ---------------------------------------------------------------------------------------------
// Read errors

// The descriptor number the next file opened will get.
int lowestFreeDescriptor() {
  const int fd = dup(0);
  close(fd);
  return fd;
}

// While it lives, the descriptor under a reader's stream leads to a directory, so every read(2)
// of it fails (with EISDIR), as a failing device's would; the C library's stream then really is
// in error. Destruction puts the file back.
class FailingReads {
 public:
  explicit FailingReads(int fd) : fd_(fd), saved_(dup(fd)) {
    const int dir = open("/", O_RDONLY | O_DIRECTORY);
    dup2(dir, fd_);
    close(dir);
  }
  ~FailingReads() {
    dup2(saved_, fd_);
    close(saved_);
  }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

 private:
  int fd_;
  int saved_;
};

// Each operation that meets a read error returns what it returns at the end of the data, and
// ioError() tells the two apart; the error stays until it is cleared, and the same operation
// succeeds once the file reads again.
TEST(DiskImageIoError, ReadErrorsAreToldFromTheEndOfTheData) {
  std::uint8_t buffer[4096];
  struct Case {
    const char* what;
    std::function<std::int32_t(DiskImage&)> run;
    std::int32_t whole;
  };
  const Case cases[] = {
      {"readSector", [&](DiskImage& i) { return i.readSector(5, 2, 1, 1, 1, buffer, 256); }, 256},
      {"readSectors", [&](DiskImage& i) { return i.readSectors(5, 2, 1, 1, 1, buffer, 4096); },
       4096},
      {"readTrackIds", [&](DiskImage& i) { return i.readTrackIds(5, buffer, 64); }, 64},
      {"selectImage", [&](DiskImage& i) { return i.selectImage(0) ? 1 : 0; }, 1},
  };
  for (const Case& c : cases) {
    // 80 tracks (348 KB, more than the stream's buffer): reading the last one moves the buffer
    // off the file's start, so the operation on track 5 has to read the file again.
    const int fd = lowestFreeDescriptor();
    Opened o(numberedDisk(80));
    ASSERT_TRUE(o.selected);
    EXPECT_EQ(o.image.readSectors(79, 39, 1, 16, 1, buffer, 512), 256);  // the end of the data
    EXPECT_FALSE(o.image.ioError()) << c.what;
    {
      FailingReads failing(fd);
      EXPECT_LT(c.run(o.image), c.whole) << c.what;
    }
    EXPECT_TRUE(o.image.ioError()) << c.what;
    EXPECT_EQ(o.image.ioErrorNumber(), EISDIR) << c.what;
    o.image.selectImage(0);
    EXPECT_EQ(c.run(o.image), c.whole) << c.what;
    EXPECT_TRUE(o.image.ioError()) << c.what;  // until it is cleared
    o.image.clearIoError();
    EXPECT_FALSE(o.image.ioError()) << c.what;
    EXPECT_EQ(o.image.ioErrorNumber(), 0) << c.what;
    // Opening again starts with no error.
    o.image.readSectors(79, 39, 1, 16, 1, buffer, 512);
    {
      FailingReads failing(fd);
      c.run(o.image);
    }
    EXPECT_TRUE(o.image.ioError());
    ASSERT_TRUE(o.image.open(o.file.path()));
    EXPECT_FALSE(o.image.ioError()) << c.what;
  }
}

// Windows only: the test is in disk_image_windows_test.cpp.
TEST(DiskImageOpen, AnOpenImageStopsNoWriter) {
  GTEST_SKIP() << "Windows only: share modes (a POSIX file can always be renamed)";
}

}  // namespace
