// SPDX-License-Identifier: MIT
// FAT12 as a file system: damaged disks (each file's fate and the check's findings named), the
// streaming reader against the in-memory image, the edits' order of clusters, and their
// refusals, which change nothing.
#include "filesystem/fat/fat_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diskimage/d88_format.h"
#include "filesystem/disk_image_access.h"
#include "filesystem/fat/fat_entry.h"
#include "tests/fat_disk.h"
#include "tests/fat_tree.h"
#include "tests/opened_image.h"

namespace {

using d88build::Bytes;
using fattest::fates;
using fattest::openDisk;

std::string findingText(const CheckFinding& f) {
  std::ostringstream out;
  switch (f.problem) {
    case Problem::kFatCopiesDiffer:
      out << "FAT copy " << f.value << " differs at " << f.cluster;
      break;
    case Problem::kLostClusters:
      out << f.value << " lost from " << f.cluster;
      break;
    case Problem::kSharedClusters:
      out << f.path << " shares " << f.cluster << " with " << f.other;
      break;
    case Problem::kChainLoops:
      out << f.path << " loops to " << f.cluster;
      break;
    case Problem::kChainLeavesData:
      out << f.path << " leaves from " << f.cluster << " to " << f.value;
      break;
    case Problem::kChainBroken:
      out << f.path << " broken after " << f.cluster;
      break;
    case Problem::kChainBadCluster:
      out << f.path << " meets a bad cluster after " << f.cluster;
      break;
    case Problem::kSizeMismatch:
      out << f.path << " has " << f.value << " clusters for " << f.expected;
      break;
    case Problem::kBadDotEntry:
      out << f.path << (f.value == 0 ? " ." : " ..") << " is " << f.cluster << " not "
          << f.expected;
      break;
    case Problem::kDirectorySize:
      out << f.path << " says " << f.value << " bytes";
      break;
    case Problem::kBootFieldDiffers:
      out << "boot field " << static_cast<int>(f.field) << " says " << f.value << " not "
          << f.expected;
      break;
    case Problem::kUnreadableSector:
      out << "sector " << f.sector << " unreadable";
      break;
    case Problem::kEntryPastEnd:
    case Problem::kRunBroken:
      out << "run file system finding " << static_cast<int>(f.problem);
      break;
    case Problem::kFatSectorFromCopy:
      out << "FAT sector " << f.sector << " from copy " << f.value;
      break;
    case Problem::kOrphanLongName:
      out << "'" << f.path << "' has " << f.value << " orphan parts from " << f.expected;
      break;
    case Problem::kDuplicateName:
      out << f.path << " again as entry " << f.entry;
      break;
    case Problem::kBadShortName:
      out << f.path << " bad name " << static_cast<int>(f.fault) << " " << f.value;
      break;
    case Problem::kBadLongName:
      out << f.path << " bad long name " << f.other << " " << static_cast<int>(f.fault) << " "
          << f.value;
      break;
    case Problem::kLongNameTaken:
      out << f.path << " long name taken by " << f.other << " " << f.value;
      break;
  }
  return out.str();
}

std::set<std::string> findings(FatFileSystem& fs) {
  std::set<std::string> out;
  for (const CheckFinding& f : fs.check()) {
    out.insert(findingText(f));
  }
  return out;
}

const FileStamp kStamp = fattest::stampOf(1993, 4, 5, 12, 34, 56);

// The damage fixture, on a 720 KB disk (2 sectors of 512 bytes a cluster, the data area from
// logical sector 14): A.TXT in clusters 2 to 4, B.TXT in 5 and 6, directory D in 7, D/C.TXT in 8.
const Bytes kA = d88build::pattern(3000, 1);
const Bytes kB = d88build::pattern(1500, 2);
const Bytes kC = d88build::pattern(100, 3);

Bytes fixtureRaw() {
  auto disk = openDisk(fattest::blankDisk(FatDisk::k2DD9));
  FatFileSystem& fs = *disk->fs;
  EXPECT_TRUE(fs.put("", "A.TXT", kA.data(), 3000, kStamp, false).ok());
  EXPECT_TRUE(fs.put("", "B.TXT", kB.data(), 1500, kStamp, false).ok());
  EXPECT_TRUE(fs.makeDirectory("D", kStamp).ok());
  EXPECT_TRUE(fs.put("D", "C.TXT", kC.data(), 100, kStamp, false).ok());
  EXPECT_TRUE(fs.commit().ok());
  return fattest::rawOf(disk->image.bytes());
}

Bytes fixtureFile(const std::function<void(Bytes&)>& patch,
                  const std::function<bool(int, d88build::Sector&)>& alter) {
  Bytes raw = fixtureRaw();
  patch(raw);
  return fattest::buildDisk(raw, FatDisk::k2DD9, alter);
}

void link(Bytes& raw, int cluster, int value) {
  fattest::setLink(&raw, FatDisk::k2DD9, -1, cluster, value);
}

TEST(FatDamage, EachFilesFateAndTheFindingsAreNamed) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> patch;                  // on the raw volume
    std::function<bool(int, d88build::Sector&)> alter;  // on the records
    std::map<std::string, std::string> fates;
    std::set<std::string> findings;
  };
  auto intact = [](Bytes&) {};
  auto asBuilt = [](int, d88build::Sector&) { return true; };
  auto drop = [](int logical) { return [=](int l, d88build::Sector&) { return l != logical; }; };
  auto withStatus = [](int logical) {
    return [=](int l, d88build::Sector& s) {
      s.status = l == logical ? 0xB0 : 0x00;
      return true;
    };
  };
  const std::map<std::string, std::string> allOk = {
      {"A.TXT", "ok"}, {"B.TXT", "ok"}, {"D/C.TXT", "ok"}};
  auto withA = [&](const std::string& fate) {
    std::map<std::string, std::string> f = allOk;
    f["A.TXT"] = fate;
    return f;
  };
  const Case cases[] = {
      {"intact", intact, asBuilt, allOk, {}},
      {"a broken chain: cluster 3 links to a free cluster",
       [](Bytes& raw) { link(raw, 3, 0); },
       asBuilt,
       withA("short 2048"),
       {"A.TXT broken after 3", "1 lost from 4"}},
      {"a chain that ends early",
       [](Bytes& raw) { link(raw, 3, 0xFFF); },
       asBuilt,
       withA("short 2048"),
       {"A.TXT has 2 clusters for 3", "1 lost from 4"}},
      {"a cross-link: B.TXT's chain runs into A.TXT's",
       [](Bytes& raw) { link(raw, 5, 3); },
       asBuilt,
       {{"A.TXT", "shared with B.TXT"}, {"B.TXT", "shared with A.TXT"}, {"D/C.TXT", "ok"}},
       {"B.TXT shares 3 with A.TXT", "B.TXT has 3 clusters for 2", "1 lost from 6"}},
      {"FAT copies that differ",
       [](Bytes& raw) { fattest::setLink(&raw, FatDisk::k2DD9, 1, 4, 0); },
       asBuilt,
       allOk,
       {"FAT copy 1 differs at 4"}},
      {"a loop",
       [](Bytes& raw) { link(raw, 3, 2); },
       asBuilt,
       withA("loops after 2048"),
       {"A.TXT loops to 2", "1 lost from 4"}},
      {"a chain that leaves the data area",
       [](Bytes& raw) { link(raw, 3, 0xFF0); },
       asBuilt,
       withA("short 2048"),
       {"A.TXT leaves from 3 to 4080", "1 lost from 4"}},
      {"a chain that meets a cluster marked bad",
       [](Bytes& raw) { link(raw, 3, 0xFF7); },
       asBuilt,
       withA("short 2048"),
       {"A.TXT meets a bad cluster after 3", "1 lost from 4"}},
      {"a sector of the chain read with an error",
       intact,
       [](int l, d88build::Sector& s) {
         if (l == 17) {
           s.status = 0xB0;
         }
         return true;
       },
       withA("short 1536"),
       {}},
      {"a sector of the chain missing", intact, drop(16), withA("short 1024"), {}},
      {"the first sector missing", intact, drop(14), withA("unreadable"), {}},
      {"a size larger than the chain",
       [](Bytes& raw) {
         raw[7 * 512 + 28] = 0x88;  // 5,000 bytes
         raw[7 * 512 + 29] = 0x13;
       },
       asBuilt,
       withA("short 3072"),
       {"A.TXT has 3 clusters for 5"}},
      {"a size of 4 GiB: no more than the data area is held",
       [](Bytes& raw) {
         for (int k = 0; k < 4; ++k) {
           raw[7 * 512 + 28 + static_cast<std::size_t>(k)] = 0xFF;
         }
       },
       asBuilt,
       withA("short 3072"),
       {"A.TXT has 3 clusters for 4194304"}},
      {"a directory whose .. is wrong",
       [](Bytes& raw) { raw[24 * 512 + 32 + 26] = 5; },
       asBuilt,
       allOk,
       {"D .. is 5 not 0"}},
      {"a directory whose entry says a size",
       [](Bytes& raw) { raw[7 * 512 + 2 * 32 + 28] = 1; },
       asBuilt,
       allOk,
       {"D says 1 bytes"}},
      // The chains are read from the second FAT's sector where the first's can't be read.
      {"the first FAT's first sector read with an error",
       intact,
       withStatus(1),
       allOk,
       {"sector 1 unreadable", "FAT sector 1 from copy 1"}},
      {"a FAT sector read with an error in both copies",
       intact,
       [](int l, d88build::Sector& s) {
         s.status = l == 1 || l == 4 ? 0xB0 : 0x00;
         return true;
       },
       {{"A.TXT", "short 1024"}, {"B.TXT", "short 1024"}, {"D/C.TXT", "ok"}},
       {"A.TXT broken after 2", "B.TXT broken after 5", "D broken after 7",
        "D/C.TXT broken after 8", "boot field 1 says 249 not 0", "sector 1 unreadable",
        "sector 4 unreadable"}},
      {"an entry with the stored name of an earlier one",
       [](Bytes& raw) { std::memcpy(raw.data() + 7 * 512 + 32, "A       TXT", 11); },
       asBuilt,
       {{"A.TXT", "ok"}, {"D/C.TXT", "ok"}},
       {"A.TXT again as entry 1"}},
      {"a boot sector whose sectors a track disagree",
       [](Bytes& raw) { raw[24] = 8; },
       asBuilt,
       allOk,
       {"boot field 2 says 8 not 9"}},
      // 1,440 sectors of 512 bytes: a total past them is the media byte's layout, and says so.
      {"a boot sector whose total the disk can't hold",
       [](Bytes& raw) { d88::writeLe16(raw.data() + 19, 1450); },
       asBuilt,
       allOk,
       {"boot field 5 says 1450 not 1440"}},
      {"a boot sector whose total is short of the disk's layout",
       [](Bytes& raw) { d88::writeLe16(raw.data() + 19, 1400); },
       asBuilt,
       allOk,
       {"boot field 5 says 1400 not 1440"}},
      // A directory's sector that isn't sound: what it and the slots after it hold can't be
      // known, and the directory says so instead of passing for an empty one.
      {"the root directory's first sector missing",
       intact,
       drop(7),
       {{"/", "unreadable"}},
       {"sector 7 unreadable", "7 lost from 2"}},
      {"the root directory's first sector read with an error",
       intact,
       withStatus(7),
       {{"/", "unreadable"}},
       {"sector 7 unreadable", "7 lost from 2"}},
      {"a root sector past the one that ends the root read with an error",
       intact,
       withStatus(8),
       allOk,
       {"sector 8 unreadable"}},
      {"a subdirectory's sector read with an error",
       intact,
       withStatus(24),
       {{"A.TXT", "ok"}, {"B.TXT", "ok"}, {"D/", "unreadable"}},
       {"1 lost from 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto disk = openDisk(fixtureFile(c.patch, c.alter));
    ASSERT_NE(disk->fs, nullptr);
    EXPECT_EQ(fates(*disk->fs), c.fates);
    EXPECT_EQ(findings(*disk->fs), c.findings);
  }
}

TEST(FatDamage, TheStreamingReaderListsAndReadsAsTheMemoryImage) {
  // A record that says the controller met an error is as bad through the streaming reader as in
  // memory: its bytes are in the file, but they are not the sector's.
  auto status = [](int logical, std::uint8_t value) {
    return [=](int l, d88build::Sector& s) {
      if (l == logical) {
        s.status = value;
      }
      return true;
    };
  };
  const struct {
    const char* what;
    std::function<void(Bytes&)> patch;
    std::function<bool(int, d88build::Sector&)> alter;
  } cases[] = {
      {"a cross-link and a sector of the chain missing", [](Bytes& raw) { link(raw, 5, 3); },
       [](int l, d88build::Sector&) { return l != 16; }},
      {"a sector of A.TXT's chain with a data CRC error", [](Bytes&) {}, status(17, 0xB0)},
      {"A.TXT's first sector with no address mark", [](Bytes&) {}, status(14, 0xE0)},
      {"a sector of the root directory with an ID CRC error", [](Bytes&) {}, status(7, 0xA0)},
      {"a sector of the second FAT with a data CRC error", [](Bytes&) {}, status(4, 0xB0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = fixtureFile(c.patch, c.alter);
    auto memory = openDisk(file);
    ASSERT_NE(memory->fs, nullptr);
    d88test::Opened opened(file);
    ASSERT_TRUE(opened.selected);
    DiskImageAccess access(opened.image);
    FatLayout layout;
    ASSERT_TRUE(recognizeFat(access, &layout));
    FatFileSystem streamed(access, layout);
    EXPECT_EQ(fates(streamed), fates(*memory->fs));
    EXPECT_EQ(findings(streamed), findings(*memory->fs));
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    ASSERT_EQ(streamed.entries().size(), memory->fs->entries().size());
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(streamed.entries().size()); ++i) {
      EXPECT_EQ(streamed.entries()[static_cast<std::size_t>(i)].path,
                memory->fs->entries()[static_cast<std::size_t>(i)].path);
      streamed.read(i, &a);
      memory->fs->read(i, &b);
      EXPECT_EQ(a, b);
    }
    // Through an access that can't write, every edit is refused: for the disk's own reason where
    // the image in memory has one (FATs that differ), else because the FATs can't be written.
    const EditResult refusal = streamed.makeDirectory("NEW", kStamp);
    const EditResult inMemory = memory->fs->makeDirectory("NEW", kStamp);
    EXPECT_EQ(refusal.what, inMemory.ok() ? Refused::kUnsoundSector : inMemory.what);
    if (inMemory.ok()) {
      EXPECT_EQ(refusal.sector, 1);
    }
  }
}

TEST(FatEdits, NewDataTakesTheFirstFreeClustersInOrderInBothFats) {
  auto disk = openDisk(fattest::blankDisk(FatDisk::k2DD9));
  FatFileSystem& fs = *disk->fs;
  auto chainOf = [&fs, &disk](const std::string& path) {
    std::vector<int> chain;
    for (const FileEntry& e : fs.entries()) {
      if (e.path != path) {
        continue;
      }
      const std::vector<std::uint8_t>& v = fs.volumeBytes();
      const int size = disk->layout.fatSectors * 512;
      for (int c = e.start.cluster; c >= 2 && c < 0xFF8; c = fatEntry(v.data() + 512, size, c)) {
        chain.push_back(c);
        // The second copy says the same.
        EXPECT_EQ(fatEntry(v.data() + 512, size, c), fatEntry(v.data() + 512 * 4, size, c));
      }
    }
    return chain;
  };
  ASSERT_TRUE(fs.put("", "A.TXT", kA.data(), 3000, kStamp, false).ok());
  ASSERT_TRUE(fs.makeDirectory("D", kStamp).ok());
  ASSERT_TRUE(fs.put("D", "c.txt", kC.data(), 100, kStamp, false).ok());
  EXPECT_EQ(chainOf("A.TXT"), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(chainOf("D"), (std::vector<int>{5}));
  EXPECT_EQ(chainOf("D/c.txt"), (std::vector<int>{6}));
  ASSERT_TRUE(fs.remove("A.TXT", false).ok());
  ASSERT_TRUE(fs.put("", "B.TXT", kB.data(), 1500, kStamp, false).ok());
  EXPECT_EQ(chainOf("B.TXT"), (std::vector<int>{2, 3}));
  // A directory grows by a cluster when its own are full: 29 entries fit beside ., .. and
  // c.txt, the 29 files taking 4 and 7 to 34; the 30th grows D by 35 and takes 36.
  for (int k = 0; k < 30; ++k) {
    ASSERT_TRUE(fs.put("D", "F" + std::to_string(k), kC.data(), 10, kStamp, false).ok()) << k;
  }
  EXPECT_EQ(chainOf("D"), (std::vector<int>{5, 35}));
  EXPECT_EQ(chainOf("D/F29"), (std::vector<int>{36}));
  ASSERT_TRUE(fs.rename("D/c.txt", "MOVED.TXT").ok());
  ASSERT_TRUE(fs.makeDirectory("E", kStamp).ok());
  ASSERT_TRUE(fs.rename("D", "E/D2").ok());
  EXPECT_TRUE(fs.check().empty()) << findingText(fs.check().front());
  EXPECT_EQ(fates(fs).at("MOVED.TXT"), "ok");
  EXPECT_EQ(fates(fs).at("E/D2/F29"), "ok");
  ASSERT_TRUE(fs.commit().ok());
  EXPECT_FALSE(fs.changed());

  // What was committed reads back the same, names, stamps and bytes.
  auto again = openDisk(disk->image.bytes());
  ASSERT_NE(again->fs, nullptr);
  ASSERT_EQ(again->fs->entries().size(), fs.entries().size());
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    const FileEntry& e = again->fs->entries()[i];
    EXPECT_EQ(e.path, fs.entries()[i].path);
    EXPECT_EQ(e.stamp.year, 1993);
    EXPECT_EQ(e.stamp.second, 56);
    if (e.path == "MOVED.TXT") {
      EXPECT_EQ(again->fs->read(static_cast<std::int32_t>(i), &data).fate, FileFate::kOk);
      EXPECT_EQ(data, kC);
    }
  }
  ASSERT_TRUE(again->fs->remove("E", true).ok());
  EXPECT_TRUE(again->fs->check().empty());
  EXPECT_EQ(again->fs->freeSpace().units + 3, again->layout.clusters);  // B.TXT, MOVED.TXT
}

TEST(FatEdits, ALongNameMovesWithItsEntryAndGrowsADirectoryForItsParts) {
  // D holds ., .. and 29 files in its one cluster of 32 slots: one is free at its end. The long
  // name takes two parts, so the entry and its parts need three slots: D grows by a cluster.
  auto made = openDisk(fattest::blankDisk(FatDisk::k2DD9));
  ASSERT_TRUE(made->fs->put("", "LONG.TXT", kC.data(), 100, kStamp, false).ok());
  ASSERT_TRUE(made->fs->makeDirectory("D", kStamp).ok());
  for (int k = 0; k < 29; ++k) {
    ASSERT_TRUE(made->fs->put("D", "F" + std::to_string(k), kC.data(), 10, kStamp, false).ok());
  }
  ASSERT_TRUE(made->fs->commit().ok());
  Bytes raw = fattest::rawOf(made->image.bytes());
  fattest::giveLongName(&raw, "LONG    TXT", "A long name for it.txt");
  auto disk = openDisk(
      fattest::buildDisk(raw, FatDisk::k2DD9, [](int, d88build::Sector&) { return true; }));
  FatFileSystem& fs = *disk->fs;
  ASSERT_TRUE(fs.rename("LONG.TXT", "D/LONG.TXT").ok());
  std::map<std::string, std::string> longNames;
  std::int32_t directory = -1;
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    if (!fs.entries()[i].longName.empty()) {
      longNames[fs.entries()[i].path] = fs.entries()[i].longName;
    }
    if (fs.entries()[i].path == "D") {
      directory = static_cast<std::int32_t>(i);
    }
  }
  EXPECT_EQ(longNames,
            (std::map<std::string, std::string>{{"D/LONG.TXT", "A long name for it.txt"}}));
  EXPECT_EQ(fs.clustersOf(directory).size(), 2u);
  EXPECT_TRUE(fs.check().empty()) << findingText(fs.check().front());
  EXPECT_EQ(fates(fs).at("D/LONG.TXT"), "ok");
}

TEST(FatEdits, ARefusalSaysWhyAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> patch;  // on the fixture's raw volume
    std::function<void(FatFileSystem&)> before;
    std::function<EditResult(FatFileSystem&)> edit;
    Refused refused;
    ShortNameFault fault;
  };
  auto intact = [](Bytes&) {};
  auto nothing = [](FatFileSystem&) {};
  auto putNamed = [](const std::string& directory, const std::string& name) {
    return
        [=](FatFileSystem& fs) { return fs.put(directory, name, kC.data(), 100, kStamp, false); };
  };
  const Bytes big(800 * 1024, 1);
  const Case cases[] = {
      {"a name too long", intact, nothing, putNamed("", "LONGNAMED.TXT"), Refused::kBadName,
       ShortNameFault::kBaseTooLong},
      {"an extension too long", intact, nothing, putNamed("", "a.text"), Refused::kBadName,
       ShortNameFault::kExtensionTooLong},
      {"two dots", intact, nothing, putNamed("", "A.B.C"), Refused::kBadName,
       ShortNameFault::kTwoDots},
      {"a character no short name holds", intact, nothing, putNamed("", "A+B"), Refused::kBadName,
       ShortNameFault::kBadCharacter},
      {"mixed case", intact, nothing, putNamed("", "ReadMe.txt"), Refused::kBadName,
       ShortNameFault::kMixedCase},
      {"a name that starts with a dot", intact, nothing, putNamed("", ".profile"),
       Refused::kBadName, ShortNameFault::kEmpty},
      {"a lead byte alone", intact, nothing, putNamed("", "AB\x83"), Refused::kBadName,
       ShortNameFault::kBrokenDoubleByte},
      {"..", intact, nothing, putNamed("D", ".."), Refused::kBadName,
       ShortNameFault::kReservedName},
      {"a name on the disk, in another case", intact, nothing, putNamed("", "a.txt"),
       Refused::kNameOnDisk, ShortNameFault::kNone},
      {"a directory that isn't there", intact, nothing, putNamed("NODIR", "X"), Refused::kNotFound,
       ShortNameFault::kNone},
      {"a file as the directory", intact, nothing, putNamed("A.TXT", "X"), Refused::kNotDirectory,
       ShortNameFault::kNone},
      {"replacing a directory", intact, nothing,
       [](FatFileSystem& fs) { return fs.put("", "D", kC.data(), 100, kStamp, true); },
       Refused::kIsDirectory, ShortNameFault::kNone},
      {"more than the disk holds", intact, nothing,
       [&big](FatFileSystem& fs) {
         return fs.put("", "BIG", big.data(), static_cast<std::int64_t>(big.size()), kStamp, false);
       },
       Refused::kTooLarge, ShortNameFault::kNone},
      {"more than is free", intact, nothing,
       [&big](FatFileSystem& fs) {
         return fs.put("", "BIG", big.data(), 710 * 1024, kStamp, false);
       },
       Refused::kDiskFull, ShortNameFault::kNone},
      // The old file's chain is freed and its entry marked before the new one is found not to
      // fit: those writes are undone.
      {"replacing a file with more than is free", intact, nothing,
       [&big](FatFileSystem& fs) {
         return fs.put("", "A.TXT", big.data(), 710 * 1024, kStamp, true);
       },
       Refused::kDiskFull, ShortNameFault::kNone},
      {"a full root directory", intact,
       [](FatFileSystem& fs) {
         for (int k = 0; k < 109; ++k) {
           ASSERT_TRUE(fs.put("", "E" + std::to_string(k), nullptr, 0, kStamp, false).ok());
         }
       },
       putNamed("", "ONEMORE"), Refused::kDirectoryFull, ShortNameFault::kNone},
      {"a directory that holds files", intact, nothing,
       [](FatFileSystem& fs) { return fs.remove("D", false); }, Refused::kNotEmpty,
       ShortNameFault::kNone},
      {"removing what isn't there", intact, nothing,
       [](FatFileSystem& fs) { return fs.remove("D/NONE", false); }, Refused::kNotFound,
       ShortNameFault::kNone},
      {"a directory into itself", intact, nothing,
       [](FatFileSystem& fs) { return fs.rename("D", "D/E"); }, Refused::kIntoItself,
       ShortNameFault::kNone},
      {"renaming onto a name on the disk", intact, nothing,
       [](FatFileSystem& fs) { return fs.rename("A.TXT", "b.txt"); }, Refused::kNameOnDisk,
       ShortNameFault::kNone},
      {"a directory made twice", intact, nothing,
       [](FatFileSystem& fs) { return fs.makeDirectory("D", kStamp); }, Refused::kNameOnDisk,
       ShortNameFault::kNone},
      {"FAT copies that differ",
       [](Bytes& raw) { fattest::setLink(&raw, FatDisk::k2DD9, 1, 4, 0); }, nothing,
       putNamed("", "NEW"), Refused::kFatsDiffer, ShortNameFault::kNone},
      {"removing a file whose chain another shares", [](Bytes& raw) { link(raw, 5, 3); }, nothing,
       [](FatFileSystem& fs) { return fs.remove("A.TXT", false); }, Refused::kDamaged,
       ShortNameFault::kNone},
      {"a directory whose chain loops", [](Bytes& raw) { link(raw, 7, 7); }, nothing,
       putNamed("D", "NEW"), Refused::kDamaged, ShortNameFault::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto disk = openDisk(fixtureFile(c.patch, [](int, d88build::Sector&) { return true; }));
    ASSERT_NE(disk->fs, nullptr);
    c.before(*disk->fs);
    const std::vector<std::uint8_t> volume = disk->fs->volumeBytes();
    const std::size_t listed = disk->fs->entries().size();
    const EditResult result = c.edit(*disk->fs);
    EXPECT_EQ(result.what, c.refused);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(disk->fs->volumeBytes(), volume);
    EXPECT_EQ(disk->fs->entries().size(), listed);
  }
}

// A deleted entry whose long-name parts were left live: the check names the parts, and a new
// entry put in its slot marks them deleted, instead of taking them on as its long name (their
// checksum is that of the 8.3 name the new file has too).
TEST(FatEdits, ANewEntryTakesNoLongNameFromTheSlotsBeforeIt) {
  Bytes raw = fattest::rawOf(fattest::blankDisk(FatDisk::k2DD9));
  std::uint8_t* root = raw.data() + 7 * 512;
  std::uint8_t* part = root;
  std::uint8_t* deleted = root + 32;
  std::memcpy(deleted, "LONGFI~1TXT", 11);
  deleted[11] = FileAttributes::kArchive;
  part[0] = 0x41;  // the last part, number 1
  part[11] = kLongNamePart;
  part[13] = longNameChecksum(deleted);
  const char name[] = "Old name";
  const int at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int k = 0; k < 13; ++k) {
    const std::uint16_t unit = k < 8 ? static_cast<std::uint8_t>(name[k]) : k == 8 ? 0 : 0xFFFF;
    d88::writeLe16(part + at[k], unit);
  }
  deleted[0] = kDeletedEntry;
  auto disk = openDisk(
      fattest::buildDisk(raw, FatDisk::k2DD9, [](int, d88build::Sector&) { return true; }));
  FatFileSystem& fs = *disk->fs;
  EXPECT_EQ(findings(fs), (std::set<std::string>{"'' has 1 orphan parts from 0"}));
  const std::uint8_t text[] = {'n', 'e', 'w'};
  ASSERT_TRUE(fs.put("", "LONGFI~1.TXT", text, 3, kStamp, false).ok());
  ASSERT_EQ(fs.entries().size(), 1U);
  EXPECT_EQ(fs.entries()[0].longName, "");
  EXPECT_EQ(fs.volumeBytes()[7 * 512], kDeletedEntry);
  EXPECT_EQ(findings(fs), std::set<std::string>{});
  ASSERT_TRUE(fs.commit().ok());
  auto reread = openDisk(disk->image.bytes());
  ASSERT_EQ(reread->fs->entries().size(), 1U);
  EXPECT_EQ(reread->fs->entries()[0].longName, "");
}

