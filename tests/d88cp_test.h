// SPDX-License-Identifier: MIT
// What d88cp's tests share, those of both systems and those of one: running d88cp, the lines of
// its listing, and dry runs on a disk of names that read as patterns.
#ifndef TESTS_D88CP_TEST_H
#define TESTS_D88CP_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace d88cptest {

using d88build::DiskBuilder;
using d88build::pattern;
using d88build::TempFile;
using d88test::RunResult;
using d88test::ScratchDir;

/// Runs d88cp with `args` in directory `cwd`, as runProgram does.
inline RunResult cp(const std::vector<std::string>& args, const std::string& cwd,
                    const d88test::RunOptions& options = d88test::RunOptions()) {
  return d88test::runProgram(D88CP_PATH, "d88cp", args, cwd, options);
}

/// The line d88cp lists a file of the disks the tests build by: `name` padded to its column, the
/// date, and `rest`.
inline std::string line(const std::string& name, const std::string& rest) {
  std::string padded = name;
  padded.resize(name.size() < 16 ? 16 : name.size(), ' ');
  return padded + " 86/12/24 " + rest + "\n";
}

/// A disk holding names that read as patterns: A[1].TXT, and Shift_JIS names whose second bytes
/// are backslashes (ソフト.TXT is 83 5C 83 74 83 67 .TXT, 表 95 5C).
inline DiskBuilder patternNamesDisk() {
  DiskBuilder disk(4);
  disk.addFile("A[1].TXT", pattern(10, 1));                      // 2:1
  disk.addFile("A1.TXT", pattern(20, 2));                        // 2:2
  disk.addFile("\x83\x5C\x83\x74\x83\x67.TXT", pattern(30, 3));  // 2:3
  disk.addFile("\x95\x5C", pattern(40, 4));                      // 2:4
  return disk;
}

/// A dry run's NAMEs on patternNamesDisk(), and what it must print.
struct NameCase {
  std::vector<std::string> args;  // after the image
  std::string out;
  std::string err;
};

/// Checks each of `cases` by a dry run on patternNamesDisk(): its listing, its messages, and
/// status 1 when there are messages, else 0.
inline void checkDryRuns(const std::vector<NameCase>& cases) {
  TempFile image(patternNamesDisk().build());
  for (const NameCase& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = {"-n", image.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = cp(args, dir.path());
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.args.back();
  }
}

/// Puts at `path` an entry that -k must keep, other than a plain file where the system lets anyone
/// make one: a dangling symbolic link; on Windows, where links need a privilege, a file of
/// pattern(6, 9). Returns what listDirectory shows for it, or an empty string when it can't be
/// made (defined in d88cp_posix_test.cpp and d88cp_windows_test.cpp).
std::string makeLinkOrFile(const std::string& path);

}  // namespace d88cptest

#endif  // TESTS_D88CP_TEST_H
