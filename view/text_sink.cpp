// SPDX-License-Identifier: MIT
#include "view/text_sink.h"

#include "host/console_text.h"
#include "host/escaped_text.h"

void StreamSink::text(const char* text) {
  std::fputs(text, stream_);
}

void StreamSink::diskName(const char* name) {
  printName(stream_, name);
}

void StreamSink::hostName(const char* host) {
  printHostName(stream_, host);
}

void StreamSink::storedName(const char* name) {
  printEscaped(stream_, name);
}

void StreamSink::given(const char* text) {
  printEscaped(stream_, text);
}

void StreamSink::quotedPath(const char* path) {
  printQuotedPath(stream_, path);
}
