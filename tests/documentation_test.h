// SPDX-License-Identifier: MIT
// What the documentation's tests share, those of both systems and those of one.
#ifndef TESTS_DOCUMENTATION_TEST_H
#define TESTS_DOCUMENTATION_TEST_H

#include <cstdio>
#include <string>

namespace d88doctest {

/// The bytes of the file at `path`; an empty string when it can't be read.
inline std::string readText(const std::string& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return text;
  }
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    text.append(chunk, got);
  }
  std::fclose(f);
  return text;
}

}  // namespace d88doctest

#endif  // TESTS_DOCUMENTATION_TEST_H
