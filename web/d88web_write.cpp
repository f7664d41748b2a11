// SPDX-License-Identifier: MIT
// The page's writing half: a new blank disk, files put on the disk, entries removed and renamed,
// through the edits d88format, d88put, d88rm and d88mv make and with their refusals in their
// words: each file system's through the FileSystem interface, as those programs and d88mkdir make
// them; and the open disk written in another format as d88conv --to writes it. The page's file is
// /image.d88 of the in-memory file system. An edit is worked out whole on a copy of its bytes, and
// only an edit allowed whole writes the file again: a refusal leaves the page's image as it was, as
// the programs leave theirs.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/disk_model.h"
#include "diskimage/image_format.h"
#include "diskimage/memory_image.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/disk_edit.h"
#include "filesystem/runs/run_file_system.h"
#include "host/shift_jis.h"
#include "tool/blank_disk.h"
#include "view/fat_entry_line.h"
#include "view/file_system_choice.h"
#include "view/file_system_refusal_text.h"
#include "view/format_text.h"
#include "view/writer_messages.h"
#include "web/json_text.h"
#include "web/page_text.h"

namespace {

const char* const kImagePath = "/image.d88";

JsonText json;

// The files staged for the next put: their host names, bytes and days.
struct Staged {
  std::string name;  // the host's (UTF-8), for a message
  std::vector<std::uint8_t> bytes;
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
};
std::vector<Staged> staged;

bool readFile(const char* path, std::vector<std::uint8_t>* out) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  out->clear();
  static std::uint8_t buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    out->insert(out->end(), buffer, buffer + got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// The kinds of refusal the page puts in its own words, by name.
const char* refusalKind(Refusal what) {
  switch (what) {
    case Refusal::kNone:
      return "none";
    case Refusal::kUnsoundDirectory:
      return "unsound-directory";
    case Refusal::kOtherFormat:
      return "other-format";
    case Refusal::kHiddenEntries:
      return "hidden-entries";
    case Refusal::kDirectoryFull:
      return "directory-full";
    case Refusal::kDiskFull:
      return "disk-full";
    case Refusal::kNameOnDisk:
      return "name-on-disk";
    case Refusal::kSameName:
      return "same-name";
    case Refusal::kBadName:
      return "bad-name";
    case Refusal::kTooLarge:
      return "too-large";
  }
  return "other";
}

const char* faultKind(NameFault fault) {
  switch (fault) {
    case NameFault::kEmpty:
      return "empty";
    case NameFault::kTooLong:
      return "too-long";
    case NameFault::kDotName:
      return "dot-name";
    case NameFault::kControlByte:
      return "control-byte";
    case NameFault::kNone:
      break;
  }
  return "none";
}

// {"ok":true} or {"ok":false,"message":...,"refusal":KIND,...}: the programs' words without
// their line's end, and what the page needs to say it in its own: the kind of refusal
// ("write-protected", "unconvertible", "other" or one of refusalKind's) and what it names.
// The warnings of the edit under way, in the writers' words, a line each: given with its outcome
// when it is done.
std::string warnings;

const char* outcome(bool ok, std::string message, const char* kind = "other",
                    const EditRefusal* refusal = nullptr, const std::string& name = "") {
  json.text = "{";
  json.field("ok", ok);
  if (ok && !warnings.empty()) {
    json.field("warning", warnings);
  }
  warnings.clear();
  if (!ok) {
    while (!message.empty() && message.back() == '\n') {
      message.pop_back();
    }
    json.field("message", message);
    json.field("refusal", std::string(refusal != nullptr ? refusalKind(refusal->what) : kind));
    json.field("name", refusal != nullptr ? shownName(refusal->name.c_str()) : name);
    if (refusal != nullptr) {
      json.field("needed", static_cast<std::int64_t>(refusal->needed));
      json.field("largest", static_cast<std::int64_t>(refusal->largest));
      json.field("fault", std::string(faultKind(refusal->fault)));
      json.field("byte", static_cast<std::int64_t>(refusal->byte));
      json.field("record", static_cast<std::int64_t>(refusal->record));
    }
  }
  json.close('}');
  return json.text.c_str();
}

// A refusal of the edit, in the programs' words and by its kind.
const char* refused(std::int32_t index, const EditRefusal& refusal) {
  PageText said;
  writeRefusal(index, refusal, said);
  return outcome(false, said.shown, "", &refusal);
}

// Reads image `index` of the page's file into `image` for an edit, as the writers take theirs:
// refused when the file can't be read, holds no such image, or the image is write-protected
// (unless `force`). Returns nullptr when the edit may go on, else the refusal's outcome, `image`
// then left as it was.
const char* takeImage(std::int32_t index, bool force, const char* shownPath,
                      d88::MemoryImage* image) {
  std::vector<std::uint8_t> bytes;
  if (!readFile(kImagePath, &bytes)) {
    return outcome(false, "the image can't be read");
  }
  d88::ImageResult<d88::MemoryImage> taken = d88::MemoryImage::fromBytes(std::move(bytes), index);
  if (!taken.ok()) {
    return outcome(false, "the file holds no such image");
  }
  if (taken.value.writeProtected() && !force) {
    PageText said;
    writeWriteProtected(index, shownPath, said);
    return outcome(false, said.shown, "write-protected");
  }
  *image = std::move(taken.value);
  return nullptr;
}

// A disk of the run file system under edit: image `index` of the page's file in memory, the file
// system over it, edited through the FileSystem interface as the writers edit it.
struct RunsEdit {
  d88::MemoryImage image;
  std::unique_ptr<MemoryImageAccess> access;
  std::unique_ptr<RunFileSystem> fs;
  std::int32_t index = 0;
};

// Takes image `index` of the page's file for an edit of its run file system, as the writers take
// theirs: refused when it is write-protected (unless `force`) or its directory is no sound one.
// Returns nullptr when the edit may go on, else the refusal's outcome.
const char* beginEdit(std::int32_t index, bool force, const char* shownPath, RunsEdit* edit) {
  edit->fs.reset();
  if (const char* refusal = takeImage(index, force, shownPath, &edit->image)) {
    return refusal;
  }
  edit->index = index;
  edit->access = std::make_unique<MemoryImageAccess>(edit->image);
  edit->fs = std::make_unique<RunFileSystem>(*edit->access, &edit->image);
  if (!edit->fs->loadRefusal().ok()) {
    return refused(index, edit->fs->loadRefusal());
  }
  return nullptr;
}

// A refusal of the run file system's edit, in the programs' words and by its kind.
const char* runsRefused(std::int32_t index, const EditResult& result) {
  EditRefusal own;
  if (!runFileSystemRefusal(result, &own)) {
    PageText said;
    writeEditRefusal(index, result, said);
    return outcome(false, said.shown);
  }
  return refused(index, own);
}

// Ends an edit allowed whole: its sectors into the image, the image into the page's file.
const char* commit(RunsEdit& edit) {
  if (!edit.fs->changed()) {
    return outcome(true, "");
  }
  const EditResult written = edit.fs->commit();
  if (!written.ok() || !writeFile(kImagePath, edit.image.bytes())) {
    return outcome(false, "the changed image can't be kept");
  }
  return outcome(true, "");
}

// The kinds of refusal of a FAT disk's edits the page puts in its own words, by name.
const char* refusedKind(Refused what) {
  switch (what) {
    case Refused::kNameOnDisk:
      return "name-on-disk";
    case Refused::kBadName:
      return "short-name";
    case Refused::kDirectoryFull:
      return "folder-full";
    case Refused::kDiskFull:
      return "fat-disk-full";
    case Refused::kNotEmpty:
      return "not-empty";
    case Refused::kIntoItself:
      return "into-itself";
    case Refused::kTooLarge:
      return "too-large-for-disk";
    case Refused::kDamaged:
    case Refused::kFatsDiffer:
    case Refused::kUnsoundSector:
      return "damaged-fat";
    default:
      break;
  }
  return "other";
}

// A FAT disk under edit: image `index` of the page's file in memory, its file system over it.
struct FatEdit {
  d88::MemoryImage image;
  std::unique_ptr<MemoryImageAccess> access;
  std::unique_ptr<FatFileSystem> fs;
  std::int32_t index = 0;
};

// Takes image `index` of the page's file for an edit of its FAT file system, as the writers
// take it: refused when it is write-protected (unless `force`) or holds no FAT file system.
// Returns nullptr when the edit may go on, else the refusal's outcome.
const char* beginFatEdit(std::int32_t index, bool force, const char* shownPath, FatEdit* edit) {
  if (const char* refusal = takeImage(index, force, shownPath, &edit->image)) {
    return refusal;
  }
  edit->index = index;
  edit->access = std::make_unique<MemoryImageAccess>(edit->image);
  const FileSystemChoice choice = chooseFileSystem(*edit->access, FileSystemWanted::kFound);
  if (choice.kind != FileSystemKind::kFat) {
    return outcome(false, "the disk holds no FAT file system", "no-fat");
  }
  edit->fs = std::make_unique<FatFileSystem>(*edit->access, choice.fat);
  return nullptr;
}

// A FAT edit's refusal, in the writers' words ("PROGRAM: " left off) and by its kind.
const char* fatRefused(const FatEdit& edit, const EditResult& result) {
  PageText said;
  writeEditRefusal(edit.index, result, said);
  json.text = "{";
  json.field("ok", false);
  std::string message = said.shown;
  while (!message.empty() && message.back() == '\n') {
    message.pop_back();
  }
  json.field("message", message);
  json.field("refusal", std::string(refusedKind(result.what)));
  json.field("name", shownName(result.path.c_str()));
  json.field("fault", static_cast<std::int64_t>(result.fault));
  json.field("needed", result.needed);
  json.field("free", result.free);
  json.close('}');
  return json.text.c_str();
}

// Ends a FAT edit allowed whole: its sectors into the image, the image into the page's file.
const char* commitFat(FatEdit& edit) {
  if (!edit.fs->changed()) {
    return outcome(true, "");
  }
  const EditResult written = edit.fs->commit();
  if (!written.ok()) {
    return fatRefused(edit, written);
  }
  if (!writeFile(kImagePath, edit.image.bytes())) {
    return outcome(false, "the changed image can't be kept");
  }
  return outcome(true, "");
}

// The path of entry `position` of `fs`'s listing, or "" for none.
std::string entryPath(const FileSystem& fs, std::int32_t position) {
  if (position < 0 || static_cast<std::size_t>(position) >= fs.entries().size()) {
    return "";
  }
  return fs.entries()[static_cast<std::size_t>(position)].path;
}

FatEdit fatEdit;

// What d88webExport made last.
std::vector<std::uint8_t> exported;

// The edit under way (its tables are large: static storage).
RunsEdit edit;

}  // namespace

extern "C" {

/// Makes the page's file a new image file of one blank disk, as d88format makes it: `kind` 0 for
/// 2D, 1 for 2DD (the run file system), 2 for 2HD, 3 for 2DD (640 KB), 4 for 2DD9 (720 KB), 5
/// for 1.44 MB (FAT, as d88format -F fat makes them), the disk name `name` (UTF-8, stored in
/// Shift_JIS). Returns {"ok":true}, or {"ok":false,"message":...} leaving the page's file as it
/// was.
EMSCRIPTEN_KEEPALIVE const char* d88webFormat(std::int32_t kind, const char* name) {
  char stored[256];
  if (!utf8ToShiftJis(name, stored, sizeof stored)) {
    PageText said;
    writeUnconvertibleName(name, said);
    return outcome(false, said.shown, "unconvertible", nullptr, name);
  }
  // Each kind is a disk type and the file system named for it, as d88format -t and -F take them.
  static const struct {
    DiskType type;
    FileSystemWanted wanted;
  } kKinds[] = {
      {DiskType::k2D, FileSystemWanted::kRuns},  {DiskType::k2DD, FileSystemWanted::kRuns},
      {DiskType::k2HD, FileSystemWanted::kFat},  {DiskType::k2DD, FileSystemWanted::kFat},
      {DiskType::k2DD9, FileSystemWanted::kFat}, {DiskType::k1440, FileSystemWanted::kFat}};
  const auto& chosen = kKinds[kind >= 0 && kind <= 5 ? static_cast<std::size_t>(kind) : 0];
  const BlankFormat* format = blankFormat(chosen.type, chosen.wanted);
  const d88::ImageResult<d88::MemoryImage> disk = format->make(chosen.type, stored, false);
  if (!disk.ok()) {
    return outcome(false, std::string("the disk name '") + name + "' can't be stored");
  }
  if (!writeFile(kImagePath, disk.value.bytes())) {
    return outcome(false, "the new image can't be kept");
  }
  return outcome(true, "");
}

/// Stages the file at `path` of the in-memory file system (removed once it is read), whose host
/// name is `name` (UTF-8) and whose day is `year`-`month`-`day`, for the next d88webPut. Returns
/// how many files are staged, or -1 when the file can't be read.
EMSCRIPTEN_KEEPALIVE std::int32_t d88webStage(const char* path, const char* name, std::int32_t year,
                                              std::int32_t month, std::int32_t day) {
  Staged file;
  file.name = name;
  const bool read = readFile(path, &file.bytes);
  std::remove(path);
  if (!read) {
    return -1;
  }
  file.year = year;
  file.month = month;
  file.day = day;
  staged.push_back(std::move(file));
  return static_cast<std::int32_t>(staged.size());
}

/// Gives the file staged last the time of day `hour`:`minute`:`second` (local), which a FAT
/// disk's stamp keeps. Returns how many files are staged.
EMSCRIPTEN_KEEPALIVE std::int32_t d88webStageTime(std::int32_t hour, std::int32_t minute,
                                                  std::int32_t second) {
  if (!staged.empty()) {
    staged.back().hour = hour;
    staged.back().minute = minute;
    staged.back().second = second;
  }
  return static_cast<std::int32_t>(staged.size());
}

/// Puts the staged files on image `index` of the page's file as d88put -u puts them, and forgets
/// them: the stored names from the host names in Shift_JIS, a name already on the disk refused,
/// the whole put refused when a file can't be put. `force` as d88put's --force; `shownPath` names
/// the file in a message; `replace` as d88put's -r (a file of a name already on the disk takes
/// its place). Returns {"ok":true}, or {"ok":false,"message":...,"refusal":...} with the page's
/// file as it was: the programs' words, and the kind of refusal with what it names.
EMSCRIPTEN_KEEPALIVE const char* d88webPut(std::int32_t index, std::int32_t force,
                                           std::int32_t replace, const char* shownPath) {
  std::vector<Staged> files;
  files.swap(staged);
  std::vector<PutItem> puts(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    char stored[256];
    if (!utf8ToShiftJis(files[k].name.c_str(), stored, sizeof stored)) {
      PageText said;
      writeUnconvertibleName(files[k].name.c_str(), said);
      return outcome(false, said.shown, "unconvertible", nullptr, files[k].name);
    }
    puts[k].name = stored;
    puts[k].data = files[k].bytes.data();
    puts[k].size = static_cast<std::int64_t>(files[k].bytes.size());
    puts[k].stamp.hasDate = true;
    puts[k].stamp.year = files[k].year;
    puts[k].stamp.month = files[k].month;
    puts[k].stamp.day = files[k].day;
  }
  if (const char* refusal = beginEdit(index, force != 0, shownPath, &edit)) {
    return refusal;
  }
  PutChoices choices;
  choices.replace = replace != 0;
  std::vector<PutOutcome> outcomes;
  const EditResult result = edit.fs->putFiles("", puts, choices, &outcomes);
  if (!result.ok()) {
    return runsRefused(index, result);
  }
  return commit(edit);
}

/// Removes the entries at the directory positions listed in `positions` (decimal, separated by
/// commas) from image `index` of the page's file, as d88rm removes them. Returns as d88webPut.
EMSCRIPTEN_KEEPALIVE const char* d88webRemove(std::int32_t index, std::int32_t force,
                                              const char* positions, const char* shownPath) {
  if (const char* refusal = beginEdit(index, force != 0, shownPath, &edit)) {
    return refusal;
  }
  std::vector<bool> remove(edit.fs->entries().size(), false);
  for (const char* p = positions; *p != 0;) {
    char* end = nullptr;
    const long position = std::strtol(p, &end, 10);
    if (end == p || position < 0 || static_cast<std::size_t>(position) >= remove.size()) {
      return outcome(false, "no such entry");
    }
    remove[static_cast<std::size_t>(position)] = true;
    p = *end == ',' ? end + 1 : end;
  }
  // The last first: the entries after a removed one move up a slot.
  for (std::size_t i = remove.size(); i > 0; --i) {
    if (remove[i - 1]) {
      const EditResult result = edit.fs->removeAt(static_cast<std::int32_t>(i - 1), false);
      if (!result.ok()) {
        return runsRefused(index, result);
      }
    }
  }
  return commit(edit);
}

/// Renames the entry at directory position `position` of image `index` of the page's file to
/// `name` (UTF-8, stored in Shift_JIS), as d88mv -u renames it. Returns as d88webPut.
EMSCRIPTEN_KEEPALIVE const char* d88webRename(std::int32_t index, std::int32_t force,
                                              std::int32_t position, const char* name,
                                              const char* shownPath) {
  char stored[256];
  PageText said;
  if (!utf8ToShiftJis(name, stored, sizeof stored)) {
    writeUnconvertibleName(name, said);
    return outcome(false, said.shown, "unconvertible", nullptr, name);
  }
  if (const char* refusal = beginEdit(index, force != 0, shownPath, &edit)) {
    return refusal;
  }
  if (position < 0 || static_cast<std::size_t>(position) >= edit.fs->entries().size()) {
    return outcome(false, "no such entry");
  }
  const EditResult result = edit.fs->renameAt(position, stored);
  if (!result.ok()) {
    EditRefusal refusal;
    if (runFileSystemRefusal(result, &refusal) && refusal.what == Refusal::kNameOnDisk) {
      writeNameTaken(name, said);
      return outcome(false, said.shown, "", &refusal);
    }
    return runsRefused(index, result);
  }
  return commit(edit);
}

/// Puts the staged files into the folder at entry `folder` of the FAT disk of image `index` of
/// the page's file (-1 for the root), as d88put -u -D puts them, and forgets them: the stored
/// names from the host names in Shift_JIS (8.3 names only), each stamped with its local day and
/// time, the first free clusters in order; `replace` as d88put's -r. `force` and `shownPath` as
/// d88webPut. Returns {"ok":true}, or {"ok":false,"message":...,"refusal":KIND,"name":...} with
/// the page's file as it was: the writers' words, and the kind of refusal ("name-on-disk",
/// "short-name", "folder-full", "fat-disk-full", "too-large-for-disk", "damaged-fat",
/// "write-protected", "unconvertible", "other").
EMSCRIPTEN_KEEPALIVE const char* d88webFatPut(std::int32_t index, std::int32_t force,
                                              std::int32_t folder, std::int32_t replace,
                                              const char* shownPath) {
  std::vector<Staged> files;
  files.swap(staged);
  warnings.clear();
  if (const char* refusal = beginFatEdit(index, force != 0, shownPath, &fatEdit)) {
    return refusal;
  }
  const std::string directory = folder < 0 ? std::string() : entryPath(*fatEdit.fs, folder);
  if (folder >= 0 && directory.empty()) {
    return outcome(false, "no such folder");
  }
  for (const Staged& file : files) {
    char stored[256];
    if (!utf8ToShiftJis(file.name.c_str(), stored, sizeof stored)) {
      PageText said;
      writeUnconvertibleName(file.name.c_str(), said);
      return outcome(false, said.shown, "unconvertible", nullptr, file.name);
    }
    // A time outside the DOS range is stamped at its nearest end, and said, as d88put does.
    StampRange range = StampRange::kInside;
    const FileStamp stamp =
        dosStamp(file.year, file.month, file.day, file.hour, file.minute, file.second, &range);
    const EditResult result =
        fatEdit.fs->put(directory, stored, file.bytes.data(),
                        static_cast<std::int64_t>(file.bytes.size()), stamp, replace != 0);
    if (!result.ok()) {
      return fatRefused(fatEdit, result);
    }
    PageText said;
    writeStampClamped(file.name.c_str(), range, false, said);
    warnings += said.shown;
  }
  return commitFat(fatEdit);
}

/// Removes the entries listed in `positions` (indices of the listing, decimal, separated by
/// commas) from the FAT disk of image `index`, as d88rm removes them: the last listed first, a
/// folder with all it holds only with `recursive`. Returns as d88webFatPut ("not-empty" too).
EMSCRIPTEN_KEEPALIVE const char* d88webFatRemove(std::int32_t index, std::int32_t force,
                                                 const char* positions, std::int32_t recursive,
                                                 const char* shownPath) {
  if (const char* refusal = beginFatEdit(index, force != 0, shownPath, &fatEdit)) {
    return refusal;
  }
  std::vector<std::string> paths;
  std::vector<bool> chosen(fatEdit.fs->entries().size(), false);
  for (const char* p = positions; *p != 0;) {
    char* end = nullptr;
    const long position = std::strtol(p, &end, 10);
    const std::string at = entryPath(*fatEdit.fs, static_cast<std::int32_t>(position));
    if (end == p || at.empty()) {
      return outcome(false, "no such entry");
    }
    chosen[static_cast<std::size_t>(position)] = true;
    p = *end == ',' ? end + 1 : end;
  }
  // The last listed first, so that what a chosen folder holds goes before it.
  for (std::size_t i = chosen.size(); i > 0; --i) {
    if (chosen[i - 1]) {
      paths.push_back(fatEdit.fs->entries()[i - 1].path);
    }
  }
  for (const std::string& at : paths) {
    const EditResult result = fatEdit.fs->remove(at, recursive != 0);
    if (!result.ok()) {
      return fatRefused(fatEdit, result);
    }
  }
  return commitFat(fatEdit);
}

/// Gives entry `position` of the FAT disk of image `index` the path `to` (UTF-8, '/' between the
/// names, stored in Shift_JIS), as d88mv -u does: a new name, another folder, or both. Returns
/// as d88webFatPut ("into-itself" too).
EMSCRIPTEN_KEEPALIVE const char* d88webFatRename(std::int32_t index, std::int32_t force,
                                                 std::int32_t position, const char* to,
                                                 const char* shownPath) {
  warnings.clear();
  char stored[256];
  if (!utf8ToShiftJis(to, stored, sizeof stored)) {
    PageText said;
    writeUnconvertibleName(to, said);
    return outcome(false, said.shown, "unconvertible", nullptr, to);
  }
  if (const char* refusal = beginFatEdit(index, force != 0, shownPath, &fatEdit)) {
    return refusal;
  }
  const std::string from = entryPath(*fatEdit.fs, position);
  if (from.empty()) {
    return outcome(false, "no such entry");
  }
  const EditResult result = fatEdit.fs->rename(from, stored);
  if (!result.ok()) {
    return fatRefused(fatEdit, result);
  }
  if (!result.droppedLongName.empty()) {
    // As d88mv says it: the entry's new stored path.
    const std::int32_t moved = fatEntryAt(*fatEdit.fs, stored);
    PageText said;
    writeLongNameDropped(from.c_str(), moved >= 0 ? entryPath(*fatEdit.fs, moved).c_str() : stored,
                         result.droppedLongName.c_str(), false, said);
    warnings = said.shown;
  }
  return commitFat(fatEdit);
}

/// Makes an empty folder `name` (UTF-8, stored in Shift_JIS) in the folder at entry `folder` of
/// the FAT disk of image `index` (-1 for the root), as d88mkdir -u makes it, stamped with the
/// local time given. Returns as d88webFatPut.
EMSCRIPTEN_KEEPALIVE const char* d88webFatMakeFolder(std::int32_t index, std::int32_t force,
                                                     std::int32_t folder, const char* name,
                                                     std::int32_t year, std::int32_t month,
                                                     std::int32_t day, std::int32_t hour,
                                                     std::int32_t minute, std::int32_t second,
                                                     const char* shownPath) {
  char stored[256];
  if (!utf8ToShiftJis(name, stored, sizeof stored)) {
    PageText said;
    writeUnconvertibleName(name, said);
    return outcome(false, said.shown, "unconvertible", nullptr, name);
  }
  if (const char* refusal = beginFatEdit(index, force != 0, shownPath, &fatEdit)) {
    return refusal;
  }
  const std::string directory = folder < 0 ? std::string() : entryPath(*fatEdit.fs, folder);
  if (folder >= 0 && directory.empty()) {
    return outcome(false, "no such folder");
  }
  const std::string at = directory.empty() ? std::string(stored) : directory + "/" + stored;
  StampRange range = StampRange::kInside;  // now, as d88put --parents stamps a folder
  const EditResult result =
      fatEdit.fs->makeDirectory(at, dosStamp(year, month, day, hour, minute, second, &range));
  if (!result.ok()) {
    return fatRefused(fatEdit, result);
  }
  return commitFat(fatEdit);
}

/// Writes image `index` of the page's file in the format named `formatName` (the table's names:
/// "raw", "HDM", "FDI", "NFD r0", "IMD") as d88conv --to writes it, an IMD file's signature line
/// stamped `stamp` ("dd/mm/yyyy hh:mm:ss"), into the buffer d88webExportBytes() gives. Returns
/// {"ok":true,"size":N,"notes":[...]} (what the format left out, in d88conv's words), or
/// {"ok":false,"message":...,"imd":B}: why the format can't hold the disk, naming the first
/// track that breaks it, and whether IMD can. The page's file is never changed.
EMSCRIPTEN_KEEPALIVE const char* d88webExport(std::int32_t index, const char* formatName,
                                              const char* stamp) {
  exported.clear();
  const d88::ImageFormat* format = d88::findImageFormat(formatName);
  std::vector<std::uint8_t> bytes;
  if (format == nullptr || !format->writable || !readFile(kImagePath, &bytes)) {
    return outcome(false, "no such format");
  }
  const d88::ImageResult<d88::MemoryImage> image =
      d88::MemoryImage::fromBytes(std::move(bytes), index);
  if (!image.ok()) {
    return outcome(false, "the file holds no such image");
  }
  const d88::DiskModel disk = d88::modelFromImage(image.value);
  d88::WriteOptions options;
  options.stamp = stamp;
  d88::FormatBytes made;
  const d88::FormatStatus status = format->write(disk, options, &made);
  json.text = "{";
  json.field("ok", status.ok());
  if (!status.ok()) {
    PageText said;
    writeFormatFault(status, *format, said);
    json.field("message", said.shown);
    const d88::ImageFormat& imd = d88::imageFormat(d88::FormatId::kImd);
    json.field("imd", format->id != d88::FormatId::kImd && d88::canHold(imd, disk).ok());
    json.close('}');
    return json.text.c_str();
  }
  exported = std::move(made.bytes);
  json.field("size", static_cast<std::int64_t>(exported.size()));
  json.text += "\"notes\":[";
  for (const d88::FormatNote& note : made.notes) {
    PageText said;
    writeFormatNote(note, said);
    json.string(said.shown);
    json.text += ',';
  }
  json.close(']');
  json.text += ',';
  json.close('}');
  return json.text.c_str();
}

/// The buffer d88webExport fills.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* d88webExportBytes() {
  return exported.data();
}

}  // extern "C"
