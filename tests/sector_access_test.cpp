// SPDX-License-Identifier: MIT
// The two sector accesses agree: a file read through the in-memory image is the file the
// streaming reader reads, byte for byte and fate for fate; and only the in-memory one writes.
#include "filesystem/sector_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/disk_image_access.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/file_read.h"
#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"

namespace {

using d88build::Bytes;

// A disk with files, damage and entries that point anywhere, all chosen by `random`.
Bytes randomDisk(std::mt19937& random) {
  const int tracks = 4 + static_cast<int>(random() % 77);
  d88build::DiskBuilder disk(tracks);
  const int capacity = (tracks - 2) * 16 * 256;
  int used = 0;
  const int files = static_cast<int>(random() % 12);
  for (int f = 0; f < files; ++f) {
    const int size = static_cast<int>(random() % 6000);
    if (used + size + 256 > capacity) {
      break;
    }
    used += (size + 255) / 256 * 256;
    disk.addFile("F" + std::to_string(f), d88build::pattern(static_cast<std::size_t>(size), f));
  }
  for (int k = static_cast<int>(random() % 4); k > 0; --k) {
    // Entries that run off the disk, start on sector 0 or 17, or overlap other files.
    disk.entry(files + k, d88build::entryAt(
                              "X" + std::to_string(k), static_cast<int>(random() % 90),
                              static_cast<int>(random() % 18), static_cast<int>(random() % 65536)));
  }
  for (int k = static_cast<int>(random() % 5); k > 0; --k) {
    const int track = 2 + static_cast<int>(random() % static_cast<unsigned>(tracks - 2));
    const int sector = 1 + static_cast<int>(random() % 16);
    if (random() % 2 == 0) {
      disk.dropSector(track, sector);
    } else {
      disk.shortenSector(track, sector, static_cast<int>(random() % 256));
    }
  }
  if (random() % 5 == 0) {
    disk.gapBefore(2 + static_cast<int>(random() % static_cast<unsigned>(tracks - 2)), 100);
  }
  return disk.build();
}

TEST(SectorAccess, EveryFileReadsTheSameThroughTheMemoryImageAsThroughTheStreamingReader) {
  std::mt19937 random(20261223);
  static std::uint8_t streamed[65536];
  static std::uint8_t held[65536];
  for (int round = 0; round < 60; ++round) {
    const Bytes bytes = randomDisk(random);
    auto opened = std::make_unique<d88test::Opened>(bytes);
    ASSERT_TRUE(opened->selected);
    d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(bytes, 0);
    ASSERT_TRUE(image.ok());
    DiskImageAccess streaming(opened->image);
    MemoryImageAccess memory(image.value);

    std::uint8_t directory[kDirectoryBytes];
    std::uint8_t heldDirectory[kDirectoryBytes];
    const RunRead a = readDirectorySlots(streaming, directory);
    const RunRead b = readDirectorySlots(memory, heldDirectory);
    ASSERT_EQ(a.whole, b.whole);
    ASSERT_EQ(a.arrived, b.arrived);
    ASSERT_EQ(0, std::memcmp(directory, heldDirectory, sizeof directory));
    DirectoryEntry entry;
    for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
      std::memset(streamed, 0xAA, sizeof streamed);
      std::memset(held, 0x55, sizeof held);
      const RunRead s = readEntry(streaming, entry, streamed);
      const RunRead m = readEntry(memory, entry, held);
      EXPECT_EQ(s.whole, m.whole) << "round " << round << " entry " << i;
      EXPECT_EQ(s.arrived, m.arrived) << "round " << round << " entry " << i;
      EXPECT_EQ(s.error, m.error);
      EXPECT_EQ(fateOf(entry.size, s), fateOf(entry.size, m));
      EXPECT_EQ(0, std::memcmp(streamed, held, static_cast<std::size_t>(entry.size)))
          << "round " << round << " entry " << i;
      // The first sector alone, with a limit short of it.
      EXPECT_EQ(streaming.readSector(entry.track, entry.track / 2, entry.track % 2, entry.sector,
                                     kSizeCode, streamed, 100),
                memory.readSector(entry.track, entry.track / 2, entry.track % 2, entry.sector,
                                  kSizeCode, held, 100));
    }
  }
}

TEST(SectorAccess, TheDirectoryWrittenWholeReadsBackAndTheStreamingReaderWritesNothing) {
  d88build::DiskBuilder disk(8);
  disk.addFile("KEEP", d88build::pattern(700, 1));
  const Bytes bytes = disk.build();
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(bytes, 0);
  ASSERT_TRUE(image.ok());
  MemoryImageAccess memory(image.value);
  std::uint8_t directory[kDirectoryBytes];
  for (int k = 0; k < kDirectoryBytes; ++k) {
    directory[k] = static_cast<std::uint8_t>(k * 7 + k / 256);  // each sector its own bytes
  }
  const DirectoryWrite written = writeDirectorySlots(memory, directory);
  EXPECT_TRUE(written.ok());
  std::uint8_t back[kDirectoryBytes];
  EXPECT_EQ(readDirectorySlots(memory, back).whole, kDirectoryBytes);
  EXPECT_EQ(0, std::memcmp(back, directory, sizeof back));
  // Nothing but the directory's data changed.
  const std::vector<std::uint8_t>& after = image.value.bytes();
  ASSERT_EQ(after.size(), bytes.size());
  std::size_t changed = 0;
  for (std::size_t k = 0; k < after.size(); ++k) {
    changed += after[k] != bytes[k] ? 1u : 0u;
  }
  EXPECT_LE(changed, static_cast<std::size_t>(kDirectoryBytes));
  EXPECT_EQ(0, std::memcmp(after.data() + disk.dataOffset(2, 1),
                           bytes.data() + disk.dataOffset(2, 1), 700));

  // A directory with a sector missing is refused at that sector.
  d88build::DiskBuilder broken(8);
  broken.dropSector(1, 5);
  d88::ImageResult<d88::MemoryImage> other = d88::MemoryImage::fromBytes(broken.build(), 0);
  ASSERT_TRUE(other.ok());
  MemoryImageAccess otherAccess(other.value);
  const DirectoryWrite refused = writeDirectorySlots(otherAccess, directory);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.sector, 5);
  EXPECT_EQ(refused.failure.refused, static_cast<std::int32_t>(d88::ImageError::kSectorAbsent));

  auto opened = std::make_unique<d88test::Opened>(bytes);
  ASSERT_TRUE(opened->selected);
  DiskImageAccess streaming(opened->image);
  const SectorWrite write = streaming.writeSector(2, 1, 0, 1, 1, directory, 256);
  EXPECT_FALSE(write.ok());
  EXPECT_EQ(write.error, EROFS);
}

}  // namespace
