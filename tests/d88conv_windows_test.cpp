// SPDX-License-Identifier: MIT
// The Windows half of d88conv's tests of links, permission bits and file-size limits: symbolic
// links need a privilege there, and there are neither POSIX permission bits nor file-size limits.
// And what only Windows has: names whose dots and spaces at the end the system drops, device
// names, attributes, and wildcards the program expands itself.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/d88conv_test.h"

namespace d88convtest {

void checkOutThroughLinksAndLimits(const ScratchDir&, const Bytes&) {}

TEST(D88conv, ASplitThatFailsPartWaySaysWhatItWrote) {
  GTEST_SKIP() << "POSIX only: file-size limits";
}

namespace {

using d88build::DiskBuilder;
using d88build::pattern;

std::wstring wide(const std::string& text) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(count > 0 ? count - 1 : 0), L'\0');
  if (count > 1) {
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], count);
  }
  return out;
}

// The name Windows will use decides the format: a dot or space at the end of OUT or IN is
// dropped by the system, so `out.2d.` is the raw image `out.2d`.
TEST(D88conv, TheNameWindowsUsesDecidesTheFormat) {
  const Bytes image = DiskBuilder(80).build();
  for (const char* out : {"out.2dd.", "out.2dd ", "out.2dd. ."}) {
    SCOPED_TRACE(out);
    ScratchDir dir;
    put(dir, "in.d88", image);
    const RunResult r = conv({"in.d88", out}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(dir, "out.2dd").size(), image.size() - 688 - 80 * 16 * 16)
        << "OUT is not the raw image";
    const RunResult back = conv({"out.2dd.", "back.d88"}, dir);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(contents(dir, "back.d88").size(), image.size()) << "IN was not taken as raw";
  }
}

// A device's name as IN or OUT is called that, and nothing is read from or written to it.
TEST(D88conv, DeviceNamesAreCalledSo) {
  ScratchDir dir;
  put(dir, "in.d88", DiskBuilder(80).build());
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const std::vector<Case> cases = {
      {{"in.d88", "NUL"}, "d88conv: 'NUL' is a device name, not a file\n"},
      {{"-f", "in.d88", "aux.d88"}, "d88conv: 'aux.d88' is a device name, not a file\n"},
      {{"-f", "in.d88", "CON"}, "d88conv: 'CON' is a device name, not a file\n"},
      {{"NUL", "out.d88"}, "d88conv: 'NUL' is a device name, not a file\n"},
      {{"COM1.d88", "out.d88"}, "d88conv: 'COM1.d88' is a device name, not a file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
    const RunResult r = conv(c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.entries().size(), 1u);
  }
}

// An OUT another program holds open without sharing it is called so, and kept as it was.
TEST(D88conv, AnOutInUseIsCalledSo) {
  ScratchDir dir;
  put(dir, "in.d88", DiskBuilder(80).build());
  put(dir, "out.d88", pattern(5, 1));
  const HANDLE held = CreateFileW(wide(dir.path() + "\\out.d88").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult r = conv({"-f", "in.d88", "out.d88"}, dir);
  CloseHandle(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "d88conv: 'out.d88' is in use by another program; close it there and try again (it "
            "is as it was)\n");
  EXPECT_EQ(contents(dir, "out.d88"), d88test::asString(pattern(5, 1)));
  EXPECT_EQ(dir.entries().size(), 2u);
}

// d88conv -f keeps the attributes of the OUT it replaces (hidden, archive), as the writers do.
TEST(D88conv, AReplacedOutKeepsItsAttributes) {
  ScratchDir dir;
  put(dir, "in.d88", DiskBuilder(80).build());
  put(dir, "out.d88", pattern(5, 1));
  const std::wstring out = wide(dir.path() + "\\out.d88");
  ASSERT_TRUE(SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const RunResult r = conv({"-f", "in.d88", "out.d88"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const DWORD attributes = GetFileAttributesW(out.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "the hidden attribute was lost";
  EXPECT_EQ(contents(dir, "out.d88").size(), DiskBuilder(80).build().size());
}

// The program expands `*` and `?` in IN operands itself, as Windows leaves it to programs.
TEST(D88conv, WildcardsInInOperandsAreExpanded) {
  ScratchDir dir;
  DiskBuilder first(80);
  first.addFile("ONE", pattern(10, 1));
  DiskBuilder second(80);
  second.addFile("TWO", pattern(10, 2));
  put(dir, "a1.d88", first.build());
  put(dir, "a2.d88", second.build());
  const RunResult r = conv({"a?.d88", "all.d88"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contents(dir, "all.d88") ==
              d88test::asString(first.build()) + d88test::asString(second.build()))
      << "OUT is not the two INs joined";
}

}  // namespace

TEST(D88conv, ASplitNeverWritesTwoImagesIntoOneFile) {
  GTEST_SKIP() << "POSIX only: symbolic links";
}

}  // namespace d88convtest
