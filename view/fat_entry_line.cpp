// SPDX-License-Identifier: MIT
#include "view/fat_entry_line.h"

#include <cstdio>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/shift_jis.h"
#include "view/file_system_refusal_text.h"
#include "view/text_sink.h"

namespace {

// True when two paths are one, whatever the case of their ASCII letters.
bool samePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    char x = a[k];
    char y = b[k];
    x = x >= 'a' && x <= 'z' ? static_cast<char>(x - 'a' + 'A') : x;
    y = y >= 'a' && y <= 'z' ? static_cast<char>(y - 'a' + 'A') : y;
    if (x != y) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::int32_t fatEntryAt(const FileSystem& fs, const std::string& path) {
  const std::vector<FileEntry>& entries = fs.entries();
  const bool caseBlind = fs.namesCaseBlind();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (caseBlind ? samePath(entries[i].path, path) : entries[i].path == path) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

std::int32_t fatEntryNamed(const FileSystem& fs, const std::string& path, std::int32_t* other,
                           bool typed) {
  const std::vector<FileEntry>& entries = fs.entries();
  if (other != nullptr) {
    *other = -1;
  }
  // Name by name from the root, each by its 8.3 name or else its long name, so that a path may
  // give some names one way and some the other.
  std::int32_t at = -1;
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t slash = path.find('/', from);
    slash = slash == std::string::npos ? path.size() : slash;
    const std::string part = path.substr(from, slash - from);
    from = slash + 1;
    // A name's Shift_JIS is never longer than its UTF-8; one without it is no 8.3 name.
    std::vector<char> partSjis(part.size() + 1);
    const bool stores = !typed || utf8ToShiftJis(part.c_str(), partSjis.data(), partSjis.size());
    const std::string stored = typed && stores ? std::string(partSjis.data()) : part;
    std::int32_t byStored = -1;
    std::int32_t byLong = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].parent != at) {
        continue;
      }
      if (byStored < 0 && stores && samePath(entries[i].name, stored)) {
        byStored = static_cast<std::int32_t>(i);
      }
      if (byLong < 0 && typed && !entries[i].longName.empty() &&
          samePath(entries[i].longName, part)) {
        byLong = static_cast<std::int32_t>(i);
      }
      if (byLong < 0 && !typed && !entries[i].longName.empty()) {
        std::vector<char> sjis(entries[i].longName.size() + 1);
        if (utf8ToShiftJis(entries[i].longName.c_str(), sjis.data(), sjis.size()) &&
            samePath(sjis.data(), part)) {
          byLong = static_cast<std::int32_t>(i);
        }
      }
    }
    if (other != nullptr && byStored >= 0 && byLong >= 0 && byLong != byStored && *other < 0) {
      *other = byLong;
    }
    at = byStored >= 0 ? byStored : byLong;
    if (at < 0) {
      return -1;
    }
  }
  return at;
}

bool refusedEdit(const char* program, std::int32_t image, const EditResult& result) {
  if (result.ok()) {
    return false;
  }
  std::fprintf(stderr, "%s: ", program);
  StreamSink out(stderr);
  writeEditRefusal(image, result, out);
  return true;
}

void printFatEntryLine(const std::string& path, const FileEntry* entry, const char* note) {
  bool ok = printStoredName(stdout, path.c_str()) >= 0;
  if (entry != nullptr) {
    if (entry->isDirectory()) {
      ok = ok && std::putchar('/') != EOF;
    } else {
      ok = ok && std::printf("  %lld", static_cast<long long>(entry->size)) >= 0;
    }
    if (ok && entry->stamp.hasDate) {
      ok = std::printf("  %04d-%02d-%02d %02d:%02d:%02d", entry->stamp.year, entry->stamp.month,
                       entry->stamp.day, entry->stamp.hour, entry->stamp.minute,
                       entry->stamp.second) >= 0;
    }
  }
  if (ok && note != nullptr) {
    ok = std::printf(" %s", note) >= 0;
  }
  ok = std::putchar('\n') != EOF && ok;
  if (!ok) {
    noteListingFailure();
  }
}
