// SPDX-License-Identifier: MIT
// The tools' command lines: what is said of a word that can't be taken, the same on every system,
// and of an image file that can't be used.
#ifndef TOOL_COMMAND_LINE_H
#define TOOL_COMMAND_LINE_H

#include <getopt.h>

#include <cstdio>
#include <string>

#include "diskimage/disk_image.h"
#include "view/file_system_choice.h"

// The version --version names, set by the build; a build that sets none says so.
#ifndef D88_VERSION
#define D88_VERSION "unknown"
#endif

/// The codes getopt_long answers with for the long options that have no letter of their own.
/// They lie past every character, so that a letter is only ever the code of its short option,
/// with the one meaning it has across the programs, and a long option is never read as some
/// other program's letter.
enum LongOnlyCode : int {
  kForceCode = 0x100,  ///< --force where it has no -f (the programs that edit an image)
  kVersionCode,        ///< --version
  kParentsCode,        ///< --parents (d88put, d88mkdir)
  kRecursiveCode,      ///< --recursive (d88rm)
  kFromCode,           ///< --from (d88conv)
  kToCode,             ///< --to (d88conv)
  kMapCode,            ///< --map (d88info)
};

// The option table entries the programs share, each one meaning everywhere. Each program lists
// them in its own table in the order it always had: an abbreviation that is ambiguous is
// answered with the options it begins in the table's order.
/// -i/--image INDEX: the image of the file to read or write.
constexpr option kImageOption = {"image", required_argument, nullptr, 'i'};
/// -u/--utf8-names: the names the command line gives are UTF-8, to be taken as Shift_JIS.
constexpr option kUtf8NamesOption = {"utf8-names", no_argument, nullptr, 'u'};
/// -n/--dry-run: say what would be done, and change nothing.
constexpr option kDryRunOption = {"dry-run", no_argument, nullptr, 'n'};
/// --force of the programs that edit an image: write a write-protected image all the same.
constexpr option kForceOption = {"force", no_argument, nullptr, kForceCode};
/// -f/--force of the programs that make a new file (d88format, d88conv): replace one that is
/// there.
constexpr option kReplaceOption = {"force", no_argument, nullptr, 'f'};
/// -F/--fs NAME: the file system to take the disk as.
constexpr option kFileSystemOption = {"fs", required_argument, nullptr, 'F'};
/// -h/--help.
constexpr option kHelpOption = {"help", no_argument, nullptr, 'h'};
/// --version.
constexpr option kVersionOption = {"version", no_argument, nullptr, kVersionCode};
/// The entry that ends a table.
constexpr option kEndOfOptions = {nullptr, 0, nullptr, 0};

/// A program's command line as getopt_long reads it, with the words its usage line and --help
/// say.
struct CommandLine {
  const char* program;        ///< the name its messages begin with
  const char* invokedAs;      ///< the name the usage line shows (argv[0])
  const char* operands;       ///< the operands the usage line names
  const char* help;           ///< what --help says after the usage line
  int argc;                   ///< the words of the command line
  char** argv;                ///< (getopt_long moves the operands behind the options)
  const char* shortOptions;   ///< getopt_long's letters, beginning ':'
  const option* longOptions;  ///< the table, ended by kEndOfOptions
};

/// The next option of `line`, read by getopt_long with its own messages off (a word it refuses
/// is worded by endOptions). Returns getopt_long's answer: the option's code, with its value in
/// optarg; -1 once the options are read, optind then at the first operand.
int nextOption(const CommandLine& line);

/// The end of the command line at `code`, an answer of nextOption that the program does not take
/// itself: --help's text (showHelp) for -h, --version's (showVersion, with D88_VERSION) for
/// kVersionCode, else optionError's usage error for the word getopt_long refused. Returns the exit
/// status.
int endOptions(int code, const CommandLine& line);

/// Writes the usage line of `line` to standard error, for operands that are missing or too many.
/// Returns the exit status of a usage error, 1.
int operandsError(const CommandLine& line);

/// Takes the word of -F/--fs, `text`, into `*wanted`. True when it names a file system (runs,
/// fat: parseFileSystemName); false, `*wanted` unchanged, after the usage error "give -F runs or
/// -F fat".
bool takeFileSystemName(const char* program, const char* text, FileSystemWanted* wanted);

