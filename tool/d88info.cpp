// SPDX-License-Identifier: MIT
// d88info: shows what is inside a D88 file, and whether it is sound, before anything is extracted.
//
//   d88info IMAGE              one line per disk image in the file
//   d88info IMAGE TRACK...     the sector IDs of each named track
//   d88info -f IMAGE           the directory: each file and whether it will come out whole
//   d88info -c IMAGE           a soundness report of every image in the file
//   d88info --map IMAGE        a map of the image's sectors and what holds each
//
// This file holds the command line; each view is a file of its own (image_table, track_listing,
// files_view, check_report, disk_map), and the check's findings come from the container library.
//
// It only reads. Its exit status tells scripts what it found: 0 nothing wrong, 2 something wrong
// (a damaged file, a finding), 1 a usage error or a file it can't read.
#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diskimage/disk_image.h"
#include "diskimage/image_check.h"
#include "filesystem/disk_image_access.h"
#include "filesystem/runs/layout.h"
#include "host/console_text.h"
#include "host/host_path.h"
#include "host/program_arguments.h"
#include "host/terminal.h"
#include "tool/command_line.h"
#include "tool/image_input.h"
#include "view/check_report.h"
#include "view/disk_map.h"
#include "view/file_system_choice.h"
#include "view/files_view.h"
#include "view/image_table.h"
#include "view/text_sink.h"
#include "view/track_listing.h"

#ifndef D88_VERSION
#define D88_VERSION "unknown"
#endif

namespace {

constexpr int kUsageError = 1;
constexpr int kFound = 2;  // printed, and something is wrong

// The program's state, in objects of static storage: the reader and each view hold large
// arrays of their own.
d88::DiskImage image;
TrackListing trackListing;
FilesView filesView;
CheckReport checkReport;
DiskMap diskMap;

// Messages name the program as "d88info"; the usage shows it as it was invoked.
const char* const program = "d88info";
const char* invokedAs = "d88info";

void usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [-i INDEX] IMAGE [TRACK...]\n"
               "       %s [-i INDEX] [-F runs|fat] -f IMAGE\n"
               "       %s [-i INDEX] [-F runs|fat] -c IMAGE\n"
               "       %s [-i INDEX] --map IMAGE\n",
               invokedAs, invokedAs, invokedAs, invokedAs);
}

void help() {
  usage(stdout);
  std::fputs(
      "Show what a D88 floppy-disk image file holds, and whether it is sound. Only reads.\n"
      "\n"
      "  IMAGE               one line for each disk image in the file\n"
      "  IMAGE TRACK...      the sector IDs of each track named (0 to 163)\n"
      "  -f, --files         the image's directory: each file and whether it comes out whole\n"
      "  -c, --check         a soundness report of every image in the file\n"
      "      --map           a map of the image's sectors, by track: what holds each, and\n"
      "                      which are short or missing (coloured on a terminal)\n"
      "  -i, --image INDEX   the image TRACK, -f, --map and -c's directory look at (default 0)\n"
      "  -F, --fs runs|fat   the file system to take: runs or fat (default: as found)\n"
      "  -h, --help          show this help and exit\n"
      "      --version       show the version and exit\n"
      "\n"
      "Exit status: 0 when nothing is wrong, 2 when something is (a file that won't come out\n"
      "whole, a finding of the check, a sector of the map short or missing), 1 for a usage\n"
      "error or a file that can't be read.\n",
      stdout);
}

// The files view, or why the directory can't be read.
int listFiles(const char* path, FileSystemWanted wanted) {
  DiskImageAccess access(image);
  const FileSystemChoice choice = chooseFileSystem(access, wanted);
  ChosenFileSystem fs(access, choice);
  if (fs.get() == nullptr) {
    std::fprintf(stderr, "%s: image %d holds %s: %s\n", program, image.currentImage(),
                 choice.fatAsked ? "no FAT file system" : "no file system this program knows",
                 noFileSystemReason(choice));
    return kFound;
  }
  filesView.read(*fs.get());
  return filesView.print(image.diskName(), image.currentImage(), program, path);
}

}  // namespace

