// SPDX-License-Identifier: MIT
// What d88conv's tests share, those of both systems and those of one.
#ifndef TESTS_D88CONV_TEST_H
#define TESTS_D88CONV_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace d88convtest {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;

/// Runs d88conv with `args` in `dir`, as runProgram does.
inline RunResult conv(const std::vector<std::string>& args, const ScratchDir& dir,
                      const d88test::RunOptions& options = d88test::RunOptions()) {
  return d88test::runProgram(D88CONV_PATH, "d88conv", args, dir.path(), options);
}

/// Writes `bytes` to the file `name` in `dir`, failing the test when it can't.
inline void put(const ScratchDir& dir, const std::string& name, const Bytes& bytes) {
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/" + name, bytes));
}

/// What listDirectory shows for `name` in `dir`, or "<missing>".
inline std::string contents(const ScratchDir& dir, const std::string& name) {
  const auto entries = dir.entries();
  const auto found = entries.find(name);
  return found == entries.end() ? std::string("<missing>") : found->second;
}

/// The part of OutIsNeverLostNorAnIn that needs links, permission bits and file-size limits, run
/// on `dir` as that test leaves it (in.d88 holding `image`, old.d88 holding five bytes of 1): on
/// POSIX systems, that an IN under another name is refused, that a failed write leaves the old
/// OUT, and that a replaced OUT keeps its mode and a linked one stays a link; nothing on Windows.
void checkOutThroughLinksAndLimits(const ScratchDir& dir, const Bytes& image);

}  // namespace d88convtest

#endif  // TESTS_D88CONV_TEST_H
