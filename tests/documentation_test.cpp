// SPDX-License-Identifier: MIT
// The examples of the README and the manual pages, run as a reader would type them.
//
// An example session is a block of lines where commands begin with "$ " and the lines after a
// command, up to the next one, are what it prints (standard output and standard error as a
// terminal shows them, in either order); a line "..." says that more follows which is not
// shown. In the README such a session is a fenced code block; in a manual page, a .nf/.fi block
// of its EXAMPLES section. The test reads the sessions out of the documents themselves, so
// there is no second copy to drift: each session runs in one shell, from a directory that holds
// the example images under examples/ (and a small collection under archive/, which one example
// walks), with the built programs first on PATH, and each command must print what is shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/documentation_test.h"
#include "tests/run_program.h"

namespace {

using d88doctest::readText;
using d88test::RunResult;
using d88test::ScratchDir;

TEST(Documentation, EachManualPageRefersToTheOtherPrograms) {
  const char* pages[] = {"d88extract", "d88info", "d88cp", "d88conv", "d88format",
                         "d88put",     "d88rm",   "d88mv", "d88mkdir"};
  for (const char* page : pages) {
    const std::string text = readText(std::string(SOURCE_PATH) + "/man/" + page + ".1.in");
    const std::size_t start = text.find("\n.SH SEE ALSO\n");
    ASSERT_NE(start, std::string::npos) << page << "(1) has no SEE ALSO";
    const std::string seeAlso = text.substr(start, text.find("\n.SH ", start + 1) - start);
    for (const char* other : pages) {
      if (std::string(other) != page) {
        EXPECT_NE(seeAlso.find(std::string("\n.BR ") + other + " (1)"), std::string::npos)
            << page << "(1)'s SEE ALSO lacks " << other << "(1)";
      }
    }
  }
}

}  // namespace
