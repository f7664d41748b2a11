// SPDX-License-Identifier: MIT
// The page's way into the library: what d88info and d88extract read of an image, handed to the
// page's script as JSON text, and the bytes of each file as d88extract writes them.
//
// The page writes the dropped file into Emscripten's in-memory file system and this code reads it
// through DiskImage, with the same directory walk, fates and name rules as the programs, so that
// the page and the programs can't disagree. Names reach the script twice: as shown to a person
// (decoded, control bytes and bytes that begin no character as \xNN, as d88info shows them on a
// terminal) and as the host name `d88cp -u` writes.
#include <emscripten.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "diskimage/disk_image.h"
#include "filesystem/date_stamp.h"
#include "filesystem/directory.h"
#include "filesystem/file_read.h"
#include "host/escaped_text.h"
#include "host/host_name.h"
#include "host/shift_jis.h"
#include "tool/written_names.h"

namespace {

d88::DiskImage image;
std::uint8_t directory[kDirectoryBytes];
std::uint8_t fileBytes[65536];
std::string json;
std::string path;

void addJsonString(const std::string& text) {
  json += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      json += escape;
    } else {
      json += c;
    }
  }
  json += '"';
}

void addField(const char* name, std::int64_t value) {
  json += '"';
  json += name;
  json += "\":";
  json += std::to_string(value);
  json += ',';
}

void addField(const char* name, const std::string& value) {
  json += '"';
  json += name;
  json += "\":";
  addJsonString(value);
  json += ',';
}

void addField(const char* name, bool value) {
  json += '"';
  json += name;
  json += "\":";
  json += value ? "true," : "false,";
}

void closeObject(char close) {
  if (json.back() == ',') {
    json.back() = close;
  } else {
    json += close;
  }
}

// A name from the disk as d88info shows it on a terminal that shows Unicode.
std::string shownName(const char* name) {
  std::string shown;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  while (*bytes != 0) {
    const int length = shiftJisLength(bytes);
    char utf8[8];
    if (!isControlByte(bytes[0]) &&
        shiftJisToUtf8(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length), utf8,
                       sizeof utf8)) {
      shown += utf8;
      bytes += length;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(bytes[0]));
      shown += escape;
      bytes += 1;
    }
  }
  return shown;
}

// The host name `d88cp -u` gives `name`, spelt so that a zip and a browser's download can hold
// it: a name that is no Shift_JIS stays its stored bytes on POSIX systems, which are no UTF-8
// either, so there each byte that begins no character becomes '_' (as on Windows).
void zipHostName(const char* name, char* host) {
  if (utf8HostFileName(name, host)) {
    return;
  }
  std::string spelt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  while (*bytes != 0) {
    const int length = shiftJisLength(bytes);
    char utf8[8];
    if (shiftJisToUtf8(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length), utf8,
                       sizeof utf8)) {
      spelt += utf8;
      bytes += length;
    } else {
      spelt += '_';
      bytes += 1;
    }
  }
  hostFileName(spelt.c_str(), host);
}

// Whether the file looks like a D88 file at all, rather than some other file given by mistake, as
// d88info decides it: there is no magic number, but some image of it has a record that can be
// read, or is an unformatted image (no tracks) whose size field covers its header. Text and
// pictures make offsets far past their end.
bool looksLikeD88() {
  d88::SectorRecord first;
  for (std::int32_t k = 0; k < image.imageCount(); ++k) {
    if (!image.selectImage(k)) {
      continue;
    }
    bool empty = true;
    for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
      empty = empty && image.trackOffset(t) == 0;
      if (image.readTrackRecords(t, &first, 1) == 1) {
        return true;
      }
    }
    if (empty && image.imageSize() >= static_cast<std::uint32_t>(d88::ImageHeader::kSize)) {
      return true;
    }
    if (image.imageSize() == 0) {
      break;  // the scan found this same image again
    }
  }
  return false;
}

