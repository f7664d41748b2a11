// SPDX-License-Identifier: MIT
#include "view/file_system_finding_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void say(TextSink& out, const char* format, ...) {
  char line[256];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  out.text(line);
}

long long asLong(std::int64_t value) {
  return static_cast<long long>(value);
}

// "'PATH'", the disk's bytes shown as the sink shows stored names.
void quoted(const std::string& path, TextSink& out) {
  out.text("'");
  out.storedName(path.c_str());
  out.text("'");
}

// FAT copy `copy` (0 the first) as an ordinal: "second"; past the few a disk has, "copy N + 1".
std::string copyName(std::int64_t copy) {
  const char* const kOrdinals[] = {"first", "second", "third", "fourth"};
  if (copy >= 0 && copy < 4) {
    return kOrdinals[copy];
  }
  return "copy " + std::to_string(copy + 1) + " of the";
}

const char* fieldName(BootField field) {
  switch (field) {
    case BootField::kMediaByte:
      return "media byte";
    case BootField::kSectorsPerTrack:
      return "sectors a track";
    case BootField::kHeads:
      return "heads";
    case BootField::kFatSectors:
      return "sectors a FAT";
    case BootField::kTotalSectors:
      return "total of sectors";
    case BootField::kNone:
      break;
  }
  return "a field";
}

}  // namespace

void writeFileSystemFinding(std::int32_t image, const CheckFinding& f, TextSink& out) {
  say(out, "image %d: ", image);
  switch (f.problem) {
    case Problem::kFatCopiesDiffer:
      say(out, "the %s FAT differs from the first, first at cluster %d's entry",
          copyName(f.value).c_str(), f.cluster);
      return;
    case Problem::kFatSectorFromCopy:
      say(out,
          "logical sector %d of the first FAT can't be read: its entries are read from the %s FAT",
          f.sector, copyName(f.value).c_str());
      return;
    case Problem::kLostClusters:
      say(out, "%lld %s in use in no chain, the first cluster %d", asLong(f.value),
          f.value == 1 ? "cluster is" : "clusters are", f.cluster);
      return;
    case Problem::kSharedClusters:
      quoted(f.path, out);
      out.text(" and ");
      quoted(f.other, out);
      say(out, " both hold cluster %d", f.cluster);
      return;
    case Problem::kChainLoops:
      quoted(f.path, out);
      say(out, ": its chain comes back to cluster %d", f.cluster);
      return;
    case Problem::kChainLeavesData:
      quoted(f.path, out);
      say(out, ": its chain goes from cluster %d to %lld, outside the data area", f.cluster,
          asLong(f.value));
      return;
    case Problem::kChainBroken:
      quoted(f.path, out);
      say(out, ": its chain goes from cluster %d to free cluster %lld", f.cluster, asLong(f.value));
      return;
    case Problem::kChainBadCluster:
      quoted(f.path, out);
      say(out, ": its chain goes from cluster %d to one marked bad", f.cluster);
      return;
    case Problem::kSizeMismatch:
      quoted(f.path, out);
      say(out, ": its chain has %lld cluster%s, its size needs %lld", asLong(f.value),
          f.value == 1 ? "" : "s", asLong(f.expected));
      return;
    case Problem::kBadDotEntry:
      out.text("directory ");
      quoted(f.path, out);
      say(out, ": its '%s' entry is missing or wrong", f.value == 0 ? "." : "..");
      return;
    case Problem::kDirectorySize:
      out.text("directory ");
      quoted(f.path, out);
      say(out, ": its entry says a size of %lld; a directory's is 0", asLong(f.value));
      return;
    case Problem::kBootFieldDiffers:
      // A media byte is a byte, shown in hex as everywhere else.
      if (f.field == BootField::kMediaByte) {
        say(out, "the boot sector's media byte says %02llX, the disk %02llX", asLong(f.value),
            asLong(f.expected));
      } else {
        say(out, "the boot sector's %s says %lld, the disk %lld", fieldName(f.field),
            asLong(f.value), asLong(f.expected));
      }
      return;
    case Problem::kUnreadableSector:
      if (f.track >= 0) {
        say(out, "sector %d of track %d, of the directory, can't be read", f.sector, f.track);
      } else {
        say(out, "logical sector %d of the FATs or the root directory can't be read", f.sector);
      }
      return;
    case Problem::kEntryPastEnd:
      say(out,
          "directory slot %lld is in use after slot %lld, which ends the directory: no "
          "extraction lists it, and the writers refuse the disk",
          asLong(f.value), asLong(f.expected));
      return;
    case Problem::kRunBroken:
      quoted(f.path, out);
      say(out, ": its run breaks off after %lld of its %lld bytes", asLong(f.value),
          asLong(f.expected));
      return;
    case Problem::kOrphanLongName:
      if (f.path.empty()) {
        out.text("the root directory");
      } else {
        out.text("directory ");
        quoted(f.path, out);
      }
      say(out, ": %lld long-name part%s from slot %lld belong%s to no entry", asLong(f.value),
          f.value == 1 ? "" : "s", asLong(f.expected), f.value == 1 ? "s" : "");
      return;
    case Problem::kDuplicateName:
      quoted(f.path, out);
      out.text(": an earlier entry of its directory has the same 8.3 name (d88cp writes each)");
      return;
    case Problem::kBadLongName:
      quoted(f.path, out);
      if (f.fault == ShortNameFault::kReservedName) {
        out.text(": its long name is '");
        out.given(f.other.c_str());
        out.text("', a name only a directory's own first two entries have");
        return;
      }
      out.text(": its long name '");
      out.given(f.other.c_str());
      if (f.fault == ShortNameFault::kEmpty) {
        out.text("' is only spaces, which Windows strips from a name's end, leaving none");
        return;
      }
      if (f.fault == ShortNameFault::kTrailingDotOrSpace) {
        say(out, "' ends in '%c', which Windows strips from a name's end",
            static_cast<char>(f.value));
        return;
      }
      if (f.value < 0x20 || f.value == 0x7F) {
        say(out, "' holds the control character 0x%02llX", asLong(f.value));
      } else {
        say(out, "' holds '%c', which Windows refuses in a name", static_cast<char>(f.value));
      }
      return;
    case Problem::kLongNameTaken:
      quoted(f.path, out);
      out.text(f.value == 1 ? ": its long name is also the long name of "
                            : ": its long name is also the 8.3 name of ");
      quoted(f.other, out);
      out.text(" (letters of either case alike): that name finds only one of the two");
      return;
    case Problem::kBadShortName:
      quoted(f.path, out);
      if (f.fault == ShortNameFault::kReservedName) {
        out.text(": a name only a directory's own first two entries have");
      } else if (f.fault == ShortNameFault::kEmpty) {
        out.text(": its 8.3 name begins with a space");
      } else if (f.value >= 'a' && f.value <= 'z') {
        say(out, ": its 8.3 name holds the lower-case letter '%c'; DOS stores them upper case",
            static_cast<char>(f.value));
      } else {
        say(out, ": its 8.3 name holds the byte 0x%02llX, which DOS refuses in a name",
            asLong(f.value));
      }
      return;
  }
}

