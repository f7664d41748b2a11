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
#include "imagebuilder/format_builder.h"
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

  // An entry whose run is the end of track 0 and the whole of the directory's track: a put
  // changes the directory, so that "file" reads differently after it but for its bytes in track
  // 0, while every other file must read as it did. The 8 bytes after the image ask for a plain
  // put of a 300-byte file named "A".
  DiskBuilder overDirectory(4);
  overDirectory.addFile("README.TXT", pattern(300, 1));
  overDirectory.entry(1, entryAt("DIRECTORY", 0, 9, 24 * 256));
  overDirectory.writeRun(0, 9, pattern(8 * 256, 7));
  seeds.push_back(
      {"over-directory", concat({overDirectory.build(), Bytes{0, 0, 0, 0x2C, 0x01, 0, 0, 0}})});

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

  // The other formats, small: an FDI of one 2DD cylinder, an NFD r0 and r1 of a few sectors of
  // every kind, an IMD with its maps and every record type.
  FdiFile fdi;
  fdi.driveType = 0x10;
  fdi.cylinders = 1;
  fdi.sectors = 4;
  fdi.sectorSize = 256;
  fdi.data = pattern(2048, 30);
  seeds.push_back({"fdi", fdiFile(fdi)});
  NfdR0File nfd0;
  nfd0.comment = "SEED";
  NfdR1File nfd1;
  for (int t = 0; t < 3; ++t) {
    for (int r = 1; r <= 3; ++r) {
      NfdSector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.n = static_cast<std::uint8_t>(r - 1);
      s.mfm = r == 1 ? 0 : 1;
      s.ddam = r == 2 ? 1 : 0;
      s.status = r == 3 ? 0xB0 : 0x00;
      s.reads = {pattern(static_cast<std::size_t>(128) << (r - 1), t * 4 + r)};
      nfd0.tracks[t].push_back(s);
      s.retry = r == 3 ? 1 : 0;
      if (s.retry != 0) {
        s.reads.push_back(pattern(static_cast<std::size_t>(512), 99));
      }
      nfd1.tracks[t].sectors.push_back(s);
    }
  }
  NfdSpecialRead special;
  special.dataLength = 40;
  special.reads = {pattern(40, 50)};
  nfd1.tracks[1].specials = {special};
  seeds.push_back({"nfd-r0", nfdR0File(nfd0)});
  seeds.push_back({"nfd-r1", nfdR1File(nfd1)});
  ImdFile imd;
  imd.comment = "seed\r\n";
  for (int t = 0; t < 3; ++t) {
    ImdTrackSpec track;
    track.mode = static_cast<std::uint8_t>(t == 0 ? 2 : 5);
    track.cylinder = static_cast<std::uint8_t>(t / 2);
    track.head = static_cast<std::uint8_t>(t % 2);
    track.cylinderMap = t == 1;
    track.headMap = t == 2;
    for (std::uint8_t type = 0; type <= 8; ++type) {
      const bool compressed = type == 2 || type == 4 || type == 6 || type == 8;
      track.sectors.push_back({static_cast<std::uint8_t>(type + 1), 0, 0, type,
                               type == 0    ? Bytes{}
                               : compressed ? Bytes{0xE5}
                                            : pattern(256, type)});
    }
    imd.tracks.push_back(track);
  }
  seeds.push_back({"imd", imdFile(imd)});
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
    // For fuzz_fat_edit: its plan of 32 bytes (no record hidden or marked, eight edits of every
    // kind) and the same start of the volume.
    Bytes edits = {static_cast<std::uint8_t>(kind),
                   static_cast<std::uint8_t>(none & 0xFF),
                   static_cast<std::uint8_t>(none >> 8),
                   static_cast<std::uint8_t>(none & 0xFF),
                   static_cast<std::uint8_t>(none >> 8),
                   0xB0,
                   0x40,
                   0x01,
                   0x20,
                   0x03,
                   0x06,
                   0x00,
                   0xC0,
                   0x12,
                   0x10,
                   0x02,
                   0x1D,
                   0x01,
                   0x01,
                   0x04,
                   0x00,
                   0x81,
                   0x04,
                   0x00,
                   0x00,
                   0x08,
                   0x00,
                   0x02,
                   0x0D,
                   0x02,
                   0,
                   0};
    edits.insert(edits.end(), raw.begin(), raw.begin() + 32 * 1024);
    seeds.push_back({"fat-edit-" + std::to_string(kind), edits});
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
