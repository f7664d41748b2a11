// SPDX-License-Identifier: MIT
// Fuzzes FAT12's edits against a model of the tree. The input is a plan and the start of a
// volume, as for fuzz_fat: its first 32 bytes choose the disk (2HD, 2DD, 2DD9 or 1.44), a
// record to hide (its ID no longer the one the sector is found by), a record to mark read with
// an error and eight edits; the rest is written over a blank disk's volume from logical sector 0
// on. Each edit (put, with or without replacing, remove, recursive or not, rename or move, make
// a directory) on the disk the module reads either refuses and leaves the volume and the listing
// byte for byte as they were, or is made, and then the tree is the one before with exactly that
// change: the file put reads back whole with its size, stamp and archive bit, the entry removed
// is gone with what it held, the entry moved keeps its attributes, stamp, size and first cluster
// (and what it holds its names), the directory made is empty, and every other entry reads as it
// did. No edit changes the reserved sectors nor a cluster that was in use before, but for
// directories' and (replaced) the old file's; what the edits made is committed and reads again
// the same.
//
// The volume is written into the data of a D88 file built once for each disk, so that an input
// costs one parse of the file rather than building every record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "diskimage/d88_format.h"
#include "diskimage/memory_image.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/fat/fat_format.h"
#include "filesystem/fat/fat_table.h"
#include "filesystem/memory_image_access.h"
#include "imagebuilder/image_builder.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

constexpr std::size_t kPlanBytes = 32;
constexpr int kEdits = 8;

// A blank disk's D88 file, whose records the formatter lays out track after track, each sector's
// header followed by its data.
struct Blank {
  std::vector<std::uint8_t> file;
  FatDiskShape shape;
  std::int32_t sectorBytes = 0;
  std::int32_t total = 0;
  // Where logical sector L's record header is in the file.
  std::size_t headerAt(std::int32_t logical) const {
    return d88::ImageHeader::kSize +
           static_cast<std::size_t>(logical) *
               static_cast<std::size_t>(d88::SectorHeader::kSize + sectorBytes);
  }
};

const Blank& blankOf(FatDisk disk) {
  static Blank blanks[4];
  Blank& blank = blanks[static_cast<int>(disk)];
  if (blank.file.empty()) {
    blank.shape = fatDiskShape(disk);
    blank.file = formatFat(disk, "", false).value.bytes();
    blank.sectorBytes = 128 << blank.shape.sizeCode;
    blank.total = blank.shape.cylinders * 2 * blank.shape.sectorsPerTrack;
    // The layout the volume is written by: every record where it is expected.
    for (std::int32_t logical = 0; logical < blank.total; ++logical) {
      const std::uint8_t* header = blank.file.data() + blank.headerAt(logical);
      const std::int32_t track = logical / blank.shape.sectorsPerTrack;
      check(
          header[d88::SectorHeader::kCylinderOffset] == track / 2 &&
              header[d88::SectorHeader::kHeadOffset] == track % 2 &&
              header[d88::SectorHeader::kSectorOffset] == logical % blank.shape.sectorsPerTrack + 1,
          "a blank disk's records lie in logical order");
    }
  }
  return blank;
}

