// SPDX-License-Identifier: MIT
#include "view/files_view.h"

#include <cstdio>
#include <cstring>

#include "host/console_text.h"
#include "view/file_system_finding_text.h"
#include "view/padded_name.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kFound = 2;
// A flat directory's names are at most 16 bytes: the column is that wide.
constexpr int kNameColumn = 16;

}  // namespace

void FilesView::read(FileSystem& fs, HostNamer namer) {
  fs_ = &fs;
  tree_ = fs.hasDirectories();
  files_.clear();
  findings_.clear();
  root_ = fs.readRoot();
  if (tree_) {
    treeView_.read(fs);
    return;
  }
  // The files are read for the listing before the check reads them again: what a read error
  // leaves is then what the listing shows, as an extraction meets it.
  if (directoryRead()) {
    readFlat(namer);
  }
  findings_ = fs.check();
}

void FilesView::readFlat(HostNamer namer) {
  const std::vector<FileEntry>& entries = fs_->entries();
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    File file;
    file.entry = entries[i];
    file.index = static_cast<std::int32_t>(i);
    file.read = fs_->read(file.index, &data);
    namer(file.entry.name.c_str(), file.host);
    files_.push_back(file);
  }
  // The names are chosen as the extractors choose them, from the files they write: a file whose
  // host name an earlier one took from a different stored name is written under a name of its
  // own; one of the same stored name replaces the earlier file.
  names_.clear();
  for (File& file : files_) {
    if (!isWritten(file.read.fate) || unusableHostName(file.host)) {
      continue;
    }
    const char* stored = file.entry.name.c_str();
    char chosen[kHostNameBytes];
    const NameChoice choice = names_.choose(stored, file.host, file.index, chosen);
    if (choice == NameChoice::kNone) {
      file.host[0] = 0;  // nothing to be written as
      continue;
    }
    if (choice == NameChoice::kReplacing) {
      for (std::size_t j = static_cast<std::size_t>(file.index); j > 0; --j) {
        File& earlier = files_[j - 1];
        if (earlier.replacedBy < 0 && earlier.host[0] != 0 && isWritten(earlier.read.fate) &&
            earlier.entry.name == file.entry.name) {
          earlier.replacedBy = file.index;
          break;
        }
      }
    }
    std::memcpy(file.host, chosen, sizeof chosen);
    names_.add(stored, chosen);
  }
}

bool FilesView::comesOutWhole(const File& file) {
  if (file.read.fate == FileFate::kEmpty) {
    return true;
  }
  return file.read.fate == FileFate::kOk && file.replacedBy < 0 && !unusableHostName(file.host);
}

void FilesView::writeFate(const File& file, TextSink& out) {
  writeFileFate(file.read, out);
  if (!isWritten(file.read.fate)) {
    return;
  }
  if (unusableHostName(file.host)) {
    out.text(", no host name");
  } else if (!hostNameIsStoredName(file.host, file.entry.name.c_str())) {
    out.text(" as ");
    out.hostName(file.host);
  }
  if (file.replacedBy >= 0) {
    char words[48];
    std::snprintf(words, sizeof words, ", replaced by %d", file.replacedBy);
    out.text(words);
  }
}

void FilesView::writeSummary(TextSink& out) const {
  std::int32_t counts[static_cast<int>(FileFate::kLoops) + 1] = {};
  std::int64_t bytes = 0;
  std::int32_t replaced = 0;
  std::int32_t unnamed = 0;
  for (const File& file : files_) {
    counts[static_cast<int>(file.read.fate)] += 1;
    bytes += file.entry.size;
    replaced += file.replacedBy >= 0 ? 1 : 0;
    unnamed += isWritten(file.read.fate) && unusableHostName(file.host) ? 1 : 0;
  }
  char line[192];
  std::snprintf(line, sizeof line,
                "%d entries, %lld bytes: %d ok, %d short, %d unreadable, %d empty, %d replaced",
                count(), static_cast<long long>(bytes), counts[static_cast<int>(FileFate::kOk)],
                counts[static_cast<int>(FileFate::kShort)],
                counts[static_cast<int>(FileFate::kUnreadable)],
                counts[static_cast<int>(FileFate::kEmpty)], replaced);
  out.text(line);
  if (unnamed > 0) {
    std::snprintf(line, sizeof line, ", %d without a host name", unnamed);
    out.text(line);
  }
  const std::int32_t errors = counts[static_cast<int>(FileFate::kReadError)];
  if (errors > 0) {
    std::snprintf(line, sizeof line, ", %d read errors", errors);
    out.text(line);
  }
}

