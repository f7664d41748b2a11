// SPDX-License-Identifier: MIT
// d88info: shows what is inside a D88 file, and whether it is sound, before anything is extracted.
//
//   d88info IMAGE              one line per disk image in the file
//   d88info IMAGE TRACK...     the sector IDs of each named track
//   d88info -f IMAGE           the directory: each file and whether it will come out whole
//   d88info -c IMAGE           a soundness report of every image in the file
//
// It only reads. Its exit status tells scripts what it found: 0 nothing wrong, 2 something wrong
// (a damaged file, a finding), 1 a usage error or a file it can't read.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diskimage/disk_image.h"
#include "filesystem/date_stamp.h"
#include "filesystem/directory.h"
#include "filesystem/file_read.h"
#include "tool/command_line.h"
#include "tool/console_text.h"
#include "tool/escaped_text.h"
#include "tool/host_name.h"
#include "tool/host_path.h"
#include "tool/program_arguments.h"
#include "tool/written_names.h"

#ifndef D88_VERSION
#define D88_VERSION "unknown"
#endif

namespace {

constexpr int kUsageError = 1;
constexpr int kFound = 2;  // printed, and something is wrong

d88::DiskImage image;

// Room for the records of 65,536 sector records: more than any track's sector count can name.
constexpr std::int32_t kMaxRecords = 65536;
d88::SectorRecord records[kMaxRecords];
std::uint8_t ids[4 * kMaxRecords];

std::uint8_t directory[kDirectoryBytes];
std::uint8_t fileBytes[65536];

// Messages name the program as "d88info"; the usage shows it as it was invoked.
const char* const program = "d88info";
const char* invokedAs = "d88info";

void usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [-i INDEX] IMAGE [TRACK...]\n"
               "       %s [-i INDEX] -f IMAGE\n"
               "       %s [-i INDEX] -c IMAGE\n",
               invokedAs, invokedAs, invokedAs);
}

void help() {
  usage(stdout);
  std::fputs(
      "Show what a D88 floppy-disk image file holds, and whether it is sound. Only reads.\n"
      "\n"
      "  IMAGE               one line for each disk image in the file\n"
      "  IMAGE TRACK...      the sector IDs of each track named (0 to 163)\n"
      "  -f, --files         the image's directory: each file and whether it comes out whole\n"
      "  -c, --check         a soundness report of every image in the file\n"
      "  -i, --image INDEX   the image that TRACK, -f and -c's directory look at (default 0)\n"
      "  -h, --help          show this help and exit\n"
      "      --version       show the version and exit\n"
      "\n"
      "Exit status: 0 when nothing is wrong, 2 when something is (a file that won't come out\n"
      "whole, a finding of the check), 1 for a usage error or a file that can't be read.\n",
      stdout);
}

// Names come from the image: shown escaped (and decoded where a person reads them), padded to
// `width` columns.
void printPadded(const char* name, int width) {
  for (int shown = printName(stdout, name); shown < width; ++shown) {
    std::putchar(' ');
  }
}

const char* mediaName(std::int32_t type) {
  switch (type) {
    case 0x00:
      return "2D";
    case 0x10:
      return "2DD";
    case 0x20:
      return "2HD";
    default:
      return "";
  }
}

std::int32_t tracksPresent() {
  std::int32_t present = 0;
  for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
    if (image.trackPresent(t)) {
      ++present;
    }
  }
  return present;
}