/// The start of a program that writes files: takes the arguments as UTF-8 where the system gives
/// them as UTF-16, makes the standard streams binary, has a failed write to a closed pipe or past
/// a file-size limit be an error rather than the program's end, and has SIGINT, SIGTERM and
/// SIGHUP remove the named temporary file being written. Returns the name the program was
/// invoked as (`argv[0]`), or `program` when there is none.
const char* startWriter(int* argc, char*** argv, const char* program);

/// Writes "Usage: INVOKED [OPTION...] OPERANDS" and a newline to `to`.
void printUsage(std::FILE* to, const char* invokedAs, const char* operands);

/// Writes for --help the usage line and `text` to standard output, then ends as
/// finishInformation.
int showHelp(const char* program, const char* invokedAs, const char* operands, const char* text);

/// Writes "PROGRAM VERSION" to standard output for --version, then ends as finishInformation.
int showVersion(const char* program, const char* version);

/// Writes "PROGRAM: MESSAGE" (with `arg` in place of %s in `message`) and a line that points to
/// --help to standard error. Returns the exit status of a usage error, 1.
int usageError(const char* program, const char* message, const char* arg = "");

/// usageError for the option word that getopt_long refused in `argv` (`argc` words): an unknown
/// option, one that needs a value and has none, one given a value it does not take, or an
/// abbreviation of several long options (which are then named, in the table's order). The word
/// is found again by reading `argv` as getopt_long reads it, the first word it can't take,
/// and named whole ("unknown option '-xyz'"), wherever it stands: getopt_long moves the operands
/// it passes over behind the options, and stays on a word of several letters until its last, so
/// that `argv[optind - 1]` may be an operand or the word before. Decided from the word itself and
/// the option tables, as getopt_long reads them (a long option by its full name or by a beginning
/// that is no other's), since the C libraries' getopt_long don't all tell these apart alike.
int optionError(const char* program, int argc, char* const* argv, const char* shortOptions,
                const option* longOptions);

/// Ends the output of --help or --version: flushes standard output. Returns 0 when all of it
/// arrived; 1 after "PROGRAM: cannot write to standard output: REASON" on standard error when not.
int finishInformation(const char* program);

/// A decimal number from 0 to `limit` - 1 and nothing else: true with `*value` set.
bool parseIndex(const char* text, long limit, int* value);

/// A number from `low` to `high` written in decimal, or in hexadecimal after "0x" or "0X", and
/// nothing else (a leading 0 is no octal: "010" is ten). True with `*value` set; false, `*value`
/// unchanged, for anything else.
bool parseByteValue(const char* text, int low, int high, int* value);

/// The disk name the word `text` of -L gives, for the 16 bytes the header has for it: the bytes
/// as they are, or converted from UTF-8 to Shift_JIS when `utf8` (-u) is given or the system
/// gives its arguments as UTF-8. True with `*name` set; false after a usage error ("the disk name
/// 'X' does not convert from UTF-8 to Shift_JIS", on Windows "the disk name 'X' has a character
/// Shift_JIS lacks", "... is longer than 16 bytes", with " in Shift_JIS" when the conversion
/// changed its bytes) on standard error.
bool takeDiskName(const char* program, const char* text, bool utf8, std::string* name);

/// Opens the D88 file `path` in `image`. Returns true when it is open and holds a D88 image (by
/// judgeD88); false after "PROGRAM: cannot open 'PATH': REASON" (REASON "not a regular file or a
/// block device" for a FIFO, a terminal or another device), "PROGRAM: cannot read 'PATH': REASON"
/// (reading met an I/O error), "PROGRAM: 'PATH' holds no disk image" or "PROGRAM: 'PATH' is not
/// a D88 image: REASONS" on standard error. Leaves no image selected.
bool openImageFile(const char* program, d88::DiskImage& image, const char* path);

/// Which image of the file `path` open in `image` the -i word `indexText` names (image 0 when it
/// is null), of the file's images (realImages: those before an image whose size field is below
/// 688). Returns true with `*index` set; false after "PROGRAM: bad image index 'X': the file
/// holds N images (0 to N-1)" on standard error, with "only the first N images of the file can
/// be read" when it holds more than the reader reaches, or after "PROGRAM: cannot read 'PATH':
/// REASON" when the scan for images met an I/O error. Leaves no image selected.
bool chooseImage(const char* program, d88::DiskImage& image, const char* path,
                 const char* indexText, int* index);

/// Selects image `index` of the file `path` open in `image`. Returns true when it is selected;
/// false after "PROGRAM: cannot read image N of 'PATH'" on standard error.
bool selectChosenImage(const char* program, d88::DiskImage& image, int index, const char* path);

#endif  // TOOL_COMMAND_LINE_H
