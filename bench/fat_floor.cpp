// SPDX-License-Identifier: MIT
// The least d88put's and d88rm's jobs can do on a FAT disk with the same safety, on the 2HD disk
// d88format -t 2HD -F fat makes: 1,024-byte sectors, 8 a track, 77 cylinders of two heads, the
// records of each track in order, so that logical sector L keeps its data at 688 + L × 1,040 + 16
// in the file; 1 reserved sector, two FATs of 2 sectors, a root directory of 192 entries (6
// sectors), one sector a cluster, cluster 2 at logical sector 11. The layout is known, so nothing
// is parsed. The image is opened, locked, re-checked and read with one read as a writer must
// (floor_envelope.h), the job done, both FATs written, and the image written as a new file beside
// the old one with the old one's owner, mode and attributes, flushed, renamed over it, and the
// directory flushed. Plain system calls and static buffers.
//
//   fat_floor put [--hold] IMAGE FILE...   each file (an 8.3 name in capitals) taken as d88put
//                                          takes one (put_floor.cpp), into the root, in the
//                                          first free clusters in order; --hold reads them all
//                                          first, each into memory of its own, as d88put does
//   fat_floor rm IMAGE                     every file of the root removed: its chain freed in
//                                          the FAT and its entry marked deleted (0xE5)
//   fat_floor mv IMAGE OLD NEW             the root entry of OLD found and its name set to NEW
//   fat_floor list IMAGE                   prints where each file of the root lies, the list
//                                          bench/floor.cpp takes (untimed: the copy-out's floor)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor_envelope.h"