// Whether the file can be read as a D88 file at all, rather than being some other file given by
// mistake. There is no magic number, so the test is whether anything of it reads as an image:
// some image found in it has a track that the reader uses (an entry neither 0 nor past the size
// field) whose first 16-byte record header is in the file, or is an unformatted disk (every
// entry 0, and a size field that covers the header). Text holds no zero bytes, and its "offsets"
// are hundreds of megabytes; a picture's are as good as random: neither leads to a record in the
// file. Where the entries point (into the header, say) is left to the check to judge.
bool looksLikeD88() {
  d88::SectorRecord first;
  for (std::int32_t k = 0; k < image.imageCount(); ++k) {
    if (!image.selectImage(k)) {
      continue;
    }
    bool empty = true;
    for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
      empty = empty && image.trackOffset(t) == 0;
      if (image.readTrackRecords(t, &first, 1) == 1) {
        return true;
      }
    }
    if (empty && image.imageSize() >= static_cast<std::uint32_t>(d88::ImageHeader::kSize)) {
      return true;
    }
    if (image.imageSize() == 0) {
      break;  // the scan found this same image again
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The images and the tracks

void listImages() {
  std::printf("IMAGE  NAME              MEDIA        SIZE  TRACKS\n");
  for (std::int32_t i = 0; i < image.imageCount(); ++i) {
    if (!image.selectImage(i)) {
      continue;  // the file shrank since it was opened
    }
    std::printf("%5d  ", i);
    printPadded(image.diskName(), 16);
    std::printf("  %02X %-3s  %10lu  %6d\n", static_cast<unsigned>(image.mediaType()),
                mediaName(image.mediaType()), static_cast<unsigned long>(image.imageSize()),
                tracksPresent());
  }
  if (image.imagesPastLimit()) {
    std::printf("(the file goes on with more images: only the first %d can be read)\n",
                image.imageCount());
  }
}

void listTrack(std::int32_t track) {
  const std::int32_t stored = image.readTrackIds(track, ids, sizeof ids);
  if (stored == 0) {
    std::printf("track %d: not in the image\n", track);
    return;
  }
  std::printf("track %d: %d sectors\n", track, stored / 4);
  std::printf("     C   H   R   N\n");
  for (std::int32_t i = 0; i < stored; i += 4) {
    std::printf("    %02X  %02X  %02X  %02X\n", ids[i], ids[i + 1], ids[i + 2], ids[i + 3]);
  }
}

// ---------------------------------------------------------------------------------------------
// The directory and the fate of each file

struct FileView {
  DirectoryEntry entry;
  RunRead read;
  Fate fate = Fate::kOk;
  char host[kHostNameBytes] = {};
  std::int32_t replacedBy = -1;  // the later entry whose file takes this one's host name
};

FileView files[kDirectoryEntries];
std::int32_t fileCount = 0;

// Reads the directory of the selected image and what becomes of each entry, by the reads the
// extractor makes. False when the directory can't be read.
bool readFiles() {
  fileCount = 0;
  if (!readDirectory(image, directory)) {
    return false;
  }
  DirectoryEntry entry;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
    FileView& view = files[fileCount++];
    view.entry = entry;
    view.read = readEntry(image, entry, fileBytes);
    view.fate = fateOf(entry.size, view.read);
    hostFileName(entry.name, view.host);
    view.replacedBy = -1;
  }
  // The names are chosen as the extractors choose them, from the files they write: a file whose
  // host name an earlier one took from a different stored name is written under a name of its
  // own; one of the same stored name replaces the earlier file.
  static WrittenNames names;
  names.clear();
  for (std::int32_t i = 0; i < fileCount; ++i) {
    FileView& view = files[i];
    if (!isWritten(view.fate) || unusableHostName(view.host)) {
      continue;
    }
    char chosen[kHostNameBytes];
    const NameChoice choice = names.choose(view.entry.name, view.host, view.entry.index, chosen);
    if (choice == NameChoice::kNone) {
      view.host[0] = 0;  // nothing to be written as
      continue;
    }
    if (choice == NameChoice::kReplacing) {
      for (std::int32_t j = i - 1; j >= 0; --j) {
        if (files[j].replacedBy < 0 && files[j].host[0] != 0 && isWritten(files[j].fate) &&
            std::strcmp(files[j].entry.name, view.entry.name) == 0) {
          files[j].replacedBy = view.entry.index;
          break;
        }
      }
    }
    std::memcpy(view.host, chosen, sizeof chosen);
    names.add(view.entry.name, chosen);
  }
  return true;
}

// True when a file of this view comes out of an extraction as it is on the disk.
bool comesOutWhole(const FileView& view) {
  if (view.fate == Fate::kEmpty) {
    return true;
  }
  return view.fate == Fate::kOk && view.replacedBy < 0 && !unusableHostName(view.host);
}

// The fate in words, with what else happens to the file.
void printFate(std::FILE* to, const FileView& view) {
  switch (view.fate) {
    case Fate::kOk:
      std::fputs("ok", to);
      break;
    case Fate::kShort:
      std::fprintf(to, "short %d", view.read.arrived);
      break;
    case Fate::kUnreadable:
      std::fputs("unreadable", to);
      break;
    case Fate::kEmpty:
      std::fputs("empty", to);
      break;
    case Fate::kReadError:
      std::fprintf(to, "read error: %s", std::strerror(view.read.error));
      break;
  }
  if (!isWritten(view.fate)) {
    return;
  }
  if (unusableHostName(view.host)) {
    std::fputs(", no host name", to);
  } else if (!hostNameIsStoredName(view.host, view.entry.name)) {
    std::fputs(" as ", to);
    printHostName(to, view.host);
  }
  if (view.replacedBy >= 0) {
    std::fprintf(to, ", replaced by %d", view.replacedBy);
  }
}

int listFiles(const char* path) {
  if (!readFiles()) {
    if (image.ioError()) {
      std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path,
                   std::strerror(image.ioErrorNumber()));
      return kUsageError;
    }
    std::fprintf(stderr,
                 "%s: the directory of image %d can't be read: a sector of track 1 is "
                 "missing or short\n",
                 program, image.currentImage());
    return kFound;
  }
  std::int32_t counts[5] = {};
  std::int64_t bytes = 0;
  std::int32_t replaced = 0;
  std::int32_t unnamed = 0;
  bool sound = true;
  std::printf("  #  NAME              DATE      TRK SEC  BYTES  FATE\n");
  for (std::int32_t i = 0; i < fileCount; ++i) {
    const FileView& view = files[i];
    const DirectoryEntry& e = view.entry;
    std::printf("%3d  ", e.index);
    printPadded(e.name, 16);
    std::printf("  %02x/%02x/%02x   %02X  %02X  %5d  ", e.date[0], e.date[1], e.date[2],
                static_cast<unsigned>(e.track), static_cast<unsigned>(e.sector), e.size);
    printFate(stdout, view);
    std::putchar('\n');
    counts[static_cast<int>(view.fate)] += 1;
    bytes += e.size;
    replaced += view.replacedBy >= 0 ? 1 : 0;
    unnamed += isWritten(view.fate) && unusableHostName(view.host) ? 1 : 0;
    sound = sound && comesOutWhole(view);
  }
  std::printf("%d entries, %lld bytes: %d ok, %d short, %d unreadable, %d empty, %d replaced",
              fileCount, static_cast<long long>(bytes), counts[static_cast<int>(Fate::kOk)],
              counts[static_cast<int>(Fate::kShort)], counts[static_cast<int>(Fate::kUnreadable)],
              counts[static_cast<int>(Fate::kEmpty)], replaced);
  if (unnamed > 0) {
    std::printf(", %d without a host name", unnamed);
  }
  const std::int32_t errors = counts[static_cast<int>(Fate::kReadError)];
  if (errors > 0) {
    std::printf(", %d read errors", errors);
  }
  std::putchar('\n');
  if (errors > 0) {
    std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
    return kUsageError;
  }
  return sound ? 0 : kFound;
}

