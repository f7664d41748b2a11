// SPDX-License-Identifier: MIT
// d88mv: renames one file on the disk of a D88 image. Only the entry's name changes.
//
//   d88mv [OPTION...] IMAGE OLD NEW
#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filesystem/file_system.h"
#include "host/console_text.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"
#include "tool/command_line.h"
#include "tool/entry_selection.h"
#include "tool/image_writer.h"
#include "tool/name_pattern.h"
#include "view/entry_line.h"
#include "view/fat_entry_line.h"
#include "view/file_system_refusal_text.h"
#include "view/text_sink.h"
#include "view/writer_messages.h"

namespace {

const char* const kProgram = "d88mv";
const char* invokedAs = "d88mv";

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IMAGE OLD NEW";
const char* const kHelp =
    "Rename the file OLD on the disk of a D88 image to NEW, a name not yet on the disk. On a\n"
    "FAT disk OLD and NEW are paths (DIR/FILE): the entry may move to another directory.\n"
    "\n"
    "  -i, --image INDEX      the image of the file to write (needed when it holds several)\n"
    "  -u, --utf8-names       take OLD and NEW as UTF-8 and store NEW in Shift_JIS\n"
    "  -n, --dry-run          show the entry as it would be named, and change nothing\n"
    "      --force            write a write-protected image all the same\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when the file was renamed (with -n: would be), 1 when the command was\n"
    "refused or failed (the image is then as it was).\n";

// Sets `out` to NEW, `word`, as the disk's names are written: its bytes, or converted from UTF-8
// to Shift_JIS. Returns false after a message when it does not convert: a name that can't be
// stored.
bool stored(const char* word, bool convert, std::string* out) {
  *out = word;
  if (!convert) {
    return true;
  }
  if (!utf8ToShiftJis(word, out)) {
    std::fprintf(stderr, "%s: ", kProgram);
    StreamSink message(stderr);
    writeUnconvertibleName(word, message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  WriterOptions writer;
  writer.program = kProgram;
  static const option kOptions[] = {kImageOption, kUtf8NamesOption, kDryRunOption, kForceOption,
                                    kHelpOption,  kVersionOption,   kEndOfOptions};
  const CommandLine line{kProgram, invokedAs, kOperands, kHelp, argc, argv, ":i:unh", kOptions};
  for (int option; (option = nextOption(line)) != -1;) {
    if (!takeWriterOption(option, &writer)) {
      return endOptions(option, line);
    }
  }
  if (argc - optind != 3) {
    return operandsError(line);
  }
  writer.path = argv[optind];
  const bool convert = writer.utf8Names || argumentsAreUtf8();
  std::string from;
  std::string to;
  // On a FAT disk OLD may be a long name with a character Shift_JIS lacks: it is refused for
  // having no Shift_JIS form on the run file system only.
  from = argv[optind + 1];
  const bool oldConverts = !convert || utf8ToShiftJis(argv[optind + 1], &from);
  if (!stored(argv[optind + 2], convert, &to)) {
    return 1;
  }
  ImageWriter image;
  if (!image.begin(writer)) {
    return 1;
  }
  FileSystem& fs = *image.fileSystem();
  if (!oldConverts && !fs.hasDirectories()) {
    reportUnconvertibleName(kProgram, argv[optind + 1]);
    return 1;
  }
  // OLD, and the directory of NEW, may be given by their long names; the edit takes the stored
  // paths. With -u OLD goes as typed, and meets the long names by their characters; on a flat
  // directory it names a character, whichever of its codes the disk has; where names repeat, the
  // file renamed is the one d88extract leaves standing, the last.
  const NameMatching how = convert ? NameMatching::kDecoded : NameMatching::kBytes;
  const std::string oldName = convert ? argv[optind + 1] : from;
  std::int32_t other = -1;
  const std::int32_t old = entryNamed(fs, oldName, how, &other);
  if (other >= 0 && old >= 0) {
    reportAmbiguousName(kProgram, oldName.c_str(), fs, old, other, how);
    return 1;
  }
  if (old < 0 && !oldConverts) {
    std::fprintf(stderr, "%s: ", kProgram);
    StreamSink out(stderr);
    writeNotOnDisk(argv[optind + 1], out);
    return 1;
  }
  if (old >= 0) {
    from = fs.entries()[static_cast<std::size_t>(old)].path;
  }
  // NEW ending in '/' is a directory the entry moves into under its own name, as mv takes it;
  // on a flat directory a '/' is a byte of the name.
  if (fs.hasDirectories() && !to.empty() && to.back() == '/') {
    std::string into = to;
    while (!into.empty() && into.back() == '/') {
      into.pop_back();
    }
    const std::size_t last = from.rfind('/');
    const std::string own = old >= 0 ? fs.entries()[static_cast<std::size_t>(old)].name
                            : last == std::string::npos ? from
                                                        : from.substr(last + 1);
    std::int32_t holder = -1;
    if (!into.empty()) {
      holder = fatEntryNamed(fs, into, &other);
      if (other >= 0 && holder >= 0) {
        reportAmbiguousName(kProgram, into.c_str(), fs, holder, other);
        return 1;
      }
      EditResult refusal;
      refusal.what = holder < 0 ? Refused::kNotFound : Refused::kNotDirectory;
      refusal.path = holder < 0 ? into : fs.entries()[static_cast<std::size_t>(holder)].path;
      if ((holder < 0 || !fs.entries()[static_cast<std::size_t>(holder)].isDirectory()) &&
          old >= 0) {
        refusedEdit(kProgram, image.imageIndex(), refusal);
        return 1;
      }
    }
    to = (holder >= 0 ? fs.entries()[static_cast<std::size_t>(holder)].path + "/" : "") + own;
  }
  const std::size_t slash = fs.hasDirectories() ? to.rfind('/') : std::string::npos;
  if (slash != std::string::npos) {
    const std::int32_t holder = fatEntryNamed(fs, to.substr(0, slash), &other);
    if (other >= 0 && holder >= 0) {
      reportAmbiguousName(kProgram, to.substr(0, slash).c_str(), fs, holder, other);
      return 1;
    }
    if (holder >= 0) {
      to = fs.entries()[static_cast<std::size_t>(holder)].path + to.substr(slash);
    }
  }
  const EditResult renamed = fs.rename(from, to);
  if (!renamed.ok()) {
    std::fprintf(stderr, "%s: ", kProgram);
    StreamSink out(stderr);
    writeRenameRefusal(image.imageIndex(), renamed, argv[optind + 1], argv[optind + 2], out);
    return 1;
  }
  const std::int32_t moved = fatEntryAt(fs, to);
  if (!renamed.droppedLongName.empty()) {
    std::fprintf(stderr, "%s: ", kProgram);
    StreamSink out(stderr);
    writeLongNameDropped(
        from.c_str(),
        moved >= 0 ? fs.entries()[static_cast<std::size_t>(moved)].path.c_str() : to.c_str(),
        renamed.droppedLongName.c_str(), writer.dryRun, out);
  }
  if (writer.dryRun) {
    FileEntry shown;
    shown.path = to;
    printWrittenEntry(moved >= 0 ? fs.entries()[static_cast<std::size_t>(moved)] : shown,
                      moved >= 0, fs.entryBytes(moved), "(would be renamed)");
  }
  return image.finish() ? 0 : 1;
}
