// SPDX-License-Identifier: MIT
#include "view/format_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

void number(TextSink& out, const char* format, std::int64_t value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  out.text(text);
}

// " at offset N" where the status names one place of the file.
void offsetOf(const d88::FormatStatus& status, TextSink& out) {
  if (status.offset >= 0) {
    number(out, " at offset %" PRId64, status.offset);
  }
}

// The ways a disk breaks a regular geometry (rawFromModel's fields) that carry no numbers worth
// saying, in words of their own.
struct PlainBreak {
  const char* field;
  const char* words;
};
const PlainBreak kPlainBreaks[] = {
    {"tracks", "it has no tracks"},
    {"track absent", "it is absent, but a track after it is present"},
    {"ID", "its C and H are not the track's"},
    {"duplicate ID", "its ID is another sector's of the track"},
    {"data cut", "its data runs past the end of the image"},
};

// "N WORD", the word as singular or plural as N asks.
void counted(TextSink& out, std::int64_t n, const char* one, const char* more) {
  number(out, "%" PRId64 " ", n);
  out.text(n == 1 ? one : more);
}

}  // namespace

void writeFormatFault(const d88::FormatStatus& status, const d88::ImageFormat& format,
                      TextSink& out) {
  using d88::FormatFault;
  if (status.track >= 0) {
    number(out, "track %" PRId64, status.track);
    if (status.sector >= 0) {
      number(out, " sector %" PRId64, status.sector);
    }
    out.text(": ");
  }
  switch (status.fault) {
    case FormatFault::kTooShort:
      out.text("the file ends inside its ");
      out.text(status.field);
      offsetOf(status, out);
      number(out, " (%" PRId64 " bytes due)", status.expected);
      return;
    case FormatFault::kSignature:
      out.text("the bytes are not its signature");
      offsetOf(status, out);
      return;
    case FormatFault::kBadValue:
      out.text("its ");
      out.text(status.field);
      offsetOf(status, out);
      number(out, " is %" PRId64 ", which ", status.value);
      out.text(format.name);
      out.text(" does not allow");
      return;
    case FormatFault::kMismatch:
      out.text("its ");
      out.text(status.field);
      offsetOf(status, out);
      number(out, " is %" PRId64, status.value);
      number(out, ", where the other fields and the file's size give %" PRId64, status.expected);
      return;
    case FormatFault::kOutside:
      out.text("its ");
      out.text(status.field);
      offsetOf(status, out);
      number(out, " points at %" PRId64, status.value);
      number(out, ", outside the file's %" PRId64 " bytes", status.expected);
      return;
    case FormatFault::kTooLarge:
      out.text("its ");
      out.text(status.field);
      offsetOf(status, out);
      number(out, " asks for %" PRId64, status.value);
      number(out, ", more than the %" PRId64 " taken", status.expected);
      return;
    case FormatFault::kCannotHold:
      for (const PlainBreak& plain : kPlainBreaks) {
        if (std::strcmp(status.field, plain.field) == 0) {
          out.text(plain.words);
          out.text(" (");
          out.text(format.name);
          out.text(" holds a regular disk only)");
          return;
        }
      }
      out.text(status.field);
      number(out, " %" PRId64 ", where ", status.value);
      out.text(format.name);
      number(out, " takes %" PRId64, status.expected);
      return;
    case FormatFault::kReadOnly:
      out.text(format.name);
      out.text(" files are read, never written");
      return;
    case FormatFault::kNone:
      return;
  }
}

void writeFormatNote(const d88::FormatNote& note, TextSink& out) {
  using d88::FormatNoteKind;
  const std::int64_t n = note.count;
  switch (note.kind) {
    case FormatNoteKind::kCommentCut:
      counted(out, n, "byte", "bytes");
      out.text(" of its comment left out of the disk name");
      break;
    case FormatNoteKind::kDataRate:
      counted(out, n, "track", "tracks");
      out.text(" recorded at 300 kbps: D88 keeps no data rate");
      break;
    case FormatNoteKind::kControllerBytes:
      counted(out, n, "sector's", "sectors'");
      out.text(" controller bytes (ST0 to ST2, PDA) have no place in D88 and are left out");
      break;
    case FormatNoteKind::kRetryData:
      counted(out, n, "sector's", "sectors'");
      out.text(" further reads left out (the first read is kept)");
      break;
    case FormatNoteKind::kSpecialReads:
      counted(out, n, "special-read record", "special-read records");
      out.text(" left out");
      break;
    case FormatNoteKind::kMarksLost:
      counted(out, n, "sector's", "sectors'");
      out.text(" status byte or deleted-data mark can't be kept");
      break;
    case FormatNoteKind::kStatusChanged:
      counted(out, n, "status byte", "status bytes");
      out.text(" written as the nearest kind IMD records");
      break;
    case FormatNoteKind::kDriveType:
      number(out, "its drive type 0x%02" PRIX64 " is read as the usual one for its geometry", n);
      break;
    case FormatNoteKind::kEmptyTracks:
      counted(out, n, "track", "tracks");
      out.text(" present without a sector written as absent");
      break;
    case FormatNoteKind::kHeaderSize:
      number(out,
             "its header of %" PRId64
             " bytes, with what it holds past its fields, is not kept "
             "(an FDI file written from it has the usual 4096-byte header)",
             n);
      break;
    case FormatNoteKind::kMoreImages:
      number(out, "it holds %" PRId64 " images; the first is read", n);
      break;
    case FormatNoteKind::kNameLost:
      out.text("its disk name '");
      out.diskName(note.name.c_str());
      out.text("' has no place in ");
      out.text(note.format);
      out.text(" and is left out");
      break;
    case FormatNoteKind::kProtectLost:
      out.text("its write-protect flag has no place in ");
      out.text(note.format);
      out.text(" and is left out");
      break;
  }
  if (note.track >= 0) {
    number(out, ", from track %" PRId64, note.track);
  }
}
