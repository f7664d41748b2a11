// SPDX-License-Identifier: MIT
#include "web/json_text.h"

#include <cstdio>

void JsonText::string(const std::string& value) {
  text += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      text += escape;
    } else {
      text += c;
    }
  }
  text += '"';
}

void JsonText::field(const char* name, std::int64_t value) {
  text += '"';
  text += name;
  text += "\":";
  text += std::to_string(value);
  text += ',';
}

void JsonText::field(const char* name, const std::string& value) {
  text += '"';
  text += name;
  text += "\":";
  string(value);
  text += ',';
}

void JsonText::field(const char* name, bool value) {
  text += '"';
  text += name;
  text += "\":";
  text += value ? "true," : "false,";
}

void JsonText::close(char close) {
  if (!text.empty() && text.back() == ',') {
    text.back() = close;
  } else {
    text += close;
  }
}
