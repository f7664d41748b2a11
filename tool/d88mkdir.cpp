// SPDX-License-Identifier: MIT
// d88mkdir: makes empty directories on a FAT disk of a D88 image, each one cluster with its "."
// and ".." entries. Everything is worked out before the image is touched, and the image is
// replaced whole, so the command either makes them all or leaves the image as it was.
//
//   d88mkdir [OPTION...] IMAGE DIR...
#include <getopt.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "filesystem/file_system.h"
#include "host/console_text.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"
#include "tool/command_line.h"
#include "tool/image_writer.h"
#include "view/fat_entry_line.h"
#include "view/text_sink.h"
#include "view/writer_messages.h"

namespace {

const char* const kProgram = "d88mkdir";
const char* invokedAs = "d88mkdir";

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IMAGE DIR...";
const char* const kHelp =
    "Make the empty directories DIR (paths such as SUB/DEEP) on the FAT disk of a D88 image.\n"
    "Nothing is changed unless every one can be made.\n"
    "\n"
    "  -i, --image INDEX      the image of the file to write (needed when it holds several)\n"
    "      --parents          make the directories above each DIR that are missing, and take\n"
    "                         a DIR that is there already as made\n"
    "  -u, --utf8-names       take the names as UTF-8 and store them in Shift_JIS\n"
    "  -n, --dry-run          list the directories that would be made, and change nothing\n"
    "      --force            write a write-protected image all the same\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when the directories were made (with -n: would be), 1 when the command was\n"
    "refused or failed (the image is then as it was).\n";

// The time of the run as a DOS stamp, local time.
FileStamp now() {
  FileStamp stamp;
  const std::time_t seconds = std::time(nullptr);
  const std::tm* local = std::localtime(&seconds);
  if (local != nullptr && local->tm_year + 1900 >= 1980 && local->tm_year + 1900 <= 2107) {
    stamp.hasDate = true;
    stamp.hasTime = true;
    stamp.year = local->tm_year + 1900;
    stamp.month = local->tm_mon + 1;
    stamp.day = local->tm_mday;
    stamp.hour = local->tm_hour;
    stamp.minute = local->tm_min;
    stamp.second = local->tm_sec;
  }
  return stamp;
}

// Makes `path` (with `parents`, each missing part of it), listing each one made in a dry run.
// False after the refusal's message.
bool make(FileSystem& fs, std::int32_t image, const std::string& given, bool parents, bool dryRun,
          const FileStamp& stamp) {
  // "X/" is the directory X, as mkdir takes it: the slashes at the end name no part.
  std::string path = given;
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  std::string made;
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) {
      slash = path.size();
    }
    if (slash > from) {
      made = (made.empty() ? "" : made + "/") + path.substr(from, slash - from);
      const bool last = slash == path.size();
      const std::int32_t there = fatEntryAt(fs, made);
      if (there >= 0 && (parents || !last)) {
        if (!fs.entries()[static_cast<std::size_t>(there)].isDirectory()) {
          EditResult file;
          file.what = Refused::kNotDirectory;
          file.path = made;
          refusedEdit(kProgram, image, file);
          return false;
        }
      } else if (there < 0 && !last && !parents) {
        // Named is the first part that is missing, as mkdir would find it.
        EditResult missing;
        missing.what = Refused::kNotFound;
        missing.path = made;
        refusedEdit(kProgram, image, missing);
        return false;
      } else {
        if (refusedEdit(kProgram, image, fs.makeDirectory(made, stamp))) {
          return false;
        }
        if (dryRun) {
          const std::int32_t at = fatEntryAt(fs, made);
          printFatEntryLine(made, at >= 0 ? &fs.entries()[static_cast<std::size_t>(at)] : nullptr,
                            "(would be made)");
        }
      }
    }
    from = slash + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  WriterOptions writer;
  writer.program = kProgram;
  bool parents = false;
  static const option kOptions[] = {
      kImageOption,     {"parents", no_argument, nullptr, kParentsCode},
      kUtf8NamesOption, kDryRunOption,
      kForceOption,     kHelpOption,
      kVersionOption,   kEndOfOptions};
  const CommandLine line{kProgram, invokedAs, kOperands, kHelp, argc, argv, ":i:unh", kOptions};
  for (int option; (option = nextOption(line)) != -1;) {
    switch (option) {
      case kParentsCode:
        parents = true;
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
  const bool convert = writer.utf8Names || argumentsAreUtf8();
  std::vector<std::string> paths;
  for (int k = optind + 1; k < argc; ++k) {
    std::string path = argv[k];
    if (convert && !utf8ToShiftJis(argv[k], &path)) {
      std::fprintf(stderr, "%s: ", kProgram);
      StreamSink message(stderr);
      writeUnconvertibleName(argv[k], message);
      return 1;
    }
    paths.push_back(path);
  }
  ImageWriter image;
  if (!image.begin(writer)) {
    return 1;
  }
  FileSystem& fs = *image.fileSystem();
  if (!fs.hasDirectories()) {
    std::fprintf(stderr,
                 "%s: image %d of '%s' holds the run file system, which has no directories\n",
                 kProgram, image.imageIndex(), writer.path);
    return 1;
  }
  const FileStamp stamp = now();
  for (const std::string& path : paths) {
    if (!make(fs, image.imageIndex(), path, parents, writer.dryRun, stamp)) {
      return 1;
    }
  }
  return image.finish() ? 0 : 1;
}
