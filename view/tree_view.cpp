// SPDX-License-Identifier: MIT
#include "view/tree_view.h"

#include <cstdio>
#include <cstring>

#include "host/host_name.h"
#include "view/file_system_finding_text.h"
#include "view/written_names.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kFound = 2;
// Paths are Shift_JIS bytes, about a column each; longer ones push the fate along.
constexpr std::size_t kPathColumn = 24;

}  // namespace

void attributeLetters(std::uint8_t bits, char* letters) {
  const char kLetters[] = "RHSAVD";
  const std::uint8_t kBits[] = {FileAttributes::kReadOnly,    FileAttributes::kHidden,
                                FileAttributes::kSystem,      FileAttributes::kArchive,
                                FileAttributes::kVolumeLabel, FileAttributes::kDirectory};
  for (int i = 0; i < 6; ++i) {
    letters[i] = (bits & kBits[i]) != 0 ? kLetters[i] : '-';
  }
  letters[6] = 0;
}

void TreeView::read(FileSystem& fs) {
  fs_ = &fs;
  reads_.clear();
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < fs.entries().size(); ++i) {
    reads_.push_back(fs.read(static_cast<std::int32_t>(i), &data));
  }
  findings_ = fs.check();
}

int TreeView::print(const char* diskName, const char* program, const char* path) const {
  StreamSink out(stdout);
  out.text("disk name '");
  out.diskName(diskName);
  out.text("', volume label ");
  if (fs_->label().empty()) {
    out.text("none\n");
  } else {
    out.text("'");
    out.diskName(fs_->label().c_str());
    out.text("'\n");
  }
  // The root has no row of its own; one whose entries can't all be read says so first.
  const FileRead root = fs_->readRoot();
  if (!readWhole(root)) {
    out.text("root directory: ");
    writeDirectoryFate(root, out);
    out.text("\n");
  }
  std::printf("%-*s  %10s  %-10s %-8s  %-6s  %7s  FATE\n", static_cast<int>(kPathColumn), "PATH",
              "BYTES", "DATE", "TIME", "ATTR", "CLUSTER");
  bool sound = readWhole(root);
  for (std::size_t i = 0; i < reads_.size(); ++i) {
    const FileEntry& e = fs_->entries()[i];
    out.diskName(e.path.c_str());
    for (std::size_t shown = e.path.size(); shown < kPathColumn; ++shown) {
      std::putchar(' ');
    }
    char attributes[7];
    attributeLetters(e.attributes, attributes);
    char date[16] = "----------";
    char time[16] = "--:--:--";
    if (e.stamp.hasDate) {
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", e.stamp.year, e.stamp.month, e.stamp.day);
    }
    if (e.stamp.hasTime) {
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", e.stamp.hour, e.stamp.minute,
                    e.stamp.second);
    }
    std::printf("  %10lld  %-10s %-8s  %-6s  ", static_cast<long long>(e.size), date, time,
                attributes);
    if (e.start.kind == DataStart::Kind::kCluster) {
      std::printf("%7d  ", e.start.cluster);
    } else {
      std::printf("%7s  ", "-");
    }
    const FileRead& read = reads_[i];
    writeFate(static_cast<std::int32_t>(i), out);
    // The VFAT long name, UTF-8, where its parts are whole and their checksum matches.
    char host[kHostNameBytes];
    const bool longHost = treeHostName(e, false, host);
    if (!e.longName.empty()) {
      out.text("  (long name '");
      out.given(e.longName.c_str());
      out.text("')");
    }
    // A name d88cp can't write as it is ('/' in it, or "." and ".." out of their place) is
    // shown as it is written, so that the listing and the copy agree.
    if (!longHost && !hostNameIsStoredName(host, e.name.c_str())) {
      out.text("  (copied as '");
      out.hostName(host);
      out.text("')");
    }
    std::putchar('\n');
    sound = sound && readWhole(read);
  }
  writeSummary(out);
  if (readError()) {
    std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
    return kUsageError;
  }
  return sound ? 0 : kFound;
}

void TreeView::writeFate(std::int32_t i, TextSink& out) const {
  const FileRead& read = reads_[static_cast<std::size_t>(i)];
  if (fs_->entries()[static_cast<std::size_t>(i)].isDirectory()) {
    writeDirectoryFate(read, out);
  } else {
    writeFileFate(read, out);
  }
}

void TreeView::writeSummary(TextSink& out) const {
  std::int64_t bytes = 0;
  std::int32_t files = 0;
  std::int32_t directories = 0;
  std::int32_t counts[7] = {};
  std::int32_t damaged = readWhole(fs_->readRoot()) ? 0 : 1;
  for (std::size_t i = 0; i < reads_.size(); ++i) {
    if (fs_->entries()[i].isDirectory()) {
      ++directories;
      damaged += readWhole(reads_[i]) ? 0 : 1;
    } else {
      ++files;
      bytes += fs_->entries()[i].size;
      counts[static_cast<int>(reads_[i].fate)] += 1;
    }
  }
  char line[256];
  std::snprintf(
      line, sizeof line,
      "%d file%s and %d director%s, %lld byte%s: %d ok, %d short, %d unreadable, %d empty, "
      "%d shared, %d loops",
      files, files == 1 ? "" : "s", directories, directories == 1 ? "y" : "ies",
      static_cast<long long>(bytes), bytes == 1 ? "" : "s", counts[static_cast<int>(FileFate::kOk)],
      counts[static_cast<int>(FileFate::kShort)], counts[static_cast<int>(FileFate::kUnreadable)],
      counts[static_cast<int>(FileFate::kEmpty)], counts[static_cast<int>(FileFate::kShared)],
      counts[static_cast<int>(FileFate::kLoops)]);
  out.text(line);
  const std::int32_t errors = counts[static_cast<int>(FileFate::kReadError)];
  if (errors > 0) {
    std::snprintf(line, sizeof line, ", %d read error%s", errors, errors == 1 ? "" : "s");
    out.text(line);
  }
  // The counts above are of what could be listed: a damaged directory may hold more.
  if (damaged > 0) {
    std::snprintf(line, sizeof line, ", %d director%s not read whole", damaged,
                  damaged == 1 ? "y" : "ies");
    out.text(line);
  }
  out.text("\n");
}

std::int32_t TreeView::writeFindings(std::int32_t k, TextSink& out) const {
  std::int32_t shown = 0;
  for (const CheckFinding& finding : findings_) {
    writeFileSystemFinding(k, finding, out);
    out.text("\n");
    ++shown;
  }
  char where[48];
  const FileRead root = fs_->readRoot();
  if (!readWhole(root)) {
    std::snprintf(where, sizeof where, "image %d root directory: ", k);
    out.text(where);
    writeDirectoryFate(root, out);
    out.text("\n");
    ++shown;
  }
  for (std::size_t i = 0; i < reads_.size(); ++i) {
    if (readWhole(reads_[i])) {
      continue;
    }
    const bool directory = fs_->entries()[i].isDirectory();
    std::snprintf(where, sizeof where, "image %d %s '", k, directory ? "directory" : "file");
    out.text(where);
    out.storedName(fs_->entries()[i].path.c_str());
    out.text("': ");
    if (directory) {
      writeDirectoryFate(reads_[i], out);
    } else {
      writeFileFate(reads_[i], out);
    }
    out.text("\n");
    ++shown;
  }
  return shown;
}

bool TreeView::readError() const {
  if (fs_ != nullptr && fs_->readRoot().fate == FileFate::kReadError) {
    return true;
  }
  for (const FileRead& read : reads_) {
    if (read.fate == FileFate::kReadError) {
      return true;
    }
  }
  return false;
}
