// Writes the benchmark's disks, and the same files as plain files for building tar archives:
//
//   make_full_disk DIR
//
// DIR/full.d88    a full disk: all 164 track table entries present, 128 directory entries in use,
//                 files filling the disk (eight of 65,535 bytes crossing 16 tracks each)
// DIR/full/       the same 128 files
// DIR/small.d88   a disk holding one small file
// DIR/small/      that file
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
  for (const auto& [file, data] : files) {
    disk.addFile(file, data);
    if (!d88build::writeFile(folder + "/" + file, data)) {
      std::perror(file.c_str());
      return false;
    }
  }
  return d88build::writeFile(dir + "/" + name + ".d88", disk.build());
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
  return writeDisk(argv[1], "full", full) && writeDisk(argv[1], "small", small) ? 0 : 1;
}