// ---------------------------------------------------------------------------------------------
// The soundness check

std::int32_t findings = 0;

// One line for each finding: what it concerns, then what is wrong.
void finding(const char* format, ...) __attribute__((format(printf, 1, 2)));
void finding(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  findings += 1;
}

// Where each usable track's records lie, for finding tracks that overlap.
struct Extent {
  std::int64_t start = 0;
  std::int64_t end = 0;  // past the last record's data
};
Extent extents[d88::ImageHeader::kTrackCount];
// For each track, the earlier track of the same image whose records it ran into, or -1: the two
// already have their finding.
std::int32_t joined[d88::ImageHeader::kTrackCount];
// The table entries of the tracks checked so far in the image; 0 for the others.
std::uint32_t offsets[d88::ImageHeader::kTrackCount];

// A track with more findings than this shows the first ones and a count of the rest.
constexpr std::int32_t kFindingsShown = 16;

// For each of the `count` records listed, the first record of the track with the same ID: itself
// when no earlier record has it. Sorting the IDs (with the record's place as the lesser key) puts
// each ID's records together, the first of them first, so a track of 65,535 records costs a sort,
// not a comparison of every pair.
std::uint64_t idOrder[kMaxRecords];
std::int32_t firstSame[kMaxRecords];

void findFirstOfEachId(std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const d88::SectorRecord& r = records[i];
    const std::uint64_t id = (static_cast<std::uint64_t>(r.c) << 24) |
                             (static_cast<std::uint64_t>(r.h) << 16) |
                             (static_cast<std::uint64_t>(r.r) << 8) | r.n;
    idOrder[i] = (id << 32) | static_cast<std::uint32_t>(i);
  }
  std::sort(idOrder, idOrder + count);
  for (std::int32_t k = 0; k < count; ++k) {
    const auto index = static_cast<std::int32_t>(idOrder[k] & 0xFFFFFFFFu);
    const bool sameAsBefore = k > 0 && (idOrder[k] >> 32) == (idOrder[k - 1] >> 32);
    firstSame[index] =
        sameAsBefore ? firstSame[static_cast<std::int32_t>(idOrder[k - 1] & 0xFFFFFFFFu)] : index;
  }
}

