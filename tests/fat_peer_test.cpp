// SPDX-License-Identifier: MIT
// FAT12 against the peers that know it: disks that mtools formats and fills are listed and read
// as mcopy copies them out, and a randomised run of this module's edits, checked step by step
// against a model of what the disk should hold, gives disks fsck.fat finds nothing wrong with
// and from which mcopy copies exactly the model's files. The peers run on POSIX systems with
// mtools and dosfstools installed; elsewhere the tests say they are skipped, and why.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "diskimage/raw_image.h"
#include "tests/fat_disk.h"
#include "tests/fat_peers.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;

using fattest::asMtoolsShows;
using fattest::diskName;
using fattest::join;
using fattest::leadByte;
using fattest::mcopyTree;
using fattest::readTree;
using fattest::runPeer;
using fattest::upper;

// The module's tree of `fs` as mcopy would copy it out: the long name where there is one,
// else the 8.3 name as mtools shows it; every file read whole.
std::map<std::string, std::string> moduleTree(FatFileSystem& fs) {
  std::map<std::string, std::string> tree;
  std::vector<std::string> shown(fs.entries().size());
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    const FileEntry& e = fs.entries()[i];
    const std::string name = e.longName.empty() ? asMtoolsShows(e.name) : e.longName;
    shown[i] = e.parent < 0 ? name : shown[static_cast<std::size_t>(e.parent)] + "/" + name;
    if (e.isDirectory()) {
      tree[shown[i]] = "<dir>";
      continue;
    }
    const FileRead read = fs.read(static_cast<std::int32_t>(i), &data);
    EXPECT_TRUE(read.fate == FileFate::kOk || read.fate == FileFate::kEmpty) << e.path;
    tree[shown[i]] = std::string(data.begin(), data.end());
  }
  return tree;
}

TEST(FatPeers, DisksMtoolsFillsAreListedAndReadAsMcopyCopiesThem) {
  SKIP_WITHOUT_FAT_PEERS();
  std::mt19937 random(26);
  for (FatDisk disk : fattest::kFatDisks) {
    SCOPED_TRACE(diskName(disk));
    d88test::ScratchDir scratch;
    fattest::fillMtoolsDisk(disk, random, scratch.path());
    ASSERT_FALSE(HasFatalFailure());
    Bytes raw;
    {
      d88build::Bytes bytes;
      std::FILE* f = std::fopen((scratch.path() + "/disk.img").c_str(), "rb");
      ASSERT_NE(f, nullptr);
      for (int c; (c = std::fgetc(f)) != EOF;) {
        bytes.push_back(static_cast<std::uint8_t>(c));
      }
      std::fclose(f);
      raw = bytes;
    }
    const d88::RawGeometry geometry = fattest::geometryOf(disk);
    d88::ImageResult<std::vector<std::uint8_t>> file =
        d88::fromRaw(raw.data(), raw.size(), geometry, d88::mediaTypeFor(geometry), "", false);
    ASSERT_TRUE(file.ok());
    auto opened = fattest::openDisk(file.value);
    ASSERT_NE(opened->fs, nullptr);
    const std::map<std::string, std::string> theirs = mcopyTree(raw);
    EXPECT_GT(theirs.size(), 3u);
    EXPECT_EQ(moduleTree(*opened->fs), theirs);
    // d88cp -u writes the tree mcopy writes: long names where there are, in UTF-8.
    ASSERT_TRUE(d88build::writeFile(scratch.path() + "/disk.d88", file.value));
    const d88test::RunResult ours = d88test::runProgram(
        D88CP_PATH, "d88cp", {"-u", "-q", "-C", "ours", "disk.d88"}, scratch.path());
    EXPECT_EQ(ours.status, 0) << ours.err;
    std::map<std::string, std::string> written;
    readTree(scratch.path() + "/ours", "", &written);
    EXPECT_EQ(written, theirs);
    EXPECT_EQ(opened->fs->label(), "PEERS");
    EXPECT_TRUE(opened->fs->check().empty());
  }
}

// The model's view of one entry: its path as the disk shows it, and what it is.
struct ModelEntry {
  std::string shown;
  bool directory = false;
  Bytes data;
};
// By the path with its ASCII letters in upper case (outside double-byte characters), as
// MS-DOS matches names.
using Model = std::map<std::string, ModelEntry>;

