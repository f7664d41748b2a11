// SPDX-License-Identifier: MIT
// The page's writing half: a new blank disk, files put on the disk, entries removed and renamed,
// through the edits d88format, d88put, d88rm and d88mv make and with their refusals in their
// words. The page's file is /image.d88 of the in-memory file system. An edit is worked out whole
// on a copy of its bytes, and only an edit allowed whole writes the file again: a refusal leaves
// the page's image as it was, as the programs leave theirs.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/runs/disk_edit.h"
#include "filesystem/runs/disk_format.h"
#include "filesystem/runs/file_put.h"
#include "filesystem/runs/file_remove.h"
#include "filesystem/runs/file_rename.h"
#include "host/shift_jis.h"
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
const char* outcome(bool ok, std::string message, const char* kind = "other",
                    const EditRefusal* refusal = nullptr, const std::string& name = "") {
  json.text = "{";
  json.field("ok", ok);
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

// Takes image `index` of the page's file for an edit, as the writers take theirs: refused when it
// is write-protected (unless `force`) or its directory is no sound one. Returns nullptr when the
// edit may go on, else the refusal's outcome.
const char* beginEdit(std::int32_t index, bool force, const char* shownPath, DiskEdit* edit) {
  std::vector<std::uint8_t> bytes;
  if (!readFile(kImagePath, &bytes)) {
    return outcome(false, "the image can't be read");
  }
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(std::move(bytes), index);
  if (!image.ok()) {
    return outcome(false, "the file holds no such image");
  }
  if (image.value.writeProtected() && !force) {
    PageText said;
    writeWriteProtected(index, shownPath, said);
    return outcome(false, said.shown, "write-protected");
  }
  const EditRefusal loaded = DiskEdit::load(image.value, edit);
  if (!loaded.ok()) {
    return refused(index, loaded);
  }
  return nullptr;
}

// Ends an edit allowed whole: the page's file becomes the edited bytes.
const char* commit(const DiskEdit& edit) {
  if (edit.changed() && !writeFile(kImagePath, edit.bytes())) {
    return outcome(false, "the changed image can't be kept");
  }
  return outcome(true, "");
}

// The edit under way (its tables are large: static storage).
DiskEdit edit;

}  // namespace

extern "C" {

/// Makes the page's file a new image file of one blank disk, as d88format makes it: `kind` 0 for
/// 2D, 1 for 2DD, the disk name `name` (UTF-8, stored in Shift_JIS). Returns {"ok":true}, or
/// {"ok":false,"message":...} leaving the page's file as it was.
EMSCRIPTEN_KEEPALIVE const char* d88webFormat(std::int32_t kind, const char* name) {
  char stored[256];
  if (!utf8ToShiftJis(name, stored, sizeof stored)) {
    PageText said;
    writeUnconvertibleName(name, said);
    return outcome(false, said.shown, "unconvertible", nullptr, name);
  }
  const d88::ImageResult<d88::MemoryImage> disk =
      formatDisk(kind == 1 ? DiskKind::k2DD : DiskKind::k2D, stored, false);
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
  std::vector<PutFile> puts(files.size());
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
    puts[k].year = files[k].year;
    puts[k].month = files[k].month;
    puts[k].day = files[k].day;
  }
  if (const char* refusal = beginEdit(index, force != 0, shownPath, &edit)) {
    return refusal;
  }
  std::vector<Placement> placed;
  PutOptions options;
  options.replace = replace != 0;
  const EditRefusal refusal = putFiles(&edit, puts, options, &placed);
  if (!refusal.ok()) {
    return refused(index, refusal);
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
  bool remove[kDirectoryEntries] = {};
  for (const char* p = positions; *p != 0;) {
    char* end = nullptr;
    const long position = std::strtol(p, &end, 10);
    if (end == p || position < 0 || position >= edit.used()) {
      return outcome(false, "no such entry");
    }
    remove[position] = true;
    p = *end == ',' ? end + 1 : end;
  }
  removeFiles(&edit, remove);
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
  if (position < 0 || position >= edit.used()) {
    return outcome(false, "no such entry");
  }
  const EditRefusal refusal = renameFile(&edit, position, stored);
  if (!refusal.ok()) {
    if (refusal.what == Refusal::kNameOnDisk) {
      writeNameTaken(name, said);
      return outcome(false, said.shown, "", &refusal);
    }
    return refused(index, refusal);
  }
  return commit(edit);
}

}  // extern "C"
