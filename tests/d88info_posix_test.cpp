// SPDX-License-Identifier: MIT
// d88info's tests that only POSIX systems can run (pseudo-terminals, FIFOs);
// d88info_windows_test.cpp says why each is skipped on Windows.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88info_test.h"
#include "tests/run_program.h"

namespace {

using d88build::ImageBuilder;
using d88build::TempFile;
using d88infotest::kOpenFailed;
using d88infotest::kTools;
using d88infotest::ToolRun;
using d88test::RunResult;
using d88test::ScratchDir;

// On a terminal whose locale is UTF-8, names are decoded from Shift_JIS, with \xNN for what does
// not decode and for control bytes, and padded by the columns they take; anywhere else they are
// the bytes, control bytes escaped.
TEST(D88info, NamesAreDecodedOnAUtf8Terminal) {
  ImageBuilder image;
  image.name("\xB9\xDE\xB0\xD1 \x8A\xBF\x8E\x9A\x1B\xFF");
  TempFile file(image.build());
  const std::string rest = "  00 2D   00         688       0  -\n";
  struct Case {
    const char* locale;
    bool terminal;
    std::string line;
  };
  const Case cases[] = {
      // 4 + 1 + 4 columns of text and two escapes: 17, past the column's 16.
      {"C.UTF-8", true, "    0  ｹﾞｰﾑ 漢字\\x1B\\xFF" + rest},
      // The bytes: 14 columns, and 2 blanks to 16.
      {"C", true, "    0  \xB9\xDE\xB0\xD1 \x8A\xBF\x8E\x9A\\x1B\xFF  " + rest},
      {"C.UTF-8", false, "    0  \xB9\xDE\xB0\xD1 \x8A\xBF\x8E\x9A\\x1B\xFF  " + rest},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    d88test::RunOptions options;
    options.stdoutTerminal = c.terminal;
    options.environment = {{"LC_ALL", c.locale}};
    const RunResult r =
        d88test::runProgram(D88INFO_PATH, "d88info", {file.path()}, dir.path(), options);
    if (r.noTerminal) {
      GTEST_SKIP() << "the system gives no pseudo-terminal (is /dev/pts mounted?)";
    }
    EXPECT_EQ(r.status, 0);
    const std::string shown = c.terminal ? r.terminal : r.out;
    EXPECT_EQ(shown.substr(shown.find('\n') + 1), c.line) << c.locale;
  }
}

// The map is coloured on a terminal, and not when NO_COLOR is set or TERM is "dumb".
TEST(D88info, MapIsColouredOnATerminalOnly) {
  d88build::DiskBuilder disk(3);
  disk.addFile("ONE.TXT", d88build::Bytes(10, 1));
  TempFile file(disk.build());
  struct Case {
    std::vector<std::pair<std::string, std::string>> environment;
    bool coloured;
  };
  const Case cases[] = {
      {{{"TERM", "xterm"}}, true},
      {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {{{"TERM", "dumb"}}, false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    d88test::RunOptions options;
    options.stdoutTerminal = true;
    options.environment = c.environment;
    const RunResult r =
        d88test::runProgram(D88INFO_PATH, "d88info", {"--map", file.path()}, dir.path(), options);
    if (r.noTerminal) {
      GTEST_SKIP() << "the system gives no pseudo-terminal (is /dev/pts mounted?)";
    }
    EXPECT_EQ(r.status, 0);
    // The directory's sectors, white on blue, each reset after it.
    EXPECT_EQ(r.terminal.find("\x1b[44;97md\x1b[0m") != std::string::npos, c.coloured);
    EXPECT_EQ(r.terminal.find('\x1b') != std::string::npos, c.coloured);
  }
}

// Images are read by seeking: a FIFO (here without a writer, where a plain open waits for ever)
// is refused at once, with a message.
TEST(ImageOpen, AFifoIsRefusedAtOnce) {
  ScratchDir place;
  const std::string fifo = place.path() + "/image.d88";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const ToolRun& tool : kTools) {
    ScratchDir dir;
    d88test::RunOptions options;
    options.timeLimit = 20;
    std::vector<std::string> args = tool.options;
    args.push_back(fifo);
    const RunResult r = d88test::runProgram(tool.program, tool.name, args, dir.path(), options);
    EXPECT_EQ(r.status, 1) << tool.name << ": -1 is a hang, ended by the alarm";
    EXPECT_EQ(r.out, "") << tool.name;
    EXPECT_EQ(r.err, std::string(tool.name) == "d88extract"
                         ? kOpenFailed
                         : std::string(tool.name) + ": cannot open '" + fifo +
                               "': not a regular file or a block device\n");
    EXPECT_TRUE(dir.entries().empty()) << tool.name;
  }
}

}  // namespace
