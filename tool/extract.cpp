// SPDX-License-Identifier: MIT
#include "tool/extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/host_directory.h"
#include "host/host_file.h"
#include "host/host_name.h"
#include "view/written_names.h"

d88::DiskImage toolImage;

namespace {

// "Failed to read the directory." in Shift_JIS.
constexpr char kDirectoryFailed[] =
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82"
    "\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

std::uint8_t directory[kDirectoryBytes];
std::uint8_t extraction[kExtractionBufferSize];

// Set when some file could not be read or written, so that d88extract's run does not end as a
// success.
bool fileFailed = false;

// The names this run has written, for d88extract's walk and d88cp's entries alike.
WrittenNames runNames;

// Where d88extract writes, and d88cp when it is given no directory: the current directory, which
// needs nothing opened or allocated.
const HostDirectory currentDirectory;

// "PROGRAM: WHAT 'HOST': REASON", the host name shown as the listing shows the disk's names
// (control bytes escaped).
void report(const char* program, const char* what, const char* host, const char* reason) {
  std::fprintf(stderr, "%s: %s '", program, what);
  printHostName(stderr, host);
  std::fprintf(stderr, "': %s\n", reason);
}

// d88extract's listing shows the names' bytes as they are, as it always has; d88cp's shows
// control bytes escaped, so that a line feed in a name can't split its one line per file.
void printListing(const DirectoryEntry& entry, const char* differentHost, bool escaped) {
  bool ok = true;
  if (escaped) {
    for (int shown = printEscaped(stdout, entry.name); shown < kNameBytes && ok; ++shown) {
      ok = std::putchar(' ') != EOF;
    }
  } else {
    ok = std::printf("%-16s", entry.name) >= 0;
  }
  ok = ok &&
       std::printf(" %02x/%02x/%02x TRK:%02X SEC:%02X SIZE:%04X", entry.date[0], entry.date[1],
                   entry.date[2], static_cast<unsigned>(entry.track),
                   static_cast<unsigned>(entry.sector), static_cast<unsigned>(entry.size)) >= 0;
  if (ok && differentHost != nullptr) {
    ok = std::fputs(" as ", stdout) >= 0;
    printHostName(stdout, differentHost);
  }
  ok = std::putchar('\n') != EOF && ok;
  if (!ok) {
    noteListingFailure();
  }
}

// Chooses the name the file of `entry` is written as, into `chosen` (runNames.choose, which with
// `onHost` also asks the host whether a name leads to a file written already), and says so when
// it is a name of its own; with a message too when it has no name to be written as.
NameChoice chooseName(const char* program, const DirectoryEntry& entry, const char* host,
                      char* chosen, const HostDirectory* onHost = nullptr,
                      const HostDirectory* keptIn = nullptr) {
  const NameChoice choice = runNames.choose(entry.name, host, entry.index, chosen, onHost, keptIn);
  if (choice == NameChoice::kNone) {
    std::fprintf(stderr, "%s: cannot write '", program);
    printHostName(stderr, host);
    std::fputs("': it and '", stderr);
    printHostName(stderr, chosen);
    std::fputs("' are names of earlier files\n", stderr);
  }
  if (choice == NameChoice::kOwn) {
    std::fprintf(stderr, "%s: '", program);
    printHostName(stderr, host);
    std::fputs("' is written as '", stderr);
    printHostName(stderr, chosen);
    std::fputs("': an earlier file has that host name\n", stderr);
  }
  return choice;
}

// What a dry run says of the name `host` in a directory that would be new: it holds only "."
// and "..", which are directories, as writeHostFile would find them.
HostWriteResult inNewDirectory(const char* host) {
  HostWriteResult result;
  result.status = HostWrite::kFailed;
  if (host[0] == 0) {
    result.error = ENOENT;
  } else if (unusableHostName(host)) {
    result.error = EISDIR;
  } else {
    result.status = HostWrite::kWritten;
  }
  return result;
}

}  // namespace

bool hostFileWritten(const HostWriteResult& result, const char* program, const char* host) {
  switch (result.status) {
    case HostWrite::kWritten:
      return true;
    case HostWrite::kKept:
      report(program, "keeping", host, "a file of that name is already there");
      return false;
    case HostWrite::kInUse:
      report(program, "not replacing", host, result.inUse);
      return false;
    case HostWrite::kNotRegular:
      report(program, "cannot write", host, "not a regular file");
      return false;
    case HostWrite::kFailed:
      report(program, "cannot write", host, std::strerror(result.error));
      return false;
  }
  return false;
}

bool extractFile(std::int32_t index, const char* name, std::int32_t track, std::int32_t c,
                 std::int32_t h, std::int32_t r, std::int32_t n, std::int32_t skip,
                 std::int32_t size) {
  if (skip < 0 || size < 0 || skip > kExtractionBufferSize - size ||
      std::strlen(name) > static_cast<std::size_t>(kNameBytes)) {
    return false;
  }
  // A run that breaks off leaves the rest of the file as zeros, never an earlier file's bytes.
  const RunRead read = readRun(toolImage, track, c, h, r, n, extraction, skip + size);
  char host[kHostNameBytes];
  hostFileName(name, host);
  // A failing device is not a short file: nothing is written that could pass for the file.
  if (read.error != 0) {
    report("d88extract", "cannot read", host, std::strerror(read.error));
    fileFailed = true;
    return false;
  }
  if (read.whole == 0) {
    return false;
  }
  DirectoryEntry entry;
  entry.index = index;
  std::memcpy(entry.name, name, std::strlen(name) + 1);
  char chosen[kHostNameBytes];
  if (chooseName("d88extract", entry, host, chosen) == NameChoice::kNone ||
      !hostFileWritten(writeHostFile(currentDirectory, chosen, extraction + skip,
                                     static_cast<std::size_t>(size), HostFileOptions()),
                       "d88extract", chosen)) {
    fileFailed = true;
    return false;
  }
  runNames.add(name, chosen);
  return true;
}