// Every record that a track of the file has been checked through, by its place in the file, and
// the track that reached it first. Records are checked once, whichever images and track entries
// lead to them: tracks that start at the same place, or run into one another's records, would
// otherwise be walked once each, and 64 images whose 164 entries all lead into one track of
// 65,535 records made 688 million records to walk. A track that reaches a record already checked
// says so and is checked no further, so each record of the file costs one visit, whatever the
// file makes of its tables.
struct Walker {
  std::int32_t image = 0;
  std::int32_t track = 0;
  std::int32_t record = 0;
};

// The records checked, by their place: a hash table with open addressing, grown by doubling. Its
// memory comes from malloc, since the C++ library's containers would make the program load
// libstdc++, whose start costs more than checking a whole disk.
class WalkedRecords {
 public:
  WalkedRecords() = default;
  ~WalkedRecords() { std::free(slots_); }
  WalkedRecords(const WalkedRecords&) = delete;
  WalkedRecords& operator=(const WalkedRecords&) = delete;

  /// Forgets every record.
  void clear() {
    for (std::size_t i = 0; i < capacity_; ++i) {
      slots_[i].position = -1;
    }
    used_ = 0;
  }

  /// True with `*walker` set to the checker of the record at `position` when one has been noted.
  bool find(std::int64_t position, Walker* walker) const {
    if (capacity_ == 0) {
      return false;
    }
    for (std::size_t i = slotOf(position);; i = (i + 1) & (capacity_ - 1)) {
      if (slots_[i].position == position) {
        *walker = Walker{slots_[i].image, slots_[i].track, slots_[i].record};
        return true;
      }
      if (slots_[i].position < 0) {
        return false;
      }
    }
  }

  /// Notes `walker` as the checker of the record at `position` (0 or more), unless one is noted
  /// already. When memory runs out the record is not noted: a later track that reaches it is
  /// then walked through it, and repeats its findings, instead of saying whose record it is.
  void insert(std::int64_t position, const Walker& walker) {
    if (4 * (used_ + 1) > 3 * capacity_ && !grow()) {
      return;
    }
    std::size_t i = slotOf(position);
    while (slots_[i].position >= 0 && slots_[i].position != position) {
      i = (i + 1) & (capacity_ - 1);
    }
    if (slots_[i].position < 0) {
      slots_[i].position = position;
      slots_[i].image = static_cast<std::uint16_t>(walker.image);
      slots_[i].track = static_cast<std::uint16_t>(walker.track);
      slots_[i].record = walker.record;
      used_ += 1;
    }
  }

 private:
  // 16 bytes: images are fewer than 64 and tracks 164. New memory costs a page fault per 4 KiB
  // touched, which on a full disk's 2,600 records was a tenth of the run; a first table of 4,096
  // slots filled to three quarters holds such a disk in 16 pages.
  struct Slot {
    std::int64_t position;  // -1: empty
    std::uint16_t image;
    std::uint16_t track;
    std::int32_t record;
  };

  std::size_t slotOf(std::int64_t position) const {
    // Records lie at multiples of their sizes: a multiplicative hash spreads them.
    const std::uint64_t mixed = static_cast<std::uint64_t>(position) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(mixed >> shift_);  // the top bits: the best mixed
  }