bool leadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A path with its ASCII letters in upper case (outside double-byte characters), as the edits
// match names.
std::string upper(const std::string& path) {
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

bool under(const std::string& key, const std::string& directory) {
  return key.size() > directory.size() && key.compare(0, directory.size(), directory) == 0 &&
         key[directory.size()] == '/';
}

// One entry as the model keeps it: everything the listing says of it but its place in the
// listing, and what reading it gives.
struct Item {
  std::string shown;
  std::string longName;
  std::int64_t size = 0;
  std::uint8_t attributes = 0;
  FileStamp stamp;
  std::int32_t start = -1;
  FileFate fate = FileFate::kOk;
  std::vector<std::uint8_t> data;
};

bool sameStamp(const FileStamp& a, const FileStamp& b) {
  return a.hasDate == b.hasDate && a.hasTime == b.hasTime && a.year == b.year &&
         a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

bool operator==(const Item& a, const Item& b) {
  return a.shown == b.shown && a.longName == b.longName && a.size == b.size &&
         a.attributes == b.attributes && sameStamp(a.stamp, b.stamp) && a.start == b.start &&
         a.fate == b.fate && a.data == b.data;
}

// The tree by upper-case path; `unique` false when two entries meet there, or a stored name holds
// a '/', where a path no longer names one entry and the model says nothing.
struct Tree {
  std::map<std::string, Item> items;
  bool unique = true;
};

Tree treeOf(FatFileSystem& fs) {
  Tree tree;
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    const FileEntry& e = fs.entries()[i];
    Item item;
    item.shown = e.path;
    item.longName = e.longName;
    item.size = e.size;
    item.attributes = e.attributes;
    item.stamp = e.stamp;
    item.start = e.start.kind == DataStart::Kind::kCluster ? e.start.cluster : -1;
    const FileRead read = fs.read(static_cast<std::int32_t>(i), &data);
    check(read.bytes >= 0 && read.bytes <= e.size, "a read gives no more than the size");
    item.fate = read.fate;
    item.data = data;
    tree.unique = tree.unique && e.name.find('/') == std::string::npos;
    tree.unique = tree.items.emplace(upper(e.path), item).second && tree.unique;
  }
  return tree;
}

const char* const kNames[] = {"A",     "B.TXT",  "c.dat",    "\x83\x65.X", "DIR", "\xE5X",
                              "SUB.D", "ReadMe", "NEW",      "..",         "",    "A.B.C",
                              "Z~1",   "DATA",   "\x93\xFA", "TOOLONGNAME"};

// The clusters of the chain from `first` in the FAT copy of `volume`, at most `limit` of them.
void chainOf(const std::vector<std::uint8_t>& volume, const FatLayout& layout, std::int32_t first,
             std::set<std::int32_t>* clusters) {
  const std::uint8_t* fat = volume.data() + static_cast<std::size_t>(layout.fatStart(0)) *
                                                static_cast<std::size_t>(layout.bytesPerSector);
  const std::int32_t size = layout.fatSectors * layout.bytesPerSector;
  for (std::int32_t c = first; c >= 2 && c < layout.clusters + 2 && clusters->insert(c).second;) {
    c = fatEntry(fat, size, c);
  }
}

// The clusters every directory of `tree` holds by the FAT of `volume`.
void directoryClusters(const Tree& tree, const std::vector<std::uint8_t>& volume,
                       const FatLayout& layout, std::set<std::int32_t>* clusters) {
  for (const auto& [key, item] : tree.items) {
    if ((item.attributes & FileAttributes::kDirectory) != 0) {
      chainOf(volume, layout, item.start, clusters);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < kPlanBytes) {
    return 0;
  }
  const std::uint8_t* plan = input;
  const Blank& blank = blankOf(static_cast<FatDisk>(plan[0] % 4));
  std::vector<std::uint8_t> file = blank.file;
  const std::size_t given = size - kPlanBytes;
  for (std::int32_t logical = 0; logical < blank.total; ++logical) {
    const std::size_t from = static_cast<std::size_t>(logical) * blank.sectorBytes;
    if (from >= given) {
      break;
    }
    const std::size_t part = given - from < static_cast<std::size_t>(blank.sectorBytes)
                                 ? given - from
                                 : static_cast<std::size_t>(blank.sectorBytes);
    std::memcpy(file.data() + blank.headerAt(logical) + d88::SectorHeader::kSize,
                input + kPlanBytes + from, part);
  }
  // Half the time a record is hidden (its R made one no sector has) and one marked.
  const std::int32_t hidden = (plan[1] | plan[2] << 8) % (blank.total * 2);
  const std::int32_t marked = (plan[3] | plan[4] << 8) % (blank.total * 2);
  if (hidden < blank.total) {
    file[blank.headerAt(hidden) + d88::SectorHeader::kSectorOffset] = 0xF0;
  }
  if (marked < blank.total) {
    file[blank.headerAt(marked) + d88::SectorHeader::kStatusOffset] = plan[5];
  }
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(std::move(file), 0);
  check(image.ok(), "the disk's file is an image");
  MemoryImageAccess access(image.value);
  FatLayout layout;
  if (!recognizeFat(access, &layout)) {
    return 0;
  }
  FatFileSystem fs(access, layout);
  const std::size_t reserved = static_cast<std::size_t>(layout.reservedSectors) *
                               static_cast<std::size_t>(layout.bytesPerSector);

  for (int k = 0; k < kEdits; ++k) {
    const std::uint8_t* step = plan + 6 + k * 3;
    const Tree before = treeOf(fs);
    const std::vector<std::uint8_t> bytes = fs.volumeBytes();
    std::vector<std::string> directories = {""};
    std::vector<std::string> all;
    for (const auto& [key, item] : before.items) {
      all.push_back(item.shown);
      if ((item.attributes & FileAttributes::kDirectory) != 0) {
        directories.push_back(item.shown);
      }
    }
    const std::string name = kNames[step[1] % (sizeof kNames / sizeof kNames[0])];
    const std::string in = directories[(step[1] >> 4) % directories.size()];
    const std::string target = in.empty() ? name : in + "/" + name;
    const std::string key = upper(target);
    const std::string chosen = all.empty() ? std::string() : all[step[2] % all.size()];
    const std::string chosenKey = upper(chosen);
    const bool flag = (step[0] & 0x80) != 0;
    const std::vector<std::uint8_t> data =
        d88build::pattern(static_cast<std::size_t>(step[2]) * ((step[0] & 0x40) != 0 ? 509 : 3), k);
    FileStamp stamp;
    stamp.hasDate = stamp.hasTime = true;
    stamp.year = 1980 + step[2] % 100;
    stamp.month = 1 + step[1] % 12;
    stamp.day = 1 + step[0] % 28;
    stamp.hour = step[2] % 24;
    stamp.minute = step[1] % 60;
    stamp.second = step[0] % 30 * 2;  // a DOS stamp keeps even seconds

    std::map<std::string, Item> expected = before.items;
    std::set<std::int32_t> mayChange;  // clusters in use that the edit may write besides
    const int operation = step[0] % 4;
    EditResult result;
    switch (operation) {
      case 0: {
        result = fs.put(in, name, data.data(), static_cast<std::int64_t>(data.size()), stamp, flag);
        const auto old = before.items.find(key);
        if (result.ok() && before.unique) {
          check(flag || old == before.items.end(), "a put without replacing takes a new name");
          check(old == before.items.end() ||
                    (old->second.attributes & FileAttributes::kDirectory) == 0,
                "a put never replaces a directory");
          if (old != before.items.end()) {
            chainOf(bytes, layout, old->second.start, &mayChange);
          }
          Item& put = expected[key];
          put.shown = target;
          put.size = static_cast<std::int64_t>(data.size());
          put.data = data;
          put.fate = data.empty() ? FileFate::kEmpty : FileFate::kOk;
          put.stamp = stamp;
        }
        break;
      }
      case 1:
        result = fs.remove(chosen, flag);
        if (result.ok() && before.unique) {
          check(expected.count(chosenKey) == 1, "what is removed was there");
          for (auto it = expected.begin(); it != expected.end();) {
            const bool inside = under(it->first, chosenKey);
            check(flag || !inside, "a directory that holds entries goes only when recursive");
            it = it->first == chosenKey || inside ? expected.erase(it) : std::next(it);
          }
        }
        break;
      case 2:
        result = fs.rename(chosen, target);
        if (result.ok() && before.unique) {
          check(key == chosenKey || before.items.count(key) == 0, "a rename takes a new name");
          check(!under(key, chosenKey), "nothing moves into itself");
          std::map<std::string, Item> moved;
          for (const auto& [k2, item] : expected) {
            if (k2 == chosenKey || under(k2, chosenKey)) {
              Item m = item;
              m.shown = target + item.shown.substr(chosen.size());
              if (k2 == chosenKey) {
                m.longName.clear();
              }
              moved[key + k2.substr(chosenKey.size())] = m;
            } else {
              moved[k2] = item;
            }
          }
          expected = moved;
        }
        break;
      default:
        result = fs.makeDirectory(target, stamp);
        if (result.ok() && before.unique) {
          check(before.items.count(key) == 0, "a directory made takes a new name");
          Item& made = expected[key];
          made.shown = target;
          made.attributes = FileAttributes::kDirectory;
          made.stamp = stamp;
          made.fate = FileFate::kEmpty;
        }
        break;
    }
    const Tree after = treeOf(fs);
    if (!result.ok()) {
      check(fs.volumeBytes() == bytes, "a refused edit changes no byte");
      check(after.items == before.items, "a refused edit changes no entry");
      continue;
    }
    check(fs.volumeBytes().size() == bytes.size(), "the volume keeps its size");
    check(std::memcmp(fs.volumeBytes().data(), bytes.data(), reserved) == 0,
          "no edit changes the reserved sectors");
    // A cluster in use before is written only when a directory holds it (before or after), or it
    // was the old file's of a replacement.
    directoryClusters(before, bytes, layout, &mayChange);
    directoryClusters(after, fs.volumeBytes(), layout, &mayChange);
    const std::uint8_t* fat = bytes.data() + static_cast<std::size_t>(layout.fatStart(0)) *
                                                 static_cast<std::size_t>(layout.bytesPerSector);
    const std::int32_t fatSize = layout.fatSectors * layout.bytesPerSector;
    for (std::int32_t c = 2; c < layout.dataClusters + 2; ++c) {
      const std::size_t at = static_cast<std::size_t>(layout.clusterSector(c)) *
                             static_cast<std::size_t>(layout.bytesPerSector);
      const std::size_t length = static_cast<std::size_t>(layout.clusterBytes());
      if (at + length > bytes.size()) {
        break;
      }
      const bool free = c < layout.clusters + 2 && fatEntry(fat, fatSize, c) == kFatFree;
      check(free || mayChange.count(c) != 0 ||
                std::memcmp(fs.volumeBytes().data() + at, bytes.data() + at, length) == 0,
            "no edit writes over a cluster in use that no directory holds");
    }
    if (!before.unique || !after.unique) {
      continue;
    }
    check(after.items.size() == expected.size(), "the edit adds or takes what it says");
    for (const auto& [k2, want] : expected) {
      const auto got = after.items.find(k2);
      check(got != after.items.end(), "every entry the model has is listed");
      const Item& have = got->second;
      if (operation == 0 && k2 == key) {
        check(upper(have.shown) == key && have.size == want.size && have.data == want.data &&
                  have.fate == want.fate && sameStamp(have.stamp, stamp) &&
                  (have.attributes & FileAttributes::kArchive) != 0 &&
                  (have.attributes & FileAttributes::kDirectory) == 0,
              "the file put reads back whole with its size, stamp and archive bit");
      } else if (operation == 3 && k2 == key) {
        check(upper(have.shown) == key && have.attributes == FileAttributes::kDirectory &&
                  have.size == 0 && sameStamp(have.stamp, stamp),
              "the directory made is listed");
      } else if (operation == 2 && k2 == key) {
        Item shownAsPut = want;
        shownAsPut.shown = have.shown;
        check(upper(have.shown) == key && have == shownAsPut,
              "the entry moved keeps all but its name");
      } else {
        check(have == want, "every other entry reads as it did");
      }
    }
    for (const auto& [k2, item] : after.items) {
      if (operation == 3 && under(k2, key)) {
        check(false, "a directory made is empty");
      }
    }
  }
  if (!fs.changed()) {
    return 0;
  }
  const Tree edited = treeOf(fs);
  check(fs.commit().ok(), "every sector an edit changed can be written");
  FatLayout again;
  check(recognizeFat(access, &again), "the edited disk is still FAT");
  FatFileSystem reread(access, again);
  check(treeOf(reread).items == edited.items, "the committed disk reads as the edits left it");
  return 0;
}
