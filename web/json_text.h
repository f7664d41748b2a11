// SPDX-License-Identifier: MIT
// The JSON text the page's library hands the page's script: objects and arrays written field by
// field, each value followed by a comma that the closing bracket takes back.
#ifndef WEB_JSON_TEXT_H
#define WEB_JSON_TEXT_H

#include <cstdint>
#include <string>

struct JsonText {
  /// Appends `value` as a JSON string: '"' and '\' escaped, bytes below 0x20 as \u00NN, every
  /// other byte (UTF-8 among them) as it is.
  void string(const std::string& value);
  /// Appends "NAME":VALUE, and a comma.
  void field(const char* name, std::int64_t value);
  void field(const char* name, const std::string& value);
  void field(const char* name, bool value);
  /// Closes an object or array with `close` ('}' or ']'), in place of the comma after its last
  /// value when there is one.
  void close(char close);

  std::string text;  ///< the JSON so far
};

#endif  // WEB_JSON_TEXT_H