  bool grow() {
    const std::size_t capacity = capacity_ == 0 ? 4096 : 2 * capacity_;
    auto* slots = static_cast<Slot*>(std::malloc(capacity * sizeof(Slot)));
    if (slots == nullptr) {
      return false;
    }
    Slot* old = slots_;
    const std::size_t oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) {
      shift_ -= 1;
    }
    clear();
    for (std::size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].position >= 0) {
        insert(old[i].position, Walker{old[i].image, old[i].track, old[i].record});
      }
    }
    std::free(old);
    return true;
  }

  Slot* slots_ = nullptr;
  std::size_t capacity_ = 0;  // a power of 2, or 0
  int shift_ = 64;            // 64 - log2(capacity_)
  std::size_t used_ = 0;
};
WalkedRecords walked;

// The track that checked the record `walker` points at, as a finding names it: by its track
// alone when it is in image `k`.
void printWalker(std::int32_t k, const Walker& walker) {
  if (walker.image != k) {
    std::printf("image %d ", walker.image);
  }
  std::printf("track %d", walker.track);
}

// Lists the records of track `t` of image `k` into `records`, up to the first one that an earlier
// track was checked through, and marks them as checked by this one. Returns how many; `*met` is
// set to the record's checker when the listing stopped at one, else its track is -1. The listing
// is made in growing steps, so that a track that runs into checked records early costs little.
std::int32_t listUnwalked(std::int32_t k, std::int32_t t, Walker* met) {
  met->track = -1;
  std::int32_t count = 0;
  for (std::int32_t room = 16;; room = room * 4 < kMaxRecords ? room * 4 : kMaxRecords) {
    const std::int32_t before = count;
    count = image.readTrackRecords(t, records, room);
    for (std::int32_t i = before; i < count; ++i) {
      if (walked.find(records[i].position, met)) {
        count = i;
        break;
      }
    }
    if (met->track >= 0 || count < room || records[count - 1].sectorCount == count ||
        room == kMaxRecords) {
      break;
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    walked.insert(records[i].position, Walker{k, t, i});
  }
  return count;
}

void checkRecords(std::int32_t k, std::int32_t t, std::int64_t length) {
  Walker met;
  const std::int32_t count = listUnwalked(k, t, &met);
  const std::int64_t first = static_cast<std::int64_t>(image.imageStart()) + image.trackOffset(t);
  extents[t].start = first;
  extents[t].end = first;
  joined[t] = met.track >= 0 && met.image == k ? met.track : -1;
  std::int32_t shown = 0;
  std::int32_t more = 0;
  auto note = [&](bool wrong) {
    if (wrong && shown >= kFindingsShown) {
      more += 1;
      return false;
    }
    shown += wrong ? 1 : 0;
    return wrong;
  };
  if (count == 0 && met.track < 0 && length >= 0 && first + d88::SectorHeader::kSize > length) {
    finding("image %d track %d: its first record runs past the end of the file", k, t);
    return;
  }
  findFirstOfEachId(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const d88::SectorRecord& r = records[i];
    const std::int64_t end = r.position + d88::SectorHeader::kSize + r.dataSize;
    extents[t].end = end;
    if (note(length >= 0 && end > length)) {
      finding("image %d track %d record %d: runs past the end of the file", k, t, i);
    }
    if (note(r.sectorCount == 0)) {
      finding("image %d track %d record %d: sector count 0: no sector from here on is found", k, t,
              i);
    } else if (note(r.sectorCount != records[0].sectorCount)) {
      finding("image %d track %d record %d: sector count %u, but record 0 says %u", k, t, i,
              r.sectorCount, records[0].sectorCount);
    }
    // Code 9 and above mean 65,536 bytes or more, which no record's 16-bit size can say.
    if (r.n > 8) {
      if (note(true)) {
        finding("image %d track %d record %d: size code %u means more bytes than a record holds", k,
                t, i, r.n);
      }
    } else if (note(r.dataSize != (128u << r.n))) {
      finding("image %d track %d record %d: %u data bytes, but size code %u means %u", k, t, i,
              r.dataSize, r.n, 128u << r.n);
    }
    if (firstSame[i] != i && note(true)) {
      finding(
          "image %d track %d record %d: same ID (%02X %02X %02X %02X) as record %d; "
          "only the first is read",
          k, t, i, r.c, r.h, r.r, r.n, firstSame[i]);
    }
  }
  // The walk ended at a header that can't be read whole, though the count says more follow.
  if (met.track < 0 && count > 0 && count < records[count - 1].sectorCount && length >= 0 &&
      extents[t].end + d88::SectorHeader::kSize > length) {
    if (note(true)) {
      finding("image %d track %d: the file ends after %d of its %u records", k, t, count,
              records[count - 1].sectorCount);
    }
  }
  if (more > 0) {
    finding("image %d track %d: %d more findings", k, t, more);
    findings += more - 1;
  }
  if (met.track >= 0) {
    if (count == 0) {
      std::printf("image %d track %d: starts at record %d of ", k, t, met.record);
    } else {
      std::printf("image %d track %d record %d: is record %d of ", k, t, count, met.record);
    }
    printWalker(k, met);
    std::fputs(count == 0 ? ": the two overlap\n" : ": the two run together from here\n", stdout);
    findings += 1;
  }
}

void checkImage(std::int32_t k, std::int64_t length) {
  const std::int64_t start = image.imageStart();
  const std::uint32_t size = image.imageSize();
  const std::int32_t header = d88::ImageHeader::kSize;
  if (size < static_cast<std::uint32_t>(header)) {
    finding("image %d: size field %u is smaller than the %d-byte header%s", k, size, header,
            size == 0 ? ": the next image would start at the same place" : "");
  }
  if (length >= 0 && start + size > length) {
    finding("image %d: size field %u runs %lld bytes past the end of the file", k, size,
            static_cast<long long>(start + size - length));
  }
  for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
    const std::uint32_t offset = image.trackOffset(t);
    extents[t] = Extent();
    joined[t] = -1;
    offsets[t] = 0;  // as yet no track of its own to be the same as
    if (offset == 0) {
      continue;
    }
    if (offset < static_cast<std::uint32_t>(header)) {
      finding("image %d track %d: offset %u points into the %d-byte header", k, t, offset, header);
    }
    if (offset > size) {
      finding(
          "image %d track %d: offset %u lies past the image's size field %u, so the track "
          "is not read",
          k, t, offset, size);
      continue;
    }
    if (length >= 0 && start + offset >= length) {
      finding("image %d track %d: offset %u lies past the end of the file", k, t, offset);
      continue;
    }
    // An earlier entry with the same offset has met every test above as this one does, and its
    // track has been checked.
    offsets[t] = offset;
    std::int32_t same = 0;
    while (same < t && offsets[same] != offset) {
      ++same;
    }
    if (same < t) {
      finding("image %d track %d: same offset as track %d: the two are one track", k, t, same);
      joined[t] = same;
      continue;
    }
    checkRecords(k, t, length);
  }
  // Tracks whose records interleave without sharing one.
  for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
    for (std::int32_t u = 0; u < t && extents[t].end > extents[t].start; ++u) {
      if (extents[u].end <= extents[u].start || joined[t] == u) {
        continue;
      }
      if (extents[t].start < extents[u].end && extents[u].start < extents[t].end) {
        finding("image %d track %d: overlaps track %d", k, t, u);
        break;
      }
    }
  }
}

