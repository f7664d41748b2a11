// d88info: shows what is inside a D88 file before anything is extracted from it.
//
//   d88info IMAGE              one line per disk image in the file
//   d88info IMAGE TRACK...     the sector IDs of each named track of the first image
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diskimage/disk_image.h"
#include "tool/escaped_text.h"

namespace {

d88::DiskImage image;

// Room for the IDs of 65,536 sector records: more than any track's sector count can name.
constexpr std::int32_t kMaxIds = 65536;
std::uint8_t ids[4 * kMaxIds];

// Disk names come from the image: shown escaped, padded to `width` bytes.
void printName(const char* name, int width) {
  for (int shown = printEscaped(stdout, name); shown < width; ++shown) {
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

// A track index argument: a decimal number from 0 to 163, nothing else.
bool parseTrack(const char* text, std::int32_t* track) {
  if (*text < '0' || *text > '9') {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || value < 0 || value >= d88::ImageHeader::kTrackCount) {
    return false;
  }
  *track = static_cast<std::int32_t>(value);
  return true;
}

void listImages() {
  std::printf("IMAGE  NAME              MEDIA        SIZE  TRACKS\n");
  for (std::int32_t i = 0; i < image.imageCount(); ++i) {
    if (!image.selectImage(i)) {
      continue;  // the file shrank since it was opened
    }
    std::printf("%5d  ", i);
    printName(image.diskName(), 16);
    std::printf("  %02X %-3s  %10lu  %6d\n", static_cast<unsigned>(image.mediaType()),
                mediaName(image.mediaType()), static_cast<unsigned long>(image.imageSize()),
                tracksPresent());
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s IMAGE [TRACK...]\n",
                 argc > 0 && argv[0] != nullptr ? argv[0] : "d88info");
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    std::int32_t track = 0;
    if (!parseTrack(argv[i], &track)) {
      std::fprintf(stderr, "d88info: bad track index '%s': give a number from 0 to 163\n", argv[i]);
      return 1;
    }
  }
  if (!image.open(argv[1])) {
    std::fprintf(stderr, "d88info: cannot open '%s': %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  if (image.imageCount() == 0) {
    std::fprintf(stderr, "d88info: '%s' holds no disk image\n", argv[1]);
    return 1;
  }
  if (argc == 2) {
    listImages();
  } else if (!image.selectImage(0)) {
    std::fprintf(stderr, "d88info: cannot read the first image of '%s'\n", argv[1]);
    return 1;
  } else {
    for (int i = 2; i < argc; ++i) {
      std::int32_t track = 0;
      parseTrack(argv[i], &track);
      listTrack(track);
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "d88info: cannot write the listing: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