// Random 8.3 names, some in lower case, some with Shift_JIS characters (テ's second byte is
// a lower-case 'e', which must not change case; a name that begins with 0xE5 is stored with
// 0x05), few enough that they meet.
std::vector<std::string> namePool(std::mt19937& random) {
  const std::vector<std::string> pieces = {
      "A", "B", "Q", "7", "_", "-", "~", "\x83\x65", "\x93\xFA", "\x96\x7B", "\xB1", "\xE5\x40"};
  std::vector<std::string> pool;
  while (pool.size() < 30) {
    std::string base;
    const std::size_t length = 1 + random() % 8;
    while (base.size() < length) {
      const std::string& piece = pieces[random() % pieces.size()];
      if (base.size() + piece.size() <= 8) {
        base += piece;
      }
    }
    std::string name = base;
    const std::size_t extension = random() % 4;
    if (extension > 0) {
      name += '.';
      for (std::size_t k = 0; k < extension; ++k) {
        name += static_cast<char>('A' + random() % 3);
      }
    }
    if (random() % 3 == 0) {
      std::string lower;
      for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        if (leadByte(b)) {
          lower += name.substr(i, 2);
          ++i;
        } else {
          lower += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
        }
      }
      name = lower;
    }
    pool.push_back(name);
  }
  return pool;
}

// The disk's tree as the module lists it, in the model's terms.
Model listed(FatFileSystem& fs) {
  Model model;
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    const FileEntry& e = fs.entries()[i];
    ModelEntry entry;
    entry.shown = e.path;
    entry.directory = e.isDirectory();
    if (!entry.directory) {
      const FileRead read = fs.read(static_cast<std::int32_t>(i), &data);
      EXPECT_TRUE(read.fate == FileFate::kOk || read.fate == FileFate::kEmpty) << e.path;
      entry.data = data;
    }
    model[upper(e.path)] = entry;
  }
  return model;
}

bool operator==(const ModelEntry& a, const ModelEntry& b) {
  return a.shown == b.shown && a.directory == b.directory && a.data == b.data;
}

std::ostream& operator<<(std::ostream& out, const ModelEntry& e) {
  return out << e.shown << (e.directory ? " <dir>" : " " + std::to_string(e.data.size()));
}

