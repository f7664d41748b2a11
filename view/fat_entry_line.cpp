// SPDX-License-Identifier: MIT
#include "view/fat_entry_line.h"

#include <cstdio>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "view/file_system_refusal_text.h"
#include "view/text_sink.h"

std::int32_t fatEntryAt(const FileSystem& fs, const std::string& path) {
  const std::vector<FileEntry>& entries = fs.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& p = entries[i].path;
    if (p.size() != path.size()) {
      continue;
    }
    bool same = true;
    for (std::size_t k = 0; k < p.size() && same; ++k) {
      char a = p[k];
      char b = path[k];
      a = a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a;
      b = b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b;
      same = a == b;
    }
    if (same) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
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
  bool ok = printEscaped(stdout, path.c_str()) >= 0;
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
