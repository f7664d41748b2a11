#include "tool/extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool/escaped_text.h"
#include "tool/host_file.h"

d88::DiskImage toolImage;

namespace {

// The disk's file system.
constexpr std::int32_t kDirectoryTrack = 1;
constexpr std::int32_t kDirectoryBytes = 4096;
constexpr std::int32_t kEntryBytes = 32;
constexpr std::int32_t kEntries = kDirectoryBytes / kEntryBytes;
constexpr std::int32_t kNameBytes = 16;
constexpr std::int32_t kSizeCode = 1;  // 256-byte sectors

// Entry layout.
constexpr std::int32_t kModeOffset = 0;
constexpr std::int32_t kNameOffset = 1;
constexpr std::int32_t kSizeOffset = 20;
constexpr std::int32_t kDateOffset = 26;
constexpr std::int32_t kTrackOffset = 30;
constexpr std::int32_t kSectorOffset = 31;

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

void hostFileName(const char* name, char* host) {
  for (; *name != 0; ++name, ++host) {
    const char ch = *name;
#ifdef _WIN32
    const bool separator = ch == '/' || ch == '\\' || ch == ':';
#else
    const bool separator = ch == '/';
#endif
    *host = separator ? '_' : ch;
  }
  *host = 0;
}

bool extractFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h,
                 std::int32_t r, std::int32_t n, std::int32_t skip, std::int32_t size) {
  if (skip < 0 || size < 0 || skip > kExtractionBufferSize - size ||
      std::strlen(name) >= static_cast<std::size_t>(FILENAME_MAX)) {
    return false;
  }
  const std::int32_t length = skip + size;
  // A run that breaks off leaves the rest of the file as zeros, never an earlier file's bytes.
  std::memset(extraction, 0, static_cast<std::size_t>(length));
  toolImage.clearIoError();
  const std::int32_t got = toolImage.readSectors(track, c, h, r, n, extraction, length);
  char host[FILENAME_MAX];
  hostFileName(name, host);
  // A failing device is not a short file: nothing is written that could pass for the file.
  if (toolImage.ioError()) {
    reportFile("cannot read", host, std::strerror(toolImage.ioErrorNumber()));
    toolImage.clearIoError();
    return false;
  }
  if (got == 0) {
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
  std::memset(directory, 0, sizeof directory);
  if (toolImage.readSectors(kDirectoryTrack, 0, 1, 1, kSizeCode, directory, kDirectoryBytes) !=
      kDirectoryBytes) {
    if (toolImage.ioError()) {
      std::fprintf(stderr, "d88extract: cannot read the directory: %s\n",
                   std::strerror(toolImage.ioErrorNumber()));
    }
    std::fputs(kDirectoryFailed, stderr);
    return false;
  }
  for (std::int32_t i = 0; i < kEntries; ++i) {
    const std::uint8_t* entry = directory + kEntryBytes * i;
    if (entry[kModeOffset] == 0) {
      break;
    }
    // The name ends at the first carriage return, or at a 0 byte, within 16 bytes.
    char name[kNameBytes + 1] = {};
    for (std::int32_t k = 0; k < kNameBytes; ++k) {
      const std::uint8_t byte = entry[kNameOffset + k];
      if (byte == 0x0D || byte == 0) {
        break;
      }
      name[k] = static_cast<char>(byte);
    }
    const std::int32_t track = entry[kTrackOffset];
    const std::int32_t sector = entry[kSectorOffset];
    const std::int32_t size = d88::readLe16(entry + kSizeOffset);
    if (extractFile(name, track, track / 2, track % 2, sector, kSizeCode, 0, size) &&
        std::printf("%-16s %02x/%02x/%02x TRK:%02X SEC:%02X SIZE:%04X\n", name, entry[kDateOffset],
                    entry[kDateOffset + 1], entry[kDateOffset + 2], static_cast<unsigned>(track),
                    static_cast<unsigned>(sector), static_cast<unsigned>(size)) < 0 &&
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
