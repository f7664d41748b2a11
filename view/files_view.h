// SPDX-License-Identifier: MIT
// d88info's files view: the directory of one image, each file with its fate (what an extraction
// makes of it) and the host name it would be written under.
#ifndef VIEW_FILES_VIEW_H
#define VIEW_FILES_VIEW_H

#include <cstdint>
#include "diskimage/disk_image.h"
#include "filesystem/runs/directory_entry.h"
#include "filesystem/runs/file_read.h"
#include "host/host_name.h"
#include "view/text_sink.h"
#include "view/written_names.h"

class FilesView {
 public:
  /// Makes the host name of a stored name (`host` has kHostNameBytes bytes): hostFileName, as
  /// d88info and d88extract name the files, or another way of naming them.
  using HostNamer = void (*)(const char* name, char* host);

  /// Reads the directory of the image selected in `image` and what becomes of each entry, by the
  /// reads the extractor makes, the host names made by `namer` and then chosen as an extraction
  /// chooses them. False when the directory can't be read (image.ioError() tells whether an I/O
  /// error was why).
  bool read(d88::DiskImage& image, HostNamer namer = hostFileName);

  /// Prints the files listing of what read() found, with its summary line; `program` and `path`
  /// name the program and the image in a message. Returns the exit status: 0 when every file
  /// comes out whole, 2 when one does not, 1 when a file met a read error.
  int print(const char* program, const char* path) const;

  /// Adds a check finding's line to `out`: "image K: directory slot S is in use after slot E,
  /// which ends the directory: ..." for the first such slot, and "image K file I 'NAME': FATE"
  /// for each file of image `k` that does not come out whole; returns how many lines.
  std::int32_t writeFindings(std::int32_t k, TextSink& out) const;

  /// Adds the files listing's summary line (the counts of the fates) to `out`, without its end.
  void writeSummary(TextSink& out) const;

  /// The first slot after the one that ends the directory whose entry is in use (a first byte
  /// that is not 0), or -1 when there is none (or the directory is full).
  std::int32_t hiddenSlot() const;

  /// True when a file of what read() found met a read error.
  bool readError() const;

  /// One entry of the directory and what becomes of its file.
  struct File {
    DirectoryEntry entry;
    RunRead read;
    Fate fate = Fate::kOk;
    char host[kHostNameBytes] = {};  ///< the host name it is written under ("" for none)
    /// The later entry whose file takes this one's host name, or -1 (set by read(); 0 before,
    /// so that the view's table is all zeros and costs no file space).
    std::int32_t replacedBy = 0;
  };

  /// The entries read() found, in directory order.
  std::int32_t count() const { return count_; }
  /// Entry `i` (0 to count() - 1) of what read() found.
  const File& file(std::int32_t i) const { return files_[i]; }

  /// True when `file` comes out of an extraction as it is on the disk.
  static bool comesOutWhole(const File& file);
  /// Adds the fate of `file` in words to `out`, with what else happens to it ("ok as NAME",
  /// "short N, replaced by I").
  static void writeFate(const File& file, TextSink& out);

 private:
  File files_[kDirectoryEntries] = {};
  std::int32_t count_ = 0;
  std::uint8_t directory_[kDirectoryBytes] = {};
  std::uint8_t fileBytes_[65536] = {};
  WrittenNames names_;
};

#endif  // VIEW_FILES_VIEW_H
