// SPDX-License-Identifier: MIT
// Fuzzes FAT12: the reader and the edits. A whole floppy is larger than an input, so the input
// is a plan and the start of a volume: its first 16 bytes choose the disk (2HD, 2DD, 2DD9 or
// 1.44), a sector to leave out, a sector to mark read with an error and up to four edits; the
// rest is written over a blank disk's volume from logical sector 0 on (the boot sector, the
// FATs, the root directory, the first clusters). The disk is recognised, listed, every entry
// read and checked; then each edit either refuses, leaving the volume as it was, or succeeds,
// and a disk the check found nothing wrong with still has nothing wrong. What the edits did is
// committed, and the image read again lists the same tree with the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "diskimage/raw_image.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/fat/fat_format.h"
#include "filesystem/memory_image_access.h"
#include "imagebuilder/image_builder.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

constexpr std::size_t kPlanBytes = 16;

// The blank raw volume of each disk, made once.
const std::vector<std::uint8_t>& blankVolume(FatDisk disk) {
  static std::vector<std::uint8_t> volumes[4];
  std::vector<std::uint8_t>& volume = volumes[static_cast<int>(disk)];
  if (volume.empty()) {
    d88::ImageResult<d88::MemoryImage> blank = formatFat(disk, "", false);
    volume = d88::toRaw(blank.value).bytes;
  }
  return volume;
}

// Everything the disk holds as the module reads it: each entry's path, kind and bytes.
struct Tree {
  std::vector<std::string> paths;
  std::vector<std::vector<std::uint8_t>> data;
  bool operator==(const Tree& other) const { return paths == other.paths && data == other.data; }
};

Tree readAll(FatFileSystem& fs) {
  Tree tree;
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    const FileEntry& e = fs.entries()[i];
    const FileRead read = fs.read(static_cast<std::int32_t>(i), &data);
    check(read.bytes >= 0 && read.bytes <= e.size, "a read gives no more than the size");
    const std::int64_t area =
        static_cast<std::int64_t>(fs.layout().dataClusters) * fs.layout().clusterBytes();
    const std::int64_t held = e.isDirectory() ? 0 : e.size < area ? e.size : area;
    check(static_cast<std::int64_t>(data.size()) == held,
          "a read's buffer holds the file's size, or the data area's");
    check(e.parent < static_cast<std::int32_t>(i), "a directory comes before what it holds");
    tree.paths.push_back(e.path + (e.isDirectory() ? "/" : ""));
    tree.data.push_back(data);
  }
  fs.check();
  const SpaceFree space = fs.freeSpace();
  check(space.units >= 0 && space.units <= fs.layout().clusters, "free clusters are counted");
  return tree;
}

const char* const kNames[] = {"A",      "B.TXT", "c.dat", "\x83\x65", "DIR",        "\xE5X",
                              "ReadMe", "..",    "",      "A.B.C",    "TOOLONGNAME"};

std::string pick(const std::vector<std::string>& from, std::uint8_t b) {
  return from.empty() ? std::string() : from[b % from.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < kPlanBytes) {
    return 0;
  }
  const std::uint8_t* plan = input;
  const FatDisk disk = static_cast<FatDisk>(plan[0] % 4);
  const FatDiskShape shape = fatDiskShape(disk);
  std::vector<std::uint8_t> volume = blankVolume(disk);
  const std::size_t given = size - kPlanBytes < volume.size() ? size - kPlanBytes : volume.size();
  std::memcpy(volume.data(), input + kPlanBytes, given);

  // The D88 file, record by record, one left out and one marked read with an error as asked.
  const int sectorSize = 128 << shape.sizeCode;
  const int total = shape.cylinders * 2 * shape.sectorsPerTrack;
  const int dropped = (plan[1] | plan[2] << 8) % (total * 2);  // half the time none
  const int marked = (plan[3] | plan[4] << 8) % (total * 2);
  d88build::ImageBuilder builder;
  builder.mediaType(shape.d88Media);
  for (int t = 0; t < shape.cylinders * 2; ++t) {
    std::vector<d88build::Sector> sectors;
    for (int r = 1; r <= shape.sectorsPerTrack; ++r) {
      const int logical = t * shape.sectorsPerTrack + r - 1;
      if (logical == dropped) {
        continue;
      }
      d88build::Sector sector;
      sector.c = static_cast<std::uint8_t>(t / 2);
      sector.h = static_cast<std::uint8_t>(t % 2);
      sector.r = static_cast<std::uint8_t>(r);
      sector.n = static_cast<std::uint8_t>(shape.sizeCode);
      sector.status = logical == marked ? plan[5] : 0;
      const auto from = volume.begin() + static_cast<std::ptrdiff_t>(logical) * sectorSize;
      sector.data.assign(from, from + sectorSize);
      sectors.push_back(sector);
    }
    for (d88build::Sector& sector : sectors) {
      sector.count = static_cast<std::uint16_t>(sectors.size());
    }
    builder.track(t, sectors);
  }
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(builder.build(), 0);
  check(image.ok(), "the built file is an image");
  MemoryImageAccess access(image.value);
  FatLayout layout;
  if (!recognizeFat(access, &layout)) {
    return 0;
  }
  check(layout.clusters >= 1 && layout.clusters <= 4084, "a FAT12 volume has 1 to 4,084 clusters");
  FatFileSystem fs(access, layout);
  readAll(fs);

  for (int k = 0; k < 4; ++k) {
    const std::uint8_t* step = plan + 6 + k * 2;
    std::vector<std::string> directories = {""};
    std::vector<std::string> all;
    for (const FileEntry& e : fs.entries()) {
      all.push_back(e.path);
      if (e.isDirectory()) {
        directories.push_back(e.path);
      }
    }
    const bool clean = fs.check().empty();
    const std::vector<std::uint8_t> before = fs.volumeBytes();
    const std::string name = kNames[step[1] % (sizeof kNames / sizeof kNames[0])];
    const std::string in = pick(directories, step[1] >> 4);
    const std::string path = in.empty() ? name : in + "/" + name;
    EditResult result;
    switch (step[0] % 5) {
      case 0:
      case 1: {
        const std::vector<std::uint8_t> data =
            d88build::pattern(static_cast<std::size_t>(step[0]) * 257, k);
        FileStamp stamp;
        stamp.hasDate = true;
        stamp.year = 1990 + step[1] % 30;
        stamp.month = 1 + step[0] % 12;
        stamp.day = 1 + step[1] % 28;
        result = fs.put(in, name, data.data(), static_cast<std::int64_t>(data.size()), stamp,
                        (step[0] & 8) != 0);
        break;
      }
      case 2:
        result = fs.remove(pick(all, step[1]), (step[0] & 8) != 0);
        break;
      case 3:
        result = fs.rename(pick(all, step[0] >> 3), path);
        break;
      default:
        result = fs.makeDirectory(path, FileStamp());
        break;
    }
    if (!result.ok()) {
      check(fs.volumeBytes() == before, "a refused edit changes nothing");
    } else if (clean) {
      check(fs.check().empty(), "an edit leaves a sound disk sound");
    }
  }
  const Tree edited = readAll(fs);
  if (!fs.changed()) {
    return 0;
  }
  check(fs.commit().ok(), "every sector an edit changed can be written");
  FatLayout again;
  check(recognizeFat(access, &again), "the edited disk is still FAT");
  FatFileSystem reread(access, again);
  check(readAll(reread) == edited, "the committed disk reads as the edits left it");
  return 0;
}