TEST(FatEdits, SectorsThatAreNotSoundAreNeverWritten) {
  // A sector read with an error is never written over: in the root directory every edit is
  // refused (the FAT and the root must be read whole to be changed); in the data area its
  // cluster is passed over, the first free one after it taken.
  auto badAt = [](int logical) {
    return fattest::buildDisk(fixtureRaw(), FatDisk::k2DD9, [=](int l, d88build::Sector& s) {
      if (l == logical) {
        s.status = 0xB0;
      }
      return true;
    });
  };
  auto root = openDisk(badAt(8));
  ASSERT_NE(root->fs, nullptr);
  const EditResult refusal = root->fs->makeDirectory("NEW", kStamp);
  EXPECT_EQ(refusal.what, Refused::kUnsoundSector);
  EXPECT_EQ(refusal.sector, 8);
  EXPECT_FALSE(root->fs->changed());

  auto data = openDisk(badAt(14 + 2 * (9 - 2) + 1));  // the second sector of cluster 9
  ASSERT_NE(data->fs, nullptr);
  ASSERT_TRUE(data->fs->put("", "NEW", kC.data(), 100, kStamp, false).ok());
  for (const FileEntry& e : data->fs->entries()) {
    if (e.path == "NEW") {
      EXPECT_EQ(e.start.cluster, 10);
    }
  }
}

