// SPDX-License-Identifier: MIT
// d88format: makes a new D88 file holding one blank disk formatted for the run file system or
// FAT12 (tool/blank_disk), ready for d88put.
//
//   d88format [OPTION...] IMAGE
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/console_text.h"
#include "host/image_update.h"
#include "host/output_file.h"
#include "tool/blank_disk.h"
#include "tool/command_line.h"
#include "tool/image_writer.h"
#include "view/text_sink.h"

namespace {

const char* const kProgram = "d88format";
const char* invokedAs = "d88format";

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IMAGE";
const char* const kHelp =
    "Make the D88 file IMAGE with one blank disk: for the run file system 16 sectors of 256\n"
    "bytes a track, an empty directory in track 1, every other sector filled with 0xE5; for\n"
    "FAT12 MS-DOS's layout of the disk type.\n"
    "\n"
    "  -t, --type TYPE        the disk: 2D, 40 cylinders (the default), or 2DD, 80 cylinders,\n"
    "                         of the run file system or FAT; 2HD (1024 x 8 x 77), 2DD9\n"
    "                         (512 x 9 x 80) or 1.44 (512 x 18 x 80), of FAT\n"
    "  -F, --fs runs|fat      the file system (default: 2D and 2DD runs, the others fat;\n"
    "                         with -F fat the default type is 2HD)\n"
    "  -L, --label NAME       the disk name, at most 16 bytes (--name is the same)\n"
    "  -u, --utf8-names       take NAME as UTF-8 and store it in Shift_JIS\n"
    "  -w, --write-protect    set the write-protect byte (--protect is the same)\n"
    "  -f, --force            replace an existing file\n"
    "  -n, --dry-run          say what would be written, and write nothing\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when the file was made (with -n: would be), 1 otherwise (an existing file\n"
    "is then as it was).\n";

// "d88format: BEFORE'PATH'AFTER" on standard error, the path as the system's messages show one.
void aboutPath(const char* path, const char* before, const char* after) {
  std::fprintf(stderr, "%s: %s", kProgram, before);
  printQuotedPath(stderr, path);
  std::fputs(after, stderr);
}

// The dry run: what the real run would refuse before writing is refused alike, with the same
// status; otherwise the file that would be written is described on standard output.
int describe(const char* path, DiskType type, const BlankFormat& format, const std::string& name,
             bool protect, bool replace, std::size_t size) {
  OutputOptions options;
  options.replace = replace;
  const OutputResult check = checkOutputFile(path, options);
  switch (check.status) {
    case OutputStatus::kWritten:
      break;
    case OutputStatus::kExists:
      aboutPath(path, "", " exists; -f replaces it\n");
      return 1;
    case OutputStatus::kRefused:
      // In the words the real run's refusal of such a file has.
      printFileRefusal(kProgram, path, check.why, "");
      return 1;
    case OutputStatus::kDevice:
      printFileRefusal(kProgram, path, UpdateStatus(UpdateError::kDevice, 0), "");
      return 1;
    case OutputStatus::kInUse:
      printFileRefusal(kProgram, path, UpdateStatus(UpdateError::kInUse, EBUSY), "");
      return 1;
    case OutputStatus::kProtected:
    case OutputStatus::kFailed:
      aboutPath(path, "cannot write ", ": ");
      std::fprintf(stderr, "%s\n", std::strerror(check.error != 0 ? check.error : EIO));
      return 1;
  }
  std::printf("would write '%s': %zu bytes, one %s disk of %d tracks, ", path, size,
              diskTypeName(type), blankTracks(type));
  std::fputs(format.described, stdout);
  if (name.empty()) {
    std::fputs("no disk name", stdout);
  } else {
    std::fputs("disk name '", stdout);
    printStoredName(stdout, name.c_str());
    std::fputc('\'', stdout);
  }
  std::puts(protect ? ", write-protected" : "");
  return finishListing(kProgram) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  DiskType type = DiskType::k2D;
  bool typeGiven = false;
  FileSystemWanted wanted = FileSystemWanted::kFound;
  const char* nameText = nullptr;
  bool utf8 = false;
  bool protect = false;
  bool replace = false;
  bool dryRun = false;
  static const option kOptions[] = {{"type", required_argument, nullptr, 't'},
                                    {"label", required_argument, nullptr, 'L'},
                                    {"name", required_argument, nullptr, 'L'},
                                    kUtf8NamesOption,
                                    {"write-protect", no_argument, nullptr, 'w'},
                                    {"protect", no_argument, nullptr, 'w'},
                                    kReplaceOption,
                                    kDryRunOption,
                                    kHelpOption,
                                    kVersionOption,
                                    kFileSystemOption,
                                    kEndOfOptions};
  const CommandLine line{kProgram, invokedAs, kOperands,      kHelp,
                         argc,     argv,      ":t:L:uwfnF:h", kOptions};
  for (int option; (option = nextOption(line)) != -1;) {
    switch (option) {
      case 't':
        if (!parseDiskType(optarg, &type)) {
          return usageError(kProgram, "unknown disk type '%s': give 2D, 2DD, 2HD, 2DD9 or 1.44",
                            optarg);
        }
        typeGiven = true;
        break;
      case 'F':
        if (!takeFileSystemName(kProgram, optarg, &wanted)) {
          return 1;
        }
        break;
      case 'L':
        nameText = optarg;
        break;
      case 'u':
        utf8 = true;
        break;
      case 'w':
        protect = true;
        break;
      case 'f':
        replace = true;
        break;
      case 'n':
        dryRun = true;
        break;
      default:
        return endOptions(option, line);
    }
  }
  if (argc - optind != 1) {
    return operandsError(line);
  }
  std::string name;
  // With -u the name typed in UTF-8 is shown so too.
  showStoredNamesInUtf8(utf8);
  if (nameText != nullptr && !takeDiskName(kProgram, nameText, utf8, &name)) {
    return 1;
  }
  if (!typeGiven) {
    type = namedBlankFormat(wanted).defaultType;
  }
  const BlankFormat* format = blankFormat(type, wanted);
  if (format == nullptr) {
    const BlankFormat& named = namedBlankFormat(wanted);
    const std::string message =
        std::string(named.title) + " is made on " + diskTypeList(named) + ", not on '%s'";
    return usageError(kProgram, message.c_str(), diskTypeName(type));
  }
  const char* path = argv[optind];
  const d88::ImageResult<d88::MemoryImage> disk = format->make(type, name, protect);
  if (!disk.ok()) {
    return usageError(kProgram, "the disk name '%s' can't be stored", nameText);
  }
  if (dryRun) {
    return describe(path, type, *format, name, protect, replace, disk.value.bytes().size());
  }
  const UpdateStatus status =
      createImageFile(path, disk.value.bytes().data(), disk.value.bytes().size(), replace);
  switch (status.what) {
    case UpdateError::kNone:
      return 0;
    case UpdateError::kExists:
      aboutPath(path, "", " exists; -f replaces it\n");
      return 1;
    case UpdateError::kBusy:
      aboutPath(path, "", " is busy: another program is changing it; try again\n");
      return 1;
    default:
      printFileRefusal(kProgram, path, status, "");
      return 1;
  }
}
