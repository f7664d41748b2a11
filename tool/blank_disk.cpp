// SPDX-License-Identifier: MIT
#include "tool/blank_disk.h"

#include <cctype>
#include <cstring>

#include "filesystem/fat/fat_format.h"
#include "filesystem/runs/disk_format.h"

namespace {

struct TypeWord {
  const char* word;
  DiskType type;
};
constexpr TypeWord kTypes[] = {{"2D", DiskType::k2D},
                               {"2DD", DiskType::k2DD},
                               {"2HD", DiskType::k2HD},
                               {"2DD9", DiskType::k2DD9},
                               {"1.44", DiskType::k1440}};

// FAT's layout for a type that FAT is made on.
FatDisk fatDisk(DiskType type) {
  switch (type) {
    case DiskType::k2HD:
      return FatDisk::k2HD;
    case DiskType::k2DD9:
      return FatDisk::k2DD9;
    case DiskType::k1440:
      return FatDisk::k1440;
    case DiskType::k2D:
    case DiskType::k2DD:
      break;
  }
  return FatDisk::k2DD;
}

d88::ImageResult<d88::MemoryImage> makeRuns(DiskType type, const std::string& name,
                                            bool writeProtected) {
  return formatDisk(type == DiskType::k2D ? DiskKind::k2D : DiskKind::k2DD, name, writeProtected);
}

d88::ImageResult<d88::MemoryImage> makeFat(DiskType type, const std::string& name,
                                           bool writeProtected) {
  return formatFat(fatDisk(type), name, writeProtected);
}

constexpr DiskType kRunsTypes[] = {DiskType::k2D, DiskType::k2DD};
constexpr DiskType kFatTypes[] = {DiskType::k2DD, DiskType::k2HD, DiskType::k2DD9, DiskType::k1440};

// The run file system comes first: a type both are made on (2DD) makes it unless FAT is named.
const BlankFormat kFormats[] = {
    {FileSystemKind::kRuns, FileSystemWanted::kRuns, "the run file system", "", kRunsTypes, 2,
     DiskType::k2D, makeRuns},
    {FileSystemKind::kFat, FileSystemWanted::kFat, "FAT", "FAT12, ", kFatTypes, 4, DiskType::k2HD,
     makeFat},
};

}  // namespace

bool parseDiskType(const char* text, DiskType* type) {
  char upper[8];
  const std::size_t length = std::strlen(text);
  if (length >= sizeof upper) {
    return false;
  }
  for (std::size_t i = 0; i <= length; ++i) {
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  }
  for (const TypeWord& known : kTypes) {
    if (std::strcmp(upper, known.word) == 0) {
      *type = known.type;
      return true;
    }
  }
  return false;
}

const char* diskTypeName(DiskType type) {
  for (const TypeWord& known : kTypes) {
    if (known.type == type) {
      return known.word;
    }
  }
  return "?";
}

const BlankFormat& namedBlankFormat(FileSystemWanted wanted) {
  for (const BlankFormat& format : kFormats) {
    if (format.wanted == wanted) {
      return format;
    }
  }
  return kFormats[0];
}

const BlankFormat* blankFormat(DiskType type, FileSystemWanted wanted) {
  for (const BlankFormat& format : kFormats) {
    if ((wanted == FileSystemWanted::kFound || format.wanted == wanted) && format.holds(type)) {
      return &format;
    }
  }
  return nullptr;
}

std::string diskTypeList(const BlankFormat& format) {
  std::string words;
  for (std::int32_t k = 0; k < format.typeCount; ++k) {
    words += k == 0 ? "" : k + 1 == format.typeCount ? " or " : ", ";
    words += diskTypeName(format.types[k]);
  }
  return words;
}

bool BlankFormat::holds(DiskType type) const {
  for (std::int32_t k = 0; k < typeCount; ++k) {
    if (types[k] == type) {
      return true;
    }
  }
  return false;
}

std::int32_t blankTracks(DiskType type) {
  switch (type) {
    case DiskType::k2D:
      return 80;
    case DiskType::k2HD:
      return 154;
    case DiskType::k2DD:
    case DiskType::k2DD9:
    case DiskType::k1440:
      break;
  }
  return 160;
}
