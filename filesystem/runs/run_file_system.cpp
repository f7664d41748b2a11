// SPDX-License-Identifier: MIT
#include "filesystem/runs/run_file_system.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "filesystem/runs/date_stamp.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/directory_entry.h"
#include "filesystem/runs/file_put.h"
#include "filesystem/runs/file_read.h"
#include "filesystem/runs/file_remove.h"
#include "filesystem/runs/file_rename.h"
#include "filesystem/runs/free_space.h"

namespace {

EditResult refused(Refused what, const std::string& path = std::string()) {
  EditResult result;
  result.what = what;
  result.path = path;
  return result;
}

ShortNameFault shortNameFault(NameFault fault) {
  switch (fault) {
    case NameFault::kEmpty:
      return ShortNameFault::kEmpty;
    case NameFault::kTooLong:
      return ShortNameFault::kTooLong;
    case NameFault::kDotName:
      return ShortNameFault::kReservedName;
    case NameFault::kControlByte:
      return ShortNameFault::kBadCharacter;
    case NameFault::kNone:
      break;
  }
  return ShortNameFault::kNone;
}

// The run file system's refusal in the interface's terms, every number it names kept.
EditResult fromRefusal(const EditRefusal& refusal) {
  EditResult result;
  result.by = refusal.ok() ? FileSystemKind::kNone : FileSystemKind::kRuns;
  switch (refusal.what) {
    case Refusal::kNone:
      return result;
    case Refusal::kUnsoundDirectory:
      result.what = Refused::kUnsoundSector;
      result.track = refusal.track;
      result.sector = refusal.record;
      return result;
    case Refusal::kOtherFormat:
      result.what = Refused::kOtherFormat;
      result.track = refusal.track;
      result.records = refusal.sectors;
      result.recordBytes = refusal.sectorBytes;
      return result;
    case Refusal::kHiddenEntries:
      result.what = Refused::kHiddenEntry;
      result.slot = refusal.record;
      return result;
    case Refusal::kDirectoryFull:
      result.what = Refused::kDirectoryFull;
      result.path = refusal.name;
      return result;
    case Refusal::kDiskFull:
      result.what = Refused::kDiskFull;
      result.path = refusal.name;
      result.needed = refusal.needed;
      result.free = refusal.largest;
      return result;
    case Refusal::kNameOnDisk:
      result.what = Refused::kNameOnDisk;
      result.path = refusal.name;
      return result;
    case Refusal::kSameName:
      result.what = Refused::kNamedTwice;
      result.path = refusal.name;
      return result;
    case Refusal::kBadName:
      result.what = Refused::kBadName;
      result.path = refusal.name;
      result.fault = shortNameFault(refusal.fault);
      result.character = static_cast<std::uint8_t>(refusal.byte);
      return result;
    case Refusal::kTooLarge:
      result.what = Refused::kTooLarge;
      result.path = refusal.name;
      return result;
  }
  return result;
}

FileEntry fileEntry(const DirectoryEntry& e) {
  FileEntry file;
  file.name = e.name;
  file.path = file.name;
  file.size = e.size;
  file.stamp.hasDate = decodeStamp(e.date, &file.stamp.year, &file.stamp.month, &file.stamp.day);
  file.stamp.storedBytes = sizeof e.date;
  std::memcpy(file.stamp.stored, e.date, sizeof e.date);
  file.start.kind = DataStart::Kind::kTrackSector;
  file.start.track = e.track;
  file.start.sector = e.sector;
  return file;
}

FileFate fileFate(Fate fate) {
  switch (fate) {
    case Fate::kOk:
      return FileFate::kOk;
    case Fate::kShort:
      return FileFate::kShort;
    case Fate::kUnreadable:
      return FileFate::kUnreadable;
    case Fate::kEmpty:
      return FileFate::kEmpty;
    case Fate::kReadError:
      return FileFate::kReadError;
  }
  return FileFate::kUnreadable;
}

}  // namespace

RunFileSystem::RunFileSystem(SectorAccess& access, const d88::MemoryImage* image)
    : access_(access), image_(image), directory_(kDirectoryBytes, 0) {
  const RunRead read = readDirectorySlots(access_, directory_.data());
  directoryWhole_ = read.whole == kDirectoryBytes && read.error == 0;
  directoryArrived_ = read.whole;
  directoryError_ = read.error;
  if (image_ != nullptr) {
    edit_ = std::make_unique<DiskEdit>();
    loadRefusal_ = DiskEdit::load(*image_, edit_.get());
    if (!loadRefusal_.ok()) {
      edit_.reset();
    }
  }
  listFromAccess();
}

