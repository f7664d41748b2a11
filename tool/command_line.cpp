// SPDX-License-Identifier: MIT
#include "tool/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diskimage/image_check.h"
#include "diskimage/real_images.h"

#include "host/console_text.h"
#include "host/host_file.h"
#include "host/host_path.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"
#include "view/not_d88_text.h"
#include "view/text_sink.h"

const char* startWriter(int* argc, char*** argv, const char* program) {
  takeUnicodeArguments(argc, argv);
  useBinaryStandardStreams();
  ignoreWriteSignals();
  removeTemporaryOnStop();
  return *argc > 0 && (*argv)[0] != nullptr ? (*argv)[0] : program;
}

int usageError(const char* program, const char* message, const char* arg) {
  std::fprintf(stderr, "%s: ", program);
  std::fprintf(stderr, message, arg);
  std::fprintf(stderr, "\nTry '%s --help' for more information.\n", program);
  return 1;
}

namespace {

// The long option the word `word` (after its "--", up to any '=' and `length` bytes long) names:
// the one of exactly that name, else the only one it begins. Null when none does; `*beginnings`
// is how many it begins (more than one and no exact name: the word is ambiguous).
const option* namedOption(const char* word, std::size_t length, const option* longOptions,
                          int* beginnings) {
  const option* named = nullptr;
  *beginnings = 0;
  for (const option* o = longOptions; length > 0 && o->name != nullptr; ++o) {
    if (std::strncmp(o->name, word, length) != 0) {
      continue;
    }
    if (std::strlen(o->name) == length) {
      *beginnings = 1;
      return o;
    }
    named = o;
    ++*beginnings;
  }
  return *beginnings == 1 ? named : nullptr;
}

// The first word of `argv` that getopt_long can't take, read in its order: operands passed over,
// an option's value taken with it, nothing read after "--". Null when every word can be taken.
const char* refusedWord(int argc, char* const* argv, const char* shortOptions,
                        const option* longOptions) {
  const char* letters = shortOptions;
  while (*letters == ':' || *letters == '+' || *letters == '-') {
    ++letters;
  }
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (std::strcmp(word, "--") == 0) {
      return nullptr;
    }
    if (word[0] != '-' || word[1] == 0) {
      continue;
    }
    if (word[1] == '-') {
      const char* equals = std::strchr(word + 2, '=');
      const std::size_t length =
          equals != nullptr ? static_cast<std::size_t>(equals - word - 2) : std::strlen(word + 2);
      int beginnings = 0;
      const option* named = namedOption(word + 2, length, longOptions, &beginnings);
      if (named == nullptr || (named->has_arg == no_argument && equals != nullptr)) {
        return word;
      }
      if (named->has_arg == required_argument && equals == nullptr && ++i >= argc) {
        return word;
      }
      continue;
    }
    for (const char* at = word + 1; *at != 0; ++at) {
      const char* known = *at != ':' ? std::strchr(letters, *at) : nullptr;
      if (known == nullptr) {
        return word;
      }
      if (known[1] != ':') {
        continue;
      }
      // The rest of the word is the value, or else the next word (unless it is optional).
      if (at[1] == 0 && known[2] != ':' && ++i >= argc) {
        return word;
      }
      break;
    }
  }
  return nullptr;
}

}  // namespace

int optionError(const char* program, int argc, char* const* argv, const char* shortOptions,
                const option* longOptions) {
  const char* found = refusedWord(argc, argv, shortOptions, longOptions);
  const char* arg = found != nullptr ? found : argv[optind > 0 && optind <= argc ? optind - 1 : 0];
  if (std::strncmp(arg, "--", 2) == 0) {
    const char* word = arg + 2;
    const char* equals = std::strchr(word, '=');
    const std::size_t length =
        equals != nullptr ? static_cast<std::size_t>(equals - word) : std::strlen(word);
    int beginnings = 0;
    const option* named = namedOption(word, length, longOptions, &beginnings);
    if (beginnings > 1) {
      static char message[1024];
      int used =
          std::snprintf(message, sizeof message, "option '%s' is ambiguous; possibilities:", arg);
      for (const option* o = longOptions; o->name != nullptr; ++o) {
        if (used >= 0 && static_cast<std::size_t>(used) < sizeof message &&
            std::strncmp(o->name, word, length) == 0) {
          used += std::snprintf(message + used, sizeof message - static_cast<std::size_t>(used),
                                " '--%s'", o->name);
        }
      }
      return usageError(program, "%s", message);
    }
    if (named == nullptr) {
      return usageError(program, "unknown option '%s'", arg);
    }
    if (named->has_arg == no_argument && equals != nullptr) {
      return usageError(program, "option '%s' takes no value", arg);
    }
    return usageError(program, "option '%s' needs a value", arg);
  }
  // A short option: the first letter of the word that is no option is the one refused (as the
  // x of -nx); a word of letters that are all options has its last one wanting a value.
  for (const char* at = arg[0] == '-' ? arg + 1 : arg; *at != 0; ++at) {
    const char* known = *at != ':' ? std::strchr(shortOptions, *at) : nullptr;
    if (known == nullptr) {
      return usageError(program, "unknown option '%s'", arg);
    }
    if (known[1] == ':') {
      return usageError(program, "option '%s' needs a value", arg);
    }
  }
  return usageError(program, "unknown option '%s'", arg);
}

int nextOption(const CommandLine& line) {
  opterr = 0;
  return getopt_long(line.argc, line.argv, line.shortOptions, line.longOptions, nullptr);
}

int endOptions(int code, const CommandLine& line) {
  if (code == 'h') {
    return showHelp(line.program, line.invokedAs, line.operands, line.help);
  }
  if (code == kVersionCode) {
    return showVersion(line.program, D88_VERSION);
  }
  return optionError(line.program, line.argc, line.argv, line.shortOptions, line.longOptions);
}

