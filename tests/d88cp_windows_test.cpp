// SPDX-License-Identifier: MIT
// d88cp's tests that only Windows can run (a command line in UTF-16); d88cp_posix_test.cpp says
// why each is skipped on POSIX systems.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88cp_test.h"
#include "tests/run_program.h"

namespace d88cptest {

std::string makeLinkOrFile(const std::string& path) {
  return d88build::writeFile(path, pattern(6, 9)) ? d88test::asString(pattern(6, 9)) : "";
}

}  // namespace d88cptest

namespace {

using d88build::DiskBuilder;
using d88build::pattern;
using d88build::TempFile;
using d88cptest::cp;
using d88cptest::line;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, ShiftJisNamesMatchByCharacterAndUtf8OnesWithU) {
  GTEST_SKIP() << "Windows takes every NAME as Unicode, so no NAME there is Shift_JIS bytes "
                  "(WindowsTakesPathsAndNamesInUnicode covers Windows)";
}

std::wstring widened(const std::string& utf8) {
  wchar_t wide[1024];
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 1024);
  return std::wstring(wide, count > 0 ? static_cast<std::size_t>(count - 1) : 0);
}

// On Windows the command line is UTF-16: paths in any script reach the file system whole, also
// where the second byte of a character in Shift_JIS is that of '\' (ソ 83 5C, 表 95 5C, 能 94 5C),
// and a NAME is matched as the Shift_JIS of the disk's names.
TEST(D88cp, WindowsTakesPathsAndNamesInUnicode) {
  DiskBuilder disk(4);
  disk.addFile("\x8A\xBF\x8E\x9A.TXT", pattern(30, 1));  // 漢字.TXT
  disk.addFile("OTHER", pattern(10, 2));
  TempFile built(disk.build());
  for (const std::string target : {"ソフト", "表", "予定/能力", "ok\\ソ"}) {
    ScratchDir root;
    ASSERT_TRUE(d88test::makeDirectory(root.path() + "/能"));
    const std::string image = root.path() + "/能/表.d88";
    ASSERT_TRUE(CopyFileW(widened(built.path()).c_str(), widened(image).c_str(), TRUE));
    const RunResult r = cp({"-C", target, image, "漢字.TXT"}, root.path());
    EXPECT_EQ(r.err, "") << target;
    EXPECT_EQ(r.status, 0) << target;
    EXPECT_EQ(r.out, line("\x8A\xBF\x8E\x9A.TXT", "TRK:02 SEC:01 SIZE:001E")) << target;
    const std::map<std::string, std::string> top = {
        {"能", "<dir>"}, {target.substr(0, target.find_first_of("/\\")), "<dir>"}};
    EXPECT_EQ(root.entries(), top) << target;
    const std::map<std::string, std::string> written = {{"漢字.TXT", asString(pattern(30, 1))}};
    EXPECT_EQ(d88test::listDirectory(root.path() + "/" + target), written) << target;
  }
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, PreservedDatesAreLocalMidnightInSummerToo) {
  GTEST_SKIP() << "POSIX only: time zones given as POSIX rules in TZ";
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, FilesAreReplacedOnlyWhole) {
  GTEST_SKIP() << "POSIX only: file-size limits";
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, StoppedRunsLeaveOldOrWholeFilesAndNoTemporaryOnes) {
  GTEST_SKIP() << "POSIX only: signals";
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, KeepLeavesNoTruncatedFileWhenKilled) {
  GTEST_SKIP() << "POSIX only: signals";
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, OnlyAFileOrALinkIsReplaced) {
  GTEST_SKIP() << "POSIX only: device nodes, FIFOs and sockets";
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, ACaseBlindHostGetsAFileOfItsOwnForEachEntry) {
  GTEST_SKIP() << "POSIX only: FAT mounted through FUSE (Windows compares names case-blind, "
                  "which d88cp_test.cpp's names of their own cover)";
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, KeepOnACaseBlindHostKeepsNoFileOfAnotherSpelling) {
  GTEST_SKIP() << "POSIX only: FAT mounted through FUSE";
}

// POSIX only: the test is in d88cp_posix_test.cpp.
TEST(D88cp, KeepNeedsNoHardLinksNorARenameThatRefuses) {
  GTEST_SKIP() << "POSIX only: strace's injected failures of linkat and renameat2";
}

}  // namespace