bool extractAll() {
  fileFailed = false;
  runNames.clear();
  // An error that is still noted when the walk begins is one of the open or the selection, which
  // left no image to read the directory of; readDirectory forgets it before its own read.
  const int earlier = toolImage.ioErrorNumber();
  if (!readDirectory(toolImage, directory)) {
    const int error = toolImage.ioError() ? toolImage.ioErrorNumber() : earlier;
    if (error != 0) {
      std::fprintf(stderr, "d88extract: cannot read the directory: %s\n", std::strerror(error));
    }
    writeShiftJis(stderr, kDirectoryFailed);
    return false;
  }
  DirectoryEntry entry;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
    if (extractFile(entry.index, entry.name, entry.track, entry.track / 2, entry.track % 2,
                    entry.sector, kSizeCode, 0, entry.size)) {
      printListing(entry, nullptr, false);
    }
  }
  return !fileFailed;
}

bool copyEntry(const FileEntry& file, std::int32_t index, const FileRead& read,
               const std::vector<std::uint8_t>& data, const CopyOptions& options) {
  // The entry as the directory holds it, for the names and the listing line d88extract's walk
  // makes of it too.
  DirectoryEntry entry;
  entry.index = index;
  std::snprintf(entry.name, sizeof entry.name, "%s", file.name.c_str());
  for (std::size_t k = 0; k < sizeof entry.date && k < file.stamp.storedBytes; ++k) {
    entry.date[k] = file.stamp.stored[k];
  }
  entry.track = file.start.track;
  entry.sector = file.start.sector;
  entry.size = static_cast<std::int32_t>(file.size);
  char host[kHostNameBytes];
  if (options.utf8Names) {
    utf8HostFileName(entry.name, host);
  } else {
    hostFileName(entry.name, host);
  }
  switch (read.fate) {
    case FileFate::kEmpty:
      // d88extract writes no file for an empty one, as it always has; d88cp copies what the disk
      // holds, and an empty file is a file: one put with d88put comes back out as it went in.
      break;
    case FileFate::kReadError:
      report(options.program, "cannot read", host, std::strerror(read.error));
      return false;
    case FileFate::kUnreadable:
      report(options.program, "cannot read", host, "its first sector is not on the disk");
      return false;
    case FileFate::kOk:
    case FileFate::kShort:
    case FileFate::kShared:
    case FileFate::kLoops:
      break;
  }
  const HostDirectory& target = options.target != nullptr ? *options.target : currentDirectory;
  char chosen[kHostNameBytes];
  // A host that folds case writes "abc.txt" and "ABC.TXT" as one file: the real run asks it
  // whether a name leads to a file this run wrote. A dry run, which writes nothing, can't. Under
  // -k it leads "ABC.TXT" to an "abc.txt" that was there before, which is not ABC.TXT's file to
  // keep; the listing tells, and a dry run can read it too where the directory is there.
  const HostDirectory* keptIn =
      options.keep && (!options.dryRun || options.inTarget) ? &target : nullptr;
  const NameChoice choice =
      chooseName(options.program, entry, host, chosen, options.dryRun ? nullptr : &target, keptIn);
  if (choice == NameChoice::kNone) {
    return false;
  }
  HostFileOptions write;
  write.keepExisting = options.keep;
  // d88cp replaces a file or a link of the entry's name, never a device, a FIFO or a socket.
  write.regularOnly = true;
  write.setTime = options.dates && stampTime(entry.date, &write.time);
  // The bytes past those read are zeros; an empty file has none to point at.
  const std::uint8_t none = 0;
  const std::uint8_t* bytes = data.empty() ? &none : data.data();
  const std::size_t size = std::min(data.size(), static_cast<std::size_t>(entry.size));
  HostWriteResult result;
  if (!options.dryRun) {
    result = writeHostFile(target, chosen, bytes, size, write);
  } else if (choice == NameChoice::kReplacing) {
    // The real run finds here the file it wrote for the earlier entry of this name.
    result.status = options.keep ? HostWrite::kKept : HostWrite::kWritten;
  } else if (options.inTarget) {
    result = checkHostFile(target, chosen, write);
  } else {
    result = inNewDirectory(chosen);
  }
  if (!hostFileWritten(result, options.program, chosen)) {
    return result.status == HostWrite::kKept;
  }
  runNames.add(entry.name, chosen, result.identity);
  if (!options.quiet) {
    printListing(entry,
                 options.dryRun && !hostNameIsStoredName(chosen, entry.name) ? chosen : nullptr,
                 true);
  }
  if (read.fate == FileFate::kShort || read.fate == FileFate::kLoops) {
    char reason[96];
    std::snprintf(reason, sizeof reason,
                  "only %lld of its %d bytes could be read; the rest is zeros",
                  static_cast<long long>(read.bytes), entry.size);
    report(options.program, "incomplete", chosen, reason);
    return false;
  }
  return true;
}
