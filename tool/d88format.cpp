// SPDX-License-Identifier: MIT
// d88format: makes a new D88 file holding one blank disk formatted for the file system, ready
// for d88put.
//
//   d88format [OPTION...] IMAGE
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "filesystem/disk_format.h"
#include "host/console_text.h"
#include "host/image_update.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"
#include "tool/command_line.h"

namespace {

const char* const kProgram = "d88format";
const char* invokedAs = "d88format";

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IMAGE";
const char* const kHelp =
    "Make the D88 file IMAGE with one blank disk: 16 sectors of 256 bytes a track, an empty\n"
    "directory in track 1, every other sector filled with 0xE5.\n"
    "\n"
    "  -t, --type 2D|2DD      the disk: 2D, 40 cylinders (the default), or 2DD, 80 cylinders\n"
    "  -n, --name NAME        the disk name, at most 16 bytes\n"
    "  -w, --write-protect    set the write-protect byte\n"
    "  -f, --force            replace an existing file\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when the file was made, 1 otherwise (an existing file is then as it was).\n";

// "d88format: BEFORE'PATH'AFTER" on standard error, the path as the system's messages show one.
void aboutPath(const char* path, const char* before, const char* after) {
  std::fprintf(stderr, "%s: %s", kProgram, before);
  printQuotedPath(stderr, path);
  std::fputs(after, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  DiskKind kind = DiskKind::k2D;
  std::string name;
  bool protect = false;
  bool replace = false;
  static const option kOptions[] = {{"type", required_argument, nullptr, 't'},
                                    {"name", required_argument, nullptr, 'n'},
                                    {"write-protect", no_argument, nullptr, 'w'},
                                    {"force", no_argument, nullptr, 'f'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  static const char kShortOptions[] = ":t:n:wfh";
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
    switch (option) {
      case 't':
        if (std::strcmp(optarg, "2D") == 0 || std::strcmp(optarg, "2d") == 0) {
          kind = DiskKind::k2D;
        } else if (std::strcmp(optarg, "2DD") == 0 || std::strcmp(optarg, "2dd") == 0) {
          kind = DiskKind::k2DD;
        } else {
          return usageError(kProgram, "unknown disk type '%s': give 2D or 2DD", optarg);
        }
        break;
      case 'n':
        name = optarg;
        break;
      case 'w':
        protect = true;
        break;
      case 'f':
        replace = true;
        break;
      case 'h':
        return showHelp(kProgram, invokedAs, kOperands, kHelp);
      case 'V':
        return showVersion(kProgram, D88_VERSION);
      default:
        return optionError(kProgram, argv[optind - 1], kShortOptions, kOptions);
    }
  }
  if (argc - optind != 1) {
    printUsage(stderr, invokedAs, kOperands);
    return 1;
  }
  // The disk's names are Shift_JIS; where the command line comes as Unicode, so does NAME.
  const std::string given = name;
  if (argumentsAreUtf8() && !name.empty()) {
    char converted[64];
    if (!utf8ToShiftJis(given.c_str(), converted, sizeof converted)) {
      return usageError(kProgram, "the disk name '%s' has a character Shift_JIS lacks",
                        given.c_str());
    }
    name = converted;
  }
  if (name.size() > 16) {
    return usageError(kProgram, "the disk name '%s' is longer than 16 bytes", given.c_str());
  }
  const char* path = argv[optind];
  const d88::ImageResult<d88::MemoryImage> disk = formatDisk(kind, name, protect);
  if (!disk.ok()) {
    return usageError(kProgram, "the disk name '%s' can't be stored", given.c_str());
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
    case UpdateError::kNotRegular:
      aboutPath(path, "cannot replace ", ": not a regular file\n");
      return 1;
    case UpdateError::kInUse:
      aboutPath(path, "", " is in use by another program; close it there and try again\n");
      return 1;
    case UpdateError::kDevice:
      aboutPath(path, "", " is a device name, not a file\n");
      return 1;
    default:
      aboutPath(path, "cannot write ", ": ");
      std::fprintf(stderr, "%s\n", std::strerror(status.error));
      return 1;
  }
}
