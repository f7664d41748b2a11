// SPDX-License-Identifier: MIT
#include "tool/entry_selection.h"

#include <cstdio>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/shift_jis.h"
#include "view/fat_entry_line.h"
#include "view/text_sink.h"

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

std::vector<std::string> utf8LongPaths(const FileSystem& fs) {
  const std::vector<FileEntry>& entries = fs.entries();
  std::vector<std::string> paths(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& entry = entries[i];
    std::string name = entry.longName;
    if (name.empty()) {
      // Each byte of Shift_JIS takes at most three of UTF-8.
      std::vector<char> decoded(entry.name.size() * 3 + 1);
      name = shiftJisToUtf8(entry.name.c_str(), entry.name.size(), decoded.data(), decoded.size())
                 ? std::string(decoded.data())
                 : entry.name;
    }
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
  // A NAME typed in UTF-8 meets the long names as their characters; a flat directory has no
  // long names, and its names meet the NAME's Shift_JIS form alone.
  const bool typed = how == NameMatching::kDecoded;
  const bool byCharacters = typed && fs.hasDirectories();
  const NameMatching longHow = byCharacters ? NameMatching::kUnicode : how;
  const std::vector<std::string> longer = byCharacters ? utf8LongPaths(fs) : longPaths(fs);
  const bool caseBlind = fs.namesCaseBlind();
  std::vector<bool> chosen(paths.size(), false);
  matched->assign(names.size(), false);
  *ambiguous = -1;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::vector<std::string> one = {names[k]};
    // A name's Shift_JIS is never longer than its UTF-8; one without it is no stored path.
    std::vector<char> sjis(names[k].size() + 1);
    const bool stores = !typed || utf8ToShiftJis(names[k].c_str(), sjis.data(), sjis.size());
    const std::vector<std::string> asStored = {typed && stores ? std::string(sjis.data())
                                                               : names[k]};
    const std::vector<std::string>& asLong = byCharacters ? one : asStored;
    // A flat directory's entries have no long paths: its stored paths alone are matched, once.
    const bool longs = fs.hasDirectories() && (byCharacters || stores);
    std::vector<bool> any;
    // DOS's names are case-blind: "readme.txt" is README.TXT, as the edits find it.
    const std::vector<bool> byStored = stores ? selectNames(asStored, paths, how, &any, caseBlind)
                                              : std::vector<bool>(paths.size(), false);
    const std::vector<bool> byLonger = longs ? selectNames(asLong, longer, longHow, &any, caseBlind)
                                             : std::vector<bool>(paths.size(), false);
    // Equal to a path of either kind: the entries it equals alone, as selectNames takes it.
    const bool exactStored = stores && findName(asStored[0], paths, how, caseBlind) >= 0;
    const bool exactLong = longs && findName(asLong[0], longer, longHow, caseBlind) >= 0;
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
  const bool typed = how == NameMatching::kDecoded;
  if (fs.hasDirectories()) {
    return fatEntryNamed(fs, name, other, typed);
  }
  *other = -1;
  // A name's Shift_JIS is never longer than its UTF-8; one without it names no stored name.
  std::vector<char> sjis(name.size() + 1);
  if (typed && !utf8ToShiftJis(name.c_str(), sjis.data(), sjis.size())) {
    return -1;
  }
  std::vector<std::string> paths;
  for (const FileEntry& entry : fs.entries()) {
    paths.push_back(entry.path);
  }
  return findName(typed ? std::string(sjis.data()) : name, paths, how, fs.namesCaseBlind());
}

void reportAmbiguousName(const char* program, const char* name, const FileSystem& fs,
                         std::int32_t stored, std::int32_t byLong, NameMatching how) {
  // With -u the names are UTF-8 wherever they go, as the NAME was typed.
  const auto show = storedNamesShownInUtf8() ? printStoredName : printName;
  std::fprintf(stderr, "%s: '", program);
  if (how == NameMatching::kDecoded) {
    printEscaped(stderr, name);
  } else {
    show(stderr, name);
  }
  std::fputs("' names two files: '", stderr);
  show(stderr, fs.entries()[static_cast<std::size_t>(stored)].path.c_str());
  std::fputs("' by its 8.3 name and '", stderr);
  show(stderr, fs.entries()[static_cast<std::size_t>(byLong)].path.c_str());
  std::fputs("' by its long name; give the other name of the one meant\n", stderr);
}
