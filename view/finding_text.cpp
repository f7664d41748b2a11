// SPDX-License-Identifier: MIT
#include "view/finding_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

using d88::Finding;
using d88::FindingKind;

// The words of a finding are short: a line of a terminal, with numbers.
constexpr int kLineBytes = 256;

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void say(TextSink& out, const char* format, ...) {
  char line[kLineBytes];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  out.text(line);
}

int asInt(std::int64_t value) {
  return static_cast<int>(value);
}

unsigned asUnsigned(std::int64_t value) {
  return static_cast<unsigned>(value);
}

// The track that checked the record a finding points at: by its track alone when it is in the
// finding's own image.
void writeWalker(const Finding& f, TextSink& out) {
  if (f.numbers[1] != f.image) {
    say(out, "image %d ", asInt(f.numbers[1]));
  }
  say(out, "track %d", asInt(f.numbers[2]));
}

}  // namespace

void writeFinding(const Finding& f, TextSink& out) {
  const int k = f.image;
  const int t = f.track;
  const int i = f.record;
  const std::int64_t* n = f.numbers;
  const int header = d88::ImageHeader::kSize;
  switch (f.kind) {
    case FindingKind::kSizeBelowHeader:
      say(out, "image %d: size field %u is smaller than the %d-byte header%s", k, asUnsigned(n[0]),
          header, n[0] == 0 ? ": the next image would start at the same place" : "");
      break;
    case FindingKind::kSizePastEnd:
      say(out, "image %d: size field %u runs %lld bytes past the end of the file", k,
          asUnsigned(n[0]), static_cast<long long>(n[1]));
      break;
    case FindingKind::kShortHeader:
      say(out,
          "image %d: the header holds 672 bytes (160 track entries, the first track at 0x2A0), "
          "as some tools write it: entries 160 to 163 are the first track's first record",
          k);
      break;
    case FindingKind::kOffsetInHeader:
      say(out, "image %d track %d: offset %u points into the %d-byte header", k, t,
          asUnsigned(n[0]), header);
      break;
    case FindingKind::kOffsetPastSize:
      say(out,
          "image %d track %d: offset %u lies past the image's size field %u, so the track "
          "is not read",
          k, t, asUnsigned(n[0]), asUnsigned(n[1]));
      break;
    case FindingKind::kOffsetPastEnd:
      say(out, "image %d track %d: offset %u lies past the end of the file", k, t,
          asUnsigned(n[0]));
      break;
    case FindingKind::kSameOffset:
      say(out, "image %d track %d: same offset as track %d: the two are one track", k, t,
          asInt(n[0]));
      break;
    case FindingKind::kFirstRecordPastEnd:
      say(out, "image %d track %d: its first record runs past the end of the file", k, t);
      break;
    case FindingKind::kRecordPastEnd:
      say(out, "image %d track %d record %d: runs past the end of the file", k, t, i);
      break;
    case FindingKind::kSectorCountZero:
      say(out, "image %d track %d record %d: sector count 0: no sector from here on is found", k, t,
          i);
      break;
    case FindingKind::kSectorCountDiffers:
      say(out, "image %d track %d record %d: sector count %u, but record 0 says %u", k, t, i,
          asUnsigned(n[0]), asUnsigned(n[1]));
      break;
    case FindingKind::kSizeCodeTooLarge:
      say(out, "image %d track %d record %d: size code %u means more bytes than a record holds", k,
          t, i, asUnsigned(n[0]));
      break;
    case FindingKind::kDataSizeMismatch:
      say(out, "image %d track %d record %d: %u data bytes, but size code %u means %u", k, t, i,
          asUnsigned(n[0]), asUnsigned(n[1]), asUnsigned(n[2]));
      break;
    case FindingKind::kSameId: {
      const auto id = static_cast<std::uint32_t>(n[1]);
      say(out,
          "image %d track %d record %d: same ID (%02X %02X %02X %02X) as record %d; "
          "only the first is read",
          k, t, i, id >> 24, (id >> 16) & 0xFFu, (id >> 8) & 0xFFu, id & 0xFFu, asInt(n[0]));
      break;
    }
    case FindingKind::kFileEndsInTrack:
      say(out, "image %d track %d: the file ends after %d of its %u records", k, t, asInt(n[0]),
          asUnsigned(n[1]));
      break;
    case FindingKind::kMoreFindings:
      say(out, "image %d track %d: %d more findings", k, t, asInt(n[0]));
      break;
    case FindingKind::kStartsInRecord:
      say(out, "image %d track %d: starts at record %d of ", k, t, asInt(n[0]));
      writeWalker(f, out);
      out.text(": the two overlap");
      break;
    case FindingKind::kRunsIntoRecord:
      say(out, "image %d track %d record %d: is record %d of ", k, t, i, asInt(n[0]));
      writeWalker(f, out);
      out.text(": the two run together from here");
      break;
    case FindingKind::kOverlapsTrack:
      say(out, "image %d track %d: overlaps track %d", k, t, asInt(n[0]));
      break;
    case FindingKind::kMoreImages:
      say(out, "image %d: the file goes on with more images: only the first %d can be read", k,
          asInt(n[0]));
      break;
    case FindingKind::kBytesAfter:
      say(out, "image %d: the file goes on for %lld bytes after it, which belong to no image", k,
          static_cast<long long>(n[0]));
      break;
  }
}
