// SPDX-License-Identifier: MIT
#include "view/files_view.h"

#include <cstdio>
#include <cstring>

#include "filesystem/runs/directory.h"
#include "host/console_text.h"
#include "view/padded_name.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kFound = 2;

}  // namespace

bool FilesView::read(d88::DiskImage& image, HostNamer namer) {
  count_ = 0;
  if (!readDirectory(image, directory_)) {
    return false;
  }
  DirectoryEntry entry;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory_, i, &entry); ++i) {
    File& file = files_[count_++];
    file.entry = entry;
    file.read = readEntry(image, entry, fileBytes_);
    file.fate = fateOf(entry.size, file.read);
    namer(entry.name, file.host);
    file.replacedBy = -1;
  }
  // The names are chosen as the extractors choose them, from the files they write: a file whose
  // host name an earlier one took from a different stored name is written under a name of its
  // own; one of the same stored name replaces the earlier file.
  names_.clear();
  for (std::int32_t i = 0; i < count_; ++i) {
    File& file = files_[i];
    if (!isWritten(file.fate) || unusableHostName(file.host)) {
      continue;
    }
    char chosen[kHostNameBytes];
    const NameChoice choice = names_.choose(file.entry.name, file.host, file.entry.index, chosen);
    if (choice == NameChoice::kNone) {
      file.host[0] = 0;  // nothing to be written as
      continue;
    }
    if (choice == NameChoice::kReplacing) {
      for (std::int32_t j = i - 1; j >= 0; --j) {
        if (files_[j].replacedBy < 0 && files_[j].host[0] != 0 && isWritten(files_[j].fate) &&
            std::strcmp(files_[j].entry.name, file.entry.name) == 0) {
          files_[j].replacedBy = file.entry.index;
          break;
        }
      }
    }
    std::memcpy(file.host, chosen, sizeof chosen);
    names_.add(file.entry.name, chosen);
  }
  return true;
}

bool FilesView::comesOutWhole(const File& file) {
  if (file.fate == Fate::kEmpty) {
    return true;
  }
  return file.fate == Fate::kOk && file.replacedBy < 0 && !unusableHostName(file.host);
}

void FilesView::writeFate(const File& file, TextSink& out) {
  char words[96];
  switch (file.fate) {
    case Fate::kOk:
      out.text("ok");
      break;
    case Fate::kShort:
      std::snprintf(words, sizeof words, "short %d", file.read.arrived);
      out.text(words);
      break;
    case Fate::kUnreadable:
      out.text("unreadable");
      break;
    case Fate::kEmpty:
      out.text("empty");
      break;
    case Fate::kReadError:
      out.text("read error: ");
      out.text(std::strerror(file.read.error));
      break;
  }
  if (!isWritten(file.fate)) {
    return;
  }
  if (unusableHostName(file.host)) {
    out.text(", no host name");
  } else if (!hostNameIsStoredName(file.host, file.entry.name)) {
    out.text(" as ");
    out.hostName(file.host);
  }
  if (file.replacedBy >= 0) {
    std::snprintf(words, sizeof words, ", replaced by %d", file.replacedBy);
    out.text(words);
  }
}

void FilesView::writeSummary(TextSink& out) const {
  std::int32_t counts[5] = {};
  std::int64_t bytes = 0;
  std::int32_t replaced = 0;
  std::int32_t unnamed = 0;
  for (std::int32_t i = 0; i < count_; ++i) {
    const File& file = files_[i];
    counts[static_cast<int>(file.fate)] += 1;
    bytes += file.entry.size;
    replaced += file.replacedBy >= 0 ? 1 : 0;
    unnamed += isWritten(file.fate) && unusableHostName(file.host) ? 1 : 0;
  }
  char line[192];
  std::snprintf(line, sizeof line,
                "%d entries, %lld bytes: %d ok, %d short, %d unreadable, %d empty, %d replaced",
                count_, static_cast<long long>(bytes), counts[static_cast<int>(Fate::kOk)],
                counts[static_cast<int>(Fate::kShort)], counts[static_cast<int>(Fate::kUnreadable)],
                counts[static_cast<int>(Fate::kEmpty)], replaced);
  out.text(line);
  if (unnamed > 0) {
    std::snprintf(line, sizeof line, ", %d without a host name", unnamed);
    out.text(line);
  }
  const std::int32_t errors = counts[static_cast<int>(Fate::kReadError)];
  if (errors > 0) {
    std::snprintf(line, sizeof line, ", %d read errors", errors);
    out.text(line);
  }
}

int FilesView::print(const char* program, const char* path) const {
  StreamSink out(stdout);
  bool sound = true;
  std::printf("  #  NAME              DATE      TRK SEC  BYTES  FATE\n");
  for (std::int32_t i = 0; i < count_; ++i) {
    const File& file = files_[i];
    const DirectoryEntry& e = file.entry;
    std::printf("%3d  ", e.index);
    printPadded(e.name, 16);
    std::printf("  %02x/%02x/%02x   %02X  %02X  %5d  ", e.date[0], e.date[1], e.date[2],
                static_cast<unsigned>(e.track), static_cast<unsigned>(e.sector), e.size);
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

std::int32_t FilesView::hiddenSlot() const {
  return ::hiddenSlot(directory_);
}

std::int32_t FilesView::writeFindings(std::int32_t k, TextSink& out) const {
  std::int32_t shown = 0;
  // An entry past the end is a file no reader lists, which any new entry would bring back: the
  // writers refuse such a disk, and the check says why.
  const std::int32_t hidden = hiddenSlot();
  if (hidden >= 0) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "image %d: directory slot %d is in use after slot %d, which ends the "
                  "directory: no extraction lists it, and the writers refuse the disk\n",
                  k, hidden, count_);
    out.text(line);
    shown += 1;
  }
  for (std::int32_t i = 0; i < count_; ++i) {
    const File& file = files_[i];
    if (comesOutWhole(file)) {
      continue;
    }
    char where[48];
    std::snprintf(where, sizeof where, "image %d file %d '", k, file.entry.index);
    out.text(where);
    out.diskName(file.entry.name);
    out.text("': ");
    writeFate(file, out);
    out.text("\n");
    shown += 1;
  }
  return shown;
}

bool FilesView::readError() const {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (files_[i].fate == Fate::kReadError) {
      return true;
    }
  }
  return false;
}
