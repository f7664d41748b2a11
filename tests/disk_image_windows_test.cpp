// SPDX-License-Identifier: MIT
// The reader's tests as Windows runs them, and why those that only POSIX systems can run
// (disk_image_posix_test.cpp) are skipped there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "diskimage/disk_image.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88::DiskImage;
using d88build::Bytes;
using d88build::TempFile;

// Images are read by seeking: only a regular file or a block device is opened. A FIFO without a
// writer is refused at once (a plain open would wait for one for ever; the alarm ends a test that
// does).
TEST(DiskImageOpen, OnlyFilesThatCanBeReadFromAnyPlaceOpen) {
  TempFile file(Bytes{});
  const std::string path = file.path();
  const std::string dir = path.substr(0, path.rfind('/'));
  DiskImage image;
  EXPECT_FALSE(image.open(dir.c_str()));
  EXPECT_FALSE(image.selectImage(0));
}

// An image open for reading is shared for deletion too, so that it stops no writer: its name can
// be taken away (renamed, deleted) while it is read, and the reader reads on.
TEST(DiskImageOpen, AnOpenImageStopsNoWriter) {
  d88build::DiskBuilder disk(80);
  disk.addFile("A", d88build::pattern(300, 1));
  TempFile file(disk.build());
  const std::string path = file.path();
  DiskImage image;
  ASSERT_TRUE(image.open(path.c_str()));
  const std::string moved = path + ".moved";
  const bool renamed = MoveFileA(path.c_str(), moved.c_str()) != 0;
  EXPECT_TRUE(renamed) << "the open image can't be renamed: error " << GetLastError();
  EXPECT_TRUE(image.selectImage(0));
  if (renamed) {
    MoveFileA(moved.c_str(), path.c_str());
  }
}

// POSIX only: the test is in disk_image_posix_test.cpp.
TEST(DiskImageOpen, OpeningAgainClosesTheEarlierFile) {
  GTEST_SKIP() << "POSIX only: descriptors counted in /proc";
}

// POSIX only: the test is in disk_image_posix_test.cpp.
TEST(DiskImageOpen, DestructionClosesTheFile) {
  GTEST_SKIP() << "POSIX only: descriptors counted in /proc";
}

// POSIX only: the test is in disk_image_posix_test.cpp.
TEST(DiskImageIoError, ReadErrorsAreToldFromTheEndOfTheData) {
  GTEST_SKIP() << "POSIX only: a descriptor swapped for a directory's";
}

}  // namespace
