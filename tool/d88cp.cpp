// SPDX-License-Identifier: MIT
// d88cp: copies files out of any disk image of a D88 file, with the options archive tools have:
// which image, which files, into which directory, whether to replace, the disk's dates, readable
// names. It writes through the same code as d88extract, so the files are byte for byte the same.
//
//   d88cp [OPTION...] IMAGE [NAME...]
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "tool/command_line.h"
#include "tool/console_text.h"
#include "tool/disk_directory.h"
#include "tool/extract.h"
#include "tool/host_file.h"
#include "tool/name_pattern.h"

#ifndef D88_VERSION
#define D88_VERSION "unknown"
#endif

namespace {

const char* const kProgram = "d88cp";
const char* invokedAs = "d88cp";

std::uint8_t directory[kDirectoryBytes];

// Which NAME arguments matched an entry; d88cp takes at most this many.
constexpr int kMaxNames = 4096;
bool matched[kMaxNames];

void usage(std::FILE* to) {
  std::fprintf(to, "Usage: %s [OPTION...] IMAGE [NAME...]\n", invokedAs);
}

void help() {
  usage(stdout);
  std::fputs(
      "Copy files out of a disk image of a D88 file: all of them, or those whose names match a\n"
      "NAME (exactly, or as a shell wildcard pattern such as '*.BAS').\n"
      "\n"
      "  -i, --image INDEX      the image of the file to copy from (default 0)\n"
      "  -C, --directory DIR    write into DIR, made (with its parents) when missing\n"
      "  -n, --dry-run          list what would be written, and write nothing\n"
      "  -k, --keep             never replace an existing file\n"
      "  -p, --dates            give each file the date of its date stamp\n"
      "  -u, --utf8-names       name files in UTF-8, converted from the disk's Shift_JIS\n"
      "  -q, --quiet            no listing\n"
      "  -h, --help             show this help and exit\n"
      "      --version          show the version and exit\n"
      "\n"
      "Exit status: 0 when every file chosen was written whole, 1 otherwise.\n",
      stdout);
}

bool isDirectory(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

int makeOne(const char* path) {
#ifdef _WIN32
  return _mkdir(path);
#else
  return mkdir(path, 0777);
#endif
}

// Makes the directory `path` and any of its parents that are missing, as `mkdir -p` does.
// Returns false with errno set when one can't be made.
bool makeDirectories(const char* path) {
  static char prefix[4096];
  const std::size_t length = std::strlen(path);
  if (length >= sizeof prefix) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(prefix, path, length + 1);
  for (std::size_t i = 1; i <= length; ++i) {
    const bool separator = prefix[i] == '/' || prefix[i] == 0
#ifdef _WIN32
                           || prefix[i] == '\\'
#endif
        ;
    if (!separator || prefix[i - 1] == '/' || prefix[i - 1] == '\\') {
      continue;
    }
#ifdef _WIN32
    if (prefix[i - 1] == ':') {
      continue;  // a drive, such as C:
    }
#endif
    const char kept = prefix[i];
    prefix[i] = 0;
    if (makeOne(prefix) != 0 && (errno != EEXIST || !isDirectory(prefix))) {
      if (errno == EEXIST) {
        errno = ENOTDIR;
      }
      return false;
    }
    prefix[i] = kept;
  }
  return true;
}

int enter(const char* path) {
#ifdef _WIN32
  return _chdir(path);
#else
  return chdir(path);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  useBinaryStandardStreams();
  ignoreWriteSignals();
  if (argc > 0 && argv[0] != nullptr) {
    invokedAs = argv[0];
  }
  CopyOptions options;
  options.program = kProgram;
  const char* indexText = nullptr;
  const char* target = nullptr;
  static const option kOptions[] = {
      {"image", required_argument, nullptr, 'i'}, {"directory", required_argument, nullptr, 'C'},
      {"dry-run", no_argument, nullptr, 'n'},     {"keep", no_argument, nullptr, 'k'},
      {"dates", no_argument, nullptr, 'p'},       {"utf8-names", no_argument, nullptr, 'u'},
      {"quiet", no_argument, nullptr, 'q'},       {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},     {nullptr, 0, nullptr, 0}};
  static const char kShortOptions[] = ":i:C:nkpuqh";
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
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
      case 'h':
        help();
        return 0;
      case 'V':
        std::printf("d88cp %s\n", D88_VERSION);
        return 0;
      default:
        return optionError(kProgram, argv[optind - 1], kShortOptions, kOptions);
    }
  }
  if (optind >= argc) {
    usage(stderr);
    return 1;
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

  std::int32_t index = 0;
  if (!openImageFile(kProgram, toolImage, path) ||
      !chooseImage(kProgram, toolImage, path, indexText, &index)) {
    return 1;
  }
  // What the run uses is known by where it is now, before any change of directory.
  recordFilesInUse(path);
  if (!selectChosenImage(kProgram, toolImage, index, path)) {
    return 1;
  }
  toolImage.setSectorRange(kFirstSector, kLastSector);
  if (!readDirectory(toolImage, directory)) {
    if (toolImage.ioError()) {
      std::fprintf(stderr, "%s: cannot read the directory: %s\n", kProgram,
                   std::strerror(toolImage.ioErrorNumber()));
    } else {
      std::fprintf(stderr,
                   "%s: the directory of image %d can't be read: a sector of track 1 is missing "
                   "or short\n",
                   kProgram, index);
    }
    return 1;
  }

  if (target != nullptr) {
    if (options.dryRun) {
      // Nothing is made; what is already there is what the files would meet.
      options.inTarget = isDirectory(target) && enter(target) == 0;
    } else if (!makeDirectories(target) || enter(target) != 0) {
      std::fprintf(stderr, "%s: cannot make or enter the directory '%s': %s\n", kProgram, target,
                   std::strerror(errno));
      return 1;
    }
  }

  bool ok = true;
  DirectoryEntry entry;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
    bool chosen = firstName >= argc;
    for (int k = firstName; k < argc; ++k) {
      if (nameMatches(argv[k], entry.name)) {
        matched[k - firstName] = true;
        chosen = true;
      }
    }
    if (chosen && !copyEntry(entry, options)) {
      ok = false;
    }
  }
  for (int k = firstName; k < argc; ++k) {
    if (!matched[k - firstName]) {
      std::fprintf(stderr, "%s: no file on the disk matches '%s'\n", kProgram, argv[k]);
      ok = false;
    }
  }
  ok = finishListing(kProgram) && ok;
  return ok ? 0 : 1;
}