void checkFiles(std::int32_t k) {
  if (!readFiles()) {
    finding("image %d: the directory can't be read: a sector of track 1 is missing or short", k);
    return;
  }
  for (std::int32_t i = 0; i < fileCount; ++i) {
    const FileView& view = files[i];
    if (comesOutWhole(view)) {
      continue;
    }
    std::printf("image %d file %d '", k, view.entry.index);
    printName(stdout, view.entry.name);
    std::fputs("': ", stdout);
    printFate(stdout, view);
    std::putchar('\n');
    findings += 1;
  }
}

// `length` is the file's (regularFileLength), -1 when it can't be known.
int check(const char* path, std::int64_t length, std::int32_t filesOf) {
  findings = 0;
  walked.clear();
  bool readFailed = false;
  for (std::int32_t k = 0; k < image.imageCount(); ++k) {
    if (!image.selectImage(k)) {
      continue;
    }
    checkImage(k, length);
    readFailed = readFailed || image.ioError();
    if (k == filesOf) {
      checkFiles(k);
      readFailed = readFailed || image.ioError();
      for (std::int32_t i = 0; i < fileCount; ++i) {
        readFailed = readFailed || files[i].fate == Fate::kReadError;
      }
    }
    // A size field of 0 makes the scan find the same image again up to the cap: once is enough.
    if (image.imageSize() == 0) {
      break;
    }
  }
  // Bytes after the last image that belong to none; after the most images the reader reaches,
  // they are further images, which it can't read.
  if (image.imagesPastLimit()) {
    finding("image %d: the file goes on with more images: only the first %d can be read",
            image.imageCount() - 1, image.imageCount());
  } else if (length >= 0 && image.selectImage(image.imageCount() - 1) && image.imageSize() > 0) {
    const std::int64_t end = static_cast<std::int64_t>(image.imageStart()) + image.imageSize();
    if (end < length) {
      finding("image %d: the file goes on for %lld bytes after it, which belong to no image",
              image.imageCount() - 1, static_cast<long long>(length - end));
    }
  }
  if (readFailed) {
    std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
    return kUsageError;
  }
  if (findings == 0) {
    std::printf("no problems found\n");
    return 0;
  }
  std::printf("%d problem%s found\n", findings, findings == 1 ? "" : "s");
  return kFound;
}

}  // namespace

