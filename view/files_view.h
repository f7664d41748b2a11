// SPDX-License-Identifier: MIT
// d88info's files view of any file system, through FileSystem: each entry with its fate (what a
// copy makes of it). A file system with directories (FAT) is listed as the tree view lists it, by
// path; a flat one (the run file system) as a directory of slots, each with the stamp's bytes, its
// start track and sector, and the host name it would be written under, chosen as an extraction
// chooses it, the names a later entry takes from an earlier one said.
#ifndef VIEW_FILES_VIEW_H
#define VIEW_FILES_VIEW_H

#include <cstdint>
#include <vector>

#include "filesystem/file_system.h"
#include "host/host_name.h"
#include "view/file_system_finding_text.h"
#include "view/text_sink.h"
#include "view/tree_view.h"
#include "view/written_names.h"

class FilesView {
 public:
  /// Makes the host name of a stored name (`host` has kHostNameBytes bytes): hostFileName, as
  /// d88info and d88extract name the files, or another way of naming them.
  using HostNamer = void (*)(const char* name, char* host);

  /// Reads the listing of `fs`, every entry's fate and the check's findings, keeping `fs` to show
  /// (it must outlive the view's use). For a flat file system the host names are made by `namer`
  /// and then chosen as an extraction chooses them; one with directories is read by the tree view.
  void read(FileSystem& fs, HostNamer namer = hostFileName);

  /// True when the directory (the root) of what read() found could be read whole.
  bool directoryRead() const { return readWhole(root_); }

  /// Prints the files listing of what read() found of image `image`, with its summary line, to
  /// standard output; `diskName` is shown beside a volume label, `program` and `path` name the
  /// program and the image in a message. Returns the exit status: 0 when every file comes out
  /// whole, 2 when one does not, 1 when a file met a read error. A flat directory that can't be
  /// read whole prints nothing but a message on standard error: 1 for an I/O error ("cannot read
  /// 'PATH': REASON"), else 2.
  int print(const char* diskName, std::int32_t image, const char* program, const char* path) const;

  /// Adds the check's lines for image `k` to `out` and returns how many: the tree view's for a
  /// file system with directories; for a flat one "image K: the directory can't be read: ..."
  /// alone when it can't be read whole, else the file system's findings but those of a file (an
  /// entry past the directory's end, ...) and "image K file I 'NAME': FATE" for each file that
  /// does not come out whole.
  std::int32_t writeFindings(std::int32_t k, TextSink& out) const;

  /// Adds the files listing's summary line of a flat file system (the counts of the fates) to
  /// `out`, without its end.
  void writeSummary(TextSink& out) const;

  /// True when a file of what read() found (or the directory) met a read error.
  bool readError() const;

  /// One entry of a flat directory and what becomes of its file.
  struct File {
    FileEntry entry;
    FileRead read;
    std::int32_t index = 0;          ///< its position in entries(), its slot
    char host[kHostNameBytes] = {};  ///< the host name it is written under ("" for none)
    /// The later entry whose file takes this one's host name, or -1.
    std::int32_t replacedBy = -1;
  };

  /// The entries of a flat file system read() found, in directory order (none for one with
  /// directories).
  std::int32_t count() const { return static_cast<std::int32_t>(files_.size()); }
  /// Entry `i` (0 to count() - 1) of what read() found.
  const File& file(std::int32_t i) const { return files_[static_cast<std::size_t>(i)]; }

  /// True when a file of this fate is written by an extraction: all of it, or what arrived.
  static bool isWritten(FileFate fate) { return fate == FileFate::kOk || fate == FileFate::kShort; }
  /// True when `file` comes out of an extraction as it is on the disk.
  static bool comesOutWhole(const File& file);
  /// Adds the fate of `file` in words to `out`, with what else happens to it ("ok as NAME",
  /// "short N, replaced by I").
  static void writeFate(const File& file, TextSink& out);

 private:
  void readFlat(HostNamer namer);
  // The track the check names for the directory's sector that can't be read.
  std::int32_t unreadableTrack() const;

  FileSystem* fs_ = nullptr;
  bool tree_ = false;
  TreeView treeView_;
  FileRead root_;
  std::vector<CheckFinding> findings_;
  std::vector<File> files_;
  WrittenNames names_;
};

#endif  // VIEW_FILES_VIEW_H
