// SPDX-License-Identifier: MIT
// FAT test disks: a blank disk of the module's own format opened for reading and editing, its
// volume as raw bytes, and D88 files built record by record from raw bytes with the image
// builder, so that a test can damage any byte, record, status or sector of a disk.
#ifndef TESTS_FAT_DISK_H
#define TESTS_FAT_DISK_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diskimage/memory_image.h"
#include "diskimage/raw_image.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/fat/fat_format.h"
#include "filesystem/fat/fat_table.h"
#include "filesystem/fat/fat_volume.h"
#include "filesystem/memory_image_access.h"
#include "imagebuilder/image_builder.h"

namespace fattest {

using d88build::Bytes;

/// A D88 file opened as a FAT disk in memory: `fs` is null when it is not recognised.
struct OpenDisk {
  d88::MemoryImage image;
  std::unique_ptr<MemoryImageAccess> access;
  FatLayout layout;
  std::unique_ptr<FatFileSystem> fs;
};

inline std::unique_ptr<OpenDisk> openDisk(const Bytes& file) {
  auto disk = std::make_unique<OpenDisk>();
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(file, 0);
  if (!image.ok()) {
    return disk;
  }
  disk->image = std::move(image.value);
  disk->access = std::make_unique<MemoryImageAccess>(disk->image);
  if (recognizeFat(*disk->access, &disk->layout)) {
    disk->fs = std::make_unique<FatFileSystem>(*disk->access, disk->layout);
  }
  return disk;
}

/// The bytes of a blank disk of `kind`.
inline Bytes blankDisk(FatDisk kind) {
  return formatFat(kind, "", false).value.bytes();
}

/// The raw geometry of a disk kind.
inline d88::RawGeometry geometryOf(FatDisk kind) {
  const FatDiskShape shape = fatDiskShape(kind);
  return {shape.cylinders, 2, shape.sectorsPerTrack, 128 << shape.sizeCode};
}

/// The raw volume of a D88 file (empty when it is not a plain sector image).
inline Bytes rawOf(const Bytes& file) {
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(file, 0);
  d88::RawConversion raw = d88::toRaw(image.value);
  return raw.bytes;
}

/// A D88 file of `kind` whose sectors hold `raw`, each record built by the image builder and
/// given to `alter` (with its logical sector number) first; a record `alter` returns false for
/// is left out. Every record states its track's count of records.
inline Bytes buildDisk(const Bytes& raw, FatDisk kind,
                       const std::function<bool(int, d88build::Sector&)>& alter) {
  const FatDiskShape shape = fatDiskShape(kind);
  const std::size_t size = static_cast<std::size_t>(128 << shape.sizeCode);
  d88build::ImageBuilder builder;
  builder.mediaType(shape.d88Media);
  for (int t = 0; t < shape.cylinders * 2; ++t) {
    std::vector<d88build::Sector> sectors;
    for (int r = 1; r <= shape.sectorsPerTrack; ++r) {
      const int logical = t * shape.sectorsPerTrack + r - 1;
      d88build::Sector sector;
      sector.c = static_cast<std::uint8_t>(t / 2);
      sector.h = static_cast<std::uint8_t>(t % 2);
      sector.r = static_cast<std::uint8_t>(r);
      sector.n = static_cast<std::uint8_t>(shape.sizeCode);
      const auto from =
          raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(logical) * size);
      sector.data.assign(from, from + static_cast<std::ptrdiff_t>(size));
      if (alter(logical, sector)) {
        sectors.push_back(sector);
      }
    }
    for (d88build::Sector& sector : sectors) {
      sector.count = static_cast<std::uint16_t>(sectors.size());
    }
    builder.track(t, sectors);
  }
  return builder.build();
}

/// Sets entry `cluster` of FAT copy `copy` (-1 for every copy) of the raw volume of `kind`.
inline void setLink(Bytes* raw, FatDisk kind, int copy, int cluster, int value) {
  const FatDiskShape shape = fatDiskShape(kind);
  const int size = shape.fatSectors * (128 << shape.sizeCode);
  for (int k = 0; k < 2; ++k) {
    if (copy < 0 || copy == k) {
      setFatEntry(raw->data() + (128 << shape.sizeCode) * (1 + k * shape.fatSectors), size, cluster,
                  value);
    }
  }
}

/// A file's fate in words: "ok", "short N", "shared with PATH", "loops after N" ...
inline std::string fateText(const FileRead& read) {
  switch (read.fate) {
    case FileFate::kOk:
      return "ok";
    case FileFate::kEmpty:
      return "empty";
    case FileFate::kShort:
      return "short " + std::to_string(read.bytes);
    case FileFate::kUnreadable:
      return "unreadable";
    case FileFate::kReadError:
      return "read error";
    case FileFate::kShared:
      return "shared with " + read.other;
    case FileFate::kLoops:
      return "loops after " + std::to_string(read.bytes);
  }
  return "?";
}

/// What a disk holds, read back: each file's path and fate (a read holds no more than the data
/// area), and each directory not read whole as its path and '/' ("/" for the root) with its fate.
inline std::map<std::string, std::string> fates(FatFileSystem& fs) {
  std::map<std::string, std::string> out;
  std::vector<std::uint8_t> data;
  if (fs.readRoot().fate != FileFate::kEmpty) {
    out["/"] = fateText(fs.readRoot());
  }
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    if (fs.entries()[i].isDirectory()) {
      const FileRead listing = fs.read(static_cast<std::int32_t>(i), &data);
      if (listing.fate != FileFate::kEmpty) {
        out[fs.entries()[i].path + "/"] = fateText(listing);
      }
    } else {
      out[fs.entries()[i].path] = fateText(fs.read(static_cast<std::int32_t>(i), &data));
      EXPECT_LE(static_cast<std::int64_t>(data.size()),
                static_cast<std::int64_t>(fs.layout().dataClusters) * fs.layout().clusterBytes());
    }
  }
  return out;
}

/// A stamp with a date and a time.
inline FileStamp stampOf(int year, int month, int day, int hour, int minute, int second) {
  FileStamp stamp;
  stamp.hasDate = true;
  stamp.hasTime = true;
  stamp.year = year;
  stamp.month = month;
  stamp.day = day;
  stamp.hour = hour;
  stamp.minute = minute;
  stamp.second = second;
  return stamp;
}

/// True for a Shift_JIS lead byte: the first of a double-byte character.
inline bool leadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/// `path` with its ASCII letters in upper case (outside double-byte characters): the key the disk
/// finds a name by, for a model of the tree to match names as the edits do.
inline std::string upper(const std::string& path) {
  std::string out = path;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (leadByte(b)) {
      ++i;
    } else if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return out;
}

/// The path of `name` in `directory` ("" for the root).
inline std::string join(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

}  // namespace fattest

#endif  // TESTS_FAT_DISK_H
