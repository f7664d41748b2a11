// SPDX-License-Identifier: MIT
#include "view/writer_messages.h"

#include <cstdio>
#include <cstring>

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
    case Refusal::kOtherFormat:
      if (refusal.sectors == 0) {
        // No track 1 in the file (its entry empty, or past the end of a file cut short) says
        // nothing of the disk's format: the directory is simply not there.
        std::snprintf(words, sizeof words,
                      "image %d: track 1, where the directory is, is missing or cut off; nothing "
                      "is written\n",
                      image);
        out.text(words);
        return;
      }
      std::snprintf(words, sizeof words, "image %d: the disk has %d-byte sectors, %d a track",
                    image, refusal.sectorBytes, refusal.sectors);
      out.text(words);
      out.text(
          ": only disks of the run file system are written (256-byte sectors numbered 1 to 16, "
          "the directory on track 1); nothing is written\n");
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
      switch (refusal.fault) {
        case NameFault::kEmpty:
          out.text(": a name has at least one byte\n");
          return;
        case NameFault::kTooLong:
          out.text(": a name has at most 16 bytes\n");
          return;
        case NameFault::kDotName:
          out.text(
              ": it names a directory on the host, so the file could not be copied back "
              "out under it\n");
          return;
        case NameFault::kControlByte:
        case NameFault::kNone:
          std::snprintf(words, sizeof words, ": it holds the control byte 0x%02X\n",
                        static_cast<unsigned>(refusal.byte));
          out.text(words);
          return;
      }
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

void writeLongNameDropped(const char* from, const char* to, const char* longName, bool dryRun,
                          TextSink& out) {
  out.text("warning: '");
  out.storedName(from);
  out.text(dryRun ? "' would lose its long name '" : "' loses its long name '");
  out.given(longName);
  out.text("' as '");
  out.storedName(to);
  out.text("': a long name belongs to one 8.3 name\n");
}

void writeStampClamped(const char* path, StampRange range, bool dryRun, TextSink& out) {
  if (range == StampRange::kInside) {
    return;
  }
  const bool before = range == StampRange::kBefore;
  out.text("warning: ");
  out.quotedPath(path);
  char words[160];
  std::snprintf(
      words, sizeof words, " was changed %s: it %s stamped %s, the %s a DOS stamp holds\n",
      before ? "before 1980" : "after 2107", dryRun ? "would be" : "is",
      before ? "1980-01-01 00:00:00" : "2107-12-31 23:59:58", before ? "earliest" : "latest");
  out.text(words);
}

void writeFileRefusal(const char* path, const UpdateStatus& status, const char* tail,
                      TextSink& out) {
  char words[96];
  const char* reason = std::strerror(status.error);
  switch (status.what) {
    case UpdateError::kNotRegular:
      out.quotedPath(path);
      out.text(" is not a regular file");
      break;
    case UpdateError::kLinked:
      // A new file renamed into place would take this name only: the other names would go on
      // showing the old bytes, with nothing said.
      out.quotedPath(path);
      std::snprintf(words, sizeof words, " has %d names (hard links)", status.error);
      out.text(words);
      out.text(
          ": a new file in its place would leave the others on the old one; copy it to a "
          "file of its own first");
      break;
    case UpdateError::kNotWritable:
      out.quotedPath(path);
      out.text(" is not writable: ");
      out.text(reason);
      break;
    case UpdateError::kInUse:
      out.quotedPath(path);
      out.text(" is in use by another program; close it there and try again");
      break;
    case UpdateError::kDevice:
      out.quotedPath(path);
      out.text(" is a device name, not a file");
      break;
    case UpdateError::kBusy:
      out.quotedPath(path);
      out.text(" is busy: another program is changing it; try again");
      break;
    default:
      out.text("cannot write ");
      out.quotedPath(path);
      if (status.what == UpdateError::kOwner) {
        out.text(": its owner and group (");
        out.text(status.detail.c_str());
        out.text(") can't be kept");
      } else if (status.what == UpdateError::kAttributes && !status.detail.empty()) {
        out.text(": its extended attribute ");
        quotedGiven(status.detail.c_str(), out);
        out.text(" can't be kept");
      } else if (status.what == UpdateError::kAttributes) {
        out.text(": its extended attributes can't be kept");
      }
      out.text(": ");
      out.text(reason);
      if (status.what == UpdateError::kDirectory) {
        out.text(": the directory it is in must be writable");
      }
      break;
  }
  out.text(tail);
  out.text("\n");
}
