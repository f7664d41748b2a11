// SPDX-License-Identifier: MIT
// d88conv: converts between D88 files, plain sector images and the other image formats (HDM, FDI,
// NFD, IMD), takes one image out of a file of several, joins files into one or splits one into a
// file per image, and sets the header's disk name, write-protect byte and media byte. The
// conversions themselves are the library's (diskimage/raw_image.h, and the table of formats in
// diskimage/image_format.h, which tool/format_conversion.h words); this is the command line, the
// choice of each file's module, the files and the messages. main is the steps in order: the
// command line, every IN read and made D88 bytes, every OUT's bytes worked out, then the OUTs
// checked and written by the writers' temporary file and rename.
//
// Every IN is read by its format's entry of the table into the bytes of a D88 file (a D88 IN's
// bytes stay as they are, a raw IN's geometry is d88conv's choice: -g, the size, a 640 KB FAT
// boot sector), and every OUT but a D88 one is written by its entry from one image; a raw OUT's
// refusal and warnings are worded here from what the raw entry gives (toRaw's Irregularity with
// the record's C H R N, each lost mark's status). A D88 OUT keeps its own path: it moves whole
// images byte for byte (joined, split, relabelled by -L -w -W -t), bytes that no record covers
// and several images in one file included, which a module's read into one disk and write back
// would not give; it is a container operation, not a conversion.
//
// No format's layout is d88conv's own. What it still knows of D88 files is the library's, asked
// for: a file shorter than ImageHeader::kSize holds no image (said where the images are sought,
// in the readers' words); judgeD88's verdict, worded by view/not_d88_text as every reader words
// it; the images of a file and their header changes (findImages, realImages, appendImage); the
// limits of 64 images and of MemoryImage::kMaxFileSize. Of raw images it knows the choice of a
// geometry, which is the user's (-g, checked by validGeometry) or the size's (kKnownGeometries,
// a 640 KB FAT boot sector by tool/raw_layout), and the words of the raw entry's refusal; of the
// others nothing but the endings --help lists.
//
//   d88conv [OPTION...] IN... OUT
#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "diskimage/image_check.h"
#include "diskimage/memory_image.h"
#include "diskimage/raw_image.h"
#include "diskimage/real_images.h"
#include "diskimage/seekable_file.h"
#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/host_file.h"
#include "host/host_path.h"
#include "host/output_file.h"
#include "tool/command_line.h"
#include "tool/format_conversion.h"
#include "tool/image_writer.h"
#include "tool/raw_layout.h"
#include "view/media_name.h"
#include "view/not_d88_text.h"
#include "view/text_sink.h"

namespace {

const char* const kProgram = "d88conv";
const char* invokedAs = "d88conv";

// The operands the usage line names, and what --help says after it.
const char* const kOperands = "IN... OUT";
const char* const kHelp =
    "Convert between D88 files (.d88 .d77 .1dd), raw sector images (.2d .2dd .2hd .xdf .img),\n"
    "HDM (.hdm), FDI (.fdi), NFD (.nfd) and IMD (.imd) files, take one image out of a D88 file,\n"
    "join several into one or split one into a file per image, and set the header's disk name,\n"
    "write-protect byte and media byte.\n"
    "\n"
    "  -i, --image INDEX|all  the image to take (default: all of a D88 OUT, 0 for a raw OUT);\n"
    "                         'all' writes each image to its own file, OUT holding %d\n"
    "  -g, --geometry C,H,S,SIZE  a raw IN's cylinders, heads, sectors a track and sector\n"
    "                         size, for a size that names none\n"
    "  -t, --type 2D|2DD|2HD  the media byte of a D88 OUT\n"
    "  -L, --label NAME       the disk name of a D88 OUT, at most 16 bytes (--name is the\n"
    "                         same)\n"
    "  -u, --utf8-names       take NAME as UTF-8 and store it in Shift_JIS\n"
    "  -w, --protect          set the write-protect byte of a D88 OUT (--write-protect is\n"
    "                         the same)\n"
    "  -W, --unprotect        clear it\n"
    "  -f, --force            replace an existing OUT\n"
    "  -n, --dry-run          say what would be written, and write nothing\n"
    "      --from FORMAT      read every IN as FORMAT (d88, raw, hdm, fdi, nfd, imd), whatever\n"
    "                         its name and content\n"
    "      --to FORMAT        write OUT as FORMAT (d88, raw, hdm, fdi, nfd, imd), whatever its\n"
    "                         name\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when OUT was written (with -n: would be), 1 when the conversion was\n"
    "refused or failed and nothing was written, 2 when -i all wrote some OUTs and then failed.\n";

bool sameWord(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    const char c = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    if (c != *b) {
      return false;
    }
  }
  return *a == *b;
}

