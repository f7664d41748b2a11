// SPDX-License-Identifier: MIT
// d88put: copies host files onto the disk of a D88 image, each as one contiguous run, with a
// listing line for each file stored. Everything is worked out before the image is touched, and
// the image is replaced whole, so the command either does it all or leaves the image as it was.
//
//   d88put [OPTION...] IMAGE FILE...
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "filesystem/fat/dos_stamp.h"
#include "filesystem/file_system.h"
#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/host_path.h"
#include "host/input_file.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"
#include "tool/command_line.h"
#include "tool/image_writer.h"
#include "tool/put_directory.h"
#include "view/entry_line.h"
#include "view/fat_entry_line.h"
#include "view/text_sink.h"
#include "view/writer_messages.h"

namespace {

const char* const kProgram = "d88put";

// The most a host file put onto a FAT disk may hold: more than any floppy's data area.
constexpr std::int64_t kMaxFatFileBytes = 4 * 1024 * 1024;
const char* invokedAs = "d88put";

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IMAGE FILE...";
const char* const kHelp =
    "Copy host files onto the disk of a D88 image, each as one contiguous run of sectors,\n"
    "named by its base name. Nothing is changed unless every file can be stored.\n"
    "\n"
    "  -i, --image INDEX      the image of the file to write (needed when it holds several)\n"
    "  -N, --name NAME        store the one FILE under NAME\n"
    "  -r, --replace          replace a file of the same name on the disk\n"
    "  -k, --keep             keep a file of the same name on the disk, and skip the new one\n"
    "  -m, --mode MODE        the mode byte of new entries, 1 to 255 or 0x01 to 0xFF\n"
    "                         (default 1; the run file system's only)\n"
    "  -D, --directory DIR    on a FAT disk: put the files into the disk's directory DIR\n"
    "      --parents          make DIR and the directories above it when missing\n"
    "  -u, --utf8-names       take the names as UTF-8 and store them in Shift_JIS\n"
    "  -n, --dry-run          say where each file would go, and change nothing\n"
    "  -q, --quiet            no listing\n"
    "      --force            write a write-protected image all the same\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "The listing is written before the image is changed: when it can't be, nothing is.\n"
    "\n"
    "Exit status: 0 when every file was stored (with -n: would be), 1 when the command was\n"
    "refused or failed (the image is then as it was).\n";

void quoted(const char* text) {
  std::fputc('\'', stderr);
  printEscaped(stderr, text);
  std::fputc('\'', stderr);
}

// A stored name in quotes, as the listing shows it (UTF-8 with -u).
void quotedStored(const std::string& name) {
  std::fputc('\'', stderr);
  printStoredName(stderr, name.c_str());
  std::fputc('\'', stderr);
}

// The stored name for the host name `name`: its bytes, or converted from UTF-8 to Shift_JIS in
// at most `room` bytes, the terminator's among them (Shift_JIS takes no more bytes than UTF-8
// for any character, so the name's own length and one always do). Returns false after a message
// when it does not convert.
bool storedName(const char* name, bool convert, std::string* out, std::size_t room = 256) {
  if (!convert) {
    *out = name;
    return true;
  }
  std::vector<char> sjis(room);
  if (!utf8ToShiftJis(name, sjis.data(), sjis.size())) {
    std::fprintf(stderr, "%s: ", kProgram);
    StreamSink message(stderr);
    if (argumentsAreUtf8()) {
      // The name came as Unicode: no UTF-8 the user could have got wrong.
      writeNameWithoutShiftJis(name, message);
    } else {
      writeUnconvertibleName(name, message);
    }
    return false;
  }
  *out = sjis.data();
  return true;
}

// The host's local time `year`-`month`-`day` `hour`:`minute`:`second` as a stamp.
FileStamp localStamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                     std::int32_t minute, std::int32_t second) {
  FileStamp stamp;
  stamp.hasDate = true;
  stamp.hasTime = true;
  stamp.year = year;
  stamp.month = month;
  stamp.day = day;
  stamp.hour = hour;
  stamp.minute = minute;
  stamp.second = second;
  return stamp;
}

