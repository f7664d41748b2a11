// SPDX-License-Identifier: MIT
// What the writers' tests share: running a writer, and what must not change when one refuses.
#ifndef TESTS_WRITERS_TEST_H
#define TESTS_WRITERS_TEST_H

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace d88writerstest {

using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::pattern;
using d88test::RunOptions;
using d88test::RunResult;
using d88test::ScratchDir;

/// What must not change when a writer refuses: the bytes, and the file itself (inode, times).
struct Snapshot {
  Bytes bytes;
  struct stat status {};
};

/// Expects `after` to be the same file as `before`, unchanged: where the system tells, the same
/// inode, modification and change times (each system's half of the tests says what it can).
void expectSameFile(const Snapshot& before, const Snapshot& after);

inline RunResult run(const char* program, const char* name, const std::vector<std::string>& args,
                     const std::string& cwd, const RunOptions& options = RunOptions()) {
  return d88test::runProgram(program, name, args, cwd, options);
}

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  return Bytes(text.begin(), text.end());
}

inline Snapshot snapshot(const std::string& path) {
  Snapshot s;
  s.bytes = readBytes(path);
  stat(path.c_str(), &s.status);
  return s;
}

inline void expectUnchanged(const Snapshot& before, const std::string& path) {
  const Snapshot after = snapshot(path);
  EXPECT_TRUE(after.bytes == before.bytes) << "the image's bytes changed";
  expectSameFile(before, after);
}

// The names in `dir` other than those given: a temporary file left behind shows here.
inline std::vector<std::string> strayFiles(const std::string& dir,
                                           const std::vector<std::string>& known) {
  std::vector<std::string> stray;
  for (const auto& entry : d88test::listDirectory(dir)) {
    bool listed = false;
    for (const std::string& k : known) {
      listed = listed || k == entry.first;
    }
    if (!listed) {
      stray.push_back(entry.first);
    }
  }
  return stray;
}

// The files d88extract writes from `image`: name -> bytes.
inline std::map<std::string, std::string> extracted(const std::string& image) {
  ScratchDir out;
  const RunResult r = run(D88EXTRACT_PATH, "d88extract", {image}, out.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return out.entries();
}

}  // namespace d88writerstest

#endif  // TESTS_WRITERS_TEST_H
