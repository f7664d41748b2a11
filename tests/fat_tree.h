// SPDX-License-Identifier: MIT
// A FAT disk with a small tree, built by the module's own edits on a blank disk, for the tests of
// the programs on FAT: a volume label, files in the root and in two levels of directories, an
// empty file, and a damage hook on the raw volume before the records are built; what a disk
// holds, read back by the module; and the command line of a writer run on one.
#ifndef TESTS_FAT_TREE_H
#define TESTS_FAT_TREE_H

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fat_disk.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"

namespace fattest {

/// The bytes of file `size` of the tree: a pattern no two files share.
inline Bytes treeBytes(int size, int seed) {
  Bytes bytes(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + seed);
  }
  return bytes;
}

/// The tree's files: path, size, seed of its bytes.
struct TreeFile {
  const char* directory;
  const char* name;
  int size;
};
inline const TreeFile kTreeFiles[] = {{"", "README.TXT", 100},
                                      {"", "EMPTY.DAT", 0},
                                      {"DIR", "FILE.BIN", 3000},
                                      {"DIR/SUB", "DEEP.TXT", 5}};

/// A D88 file of a `kind` disk labelled "MYDISK" holding DIR, DIR/SUB and kTreeFiles, all
/// stamped 2024-05-06 07:08:10; `damage` may change the raw volume after the edits, and
/// `alter` each record as buildDisk builds it.
inline Bytes treeDisk(FatDisk kind, const std::function<void(Bytes*)>& damage = nullptr,
                      const std::function<bool(int, d88build::Sector&)>& alter = nullptr) {
  Bytes raw = rawOf(blankDisk(kind));
  const FatDiskShape shape = fatDiskShape(kind);
  const std::size_t sectorBytes = static_cast<std::size_t>(128 << shape.sizeCode);
  const std::size_t root = sectorBytes * static_cast<std::size_t>(1 + 2 * shape.fatSectors);
  // The label in the root directory and in the boot sector's extended parameter block alike, as
  // MS-DOS's LABEL writes it.
  std::memcpy(raw.data() + root, "MYDISK     ", 11);
  raw[root + 11] = 0x08;
  std::memcpy(raw.data() + 43, "MYDISK     ", 11);
  std::unique_ptr<OpenDisk> disk =
      openDisk(buildDisk(raw, kind, [](int, d88build::Sector&) { return true; }));
  FatFileSystem& fs = *disk->fs;
  const FileStamp stamp = stampOf(2024, 5, 6, 7, 8, 10);
  EXPECT_TRUE(fs.makeDirectory("DIR", stamp).ok());
  EXPECT_TRUE(fs.makeDirectory("DIR/SUB", stamp).ok());
  int seed = 1;
  for (const TreeFile& file : kTreeFiles) {
    const Bytes data = treeBytes(file.size, seed++);
    EXPECT_TRUE(fs.put(file.directory, file.name, data.data(), file.size, stamp, false).ok());
  }
  EXPECT_TRUE(fs.commit().ok());
  raw = rawOf(disk->image.bytes());
  if (damage) {
    damage(&raw);
  }
  return buildDisk(
      raw, kind, alter ? alter : [](int, d88build::Sector&) { return true; });
}

