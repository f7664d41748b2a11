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

FileSystemKind blankFileSystem(DiskType type, FileSystemWanted wanted) {
  const bool runsFit = type == DiskType::k2D || type == DiskType::k2DD;
  switch (wanted) {
    case FileSystemWanted::kFound:
      return runsFit ? FileSystemKind::kRuns : FileSystemKind::kFat;
    case FileSystemWanted::kRuns:
      return runsFit ? FileSystemKind::kRuns : FileSystemKind::kNone;
    case FileSystemWanted::kFat:
      return type == DiskType::k2D ? FileSystemKind::kNone : FileSystemKind::kFat;
  }
  return FileSystemKind::kNone;
}

d88::ImageResult<d88::MemoryImage> makeBlankDisk(DiskType type, FileSystemKind kind,
                                                 const std::string& name, bool writeProtected) {
  if (kind == FileSystemKind::kFat) {
    return formatFat(fatDisk(type), name, writeProtected);
  }
  return formatDisk(type == DiskType::k2D ? DiskKind::k2D : DiskKind::k2DD, name, writeProtected);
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
