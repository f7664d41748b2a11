// SPDX-License-Identifier: MIT
#include "tool/entry_removal.h"

#include "view/entry_line.h"
#include "view/fat_entry_line.h"

bool removeEntries(FileSystem& fs, std::int32_t image, const std::vector<bool>& chosen,
                   bool recursive, bool dryRun, const char* program) {
  // The listing changes with each edit: the chosen ones are known by their paths, taken first.
  std::vector<std::string> paths;
  std::vector<FileEntry> entries;
  std::vector<std::vector<std::uint8_t>> bytes;
  for (std::size_t i = 0; i < chosen.size() && i < fs.entries().size(); ++i) {
    if (chosen[i]) {
      paths.push_back(fs.entries()[i].path);
      entries.push_back(fs.entries()[i]);
      bytes.push_back(fs.entryBytes(static_cast<std::int32_t>(i)));
    }
  }
  for (std::size_t k = paths.size(); k > 0; --k) {
    const std::string& path = paths[k - 1];
    // A directory removed with all it holds took its chosen entries with it already.
    if (fatEntryAt(fs, path) < 0) {
      continue;
    }
    if (refusedEdit(program, image, fs.remove(path, recursive))) {
      return false;
    }
  }
  // Only a dry run lists what it would remove.
  for (std::size_t k = 0; k < paths.size() && dryRun; ++k) {
    printWrittenEntry(entries[k], true, bytes[k], "(would be removed)");
  }
  return true;
}
