// SPDX-License-Identifier: MIT
#include "view/not_d88_text.h"

#include <cstdio>

void writeNotD88(const d88::D88Likeness& likeness, TextSink& out) {
  using d88::NotD88;
  out.text("is not a D88 image");
  char words[192];
  const char* between = ": ";
  auto say = [&]() {
    out.text(between);
    out.text(words);
    between = "; ";
  };
  if (likeness.has(NotD88::kSizeBelowHeader)) {
    std::snprintf(words, sizeof words, "its size field %lu is smaller than the 688-byte header",
                  static_cast<unsigned long>(likeness.sizeField));
    say();
  }
  if (likeness.has(NotD88::kSizeFarPastEnd)) {
    std::snprintf(
        words, sizeof words, "its size field %lu is more than twice the file's %lld bytes",
        static_cast<unsigned long>(likeness.sizeField), static_cast<long long>(likeness.length));
    say();
  }
  if (likeness.has(NotD88::kUnknownMedia)) {
    std::snprintf(words, sizeof words,
                  "its media byte %02X is no drive's (00 2D, 10 2DD, 20 2HD, 30 1D, 40 1DD)",
                  static_cast<unsigned>(likeness.mediaType));
    say();
  }
  if (likeness.has(NotD88::kTableNotAscending)) {
    if (likeness.beforeTrack < 0) {
      std::snprintf(words, sizeof words,
                    "its first track entry (track %d) is %lu, not 688, where the header ends",
                    likeness.track, static_cast<unsigned long>(likeness.offset));
    } else {
      std::snprintf(words, sizeof words,
                    "its track table does not ascend: track %d's entry %lu lies before track "
                    "%d's %lu",
                    likeness.track, static_cast<unsigned long>(likeness.offset),
                    likeness.beforeTrack, static_cast<unsigned long>(likeness.before));
    }
    say();
  }
  if (likeness.has(NotD88::kNoSoundFirstRecord)) {
    std::snprintf(words, sizeof words,
                  "no track's first record header is sane (a sector count of 1 or more, a size "
                  "code of 0 to 8 and the data size it means)");
    say();
  }
}
