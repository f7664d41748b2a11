// SPDX-License-Identifier: MIT
// d88rm: removes files from the disk of a D88 image by name or pattern. The entries after each
// removed one move up, since a mode byte of 0 would end the directory there; the sectors keep
// their bytes.
//
//   d88rm [OPTION...] IMAGE NAME...
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filesystem/file_system.h"
#include "host/console_text.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"
#include "tool/command_line.h"
#include "tool/entry_removal.h"
#include "tool/entry_selection.h"
#include "tool/image_writer.h"
#include "tool/name_pattern.h"

namespace {

const char* const kProgram = "d88rm";
const char* invokedAs = "d88rm";

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IMAGE NAME...";
const char* const kHelp =
    "Remove the files whose names match a NAME (exactly, or as a shell wildcard pattern such\n"
    "as '*.BAS') from the disk of a D88 image; on a FAT disk a NAME matches paths (DIR/FILE).\n"
    "Nothing is changed unless every NAME matches.\n"
    "\n"
    "  -i, --image INDEX      the image of the file to write (needed when it holds several)\n"
    "  -n, --dry-run          list the files that would be removed, and change nothing\n"
    "  -f, --ignore-missing   a NAME that matches nothing is no error\n"
    "  -u, --utf8-names       take each NAME as UTF-8, matched by the characters the disk's\n"
    "                         Shift_JIS names decode to\n"
    "      --recursive        on a FAT disk: remove a directory with all it holds\n"
    "      --force            write a write-protected image all the same\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when the files were removed (with -n: would be), 1 when the command was\n"
    "refused or failed (the image is then as it was).\n";

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  WriterOptions writer;
  writer.program = kProgram;
  bool missingOk = false;
  bool recursive = false;
  static const option kOptions[] = {kImageOption,
                                    kDryRunOption,
                                    {"ignore-missing", no_argument, nullptr, 'f'},
                                    kUtf8NamesOption,
                                    kForceOption,
                                    kHelpOption,
                                    kVersionOption,
                                    {"recursive", no_argument, nullptr, kRecursiveCode},
                                    kEndOfOptions};
  const CommandLine line{kProgram, invokedAs, kOperands, kHelp, argc, argv, ":i:nfuh", kOptions};
  for (int option; (option = nextOption(line)) != -1;) {
    switch (option) {
      case 'f':
        missingOk = true;
        break;
      case kRecursiveCode:
        recursive = true;
        break;
      default:
        if (!takeWriterOption(option, &writer)) {
          return endOptions(option, line);
        }
    }
  }
  if (argc - optind < 2) {
    return operandsError(line);
  }
  writer.path = argv[optind];
  // The disk's names are Shift_JIS, and so must be what is matched against them; where the
  // command line comes as Unicode, the NAMEs always are UTF-8, and name characters.
  const bool convert = writer.utf8Names || argumentsAreUtf8();
  const int count = argc - optind - 1;
  // With -u the NAMEs go as typed, and meet the long names by their characters.
  const std::vector<std::string> names(argv + optind + 1, argv + argc);
  // A FAT disk's long names may hold characters Shift_JIS lacks: a NAME without a Shift_JIS form
  // may still name one of them, and is refused on the run file system only.
  const char* unconverted = nullptr;
  for (int k = 0; k < count && convert && unconverted == nullptr; ++k) {
    const char* word = argv[optind + 1 + k];
    std::string sjis;
    if (!utf8ToShiftJis(word, &sjis)) {
      unconverted = word;
    }
  }

  ImageWriter image;
  if (!image.begin(writer)) {
    return 1;
  }
  FileSystem& fs = *image.fileSystem();
  if (recursive && !fs.hasDirectories()) {
    return usageError(kProgram,
                      "the run file system has no directories: --recursive is for FAT disks");
  }
  if (unconverted != nullptr && !fs.hasDirectories()) {
    reportUnconvertibleName(kProgram, unconverted);
    return 1;
  }
  const NameMatching how = convert ? NameMatching::kDecoded : NameMatching::kBytes;
  std::vector<bool> found;
  std::int32_t ambiguous = -1;
  std::int32_t byStored = -1;
  std::int32_t byLong = -1;
  const std::vector<bool> chosen =
      selectEntries(fs, names, how, &found, &ambiguous, &byStored, &byLong);
  if (ambiguous >= 0) {
    reportAmbiguousName(kProgram, names[static_cast<std::size_t>(ambiguous)].c_str(), fs, byStored,
                        byLong, how);
    return 1;
  }
  bool unmatched = false;
  for (int k = 0; k < count; ++k) {
    if (found[static_cast<std::size_t>(k)] || missingOk) {
      continue;
    }
    reportUnmatchedName(kProgram, argv[optind + 1 + k]);
    unmatched = true;
    // On a flat directory d88rm has always named every NAME that matched nothing; on a disk
    // with directories, the first.
    if (fs.hasDirectories()) {
      break;
    }
  }
  if (unmatched) {
    return 1;
  }
  if (!removeEntries(fs, image.imageIndex(), chosen, recursive, writer.dryRun, kProgram)) {
    return 1;
  }
  return image.finish() ? 0 : 1;
}
