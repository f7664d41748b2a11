// SPDX-License-Identifier: MIT
// d88info's check: the container's findings (from diskimage's ImageCheck) and the files' (from
// the files view, whichever file system the disk holds) in words, one line each, and the count
// of problems.
#ifndef VIEW_CHECK_REPORT_H
#define VIEW_CHECK_REPORT_H

#include <cstdint>

#include "diskimage/disk_image.h"
#include "diskimage/image_check.h"
#include "view/file_system_choice.h"
#include "view/files_view.h"
#include "view/text_sink.h"

class CheckReport {
 public:
  /// Checks every image of the file open in `image` (realImages: padding after the last is
  /// bytes after it, said once) and the files of image `filesOf` (read through `files`), adding
  /// each finding's line and the summary line to `out`; `length` is the file's length (-1 when it
  /// can't be known), `program` and `path` name the program and the file in the message on standard
  /// error when a read failed (no summary line then). Returns the exit status: 0 nothing found, 2
  /// something found, 1 a read failed.
  int run(d88::DiskImage& image, FilesView& files, const char* program, const char* path,
          std::int64_t length, std::int32_t filesOf, TextSink& out);

  /// Makes run() check the file system `wanted` names (-F) in image `filesOf`, or, with
  /// kFound (the default), the one chooseFileSystem finds.
  void setFileSystem(FileSystemWanted wanted) { wanted_ = wanted; }

 private:
  void writeFindings(TextSink& out);
  // The findings of image `k`'s file system; true when reading met an I/O error.
  bool writeFileSystemFindings(d88::DiskImage& image, FilesView& files, std::int32_t k,
                               TextSink& out);

  d88::ImageCheck check_;
  std::int32_t problems_ = 0;
  FileSystemWanted wanted_ = FileSystemWanted::kFound;
};

#endif  // VIEW_CHECK_REPORT_H
