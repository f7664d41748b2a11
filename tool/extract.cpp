// SPDX-License-Identifier: MIT
#include "tool/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool/console_text.h"
#include "tool/escaped_text.h"
#include "tool/host_file.h"
#include "tool/host_name.h"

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

// "PROGRAM: WHAT 'HOST': REASON". Names come from the disk and may hold control bytes: they are
// shown escaped.
void report(const char* program, const char* what, const char* host, const char* reason) {
  std::fprintf(stderr, "%s: %s '", program, what);
  printEscaped(stderr, host);
  std::fprintf(stderr, "': %s\n", reason);
}

void printListing(const DirectoryEntry& entry, const char* differentHost) {
  bool ok =
      std::printf("%-16s %02x/%02x/%02x TRK:%02X SEC:%02X SIZE:%04X", entry.name, entry.date[0],
                  entry.date[1], entry.date[2], static_cast<unsigned>(entry.track),
                  static_cast<unsigned>(entry.sector), static_cast<unsigned>(entry.size)) >= 0;
  if (ok && differentHost != nullptr) {
    ok = std::fputs(" as ", stdout) >= 0;
    printEscaped(stdout, differentHost);
  }
  ok = std::putchar('\n') != EOF && ok;
  if (!ok) {
    noteListingFailure();
  }
}

// The messages of a write that did not happen; true when it did.
bool written(const HostWriteResult& result, const char* program, const char* host) {
  switch (result.status) {
    case HostWrite::kWritten:
      return true;
    case HostWrite::kKept:
      report(program, "keeping", host, "a file of that name is already there");
      return false;
    case HostWrite::kInUse:
      report(program, "not replacing", host, result.inUse);
      return false;
    case HostWrite::kFailed:
      report(program, "cannot write", host, std::strerror(result.error));
      return false;
  }
  return false;
}

}  // namespace

bool extractFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h,
                 std::int32_t r, std::int32_t n, std::int32_t skip, std::int32_t size) {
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
  if (!written(
          writeHostFile(host, extraction + skip, static_cast<std::size_t>(size), HostFileOptions()),
          "d88extract", host)) {
    fileFailed = true;
    return false;
  }
  return true;
}

bool extractAll() {
  fileFailed = false;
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
    if (extractFile(entry.name, entry.track, entry.track / 2, entry.track % 2, entry.sector,
                    kSizeCode, 0, entry.size)) {
      printListing(entry, nullptr);
    }
  }
  return !fileFailed;
}

bool copyEntry(const DirectoryEntry& entry, const CopyOptions& options) {
  const RunRead read = readEntry(toolImage, entry, extraction);
  const Fate fate = fateOf(entry.size, read);
  char host[kHostNameBytes];
  if (options.utf8Names) {
    utf8HostFileName(entry.name, host);
  } else {
    hostFileName(entry.name, host);
  }
  switch (fate) {
    case Fate::kEmpty:
      return true;
    case Fate::kReadError:
      report(options.program, "cannot read", host, std::strerror(read.error));
      return false;
    case Fate::kUnreadable:
      report(options.program, "cannot read", host, "its first sector is not on the disk");
      return false;
    case Fate::kOk:
    case Fate::kShort:
      break;
  }
  HostFileOptions write;
  write.keepExisting = options.keep;
  write.setTime = options.dates && stampTime(entry.date, &write.time);
  HostWriteResult result;
  if (!options.dryRun) {
    result = writeHostFile(host, extraction, static_cast<std::size_t>(entry.size), write);
  } else if (options.inTarget) {
    result = checkHostFile(host, write);
  } else {
    result.status = HostWrite::kWritten;  // the directory would be new: nothing is in the way
  }
  if (!written(result, options.program, host)) {
    return result.status == HostWrite::kKept;
  }
  if (!options.quiet) {
    printListing(entry, options.dryRun && std::strcmp(host, entry.name) != 0 ? host : nullptr);
  }
  if (fate == Fate::kShort) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "only %d of its %d bytes could be read; the rest is zeros",
                  read.arrived, entry.size);
    report(options.program, "incomplete", host, reason);
    return false;
  }
  return true;
}