/// Gives the entry of the raw volume named `stored` (11 bytes) the long name `name` (ASCII), as
/// VFAT writes one: the entry moves to the directory's first free slots, its long name's parts
/// just before it, last part first, each with the checksum of its 11 name bytes, and the old
/// slot is marked deleted.
inline void giveLongName(Bytes* raw, const char* stored, const std::string& name) {
  std::size_t at = 0;
  while (at + 32 <= raw->size() && std::memcmp(raw->data() + at, stored, 11) != 0) {
    at += 32;
  }
  ASSERT_LT(at + 32, raw->size()) << stored;
  const Bytes entry(raw->begin() + static_cast<std::ptrdiff_t>(at),
                    raw->begin() + static_cast<std::ptrdiff_t>(at + 32));
  (*raw)[at] = 0xE5;
  std::size_t free = at;
  while ((*raw)[free] != 0) {
    free += 32;
  }
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) +
                                    entry[static_cast<std::size_t>(i)]);
  }
  const int parts = static_cast<int>(name.size() + 12) / 13;
  static const int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int part = parts; part >= 1; --part) {
    std::uint8_t* slot = raw->data() + free;
    std::memset(slot, 0, 32);
    slot[0] = static_cast<std::uint8_t>(part | (part == parts ? 0x40 : 0));
    slot[11] = 0x0F;
    slot[13] = sum;
    for (int k = 0; k < 13; ++k) {
      const std::size_t c = static_cast<std::size_t>((part - 1) * 13 + k);
      const unsigned unit = c < name.size()    ? static_cast<unsigned char>(name[c])
                            : c == name.size() ? 0
                                               : 0xFFFF;
      slot[kAt[k]] = static_cast<std::uint8_t>(unit & 0xFF);
      slot[kAt[k] + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
    free += 32;
  }
  std::memcpy(raw->data() + free, entry.data(), 32);
}

/// The first cluster of the entry at `path` of a disk's bytes.
inline int firstCluster(const Bytes& file, const std::string& path) {
  std::unique_ptr<OpenDisk> disk = openDisk(file);
  for (const FileEntry& entry : disk->fs->entries()) {
    if (entry.path == path) {
      return entry.start.cluster;
    }
  }
  return -1;
}

/// The paths of the entries of the FAT disk of the D88 file `file`, with `directoriesOnly` those
/// of its directories alone; none when it is no FAT disk.
inline std::set<std::string> pathsOn(const Bytes& file, bool directoriesOnly = false) {
  std::unique_ptr<OpenDisk> disk = openDisk(file);
  std::set<std::string> paths;
  if (disk->fs == nullptr) {
    return paths;
  }
  for (const FileEntry& entry : disk->fs->entries()) {
    if (!directoriesOnly || entry.isDirectory()) {
      paths.insert(entry.path);
    }
  }
  return paths;
}

/// Every entry of the FAT disk of the D88 file `file` by path, with its bytes as the module reads
/// them ("<dir>" for a directory), each file expected to read whole; none when it is no FAT disk.
inline std::map<std::string, std::string> contentsOf(const Bytes& file) {
  std::unique_ptr<OpenDisk> disk = openDisk(file);
  std::map<std::string, std::string> all;
  if (disk->fs == nullptr) {
    return all;
  }
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < disk->fs->entries().size(); ++i) {
    const FileEntry& entry = disk->fs->entries()[i];
    const FileRead read = disk->fs->read(static_cast<std::int32_t>(i), &data);
    all[entry.path] = entry.isDirectory() ? "<dir>" : std::string(data.begin(), data.end());
    EXPECT_TRUE(read.fate == FileFate::kOk || read.fate == FileFate::kEmpty) << entry.path;
  }
  return all;
}

/// A writer's command line for a run on the file `image`: the words of `words` that begin with
/// '-' (the options) first, then `image`, then the others (the operands), each in its order.
inline std::vector<std::string> writerArguments(const std::vector<std::string>& words,
                                                const std::string& image) {
  std::vector<std::string> args;
  for (const std::string& word : words) {
    if (word[0] == '-') {
      args.push_back(word);
    }
  }
  args.push_back(image);
  for (const std::string& word : words) {
    if (word[0] != '-') {
      args.push_back(word);
    }
  }
  return args;
}

/// What a writer's run on a copy of a disk left: the run, and the file after it.
struct WriterRun {
  d88test::RunResult result;
  Bytes after;
};

/// Runs the writer `program` (invoked as `name`) with `args` in the directory `dir`, on a copy
/// of the D88 file `image` written there as D.D88 first. Returns the run and the file after it
/// (empty when the copy could not be written, which the test then fails on).
inline WriterRun runOnCopy(const std::string& program, const std::string& name, const Bytes& image,
                           const std::vector<std::string>& args, const std::string& dir) {
  WriterRun run;
  EXPECT_TRUE(d88build::writeFile(dir + "/D.D88", image));
  run.result = d88test::runProgram(program, name, args, dir);
  run.after = readBytes(dir + "/D.D88");
  return run;
}

}  // namespace fattest

#endif  // TESTS_FAT_TREE_H