// The media byte that `text` names in the words mediaName gives the header's values ("2D",
// "2DD", "2HD", any case).
bool parseMedia(const char* text, std::uint8_t* media) {
  for (std::int32_t type = 0; type <= 0xFF; ++type) {
    const char* name = mediaName(type);
    if (*name != 0 && sameWord(text, name)) {
      *media = static_cast<std::uint8_t>(type);
      return true;
    }
  }
  return false;
}

// "C,H,S,SIZE": four decimal numbers, of a geometry a D88 image can hold.
bool parseGeometry(const char* text, d88::RawGeometry* geometry) {
  std::int32_t values[4] = {0, 0, 0, 0};
  const char* at = text;
  for (int k = 0; k < 4; ++k) {
    if (*at < '0' || *at > '9') {
      return false;
    }
    std::int32_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
      if (value > 100000) {
        return false;
      }
      value = value * 10 + (*at - '0');
    }
    values[k] = value;
    if (k < 3 && *at++ != ',') {
      return false;
    }
  }
  geometry->cylinders = values[0];
  geometry->heads = values[1];
  geometry->sectors = values[2];
  geometry->sectorSize = values[3];
  return *at == 0 && d88::validGeometry(*geometry);
}

void printKnownSizes(std::FILE* to) {
  std::fputs("the sizes known:\n", to);
  for (std::int32_t i = 0; i < d88::kKnownGeometryCount; ++i) {
    const d88::KnownGeometry& known = d88::kKnownGeometries[i];
    std::fprintf(to, "  %9lld  %-3s  %d x %d x %d x %d\n", static_cast<long long>(known.size),
                 known.format, known.geometry.cylinders, known.geometry.heads,
                 known.geometry.sectors, known.geometry.sectorSize);
  }
}

// Reads the file `path` whole into `*bytes`; false with errno set when it can't be. A regular
// file's bytes are read straight into their place, of the size it has.
bool readWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
  std::FILE* file = d88::openSeekableFile(path);
  if (file == nullptr) {
    return false;
  }
  const std::int64_t length = regularFileLength(path);
  std::size_t have = 0;
  if (length > 0 && length <= d88::MemoryImage::kMaxFileSize) {
    bytes->resize(static_cast<std::size_t>(length));
    have = std::fread(bytes->data(), 1, bytes->size(), file);
    bytes->resize(have);
  }
  bool ok = !std::ferror(file);
  static std::uint8_t chunk[1 << 16];
  while (ok && !std::feof(file)) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    bytes->insert(bytes->end(), chunk, chunk + got);
    ok = !std::ferror(file);
    if (bytes->size() > static_cast<std::size_t>(d88::MemoryImage::kMaxFileSize)) {
      ok = false;
      errno = EFBIG;
    }
  }
  if (std::ferror(file) && errno == 0) {
    errno = EIO;
  }
  const int error = errno;
  std::fclose(file);
  errno = error;
  return ok;
}

void quoted(std::FILE* to, const char* path) {
  printQuotedPath(to, path);
}

// "d88conv: 'PATH'" and the rest of the message.
void aboutFile(const char* path, const char* rest) {
  std::fprintf(stderr, "%s: ", kProgram);
  quoted(stderr, path);
  std::fputs(rest, stderr);
}

// True when `path` ends in ".raw", in any case: a name raw images are often given, though it says
// nothing of the geometry, so it is never taken as raw without --from raw.
bool looksRaw(const char* path) {
  const std::size_t length = std::strlen(path);
  return length > 4 && sameWord(path + length - 4, ".RAW");
}

// What a message that a file is no D88 file adds when its name says it may be a raw image.
const char* const kRawHint = "; for a raw sector image give --from raw";

// "d88conv: 'PATH' holds no disk image", with a pointer to --from raw for a name that may be one.
void holdsNoImage(const char* path, bool fromGiven) {
  aboutFile(path, " holds no disk image");
  std::fprintf(stderr, "%s\n", looksRaw(path) && !fromGiven ? kRawHint : "");
}

// What the options ask for.
struct Settings {
  bool haveGeometry = false;
  d88::RawGeometry geometry;
  d88::HeaderChanges changes;
  bool all = false;
  bool haveIndex = false;
  int index = 0;
};

