// SPDX-License-Identifier: MIT
#include "tool/format_conversion.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "diskimage/disk_model.h"
#include "host/escaped_text.h"
#include "host/host_path.h"
#include "view/format_text.h"
#include "view/text_sink.h"

namespace {

using d88::FormatId;
using d88::ImageFormat;

void quoted(const char* path) {
  std::fputc('\'', stderr);
  printEscaped(stderr, path);
  std::fputc('\'', stderr);
}

// The signature line's date and time: the time of writing, in the form IMD files give it.
std::string stampNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) {
    return d88::WriteOptions{}.stamp;
  }
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", local);
  return text;
}

bool isNfd(const ImageFormat* format) {
  return format->id == FormatId::kNfdR0 || format->id == FormatId::kNfdR1;
}

}  // namespace

void sayNotes(const char* program, const char* path, int index,
              const std::vector<d88::FormatNote>& notes) {
  StreamSink out(stderr);
  for (const d88::FormatNote& note : notes) {
    std::fprintf(stderr, "%s: warning: ", program);
    quoted(path);
    if (index >= 0) {
      std::fprintf(stderr, " image %d", index);
    }
    std::fputs(": ", stderr);
    writeFormatNote(note, out);
    std::fputc('\n', stderr);
  }
}

bool hasRawName(const char* path) {
  // Judged by the name the system gives the file (Windows drops dots and spaces at the end).
  const ImageFormat* named = d88::formatForPath(std::string(path, significantLength(path)));
  return named != nullptr && (named->id == FormatId::kRaw || named->id == FormatId::kHdm);
}

const ImageFormat* inFormatOf(const char* path, const std::vector<std::uint8_t>& bytes,
                              const ImageFormat* from) {
  if (from != nullptr) {
    // Both NFDs go by .nfd; which one a file is its signature says.
    if (isNfd(from)) {
      for (FormatId id : {FormatId::kNfdR0, FormatId::kNfdR1}) {
        const ImageFormat& nfd = d88::imageFormat(id);
        if (nfd.recognise(bytes.data(), bytes.size()) == d88::Recognition::kByContent) {
          return &nfd;
        }
      }
    }
    return from;
  }
  // Judged by the name the system gives the file (Windows drops dots and spaces at the end).
  return &d88::formatOfFile(bytes.data(), bytes.size(), std::string(path, significantLength(path)),
                            d88::NameRule::kConverter);
}

const ImageFormat* outFormatOf(const char* path, const ImageFormat* to) {
  if (to != nullptr) {
    return to;
  }
  const ImageFormat* named = d88::formatForPath(std::string(path, significantLength(path)));
  return named != nullptr ? named : &d88::imageFormat(FormatId::kD88);
}

bool readAsD88(const char* program, const char* path, const ImageFormat& format,
               std::vector<std::uint8_t>* bytes) {
  std::vector<d88::FormatNote> notes;
  const d88::FormatStatus status = format.takeD88(bytes, d88::ReadOptions{}, &notes);
  if (!status.ok()) {
    std::fprintf(stderr, "%s: ", program);
    quoted(path);
    std::fprintf(stderr, " can't be read as %s: ", format.name);
    StreamSink out(stderr);
    writeFormatFault(status, format, out);
    std::fputc('\n', stderr);
    return false;
  }
  sayNotes(program, path, -1, notes);
  return true;
}

bool writeAsFormat(const char* program, const char* path, int index, const d88::MemoryImage& image,
                   const ImageFormat& format, std::vector<std::uint8_t>* out) {
  d88::WriteOptions options;
  options.stamp = stampNow();
  d88::FormatBytes made;
  const d88::FormatStatus status = format.writeImage(image, options, &made);
  if (!status.ok()) {
    std::fprintf(stderr, "%s: ", program);
    quoted(path);
    std::fprintf(stderr, " image %d can't be written as %s: ", index, format.name);
    StreamSink sink(stderr);
    writeFormatFault(status, format, sink);
    // IMD records what D88 does but a few things (mixed recordings, odd data sizes); D88 holds
    // every disk this one came from.
    const ImageFormat& imd = d88::imageFormat(FormatId::kImd);
    const bool imdHolds =
        format.id != FormatId::kImd && d88::canHold(imd, d88::modelSeeing(image)).ok();
    std::fprintf(stderr, "; convert it to D88%s instead\n", imdHolds ? " or IMD" : "");
    return false;
  }
  sayNotes(program, path, index, made.notes);
  *out = std::move(made.bytes);
  return true;
}
