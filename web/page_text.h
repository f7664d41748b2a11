// SPDX-License-Identifier: MIT
// The words of the programs' views as the page shows them: names decoded from Shift_JIS.
#ifndef WEB_PAGE_TEXT_H
#define WEB_PAGE_TEXT_H

#include <string>

#include "view/text_sink.h"

/// The 0-terminated name `name` from the disk as d88info shows it on a terminal that shows
/// Unicode: decoded from Shift_JIS, control bytes and bytes that begin no character as \xNN.
std::string shownName(const char* name);

/// A sink that collects what it is given in `shown`, names as shownName gives them.
class PageText final : public TextSink {
 public:
  void text(const char* text) override { shown += text; }
  void diskName(const char* name) override { shown += shownName(name); }
  void hostName(const char* host) override { shown += shownName(host); }
  void storedName(const char* name) override { shown += shownName(name); }
  void given(const char* text) override { shown += text; }

  std::string shown;  ///< everything added so far
};

#endif  // WEB_PAGE_TEXT_H
