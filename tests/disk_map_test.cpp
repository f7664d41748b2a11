// SPDX-License-Identifier: MIT
// The disk map of MS-DOS (FAT12) disks built here: what holds each sector, found by following
// the chains, and the damage a chain or a record shows.
#include "view/disk_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "imagebuilder/image_builder.h"
#include "tests/fat_disk.h"

namespace {

using d88build::Bytes;

// The map's text as a stream shows it, names as they are.
class TextOf : public TextSink {
 public:
  void text(const char* text) override { shown += text; }
  void diskName(const char* name) override { shown += name; }
  std::string shown;
};

// A 640 KB disk (512-byte sectors, 8 a track, 2 a cluster, FATs of 2, a root of 7 sectors: the
// data area from logical sector 12, cluster 2). A.TXT takes clusters 2-4, B.TXT 5, SUB 6 and
// SUB/C.TXT 7-8.
Bytes fixtureRaw() {
  std::unique_ptr<fattest::OpenDisk> disk = fattest::openDisk(fattest::blankDisk(FatDisk::k2DD));
  EXPECT_NE(disk->fs, nullptr);
  FatFileSystem& fs = *disk->fs;
  const FileStamp stamp = fattest::stampOf(1990, 5, 6, 7, 8, 10);
  const Bytes a(3000, 0x41);
  const Bytes b(100, 0x42);
  const Bytes c(1500, 0x43);
  EXPECT_TRUE(fs.put("", "A.TXT", a.data(), 3000, stamp, false).ok());
  EXPECT_TRUE(fs.put("", "B.TXT", b.data(), 100, stamp, false).ok());
  EXPECT_TRUE(fs.makeDirectory("SUB", stamp).ok());
  EXPECT_TRUE(fs.put("SUB", "C.TXT", c.data(), 1500, stamp, false).ok());
  EXPECT_TRUE(fs.commit().ok());
  return fattest::rawOf(disk->image.bytes());
}

TEST(DiskMap, MapsWhatHoldsEachSectorOfAnMsDosDisk) {
  const std::string legend =
      "s boot sector  = FAT  d root directory  . free  # marked bad  ? lost  ! cross-linked\n"
      "x short  * not sound  - missing\n"
      "0  A.TXT\n1  B.TXT\n2  SUB\n3  SUB/C.TXT\n";
  const auto keepAll = [](int, d88build::Sector&) { return true; };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> patch;
    std::function<bool(int, d88build::Sector&)> alter;
    std::string tracks;  // tracks 0 to 3; every later one is free
    bool damaged;
  };
  const Case cases[] = {
      {"whole", [](Bytes&) {}, keepAll,
       "    0  s====ddd\n    1  dddd0000\n    2  00112233\n    3  33......\n", false},
      // A.TXT's chain ends at cluster 3: cluster 4, still marked as a chain's end, is in no
      // chain.
      {"a broken chain", [](Bytes& raw) { fattest::setLink(&raw, FatDisk::k2DD, -1, 3, 0); },
       keepAll, "    0  s====ddd\n    1  dddd0000\n    2  ??112233\n    3  33......\n", true},
      // B.TXT's chain goes on into SUB/C.TXT's clusters 7 and 8.
      {"a cross-link", [](Bytes& raw) { fattest::setLink(&raw, FatDisk::k2DD, -1, 5, 7); }, keepAll,
       "    0  s====ddd\n    1  dddd0000\n    2  001122!!\n    3  !!......\n", true},
      // Cluster 10 marked bad when the disk was formatted: no damage, and no file's.
      {"a cluster marked bad",
       [](Bytes& raw) { fattest::setLink(&raw, FatDisk::k2DD, -1, 10, kFatBad); }, keepAll,
       "    0  s====ddd\n    1  dddd0000\n    2  00112233\n    3  33..##..\n", false},
      // Logical sector 13 not there, 19 with a data CRC error, 24 holding 100 bytes, and the
      // second FAT's last sector with no address mark.
      {"records damaged", [](Bytes&) {},
       [](int logical, d88build::Sector& s) {
         if (logical == 19) {
           s.status = 0xB0;
         } else if (logical == 4) {
           s.status = 0xE0;
         } else if (logical == 24) {
           s.data.resize(100);
         }
         return logical != 13;
       },
       "    0  s===*ddd\n    1  dddd0-00\n    2  001*2233\n    3  x3......\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes raw = fixtureRaw();
    k.patch(raw);
    d88build::TempFile file(fattest::buildDisk(raw, FatDisk::k2DD, k.alter));
    d88::DiskImage image;
    ASSERT_TRUE(image.open(file.path()));
    ASSERT_TRUE(image.selectImage(0));
    DiskMap map;
    EXPECT_TRUE(map.read(image));
    EXPECT_EQ(map.kind(), FileSystemKind::kFat);
    EXPECT_EQ(map.damaged(), k.damaged);
    TextOf text;
    map.write(text, false);
    std::string want = "TRACK  SECTORS 1 TO 8\n" + k.tracks;
    for (int track = 4; track < 160; ++track) {
      char line[32];
      std::snprintf(line, sizeof line, "%5d  ........\n", track);
      want += line;
    }
    EXPECT_EQ(text.shown, want + legend);
  }
}

// A cross-linked cluster names both entries whose chains hold it, so that the page can light it
// for either.
TEST(DiskMap, ACrossLinkedClusterNamesBothEntries) {
  Bytes raw = fixtureRaw();
  fattest::setLink(&raw, FatDisk::k2DD, -1, 5, 7);
  d88build::TempFile file(
      fattest::buildDisk(raw, FatDisk::k2DD, [](int, d88build::Sector&) { return true; }));
  d88::DiskImage image;
  ASSERT_TRUE(image.open(file.path()));
  ASSERT_TRUE(image.selectImage(0));
  DiskMap map;
  map.read(image);
  // Cluster 7: logical sectors 22 and 23, track 2 sectors 7 and 8.
  const DiskMap::Cell& cell = map.cell(2, 7);
  EXPECT_EQ(cell.holder, DiskMap::Holder::kShared);
  EXPECT_EQ(cell.file, 1);
  EXPECT_EQ(cell.other, 3);
}

// A full directory of the run file system has no slot that ends it: the map takes its 128
// entries and reads nothing past the directory (a sanitizer build sees a read past it).
TEST(DiskMap, AFullDirectoryOfTheRunFileSystemEndsAtItsLastSlot) {
  d88build::DiskBuilder disk(80);
  for (int k = 0; k < 128; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", k);
    disk.addFile(name, Bytes(10, static_cast<std::uint8_t>(k)));
  }
  d88build::TempFile file(disk.build());
  d88::DiskImage image;
  ASSERT_TRUE(image.open(file.path()));
  ASSERT_TRUE(image.selectImage(0));
  DiskMap map;
  EXPECT_TRUE(map.read(image));
  EXPECT_EQ(map.kind(), FileSystemKind::kRuns);
  ASSERT_EQ(map.files(), 128);
  EXPECT_EQ(map.fileName(127), "F127");
  EXPECT_EQ(map.sectors(), 16);
}

// A file's symbol is never the letter of another kind of sector, so that a map of many files
// reads one way: file 39 is no 'd', 54 no 's', 59 no 'x'. Each position's cell shows its symbol,
// and the symbols repeat only after all of them are used.
TEST(DiskMap, AFilesSymbolIsNoOtherKindsSymbol) {
  using Holder = DiskMap::Holder;
  using State = DiskMap::State;
  std::string kinds;
  for (const State state : {State::kWhole, State::kShort, State::kMissing, State::kUnsound}) {
    for (const Holder holder : {Holder::kFree, Holder::kSystem, Holder::kDirectory, Holder::kFile,
                                Holder::kFat, Holder::kBad, Holder::kLost, Holder::kShared}) {
      if (state != State::kWhole || holder != Holder::kFile) {
        DiskMap::Cell cell;
        cell.state = state;
        cell.holder = holder;
        cell.file = 0;
        kinds += DiskMap::symbol(cell);
      }
    }
  }
  std::string used;
  for (std::int32_t position = 0; position < 200; ++position) {
    const char symbol = DiskMap::fileSymbol(position);
    EXPECT_EQ(kinds.find(symbol), std::string::npos) << "file " << position << ": " << symbol;
    DiskMap::Cell cell;
    cell.state = State::kWhole;
    cell.holder = Holder::kFile;
    cell.file = position;
    EXPECT_EQ(DiskMap::symbol(cell), symbol) << position;
    if (used.find(symbol) == std::string::npos) {
      EXPECT_EQ(used.size(), static_cast<std::size_t>(position)) << "file " << position;
      used += symbol;
    }
  }
  EXPECT_EQ(used.size(), 59U);
}

}  // namespace