int main(int argc, char** argv) {
  takeUnicodeArguments(&argc, &argv);
  useBinaryStandardStreams();
  if (argc > 0 && argv[0] != nullptr) {
    invokedAs = argv[0];
  }
  enum Mode { kImages, kTracks, kFiles, kCheck, kMap };
  Mode mode = kImages;
  const char* indexText = nullptr;
  FileSystemWanted wanted = FileSystemWanted::kFound;
  bool wantedGiven = false;
  static const option kOptions[] = {{"files", no_argument, nullptr, 'f'},
                                    {"check", no_argument, nullptr, 'c'},
                                    {"map", no_argument, nullptr, kMapCode},
                                    kImageOption,
                                    kFileSystemOption,
                                    kHelpOption,
                                    kVersionOption,
                                    kEndOfOptions};
  static const char kShortOptions[] = ":fci:F:h";
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'f':
      case 'c':
      case kMapCode:
        if (mode != kImages) {
          return usageError(program, "give only one of -f, -c and --map");
        }
        mode = option == 'f' ? kFiles : option == 'c' ? kCheck : kMap;
        break;
      case 'i':
        indexText = optarg;
        break;
      case 'F':
        if (!takeFileSystemName(program, optarg, &wanted)) {
          return kUsageError;
        }
        wantedGiven = true;
        break;
      case 'h':
        help();
        return finishInformation(program);
      case kVersionCode:
        std::printf("d88info %s\n", D88_VERSION);
        return finishInformation(program);
      default:
        return optionError(program, argc, argv, kShortOptions, kOptions);
    }
  }
  if (optind >= argc) {
    usage(stderr);
    return kUsageError;
  }
  const char* path = argv[optind];
  const int firstTrack = optind + 1;
  if (firstTrack < argc) {
    if (mode != kImages) {
      return usageError(program, "track numbers go with none of -f, -c and --map");
    }
    mode = kTracks;
  }
  if (wantedGiven && mode != kFiles && mode != kCheck) {
    return usageError(program, "-F goes with -f or -c");
  }
  // Every argument is checked before anything is printed.
  for (int i = firstTrack; i < argc; ++i) {
    std::int32_t track = 0;
    if (!parseIndex(argv[i], d88::ImageHeader::kTrackCount, &track)) {
      std::fprintf(stderr, "%s: bad track index '%s': give a number from 0 to 163\n", program,
                   argv[i]);
      return kUsageError;
    }
  }
  // A file of another format is read as the D88 file it converts to; the check says first what
  // the conversion found.
  static ImageInput input;
  if (!openImageInput(program, image, path, mode == kCheck, &input)) {
    if (mode == kCheck && input.format != nullptr && !input.refusal.ok()) {
      StreamSink listing(stdout);
      writeConversionFindings(input, listing);
      return finishListing(program) ? kFound : kUsageError;
    }
    return kUsageError;
  }
  const std::int64_t length = input.length;
  std::int32_t index = 0;
  if (input.format != nullptr ? !chooseConvertedImage(program, indexText, &index)
                              : !chooseImage(program, image, path, indexText, &index)) {
    return kUsageError;
  }
  image.setSectorRange(kFirstSector, kLastSector);
  // The tracks and the files are those of the chosen image; the other views go through them all.
  if ((mode == kTracks || mode == kFiles || mode == kMap) &&
      !selectChosenImage(program, image, index, path)) {
    return kUsageError;
  }
  int status = 0;
  switch (mode) {
    case kImages:
      printImageTable(image, length);
      // A scan that failed part-way found fewer images than the file holds.
      if (image.ioError()) {
        std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
        status = kUsageError;
      }
      break;
    case kTracks:
      for (int i = firstTrack; i < argc; ++i) {
        std::int32_t track = 0;
        parseIndex(argv[i], d88::ImageHeader::kTrackCount, &track);
        trackListing.print(image, track);
      }
      break;
    case kFiles:
      status = listFiles(path, wanted);
      break;
    case kMap: {
      diskMap.read(image);
      StreamSink map(stdout);
      diskMap.write(map, showsColour(stdout));
      status = diskMap.damaged() ? kFound : 0;
      break;
    }
    case kCheck: {
      StreamSink listing(stdout);
      writeConversionFindings(input, listing);
      checkReport.setFileSystem(wanted);
      status = checkReport.run(image, filesView, program, path, length, index, listing);
      break;
    }
  }
  return finishListing(program) ? status : kUsageError;
}