const char* mediaName(std::int32_t type) {
  switch (type) {
    case 0x00:
      return "2D";
    case 0x10:
      return "2DD";
    case 0x20:
      return "2HD";
    default:
      return "";
  }
}

// The write-protect byte of the image that starts at `start`, read from the file itself (the
// reader keeps no more of the header than it reads by); false when it can't be read.
bool writeProtected(std::int32_t start) {
  const std::int64_t at = static_cast<std::int64_t>(start) + d88::ImageHeader::kWriteProtectOffset;
  std::FILE* file = at <= LONG_MAX ? std::fopen(path.c_str(), "rb") : nullptr;
  if (file == nullptr) {
    return false;
  }
  int byte = EOF;
  if (std::fseek(file, static_cast<long>(at), SEEK_SET) == 0) {
    byte = std::fgetc(file);
  }
  std::fclose(file);
  return byte != EOF && byte != 0;
}

// One directory entry and what becomes of its file, as d88info -f tells it.
struct FileView {
  DirectoryEntry entry;
  RunRead read;
  Fate fate = Fate::kOk;
  char infoHost[kHostNameBytes] = {};  // d88info's and d88extract's host name
  char outHost[kHostNameBytes] = {};   // d88cp -u's
  std::int32_t replacedBy = -1;        // the later entry whose file takes this one's host name
  bool comesOut = false;               // the file is among those an extraction leaves
};

FileView files[kDirectoryEntries];
std::int32_t fileCount = 0;

// Chooses the names of one run, as the extractors do from the files they write: a file whose
// host name an earlier one took from a different stored name gets a name of its own, one of the
// same stored name replaces the earlier file. `host` picks which of the two names is chosen.
template <char (FileView::*host)[kHostNameBytes]>
void chooseNames(bool markReplaced) {
  static WrittenNames names;
  names.clear();
  for (std::int32_t i = 0; i < fileCount; ++i) {
    FileView& view = files[i];
    char* name = view.*host;
    if (!isWritten(view.fate) || unusableHostName(name)) {
      continue;
    }
    char chosen[kHostNameBytes];
    const NameChoice choice = names.choose(view.entry.name, name, view.entry.index, chosen);
    if (choice == NameChoice::kNone) {
      name[0] = 0;
      continue;
    }
    if (choice == NameChoice::kReplacing && markReplaced) {
      for (std::int32_t j = i - 1; j >= 0; --j) {
        if (files[j].replacedBy < 0 && files[j].infoHost[0] != 0 && isWritten(files[j].fate) &&
            std::strcmp(files[j].entry.name, view.entry.name) == 0) {
          files[j].replacedBy = view.entry.index;
          break;
        }
      }
    }
    std::memcpy(name, chosen, sizeof chosen);
    names.add(view.entry.name, chosen);
  }
}

bool readFiles() {
  fileCount = 0;
  if (!readDirectory(image, directory)) {
    return false;
  }
  DirectoryEntry entry;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
    FileView& view = files[fileCount++];
    view = FileView();
    view.entry = entry;
    view.read = readEntry(image, entry, fileBytes);
    view.fate = fateOf(entry.size, view.read);
    hostFileName(entry.name, view.infoHost);
    zipHostName(entry.name, view.outHost);
  }
  chooseNames<&FileView::infoHost>(true);
  chooseNames<&FileView::outHost>(false);
  // What a run leaves: the last file written under each name.
  for (std::int32_t i = 0; i < fileCount; ++i) {
    FileView& view = files[i];
    view.comesOut = isWritten(view.fate) && !unusableHostName(view.outHost);
    for (std::int32_t j = 0; j < i; ++j) {
      if (files[j].comesOut && std::strcmp(files[j].outHost, view.outHost) == 0 && view.comesOut) {
        files[j].comesOut = false;
      }
    }
  }
  return true;
}

