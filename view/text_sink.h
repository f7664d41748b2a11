// SPDX-License-Identifier: MIT
// Where the text of a view goes: d88info's standard output, or the web page.
//
// A view's words are made once, in one place, whatever shows them; only the names differ by
// where they are shown. On a terminal a name is printName's and a host name printHostName's
// (decoded where a person reads them, the bytes themselves for a script); on the page both are
// decoded text.
#ifndef VIEW_TEXT_SINK_H
#define VIEW_TEXT_SINK_H

#include <cstdio>

/// The base drops what it is given; each sink shows it in its own way. (Not abstract: the
/// programs link no C++ run-time library, which a pure virtual function would need.)
class TextSink {
 public:
  /// Adds the 0-terminated `text` as it is ("\n" ends a line).
  virtual void text(const char* /*text*/) {}
  /// Adds the 0-terminated name `name` from the disk, shown as the sink shows names.
  virtual void diskName(const char* /*name*/) {}
  /// Adds the host name `host` (hostFileName's), shown as the sink shows host names.
  virtual void hostName(const char* /*host*/) {}
  /// Adds the stored name `name` in a message: its control bytes escaped on a stream, decoded on
  /// the page.
  virtual void storedName(const char* /*name*/) {}
  /// Adds the text `text` a person gave (a word of the command line, a name typed on the page):
  /// its control bytes escaped on a stream.
  virtual void given(const char* /*text*/) {}
  /// Adds the host path `path` a person gave, in quotes ('PATH'): as given() shows it, and on a
  /// stream as the system's messages show a path (printQuotedPath).
  virtual void quotedPath(const char* path) {
    text("'");
    given(path);
    text("'");
  }

 protected:
  constexpr TextSink() = default;
  ~TextSink() = default;
};

/// The text of a view printed to a stream: names as printName and printHostName show them.
/// Nothing but the stream's own state changes.
class StreamSink final : public TextSink {
 public:
  /// A sink that prints to `stream`.
  explicit constexpr StreamSink(std::FILE* stream) : stream_(stream) {}
  void text(const char* text) override;
  void diskName(const char* name) override;
  void hostName(const char* host) override;
  void storedName(const char* name) override;
  void given(const char* text) override;
  void quotedPath(const char* path) override;

 private:
  std::FILE* stream_;
};

#endif  // VIEW_TEXT_SINK_H