int operandsError(const CommandLine& line) {
  printUsage(stderr, line.invokedAs, line.operands);
  return 1;
}

bool takeFileSystemName(const char* program, const char* text, FileSystemWanted* wanted) {
  if (parseFileSystemName(text, wanted)) {
    return true;
  }
  usageError(program, "give -F runs or -F fat");
  return false;
}

int finishInformation(const char* program) {
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) {
    return 0;
  }
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
               std::strerror(flushed ? EIO : error));
  return 1;
}

void printUsage(std::FILE* to, const char* invokedAs, const char* operands) {
  std::fprintf(to, "Usage: %s [OPTION...] %s\n", invokedAs, operands);
}

int showHelp(const char* program, const char* invokedAs, const char* operands, const char* text) {
  printUsage(stdout, invokedAs, operands);
  std::fputs(text, stdout);
  return finishInformation(program);
}

int showVersion(const char* program, const char* version) {
  std::printf("%s %s\n", program, version);
  return finishInformation(program);
}

bool parseIndex(const char* text, long limit, int* value) {
  if (*text < '0' || *text > '9') {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || number < 0 || number >= limit) {
    return false;
  }
  *value = static_cast<int>(number);
  return true;
}

bool parseByteValue(const char* text, int low, int high, int* value) {
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  long number = 0;
  for (const char* at = digits; *at != 0; ++at) {
    int digit = -1;
    if (*at >= '0' && *at <= '9') {
      digit = *at - '0';
    } else if (hex && *at >= 'a' && *at <= 'f') {
      digit = *at - 'a' + 10;
    } else if (hex && *at >= 'A' && *at <= 'F') {
      digit = *at - 'A' + 10;
    }
    if (digit < 0) {
      return false;
    }
    number = number * (hex ? 16 : 10) + digit;
    if (number > high) {
      return false;
    }
  }
  if (*digits == 0 || number < low) {
    return false;
  }
  *value = static_cast<int>(number);
  return true;
}

bool takeDiskName(const char* program, const char* text, bool utf8, std::string* name) {
  // No character takes more bytes in Shift_JIS than in UTF-8: the word's own length is room.
  std::string converted(std::strlen(text) + 1, '\0');
  const bool convert = utf8 || argumentsAreUtf8();
  if (convert && !utf8ToShiftJis(text, &converted[0], converted.size())) {
    // Where the command line comes as Unicode (Windows) no UTF-8 was typed to speak of: only a
    // character Shift_JIS lacks fails.
    usageError(program,
               argumentsAreUtf8() ? "the disk name '%s' has a character Shift_JIS lacks"
                                  : "the disk name '%s' does not convert from UTF-8 to Shift_JIS",
               text);
    return false;
  }
  const std::string bytes = convert ? std::string(converted.c_str()) : std::string(text);
  if (bytes.size() > 16) {
    usageError(program,
               bytes != text ? "the disk name '%s' is longer than 16 bytes in Shift_JIS"
                             : "the disk name '%s' is longer than 16 bytes",
               text);
    return false;
  }
  *name = bytes;
  return true;
}

bool openImageFile(const char* program, d88::DiskImage& image, const char* path) {
  if (!image.open(path)) {
    // The system's words for ESPIPE ("Illegal seek") would not tell a user what is wrong.
    std::fprintf(stderr, "%s: cannot open '%s': %s\n", program, path,
                 errno == ESPIPE ? "not a regular file or a block device" : std::strerror(errno));
    return false;
  }
  // A read that failed is no proof that the file holds nothing.
  if (image.imageCount() == 0 && image.ioError()) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path,
                 std::strerror(image.ioErrorNumber()));
    return false;
  }
  if (image.imageCount() == 0) {
    std::fprintf(stderr, "%s: '%s' holds no disk image\n", program, path);
    return false;
  }
  const d88::D88Likeness likeness = d88::judgeD88(image, regularFileLength(path));
  // A read that failed is no proof that the file is something else.
  if (!likeness.d88 && image.ioError()) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path,
                 std::strerror(image.ioErrorNumber()));
    return false;
  }
  if (!likeness.d88) {
    std::fprintf(stderr, "%s: '%s' ", program, path);
    StreamSink out(stderr);
    writeNotD88(likeness, out);
    std::fputs("\n", stderr);
    return false;
  }
  return true;
}

bool chooseImage(const char* program, d88::DiskImage& image, const char* path,
                 const char* indexText, int* index) {
  *index = 0;
  const d88::RealImages real = d88::realImages(image, regularFileLength(path));
  if (indexText == nullptr || parseIndex(indexText, real.count, index)) {
    return true;
  }
  // An index past the images found may name one that the scan could not read, or one past the
  // most that can be read: the count alone would mislead.
  if (image.ioError()) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path,
                 std::strerror(image.ioErrorNumber()));
  } else if (real.pastLimit) {
    std::fprintf(stderr,
                 "%s: bad image index '%s': only the first %d images of the file can be read "
                 "(0 to %d)\n",
                 program, indexText, real.count, real.count - 1);
  } else {
    std::fprintf(stderr, "%s: bad image index '%s': the file holds %d image%s (0 to %d)\n", program,
                 indexText, real.count, real.count == 1 ? "" : "s", real.count - 1);
  }
  return false;
}

bool selectChosenImage(const char* program, d88::DiskImage& image, int index, const char* path) {
  if (image.selectImage(index)) {
    return true;
  }
  std::fprintf(stderr, "%s: cannot read image %d of '%s'\n", program, index, path);
  return false;
}
