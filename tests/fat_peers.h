// SPDX-License-Identifier: MIT
// The peers that know FAT, as the tests run them: mtools (mformat, mcopy, mmd, mdel, mdeltree,
// mdir) and dosfstools' fsck.fat, found on PATH (fsck.fat also in the system directories a
// user's PATH may leave out), run with the environment that has mtools take any geometry and
// write host names in UTF-8; and what they show: a short name's bytes on the host, a tree
// copied out by mcopy.
#ifndef TESTS_FAT_PEERS_H
#define TESTS_FAT_PEERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#endif

#include "filesystem/fat/fat_format.h"
#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace fattest {

/// The four FAT disks, and each one's name for d88format -t.
inline const FatDisk kFatDisks[] = {FatDisk::k2HD, FatDisk::k2DD, FatDisk::k2DD9, FatDisk::k1440};
inline const char* diskName(FatDisk disk) {
  switch (disk) {
    case FatDisk::k2HD:
      return "2HD";
    case FatDisk::k2DD:
      return "2DD";
    case FatDisk::k2DD9:
      return "2DD9";
    case FatDisk::k1440:
      break;
  }
  return "1.44";
}

/// mformat's options for a raw image of each disk.
inline std::vector<std::string> mformatGeometry(FatDisk disk) {
  switch (disk) {
    case FatDisk::k2HD:
      return {"-t", "77", "-h", "2", "-s", "8", "-S", "3"};
    case FatDisk::k2DD:
      return {"-t", "80", "-h", "2", "-s", "8"};
    case FatDisk::k2DD9:
      return {"-f", "720"};
    case FatDisk::k1440:
      break;
  }
  return {"-f", "1440"};
}

/// The peers' programs by name; `missing` names the first that isn't there (always one on
/// Windows, where the Linux programs can't run).
struct Peers {
  std::map<std::string, std::string> path;
  std::string missing;
  Peers() {
    for (const char* name : {"mformat", "mcopy", "mmd", "mdel", "mdeltree", "mdir", "fsck.fat"}) {
      std::string found = d88test::findProgram(name);
      for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
        if (found.empty() && std::ifstream(std::string(dir) + name).good()) {
          found = std::string(dir) + name;
        }
      }
      if (found.empty() && missing.empty()) {
        missing = name;
      }
      path[name] = found;
    }
  }
};

inline const Peers& peers() {
  static const Peers found;
  return found;
}

/// Skips the test, saying why, when a peer is missing.
#define SKIP_WITHOUT_FAT_PEERS()                                                  \
  do {                                                                            \
    if (!fattest::peers().missing.empty()) {                                      \
      GTEST_SKIP() << "needs " << fattest::peers().missing                        \
                   << " (apt-get install mtools dosfstools; POSIX systems only)"; \
    }                                                                             \
  } while (false)

/// Runs the peer `name` with `args` in `cwd`.
inline d88test::RunResult runPeer(const std::string& name, const std::vector<std::string>& args,
                                  const std::string& cwd) {
  d88test::RunOptions options;
  options.useWrapper = false;
  // mtools would refuse images whose geometry it doesn't expect of a drive; the C.UTF-8 locale
  // has it write host names in UTF-8.
  options.environment = {
      {"MTOOLS_SKIP_CHECK", "1"}, {"LC_ALL", "C.UTF-8"}, {"MTOOLSRC", "/dev/null"}};
  return d88test::runProgram(peers().path.at(name), name, args, cwd, options);
}

/// A short name's bytes as mtools shows them on the host: its default code page, 850, in UTF-8.
inline std::string asMtoolsShows(const std::string& name) {
#ifndef _WIN32
  iconv_t convert = iconv_open("UTF-8", "CP850");
  if (convert == reinterpret_cast<iconv_t>(-1)) {
    return name;
  }
  std::string in = name;
  std::string out(in.size() * 4, '\0');
  char* from = in.data();
  std::size_t left = in.size();
  char* to = out.data();
  std::size_t room = out.size();
  iconv(convert, &from, &left, &to, &room);
  iconv_close(convert);
  out.resize(out.size() - room);
  return out;
#else
  return name;
#endif
}

/// Every file and directory under `dir`, by path from it: contents, or "<dir>".
inline void readTree(const std::string& dir, const std::string& prefix,
                     std::map<std::string, std::string>* tree) {
  for (const auto& [name, contents] : d88test::listDirectory(dir)) {
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    (*tree)[path] = contents;
    if (contents == "<dir>") {
      readTree(dir + "/" + name, path, tree);
    }
  }
}

/// What mcopy -s copies out of the raw image `raw`, as readTree gives it.
inline std::map<std::string, std::string> mcopyTree(const d88build::Bytes& raw) {
  d88test::ScratchDir scratch;
  EXPECT_TRUE(d88build::writeFile(scratch.path() + "/disk.img", raw));
  EXPECT_TRUE(d88test::makeDirectory(scratch.path() + "/out"));
  std::map<std::string, std::string> tree;
  const d88test::RunResult copied =
      runPeer("mcopy", {"-s", "-n", "-m", "-i", "disk.img", "::*", "out/"}, scratch.path());
  // With nothing on the disk mcopy says so and fails: an empty tree.
  if (copied.status != 0) {
    EXPECT_NE(copied.err.find("not found"), std::string::npos) << copied.err;
  }
  readTree(scratch.path() + "/out", "", &tree);
  return tree;
}

