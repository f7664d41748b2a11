// SPDX-License-Identifier: MIT
// What the writers (d88put, d88rm, d88mv) share: taking an image file for a change, refusing what
// must not be written, and putting the changed file in place, with the messages for each.
//
// Every check comes before the file is touched: the lock, the image chosen, the write-protect
// byte, the soundness of the directory and of every sector to be written, and then the edit
// itself, in memory. Only a change worked out whole is written, and the file is replaced at once
// (ImageUpdate), so a command either does all it was asked or leaves the image as it was.
#ifndef TOOL_IMAGE_WRITER_H
#define TOOL_IMAGE_WRITER_H

#include <cstdint>
#include <memory>

#include "diskimage/memory_image.h"
#include "filesystem/disk_edit.h"
#include "host/image_update.h"

/// How long a writer waits for another to finish with the image before it says the image is
/// busy.
constexpr int kLockWaitMilliseconds = 10000;

/// How a writer takes the image file.
struct WriterOptions {
  const char* program = "";
  const char* path = "";
  const char* indexText = nullptr;  ///< -i's word, or null: then the file must hold one image
  bool force = false;               ///< --force: write a write-protected image all the same
};

/// One image file under change.
class ImageWriter {
 public:
  ImageWriter();
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  /// Locks and reads the file, refuses one that is not a D88 image (judgeD88), chooses the image
  /// among the file's (realImages: with one, -i is not needed), refuses a write-protected one
  /// (unless forced) and takes its directory into edit(). Returns true when the edit may begin;
  /// false after a message on standard error, the file untouched.
  bool begin(const WriterOptions& options);
  /// The disk under change, after begin() succeeded.
  DiskEdit& edit() { return *edit_; }
  /// The image chosen.
  std::int32_t imageIndex() const { return imageIndex_; }

  /// Writes the edited file in place of the old one when the edit changed anything. Returns true
  /// when it is in place (or nothing was to change); false after "PROGRAM: cannot write 'PATH':
  /// REASON; the image is as it was" on standard error.
  bool commit();

 private:
  WriterOptions options_;
  ImageUpdate update_;
  d88::MemoryImage image_;
  std::int32_t imageIndex_ = 0;
  std::unique_ptr<DiskEdit> edit_;
};

/// Writes the message for `refusal` to standard error, beginning "PROGRAM: ", with the image's
/// index `image` where it names a track and record.
void printRefusal(const char* program, std::int32_t image, const EditRefusal& refusal);

/// Writes the listing line of the 32-byte entry `entry` to standard output, as d88cp's listing
/// shows a file (control bytes of the name escaped), with `note` after it when not null.
void printEntryLine(const std::uint8_t* entry, const char* note);

#endif  // TOOL_IMAGE_WRITER_H
