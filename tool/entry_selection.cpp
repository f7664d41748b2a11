// SPDX-License-Identifier: MIT
#include "tool/entry_selection.h"

#include <cstdio>

#include "host/console_text.h"
#include "host/shift_jis.h"
#include "view/fat_entry_line.h"

std::vector<std::string> longPaths(const FileSystem& fs) {
  const std::vector<FileEntry>& entries = fs.entries();
  std::vector<std::string> paths(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& entry = entries[i];
    std::string name = entry.name;
    if (!entry.longName.empty()) {
      // A Shift_JIS form is never longer than the UTF-8.
      std::vector<char> sjis(entry.longName.size() + 1);
      if (utf8ToShiftJis(entry.longName.c_str(), sjis.data(), sjis.size())) {
        name = sjis.data();
      }
    }
    // A directory is listed before what it holds.
    const bool top = entry.parent < 0 || static_cast<std::size_t>(entry.parent) >= i;
    paths[i] = top ? name : paths[static_cast<std::size_t>(entry.parent)] + "/" + name;
  }
  return paths;
}

std::vector<bool> selectEntries(const FileSystem& fs, const std::vector<std::string>& names,
                                NameMatching how, std::vector<bool>* matched,
                                std::int32_t* ambiguous, std::int32_t* stored,
                                std::int32_t* byLong) {
  std::vector<std::string> paths;
  for (const FileEntry& entry : fs.entries()) {
    paths.push_back(entry.path);
  }
  const std::vector<std::string> longer = longPaths(fs);
  const bool caseBlind = fs.namesCaseBlind();
  std::vector<bool> chosen(paths.size(), false);
  matched->assign(names.size(), false);
  *ambiguous = -1;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::vector<std::string> one = {names[k]};
    std::vector<bool> any;
    // DOS's names are case-blind: "readme.txt" is README.TXT, as the edits find it.
    const std::vector<bool> byStored = selectNames(one, paths, how, &any, caseBlind);
    const std::vector<bool> byLonger = selectNames(one, longer, how, &any, caseBlind);
    // Equal to a path of either kind: the entries it equals alone, as selectNames takes it.
    const bool exactStored = findName(names[k], paths, how, caseBlind) >= 0;
    const bool exactLong = findName(names[k], longer, how, caseBlind) >= 0;
    const bool exact = exactStored || exactLong;
    std::int32_t first = -1;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const bool s = byStored[i] && (!exact || exactStored);
      const bool l = byLonger[i] && (!exact || exactLong);
      if (!s && !l) {
        continue;
      }
      chosen[i] = true;
      (*matched)[k] = true;
      if (!exact || *ambiguous >= 0) {
        continue;
      }
      // Two entries, one by its stored path and the other by its long path alone: the NAME is
      // two files' name. (Two by their stored paths are the disk's own doing, as on the run
      // file system.)
      if (first < 0) {
        first = static_cast<std::int32_t>(i);
        continue;
      }
      const bool own = s;
      const bool firstOwn = byStored[static_cast<std::size_t>(first)] && (!exact || exactStored);
      if (own != firstOwn) {
        *ambiguous = static_cast<std::int32_t>(k);
        *stored = own ? static_cast<std::int32_t>(i) : first;
        *byLong = own ? first : static_cast<std::int32_t>(i);
      }
    }
  }
  return chosen;
}

std::int32_t entryNamed(const FileSystem& fs, const std::string& name, NameMatching how,
                        std::int32_t* other) {
  if (fs.hasDirectories()) {
    return fatEntryNamed(fs, name, other);
  }
  *other = -1;
  std::vector<std::string> paths;
  for (const FileEntry& entry : fs.entries()) {
    paths.push_back(entry.path);
  }
  return findName(name, paths, how, fs.namesCaseBlind());
}

void reportAmbiguousName(const char* program, const char* name, const FileSystem& fs,
                         std::int32_t stored, std::int32_t byLong) {
  std::fprintf(stderr, "%s: '", program);
  printName(stderr, name);
  std::fputs("' names two files: '", stderr);
  printName(stderr, fs.entries()[static_cast<std::size_t>(stored)].path.c_str());
  std::fputs("' by its 8.3 name and '", stderr);
  printName(stderr, fs.entries()[static_cast<std::size_t>(byLong)].path.c_str());
  std::fputs("' by its long name; give the other name of the one meant\n", stderr);
}
