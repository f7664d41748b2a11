// SPDX-License-Identifier: MIT
// d88info's files view of a file system with directories (FAT): every file and directory by its
// path, with its size, stamp, attributes, first cluster and fate, and the check's findings.
#ifndef VIEW_TREE_VIEW_H
#define VIEW_TREE_VIEW_H

#include <cstdint>
#include <vector>

#include "filesystem/file_system.h"
#include "view/text_sink.h"

/// Writes the letters of the attribute bits `bits` (FileAttributes) to `letters` (7 bytes, the
/// last 0), in d88info -f's fixed column: R H S A V D for read-only, hidden, system, archive,
/// volume label and directory, each '-' when not set.
void attributeLetters(std::uint8_t bits, char* letters);

class TreeView {
 public:
  /// Reads every entry of `fs` for its fate, keeping `fs` to show; `fs` must outlive the view's
  /// use.
  void read(FileSystem& fs);

  /// Prints the disk name `diskName` beside the volume label, the listing of what read() found
  /// (each entry's long name, in UTF-8, after its fate where it has one) and its summary line to
  /// standard output. Returns the exit status: 0 when every file comes
  /// out whole, 2 when one does not, 1 when a file met a read error (with a message naming
  /// `program` and `path` on standard error).
  int print(const char* diskName, const char* program, const char* path) const;

  /// Adds the lines of image `k`'s findings to `out`: the file system's check, then each file
  /// that does not come out whole ("image K file 'PATH': FATE"). Returns how many lines.
  std::int32_t writeFindings(std::int32_t k, TextSink& out) const;

  /// Adds the fate of entry `i` of the listing read() found to `out` as the listing shows it
  /// ("ok", "short 100", "directory", ...), without the line's end.
  void writeFate(std::int32_t i, TextSink& out) const;

  /// Adds the listing's summary line ("2 files and 1 directory, 300 bytes: 2 ok, ..."), with
  /// its end, to `out`.
  void writeSummary(TextSink& out) const;

  /// What read() found of entry `i` of the listing.
  const FileRead& fileRead(std::int32_t i) const { return reads_[static_cast<std::size_t>(i)]; }

  /// True when a file met a read error.
  bool readError() const;

 private:
  FileSystem* fs_ = nullptr;
  std::vector<FileRead> reads_;
  std::vector<CheckFinding> findings_;
};

#endif  // VIEW_TREE_VIEW_H