const char* fateName(Fate fate) {
  switch (fate) {
    case Fate::kOk:
      return "ok";
    case Fate::kShort:
      return "short";
    case Fate::kUnreadable:
      return "unreadable";
    case Fate::kEmpty:
      return "empty";
    case Fate::kReadError:
      return "read error";
  }
  return "";
}

// The fate in d88info -f's words, with what else happens to the file.
std::string fateText(const FileView& view) {
  std::string text = fateName(view.fate);
  if (view.fate == Fate::kShort) {
    text += ' ' + std::to_string(view.read.arrived);
  } else if (view.fate == Fate::kReadError) {
    text += ": ";
    text += std::strerror(view.read.error);
  }
  if (!isWritten(view.fate)) {
    return text;
  }
  if (unusableHostName(view.infoHost)) {
    text += ", no host name";
  } else if (!hostNameIsStoredName(view.infoHost, view.entry.name)) {
    text += " as " + shownName(view.infoHost);
  }
  if (view.replacedBy >= 0) {
    text += ", replaced by " + std::to_string(view.replacedBy);
  }
  return text;
}

std::string twoDigits(unsigned value, const char* format) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

extern "C" {

/// Opens the file at `name` in the in-memory file system. Returns JSON:
/// {"status":"unopenable"} when it can't be opened, {"status":"not-d88"} when it does not look
/// like a D88 image (as d88info decides), else {"status":"ok","images":[...]} with each image's
/// index, shown name, media byte and name, size field, usable tracks and write-protect.
EMSCRIPTEN_KEEPALIVE const char* d88webOpen(const char* name) {
  path = name;
  json = "{";
  if (!image.open(name)) {
    addField("status", std::string("unopenable"));
  } else if (!looksLikeD88()) {
    addField("status", std::string("not-d88"));
  } else {
    image.setSectorRange(kFirstSector, kLastSector);
    addField("status", std::string("ok"));
    json += "\"images\":[";
    for (std::int32_t i = 0; i < image.imageCount(); ++i) {
      if (!image.selectImage(i)) {
        continue;
      }
      std::int32_t tracks = 0;
      for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
        tracks += image.trackPresent(t) ? 1 : 0;
      }
      json += '{';
      addField("index", static_cast<std::int64_t>(i));
      addField("name", shownName(image.diskName()));
      addField("media", static_cast<std::int64_t>(image.mediaType()));
      addField("mediaName", std::string(mediaName(image.mediaType())));
      addField("size", static_cast<std::int64_t>(image.imageSize()));
      addField("tracks", static_cast<std::int64_t>(tracks));
      addField("writeProtected", writeProtected(image.imageStart()));
      closeObject('}');
      json += ',';
    }
    closeObject(']');
    json += ',';
  }
  closeObject('}');
  return json.c_str();
}

