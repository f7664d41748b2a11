// SPDX-License-Identifier: MIT
#include "tool/format_text.h"

#include <cinttypes>
#include <cstdio>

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
      out.text("it does not begin with the signature");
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
      out.text("its ");
      out.text(status.field);
      number(out, " is %" PRId64 ", where ", status.value);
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
  switch (note.kind) {
    case FormatNoteKind::kCommentCut:
      number(out, "%" PRId64 " bytes of its comment are left out of the disk name", note.count);
      break;
    case FormatNoteKind::kDataRate:
      number(out, "%" PRId64 " tracks recorded at 300 kbps: D88 keeps no data rate", note.count);
      break;
    case FormatNoteKind::kControllerBytes:
      number(out,
             "%" PRId64
             " sectors' controller bytes (ST0 to ST2, PDA) have no place in D88 and "
             "are left out",
             note.count);
      break;
    case FormatNoteKind::kRetryData:
      number(out, "%" PRId64 " sectors' further reads are left out (the first read is kept)",
             note.count);
      break;
    case FormatNoteKind::kSpecialReads:
      number(out, "%" PRId64 " special-read records are left out", note.count);
      break;
    case FormatNoteKind::kMarksLost:
      number(out, "%" PRId64 " sectors' status bytes or deleted-data marks can't be kept",
             note.count);
      break;
    case FormatNoteKind::kStatusChanged:
      number(out, "%" PRId64 " status bytes are written as the nearest kind IMD records",
             note.count);
      break;
    case FormatNoteKind::kDriveType:
      number(out, "its drive type 0x%02" PRIX64 " is read as the usual one for its geometry",
             note.count);
      break;
    case FormatNoteKind::kEmptyTracks:
      number(out, "%" PRId64 " tracks present without a sector are written as absent", note.count);
      break;
    case FormatNoteKind::kHeaderSize:
      number(out,
             "its header of %" PRId64
             " bytes, with what it holds past its fields, is not kept "
             "(an FDI file written from it has the usual 4096-byte header)",
             note.count);
      break;
    case FormatNoteKind::kMoreImages:
      number(out, "it holds %" PRId64 " images; the first is read", note.count);
      break;
  }
  if (note.track >= 0) {
    number(out, ", from track %" PRId64, note.track);
  }
}
