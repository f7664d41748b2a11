// SPDX-License-Identifier: MIT
#include "tool/check_report.h"

#include <cstdio>

namespace {

constexpr int kUsageError = 1;
constexpr int kFound = 2;

using d88::Finding;
using d88::FindingKind;

int asInt(std::int64_t value) {
  return static_cast<int>(value);
}

unsigned asUnsigned(std::int64_t value) {
  return static_cast<unsigned>(value);
}

// The track that checked the record a finding points at: by its track alone when it is in the
// finding's own image.
void printWalker(const Finding& f) {
  if (f.numbers[1] != f.image) {
    std::printf("image %d ", asInt(f.numbers[1]));
  }
  std::printf("track %d", asInt(f.numbers[2]));
}

// One line for each finding: what it concerns, then what is wrong.
void printFinding(const Finding& f) {
  const int k = f.image;
  const int t = f.track;
  const int i = f.record;
  const std::int64_t* n = f.numbers;
  const int header = d88::ImageHeader::kSize;
  switch (f.kind) {
    case FindingKind::kSizeBelowHeader:
      std::printf("image %d: size field %u is smaller than the %d-byte header%s", k,
                  asUnsigned(n[0]), header,
                  n[0] == 0 ? ": the next image would start at the same place" : "");
      break;
    case FindingKind::kSizePastEnd:
      std::printf("image %d: size field %u runs %lld bytes past the end of the file", k,
                  asUnsigned(n[0]), static_cast<long long>(n[1]));
      break;
    case FindingKind::kShortHeader:
      std::printf(
          "image %d: the header holds 672 bytes (160 track entries, the first track at 0x2A0), "
          "as some tools write it: entries 160 to 163 are the first track's first record",
          k);
      break;
    case FindingKind::kOffsetInHeader:
      std::printf("image %d track %d: offset %u points into the %d-byte header", k, t,
                  asUnsigned(n[0]), header);
      break;
    case FindingKind::kOffsetPastSize:
      std::printf(
          "image %d track %d: offset %u lies past the image's size field %u, so the track "
          "is not read",
          k, t, asUnsigned(n[0]), asUnsigned(n[1]));
      break;
    case FindingKind::kOffsetPastEnd:
      std::printf("image %d track %d: offset %u lies past the end of the file", k, t,
                  asUnsigned(n[0]));
      break;
    case FindingKind::kSameOffset:
      std::printf("image %d track %d: same offset as track %d: the two are one track", k, t,
                  asInt(n[0]));
      break;
    case FindingKind::kFirstRecordPastEnd:
      std::printf("image %d track %d: its first record runs past the end of the file", k, t);
      break;
    case FindingKind::kRecordPastEnd:
      std::printf("image %d track %d record %d: runs past the end of the file", k, t, i);
      break;
    case FindingKind::kSectorCountZero:
      std::printf("image %d track %d record %d: sector count 0: no sector from here on is found", k,
                  t, i);
      break;
    case FindingKind::kSectorCountDiffers:
      std::printf("image %d track %d record %d: sector count %u, but record 0 says %u", k, t, i,
                  asUnsigned(n[0]), asUnsigned(n[1]));
      break;
    case FindingKind::kSizeCodeTooLarge:
      std::printf("image %d track %d record %d: size code %u means more bytes than a record holds",
                  k, t, i, asUnsigned(n[0]));
      break;
    case FindingKind::kDataSizeMismatch:
      std::printf("image %d track %d record %d: %u data bytes, but size code %u means %u", k, t, i,
                  asUnsigned(n[0]), asUnsigned(n[1]), asUnsigned(n[2]));
      break;
    case FindingKind::kSameId: {
      const auto id = static_cast<std::uint32_t>(n[1]);
      std::printf(
          "image %d track %d record %d: same ID (%02X %02X %02X %02X) as record %d; "
          "only the first is read",
          k, t, i, id >> 24, (id >> 16) & 0xFFu, (id >> 8) & 0xFFu, id & 0xFFu, asInt(n[0]));
      break;
    }
    case FindingKind::kFileEndsInTrack:
      std::printf("image %d track %d: the file ends after %d of its %u records", k, t, asInt(n[0]),
                  asUnsigned(n[1]));
      break;
    case FindingKind::kMoreFindings:
      std::printf("image %d track %d: %d more findings", k, t, asInt(n[0]));
      break;
    case FindingKind::kStartsInRecord:
      std::printf("image %d track %d: starts at record %d of ", k, t, asInt(n[0]));
      printWalker(f);
      std::fputs(": the two overlap", stdout);
      break;
    case FindingKind::kRunsIntoRecord:
      std::printf("image %d track %d record %d: is record %d of ", k, t, i, asInt(n[0]));
      printWalker(f);
      std::fputs(": the two run together from here", stdout);
      break;
    case FindingKind::kOverlapsTrack:
      std::printf("image %d track %d: overlaps track %d", k, t, asInt(n[0]));
      break;
    case FindingKind::kMoreImages:
      std::printf("image %d: the file goes on with more images: only the first %d can be read", k,
                  asInt(n[0]));
      break;
    case FindingKind::kBytesAfter:
      std::printf("image %d: the file goes on for %lld bytes after it, which belong to no image", k,
                  static_cast<long long>(n[0]));
      break;
  }
  std::putchar('\n');
}

}  // namespace

void CheckReport::printFindings() {
  for (std::int32_t i = 0; i < check_.findingCount(); ++i) {
    printFinding(check_.findings()[i]);
    problems_ += static_cast<std::int32_t>(check_.findings()[i].weight());
  }
}

int CheckReport::run(d88::DiskImage& image, FilesView& files, const char* program, const char* path,
                     std::int64_t length, std::int32_t filesOf) {
  problems_ = 0;
  check_.begin();
  bool readFailed = false;
  for (std::int32_t k = 0; k < image.imageCount(); ++k) {
    if (!image.selectImage(k)) {
      continue;
    }
    check_.checkImage(image, k, length);
    printFindings();
    readFailed = readFailed || image.ioError();
    if (k == filesOf) {
      if (files.read(image)) {
        problems_ += files.printFindings(k);
      } else {
        std::printf(
            "image %d: the directory can't be read: a sector of track 1 is missing or short\n", k);
        problems_ += 1;
      }
      readFailed = readFailed || image.ioError() || files.readError();
    }
    // A size field of 0 makes the scan find the same image again up to the cap: once is enough.
    if (image.imageSize() == 0) {
      break;
    }
  }
  check_.checkEnd(image, length);
  printFindings();
  if (readFailed) {
    std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
    return kUsageError;
  }
  if (problems_ == 0) {
    std::printf("no problems found\n");
    return 0;
  }
  std::printf("%d problem%s found\n", problems_, problems_ == 1 ? "" : "s");
  return kFound;
}