/// The directory of image `index` of the open file as d88info -f lists it. Returns JSON:
/// {"directory":false} when the directory can't be read (a sector of track 1 missing or short),
/// else {"directory":true,"summary":...,"files":[...]}: d88info -f's summary line, and each entry's
/// position, shown name, date, track, sector, size, fate text, whether it comes out as it is on the
/// disk, whether a file is written for it, the name `d88cp -u` writes it as, and whether it is
/// among the files an extraction of the whole directory leaves.
EMSCRIPTEN_KEEPALIVE const char* d88webFiles(std::int32_t index) {
  json = "{";
  if (!image.selectImage(index) || !readFiles()) {
    addField("directory", false);
    closeObject('}');
    return json.c_str();
  }
  addField("directory", true);
  // The summary line of d88info -f.
  std::int32_t counts[5] = {};
  std::int64_t bytes = 0;
  std::int32_t replaced = 0;
  std::int32_t unnamed = 0;
  for (std::int32_t i = 0; i < fileCount; ++i) {
    counts[static_cast<int>(files[i].fate)] += 1;
    bytes += files[i].entry.size;
    replaced += files[i].replacedBy >= 0 ? 1 : 0;
    unnamed += isWritten(files[i].fate) && unusableHostName(files[i].infoHost) ? 1 : 0;
  }
  std::string summary = std::to_string(fileCount) + " entries, " + std::to_string(bytes) +
                        " bytes: " + std::to_string(counts[static_cast<int>(Fate::kOk)]) + " ok, " +
                        std::to_string(counts[static_cast<int>(Fate::kShort)]) + " short, " +
                        std::to_string(counts[static_cast<int>(Fate::kUnreadable)]) +
                        " unreadable, " + std::to_string(counts[static_cast<int>(Fate::kEmpty)]) +
                        " empty, " + std::to_string(replaced) + " replaced";
  if (unnamed > 0) {
    summary += ", " + std::to_string(unnamed) + " without a host name";
  }
  if (counts[static_cast<int>(Fate::kReadError)] > 0) {
    summary += ", " + std::to_string(counts[static_cast<int>(Fate::kReadError)]) + " read errors";
  }
  addField("summary", summary);
  json += "\"files\":[";
  for (std::int32_t i = 0; i < fileCount; ++i) {
    const FileView& view = files[i];
    const DirectoryEntry& e = view.entry;
    json += '{';
    addField("position", static_cast<std::int64_t>(e.index));
    addField("name", shownName(e.name));
    addField("date", twoDigits(e.date[0], "%02x") + '/' + twoDigits(e.date[1], "%02x") + '/' +
                         twoDigits(e.date[2], "%02x"));
    addField("track", twoDigits(static_cast<unsigned>(e.track), "%02X"));
    addField("sector", twoDigits(static_cast<unsigned>(e.sector), "%02X"));
    addField("size", static_cast<std::int64_t>(e.size));
    addField("fate", fateText(view));
    // As d88info -c decides: the file comes out of an extraction as it is on the disk.
    addField("whole", view.fate == Fate::kEmpty || (view.fate == Fate::kOk && view.replacedBy < 0 &&
                                                    !unusableHostName(view.infoHost)));
    addField("written", isWritten(view.fate) && !unusableHostName(view.outHost));
    addField("hostName", std::string(view.outHost));
    addField("comesOut", view.comesOut);
    closeObject('}');
    json += ',';
  }
  closeObject(']');
  json += ',';
  closeObject('}');
  return json.c_str();
}

/// Reads the file at directory position `position` of image `index` as d88extract writes it
/// (zeros past where a run breaks off) into the buffer d88webBytes() gives. Returns its size in
/// bytes, or -1 when no such entry is in use or no file is written for it.
EMSCRIPTEN_KEEPALIVE std::int32_t d88webRead(std::int32_t index, std::int32_t position) {
  DirectoryEntry entry;
  if (position < 0 || position >= kDirectoryEntries || !image.selectImage(index) ||
      !readDirectory(image, directory)) {
    return -1;
  }
  for (std::int32_t i = 0; i <= position; ++i) {
    if (!directoryEntry(directory, i, &entry)) {
      return -1;
    }
  }
  if (!isWritten(fateOf(entry.size, readEntry(image, entry, fileBytes)))) {
    return -1;
  }
  return entry.size;
}

/// The host name `d88cp -u` gives the 0-terminated stored name `name` (at most 16 bytes), as the
/// programs' table of names has it: its bytes in hex, or "-" when the name does not convert from
/// Shift_JIS (`d88cp -u` then keeps the stored bytes). The browser test holds the page's decoding
/// against the programs' with it.
EMSCRIPTEN_KEEPALIVE const char* d88webUtf8HostName(const char* name) {
  char host[kHostNameBytes];
  json.clear();
  if (!utf8HostFileName(name, host)) {
    json = "-";
    return json.c_str();
  }
  for (const char* p = host; *p != 0; ++p) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
    json += hex;
  }
  return json.c_str();
}

/// The buffer d88webRead fills.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* d88webBytes() {
  return fileBytes;
}

}  // extern "C"