// Every lookup by path and by name answers from tables kept with the listing, which every edit
// changes: an entry listed in the middle moves the ones after it, one dropped at the end leaves
// the rest where they are, and of two entries whose stored names differ only in case the first
// is the one a name finds until it goes. After each edit of the table below, every entry's path
// (in either case) must find what a pass over the listing finds, and the edits by name must
// reach the entries a pass would.
TEST(FatEdits, LookupsByPathAndNameFollowEveryEdit) {
  const FatDisk kind = FatDisk::k2DD9;
  auto first = openDisk(fattest::blankDisk(kind));
  ASSERT_NE(first->fs, nullptr);
  ASSERT_TRUE(first->fs->put("", "DUP.TXT", kC.data(), 100, kStamp, false).ok());
  ASSERT_TRUE(first->fs->put("", "TWIN.TXT", kC.data(), 100, kStamp, false).ok());
  ASSERT_TRUE(first->fs->makeDirectory("D", kStamp).ok());
  ASSERT_TRUE(first->fs->put("", "LAST.TXT", kC.data(), 100, kStamp, false).ok());
  ASSERT_TRUE(first->fs->commit().ok());
  // The second root entry's stored name made "twin    TXT" and then "dup     TXT": lower-case
  // bytes, which some tools store, naming the first entry's file again.
  Bytes raw = fattest::rawOf(first->image.bytes());
  const std::size_t root = 512 * (1 + 2 * static_cast<std::size_t>(fatDiskShape(kind).fatSectors));
  std::memcpy(raw.data() + root + 32, "dup     TXT", 11);
  auto disk = openDisk(fattest::buildDisk(raw, kind, [](int, d88build::Sector&) { return true; }));
  ASSERT_NE(disk->fs, nullptr);
  FatFileSystem& fs = *disk->fs;

  const auto lower = [](std::string text) {
    for (char& c : text) {
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
  };
  const auto agree = [&](const std::string& after) {
    SCOPED_TRACE(after);
    std::vector<std::string> asked = {"NOPE", "D/NOPE", "", "D/"};
    for (const FileEntry& e : fs.entries()) {
      asked.push_back(e.path);
      asked.push_back(lower(e.path));
      asked.push_back(fattest::upper(e.path));
    }
    for (const std::string& path : asked) {
      EXPECT_EQ(fs.entryAt(path), fs.FileSystem::entryAt(path)) << path;
    }
  };
  struct Step {
    const char* what;
    std::function<EditResult()> edit;
    Refused expected;
  };
  const Bytes data = d88build::pattern(700, 9);
  const std::vector<Step> steps = {
      {"put into D, listed before LAST.TXT",
       [&] { return fs.put("D", "IN.TXT", data.data(), 700, kStamp, false); }, Refused::kNone},
      {"put at the end", [&] { return fs.put("", "END.TXT", data.data(), 700, kStamp, false); },
       Refused::kNone},
      {"the first of the two names is found",
       [&] { return fs.put("", "dup.txt", data.data(), 700, kStamp, false); },
       Refused::kNameOnDisk},
      {"the last entry removed", [&] { return fs.remove("END.TXT", false); }, Refused::kNone},
      {"and gone", [&] { return fs.remove("end.txt", false); }, Refused::kNotFound},
      {"the first of the two removed", [&] { return fs.remove("DUP.TXT", false); }, Refused::kNone},
      {"the second is found by the name now", [&] { return fs.remove("dup.txt", false); },
       Refused::kNone},
      {"and then none", [&] { return fs.remove("DUP.TXT", false); }, Refused::kNotFound},
      {"the name free again", [&] { return fs.put("", "DUP.TXT", data.data(), 7, kStamp, false); },
       Refused::kNone},
      {"renamed in place", [&] { return fs.rename("LAST.TXT", "FIRST.TXT"); }, Refused::kNone},
      {"the old name gone", [&] { return fs.remove("LAST.TXT", false); }, Refused::kNotFound},
      {"the directory removed with what it holds", [&] { return fs.remove("D", true); },
       Refused::kNone},
      {"what it held gone", [&] { return fs.put("D", "X.TXT", data.data(), 7, kStamp, false); },
       Refused::kNotFound},
  };
  agree("opened");
  for (const Step& step : steps) {
    EXPECT_EQ(step.edit().what, step.expected) << step.what;
    agree(step.what);
  }
  std::vector<std::string> paths;
  for (const FileEntry& e : fs.entries()) {
    paths.push_back(e.path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"DUP.TXT", "FIRST.TXT"}));
}

