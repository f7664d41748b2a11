// SPDX-License-Identifier: MIT
// The image update on its own: a writer that waited for the lock works on what the first wrote.
#include "host/image_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  return Bytes(text.begin(), text.end());
}

// The first writer holds the lock while the second waits; the first's file replaces the image,
// and the second, once it has the lock, reads that new file, not the one it first opened.
TEST(ImageUpdate, AWriterThatWaitedReadsWhatTheFirstWrote) {
  d88test::ScratchDir dir;
  const std::string path = dir.path() + "/image";
  ASSERT_TRUE(d88build::writeFile(path, Bytes(1000, 1)));
  ImageUpdate first;
  ASSERT_TRUE(first.open(path.c_str(), 0).ok());
  ImageUpdate second;
  EXPECT_EQ(second.open(path.c_str(), 0).what, UpdateError::kBusy);
  UpdateStatus waited;
  std::thread waiting([&] { waited = second.open(path.c_str(), 10000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Bytes changed(1200, 2);
  ASSERT_TRUE(first.replace(changed.data(), changed.size()).ok());
  waiting.join();
  ASSERT_TRUE(waited.ok());
  EXPECT_TRUE(second.bytes() == changed);
  const Bytes again(1300, 3);
  ASSERT_TRUE(second.replace(again.data(), again.size()).ok());
  EXPECT_TRUE(readAll(path) == again);
  EXPECT_EQ(dir.entries().size(), 1u);
}

// A file of that name is never replaced by a new image unless asked.
TEST(ImageUpdate, CreateNeverReplacesUnlessAsked) {
  d88test::ScratchDir dir;
  const std::string path = dir.path() + "/image";
  const Bytes made(700, 7);
  ASSERT_TRUE(createImageFile(path.c_str(), made.data(), made.size(), false).ok());
  const Bytes other(10, 8);
  EXPECT_EQ(createImageFile(path.c_str(), other.data(), other.size(), false).what,
            UpdateError::kExists);
  EXPECT_TRUE(readAll(path) == made);
  ASSERT_TRUE(createImageFile(path.c_str(), other.data(), other.size(), true).ok());
  EXPECT_TRUE(readAll(path) == other);
  EXPECT_EQ(dir.entries().size(), 1u);
}

}  // namespace
