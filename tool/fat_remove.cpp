// SPDX-License-Identifier: MIT
#include "tool/fat_remove.h"

#include "view/fat_entry_line.h"

bool removeOnFat(FileSystem& fs, std::int32_t image, const std::vector<bool>& chosen,
                 bool recursive, bool dryRun, const char* program) {
  // The listing changes with each edit: the chosen ones are known by their paths, taken first.
  std::vector<std::string> paths;
  std::vector<FileEntry> entries;
  for (std::size_t i = 0; i < chosen.size() && i < fs.entries().size(); ++i) {
    if (chosen[i]) {
      paths.push_back(fs.entries()[i].path);
      entries.push_back(fs.entries()[i]);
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
  // As on the run file system, only a dry run lists what it would remove.
  for (std::size_t k = 0; k < paths.size() && dryRun; ++k) {
    printFatEntryLine(paths[k], &entries[k], "(would be removed)");
  }
  return true;
}