std::int32_t FilesView::unreadableTrack() const {
  for (const CheckFinding& finding : findings_) {
    if (finding.problem == Problem::kUnreadableSector) {
      return finding.track;
    }
  }
  return -1;
}

int FilesView::print(const char* diskName, std::int32_t image, const char* program,
                     const char* path) const {
  if (tree_) {
    return treeView_.print(diskName, program, path);
  }
  if (!directoryRead()) {
    if (root_.fate == FileFate::kReadError) {
      std::fprintf(stderr, "%s: cannot read '%s': %s\n", program, path, std::strerror(root_.error));
      return kUsageError;
    }
    std::fprintf(stderr,
                 "%s: the directory of image %d can't be read: a sector of track %d is "
                 "missing or short\n",
                 program, image, unreadableTrack());
    return kFound;
  }
  StreamSink out(stdout);
  bool sound = true;
  std::printf("  #  NAME              DATE      TRK SEC  BYTES  FATE\n");
  for (const File& file : files_) {
    const FileEntry& e = file.entry;
    std::printf("%3d  ", file.index);
    printPadded(e.name.c_str(), kNameColumn);
    // The stamp's bytes as the disk holds them, a day or not: the listing shows what is there.
    std::printf("  %02x/%02x/%02x   %02X  %02X  %5lld  ", e.stamp.stored[0], e.stamp.stored[1],
                e.stamp.stored[2], static_cast<unsigned>(e.start.track),
                static_cast<unsigned>(e.start.sector), static_cast<long long>(e.size));
    writeFate(file, out);
    std::putchar('\n');
    sound = sound && comesOutWhole(file);
  }
  writeSummary(out);
  std::putchar('\n');
  if (readError()) {
    std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
    return kUsageError;
  }
  return sound ? 0 : kFound;
}

std::int32_t FilesView::writeFindings(std::int32_t k, TextSink& out) const {
  if (tree_) {
    return treeView_.writeFindings(k, out);
  }
  char line[160];
  if (!directoryRead()) {
    std::snprintf(line, sizeof line,
                  "image %d: the directory can't be read: a sector of track %d is missing or "
                  "short\n",
                  k, unreadableTrack());
    out.text(line);
    return 1;
  }
  std::int32_t shown = 0;
  // The findings of the directory itself (an entry past its end, which no reader lists and any
  // new entry would bring back); those of a file are said below with its fate, which also says
  // what becomes of it on the host.
  for (const CheckFinding& finding : findings_) {
    if (finding.entry >= 0) {
      continue;
    }
    writeFileSystemFinding(k, finding, out);
    out.text("\n");
    shown += 1;
  }
  for (const File& file : files_) {
    if (comesOutWhole(file)) {
      continue;
    }
    char where[48];
    std::snprintf(where, sizeof where, "image %d file %d '", k, file.index);
    out.text(where);
    out.diskName(file.entry.name.c_str());
    out.text("': ");
    writeFate(file, out);
    out.text("\n");
    shown += 1;
  }
  return shown;
}

bool FilesView::readError() const {
  if (tree_) {
    return treeView_.readError();
  }
  if (root_.fate == FileFate::kReadError) {
    return true;
  }
  for (const File& file : files_) {
    if (file.read.fate == FileFate::kReadError) {
      return true;
    }
  }
  return false;
}