// A new entry takes its directory's first free slot however many edits came before it in the
// same copy: one freed by a removal or a rename to another directory, before slots that later
// puts took. The listing is in slot order, so it says which slot each took.
TEST(FatEdits, ANewEntryTakesTheFirstFreeSlotAfterEarlierEdits) {
  auto disk = openDisk(fattest::blankDisk(FatDisk::k2DD9));
  ASSERT_NE(disk->fs, nullptr);
  FatFileSystem& fs = *disk->fs;
  const auto put = [&](const std::string& directory, const std::string& name) {
    return fs.put(directory, name, kC.data(), 100, kStamp, false).ok();
  };
  const auto listing = [&] {
    std::vector<std::string> paths;
    for (const FileEntry& e : fs.entries()) {
      paths.push_back(e.path);
    }
    return paths;
  };
  ASSERT_TRUE(fs.makeDirectory("D", kStamp).ok());
  for (const char* name : {"A", "B", "C", "E"}) {
    ASSERT_TRUE(put("", name));
    ASSERT_TRUE(put("D", name));
  }
  ASSERT_TRUE(fs.remove("B", false).ok());
  ASSERT_TRUE(fs.remove("D/A", false).ok());
  ASSERT_TRUE(put("", "F"));   // B's slot
  ASSERT_TRUE(put("D", "F"));  // A's, after "." and ".."
  ASSERT_TRUE(put("", "G"));   // after E
  ASSERT_TRUE(fs.remove("A", false).ok());
  ASSERT_TRUE(fs.remove("C", false).ok());
  ASSERT_TRUE(put("", "H"));  // A's
  ASSERT_TRUE(put("", "I"));  // C's
  EXPECT_EQ(listing(),
            (std::vector<std::string>{"D", "D/F", "D/B", "D/C", "D/E", "H", "F", "I", "E", "G"}));
}

