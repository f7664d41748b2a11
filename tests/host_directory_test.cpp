// SPDX-License-Identifier: MIT
// Host directories: files written into a directory held open land there, whatever the current
// directory is, and a directory that can't be held leaves the one held before.
#include "host/host_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "host/host_file.h"

namespace {

namespace fs = std::filesystem;

// Windows holds a directory by the path it had when opened; POSIX systems by a descriptor, which
// stays with the directory when it is renamed.
#ifdef _WIN32
constexpr bool kHeldByPath = true;
#else
constexpr bool kHeldByPath = false;
#endif

// A fresh directory of the test's own, removed with everything in it at the end.
class Scratch {
 public:
  Scratch() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / (std::string("d88-host-") + test->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HostWrite write(const HostDirectory& directory, const char* name, const std::string& bytes,
                bool keep = false) {
  HostFileOptions options;
  options.keepExisting = keep;
  return writeHostFile(directory, name, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       bytes.size(), options)
      .status;
}

// Nothing but `names` is in `directory`: no temporary file is left behind.
void expectOnly(const fs::path& directory, std::initializer_list<const char*> names) {
  std::size_t count = 0;
  for (const auto& item : fs::directory_iterator(directory)) {
    ++count;
    bool expected = false;
    for (const char* name : names) {
      expected = expected || item.path().filename() == name;
    }
    EXPECT_TRUE(expected) << item.path();
  }
  EXPECT_EQ(count, names.size());
}

TEST(HostDirectory, WritesIntoTheDirectoryItHoldsAndNotTheCurrentOne) {
  Scratch scratch;
  const fs::path held = scratch.path() / "held";
  const fs::path current = scratch.path() / "current";
  fs::create_directories(held);
  fs::create_directories(current);
  const fs::path before = fs::current_path();
  fs::current_path(current);
  HostDirectory directory;
  ASSERT_TRUE(directory.open(held.string().c_str()));
  EXPECT_EQ(write(directory, "A.TXT", "first"), HostWrite::kWritten);
  EXPECT_EQ(write(directory, "A.TXT", "second"), HostWrite::kWritten);  // replaced
  EXPECT_EQ(write(directory, "A.TXT", "third", true), HostWrite::kKept);
  EXPECT_EQ(checkHostFile(directory, "A.TXT", HostFileOptions()).status, HostWrite::kWritten);
  EXPECT_EQ(checkHostFile(directory, "..", HostFileOptions()).error, EISDIR);
  EXPECT_EQ(fs::current_path(), current);  // never changed into
  // The current directory, held by a HostDirectory made as it is.
  const HostDirectory here;
  EXPECT_EQ(write(here, "B.TXT", "here"), HostWrite::kWritten);
  fs::current_path(before);
  EXPECT_EQ(contents(held / "A.TXT"), "second");
  EXPECT_EQ(contents(current / "B.TXT"), "here");
  expectOnly(held, {"A.TXT"});
  expectOnly(current, {"B.TXT"});
}

TEST(HostDirectory, WhatCannotBeHeldLeavesTheDirectoryHeldBefore) {
  Scratch scratch;
  const fs::path held = scratch.path() / "held";
  fs::create_directories(held);
  std::ofstream(scratch.path() / "file") << "x";
  HostDirectory directory;
  ASSERT_TRUE(directory.open(held.string().c_str()));
  struct Case {
    fs::path path;
    int error;
  };
  const Case cases[] = {
      {scratch.path() / "missing", ENOENT},
      {scratch.path() / "file", ENOTDIR},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_FALSE(directory.open(c.path.string().c_str())) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  EXPECT_EQ(write(directory, "C.TXT", "kept"), HostWrite::kWritten);
  EXPECT_EQ(contents(held / "C.TXT"), "kept");
}

TEST(HostDirectory, ARenamedDirectoryIsStillTheOneWrittenInto) {
  if (kHeldByPath) {
    GTEST_SKIP() << "POSIX only: Windows holds a directory by its path";
  }
  Scratch scratch;
  const fs::path before = scratch.path() / "before";
  const fs::path after = scratch.path() / "after";
  fs::create_directories(before);
  HostDirectory directory;
  ASSERT_TRUE(directory.open(before.string().c_str()));
  fs::rename(before, after);
  fs::create_directories(before);  // a new directory under the old name is another one
  EXPECT_EQ(write(directory, "D.TXT", "moved"), HostWrite::kWritten);
  EXPECT_EQ(write(directory, "E.TXT", "kept", true), HostWrite::kWritten);
  EXPECT_EQ(contents(after / "D.TXT"), "moved");
  expectOnly(after, {"D.TXT", "E.TXT"});
  expectOnly(before, {});
}

TEST(HostDirectory, MakesEveryMissingParentOrSaysWhatStopsIt) {
  Scratch scratch;
  std::ofstream(scratch.path() / "file") << "x";
  const std::string deep = (scratch.path() / "a" / "b" / "c").string();
  EXPECT_TRUE(makeDirectories(deep.c_str(), true));  // only looked: nothing made
  EXPECT_FALSE(fs::exists(scratch.path() / "a"));
  EXPECT_TRUE(makeDirectories(deep.c_str(), false));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(makeDirectories(deep.c_str(), false));  // all there already
  for (const bool onlyLook : {true, false}) {
    const std::string blocked = (scratch.path() / "file" / "d").string();
    errno = 0;
    EXPECT_FALSE(makeDirectories(blocked.c_str(), onlyLook)) << onlyLook;
    EXPECT_EQ(errno, ENOTDIR) << onlyLook;
  }
}

}  // namespace
