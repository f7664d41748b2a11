// SPDX-License-Identifier: MIT
#include "tool/image_writer.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "tool/command_line.h"

namespace {

// The stored name of a 32-byte entry, 0-terminated in `out` (17 bytes).
void entryName(const std::uint8_t* entry, char* out) {
  std::int32_t length = 0;
  while (length < kNameBytes && entry[1 + length] != 0x0D && entry[1 + length] != 0) {
    out[length] = static_cast<char>(entry[1 + length]);
    ++length;
  }
  out[length] = 0;
}

void printQuoted(const std::string& name) {
  std::fputc('\'', stderr);
  printEscaped(stderr, name.c_str());
  std::fputc('\'', stderr);
}

}  // namespace

ImageWriter::ImageWriter() : edit_(new DiskEdit) {}

ImageWriter::~ImageWriter() = default;

bool ImageWriter::begin(const WriterOptions& options) {
  options_ = options;
  const char* program = options.program;
  const char* path = options.path;
  const UpdateStatus opened = update_.open(path, kLockWaitMilliseconds);
  switch (opened.what) {
    case UpdateError::kNone:
      break;
    case UpdateError::kOpen:
      std::fprintf(stderr, "%s: cannot open '%s': %s\n", program, path,
                   std::strerror(opened.error));
      return false;
    case UpdateError::kNotRegular:
      std::fprintf(stderr, "%s: cannot open '%s': not a regular file\n", program, path);
      return false;
    case UpdateError::kTooLarge:
      std::fprintf(stderr, "%s: '%s' is too large to be a D88 file of floppy images\n", program,
                   path);
      return false;
    case UpdateError::kBusy:
      std::fprintf(stderr, "%s: '%s' is busy: another program is changing it; try again\n", program,
                   path);
      return false;
    case UpdateError::kRead:
    case UpdateError::kWrite:
    case UpdateError::kExists:
      std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path,
                   std::strerror(opened.error));
      return false;
  }
  d88::ImageResult<d88::MemoryImage> first = d88::MemoryImage::fromBytes(update_.takeBytes(), 0);
  if (!first.ok()) {
    std::fprintf(stderr, "%s: '%s' holds no disk image\n", program, path);
    return false;
  }
  const std::int32_t count = first.value.imageCount();
  int index = 0;
  if (options.indexText == nullptr && count > 1) {
    std::fprintf(stderr, "%s: '%s' holds %d images: name the one to change with -i (0 to %d)\n",
                 program, path, count, count - 1);
    return false;
  }
  if (options.indexText != nullptr && !parseIndex(options.indexText, count, &index)) {
    std::fprintf(stderr, "%s: bad image index '%s': the file holds %d image%s (0 to %d)\n", program,
                 options.indexText, count, count == 1 ? "" : "s", count - 1);
    return false;
  }
  if (index == 0) {
    image_ = std::move(first.value);
  } else {
    d88::ImageResult<d88::MemoryImage> chosen =
        d88::MemoryImage::fromBytes(first.value.bytes(), index);
    image_ = std::move(chosen.value);
  }
  if (image_.writeProtected() && !options.force) {
    std::fprintf(stderr,
                 "%s: image %d of '%s' is write-protected; --force writes it all the same\n",
                 program, index, path);
    return false;
  }
  const EditRefusal loaded = DiskEdit::load(image_, edit_.get());
  if (!loaded.ok()) {
    printRefusal(program, index, loaded);
    return false;
  }
  // The edit holds its own copy of the file: the parsed image's memory goes now, so that no more
  // than two copies of the file are ever held.
  imageIndex_ = index;
  image_ = d88::MemoryImage();
  return true;
}

bool ImageWriter::commit() {
  if (!edit_->changed()) {
    update_.close();
    return true;
  }
  const std::vector<std::uint8_t>& bytes = edit_->bytes();
  const UpdateStatus status = update_.replace(bytes.data(), bytes.size());
  if (!status.ok()) {
    std::fprintf(stderr, "%s: cannot write '%s': %s; the image is as it was\n", options_.program,
                 options_.path, std::strerror(status.error));
    return false;
  }
  return true;
}

void printRefusal(const char* program, std::int32_t image, const EditRefusal& refusal) {
  std::fprintf(stderr, "%s: ", program);
  switch (refusal.what) {
    case Refusal::kNone:
      std::fputs("nothing refused\n", stderr);
      return;
    case Refusal::kUnsoundDirectory:
      std::fprintf(stderr,
                   "image %d track %d record %d is not a sound standard sector (ID %d %d %d 1, "
                   "256 bytes, status 0, on its track alone): the directory is not written\n",
                   image, refusal.track, refusal.record, refusal.track / 2, refusal.track % 2,
                   refusal.record);
      return;
    case Refusal::kHiddenEntries:
      std::fprintf(stderr,
                   "image %d: directory slot %d is in use after the slot that ends the "
                   "directory: a change would bring it back; nothing is written\n",
                   image, refusal.record);
      return;
    case Refusal::kDirectoryFull:
      std::fputs("cannot put ", stderr);
      printQuoted(refusal.name);
      std::fputs(": the directory is full (all 128 slots are in use)\n", stderr);
      return;
    case Refusal::kDiskFull:
      std::fputs("cannot put ", stderr);
      printQuoted(refusal.name);
      std::fprintf(stderr,
                   ": the disk is full: it needs %d sector%s, the largest free run has %d\n",
                   refusal.needed, refusal.needed == 1 ? "" : "s", refusal.largest);
      return;
    case Refusal::kNameOnDisk:
      printQuoted(refusal.name);
      std::fputs(" is already on the disk; -r replaces it, -k keeps it\n", stderr);
      return;
    case Refusal::kSameName:
      std::fputs("two files would have the stored name ", stderr);
      printQuoted(refusal.name);
      std::fputs("\n", stderr);
      return;
    case Refusal::kBadName:
      std::fputs("cannot store the name ", stderr);
      printQuoted(refusal.name);
      std::fputs(": a name is 1 to 16 bytes, without 0x00 or 0x0D\n", stderr);
      return;
    case Refusal::kTooLarge:
      std::fputs("cannot put ", stderr);
      printQuoted(refusal.name);
      std::fputs(": a file on the disk has at most 65,535 bytes\n", stderr);
      return;
  }
}

void printEntryLine(const std::uint8_t* entry, const char* note) {
  char name[kNameBytes + 1];
  entryName(entry, name);
  bool ok = true;
  for (int shown = printEscaped(stdout, name); shown < kNameBytes && ok; ++shown) {
    ok = std::putchar(' ') != EOF;
  }
  ok = ok &&
       std::printf(" %02x/%02x/%02x TRK:%02X SEC:%02X SIZE:%04X", entry[26], entry[27], entry[28],
                   static_cast<unsigned>(entry[30]), static_cast<unsigned>(entry[31]),
                   static_cast<unsigned>(d88::readLe16(entry + 20))) >= 0;
  if (ok && note != nullptr) {
    ok = std::printf(" %s", note) >= 0;
  }
  ok = std::putchar('\n') != EOF && ok;
  if (!ok) {
    noteListingFailure();
  }
}
