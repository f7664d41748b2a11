// SPDX-License-Identifier: MIT
#include "view/file_system_refusal_text.h"

#include <cstdio>
#include <cstring>

#include "filesystem/runs/disk_edit.h"
#include "view/writer_messages.h"

namespace {

void quoted(const std::string& path, TextSink& out) {
  out.text("'");
  out.storedName(path.c_str());
  out.text("'");
}

// Why a name is no 8.3 name, after "it is no 8.3 name: ".
void writeFault(const EditResult& refusal, TextSink& out) {
  char words[96];
  switch (refusal.fault) {
    case ShortNameFault::kEmpty:
      out.text("it has no name before the dot");
      return;
    case ShortNameFault::kBaseTooLong:
      out.text("more than 8 bytes before the dot");
      return;
    case ShortNameFault::kExtensionTooLong:
      out.text("more than 3 bytes after the dot");
      return;
    case ShortNameFault::kTwoDots:
      out.text("more than one dot");
      return;
    case ShortNameFault::kBadCharacter:
      std::snprintf(words, sizeof words, "the byte 0x%02X is in no short name", refusal.character);
      out.text(words);
      return;
    case ShortNameFault::kMixedCase:
      out.text("upper- and lower-case letters in one part, which only a long name keeps");
      return;
    case ShortNameFault::kBrokenDoubleByte:
      out.text("a Shift_JIS lead byte with no byte after it");
      return;
    case ShortNameFault::kReservedName:
      out.text("'.' and '..' name directories");
      return;
    case ShortNameFault::kTooLong:
      out.text("more bytes than the name field holds");
      return;
    case ShortNameFault::kTrailingDotOrSpace:
      out.text("it ends in a dot or a space, which Windows strips");
      return;
    case ShortNameFault::kNone:
      break;
  }
  out.text("it can't be stored");
}

}  // namespace

bool runFileSystemRefusal(const EditResult& refusal, EditRefusal* own) {
  *own = EditRefusal();
  if (refusal.by != FileSystemKind::kRuns) {
    return false;
  }
  own->name = refusal.path;
  switch (refusal.what) {
    case Refused::kUnsoundSector:
      own->what = Refusal::kUnsoundDirectory;
      own->track = refusal.track;
      own->record = refusal.sector;
      return true;
    case Refused::kOtherFormat:
      own->what = Refusal::kOtherFormat;
      own->track = refusal.track;
      own->sectors = refusal.records;
      own->sectorBytes = refusal.recordBytes;
      return true;
    case Refused::kHiddenEntry:
      own->what = Refusal::kHiddenEntries;
      own->record = refusal.slot;
      return true;
    case Refused::kDirectoryFull:
      own->what = Refusal::kDirectoryFull;
      return true;
    case Refused::kDiskFull:
      own->what = Refusal::kDiskFull;
      own->needed = static_cast<std::int32_t>(refusal.needed);
      own->largest = static_cast<std::int32_t>(refusal.free);
      return true;
    case Refused::kNameOnDisk:
      own->what = Refusal::kNameOnDisk;
      return true;
    case Refused::kNamedTwice:
      own->what = Refusal::kSameName;
      return true;
    case Refused::kTooLarge:
      own->what = Refusal::kTooLarge;
      return true;
    case Refused::kBadName:
      own->what = Refusal::kBadName;
      own->byte = refusal.character;
      own->fault = refusal.fault == ShortNameFault::kEmpty          ? NameFault::kEmpty
                   : refusal.fault == ShortNameFault::kTooLong      ? NameFault::kTooLong
                   : refusal.fault == ShortNameFault::kReservedName ? NameFault::kDotName
                                                                    : NameFault::kControlByte;
      return true;
    default:
      return false;
  }
}

