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
#include "filesystem/runs/disk_edit.h"
#include "host/image_update.h"

class FatFileSystem;
class FileSystem;
class MemoryImageAccess;
class RunFileSystem;

/// How long a writer waits for another to finish with the image before it says the image is
/// busy.
constexpr int kLockWaitMilliseconds = 10000;

/// How a writer takes the image file.
struct WriterOptions {
  const char* program = "";
  const char* path = "";
  const char* indexText = nullptr;  ///< -i's word, or null: then the file must hold one image
  bool force = false;               ///< --force: write a write-protected image all the same
  /// -n: the change is worked out and listed, never written; a write-protected image is then
  /// taken all the same, and finish() says that the real run would need --force.
  bool dryRun = false;
  /// -u: the names the command line gives are UTF-8, for the program to take as Shift_JIS (the
  /// image is taken alike either way).
  bool utf8Names = false;
};

/// Takes `code`, an answer of nextOption, into `writer` when it is an option that every program
/// editing an image takes alike: -i/--image (its word, optarg, into indexText), -n/--dry-run,
/// -u/--utf8-names and --force (kForceOption). Returns true when it was one of them; false, and
/// `writer` unchanged, for any other.
bool takeWriterOption(int code, WriterOptions* writer);

/// One image file under change.
class ImageWriter {
 public:
  ImageWriter();
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  /// Locks and reads the file, refuses one that is not a D88 image (judgeD88), chooses the image
  /// among the file's (realImages: with one, -i is not needed), refuses a write-protected one
  /// (unless forced, or a dry run) and takes its disk into fileSystem(): FAT where
  /// chooseFileSystem finds it, else the run file system, whose load refuses what DiskEdit::load
  /// refuses, in the same words. Returns true when the edit may begin; false after a message on
  /// standard error, the file untouched.
  bool begin(const WriterOptions& options);
  /// The disk under change behind the FileSystem interface, after begin() succeeded; null
  /// before.
  FileSystem* fileSystem();
  /// The image chosen.
  std::int32_t imageIndex() const { return imageIndex_; }

  /// Writes the edited file in place of the old one when the edit changed anything. Returns true
  /// when it is in place (or nothing was to change), the stop signals then held to the end of
  /// the run; false after "PROGRAM: cannot write 'PATH': REASON; the image is as it was" (or
  /// what writeFileRefusal says of what could not be kept) on standard error.
  bool commit();

  /// Ends the run once its listing is on standard output: flushes it, and only when all of it
  /// arrived goes on, so that a listing that can't be written leaves the image as it was (the
  /// status a script sees then tells the truth). A real run then commits; a dry run writes
  /// nothing. Returns true when the listing arrived and the change is in place (or, for a dry
  /// run, would be made as it stands); false after "PROGRAM: cannot write the listing: REASON;
  /// the image is as it was", commit()'s message, or for a dry run of a write-protected image
  /// without --force "PROGRAM: image K of 'PATH' is write-protected; --force writes it all the
  /// same", on standard error.
  bool finish();

 private:
  WriterOptions options_;
  ImageUpdate update_;
  d88::MemoryImage image_;
  std::int32_t imageIndex_ = 0;
  bool needsForce_ = false;  // a dry run took a write-protected image that the real run refuses
  std::unique_ptr<MemoryImageAccess> access_;  // over image_, for the file system
  std::unique_ptr<FatFileSystem> fat_;
  std::unique_ptr<RunFileSystem> runs_;
};

/// Writes "PROGRAM: " and writeFileRefusal's words for `status` of the file `path`, with `tail`,
/// to standard error.
void printFileRefusal(const char* program, const char* path, const UpdateStatus& status,
                      const char* tail);

/// Writes the message for `refusal` to standard error, beginning "PROGRAM: ", with the image's
/// index `image` where it names a track and record.
void printRefusal(const char* program, std::int32_t image, const EditRefusal& refusal);

#endif  // TOOL_IMAGE_WRITER_H