// The listing's note for what became of a file in a dry run.
const char* dryRunNote(PutOutcome::How how) {
  switch (how) {
    case PutOutcome::How::kNew:
      return "(would be new)";
    case PutOutcome::How::kReplaced:
      return "(would replace it)";
    case PutOutcome::How::kReplacedInPlace:
      return "(would replace it in place)";
    case PutOutcome::How::kReplacedMoved:
      return "(would replace it, moved)";
    case PutOutcome::How::kKept:
      break;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  WriterOptions writer;
  writer.program = kProgram;
  const char* name = nullptr;
  PutChoices put;
  bool parents = false;
  bool modeGiven = false;
  const char* directory = nullptr;
  bool quiet = false;
  static const option kOptions[] = {kImageOption,
                                    {"name", required_argument, nullptr, 'N'},
                                    {"replace", no_argument, nullptr, 'r'},
                                    {"keep", no_argument, nullptr, 'k'},
                                    {"mode", required_argument, nullptr, 'm'},
                                    kUtf8NamesOption,
                                    kDryRunOption,
                                    {"quiet", no_argument, nullptr, 'q'},
                                    kForceOption,
                                    kHelpOption,
                                    kVersionOption,
                                    {"directory", required_argument, nullptr, 'D'},
                                    {"parents", no_argument, nullptr, kParentsCode},
                                    kEndOfOptions};
  const CommandLine line{kProgram, invokedAs, kOperands,         kHelp,
                         argc,     argv,      ":i:N:rkm:unqD:h", kOptions};
  for (int option; (option = nextOption(line)) != -1;) {
    switch (option) {
      case 'N':
        name = optarg;
        break;
      case 'r':
        put.replace = true;
        break;
      case 'k':
        put.keep = true;
        break;
      case 'm': {
        int mode = 0;
        if (!parseByteValue(optarg, 1, 255, &mode)) {
          return usageError(kProgram, "bad mode '%s': give 1 to 255, or 0x01 to 0xFF", optarg);
        }
        put.mode = static_cast<std::uint8_t>(mode);
        modeGiven = true;
        break;
      }
      case 'D':
        directory = optarg;
        break;
      case kParentsCode:
        parents = true;
        break;
      case 'q':
        quiet = true;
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
  if (put.replace && put.keep) {
    return usageError(kProgram, "-r and -k can't be given together");
  }
  // On Windows the program expands the wildcards of FILE operands itself.
  std::vector<std::string> paths;
  for (int k = optind + 1; k < argc; ++k) {
    for (std::string& path : expandWildcards(argv[k])) {
      paths.push_back(std::move(path));
    }
  }
  if (name != nullptr && paths.size() != 1) {
    return usageError(kProgram, "-N names one FILE only");
  }
  writer.path = argv[optind];
  const bool convert = writer.utf8Names || argumentsAreUtf8();
  // DIR names the disk's directories in the words the files' names come in, and is converted as
  // they are: with -u (and always on Windows, whose arguments come as Unicode) it is the
  // directory d88mkdir -u makes and the listing shows, never one named by its UTF-8 bytes.
  std::string directoryPath;
  if (directory != nullptr &&
      !storedName(directory, convert, &directoryPath, std::strlen(directory) + 1)) {
    return 1;
  }

  // The files are read first: what can't be stored is refused before the image is locked.
  const int count = static_cast<int>(paths.size());
  std::vector<InputFile> inputs(static_cast<std::size_t>(count));
  std::vector<PutItem> files(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const char* path = paths[static_cast<std::size_t>(k)].c_str();
    PutItem& file = files[static_cast<std::size_t>(k)];
    InputFile& input = inputs[static_cast<std::size_t>(k)];
    if (!storedName(name != nullptr ? name : baseName(path).c_str(), convert, &file.name)) {
      return 1;
    }
    if (namesDevice(path)) {
      std::fprintf(stderr, "%s: ", kProgram);
      printQuotedPath(stderr, path);
      std::fputs(" is a device name, not a file\n", stderr);
      return 1;
    }
    // As much as a FAT floppy can hold is read: a file system whose size field says less (the
    // run file system's) refuses a larger file by its own rule, knowing it as one from its size.
    const int error = readInputFile(path, kMaxFatFileBytes, &input);
    if (error == kNotRegularFile) {
      std::fprintf(stderr, "%s: ", kProgram);
      quoted(path);
      std::fprintf(stderr, " is not a regular file\n");
      return 1;
    }
    if (error != 0) {
      std::fprintf(stderr, "%s: cannot read ", kProgram);
      printQuotedPath(stderr, path);
      std::fprintf(stderr, ": %s\n", std::strerror(error));
      return 1;
    }
    file.data = input.data.data();
    file.size = input.size;
  }

  ImageWriter image;
  if (!image.begin(writer)) {
    return 1;
  }
  FileSystem& fs = *image.fileSystem();
  if (modeGiven && !fs.hasModeByte()) {
    return usageError(kProgram, "-m sets the run file system's mode byte: a FAT disk has none");
  }
  if ((directory != nullptr || parents) && !fs.hasDirectories()) {
    return usageError(kProgram,
                      "the run file system has no directories: -D and --parents are for FAT disks");
  }
  std::vector<int> moved(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    // Only a file system whose size field can say more than was read needs to hear it here;
    // any other refuses the file by its own rule, from its size.
    if (inputs[k].size > kMaxFatFileBytes && fs.largestFileSize() > kMaxFatFileBytes) {
      std::fprintf(stderr, "%s: cannot put ", kProgram);
      quotedStored(files[k].name);
      std::fputs(": it is larger than a FAT floppy holds; the image is as it was\n", stderr);
      return 1;
    }
    const InputFile& input = inputs[k];
    files[k].stamp = fs.stampFor(
        localStamp(input.year, input.month, input.day, input.hour, input.minute, input.second),
        &moved[k]);
  }
  PutDirectoryOptions into;
  into.program = kProgram;
  into.directory = directoryPath;
  into.parents = parents;
  into.dryRun = writer.dryRun;
  into.quiet = quiet;
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local != nullptr) {
    int nowMoved = 0;
    into.now = fs.stampFor(localStamp(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                                      local->tm_hour, local->tm_min, local->tm_sec),
                           &nowMoved);
  }
  std::string directoryStored;
  if (!putDirectory(fs, image.imageIndex(), into, &directoryStored)) {
    return 1;
  }
  std::vector<PutOutcome> outcomes;
  const EditResult result = fs.putFiles(directoryStored, files, put, &outcomes);
  // A refused list changes nothing, so nothing of it is listed, not even the files put before.
  if (refusedEdit(kProgram, image.imageIndex(), result)) {
    return 1;
  }
  // The listing goes out before the change is committed: when it can't be written, the change
  // is abandoned, so that a status of 1 always means the image is as it was.
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const PutOutcome& outcome = outcomes[k];
    if (outcome.how == PutOutcome::How::kKept) {
      const std::string path =
          directoryStored.empty() ? files[k].name : directoryStored + "/" + files[k].name;
      std::fprintf(stderr, "%s: keeping ", kProgram);
      quotedStored(path);
      std::fputs(": a file of that name is already on the disk\n", stderr);
      continue;
    }
    if (!quiet) {
      printWrittenEntry(outcome.entry, outcome.listed, outcome.bytes,
                        writer.dryRun ? dryRunNote(outcome.how) : nullptr);
    }
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (moved[k] == 0) {
      continue;
    }
    std::fprintf(stderr, "%s: ", kProgram);
    StreamSink out(stderr);
    writeStampClamped(paths[k].c_str(), moved[k] < 0 ? StampRange::kBefore : StampRange::kAfter,
                      writer.dryRun, out);
  }
  return image.finish() ? 0 : 1;
}