void writeEditRefusal(std::int32_t image, const EditResult& refusal, TextSink& out) {
  EditRefusal own;
  if (runFileSystemRefusal(refusal, &own)) {
    writeRefusal(image, own, out);
    return;
  }
  char words[160];
  switch (refusal.what) {
    case Refused::kNone:
      return;
    case Refused::kNotFound:
      out.text("no file or directory on the disk is named ");
      quoted(refusal.path, out);
      break;
    case Refused::kNotDirectory:
      quoted(refusal.path, out);
      out.text(" is a file, not a directory");
      break;
    case Refused::kIsDirectory:
      quoted(refusal.path, out);
      out.text(" is a directory");
      break;
    case Refused::kNameOnDisk:
      quoted(refusal.path, out);
      out.text(" is already on the disk");
      break;
    case Refused::kBadName:
      out.text("cannot store the name ");
      quoted(refusal.path, out);
      out.text(": it is no 8.3 name: ");
      writeFault(refusal, out);
      break;
    case Refused::kDirectoryFull:
      // Only the root can't grow; its path is empty, and "'/'" named no directory a user knows.
      if (refusal.path.empty()) {
        out.text("the root directory is full");
      } else {
        out.text("the directory ");
        quoted(refusal.path, out);
        out.text(" is full");
      }
      break;
    case Refused::kDiskFull:
      std::snprintf(words, sizeof words, "the disk is full: it needs %lld cluster%s, %lld %s free",
                    static_cast<long long>(refusal.needed), refusal.needed == 1 ? "" : "s",
                    static_cast<long long>(refusal.free), refusal.free == 1 ? "is" : "are");
      out.text(words);
      break;
    case Refused::kNotEmpty:
      out.text("the directory ");
      quoted(refusal.path, out);
      out.text(" is not empty");
      break;
    case Refused::kIntoItself:
      quoted(refusal.path, out);
      out.text(" would move into itself");
      break;
    case Refused::kDamaged:
      quoted(refusal.path, out);
      out.text(
          " is damaged (its chain loops, shares clusters or can't be read); d88info -c says "
          "more");
      break;
    case Refused::kFatsDiffer:
      out.text("the FAT copies differ, and no edit can know which to keep; d88info -c says more");
      break;
    case Refused::kUnsoundSector:
      if (refusal.track >= 0) {
        std::snprintf(words, sizeof words,
                      "image %d: sector %d of track %d must be written, but it is no sound record",
                      image, refusal.sector, refusal.track);
      } else {
        std::snprintf(words, sizeof words,
                      "image %d: logical sector %d must be written, but it is no sound record",
                      image, refusal.sector);
      }
      out.text(words);
      break;
    case Refused::kTooLarge:
      quoted(refusal.path, out);
      out.text(" is larger than the disk can hold");
      break;
    case Refused::kWriteFailed:
      std::snprintf(words, sizeof words, "image %d: logical sector %d can't be written: %s", image,
                    refusal.sector, std::strerror(refusal.error));
      out.text(words);
      break;
    case Refused::kNoDirectories:
      quoted(refusal.path, out);
      out.text(" can't be made: the disk's file system has no directories");
      break;
    case Refused::kOtherFormat:
      std::snprintf(words, sizeof words,
                    "image %d: track %d holds %d records of %d bytes, not the run file system's "
                    "16 of 256",
                    image, refusal.track, refusal.records, refusal.recordBytes);
      out.text(words);
      break;
    case Refused::kHiddenEntry:
      std::snprintf(words, sizeof words,
                    "image %d: directory slot %d is in use after the slot that ends the directory",
                    image, refusal.slot);
      out.text(words);
      break;
    case Refused::kNamedTwice:
      out.text("two files would have the stored name ");
      quoted(refusal.path, out);
      break;
  }
  out.text("; the image is as it was\n");
}

void writeRenameRefusal(std::int32_t image, const EditResult& refusal, const char* givenOld,
                        const char* givenNew, TextSink& out) {
  if (refusal.by == FileSystemKind::kRuns && refusal.what == Refused::kNotFound) {
    writeNotOnDisk(givenOld, out);
  } else if (refusal.by == FileSystemKind::kRuns && refusal.what == Refused::kNameOnDisk) {
    writeNameTaken(givenNew, out);
  } else {
    writeEditRefusal(image, refusal, out);
  }
}
