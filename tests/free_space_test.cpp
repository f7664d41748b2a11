// SPDX-License-Identifier: MIT
// Free space: which sectors a writer may give a file. Each case changes one thing on a blank
// disk and names the sectors that are then no longer free.
#include "filesystem/runs/free_space.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/disk_image_access.h"
#include "filesystem/memory_image_access.h"
#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"

namespace {

using d88build::Bytes;
using Sectors = std::set<std::pair<int, int>>;  // (track index, sector number)

constexpr int kTracks = 40;

// Where the header of sector r of track t lies in a disk built without gaps.
std::size_t headerAt(const d88build::DiskBuilder& disk, int track, int r) {
  return static_cast<std::size_t>(disk.dataOffset(track, r)) - 16;
}

// Every sector of tracks 2 and later, less those given.
Sectors allFreeBut(const Sectors& taken) {
  Sectors free;
  for (int t = 2; t < kTracks; ++t) {
    for (int r = 1; r <= 16; ++r) {
      if (taken.count({t, r}) == 0) {
        free.insert({t, r});
      }
    }
  }
  return free;
}

TEST(FreeSpace, OnlySoundSectorsNoRunCoversAreFree) {
  struct Case {
    const char* what;
    std::function<void(d88build::DiskBuilder&)> build;                // before the bytes are made
    std::function<void(const d88build::DiskBuilder&, Bytes&)> patch;  // on the bytes
    Sectors taken;
  };
  auto none = [](d88build::DiskBuilder&) {};
  auto asBuilt = [](const d88build::DiskBuilder&, Bytes&) {};
  auto headerByte = [](int track, int r, int offset, std::uint8_t value) {
    return [=](const d88build::DiskBuilder& disk, Bytes& bytes) {
      bytes[headerAt(disk, track, r) + static_cast<std::size_t>(offset)] = value;
    };
  };
  const Case cases[] = {
      {"a blank disk", none, asBuilt, {}},
      {"a file of one byte",
       [](d88build::DiskBuilder& d) { d.entry(0, d88build::entryAt("A", 2, 1, 1)); },
       asBuilt,
       {{2, 1}}},
      {"a run goes on from sector 16 to the next track index",
       [](d88build::DiskBuilder& d) { d.entry(0, d88build::entryAt("A", 5, 16, 257)); },
       asBuilt,
       {{5, 16}, {6, 1}}},
      {"a file of 256 bytes covers one sector",
       [](d88build::DiskBuilder& d) { d.entry(0, d88build::entryAt("A", 3, 4, 256)); },
       asBuilt,
       {{3, 4}}},
      {"an empty file covers nothing",
       [](d88build::DiskBuilder& d) { d.entry(0, d88build::entryAt("A", 3, 4, 0)); },
       asBuilt,
       {}},
      {"an entry past the directory's end covers nothing",
       [](d88build::DiskBuilder& d) {
         d88build::DirectoryEntry end = d88build::entryAt("A", 3, 4, 10);
         end.mode = 0;
         d.entry(0, end).entry(1, d88build::entryAt("B", 3, 5, 10));
       },
       asBuilt,
       {}},
      {"a missing sector", [](d88build::DiskBuilder& d) { d.dropSector(7, 3); }, asBuilt, {{7, 3}}},
      {"a short sector",
       [](d88build::DiskBuilder& d) { d.shortenSector(7, 3, 255); },
       asBuilt,
       {{7, 3}}},
      {"a status that is not 0x00", none, headerByte(8, 9, 8, 0x80), {{8, 9}}},
      {"a size code that is not 1", none, headerByte(8, 9, 3, 2), {{8, 9}}},
      {"a cylinder the run rule does not ask for", none, headerByte(8, 9, 0, 5), {{8, 9}}},
      {"a head the run rule does not ask for", none, headerByte(9, 9, 1, 0), {{9, 9}}},
      {"an ID twice on its track: neither", none, headerByte(8, 10, 2, 9), {{8, 9}, {8, 10}}},
      {"a sector count of 0 ends the search before the records after it",
       none,
       headerByte(10, 1, 4, 0),
       {{10, 1},
        {10, 2},
        {10, 3},
        {10, 4},
        {10, 5},
        {10, 6},
        {10, 7},
        {10, 8},
        {10, 9},
        {10, 10},
        {10, 11},
        {10, 12},
        {10, 13},
        {10, 14},
        {10, 15},
        {10, 16}}},
      {"a track the table points at twice",
       none,
       [](const d88build::DiskBuilder& disk, Bytes& bytes) {
         // Entry 13 aliases track 12: track 12's records are reached by two entries.
         const auto at = static_cast<std::uint32_t>(headerAt(disk, 12, 1));
         d88::writeLe32(bytes.data() + 32 + 4 * 13, at);
       },
       {{12, 1}, {12, 2},  {12, 3},  {12, 4},  {12, 5},  {12, 6},  {12, 7},  {12, 8},
        {12, 9}, {12, 10}, {12, 11}, {12, 12}, {12, 13}, {12, 14}, {12, 15}, {12, 16},
        {13, 1}, {13, 2},  {13, 3},  {13, 4},  {13, 5},  {13, 6},  {13, 7},  {13, 8},
        {13, 9}, {13, 10}, {13, 11}, {13, 12}, {13, 13}, {13, 14}, {13, 15}, {13, 16}}},
      {"a track entry that points into another track's data",
       none,
       [](const d88build::DiskBuilder& disk, Bytes& bytes) {
         // Entry 20 points 16 bytes into the data of track 19's sector 16: the walk there
         // reads data as a header, and that record reaches sector 16's bytes.
         const auto at = static_cast<std::uint32_t>(disk.dataOffset(19, 16) + 16);
         d88::writeLe32(bytes.data() + 32 + 4 * 20, at);
       },
       {{19, 16},
        {20, 1},
        {20, 2},
        {20, 3},
        {20, 4},
        {20, 5},
        {20, 6},
        {20, 7},
        {20, 8},
        {20, 9},
        {20, 10},
        {20, 11},
        {20, 12},
        {20, 13},
        {20, 14},
        {20, 15},
        {20, 16}}},
  };
  for (const Case& c : cases) {
    d88build::DiskBuilder disk(kTracks);
    c.build(disk);
    Bytes bytes = disk.build();
    c.patch(disk, bytes);
    d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(bytes, 0);
    ASSERT_TRUE(image.ok()) << c.what;
    MemoryImageAccess access(image.value);
    auto space = std::make_unique<FreeSpace>();
    ASSERT_TRUE(findFreeSpace(access, space.get())) << c.what;
    Sectors free;
    for (int t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
      for (int r = 1; r <= 16; ++r) {
        if (space->isFree(t, r)) {
          free.insert({t, r});
        }
      }
    }
    EXPECT_EQ(free, allFreeBut(c.taken)) << c.what;
    EXPECT_EQ(space->sectors, static_cast<std::int32_t>(free.size())) << c.what;
    // The directory's track is sound on an unchanged disk, though never free space.
    for (int r = 1; r <= 16; ++r) {
      EXPECT_TRUE(space->sound[1][r - 1]) << c.what;
    }
    // The streaming reader lists the same records, status bytes and all, and reads each
    // candidate to know that its data is there whole: it finds the same sectors.
    auto opened = std::make_unique<d88test::Opened>(bytes);
    ASSERT_TRUE(opened->selected) << c.what;
    DiskImageAccess streaming(opened->image);
    auto streamed = std::make_unique<FreeSpace>();
    ASSERT_TRUE(findFreeSpace(streaming, streamed.get())) << c.what;
    for (int t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
      for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(streamed->isFree(t, r), space->isFree(t, r)) << c.what << " " << t << "/" << r;
        EXPECT_EQ(streamed->sound[t][r - 1], space->sound[t][r - 1]) << c.what;
        EXPECT_EQ(streamed->at[t][r - 1], space->at[t][r - 1]) << c.what;
      }
    }
  }
}

TEST(FreeSpace, UnknownWithoutTheWholeDirectory) {
  d88build::DiskBuilder disk(kTracks);
  disk.dropSector(1, 16);
  const Bytes bytes = disk.build();
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(bytes, 0);
  ASSERT_TRUE(image.ok());
  MemoryImageAccess access(image.value);
  auto space = std::make_unique<FreeSpace>();
  EXPECT_FALSE(findFreeSpace(access, space.get()));
  EXPECT_FALSE(space->known);
  EXPECT_EQ(space->sectors, 0);
  EXPECT_FALSE(space->isFree(2, 1));

  // The streaming reader, which lists the records too, finds the same: no failure of its own.
  auto opened = std::make_unique<d88test::Opened>(bytes);
  ASSERT_TRUE(opened->selected);
  DiskImageAccess streaming(opened->image);
  EXPECT_FALSE(findFreeSpace(streaming, space.get()));
  EXPECT_FALSE(space->known);
  EXPECT_EQ(space->error, 0);
  EXPECT_FALSE(space->isFree(2, 1));
}

}  // namespace
