// SPDX-License-Identifier: MIT
#include "tool/image_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "diskimage/image_check.h"
#include "diskimage/real_images.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/run_file_system.h"
#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/host_path.h"
#include "tool/command_line.h"
#include "tool/image_input.h"
#include "view/file_system_choice.h"
#include "view/not_d88_text.h"
#include "view/text_sink.h"
#include "view/writer_messages.h"

namespace {

// "PROGRAM: BEFORE'PATH'AFTER" on standard error, the path as the system's messages show one.
void aboutPath(const char* program, const char* before, const char* path, const char* after) {
  std::fprintf(stderr, "%s: %s", program, before);
  printQuotedPath(stderr, path);
  std::fputs(after, stderr);
}

}  // namespace

bool takeWriterOption(int code, WriterOptions* writer) {
  switch (code) {
    case 'i':
      writer->indexText = optarg;
      return true;
    case 'n':
      writer->dryRun = true;
      return true;
    case 'u':
      writer->utf8Names = true;
      return true;
    case kForceCode:
      writer->force = true;
      return true;
    default:
      return false;
  }
}

ImageWriter::ImageWriter() = default;

ImageWriter::~ImageWriter() = default;

bool ImageWriter::begin(const WriterOptions& options) {
  options_ = options;
  const char* program = options.program;
  // A person who gives names in UTF-8 reads the disk's names in UTF-8 too, in every listing line
  // and message from here on.
  showStoredNamesInUtf8(options.utf8Names);
  // On Windows the program expands a wildcard itself; an IMAGE names one file.
  static std::string expanded;
  const std::vector<std::string> matches = expandWildcards(options.path);
  if (matches.size() != 1) {
    aboutPath(program, "", options.path, "");
    std::fprintf(stderr, " matches %d files: IMAGE names one\n", static_cast<int>(matches.size()));
    return false;
  }
  expanded = matches[0];
  options_.path = expanded.c_str();
  const char* path = options_.path;
  const UpdateStatus opened = update_.open(path, kLockWaitMilliseconds);
  switch (opened.what) {
    case UpdateError::kNone:
      break;
    case UpdateError::kOpen:
      aboutPath(program, "cannot open ", path, ": ");
      std::fprintf(stderr, "%s\n", std::strerror(opened.error));
      return false;
    case UpdateError::kNotRegular:
    case UpdateError::kLinked:
    case UpdateError::kNotWritable:
    case UpdateError::kInUse:
    case UpdateError::kDevice:
      printFileRefusal(program, path, opened, "");
      return false;
    case UpdateError::kTooLarge:
      aboutPath(program, "", path, " is too large to be a D88 file of floppy images\n");
      return false;
    case UpdateError::kBusy:
      aboutPath(program, "", path, " is busy: another program is changing it; try again\n");
      return false;
    case UpdateError::kDirectory:
    case UpdateError::kOwner:
    case UpdateError::kWrite:
      // What the replace would be refused for, found before anything is listed or written.
      printFileRefusal(program, path, opened, "; the image is as it was");
      return false;
    case UpdateError::kRead:
    case UpdateError::kExists:
    case UpdateError::kAttributes:
      aboutPath(program, "cannot read ", path, ": ");
      std::fprintf(stderr, "%s\n", std::strerror(opened.error));
      return false;
  }
  std::vector<std::uint8_t> bytes = update_.takeBytes();
  // The writers change D88 files only: another format's file is converted first, not guessed at.
  if (const d88::ImageFormat* other = otherImageFormat(bytes.data(), bytes.size(), path)) {
    std::fprintf(stderr, "%s: '%s' is %s: convert it to D88 with d88conv to change it\n", program,
                 path, formatFileWords(*other));
    return false;
  }
  d88::ImageResult<d88::MemoryImage> first = d88::MemoryImage::fromBytes(std::move(bytes), 0);
  if (!first.ok()) {
    aboutPath(program, "", path, " holds no disk image\n");
    return false;
  }
  const std::vector<std::uint8_t>& held = first.value.bytes();
  const d88::D88Likeness likeness = d88::judgeD88(held.data(), held.size());
  if (!likeness.d88) {
    aboutPath(program, "", path, " ");
    StreamSink out(stderr);
    writeNotD88(likeness, out);
    std::fputs("\n", stderr);
    return false;
  }
  // The images are the file's real ones: padding after the last is not more of them.
  const d88::RealImages real = d88::realImages(held.data(), held.size());
  const std::int32_t count = real.count;
  int index = 0;
  // A file of more images than can be read is not said to hold the 64 that can.
  if (options.indexText == nullptr && count > 1) {
    aboutPath(program, "", path, "");
    std::fprintf(stderr, " holds %s%d images%s: name the one to change with -i (0 to %d)\n",
                 real.pastLimit ? "more than the " : "", count,
                 real.pastLimit ? " that can be read" : "", count - 1);
    return false;
  }
  if (options.indexText != nullptr && real.pastLimit &&
      !parseIndex(options.indexText, count, &index)) {
    std::fprintf(stderr,
                 "%s: bad image index '%s': only the first %d images of the file can be read "
                 "(0 to %d)\n",
                 program, options.indexText, count, count - 1);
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
        d88::MemoryImage::fromBytes(first.value.release(), index);
    image_ = std::move(chosen.value);
  }
  needsForce_ = image_.writeProtected() && !options.force;
  if (needsForce_ && !options.dryRun) {
    std::fprintf(stderr, "%s: ", program);
    StreamSink out(stderr);
    writeWriteProtected(index, path, out);
    return false;
  }
  // The disk is edited in the image itself, which the file system's commit writes into.
  access_ = std::make_unique<MemoryImageAccess>(image_);
  const FileSystemChoice choice = chooseFileSystem(*access_, FileSystemWanted::kFound);
  if (choice.kind == FileSystemKind::kFat) {
    fat_ = std::make_unique<FatFileSystem>(*access_, choice.fat);
    imageIndex_ = index;
    return true;
  }
  // Any other disk is taken as the run file system's, whose load refuses what it can't edit.
  runs_ = std::make_unique<RunFileSystem>(*access_, &image_);
  if (!runs_->loadRefusal().ok()) {
    printRefusal(program, index, runs_->loadRefusal());
    return false;
  }
  imageIndex_ = index;
  return true;
}

