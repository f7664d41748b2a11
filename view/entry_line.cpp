// SPDX-License-Identifier: MIT
#include "view/entry_line.h"

#include <cstdio>

#include "diskimage/d88_format.h"
#include "filesystem/runs/layout.h"
#include "host/console_text.h"
#include "view/fat_entry_line.h"
#include "view/text_sink.h"

namespace {

// The stored name of a 32-byte entry, 0-terminated in `out` (17 bytes).
void entryName(const std::uint8_t* entry, char* out) {
  std::int32_t length = 0;
  while (length < kNameBytes && entry[1 + length] != 0x0D && entry[1 + length] != 0) {
    out[length] = static_cast<char>(entry[1 + length]);
    ++length;
  }
  out[length] = 0;
}

}  // namespace

void printEntryLine(const std::uint8_t* entry, const char* note) {
  char name[kNameBytes + 1];
  entryName(entry, name);
  bool ok = true;
  for (int shown = printStoredName(stdout, name); shown < kNameBytes && ok; ++shown) {
    ok = std::putchar(' ') != EOF;
  }
  ok = ok &&
       std::printf(" %02x/%02x/%02x TRK:%02X SEC:%02X SIZE:%04X", entry[26], entry[27], entry[28],
                   static_cast<unsigned>(entry[30]), static_cast<unsigned>(entry[31]),
                   static_cast<unsigned>(d88::readLe16(entry + 20))) >= 0;
  if (ok && note != nullptr) {
    ok = std::printf(" %s", note) >= 0;
  }
  ok = std::putchar('\n') != EOF && ok;
  if (!ok) {
    noteListingFailure();
  }
}

void printWrittenEntry(const FileEntry& entry, bool listed, const std::vector<std::uint8_t>& bytes,
                       const char* note) {
  if (bytes.size() == static_cast<std::size_t>(kEntryBytes)) {
    printEntryLine(bytes.data(), note);
    return;
  }
  printFatEntryLine(entry.path, listed ? &entry : nullptr, note);
}