int main(int argc, char** argv) {
  takeUnicodeArguments(&argc, &argv);
  useBinaryStandardStreams();
  if (argc > 0 && argv[0] != nullptr) {
    invokedAs = argv[0];
  }
  enum Mode { kImages, kTracks, kFiles, kCheck };
  Mode mode = kImages;
  const char* indexText = nullptr;
  static const option kOptions[] = {
      {"files", no_argument, nullptr, 'f'},       {"check", no_argument, nullptr, 'c'},
      {"image", required_argument, nullptr, 'i'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},     {nullptr, 0, nullptr, 0}};
  static const char kShortOptions[] = ":fci:h";
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'f':
      case 'c':
        if (mode != kImages) {
          return usageError(program, "give only one of -f and -c");
        }
        mode = option == 'f' ? kFiles : kCheck;
        break;
      case 'i':
        indexText = optarg;
        break;
      case 'h':
        help();
        return finishInformation(program);
      case 'V':
        std::printf("d88info %s\n", D88_VERSION);
        return finishInformation(program);
      default:
        return optionError(program, argv[optind - 1], kShortOptions, kOptions);
    }
  }
  if (optind >= argc) {
    usage(stderr);
    return kUsageError;
  }
  const char* path = argv[optind];
  const int firstTrack = optind + 1;
  if (firstTrack < argc) {
    if (mode != kImages) {
      return usageError(program, "track numbers go with neither -f nor -c");
    }
    mode = kTracks;
  }
  // Every argument is checked before anything is printed.
  for (int i = firstTrack; i < argc; ++i) {
    std::int32_t track = 0;
    if (!parseIndex(argv[i], d88::ImageHeader::kTrackCount, &track)) {
      std::fprintf(stderr, "%s: bad track index '%s': give a number from 0 to 163\n", program,
                   argv[i]);
      return kUsageError;
    }
  }
  if (!openImageFile(program, image, path)) {
    return kUsageError;
  }
  const std::int64_t length = regularFileLength(path);
  if (!looksLikeD88()) {
    if (image.ioError()) {
      std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path,
                   std::strerror(image.ioErrorNumber()));
    } else {
      std::fprintf(stderr, "%s: '%s' does not look like a D88 image\n", program, path);
    }
    return kUsageError;
  }
  std::int32_t index = 0;
  if (!chooseImage(program, image, path, indexText, &index)) {
    return kUsageError;
  }
  image.setSectorRange(kFirstSector, kLastSector);
  // The tracks and the files are those of the chosen image; the other views go through them all.
  if ((mode == kTracks || mode == kFiles) && !selectChosenImage(program, image, index, path)) {
    return kUsageError;
  }
  int status = 0;
  switch (mode) {
    case kImages:
      listImages();
      // A scan that failed part-way found fewer images than the file holds.
      if (image.ioError()) {
        std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
        status = kUsageError;
      }
      break;
    case kTracks:
      for (int i = firstTrack; i < argc; ++i) {
        std::int32_t track = 0;
        parseIndex(argv[i], d88::ImageHeader::kTrackCount, &track);
        listTrack(track);
      }
      break;
    case kFiles:
      status = listFiles(path);
      break;
    case kCheck:
      status = check(path, length, index);
      break;
  }
  return finishListing(program) ? status : kUsageError;
}