RunFileSystem::~RunFileSystem() = default;

void RunFileSystem::listFromAccess() const {
  entries_.clear();
  if (!directoryWhole_) {
    return;
  }
  DirectoryEntry e;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory_.data(), i, &e); ++i) {
    entries_.push_back(fileEntry(e));
  }
}

void RunFileSystem::listFromEdit() {
  directoryWhole_ = true;
  directoryArrived_ = kDirectoryBytes;
  directoryError_ = 0;
  listStale_ = true;
}

const std::vector<FileEntry>& RunFileSystem::listing() const {
  if (listStale_) {
    // The edit's slots lie one after another: slot 0's bytes begin the whole directory.
    std::memcpy(directory_.data(), edit_->slot(0), kDirectoryBytes);
    listFromAccess();
    listStale_ = false;
  }
  return entries_;
}

std::int32_t RunFileSystem::entryAt(const std::string& path) const {
  if (edit_ == nullptr || !listStale_) {
    return FileSystem::entryAt(path);
  }
  // The edit's slots in use are the listing's entries, slot for index.
  for (std::int32_t slot = 0; slot < edit_->used(); ++slot) {
    if (edit_->name(slot) == path) {
      return slot;
    }
  }
  return -1;
}

std::int32_t RunFileSystem::slotOf(const std::string& path) const {
  return edit_ == nullptr ? -1 : edit_->find(path);
}

FileRead RunFileSystem::read(std::int32_t index, std::vector<std::uint8_t>* data) {
  FileRead result;
  data->clear();
  if (index < 0 || index >= static_cast<std::int32_t>(listing().size())) {
    result.fate = FileFate::kUnreadable;
    return result;
  }
  DirectoryEntry e;
  decodeEntry(directory_.data() + index * kEntryBytes, index, &e);
  SectorAccess* from = &access_;
  if (edited_) {
    // The edit's bytes are not the disk's until commit(): the file is read as the edit has it.
    if (readStale_) {
      d88::ImageResult<d88::MemoryImage> made =
          d88::MemoryImage::fromBytes(edit_->bytes(), image_->imageIndex());
      readImage_ = std::move(made.value);
      readAccess_ = std::make_unique<MemoryImageAccess>(readImage_);
      readStale_ = false;
    }
    from = readAccess_.get();
  }
  data->assign(static_cast<std::size_t>(e.size), 0);
  std::uint8_t none = 0;
  const RunRead run = readEntry(*from, e, e.size > 0 ? data->data() : &none);
  result.fate = fileFate(fateOf(e.size, run));
  result.bytes = result.fate == FileFate::kEmpty ? 0 : run.arrived;
  result.error = run.error;
  return result;
}

FileRead RunFileSystem::readRoot() const {
  FileRead whole;
  if (directoryWhole_) {
    whole.fate = FileFate::kEmpty;
  } else if (directoryError_ != 0) {
    whole.fate = FileFate::kReadError;
    whole.error = directoryError_;
  } else {
    whole.fate = directoryArrived_ > 0 ? FileFate::kShort : FileFate::kUnreadable;
  }
  whole.bytes = directoryArrived_;
  return whole;
}

std::vector<CheckFinding> RunFileSystem::check() {
  std::vector<CheckFinding> findings;
  if (!directoryWhole_) {
    CheckFinding f;
    f.problem = Problem::kUnreadableSector;
    f.track = kDirectoryTrack;
    f.sector = directoryArrived_ / kSectorBytes + kFirstSector;
    findings.push_back(f);
    return findings;
  }
  listing();  // directory_ as the edit has it
  const std::int32_t hidden = hiddenSlot(directory_.data());
  if (hidden >= 0) {
    CheckFinding f;
    f.problem = Problem::kEntryPastEnd;
    f.value = hidden;
    f.expected = static_cast<std::int64_t>(entries_.size());
    findings.push_back(f);
  }
  std::vector<std::uint8_t> data;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(entries_.size()); ++i) {
    const FileRead got = read(i, &data);
    if (got.fate == FileFate::kShort || got.fate == FileFate::kUnreadable) {
      CheckFinding f;
      f.problem = Problem::kRunBroken;
      f.path = entries_[static_cast<std::size_t>(i)].path;
      f.entry = i;
      f.value = got.bytes;
      f.expected = entries_[static_cast<std::size_t>(i)].size;
      findings.push_back(f);
    }
  }
  return findings;
}