// The D88 file a raw IN makes: its geometry from -g, or else chooseRawLayout's (the size's, the
// FAT boot sector of a 640 KB disk overriding it), the one the readers take too; then read by
// the table's raw entry with that geometry.
bool rawToD88(const char* path, const std::vector<std::uint8_t>& raw, const Settings& settings,
              std::vector<std::uint8_t>* out) {
  d88::RawGeometry geometry = settings.geometry;
  std::uint8_t media = d88::mediaTypeFor(geometry);
  const std::int64_t size = static_cast<std::int64_t>(raw.size());
  if (!settings.haveGeometry) {
    RawLayout layout;
    if (!chooseRawLayout(raw, &layout)) {
      aboutFile(path, "");
      std::fprintf(stderr,
                   " is %lld bytes, a size no usual raw image has: give its geometry with "
                   "-g C,H,S,SIZE\n",
                   static_cast<long long>(size));
      printKnownSizes(stderr);
      return false;
    }
    geometry = layout.options.geometry;
    media = layout.options.mediaType;
    if (layout.fat640) {
      aboutFile(path,
                ": a FAT boot sector of 512-byte sectors, 8 a track: taken as the 640 KB "
                "FAT disk, not the run file system's 2DD\n");
    }
  } else if (d88::rawSize(geometry) != size) {
    aboutFile(path, "");
    std::fprintf(stderr, " is %lld bytes, but the geometry %d,%d,%d,%d makes %lld\n",
                 static_cast<long long>(size), geometry.cylinders, geometry.heads, geometry.sectors,
                 geometry.sectorSize, static_cast<long long>(d88::rawSize(geometry)));
    return false;
  }
  // The geometry is d88conv's choice, worded here; the conversion is the raw entry's.
  d88::ReadOptions options;
  options.geometry = geometry;
  options.mediaType = media;
  d88::FormatBytes made;
  const d88::ImageFormat& rawFormat = d88::imageFormat(d88::FormatId::kRaw);
  if (!rawFormat.readD88(raw.data(), raw.size(), options, &made).ok()) {
    aboutFile(path, ": cannot be made a D88 image\n");
    return false;
  }
  *out = std::move(made.bytes);
  return true;
}

// How the raw entry's refusal `at` says the image breaks a plain sector image's pattern, in
// toRaw's terms, the record named by its place and its ID.
void printIrregular(const d88::FormatStatus& at) {
  using d88::Irregular;
  if (at.irregular == Irregular::kNoTracks) {
    std::fputs("it has no tracks", stderr);
    return;
  }
  if (at.irregular == Irregular::kTrackAbsent) {
    std::fprintf(stderr, "track %d is absent, but track %lld is present", at.track,
                 static_cast<long long>(at.other));
    return;
  }
  if (at.irregular == Irregular::kRecordCount) {
    // A track listed in the table whose first record the file does not hold is absent from it
    // (its entry points past the end of the file), not a track without records.
    if (at.value == 0) {
      std::fprintf(stderr, "track %d is absent: its entry points past the end of the file",
                   at.track);
    } else {
      std::fprintf(stderr, "track %d holds %lld records, track 0 holds %lld", at.track,
                   static_cast<long long>(at.value), static_cast<long long>(at.expected));
    }
    return;
  }
  std::fprintf(stderr, "track %d record %d (C H R N = %02X %02X %02X %02X): ", at.track, at.sector,
               at.c, at.h, at.r, at.n);
  switch (at.irregular) {
    case Irregular::kSectorCount:
      std::fprintf(stderr, "it states a sector count of %lld, the track holds %lld records",
                   static_cast<long long>(at.value), static_cast<long long>(at.expected));
      break;
    case Irregular::kWrongId:
      std::fprintf(stderr, "its C and H are not the track's C = %02llX, H = %02llX",
                   static_cast<long long>(at.expected), static_cast<long long>(at.other));
      break;
    case Irregular::kSizeCode:
      if (at.expected < 0) {
        std::fputs("its N is larger than any sector's", stderr);
      } else {
        std::fprintf(stderr, "its N is not track 0's %02llX", static_cast<long long>(at.expected));
      }
      break;
    case Irregular::kSectorNumber:
      std::fprintf(stderr, "its R is outside 1 to %lld", static_cast<long long>(at.expected));
      break;
    case Irregular::kDuplicateId:
      std::fprintf(stderr, "the same ID as record %lld of the track",
                   static_cast<long long>(at.other));
      break;
    case Irregular::kDataSize:
      std::fprintf(stderr, "it holds %lld data bytes, not the %lld of its N",
                   static_cast<long long>(at.value), static_cast<long long>(at.expected));
      break;
    case Irregular::kDataCut:
      std::fputs("its data runs past the end of the file", stderr);
      break;
    default:
      break;
  }
}

