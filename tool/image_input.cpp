// SPDX-License-Identifier: MIT
#include "tool/image_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "diskimage/d88_format.h"
#include "diskimage/memory_image.h"
#include "diskimage/seekable_file.h"
#include "host/host_path.h"
#include "host/memory_stream.h"
#include "tool/command_line.h"
#include "tool/raw_layout.h"
#include "view/format_text.h"
#include "view/text_sink.h"

namespace {

using d88::FormatId;
using d88::ImageFormat;

// What tells a file of another format from its first bytes: the NFD and IMD signatures, or an
// FDI header whose sizes add up to the file's length.
constexpr std::size_t kPrefixSize = 32;

bool signedOther(const std::uint8_t* prefix, std::size_t got, std::int64_t length) {
  for (FormatId id : {FormatId::kNfdR0, FormatId::kNfdR1, FormatId::kImd}) {
    if (d88::imageFormat(id).recognise(prefix, got) == d88::Recognition::kByContent) {
      return true;
    }
  }
  return got == kPrefixSize && length > 0 &&
         static_cast<std::int64_t>(d88::readLe32(prefix + 8)) +
                 static_cast<std::int64_t>(d88::readLe32(prefix + 12)) ==
             length;
}

// True when the name's ending is a format's that has no D88 in it.
bool otherName(const char* path) {
  const ImageFormat* named = d88::formatForPath(path);
  return named != nullptr && named->id != FormatId::kD88;
}

// The whole file, at most the largest D88 file the library holds; false with errno set.
bool readWhole(const char* path, std::vector<std::uint8_t>* bytes) {
  std::FILE* file = d88::openSeekableFile(path);
  if (file == nullptr) {
    return false;
  }
  static std::uint8_t chunk[1 << 16];
  bool ok = true;
  while (ok) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (got < sizeof chunk) {
      ok = !std::ferror(file);
      break;
    }
    if (bytes->size() > static_cast<std::size_t>(d88::MemoryImage::kMaxFileSize)) {
      ok = false;
      errno = EFBIG;
    }
  }
  if (!ok && errno == 0) {
    errno = EIO;
  }
  const int error = errno;
  std::fclose(file);
  errno = error;
  return ok;
}

bool isNfd(const ImageFormat& format) {
  return format.id == FormatId::kNfdR0 || format.id == FormatId::kNfdR1;
}

}  // namespace

const ImageFormat* otherImageFormat(const std::uint8_t* bytes, std::size_t size, const char* path) {
  const ImageFormat& format = d88::formatOfFile(bytes, size, path, d88::NameRule::kReader);
  // A file of a format with a header is that format's only where its content says so: one taken
  // by its name alone is damaged, and the writers say what is wrong with it as D88's.
  const bool byName =
      (format.id == FormatId::kFdi || format.id == FormatId::kImd || isNfd(format)) &&
      format.recognise(bytes, size) != d88::Recognition::kByContent;
  return format.id == FormatId::kD88 || byName ? nullptr : &format;
}

const char* formatFileWords(const ImageFormat& format) {
  switch (format.id) {
    case FormatId::kNfdR0:
    case FormatId::kNfdR1:
      return "an NFD file";
    case FormatId::kImd:
      return "an IMD file";
    case FormatId::kFdi:
      return "an FDI file";
    case FormatId::kHdm:
      return "an HDM file";
    case FormatId::kRaw:
      return "a raw sector image";
    case FormatId::kD88:
      break;
  }
  return "a D88 file";
}

bool openImageInput(const char* program, d88::DiskImage& image, const char* path, bool keepRefusal,
                    ImageInput* input) {
  *input = ImageInput();
  const std::int64_t length = regularFileLength(path);
  std::uint8_t prefix[kPrefixSize] = {};
  std::size_t got = 0;
  if (std::FILE* file = d88::openSeekableFile(path)) {
    got = std::fread(prefix, 1, sizeof prefix, file);
    std::fclose(file);
  }
  // A D88 file is read where it lies, however large; only what may be another format is read
  // whole, and then taken as D88 still when its content says so.
  if (!signedOther(prefix, got, length) && !otherName(path)) {
    input->length = length;
    return openImageFile(program, image, path);
  }
  std::vector<std::uint8_t> bytes;
  if (!readWhole(path, &bytes)) {
    if (errno == EISDIR || errno == ESPIPE || errno == ENOENT || errno == EACCES) {
      return openImageFile(program, image, path);
    }
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path, std::strerror(errno));
    return false;
  }
  // A damaged file of a format with a header is refused in that format's words; anything else
  // that is no other format is a D88 file, or none, as openImageFile says.
  const ImageFormat* format =
      &d88::formatOfFile(bytes.data(), bytes.size(), path, d88::NameRule::kReader);
  if (format->id == FormatId::kD88) {
    input->length = length;
    return openImageFile(program, image, path);
  }
  input->format = format;
  // A raw image's geometry is d88conv's choice, by the size and the boot sector: the D88 file
  // read is the one d88conv makes of the file.
  d88::ReadOptions options;
  RawLayout layout;
  if (format->id == FormatId::kRaw && chooseRawLayout(bytes, &layout)) {
    options = layout.options;
  }
  d88::FormatBytes made;
  input->refusal = format->readD88(bytes.data(), bytes.size(), options, &made);
  if (!input->refusal.ok()) {
    if (!keepRefusal) {
      std::fprintf(stderr, "%s: '%s' can't be read as %s: ", program, path, format->name);
      StreamSink out(stderr);
      writeFormatFault(input->refusal, *format, out);
      std::fputc('\n', stderr);
    }
    return false;
  }
  input->notes = std::move(made.notes);
  input->d88 = std::move(made.bytes);
  input->length = static_cast<std::int64_t>(input->d88.size());
  std::FILE* stream = openMemoryStream(input->d88.data(), input->d88.size());
  if (stream == nullptr || !image.openStream(stream)) {
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path, std::strerror(errno));
    return false;
  }
  return true;
}

bool chooseConvertedImage(const char* program, const char* indexText, int* index) {
  *index = 0;
  if (indexText == nullptr || parseIndex(indexText, 1, index)) {
    return true;
  }
  std::fprintf(stderr, "%s: bad image index '%s': the file holds 1 image (0 to 0)\n", program,
               indexText);
  return false;
}

void writeConversionFindings(const ImageInput& input, TextSink& out) {
  if (input.format == nullptr) {
    return;
  }
  const auto label = [&]() {
    out.text(input.format->name);
    out.text(" file: ");
  };
  if (!input.refusal.ok()) {
    label();
    out.text("can't be read: ");
    writeFormatFault(input.refusal, *input.format, out);
    out.text("\n");
    return;
  }
  for (const d88::FormatNote& note : input.notes) {
    label();
    writeFormatNote(note, out);
    out.text("\n");
  }
  if (input.notes.empty()) {
    label();
    out.text("converted to D88 with nothing left out\n");
  }
  out.text("as D88:\n");
}