SpaceFree RunFileSystem::freeSpace() const {
  SpaceFree space;
  space.unitBytes = kSectorBytes;
  if (edit_ != nullptr) {
    // The edit's own count: after an edit the disk's sectors are not yet what it says.
    for (std::int32_t p = kFirstFilePosition; p < kPositions; ++p) {
      space.units += edit_->isFree(p) ? 1 : 0;
    }
    space.largest = edit_->largestFreeRun();
  } else {
    const std::unique_ptr<FreeSpace> found = std::make_unique<FreeSpace>();
    if (findFreeSpace(access_, found.get())) {
      space.units = found->sectors;
      std::int32_t length = 0;
      for (std::int32_t p = kFirstFilePosition; p < kPositions; ++p) {
        length = found->isFree(p / kLastSector, p % kLastSector + kFirstSector) ? length + 1 : 0;
        space.largest = length > space.largest ? length : space.largest;
      }
    }
  }
  space.bytes = static_cast<std::int64_t>(space.units) * space.unitBytes;
  return space;
}

EditResult RunFileSystem::editable() const {
  if (image_ == nullptr) {
    EditResult result = refused(Refused::kWriteFailed);
    result.error = EROFS;
    return result;
  }
  return fromRefusal(loadRefusal_);
}

EditResult RunFileSystem::put(const std::string& directory, const std::string& name,
                              const std::uint8_t* data, std::int64_t size, const FileStamp& stamp,
                              bool replace) {
  EditResult result = editable();
  if (!result.ok()) {
    return result;
  }
  if (!directory.empty()) {
    return refused(Refused::kNotFound, directory);
  }
  PutFile file;
  file.name = name;
  file.data = data;
  file.size = size;
  if (stamp.hasDate) {
    file.year = stamp.year;
    file.month = stamp.month;
    file.day = stamp.day;
  }
  PutOptions options;
  options.replace = replace;
  // putFiles leaves the edit to be thrown away when it refuses: only a replaced file that must
  // move lets its old run go before the disk may prove too full, so only then is a copy kept.
  std::unique_ptr<DiskEdit> before;
  if (replace && edit_->find(name) >= 0) {
    before = std::make_unique<DiskEdit>(*edit_);
  }
  std::vector<Placement> placed;
  result = fromRefusal(::putFiles(edit_.get(), {file}, options, &placed));
  if (!result.ok()) {
    if (before != nullptr) {
      edit_ = std::move(before);
    }
    return result;
  }
  edited_ = true;
  readStale_ = true;
  listFromEdit();
  return result;
}

EditResult RunFileSystem::putFiles(const std::string& directory, const std::vector<PutItem>& files,
                                   const PutChoices& choices, std::vector<PutOutcome>* outcomes) {
  outcomes->clear();
  EditResult result = editable();
  if (!result.ok()) {
    return result;
  }
  if (!directory.empty()) {
    return refused(Refused::kNotFound, directory);
  }
  std::vector<PutFile> puts(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    puts[k].name = files[k].name;
    puts[k].data = files[k].data;
    puts[k].size = files[k].size;
    if (files[k].stamp.hasDate) {
      puts[k].year = files[k].stamp.year;
      puts[k].month = files[k].stamp.month;
      puts[k].day = files[k].stamp.day;
    }
  }
  PutOptions options;
  options.replace = choices.replace;
  options.keep = choices.keep;
  options.mode = choices.mode;
  // putFiles leaves the edit to be thrown away when it refuses part way, so the edit as it was
  // is kept to be put back: a copy of it when earlier edits are not yet committed; else the
  // image itself holds it, and a refusal loads it again (no copy of the whole file for a put
  // that goes through, the writers' usual case).
  std::unique_ptr<DiskEdit> before = edited_ ? std::make_unique<DiskEdit>(*edit_) : nullptr;
  std::vector<Placement> placed;
  result = fromRefusal(::putFiles(edit_.get(), puts, options, &placed));
  if (!result.ok()) {
    if (before != nullptr) {
      edit_ = std::move(before);
    } else {
      loadRefusal_ = DiskEdit::load(*image_, edit_.get());
    }
    return result;
  }
  edited_ = true;
  readStale_ = true;
  listFromEdit();
  listing();
  for (const Placement& place : placed) {
    PutOutcome outcome;
    switch (place.how) {
      case Placement::How::kNew:
        outcome.how = PutOutcome::How::kNew;
        break;
      case Placement::How::kReplacedInPlace:
        outcome.how = PutOutcome::How::kReplacedInPlace;
        break;
      case Placement::How::kReplacedMoved:
        outcome.how = PutOutcome::How::kReplacedMoved;
        break;
      case Placement::How::kKept:
        outcome.how = PutOutcome::How::kKept;
        break;
    }
    outcome.listed = place.slot >= 0 && place.slot < static_cast<std::int32_t>(entries_.size());
    if (outcome.listed) {
      outcome.entry = entries_[static_cast<std::size_t>(place.slot)];
    }
    outcome.bytes.assign(place.entry, place.entry + sizeof place.entry);
    outcomes->push_back(std::move(outcome));
  }
  return result;
}