/// Makes `dir`/disk.img, a raw image of `disk` that mformat formats (volume label PEERS) and
/// mcopy fills with a random tree from `random`: directories two deep, 8.3 and long names
/// (Shift_JIS among them, as UTF-8 on the host), files of 0 to 100 KiB in a budget that leaves
/// the disk room, stamped with random times from 1985 to 2030; then mdel and mdeltree take away a
/// file of the root with a long name, a file in a directory and a directory with what it holds. The
/// host's tree is left in `dir`/host as it was before the deletions. Fails the test (fatally) when
/// a peer does.
inline void fillMtoolsDisk(FatDisk disk, std::mt19937& random, const std::string& dir) {
  const std::vector<std::string> names = {
      "README.TXT", "data.bin",     "Long file name.text", "日本語のファイル.txt", "MiXeD.Txt",
      "a",          "ZZZZZZZZ.ZZZ", "two.dots.here",       "スペース と.doc",      "x~1",
      "UPPER",      "mid space.c"};
  std::vector<std::string> format = {"-C", "-i", "disk.img", "-v", "PEERS"};
  for (const std::string& option : mformatGeometry(disk)) {
    format.push_back(option);
  }
  format.push_back("::");
  ASSERT_EQ(runPeer("mformat", format, dir).status, 0);
  // A random tree on the host: directories two deep, files of 0 to 100 KiB, a budget that
  // leaves the disk room.
  const std::string host = dir + "/host";
  ASSERT_TRUE(d88test::makeDirectory(host));
  std::vector<std::string> dirs = {""};
  std::set<std::string> used;
  std::int64_t budget = disk == FatDisk::k2HD || disk == FatDisk::k1440 ? 900 * 1024 : 450 * 1024;
  for (int k = 0; k < 24; ++k) {
    const std::string& in = dirs[random() % dirs.size()];
    const std::string name = names[random() % names.size()] + std::to_string(k % 5);
    const std::string path = in.empty() ? name : in + "/" + name;
    if (!used.insert(path).second) {
      continue;
    }
    if (random() % 4 == 0 && dirs.size() < 6 && in.find('/') == std::string::npos) {
      ASSERT_TRUE(d88test::makeDirectory(host + "/" + path));
      dirs.push_back(path);
      continue;
    }
    const std::size_t size = random() % 3 == 0 ? random() % 2048 : random() % (100 * 1024 + 1);
    if (static_cast<std::int64_t>(size) > budget) {
      continue;
    }
    budget -= static_cast<std::int64_t>(size);
    ASSERT_TRUE(d88build::writeFile(host + "/" + path, d88build::pattern(size, k)));
    // A modification time from 1985 to 2030, which mcopy -m stamps the file with.
    ASSERT_TRUE(d88test::setFileTime(host + "/" + path,
                                     473385600LL + static_cast<long long>(random() % 1420070400u)));
  }
  std::vector<std::string> copy = {"-s", "-m", "-i", "disk.img"};
  for (const auto& [name, contents] : d88test::listDirectory(host)) {
    copy.push_back("host/" + name);
  }
  copy.push_back("::/");
  const d88test::RunResult copied = runPeer("mcopy", copy, dir);
  ASSERT_EQ(copied.status, 0) << copied.err;
  // Deletions: a file of the root with a long name (its parts go too), another in a
  // directory, and a directory with what it holds.
  std::map<std::string, std::string> before;
  readTree(host, "", &before);
  bool fileGone = false;
  bool innerGone = false;
  bool dirGone = false;
  // From the last directory: the first, which goes whole, is taken below.
  for (auto it = before.rbegin(); it != before.rend() && !innerGone; ++it) {
    if (it->second != "<dir>" && it->first.find('/') != std::string::npos) {
      ASSERT_EQ(runPeer("mdel", {"-i", "disk.img", "::/" + it->first}, dir).status, 0);
      innerGone = true;
    }
  }
  for (const auto& [path, contents] : before) {
    if (!fileGone && contents != "<dir>" && path.find('/') == std::string::npos &&
        path.find(' ') != std::string::npos) {
      ASSERT_EQ(runPeer("mdel", {"-i", "disk.img", "::/" + path}, dir).status, 0);
      fileGone = true;
    } else if (!dirGone && contents == "<dir>" && path.find('/') == std::string::npos) {
      ASSERT_EQ(runPeer("mdeltree", {"-i", "disk.img", "::/" + path}, dir).status, 0);
      dirGone = true;
    }
  }
}

}  // namespace fattest

#endif  // TESTS_FAT_PEERS_H
