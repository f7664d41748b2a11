// SPDX-License-Identifier: MIT
// Writes the benchmark's disks, the same files as plain files for building tar archives and
// floppy images for other tools, and a manifest of where each file's bytes lie in its image:
//
//   make_full_disk DIR
//
// DIR/full.d88    a full disk: all 164 track table entries present, 128 directory entries in use,
//                 files filling the disk (eight of 65,535 bytes crossing 16 tracks each)
// DIR/full/       the same 128 files
// DIR/full.list   one line per file: its name, then the offset and length of each piece of it in
//                 full.d88 (a file's sectors are apart: a record header lies between each two)
// DIR/small.d88   a disk holding one small file; DIR/small/ and DIR/small.list as above
// DIR/worst.d88   the worst case of the sector walk: all 164 track entries point at one track of
//                 65,535 records, the 272 that the directory and the files need at its end, and
//                 128 entries that each read 65,535 bytes from 16 tracks of it
// DIR/check.d88   the worst case of d88info -c: 64 images whose 164 track entries each start at
//                 a record of its own, and all lead into one track of 65,535 records
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "imagebuilder/image_builder.h"

using d88build::Bytes;

namespace {

Bytes content(std::size_t size, int seed) {
  Bytes b(size);
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(seed);
  for (std::uint8_t& byte : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<std::uint8_t>(x);
  }
  return b;
}

bool writeDisk(const std::string& dir, const std::string& name,
               const std::vector<std::pair<std::string, Bytes>>& files) {
  d88build::DiskBuilder disk(164);
  const std::string folder = dir + "/" + name;
  mkdir(folder.c_str(), 0755);
  std::string manifest;
  for (const auto& [file, data] : files) {
    const d88build::DirectoryEntry entry = disk.addFile(file, data);
    if (!d88build::writeFile(folder + "/" + file, data)) {
      std::perror(file.c_str());
      return false;
    }
    manifest += file;
    int track = entry.track;
    int sector = entry.sector;
    for (std::size_t done = 0; done < data.size(); done += 256) {
      const std::size_t piece = data.size() - done < 256 ? data.size() - done : 256;
      manifest +=
          " " + std::to_string(disk.dataOffset(track, sector)) + " " + std::to_string(piece);
      if (++sector > 16) {
        sector = 1;
        ++track;
      }
    }
    manifest += "\n";
  }
  const Bytes list(manifest.begin(), manifest.end());
  return d88build::writeFile(dir + "/" + name + ".d88", disk.build()) &&
         d88build::writeFile(dir + "/" + name + ".list", list);
}

Bytes worstCase() {
  constexpr int kRecords = 65535;
  std::vector<d88build::Sector> track;
  // Filler that no lookup matches, in front of everything a lookup wants.
  d88build::Sector filler;
  filler.c = 0xEE;
  filler.count = kRecords;
  filler.data.assign(14, 0xE5);
  const int needed = 16 + 16 * 16;
  track.assign(static_cast<std::size_t>(kRecords - needed), filler);
  // The directory: 128 entries, each a 65,535-byte file from track 2 sector 1.
  Bytes directory;
  for (int i = 0; i < 128; ++i) {
    d88build::DirectoryEntry e;
    e.name = "WORST" + std::to_string(i);
    e.size = 65535;
    e.track = 2;
    e.sector = 1;
    const Bytes bytes = d88build::entryBytes(e);
    directory.insert(directory.end(), bytes.begin(), bytes.end());
  }
  // Track 1 (the directory) and tracks 2 to 17 (the 256 sectors each file reads).
  for (int t = 1; t <= 17; ++t) {
    for (int r = 1; r <= 16; ++r) {
      d88build::Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.count = kRecords;
      s.data = t == 1 ? Bytes(directory.begin() + (r - 1) * 256, directory.begin() + r * 256)
                      : content(256, t * 16 + r);
      track.push_back(s);
    }
  }
  d88build::ImageBuilder image;
  image.name("WORST CASE").track(0, track);
  for (int t = 1; t < 164; ++t) {
    image.trackOffset(t, 688);
  }
  return image.build();
}

// Each image but the last is its header and 164 records of no data, one for each track entry,
// the last of which covers the next image's header with its data; the last image's one track
// takes up the chain. Every one of the 10,496 entries starts a walk of its own into the chain,
// and of no fewer than 55,000 records; 1.3 MB in all.
Bytes checkWorstCase() {
  constexpr int kRecords = 65535;
  std::vector<Bytes> images;
  for (int k = 0; k < 63; ++k) {
    Bytes records;
    for (int t = 0; t < 164; ++t) {
      d88build::Sector s;
      s.c = static_cast<std::uint8_t>(k);
      s.r = static_cast<std::uint8_t>(t);
      s.count = kRecords;
      if (t == 163) {
        s.data = Bytes(688, 0);
      }
      const Bytes record = d88build::sectorRecord(s);
      records.insert(records.end(), record.begin(), record.begin() + 16);
    }
    d88build::ImageBuilder image;
    image.rawTrack(-1, records);
    for (int t = 0; t < 164; ++t) {
      image.trackOffset(t, static_cast<std::uint32_t>(688 + 16 * t));
    }
    images.push_back(image.build());
  }
  std::vector<d88build::Sector> track;
  for (int i = 0; i < kRecords; ++i) {
    d88build::Sector s;
    s.c = static_cast<std::uint8_t>(i >> 8);
    s.h = 1;
    s.r = static_cast<std::uint8_t>(i);
    s.count = kRecords;
    track.push_back(s);
  }
  d88build::ImageBuilder last;
  last.track(0, track);
  images.push_back(last.build());
  return d88build::concat(images);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  // 162 tracks of 16 sectors are free for files: eight of 256 sectors (16 tracks each), then 120
  // of 4 or 5 sectors; 61 sectors stay free.
  std::vector<std::pair<std::string, Bytes>> full;
  for (int i = 0; i < 128; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%03d.DAT", i);
    full.push_back({name, content(i < 8 ? 65535 : 900 + static_cast<std::size_t>(i), i)});
  }
  const std::vector<std::pair<std::string, Bytes>> small = {{"HELLO.TXT", content(100, 1)}};
  const bool ok = writeDisk(argv[1], "full", full) && writeDisk(argv[1], "small", small) &&
                  d88build::writeFile(std::string(argv[1]) + "/worst.d88", worstCase()) &&
                  d88build::writeFile(std::string(argv[1]) + "/check.d88", checkWorstCase());
  return ok ? 0 : 1;
}
