#include "tool/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool/disk_directory.h"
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

// Set when some file could not be read or written, so that the run does not end as a success.
bool fileFailed = false;

// The errno of the first failed write of the listing, for the closing message.
int listingError = 0;

// Names come from the disk and may hold control bytes: messages show them escaped.
void reportFile(const char* what, const char* host, const char* reason) {
  std::fprintf(stderr, "d88extract: %s '", what);
  printEscaped(stderr, host);
  std::fprintf(stderr, "': %s\n", reason);
  fileFailed = true;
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
    reportFile("cannot read", host, std::strerror(read.error));
    return false;
  }
  if (read.whole == 0) {
    return false;
  }
  const HostWriteResult written =
      writeHostFile(host, extraction + skip, static_cast<std::size_t>(size), HostFileOptions());
  if (written.status == HostWrite::kInUse) {
    reportFile("not replacing", host, written.inUse);
    return false;
  }
  if (written.status != HostWrite::kWritten) {
    reportFile("cannot write", host, std::strerror(written.error));
    return false;
  }
  return true;
}

bool extractAll() {
  fileFailed = false;
  if (!readDirectory(toolImage, directory)) {
    if (toolImage.ioError()) {
      std::fprintf(stderr, "d88extract: cannot read the directory: %s\n",
                   std::strerror(toolImage.ioErrorNumber()));
    }
    std::fputs(kDirectoryFailed, stderr);
    return false;
  }
  DirectoryEntry entry;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
    if (extractFile(entry.name, entry.track, entry.track / 2, entry.track % 2, entry.sector,
                    kSizeCode, 0, entry.size) &&
        std::printf("%-16s %02x/%02x/%02x TRK:%02X SEC:%02X SIZE:%04X\n", entry.name, entry.date[0],
                    entry.date[1], entry.date[2], static_cast<unsigned>(entry.track),
                    static_cast<unsigned>(entry.sector), static_cast<unsigned>(entry.size)) < 0 &&
        listingError == 0) {
      listingError = errno;
    }
  }
  return !fileFailed;
}

bool finishListing() {
  if (std::fflush(stdout) != 0 && listingError == 0) {
    listingError = errno;
  }
  if (std::ferror(stdout) == 0) {
    return true;
  }
  std::fprintf(stderr, "d88extract: cannot write the listing: %s\n",
               std::strerror(listingError != 0 ? listingError : EIO));
  return false;
}