// The raw image of image `index` of a D88 file (read from `path`), held in `held`, written by
// the table's raw entry: its refusal and its lost marks said in d88conv's words, which name the
// record and each sector's status.
bool d88ToRaw(const char* path, const d88::MemoryImage& held, int index,
              std::vector<std::uint8_t>* out) {
  const d88::ImageFormat& rawFormat = d88::imageFormat(d88::FormatId::kRaw);
  d88::FormatBytes raw;
  const d88::FormatStatus status = rawFormat.writeImage(held, d88::WriteOptions{}, &raw);
  if (!status.ok()) {
    aboutFile(path, "");
    std::fprintf(stderr, " image %d can't be a raw image: ", index);
    printIrregular(status);
    std::fputs("; keep it as D88 (copy-protected disks are irregular by design)\n", stderr);
    return false;
  }
  // What the header loses (its name and flag) as the notes say it, each lost mark one by one
  // rather than as the note that counts them.
  std::vector<d88::FormatNote> notes;
  for (const d88::FormatNote& note : raw.notes) {
    if (note.kind != d88::FormatNoteKind::kMarksLost) {
      notes.push_back(note);
    }
  }
  sayNotes(kProgram, path, index, notes);
  for (const d88::LostMark& lost : raw.lost) {
    std::fprintf(stderr, "%s: warning: ", kProgram);
    quoted(stderr, path);
    std::fprintf(stderr, " image %d track %d sector %d: ", index, lost.track, lost.r);
    if (lost.status != 0) {
      std::fprintf(stderr, "its status %02X", lost.status);
    }
    if (lost.deleted != 0) {
      std::fprintf(stderr, "%sits deleted-data mark", lost.status != 0 ? " and " : "");
    }
    std::fputs(" can't be kept in a raw image\n", stderr);
  }
  *out = std::move(raw.bytes);
  return true;
}

// OUT with the image number in place of its one %d.
std::string numbered(const char* pattern, int number) {
  const char* mark = std::strstr(pattern, "%d");
  std::string out(pattern, static_cast<std::size_t>(mark - pattern));
  out += std::to_string(number);
  out += mark + 2;
  return out;
}

// True when `pattern` holds "%d" once and no other '%'.
bool onePlaceForNumber(const char* pattern) {
  int marks = 0;
  for (const char* at = pattern; *at != 0; ++at) {
    if (*at != '%') {
      continue;
    }
    if (at[1] != 'd') {
      return false;
    }
    ++marks;
    ++at;
  }
  return marks == 1;
}

struct Input {
  const char* path = nullptr;
  std::vector<std::uint8_t> bytes;  // the D88 file: a raw IN's is made from it
  FileIdentity identity;
};