// Through an access that holds the file in memory the data area is read when first wanted: the
// edits, their undoing and the commit must give what the volume read whole gives. The same
// edits on two copies of one disk, one of them made to read its volume whole first: the same
// outcomes, the same bytes read, the same image; and the copy's volume is the image's.
TEST(FatEdits, AVolumeReadAsWantedEditsAsOneReadWhole) {
  const Bytes file =
      fixtureFile([](Bytes&) {},
                  [](int l, d88build::Sector& s) {
                    if (l == 14 + 2 * (9 - 2)) {
                      s.status = 0xB0;  // cluster 9's first sector: passed over by the allocation
                    }
                    return true;
                  });
  auto lazy = openDisk(file);
  auto whole = openDisk(file);
  ASSERT_NE(lazy->fs, nullptr);
  ASSERT_NE(whole->fs, nullptr);
  whole->fs->volumeBytes();
  const Bytes big = d88build::pattern(3000, 7);
  const struct {
    const char* what;
    std::function<EditResult(FatFileSystem&)> edit;
  } edits[] = {
      {"a put into the root",
       [&](FatFileSystem& fs) { return fs.put("", "N1", big.data(), 3000, kStamp, false); }},
      {"a put into D",
       [&](FatFileSystem& fs) { return fs.put("D", "N2", big.data(), 700, kStamp, false); }},
      {"a put refused after taking D's end slot",
       [&](FatFileSystem& fs) {
         return fs.put("D", "HUGE", big.data(), 713 * 1024, kStamp, false);
       }},
      {"a removal", [](FatFileSystem& fs) { return fs.remove("B.TXT", false); }},
      {"a put into the freed clusters",
       [&](FatFileSystem& fs) { return fs.put("", "N3", big.data(), 1500, kStamp, false); }},
      {"a rename into D", [](FatFileSystem& fs) { return fs.rename("A.TXT", "D/A.TXT"); }},
      {"a new directory", [](FatFileSystem& fs) { return fs.makeDirectory("E", kStamp); }},
      {"a replacement",
       [&](FatFileSystem& fs) { return fs.put("D", "C.TXT", big.data(), 2000, kStamp, true); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    const EditResult a = e.edit(*lazy->fs);
    const EditResult b = e.edit(*whole->fs);
    EXPECT_EQ(a.what, b.what);
    ASSERT_EQ(lazy->fs->entries().size(), whole->fs->entries().size());
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(lazy->fs->entries().size()); ++i) {
      std::vector<std::uint8_t> x;
      std::vector<std::uint8_t> y;
      lazy->fs->read(i, &x);
      whole->fs->read(i, &y);
      EXPECT_EQ(x, y) << lazy->fs->entries()[static_cast<std::size_t>(i)].path;
    }
  }
  EXPECT_EQ(findings(*lazy->fs), findings(*whole->fs));
  ASSERT_TRUE(lazy->fs->commit().ok());
  ASSERT_TRUE(whole->fs->commit().ok());
  EXPECT_TRUE(lazy->image.bytes() == whole->image.bytes());
  // And the volume as the copy holds it is the committed disk's, read afresh.
  auto reread = openDisk(lazy->image.bytes());
  ASSERT_NE(reread->fs, nullptr);
  EXPECT_TRUE(lazy->fs->volumeBytes() == reread->fs->volumeBytes());
}

// A put of several files is put() of each in turn: a name there (in any case) is kept or
// replaced as asked, each outcome lists the entry as the put left it, and a refusal part way
// leaves the ones before it put. A time outside a DOS stamp's days takes the nearest end.
TEST(FatEdits, APutOfSeveralFilesIsAPutOfEachInTurn) {
  auto opened = fattest::openDisk(fattest::blankDisk(FatDisk::k2HD));
  ASSERT_NE(opened->fs, nullptr);
  FatFileSystem& fs = *opened->fs;
  const Bytes data = d88build::pattern(3000, 1);
  const FileStamp stamp = fattest::stampOf(2020, 1, 2, 3, 4, 6);
  ASSERT_TRUE(fs.makeDirectory("SUB", stamp).ok());
  ASSERT_TRUE(fs.put("SUB", "A.TXT", data.data(), 10, stamp, false).ok());
  ASSERT_TRUE(fs.commit().ok());
  auto item = [&](const std::string& name, std::int64_t size) {
    PutItem file;
    file.name = name;
    file.data = data.data();
    file.size = size;
    file.stamp = stamp;
    return file;
  };
  using How = PutOutcome::How;
  struct Case {
    const char* what;
    std::vector<PutItem> files;
    bool replace;
    bool keep;
    bool ok;
    std::vector<How> hows;
    std::vector<std::int64_t> sizes;  // of the entries the outcomes list
  };
  const std::vector<Case> cases = {
      {"kept, whatever its case",
       {item("a.txt", 99), item("B.TXT", 20)},
       false,
       true,
       true,
       {How::kKept, How::kNew},
       {10, 20}},
      {"replaced",
       {item("a.txt", 99), item("C.TXT", 0)},
       true,
       false,
       true,
       {How::kReplaced, How::kNew},
       {99, 0}},
      {"refused part way",
       {item("D.TXT", 5), item("A.TXT", 7), item("E.TXT", 1)},
       false,
       false,
       false,
       {How::kNew},
       {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto again = fattest::openDisk(opened->image.bytes());
    ASSERT_NE(again->fs, nullptr);
    FileSystem& edited = *again->fs;
    PutChoices choices;
    choices.replace = c.replace;
    choices.keep = c.keep;
    std::vector<PutOutcome> outcomes;
    const EditResult result = edited.putFiles("SUB", c.files, choices, &outcomes);
    EXPECT_EQ(result.ok(), c.ok);
    EXPECT_EQ(result.what, c.ok ? Refused::kNone : Refused::kNameOnDisk);
    ASSERT_EQ(outcomes.size(), c.hows.size());
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
      EXPECT_EQ(outcomes[k].how, c.hows[k]);
      EXPECT_TRUE(outcomes[k].listed);
      EXPECT_EQ(fattest::upper(outcomes[k].entry.path), "SUB/" + fattest::upper(c.files[k].name));
      EXPECT_EQ(outcomes[k].entry.size, c.sizes[k]);
      EXPECT_TRUE(outcomes[k].bytes.empty());
    }
  }

  struct Time {
    int year;
    int moved;
    const char* stamped;
  };
  const Time times[] = {{1979, -1, "1980-01-01 00:00:00"},
                        {1980, 0, "1980-06-07 08:09:10"},
                        {2107, 0, "2107-06-07 08:09:10"},
                        {2108, 1, "2107-12-31 23:59:58"}};
  for (const Time& t : times) {
    int moved = 7;
    const FileStamp got = fs.stampFor(fattest::stampOf(t.year, 6, 7, 8, 9, 10), &moved);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", got.year, got.month, got.day,
                  got.hour, got.minute, got.second);
    EXPECT_EQ(moved, t.moved) << t.year;
    EXPECT_EQ(std::string(text), t.stamped);
    EXPECT_TRUE(got.hasDate && got.hasTime);
  }
}

}  // namespace