FileSystem* ImageWriter::fileSystem() {
  if (fat_ != nullptr) {
    return fat_.get();
  }
  return runs_.get();
}

bool ImageWriter::commit() {
  FileSystem* fs = fileSystem();
  if (fs == nullptr || !fs->changed()) {
    update_.close();
    return true;
  }
  // The edits were made whole in memory, each of their sectors a sound record: a refusal here
  // is the image's own, and the file has not been touched.
  const EditResult written = fs->commit();
  if (!written.ok()) {
    std::fprintf(stderr, "%s: cannot write logical sector %d of image %d; the image is as it was\n",
                 options_.program, written.sector, imageIndex_);
    update_.close();
    return false;
  }
  const std::vector<std::uint8_t>& bytes = image_.bytes();
  const UpdateStatus status = update_.replace(bytes.data(), bytes.size());
  if (status.what == UpdateError::kInUse) {
    aboutPath(options_.program, "cannot write ", options_.path,
              ": it is in use by another program; the image is as it was\n");
    return false;
  }
  if (!status.ok()) {
    printFileRefusal(options_.program, options_.path, status, "; the image is as it was");
    return false;
  }
  return true;
}

void printFileRefusal(const char* program, const char* path, const UpdateStatus& status,
                      const char* tail) {
  std::fprintf(stderr, "%s: ", program);
  StreamSink out(stderr);
  writeFileRefusal(path, status, tail, out);
}

bool ImageWriter::finish() {
  if (!finishListing(options_.program, options_.dryRun ? "" : "; the image is as it was")) {
    return false;
  }
  if (!options_.dryRun) {
    return commit();
  }
  update_.close();
  if (needsForce_) {
    std::fprintf(stderr, "%s: ", options_.program);
    StreamSink out(stderr);
    writeWriteProtected(imageIndex_, options_.path, out);
    return false;
  }
  return true;
}

void printRefusal(const char* program, std::int32_t image, const EditRefusal& refusal) {
  std::fprintf(stderr, "%s: ", program);
  StreamSink out(stderr);
  writeRefusal(image, refusal, out);
}
