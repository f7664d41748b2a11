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
  /// Adds the stored name `name` in a message: as printStoredName shows it on a stream (its control
  /// bytes escaped; in UTF-8 with the writers' -u), decoded on the page.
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

/// Makes the stored names every StreamSink and printStoredName show from now on UTF-8, decoded
/// from the disk's Shift_JIS, when `utf8` (the writers' -u: a person who types names in UTF-8
/// reads them so, in a pipe too); as the bytes themselves when not, as they are at the start.
void showStoredNamesInUtf8(bool utf8);

/// Writes the stored name `name` to `stream` for a listing or a message, control bytes shown as
/// \xNN: as its bytes, or after showStoredNamesInUtf8(true) decoded to UTF-8 (a byte that begins
/// no character shown as \xNN; on a terminal that shows Unicode as printName shows it). Returns
/// the columns it takes: one for each byte of the Shift_JIS name, four for each \xNN.
int printStoredName(std::FILE* stream, const char* name);

/// True after showStoredNamesInUtf8(true): for a message that shows names as printName does
/// without -u, and in UTF-8 with it.
bool storedNamesShownInUtf8();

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