struct Output {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// What the command line asks for.
struct Conversion {
  Settings settings;
  OutputOptions outputOptions;
  const char* indexText = nullptr;
  bool fromGiven = false;
  const d88::ImageFormat* from = nullptr;  // --from's, or each IN's own
  const d88::ImageFormat* to = nullptr;    // --to's, or OUT's ending's
  bool dryRun = false;
  std::vector<std::string> inPaths;
  int inCount = 0;
  const char* outPath = nullptr;
  bool toD88 = false;
  bool toRaw = false;
};

// Reads the options and operands into `*c`: -1 when the conversion is to go on, else the exit
// status, after --help's or --version's text or a usage error.
int parseCommandLine(int argc, char** argv, Conversion* c) {
  Settings& settings = c->settings;
  OutputOptions& outputOptions = c->outputOptions;
  const char*& indexText = c->indexText;
  const char* nameText = nullptr;
  bool& fromGiven = c->fromGiven;
  const d88::ImageFormat*& from = c->from;
  const d88::ImageFormat*& to = c->to;
  bool protect = false;
  bool unprotect = false;
  bool utf8 = false;
  bool& dryRun = c->dryRun;
  static const option kOptions[] = {kImageOption,
                                    {"geometry", required_argument, nullptr, 'g'},
                                    {"type", required_argument, nullptr, 't'},
                                    {"label", required_argument, nullptr, 'L'},
                                    {"name", required_argument, nullptr, 'L'},
                                    kUtf8NamesOption,
                                    {"protect", no_argument, nullptr, 'w'},
                                    {"write-protect", no_argument, nullptr, 'w'},
                                    {"unprotect", no_argument, nullptr, 'W'},
                                    kReplaceOption,
                                    kDryRunOption,
                                    {"from", required_argument, nullptr, kFromCode},
                                    {"to", required_argument, nullptr, kToCode},
                                    kHelpOption,
                                    kVersionOption,
                                    kEndOfOptions};
  const CommandLine line{kProgram, invokedAs, kOperands,         kHelp,
                         argc,     argv,      ":i:g:t:L:uwWfnh", kOptions};
  for (int option; (option = nextOption(line)) != -1;) {
    switch (option) {
      case 'i':
        indexText = optarg;
        break;
      case 'g':
        if (!parseGeometry(optarg, &settings.geometry)) {
          return usageError(kProgram,
                            "bad geometry '%s': give C,H,S,SIZE: 1 or 2 heads, at most 164 "
                            "tracks, 1 to 255 sectors of 128, 256, ... 32768 bytes",
                            optarg);
        }
        settings.haveGeometry = true;
        break;
      case 't':
        if (!parseMedia(optarg, &settings.changes.mediaType)) {
          return usageError(kProgram, "bad media type '%s': give 2D, 2DD or 2HD", optarg);
        }
        settings.changes.setMediaType = true;
        break;
      case 'L':
        nameText = optarg;
        break;
      case 'u':
        utf8 = true;
        break;
      case 'n':
        dryRun = true;
        break;
      case 'w':
        protect = true;
        break;
      case 'W':
        unprotect = true;
        break;
      case 'f':
        outputOptions.replace = true;
        break;
      case kFromCode:
      case kToCode:
        (option == kFromCode ? from : to) = d88::findImageFormat(optarg);
        if ((option == kFromCode ? from : to) == nullptr) {
          return usageError(kProgram, "bad image format '%s': give d88, raw, hdm, fdi, nfd or imd",
                            optarg);
        }
        if (option == kToCode && !to->writable) {
          return usageError(kProgram,
                            "%s files are read, never written: give --to nfd for NFD r0, or "
                            "--to d88",
                            to->name);
        }
        fromGiven = option == kFromCode || fromGiven;
        break;
      default:
        return endOptions(option, line);
    }
  }
  if (argc - optind < 2) {
    return operandsError(line);
  }
  // On Windows the program expands the wildcards of IN operands itself.
  std::vector<std::string>& inPaths = c->inPaths;
  for (int k = optind; k < argc - 1; ++k) {
    for (std::string& path : expandWildcards(argv[k])) {
      inPaths.push_back(std::move(path));
    }
  }
  const int inCount = c->inCount = static_cast<int>(inPaths.size());
  const char* outPath = c->outPath = argv[argc - 1];
  to = outFormatOf(outPath, to);
  const bool toD88 = c->toD88 = to->id == d88::FormatId::kD88;
  const bool toRaw = c->toRaw = to->id == d88::FormatId::kRaw;
  if (protect && unprotect) {
    return usageError(kProgram, "-w sets the write-protect byte and -W clears it: give one");
  }
  if (protect || unprotect) {
    settings.changes.setWriteProtect = true;
    settings.changes.writeProtected = protect;
  }
  if (nameText != nullptr) {
    if (!takeDiskName(kProgram, nameText, utf8, &settings.changes.name)) {
      return 1;
    }
    settings.changes.setName = true;
  }
  if (toRaw && settings.changes.any()) {
    return usageError(kProgram, "a raw image has no header: -L, -w, -W and -t are for a D88 OUT");
  }
  if (toRaw && inCount > 1) {
    return usageError(kProgram, "a raw image holds one disk: give one IN for a raw OUT");
  }
  // The other formats' headers are not D88's: what they keep of a disk name or protection
  // comes from the image converted.
  if (!toD88 && settings.changes.any()) {
    return usageError(kProgram, "-L, -w, -W and -t are for a D88 OUT, not an %s file", to->name);
  }
  if (!toD88 && inCount > 1) {
    return usageError(kProgram, "an %s file holds one disk: give one IN for it", to->name);
  }
  if (indexText != nullptr) {
    if (inCount > 1) {
      return usageError(kProgram, "-i takes an image of one IN: give one IN with it");
    }
    if (std::strcmp(indexText, "all") == 0) {
      settings.all = true;
    } else if (!parseIndex(indexText, 64, &settings.index)) {
      return usageError(kProgram, "bad image index '%s': give a number from 0 to 63, or all",
                        indexText);
    } else {
      settings.haveIndex = true;
    }
  }
  if (settings.all && !onePlaceForNumber(outPath)) {
    return usageError(kProgram,
                      "-i all writes a file per image: OUT must hold %%d once (and no other %%), "
                      "as in disk-%%d.d88");
  }
  bool anyRaw = false;
  for (const std::string& path : inPaths) {
    anyRaw = anyRaw || (fromGiven ? from->id == d88::FormatId::kRaw : hasRawName(path.c_str()));
  }
  if (settings.haveGeometry && !anyRaw) {
    return usageError(kProgram,
                      "-g gives a raw IN's geometry, and no IN is raw: for a raw IN of another "
                      "name give --from raw");
  }
  return -1;
}

// Reads every IN whole into `*inputs`, each converted to the bytes of a D88 file by the module
// its format chooses (the table's raw entry with d88conv's geometry for a raw IN; a D88 IN as it
// is, once judgeD88 takes it), and their identities into `*identities`. False after the message.
bool readInputs(const Conversion& c, std::vector<Input>* inputsOut,
                std::vector<FileIdentity>* identities) {
  std::vector<Input>& inputs = *inputsOut;
  const Settings& settings = c.settings;
  const bool fromGiven = c.fromGiven;
  const int inCount = c.inCount;
  // Every IN is read whole first; a raw one is made a D88 file at once.
  inputs.resize(static_cast<std::size_t>(inCount));
  for (int k = 0; k < inCount; ++k) {
    Input& input = inputs[static_cast<std::size_t>(k)];
    input.path = c.inPaths[static_cast<std::size_t>(k)].c_str();
    if (namesDevice(input.path)) {
      aboutFile(input.path, " is a device name, not a file\n");
      return false;
    }
    if (!readWholeFile(input.path, &input.bytes)) {
      const int error = errno;
      std::fprintf(stderr, "%s: cannot read ", kProgram);
      quoted(stderr, input.path);
      // The system's words for ESPIPE ("Illegal seek") would not tell a user what is wrong.
      std::fprintf(stderr, ": %s\n",
                   error == ESPIPE ? "not a regular file or a block device" : std::strerror(error));
      return false;
    }
    input.identity = identityOf(input.path);
    identities->push_back(input.identity);
    const d88::ImageFormat* format = inFormatOf(input.path, input.bytes, c.from);
    if (format->id == d88::FormatId::kRaw) {
      std::vector<std::uint8_t> made;
      if (!rawToD88(input.path, input.bytes, settings, &made)) {
        return false;
      }
      input.bytes = std::move(made);
      continue;
    }
    if (format->id == d88::FormatId::kD88) {
      // A file shorter than a header holds no disk image, which planOutputs says where it looks
      // for the images; one that is no D88 image is refused in the words every reader of D88
      // files gives (judgeD88's reasons), which the table's refusals have no place for.
      if (input.bytes.size() < static_cast<std::size_t>(d88::ImageHeader::kSize)) {
        continue;
      }
      const d88::D88Likeness likeness = d88::judgeD88(input.bytes.data(), input.bytes.size());
      if (!likeness.d88) {
        aboutFile(input.path, " ");
        StreamSink out(stderr);
        writeNotD88(likeness, out);
        std::fprintf(stderr, "%s\n", looksRaw(input.path) && !fromGiven ? kRawHint : "");
        return false;
      }
    }
    if (!readAsD88(kProgram, input.path, *format, &input.bytes)) {
      return false;
    }
  }
  return true;
}

// Works out every OUT's bytes from the INs' D88 bytes (which it may take): a D88 OUT of whole
// images (joined, split, relabelled), or one image written by OUT's module. False after the
// message.
bool planOutputs(const Conversion& c, std::vector<Input>& inputs, std::vector<Output>* outputs) {
  const Settings& settings = c.settings;
  const char* indexText = c.indexText;
  const bool fromGiven = c.fromGiven;
  const int inCount = c.inCount;
  const char* outPath = c.outPath;
  const bool toD88 = c.toD88;
  const bool toRaw = c.toRaw;
  const d88::ImageFormat* to = c.to;
  // What is written: one file, or (with -i all) one per image.
  std::vector<std::uint8_t> joined;
  int joinedImages = 0;  // how many images `joined` holds
  int number = 0;
  for (Input& input : inputs) {
    if (!toD88) {
      // The raw image (or the other format's file) is the image as the readers read it, the
      // file's other bytes aside.
      d88::ImageResult<d88::MemoryImage> first =
          d88::MemoryImage::fromBytes(std::move(input.bytes), 0);
      if (!first.ok()) {
        holdsNoImage(input.path, fromGiven);
        return false;
      }
      const int count =
          d88::realImages(first.value.bytes().data(), first.value.bytes().size()).count;
      // A raw image is one disk: which of several is not guessed, as the writers don't guess.
      if (!settings.haveIndex && !settings.all && count > 1) {
        aboutFile(input.path, "");
        std::fprintf(stderr,
                     " holds %d images, and %s%s%s is one disk: name the one to convert "
                     "with -i (0 to %d), or -i all for a file each\n",
                     count, toRaw ? "a raw image" : "an ", toRaw ? "" : to->name,
                     toRaw ? "" : " file", count - 1);
        return false;
      }
      if (settings.haveIndex && settings.index >= count) {
        std::fprintf(stderr, "%s: bad image index '%s': ", kProgram, indexText);
        quoted(stderr, input.path);
        std::fprintf(stderr, " holds %d image%s (0 to %d)\n", count, count == 1 ? "" : "s",
                     count - 1);
        return false;
      }
      const int low = settings.haveIndex ? settings.index : 0;
      const int high = settings.all ? count - 1 : low;
      for (int i = low; i <= high; ++i) {
        Output out;
        out.path = settings.all ? numbered(outPath, number++) : std::string(outPath);
        const auto convert = [&](const d88::MemoryImage& image) {
          return toRaw ? d88ToRaw(input.path, image, i, &out.bytes)
                       : writeAsFormat(kProgram, input.path, i, image, *to, &out.bytes);
        };
        const bool converted =
            i == 0 ? convert(first.value)
                   : convert(d88::MemoryImage::fromBytes(first.value.bytes(), i).value);
        if (!converted) {
          return false;
        }
        outputs->push_back(std::move(out));
      }
      continue;
    }
    // D88 output moves whole images: each needs its own bytes, all of them in the file.
    const d88::FileImages found = d88::findImages(input.bytes);
    if (found.problem == d88::SpanProblem::kNoImage) {
      holdsNoImage(input.path, fromGiven);
      return false;
    }
    const int count = static_cast<int>(found.images.size());
    const bool reached = settings.haveIndex && settings.index < count;
    if (!found.ok() && !reached) {
      aboutFile(input.path, "");
      std::fprintf(stderr, " image %d: its size field %lu %s%s\n", found.image,
                   static_cast<unsigned long>(found.sizeField),
                   found.problem == d88::SpanProblem::kTooSmall
                       ? "is smaller than its 688-byte header"
                       : "runs past the end of the file",
                   looksRaw(input.path) && !fromGiven ? kRawHint : "");
      return false;
    }
    // Images past the 64th would be left out of a whole conversion without a word.
    if (!settings.haveIndex && found.pastLimit) {
      aboutFile(input.path,
                " holds more images than can be read: only the first 64 can; take one out "
                "with -i\n");
      return false;
    }
    if (settings.haveIndex && !reached) {
      std::fprintf(stderr, "%s: bad image index '%s': ", kProgram, indexText);
      quoted(stderr, input.path);
      std::fprintf(stderr, " holds %d image%s (0 to %d)\n", count, count == 1 ? "" : "s",
                   count - 1);
      return false;
    }
    if (!settings.haveIndex && found.trailing > 0) {
      std::fprintf(stderr, "%s: warning: ", kProgram);
      quoted(stderr, input.path);
      std::fprintf(stderr, " has %lld bytes past its last image, which are left out\n",
                   static_cast<long long>(found.trailing));
    }
    const int low = settings.haveIndex ? settings.index : 0;
    const int high = settings.haveIndex ? settings.index : count - 1;
    // A file that is all of OUT as it is goes out without a copy.
    if (inCount == 1 && !settings.all && !settings.changes.any() && low == 0 &&
        found.trailing == 0 && high == count - 1) {
      joined = std::move(input.bytes);
      joinedImages = count;
      continue;
    }
    for (int i = low; i <= high; ++i) {
      const d88::ImageSpan& span = found.images[static_cast<std::size_t>(i)];
      Output out;
      std::vector<std::uint8_t>* into = settings.all ? &out.bytes : &joined;
      const d88::ImageStatus made =
          d88::appendImage(input.bytes.data() + span.start, span.size, settings.changes, into);
      if (!made.ok()) {
        aboutFile(input.path, "");
        std::fprintf(stderr, " image %d: its header can't be changed\n", i);
        return false;
      }
      if (settings.all) {
        out.path = numbered(outPath, number++);
        outputs->push_back(std::move(out));
      } else {
        ++joinedImages;
      }
    }
  }
  // The readers reach 64 images of a file: a file of more would hold images no program reads.
  if (joinedImages > d88::DiskImage::kMaxImages) {
    std::fprintf(stderr, "%s: ", kProgram);
    quoted(stderr, outPath);
    std::fprintf(stderr,
                 " would hold %d images, more than the %d that can be read from one file; "
                 "nothing is written\n",
                 joinedImages, d88::DiskImage::kMaxImages);
    return false;
  }
  if (toD88 && !settings.all) {
    Output out;
    out.path = outPath;
    out.bytes = std::move(joined);
    outputs->push_back(std::move(out));
  }
  return true;
}

// False after the message when two OUT names lead to one file.
bool distinctOutputs(const std::vector<Output>& outputs) {
  // Two OUT names that lead to one file (a link to another OUT) would have the second image
  // written over the first: refused, as cp will not overwrite a file it has just made.
  std::vector<FileIdentity> outIdentities;
  for (const Output& out : outputs) {
    const FileIdentity id = identityOf(out.path.c_str());
    for (std::size_t k = 0; k < outIdentities.size(); ++k) {
      if (sameFile(id, outIdentities[k])) {
        aboutFile(out.path.c_str(), " is the OUT ");
        quoted(stderr, outputs[k].path.c_str());
        std::fputs(" (the same file): each image goes to a file of its own; nothing is written\n",
                   stderr);
        return false;
      }
    }
    outIdentities.push_back(id);
  }
  return true;
}

// Checks every OUT is free to write, then (unless -n, which says what it would write) writes
// each by the writers' temporary file and rename; the exit status.
int writeOutputs(Conversion& c, const std::vector<Input>& inputs,
                 const std::vector<Output>& outputs) {
  OutputOptions& outputOptions = c.outputOptions;
  const bool toD88 = c.toD88;
  const bool toRaw = c.toRaw;
  const d88::ImageFormat* to = c.to;
  const bool dryRun = c.dryRun;
  // Nothing is written before every OUT is known to be free to write; a dry run stops there,
  // having refused what the real run would refuse before writing, and says what it would write.
  int written = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Output& out : outputs) {
      // Once the last OUT is in place the run is done: a stop signal then no longer ends it.
      outputOptions.lastChange = &out == &outputs.back();
      const OutputResult done = pass == 0 ? checkOutputFile(out.path.c_str(), outputOptions)
                                          : writeOutputFile(out.path.c_str(), out.bytes.data(),
                                                            out.bytes.size(), outputOptions);
      if (done.status == OutputStatus::kWritten) {
        written += pass;
        continue;
      }
      if (done.status == OutputStatus::kExists) {
        aboutFile(out.path.c_str(), " exists: -f replaces it\n");
      } else if (done.status == OutputStatus::kDevice) {
        aboutFile(out.path.c_str(), " is a device name, not a file\n");
      } else if (done.status == OutputStatus::kInUse) {
        aboutFile(out.path.c_str(),
                  " is in use by another program; close it there and try again (it is as it "
                  "was)\n");
      } else if (done.status == OutputStatus::kProtected) {
        aboutFile(out.path.c_str(), " is the IN ");
        quoted(stderr, inputs[done.protectedIndex].path);
        std::fputs(" (the same file): a conversion never writes over what it reads\n", stderr);
      } else if (done.status == OutputStatus::kRefused) {
        printFileRefusal(kProgram, out.path.c_str(), done.why, "");
      } else {
        std::fprintf(stderr, "%s: cannot write ", kProgram);
        quoted(stderr, out.path.c_str());
        std::fprintf(stderr, ": %s\n", std::strerror(done.error));
      }
      if (written == 0) {
        return 1;
      }
      // Each OUT is old or whole, but those before this one are written: a status of its own
      // tells a script that some files changed.
      std::fprintf(
          stderr,
          "%s: written before the failure: %d of the %zu OUTs; the others are as they were\n",
          kProgram, written, outputs.size());
      return 2;
    }
    if (pass == 0 && dryRun) {
      for (const Output& out : outputs) {
        std::fputs("would write ", stdout);
        quoted(stdout, out.path.c_str());
        if (toRaw) {
          std::printf(": %zu bytes, a raw sector image\n", out.bytes.size());
        } else if (!toD88) {
          std::printf(": %zu bytes, an %s file\n", out.bytes.size(), to->name);
        } else {
          const int images = static_cast<int>(d88::findImages(out.bytes).images.size());
          std::printf(": %zu bytes, a D88 file of %d image%s\n", out.bytes.size(), images,
                      images == 1 ? "" : "s");
        }
      }
      return finishListing(kProgram) ? 0 : 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  invokedAs = startWriter(&argc, &argv, kProgram);
  Conversion c;
  const int status = parseCommandLine(argc, argv, &c);
  if (status >= 0) {
    return status;
  }
  std::vector<Input> inputs;
  std::vector<FileIdentity> identities;
  if (!readInputs(c, &inputs, &identities)) {
    return 1;
  }
  c.outputOptions.protectedFiles = identities.data();
  c.outputOptions.protectedCount = identities.size();
  std::vector<Output> outputs;
  if (!planOutputs(c, inputs, &outputs) || !distinctOutputs(outputs)) {
    return 1;
  }
  return writeOutputs(c, inputs, outputs);
}
