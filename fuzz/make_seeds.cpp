// SPDX-License-Identifier: MIT
// Writes the seed corpus of the fuzz targets into the directory given as the only argument:
// valid disks, multi-image files and the awkward cases of the tests, all from the image builder.
#include <cstdio>
#include <string>
#include <vector>

#include "diskimage/raw_image.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/fat/fat_format.h"
#include "filesystem/memory_image_access.h"
#include "imagebuilder/image_builder.h"

using namespace d88build;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  std::vector<std::pair<std::string, Bytes>> seeds;

  DiskBuilder small(6);
  small.addFile("README.TXT", pattern(300, 1));
  small.addFile("CROSS.BIN", pattern(5000, 2));
  small.addFile("SIXTEEN-BYTES.AB", pattern(20, 3));
  small.addFile("A/B", pattern(10, 4));
  seeds.push_back({"disk", small.build()});

  DiskBuilder broken(6);
  broken.addFile("BROKEN", pattern(2000, 5));
  broken.addFile("SHORT", pattern(2000, 6));
  broken.entry(2, DirectoryEntry{0xFF, "EMPTY", 0, {1, 2, 3}, 2, 1});
  broken.entry(3, DirectoryEntry{1, "NOWHERE", 100, {1, 2, 3}, 90, 1});
  broken.dropSector(2, 3).shortenSector(2, 12, 100);
  seeds.push_back({"broken", broken.build()});

  DiskBuilder full(10);
  for (int i = 0; i < 128; ++i) {
    full.addFile("F" + std::to_string(i), pattern(static_cast<std::size_t>(i % 7) * 40 + 1, i));
  }
  seeds.push_back({"full-directory", full.build()});

  DiskBuilder same(4);
  for (int i = 0; i < 8; ++i) {
    same.entry(i, DirectoryEntry{1, "SAME" + std::to_string(i), 700, {0, 0, 0}, 2, 1});
  }
  seeds.push_back({"same-sectors", same.build()});

  DiskBuilder names(4);
  for (int i = 0; i < 16; ++i) {
    std::string name;
    for (int k = 0; k < 4; ++k) {
      name += static_cast<char>(i * 16 + k * 4 + 1);
    }
    names.addFile(name, pattern(10, i));
  }
  names.addFile(".", pattern(1, 0));
  names.addFile("..", pattern(1, 0));
  names.addFile("", pattern(1, 0));
  seeds.push_back({"names", names.build()});

  DiskBuilder second(4);
  second.addFile("SECOND", pattern(100, 9));
  seeds.push_back({"two-images", concat({small.build(), second.build()})});

  // Plain sector images of other sizes, as d88conv converts them: 9 sectors of 512 bytes, with
  // a status and a deleted mark; one head.
  ImageBuilder plain;
  ImageBuilder oneHead;
  for (int t = 0; t < 4; ++t) {
    std::vector<Sector> track = standardTrack(t, t, 1, 9);
    std::vector<Sector> single = standardTrack(t, t, 1, 4);
    for (Sector& s : track) {
      s.n = 2;
      s.count = 9;
      s.data = pattern(512, t * 9 + s.r);
    }
    for (Sector& s : single) {
      s.c = static_cast<std::uint8_t>(t);
      s.h = 0;
      s.count = 4;
    }
    track[2].status = 0xB0;
    track[5].deleted = 0x10;
    plain.track(t, track);
    oneHead.track(t, single);
  }
  seeds.push_back({"plain-512", plain.name("PLAIN").mediaType(0x10).build()});
  seeds.push_back({"one-head", oneHead.build()});

  Bytes truncated = small.build();
  truncated.resize(truncated.size() / 2);
  seeds.push_back({"truncated", truncated});

  std::vector<Sector> odd = standardTrack(1);
  odd[3].count = 0;
  odd[5] = odd[4];
  odd[7].dataSize = 65535;
  odd[8].n = 3;
  seeds.push_back({"odd-track", ImageBuilder().track(1, odd).track(0, standardTrack(0)).build()});
  seeds.push_back({"zero-size", ImageBuilder().name("ZERO").sizeField(0).build()});
  seeds.push_back({"huge-size", ImageBuilder().sizeField(0xFFFFFFFFu).track(1, odd).build()});
  seeds.push_back(
      {"past-end", ImageBuilder().trackOffset(1, 0x7FFFFFF0u).sizeField(0xFFFFFFFFu).build()});
  seeds.push_back({"into-header", ImageBuilder().trackOffset(1, 16).build()});
  Bytes shortHeader = ImageBuilder().build();
  shortHeader.resize(687);
  seeds.push_back({"short-header", shortHeader});

  // For fuzz_fat: a plan (the disk, no sector left out or marked, four edits) and the first
  // 32 KiB of a FAT12 volume of each disk holding two files and a directory.
  for (int kind = 0; kind < 4; ++kind) {
    d88::MemoryImage image = formatFat(static_cast<FatDisk>(kind), "", false).value;
    MemoryImageAccess access(image);
    FatLayout layout;
    if (!recognizeFat(access, &layout)) {
      std::fprintf(stderr, "a blank FAT disk is not recognised\n");
      return 1;
    }
    FatFileSystem fs(access, layout);
    FileStamp stamp;
    stamp.hasDate = true;
    stamp.year = 1995;
    stamp.month = 5;
    stamp.day = 5;
    const Bytes readme = pattern(300, 1);
    const Bytes data = pattern(3000, 2);
    fs.put("", "README.TXT", readme.data(), 300, stamp, false);
    fs.makeDirectory("DIR", stamp);
    fs.put("DIR", "DATA.BIN", data.data(), 3000, stamp, false);
    fs.commit();
    const Bytes raw = d88::toRaw(image).bytes;
    const int none = layout.totalSectors + 1;
    Bytes seed = {static_cast<std::uint8_t>(kind),
                  static_cast<std::uint8_t>(none & 0xFF),
                  static_cast<std::uint8_t>(none >> 8),
                  static_cast<std::uint8_t>(none & 0xFF),
                  static_cast<std::uint8_t>(none >> 8),
                  0xB0,
                  0x10,
                  0x31,
                  0x02,
                  0x12,
                  0x03,
                  0x24,
                  0x04,
                  0x45,
                  0,
                  0};
    seed.insert(seed.end(), raw.begin(), raw.begin() + 32 * 1024);
    seeds.push_back({"fat-" + std::to_string(kind), seed});
  }

  for (const auto& [name, bytes] : seeds) {
    const std::string path = std::string(argv[1]) + "/" + name + ".d88";
    if (!writeFile(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
