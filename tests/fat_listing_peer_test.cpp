// SPDX-License-Identifier: MIT
// d88info -f against mdir: disks that mtools formats and fills at each geometry (long names,
// Shift_JIS ones among them, files of 0 to 100 KiB, deletions), turned into D88 by d88conv, are
// listed by d88info -f with the entries mdir -/ -a lists: the same paths of 8.3 names, sizes,
// dates and times to the minute (the DOS stamp as both show it), long names and directories, and
// the same volume label. Both listings are parsed into sets and compared.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fat_peers.h"
#include "tests/run_program.h"

namespace {

using d88test::RunResult;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string trimmed(const std::string& text) {
  const std::size_t from = text.find_first_not_of(' ');
  const std::size_t to = text.find_last_not_of(' ');
  return from == std::string::npos ? "" : text.substr(from, to - from + 1);
}

// One entry as both listings can say it: "PATH | SIZE or <DIR> | YYYY-MM-DD HH:MM | LONG NAME".
std::string entryOf(const std::string& path, const std::string& size, const std::string& date,
                    int hour, const std::string& minute, const std::string& longName) {
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%s", hour, minute.c_str());
  return path + " | " + size + " | " + date + " " + time + " | " + longName;
}

// d88info -f's lines: "PATH  BYTES  DATE TIME  ATTR  CLUSTER  FATE[  (long name 'NAME')]".
std::set<std::string> d88infoEntries(const std::string& out, std::string* label) {
  static const std::regex line(
      R"(^(.*\S)\s+(\d+)  (\d{4}-\d\d-\d\d) (\d\d):(\d\d):\d\d  (\S+)\s+(\S+)  (\S+)(  \(long name '(.*)'\))?$)");
  static const std::regex heading(R"(^disk name '.*', volume label (none|'(.*)')$)");
  std::set<std::string> entries;
  const std::vector<std::string> lines = linesOf(out);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (i == 0) {
      EXPECT_TRUE(std::regex_match(lines[i], m, heading)) << lines[i];
      *label = m.size() > 2 ? m[2].str() : "";
    } else if (i == 1 || i + 1 == lines.size()) {
      continue;  // the column headings and the totals
    } else if (!std::regex_match(lines[i], m, line)) {
      ADD_FAILURE() << "not a listing line: " << lines[i];
    } else {
      const bool directory = m[6].str().find('D') != std::string::npos;
      EXPECT_EQ(m[8].str(), directory           ? "directory"
                            : m[2].str() == "0" ? "empty"
                                                : "ok")
          << lines[i];
      entries.insert(entryOf(m[1].str(), directory ? "<DIR>" : m[2].str(), m[3].str(),
                             std::stoi(m[4].str()), m[5].str(), m[10].str()));
    }
  }
  return entries;
}

// mdir -/ -a's sections: "Directory for ::/LONG/PATH", then a line for each entry,
// "NAME     EXT  SIZE|<DIR> YYYY-MM-DD  H:MM  LONG NAME". A section's heading names its
// directory by the long names, the entries by their 8.3 names: the 8.3 path of each directory
// is kept by its long path as its parent lists it.
std::set<std::string> mdirEntries(const std::string& out, std::string* label) {
  static const std::regex rest(R"(^\s+(<DIR>|\d+)\s+(\d{4}-\d\d-\d\d)\s+(\d+):(\d\d) ?(.*)$)");
  std::set<std::string> entries;
  std::map<std::string, std::string> shortPath = {{"", ""}};
  std::string longDirectory;
  bool inSection = false;
  for (const std::string& line : linesOf(out)) {
    if (line.rfind(" Volume in drive : is ", 0) == 0) {
      *label = trimmed(line.substr(22));
    } else if (line.rfind(" Volume in drive : has no label", 0) == 0) {
      *label = "";
    } else if (line.rfind("Directory for ::/", 0) == 0) {
      longDirectory = line.substr(17);
      inSection = true;
      EXPECT_EQ(shortPath.count(longDirectory), 1u) << line;
    } else if (line.empty()) {
      continue;
    } else if (line[0] == ' ') {
      inSection = false;  // a section's totals, and what follows the last
    } else if (inSection && line.size() > 12) {
      const std::string base = trimmed(line.substr(0, 8));
      const std::string extension = trimmed(line.substr(9, 3));
      std::smatch m;
      const std::string tail = line.substr(12);
      if (!std::regex_match(tail, m, rest)) {
        ADD_FAILURE() << "not an entry: " << line;
        continue;
      }
      if (base == "." || base == "..") {
        continue;
      }
      const std::string name = extension.empty() ? base : base + "." + extension;
      const std::string& parent = shortPath[longDirectory];
      const std::string path = parent.empty() ? name : parent + "/" + name;
      const std::string longName = trimmed(m[5].str());
      if (m[1].str() == "<DIR>") {
        const std::string shown = longName.empty() ? name : longName;
        shortPath[longDirectory.empty() ? shown : longDirectory + "/" + shown] = path;
      }
      entries.insert(
          entryOf(path, m[1].str(), m[2].str(), std::stoi(m[3].str()), m[4].str(), longName));
    }
  }
  return entries;
}

TEST(FatListingPeers, D88infoListsWhatMdirListsOnDisksMtoolsFills) {
  SKIP_WITHOUT_FAT_PEERS();
  std::mt19937 random(27);
  for (FatDisk disk : fattest::kFatDisks) {
    SCOPED_TRACE(fattest::diskName(disk));
    d88test::ScratchDir scratch;
    fattest::fillMtoolsDisk(disk, random, scratch.path());
    ASSERT_FALSE(HasFatalFailure());
    const RunResult converted = d88test::runProgram(
        D88CONV_PATH, "d88conv", {"--from", "raw", "disk.img", "disk.d88"}, scratch.path());
    ASSERT_EQ(converted.status, 0) << converted.err;
    const RunResult listed =
        d88test::runProgram(D88INFO_PATH, "d88info", {"-f", "disk.d88"}, scratch.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    const RunResult theirs =
        fattest::runPeer("mdir", {"-/", "-a", "-i", "disk.img", "::"}, scratch.path());
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    std::string ourLabel;
    std::string theirLabel;
    const std::set<std::string> ours = d88infoEntries(listed.out, &ourLabel);
    EXPECT_GT(ours.size(), 3u);
    EXPECT_EQ(ours, mdirEntries(theirs.out, &theirLabel)) << listed.out << theirs.out;
    EXPECT_EQ(ourLabel, "PEERS");
    EXPECT_EQ(theirLabel, "PEERS");
  }
}

}  // namespace