// Runs a random sequence of edits on a blank disk of `disk`, checking each against the model;
// returns the disk's file after a commit, and the model.
Bytes randomEdits(FatDisk disk, std::uint32_t seed, Model* model) {
  std::mt19937 random(seed);
  const std::vector<std::string> pool = namePool(random);
  auto opened = fattest::openDisk(fattest::blankDisk(disk));
  EXPECT_NE(opened->fs, nullptr);
  FatFileSystem& fs = *opened->fs;
  FileStamp stamp;
  stamp.hasDate = stamp.hasTime = true;
  stamp.year = 2001;
  stamp.month = 2;
  stamp.day = 3;
  stamp.hour = 4;
  stamp.minute = 5;
  stamp.second = 6;
  model->clear();
  auto keys = [&model](bool directories) {
    std::vector<std::string> out;
    for (const auto& [key, entry] : *model) {
      if (entry.directory == directories) {
        out.push_back(key);
      }
    }
    return out;
  };
  for (int step = 0; step < 160; ++step) {
    SCOPED_TRACE(step);
    std::vector<std::string> directories = keys(true);
    directories.insert(directories.begin(), "");
    const std::vector<std::string> files = keys(false);
    const std::string& in = directories[random() % directories.size()];
    const std::string inShown = in.empty() ? "" : (*model)[in].shown;
    const std::string name = pool[random() % pool.size()];
    const std::string key = upper(join(in, name));
    const std::vector<std::uint8_t> before = fs.volumeBytes();
    const auto what = random() % 100;
    EditResult result;
    Refused expected = Refused::kNone;
    bool mayBeFull = false;
    if (what < 45) {
      const std::size_t size = random() % 3 == 0 ? random() % 3000 : random() % (100 * 1024 + 1);
      const Bytes data = d88build::pattern(size, step);
      const bool replace = random() % 2 == 0;
      result = fs.put(inShown, name, data.data(), static_cast<std::int64_t>(size), stamp, replace);
      const auto existing = model->find(key);
      if (existing != model->end() && existing->second.directory) {
        expected = Refused::kIsDirectory;
      } else if (existing != model->end() && !replace) {
        expected = Refused::kNameOnDisk;
      } else {
        mayBeFull = true;
        if (result.ok()) {
          (*model)[key] = {join(inShown, name), false, data};
        }
      }
    } else if (what < 60) {
      result = fs.makeDirectory(join(inShown, name), stamp);
      if (model->count(key) != 0) {
        expected = Refused::kNameOnDisk;
      } else {
        mayBeFull = true;
        if (result.ok()) {
          (*model)[key] = {join(inShown, name), true, {}};
        }
      }
    } else if (what < 78) {
      const bool directory = random() % 3 == 0 && directories.size() > 1;
      const std::vector<std::string>& from = directory ? directories : files;
      if (from.empty() || (directory && from.size() < 2)) {
        continue;
      }
      const std::string gone =
          from[directory ? 1 + random() % (from.size() - 1) : random() % from.size()];
      const bool recursive = random() % 2 == 0;
      bool holds = false;
      for (const auto& [k, e] : *model) {
        holds = holds || k.rfind(gone + "/", 0) == 0;
      }
      result = fs.remove((*model)[gone].shown, recursive);
      if (holds && !recursive) {
        expected = Refused::kNotEmpty;
      } else {
        for (auto it = model->begin(); it != model->end();) {
          it = it->first == gone || it->first.rfind(gone + "/", 0) == 0 ? model->erase(it)
                                                                        : std::next(it);
        }
      }
    } else {
      std::vector<std::string> all = keys(true);
      for (const std::string& f : files) {
        all.push_back(f);
      }
      if (all.empty()) {
        continue;
      }
      const std::string moved = all[random() % all.size()];
      const ModelEntry old = (*model)[moved];
      const std::string to = join(inShown, name);
      result = fs.rename(old.shown, to);
      if (model->count(key) != 0 && key != moved) {
        expected = Refused::kNameOnDisk;
      } else if (old.directory && (in == moved || in.rfind(moved + "/", 0) == 0)) {
        expected = Refused::kIntoItself;
      } else {
        mayBeFull = in != upper(moved.substr(
                              0, moved.rfind('/') == std::string::npos ? 0 : moved.rfind('/')));
        if (result.ok()) {
          Model next;
          for (const auto& [k, e] : *model) {
            if (k == moved || k.rfind(moved + "/", 0) == 0) {
              ModelEntry m = e;
              m.shown = to + e.shown.substr(old.shown.size());
              next[key + k.substr(moved.size())] = m;
            } else {
              next[k] = e;
            }
          }
          *model = next;
        }
      }
    }
    if (expected != Refused::kNone || !result.ok()) {
      if (expected == Refused::kNone && mayBeFull) {
        EXPECT_TRUE(result.what == Refused::kDiskFull || result.what == Refused::kDirectoryFull)
            << static_cast<int>(result.what);
      } else {
        EXPECT_EQ(result.what, expected);
      }
      EXPECT_EQ(fs.volumeBytes(), before);
    }
    if (step % 16 == 15) {
      EXPECT_EQ(listed(fs), *model);
      EXPECT_TRUE(fs.check().empty());
    }
  }
  EXPECT_TRUE(fs.commit().ok());
  return opened->image.bytes();
}

TEST(FatModel, RandomEditsLeaveTheDiskTheModelSays) {
  for (FatDisk disk : fattest::kFatDisks) {
    SCOPED_TRACE(diskName(disk));
    Model model;
    const Bytes file = randomEdits(disk, 1026, &model);
    auto again = fattest::openDisk(file);
    ASSERT_NE(again->fs, nullptr);
    EXPECT_EQ(listed(*again->fs), model);
    EXPECT_TRUE(again->fs->check().empty());
  }
}

TEST(FatPeers, RandomEditsPassFsckAndMcopyCopiesOutTheModel) {
  SKIP_WITHOUT_FAT_PEERS();
  for (FatDisk disk : fattest::kFatDisks) {
    SCOPED_TRACE(diskName(disk));
    Model model;
    const Bytes raw = fattest::rawOf(randomEdits(disk, 2026, &model));
    ASSERT_FALSE(raw.empty());
    d88test::ScratchDir scratch;
    ASSERT_TRUE(d88build::writeFile(scratch.path() + "/disk.img", raw));
    const d88test::RunResult fsck = runPeer("fsck.fat", {"-n", "disk.img"}, scratch.path());
    EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
    std::map<std::string, std::string> expected;
    for (const auto& [key, entry] : model) {
      std::string shown;
      std::size_t from = 0;
      while (from <= entry.shown.size()) {
        std::size_t slash = entry.shown.find('/', from);
        if (slash == std::string::npos) {
          slash = entry.shown.size();
        }
        shown = join(shown, asMtoolsShows(entry.shown.substr(from, slash - from)));
        from = slash + 1;
      }
      expected[shown] =
          entry.directory ? "<dir>" : std::string(entry.data.begin(), entry.data.end());
    }
    EXPECT_EQ(mcopyTree(raw), expected);
  }
}

}  // namespace
