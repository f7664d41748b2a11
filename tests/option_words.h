// SPDX-License-Identifier: MIT
// The options a program's --help and its manual page name, for the tests that hold them to each
// other.
#ifndef TESTS_OPTION_WORDS_H
#define TESTS_OPTION_WORDS_H

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace d88test {

/// Every word of `s` that starts an option: - or -- and a letter, at the start or after a blank,
/// '[', ',' or '(', up to the first character that is no letter, digit or '-'.
inline std::set<std::string> optionWords(const std::string& s) {
  std::set<std::string> found;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool starts = i == 0 || std::string(" \t\n[,(").find(s[i - 1]) != std::string::npos;
    if (!starts || s[i] != '-') {
      continue;
    }
    std::size_t at = i + (s.compare(i, 2, "--") == 0 ? 2 : 1);
    if (at >= s.size() || !std::isalpha(static_cast<unsigned char>(s[at]))) {
      continue;
    }
    while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '-')) {
      ++at;
    }
    found.insert(s.substr(i, at - i));
    i = at;
  }
  return found;
}

/// The options the OPTIONS section of the manual page at `path` names (the page writes them as
/// \-x and \-\-long); none when the page or the section is missing.
inline std::set<std::string> manualPageOptions(const std::string& path) {
  std::ifstream page(path);
  std::stringstream manual;
  manual << page.rdbuf();
  std::string text = manual.str();
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) {
    text.replace(at, 2, "-");
  }
  const std::size_t options = text.find(".SH OPTIONS");
  if (options == std::string::npos) {
    return {};
  }
  return optionWords(text.substr(options, text.find(".SH", options + 1) - options));
}

}  // namespace d88test

#endif  // TESTS_OPTION_WORDS_H
