// SPDX-License-Identifier: MIT
// d88cp: copies files out of any disk image of a D88 file, with the options archive tools have:
// which image, which files, into which directory, whether to replace, the disk's dates, readable
// names. It writes through the same code as d88extract, so the files are byte for byte the same.
//
//   d88cp [OPTION...] IMAGE [NAME...]
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filesystem/disk_image_access.h"
#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/host_directory.h"
#include "host/host_file.h"
#include "host/host_path.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"
#include "tool/command_line.h"
#include "tool/extract.h"
#include "tool/image_input.h"
#include "tool/name_pattern.h"
#include "tool/tree_copy.h"
#include "view/file_system_choice.h"

namespace {

const char* const kProgram = "d88cp";
const char* invokedAs = "d88cp";

// d88cp takes at most this many NAMEs.
constexpr int kMaxNames = 4096;

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IMAGE [NAME...]";
const char* const kHelp =
    "Copy files out of a disk image of a D88 file: all of them, or those whose names match a\n"
    "NAME (exactly, or as a shell wildcard pattern such as '*.BAS'). On a FAT disk a NAME\n"
    "matches paths (DIR/FILE), a directory brings all it holds, and the tree is made.\n"
    "\n"
    "  -i, --image INDEX      the image of the file to copy from (default 0)\n"
    "  -F, --fs runs|fat      the file system to take: runs or fat (default: as found)\n"
    "  -C, --directory DIR    write into DIR, made (with its parents) when missing\n"
    "  -n, --dry-run          list what would be written, and write nothing\n"
    "  -k, --keep             never replace an existing file\n"
    "  -p, --dates            give each file the date of its date stamp\n"
    "  -u, --utf8-names       name files in UTF-8, converted from the disk's Shift_JIS,\n"
    "                         and take each NAME as UTF-8\n"
    "  -q, --quiet            no listing\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when every file chosen was written whole, 1 otherwise.\n";

// Sets `patterns` to the `count` NAME arguments at `names`, converted from UTF-8 when `utf8`
// is set. Returns the first that does not convert, or null.
const char* takeNames(char** names, int count, bool utf8, std::vector<std::string>* patterns) {
  patterns->assign(names, names + count);
  const char* unconverted = nullptr;
  for (int k = 0; k < count && utf8; ++k) {
    if (!utf8ToShiftJis(names[k], &(*patterns)[static_cast<std::size_t>(k)])) {
      unconverted = unconverted != nullptr ? unconverted : names[k];
    }
  }
  return unconverted;
}

// Says that the NAME `name` has no Shift_JIS form, which every name of the run file system has.
int unconvertibleName(const char* name) {
  std::fprintf(stderr, "%s: cannot convert '", kProgram);
  printEscaped(stderr, name);
  std::fputs("' from UTF-8 to Shift_JIS\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  CopyOptions options;
  options.program = kProgram;
  const char* indexText = nullptr;
  const char* target = nullptr;
  static const option kOptions[] = {kImageOption,
                                    {"directory", required_argument, nullptr, 'C'},
                                    kDryRunOption,
                                    {"keep", no_argument, nullptr, 'k'},
                                    {"dates", no_argument, nullptr, 'p'},
                                    kUtf8NamesOption,
                                    {"quiet", no_argument, nullptr, 'q'},
                                    kHelpOption,
                                    kVersionOption,
                                    kFileSystemOption,
                                    kEndOfOptions};
  FileSystemWanted wanted = FileSystemWanted::kFound;
  const CommandLine line{kProgram, invokedAs, kOperands,       kHelp,
                         argc,     argv,      ":i:C:nkpuqF:h", kOptions};
  for (int option; (option = nextOption(line)) != -1;) {
    switch (option) {
      case 'i':
        indexText = optarg;
        break;
      case 'C':
        target = optarg;
        break;
      case 'n':
        options.dryRun = true;
        break;
      case 'k':
        options.keep = true;
        break;
      case 'p':
        options.dates = true;
        break;
      case 'u':
        options.utf8Names = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'F':
        if (!takeFileSystemName(kProgram, optarg, &wanted)) {
          return 1;
        }
        break;
      default:
        return endOptions(option, line);
    }
  }
  if (optind >= argc) {
    return operandsError(line);
  }
  const char* path = argv[optind];
  const int firstName = optind + 1;
  if (argc - firstName > kMaxNames) {
    std::fprintf(stderr, "%s: too many names: give at most %d\n", kProgram, kMaxNames);
    return 1;
  }
  if (target != nullptr && *target == 0) {
    return usageError(kProgram, "the directory given with -C is empty");
  }
  // The disk's names are Shift_JIS, and so must be what is matched against them; where the
  // command line comes as Unicode, the NAMEs always are UTF-8, and name characters.
  const bool utf8 = options.utf8Names || argumentsAreUtf8();
  std::vector<std::string> patterns;
  // A FAT disk's long names may hold characters Shift_JIS lacks: a NAME without a Shift_JIS form
  // may still name one of them, and is refused on the run file system only.
  const char* unconverted = takeNames(argv + firstName, argc - firstName, utf8, &patterns);

  std::int32_t index = 0;
  // A file of another format is read as the D88 file it converts to, in memory.
  static ImageInput input;
  if (!openImageInput(kProgram, toolImage, path, false, &input) ||
      (input.format != nullptr ? !chooseConvertedImage(kProgram, indexText, &index)
                               : !chooseImage(kProgram, toolImage, path, indexText, &index))) {
    return 1;
  }
  recordFilesInUse(path);
  if (!selectChosenImage(kProgram, toolImage, index, path)) {
    return 1;
  }
  toolImage.setSectorRange(kFirstSector, kLastSector);
  DiskImageAccess access(toolImage);
  const FileSystemChoice choice = chooseFileSystem(access, wanted);
  if (choice.kind == FileSystemKind::kNone) {
    std::fprintf(stderr, "%s: image %d holds %s: %s\n", kProgram, index,
                 choice.fatAsked ? "no FAT file system" : "no file system this program knows",
                 noFileSystemReason(choice));
    return 1;
  }
  ChosenFileSystem chosenFs(access, choice);
  FileSystem& fs = *chosenFs.get();
  // A flat directory's names are only Shift_JIS bytes: a NAME without a Shift_JIS form names none.
  if (!fs.hasDirectories() && unconverted != nullptr) {
    return unconvertibleName(unconverted);
  }
  if (!directoryCopyable(fs, kProgram, index)) {
    return 1;
  }

  // The files are written into the directory held open, and the current directory never changes.
  static HostDirectory targetDirectory;
  if (target != nullptr) {
    options.target = &targetDirectory;
    if (options.dryRun) {
      // Nothing is made; what is already there is what the files would meet, and what would
      // stop the directory from being made or entered stops the dry run as it would the real one.
      options.inTarget = isDirectory(target);
      if (!makeDirectories(target, true) || (options.inTarget && !targetDirectory.open(target))) {
        std::fprintf(stderr, "%s: cannot make or enter the directory '%s': %s\n", kProgram, target,
                     std::strerror(errno));
        return 1;
      }
    } else if (!makeDirectories(target, false) || !targetDirectory.open(target)) {
      std::fprintf(stderr, "%s: cannot make or enter the directory '%s': %s\n", kProgram, target,
                   std::strerror(errno));
      return 1;
    }
  }

  const NameMatching how = utf8 ? NameMatching::kDecoded : NameMatching::kBytes;
  std::vector<bool> found;
  // With -u a tree with directories (FAT) takes the NAMEs as typed, and meets its long names by
  // their characters; the run file system's names are Shift_JIS bytes, so its NAMEs are converted.
  const std::vector<std::string> typed(argv + firstName, argv + argc);
  bool copied =
      copyTree(fs, utf8 && fs.hasDirectories() ? typed : patterns, how, options, target, &found);
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    if (!found[k]) {
      reportUnmatchedName(kProgram, argv[firstName + static_cast<int>(k)]);
      copied = false;
    }
  }
  copied = finishListing(kProgram) && copied;
  return copied ? 0 : 1;
}
