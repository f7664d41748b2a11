// SPDX-License-Identifier: MIT
#include "tool/writer_messages.h"

#include <cstdio>

namespace {

void quotedStored(const std::string& name, TextSink& out) {
  out.text("'");
  out.storedName(name.c_str());
  out.text("'");
}

void quotedGiven(const char* text, TextSink& out) {
  out.text("'");
  out.given(text);
  out.text("'");
}

}  // namespace

void writeRefusal(std::int32_t image, const EditRefusal& refusal, TextSink& out) {
  char words[256];
  switch (refusal.what) {
    case Refusal::kNone:
      out.text("nothing refused\n");
      return;
    case Refusal::kUnsoundDirectory:
      std::snprintf(words, sizeof words,
                    "image %d track %d record %d is not a sound standard sector (ID %d %d %d 1, "
                    "256 bytes, status 0, on its track alone): the directory is not written\n",
                    image, refusal.track, refusal.record, refusal.track / 2, refusal.track % 2,
                    refusal.record);
      out.text(words);
      return;
    case Refusal::kHiddenEntries:
      std::snprintf(words, sizeof words,
                    "image %d: directory slot %d is in use after the slot that ends the "
                    "directory: a change would bring it back; nothing is written\n",
                    image, refusal.record);
      out.text(words);
      return;
    case Refusal::kDirectoryFull:
      out.text("cannot put ");
      quotedStored(refusal.name, out);
      out.text(": the directory is full (all 128 slots are in use)\n");
      return;
    case Refusal::kDiskFull:
      out.text("cannot put ");
      quotedStored(refusal.name, out);
      std::snprintf(words, sizeof words,
                    ": the disk is full: it needs %d sector%s, the largest free run has %d\n",
                    refusal.needed, refusal.needed == 1 ? "" : "s", refusal.largest);
      out.text(words);
      return;
    case Refusal::kNameOnDisk:
      quotedStored(refusal.name, out);
      out.text(" is already on the disk; -r replaces it, -k keeps it\n");
      return;
    case Refusal::kSameName:
      out.text("two files would have the stored name ");
      quotedStored(refusal.name, out);
      out.text("\n");
      return;
    case Refusal::kBadName:
      out.text("cannot store the name ");
      quotedStored(refusal.name, out);
      out.text(": a name is 1 to 16 bytes, without 0x00 or 0x0D\n");
      return;
    case Refusal::kTooLarge:
      out.text("cannot put ");
      quotedStored(refusal.name, out);
      out.text(": a file on the disk has at most 65,535 bytes\n");
      return;
  }
}

void writeWriteProtected(std::int32_t image, const char* path, TextSink& out) {
  char words[48];
  std::snprintf(words, sizeof words, "image %d of ", image);
  out.text(words);
  out.text("'");
  out.text(path);  // as the writers have always printed it
  out.text("'");
  out.text(" is write-protected; --force writes it all the same\n");
}

void writeUnconvertibleName(const char* name, TextSink& out) {
  out.text("cannot store the name ");
  quotedGiven(name, out);
  out.text(": it does not convert from UTF-8 to Shift_JIS\n");
}

void writeNameWithoutShiftJis(const char* name, TextSink& out) {
  out.text("cannot store the name ");
  quotedGiven(name, out);
  out.text(": it has a character Shift_JIS lacks\n");
}

void writeNotOnDisk(const char* name, TextSink& out) {
  out.text("no file on the disk is named ");
  quotedGiven(name, out);
  out.text("\n");
}

void writeNameTaken(const char* name, TextSink& out) {
  quotedGiven(name, out);
  out.text(" is already on the disk\n");
}