namespace {

constexpr long kSectorBytes = 1024;
constexpr long kFatSectors = 2;
constexpr long kRootSector = 5;
constexpr long kRootEntries = 192;
constexpr long kFirstDataSector = 11;
constexpr long kClusters = 1232 - kFirstDataSector;

unsigned char image[2 << 20];
unsigned char fat[kFatSectors * kSectorBytes];

// Where logical sector `sector` keeps its data in the file.
long dataAt(long sector) {
  return 688 + sector * (16 + kSectorBytes) + 16;
}

unsigned char* rootEntry(long slot) {
  return image + dataAt(kRootSector + slot * 32 / kSectorBytes) + slot * 32 % kSectorBytes;
}

long fatEntry(long cluster) {
  const long at = cluster * 3 / 2;
  const long pair = fat[at] | fat[at + 1] << 8;
  return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

void setFatEntry(long cluster, long value) {
  const long at = cluster * 3 / 2;
  if (cluster % 2 == 0) {
    fat[at] = static_cast<unsigned char>(value);
    fat[at + 1] = static_cast<unsigned char>((fat[at + 1] & 0xF0) | (value >> 8 & 0x0F));
  } else {
    fat[at] = static_cast<unsigned char>((fat[at] & 0x0F) | (value << 4 & 0xF0));
    fat[at + 1] = static_cast<unsigned char>(value >> 4);
  }
}

// The first FAT gathered from its sectors, and both written back from it.
void readFat() {
  for (long s = 0; s < kFatSectors; ++s) {
    std::memcpy(fat + s * kSectorBytes, image + dataAt(1 + s), kSectorBytes);
  }
}
void writeFats() {
  for (long copy = 0; copy < 2; ++copy) {
    for (long s = 0; s < kFatSectors; ++s) {
      std::memcpy(image + dataAt(1 + copy * kFatSectors + s), fat + s * kSectorBytes, kSectorBytes);
    }
  }
}

void writeLe16(unsigned char* at, long value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

// The 11 bytes of an 8.3 name, blank-padded, from NAME.EXT.
void shortName(const char* name, unsigned char* field) {
  std::memset(field, ' ', 11);
  const char* dot = std::strchr(name, '.');
  const std::size_t stem =
      dot == nullptr ? std::strlen(name) : static_cast<std::size_t>(dot - name);
  std::memcpy(field, name, stem < 8 ? stem : 8);
  if (dot != nullptr) {
    const std::size_t extension = std::strlen(dot + 1);
    std::memcpy(field + 8, dot + 1, extension < 3 ? extension : 3);
  }
}

int putFiles(bool hold, const char* path, int files, char** names) {
  static unsigned char* data[kRootEntries];
  static long sizes[kRootEntries];
  static tm days[kRootEntries];
  if (files > kRootEntries) {
    return 2;
  }
  if (hold) {
    for (int k = 0; k < files; ++k) {
      sizes[k] = floor_envelope::readHostFile(names[k], &data[k], 0, &days[k]);
      if (sizes[k] < 0) {
        return 1;
      }
    }
  }
  floor_envelope::Held held;
  const long size = floor_envelope::openAndRead(path, image, sizeof image, &held);
  if (size <= 0) {
    return 1;
  }
  readFat();
  long cluster = 2;
  static unsigned char buffer[kClusters * kSectorBytes + 1];
  for (int k = 0; k < files; ++k) {
    if (!hold) {
      data[k] = buffer;
      sizes[k] = floor_envelope::readHostFile(names[k], &data[k], sizeof buffer, &days[k]);
      if (sizes[k] < 0) {
        return 1;
      }
    }
    const long bytes = sizes[k];
    const long first = bytes == 0 ? 0 : cluster;
    for (long done = 0; done < bytes; done += kSectorBytes, ++cluster) {
      if (cluster >= kClusters + 2) {
        return 1;
      }
      const long part = bytes - done < kSectorBytes ? bytes - done : kSectorBytes;
      unsigned char* sector = image + dataAt(kFirstDataSector + cluster - 2);
      std::memcpy(sector, data[k] + done, static_cast<std::size_t>(part));
      std::memset(sector + part, 0, static_cast<std::size_t>(kSectorBytes - part));
      setFatEntry(cluster, done + kSectorBytes >= bytes ? 0xFFF : cluster + 1);
    }
    unsigned char* entry = rootEntry(k);
    std::memset(entry, 0, 32);
    const char* base = std::strrchr(names[k], '/');
    shortName(base == nullptr ? names[k] : base + 1, entry);
    entry[11] = 0x20;  // archive
    const tm& day = days[k];
    writeLe16(entry + 22, day.tm_hour << 11 | day.tm_min << 5 | day.tm_sec / 2);
    writeLe16(entry + 24, (day.tm_year - 80) << 9 | (day.tm_mon + 1) << 5 | day.tm_mday);
    writeLe16(entry + 26, first);
    entry[28] = static_cast<unsigned char>(bytes);
    entry[29] = static_cast<unsigned char>(bytes >> 8);
    entry[30] = static_cast<unsigned char>(bytes >> 16);
    entry[31] = static_cast<unsigned char>(bytes >> 24);
  }
  writeFats();
  return floor_envelope::placeFile(path, image, size, &held) ? 0 : 1;
}

int removeAll(const char* path) {
  floor_envelope::Held held;
  const long size = floor_envelope::openAndRead(path, image, sizeof image, &held);
  if (size <= 0) {
    return 1;
  }
  readFat();
  for (long slot = 0; slot < kRootEntries; ++slot) {
    unsigned char* entry = rootEntry(slot);
    if (entry[0] == 0) {
      break;
    }
    if (entry[0] == 0xE5 || (entry[11] & 0x18) != 0) {
      continue;
    }
    for (long cluster = entry[26] | entry[27] << 8; cluster >= 2 && cluster < kClusters + 2;) {
      const long next = fatEntry(cluster);
      setFatEntry(cluster, 0);
      cluster = next;
    }
    entry[0] = 0xE5;
  }
  writeFats();
  return floor_envelope::placeFile(path, image, size, &held) ? 0 : 1;
}

int renameFile(const char* path, const char* from, const char* to) {
  floor_envelope::Held held;
  const long size = floor_envelope::openAndRead(path, image, sizeof image, &held);
  if (size <= 0) {
    return 1;
  }
  unsigned char old[11];
  unsigned char renamed[11];
  shortName(from, old);
  shortName(to, renamed);
  for (long slot = 0; slot < kRootEntries; ++slot) {
    unsigned char* entry = rootEntry(slot);
    if (entry[0] == 0) {
      break;
    }
    if (std::memcmp(entry, old, 11) == 0) {
      std::memcpy(entry, renamed, 11);
      return floor_envelope::placeFile(path, image, size, &held) ? 0 : 1;
    }
  }
  return 1;
}

int listFiles(const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr || std::fread(image, 1, sizeof image, in) == 0) {
    return 1;
  }
  std::fclose(in);
  readFat();
  for (long slot = 0; slot < kRootEntries; ++slot) {
    const unsigned char* entry = rootEntry(slot);
    if (entry[0] == 0) {
      break;
    }
    if (entry[0] == 0xE5 || (entry[11] & 0x18) != 0) {
      continue;
    }
    int stem = 8;
    while (stem > 0 && entry[stem - 1] == ' ') {
      --stem;
    }
    int extension = 3;
    while (extension > 0 && entry[8 + extension - 1] == ' ') {
      --extension;
    }
    std::printf("%.*s%s%.*s", stem, reinterpret_cast<const char*>(entry), extension > 0 ? "." : "",
                extension, reinterpret_cast<const char*>(entry + 8));
    long left = static_cast<long>(entry[28] | entry[29] << 8 | entry[30] << 16) |
                static_cast<long>(entry[31]) << 24;
    for (long cluster = entry[26] | entry[27] << 8; left > 0 && cluster >= 2;) {
      const long part = left < kSectorBytes ? left : kSectorBytes;
      std::printf(" %ld %ld", dataAt(kFirstDataSector + cluster - 2), part);
      left -= part;
      cluster = fatEntry(cluster);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "put") == 0) {
    const bool hold = std::strcmp(argv[2], "--hold") == 0;
    if (argc >= (hold ? 5 : 4)) {
      return putFiles(hold, argv[hold ? 3 : 2], argc - (hold ? 4 : 3), argv + (hold ? 4 : 3));
    }
  }
  if (argc == 3 && std::strcmp(argv[1], "rm") == 0) {
    return removeAll(argv[2]);
  }
  if (argc == 5 && std::strcmp(argv[1], "mv") == 0) {
    return renameFile(argv[2], argv[3], argv[4]);
  }
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) {
    return listFiles(argv[2]);
  }
  std::fprintf(
      stderr,
      "usage: fat_floor put [--hold] IMAGE FILE... | rm IMAGE | mv IMAGE OLD NEW | list IMAGE\n");
  return 2;
}
