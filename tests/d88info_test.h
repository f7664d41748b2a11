// SPDX-License-Identifier: MIT
// What d88info's tests share, those of both systems and those of one: the three tools that open
// images, and what d88extract says when it can't.
#ifndef TESTS_D88INFO_TEST_H
#define TESTS_D88INFO_TEST_H

#include <string>
#include <vector>

namespace d88infotest {

// "Failed to read the directory." and "Can't open the file." in Shift_JIS, as d88extract says them.
/// "Failed to read the directory." in Shift_JIS.
inline const std::string kDirectoryFailed =
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82"
    "\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";
/// "Can't open the file." in Shift_JIS.
inline const std::string kOpenFailed =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1\n";

/// A tool that opens images, and the options it is run with.
struct ToolRun {
  const char* program;
  const char* name;
  std::vector<std::string> options;
};
/// The three tools, in every way each opens an image.
inline const ToolRun kTools[] = {{D88INFO_PATH, "d88info", {}},
                                 {D88INFO_PATH, "d88info", {"-c"}},
                                 {D88INFO_PATH, "d88info", {"-f"}},
                                 {D88CP_PATH, "d88cp", {"-n"}},
                                 {D88EXTRACT_PATH, "d88extract", {}}};

}  // namespace d88infotest

#endif  // TESTS_D88INFO_TEST_H