std::vector<std::uint8_t> RunFileSystem::entryBytes(std::int32_t index) const {
  if (index < 0 || index >= static_cast<std::int32_t>(listing().size())) {
    return std::vector<std::uint8_t>();
  }
  const std::uint8_t* at = directory_.data() + index * kEntryBytes;
  return std::vector<std::uint8_t>(at, at + kEntryBytes);
}

EditResult RunFileSystem::remove(const std::string& path, bool recursive) {
  EditResult result = editable();
  if (!result.ok()) {
    return result;
  }
  const std::int32_t slot = slotOf(path);
  if (slot < 0) {
    result = refused(Refused::kNotFound, path);
    result.by = FileSystemKind::kRuns;
    return result;
  }
  return removeAt(slot, recursive);
}

EditResult RunFileSystem::editableSlot(std::int32_t index) const {
  EditResult result = editable();
  if (result.ok() && (index < 0 || index >= edit_->used())) {
    result = refused(Refused::kNotFound);
    result.by = FileSystemKind::kRuns;
  }
  return result;
}

EditResult RunFileSystem::removeAt(std::int32_t index, bool recursive) {
  static_cast<void>(recursive);
  EditResult result = editableSlot(index);
  if (!result.ok()) {
    return result;
  }
  bool flags[kDirectoryEntries] = {};
  flags[index] = true;
  removeFiles(edit_.get(), flags);
  edited_ = true;
  readStale_ = true;
  listFromEdit();
  return result;
}

EditResult RunFileSystem::rename(const std::string& from, const std::string& to) {
  EditResult result = editable();
  if (!result.ok()) {
    return result;
  }
  const std::int32_t slot = slotOf(from);
  if (slot < 0) {
    result = refused(Refused::kNotFound, from);
    result.by = FileSystemKind::kRuns;
    return result;
  }
  return renameAt(slot, to);
}

EditResult RunFileSystem::renameAt(std::int32_t index, const std::string& to) {
  EditResult result = editableSlot(index);
  if (!result.ok()) {
    return result;
  }
  result = fromRefusal(renameFile(edit_.get(), index, to));
  if (!result.ok()) {
    return result;
  }
  edited_ = true;
  readStale_ = true;
  listFromEdit();
  return result;
}

EditResult RunFileSystem::makeDirectory(const std::string& path, const FileStamp& stamp) {
  static_cast<void>(stamp);
  if (image_ != nullptr && !loadRefusal_.ok()) {
    return fromRefusal(loadRefusal_);
  }
  return refused(Refused::kNoDirectories, path);
}

bool RunFileSystem::changed() const {
  return edit_ != nullptr && edit_->changed() && edit_->bytes() != image_->bytes();
}

EditResult RunFileSystem::commit() {
  if (!changed()) {
    return EditResult();
  }
  // Every sector an edit writes is a sound record by the free-space rule, whose place in the
  // file the edit found when it was loaded; the bytes of those that differ are written whole.
  const std::vector<std::uint8_t>& want = edit_->bytes();
  const std::vector<std::uint8_t>& have = image_->bytes();
  for (std::int32_t t = 0; t < kRunTracks; ++t) {
    for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
      const std::int64_t data = edit_->dataAt(t * kLastSector + r - kFirstSector);
      if (data < 0) {
        continue;
      }
      const std::size_t at = static_cast<std::size_t>(data);
      if (at + kSectorBytes > want.size() || at + kSectorBytes > have.size() ||
          std::memcmp(want.data() + at, have.data() + at, kSectorBytes) == 0) {
        continue;
      }
      const RunSector s = runSector(t, r);
      const SectorWrite write =
          access_.writeSector(s.track, s.c, s.h, s.r, s.n, want.data() + at, kSectorBytes);
      if (!write.ok()) {
        EditResult result = refused(Refused::kWriteFailed);
        result.track = t;
        result.sector = r;
        result.error = write.error != 0 ? write.error : EIO;
        return result;
      }
    }
  }
  // The disk now holds what the edit has: the edit goes on from it as it stands.
  edit_->markCommitted();
  edited_ = false;
  readStale_ = true;
  listFromEdit();
  return EditResult();
}