void writeFileFate(const FileRead& read, TextSink& out) {
  switch (read.fate) {
    case FileFate::kOk:
      out.text("ok");
      return;
    case FileFate::kEmpty:
      out.text("empty");
      return;
    case FileFate::kShort:
      say(out, "short %lld", asLong(read.bytes));
      return;
    case FileFate::kUnreadable:
      out.text("unreadable");
      return;
    case FileFate::kReadError:
      out.text("read error: ");
      out.text(std::strerror(read.error));
      return;
    case FileFate::kShared:
      out.text("shares clusters with ");
      quoted(read.other, out);
      return;
    case FileFate::kLoops:
      say(out, "its chain loops after %lld byte%s", asLong(read.bytes), read.bytes == 1 ? "" : "s");
      return;
  }
}

void writeDirectoryFate(const FileRead& read, TextSink& out) {
  switch (read.fate) {
    case FileFate::kShort:
      say(out, "damaged directory: what it holds past byte %lld can't be known",
          asLong(read.bytes));
      return;
    case FileFate::kUnreadable:
      out.text("unreadable directory: what it holds can't be known");
      return;
    case FileFate::kReadError:
      out.text("directory read error: ");
      out.text(std::strerror(read.error));
      out.text(": what it holds can't be known");
      return;
    case FileFate::kOk:
    case FileFate::kEmpty:
    case FileFate::kShared:
    case FileFate::kLoops:
      out.text("directory");
      return;
  }
}

bool readWhole(const FileRead& read) {
  return read.fate == FileFate::kOk || read.fate == FileFate::kEmpty;
}
