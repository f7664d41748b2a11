// SPDX-License-Identifier: MIT
// The page's way into the library: what d88info and d88extract read of an image, handed to the
// page's script as JSON text, and the bytes of each file as d88extract writes them (or, on a FAT
// disk, as d88cp writes them, with the folders each is in).
//
// A file of another format (NFD, IMD, FDI, HDM, a raw image by its name's ending) is opened as
// d88info opens it: converted to the bytes of a D88 file in memory, which then stand in for it.
//
// The page writes the dropped file into Emscripten's in-memory file system and this code reads it
// through DiskImage and d88info's own views (the files view, the check), whose words come here
// through a text sink, so that the page and the programs can't disagree. Names reach the script
// twice: as shown to a person (decoded, control bytes and bytes that begin no character as \xNN, as
// d88info shows them on a terminal) and as the host name `d88cp -u` writes.
#include <emscripten.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "diskimage/image_check.h"
#include "diskimage/real_images.h"
#include "filesystem/disk_image_access.h"
#include "filesystem/fat/fat_file_system.h"
#include "filesystem/runs/date_stamp.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/file_read.h"
#include "host/escaped_text.h"
#include "host/host_name.h"
#include "host/host_path.h"
#include "host/shift_jis.h"
#include "tool/image_input.h"
#include "view/check_report.h"
#include "view/disk_map.h"
#include "view/file_system_choice.h"
#include "view/files_view.h"
#include "view/format_text.h"
#include "view/image_table.h"
#include "view/media_name.h"
#include "view/not_d88_text.h"
#include "view/text_sink.h"
#include "view/tree_view.h"
#include "view/written_names.h"
#include "web/json_text.h"
#include "web/page_text.h"

namespace {

d88::DiskImage image;
FilesView filesView;
// The same directory with the names `d88cp -u` writes the files as (zipHostName's), for the
// downloads.
FilesView outView;
CheckReport checkReport;
DiskMap diskMap;
std::uint8_t directory[kDirectoryBytes];
std::uint8_t fileBytes[65536];
JsonText json;
std::string path;
// The open file's length, taken when it is opened: the check judges the file as it was opened.
std::int64_t fileLength = -1;
// The FAT file system of the image d88webFiles last listed (fatImage; -1 for none), read whole
// when it is listed, with its listing and each file's fate.
DiskImageAccess access(image);
std::unique_ptr<FatFileSystem> fat;
std::int32_t fatImage = -1;
TreeView tree;
std::vector<std::uint8_t> entryBytes;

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

std::string twoDigits(unsigned value, const char* format) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The day the stamp `date` names with its century, as 1986-04-01; "" when the three bytes are
// no date (the page then shows them as d88info does). The century is the writers' own rule, that
// of stampTime: 80 to 99 the 1900s, 00 to 79 the 2000s.
std::string fullDate(const std::uint8_t* date) {
  std::int64_t time = 0;
  if (!stampTime(date, &time)) {
    return "";
  }
  const auto bcd = [](std::uint8_t b) { return static_cast<unsigned>((b >> 4) * 10 + (b & 15)); };
  const unsigned year = bcd(date[0]) >= 80 ? 1900 + bcd(date[0]) : 2000 + bcd(date[0]);
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, bcd(date[1]), bcd(date[2]));
  return text;
}

// The data bytes the records of the selected image hold, track by track: what the disk holds,
// whatever its media byte claims.
std::int64_t capacity(d88::DiskImage& disk) {
  static d88::SectorRecord records[256];
  std::int64_t bytes = 0;
  for (std::int32_t track = 0; track < 164; ++track) {
    if (!disk.trackPresent(track)) {
      continue;
    }
    const std::int32_t count = disk.readTrackRecords(track, records, 256);
    for (std::int32_t k = 0; k < count && k < 256; ++k) {
      bytes += records[k].dataSize;
    }
  }
  return bytes;
}

const char* fateKind(FileFate fate) {
  switch (fate) {
    case FileFate::kOk:
      return "ok";
    case FileFate::kEmpty:
      return "empty";
    case FileFate::kShort:
      return "short";
    case FileFate::kUnreadable:
      return "unreadable";
    case FileFate::kShared:
      return "shared";
    case FileFate::kLoops:
      return "loops";
    case FileFate::kReadError:
      break;
  }
  return "read-error";
}

// The listing of the FAT disk of image `index`, read into `fat`: each entry with what d88info -f
// shows of it and the path d88cp -u writes it at, as JSON (see d88webFiles).
const char* fatFiles(std::int32_t index, const FatLayout& layout) {
  fat = std::make_unique<FatFileSystem>(access, layout);
  fatImage = index;
  tree.read(*fat);
  const std::vector<FileEntry>& entries = fat->entries();
  // Where d88cp -u puts each entry below the directory it copies into, as it chooses the names:
  // each directory's names are its own, and a name that meets an earlier one after mapping
  // takes "~K", K the entry's position among those of its directory. "" for an entry d88cp
  // writes nothing for (no name of its own, in a folder it could not make, a file it can't read).
  std::vector<std::string> hosts(entries.size());
  std::vector<bool> usable(entries.size(), false);
  std::vector<std::unique_ptr<WrittenNames>> names(entries.size() + 1);
  std::vector<std::int32_t> taken(entries.size() + 1, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    const std::size_t parentPlace = static_cast<std::size_t>(e.parent + 1);
    const std::int32_t position = taken[parentPlace]++;
    if (e.parent >= 0 && !usable[static_cast<std::size_t>(e.parent)]) {
      continue;
    }
    const FileFate fate = tree.fileRead(static_cast<std::int32_t>(i)).fate;
    if (!e.isDirectory() && (fate == FileFate::kUnreadable || fate == FileFate::kReadError)) {
      continue;
    }
    char host[kHostNameBytes];
    zipHostName(e.name.c_str(), host);
    if (unusableHostName(host)) {
      continue;
    }
    if (names[parentPlace] == nullptr) {
      names[parentPlace] = std::make_unique<WrittenNames>();
    }
    char chosen[kHostNameBytes];
    if (names[parentPlace]->choose(e.name.c_str(), host, position, chosen) == NameChoice::kNone) {
      continue;
    }
    names[parentPlace]->add(e.name.c_str(), chosen);
    const std::string& above = e.parent >= 0 ? hosts[static_cast<std::size_t>(e.parent)] : "";
    hosts[i] = above.empty() ? std::string(chosen) : above + "/" + chosen;
    usable[i] = true;
  }
  json.field("directory", true);
  json.field("fs", std::string("fat"));
  json.field("label", shownName(fat->label().c_str()));
  PageText summary;
  tree.writeSummary(summary);
  summary.shown.pop_back();
  json.field("summary", summary.shown);
  json.text += "\"files\":[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    const FileRead& read = tree.fileRead(static_cast<std::int32_t>(i));
    json.text += '{';
    json.field("position", static_cast<std::int64_t>(i));
    json.field("path", shownName(e.path.c_str()));
    json.field("name", shownName(e.name.c_str()));
    json.field("longName", e.longName);
    json.field("parent", static_cast<std::int64_t>(e.parent));
    json.field("isDirectory", e.isDirectory());
    json.field("size", e.size);
    char text[32] = "----------";
    if (e.stamp.hasDate) {
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", e.stamp.year, e.stamp.month, e.stamp.day);
    }
    json.field("day", std::string(text));
    std::snprintf(text, sizeof text, "--:--:--");
    if (e.stamp.hasTime) {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", e.stamp.hour, e.stamp.minute,
                    e.stamp.second);
    }
    json.field("time", std::string(text));
    attributeLetters(e.attributes, text);
    json.field("attributes", std::string(text));
    json.field("cluster", e.start.kind == DataStart::Kind::kCluster
                              ? std::to_string(e.start.cluster)
                              : std::string("-"));
    PageText fate;
    tree.writeFate(static_cast<std::int32_t>(i), fate);
    json.field("fate", fate.shown);
    json.field("fateKind", std::string(fateKind(read.fate)));
    json.field("arrived", read.bytes);
    json.field("whole", read.fate == FileFate::kOk || read.fate == FileFate::kEmpty);
    json.field("written", usable[i] && !e.isDirectory());
    json.field("hostName", hosts[i]);
    json.field("comesOut", usable[i]);
    json.close('}');
    json.text += ',';
  }
  json.close(']');
  json.text += ',';
  json.close('}');
  return json.text.c_str();
}

}  // namespace

extern "C" {

/// Opens the file at `name` in the in-memory file system, as d88info opens it. Returns JSON:
/// {"status":"unopenable"} when it can't be opened, {"status":"not-d88","reasons":"is not a D88
/// image: ..."} when it is not a D88 image (as d88info decides, in its words),
/// {"status":"unreadable-format","format":F,"reasons":...} for a file of another format F that
/// can't be read (d88info's words for why), else {"status":"ok","images":[...]} with each image's
/// index, shown name, media byte and name, size field, usable tracks, write-protect byte,
/// capacity (the data bytes its sector records hold) and file system ("runs", "fat" or "-", as
/// d88info's table has it). A file of another format that can be read is converted: the file at
/// `name` then holds the D88 file's bytes in its place, "converted" names the format and
/// "convertedWords" says what the file is ("an NFD file"), with "conversion" the lines d88info -c
/// says of it first.
EMSCRIPTEN_KEEPALIVE const char* d88webOpen(const char* name) {
  path = name;
  fat.reset();
  fatImage = -1;
  json.text = "{";
  static ImageInput input;
  const bool opened = openImageInput("d88web", image, name, true, &input);
  if (input.format != nullptr && !input.refusal.ok()) {
    json.field("status", std::string("unreadable-format"));
    json.field("format", std::string(input.format->name));
    PageText reasons;
    writeFormatFault(input.refusal, *input.format, reasons);
    json.field("reasons", reasons.shown);
    json.close('}');
    return json.text.c_str();
  }
  std::string converted;
  PageText conversion;
  if (opened && input.format != nullptr) {
    // The D88 bytes take the file's place, so that the page reads, edits and downloads them as
    // any D88 file.
    converted = input.format->name;
    writeConversionFindings(input, conversion);
    std::FILE* file = std::fopen(name, "wb");
    const bool kept = file != nullptr &&
                      std::fwrite(input.d88.data(), 1, input.d88.size(), file) == input.d88.size();
    if (file == nullptr || std::fclose(file) != 0 || !kept) {
      json.field("status", std::string("unopenable"));
      json.close('}');
      return json.text.c_str();
    }
  }
  fileLength = regularFileLength(name);
  if (!image.open(name)) {
    json.field("status", std::string("unopenable"));
  } else if (const d88::D88Likeness likeness = d88::judgeD88(image, fileLength); !likeness.d88) {
    json.field("status", std::string("not-d88"));
    PageText reasons;
    writeNotD88(likeness, reasons);
    json.field("reasons", reasons.shown);
  } else {
    image.setSectorRange(kFirstSector, kLastSector);
    json.field("status", std::string("ok"));
    if (!converted.empty()) {
      json.field("converted", converted);
      json.field("convertedWords", std::string(formatFileWords(*input.format)));
      json.text += "\"conversion\":[";
      std::size_t from = 0;
      for (std::size_t end; (end = conversion.shown.find('\n', from)) != std::string::npos;
           from = end + 1) {
        json.string(conversion.shown.substr(from, end - from));
        json.text += ',';
      }
      json.close(']');
      json.text += ',';
    }
    json.text += "\"images\":[";
    const std::int32_t images = d88::realImages(image, fileLength).count;
    for (std::int32_t i = 0; i < images; ++i) {
      if (!image.selectImage(i)) {
        continue;
      }
      json.text += '{';
      json.field("index", static_cast<std::int64_t>(i));
      json.field("name", shownName(image.diskName()));
      json.field("media", static_cast<std::int64_t>(image.mediaType()));
      json.field("mediaName", std::string(mediaName(image.mediaType())));
      json.field("size", static_cast<std::int64_t>(image.imageSize()));
      json.field("tracks", static_cast<std::int64_t>(tracksPresent(image)));
      json.field("writeProtect", static_cast<std::int64_t>(image.writeProtect()));
      json.field("capacity", capacity(image));
      json.field(
          "fs",
          std::string(fileSystemName(chooseFileSystem(access, FileSystemWanted::kFound).kind)));
      json.close('}');
      json.text += ',';
    }
    json.close(']');
    json.text += ',';
  }
  json.close('}');
  return json.text.c_str();
}

/// The directory of image `index` of the open file as d88info -f lists it. Returns JSON:
/// {"directory":false} when the directory can't be read (a sector of track 1 missing or short),
/// else {"directory":true,"summary":...,"files":[...]}: d88info -f's summary line, and each entry's
/// position, shown name, date stamp as d88info shows it ("date") and as a day with its century
/// ("day", "" for a stamp that is no date), track and sector (in hex as d88info shows them, and as
/// numbers), size, fate text, fate kind ("ok", "short", "unreadable", "empty", "read-error"), the
/// bytes that arrived, the entry that replaces it (-1 for none), whether it comes out as it is on
/// the disk, whether a file is written for it, the name `d88cp -u` writes it as, and whether it is
/// among the files an extraction of the whole directory leaves. Leaves image `index` selected.
///
/// On a FAT disk: {"directory":true,"fs":"fat","label":...,"summary":...,"files":[...]}, each
/// entry (directories before what they hold) with its index as "position", path and last name
/// as shown, long name (UTF-8, "" for none), the index of its directory ("parent", -1 for the
/// root), whether it is a directory, its size, day and time as d88info -f shows them, attribute
/// letters, first cluster ("-" for none), fate text and kind (also "shared", "loops"), the bytes
/// read, whether it comes out whole, whether d88cp writes a file for it, and the path d88cp -u
/// writes it at ("hostName", '/' between the names; "comesOut" false when nothing is written for
/// it). On a disk of no file system the programs know: {"directory":false,"fs":"-","reason":R},
/// R d88info -f's words for why.
EMSCRIPTEN_KEEPALIVE const char* d88webFiles(std::int32_t index) {
  json.text = "{";
  fat.reset();
  fatImage = -1;
  if (!image.selectImage(index)) {
    json.field("directory", false);
    json.close('}');
    return json.text.c_str();
  }
  const FileSystemChoice choice = chooseFileSystem(access, FileSystemWanted::kFound);
  if (choice.kind == FileSystemKind::kFat) {
    return fatFiles(index, choice.fat);
  }
  ChosenFileSystem runs(access, choice);
  if (runs.get() != nullptr) {
    filesView.read(*runs.get());
  }
  if (runs.get() == nullptr || !filesView.directoryRead()) {
    json.field("directory", false);
    json.field("fs", std::string(fileSystemName(choice.kind)));
    if (choice.kind == FileSystemKind::kNone) {
      json.field("reason",
                 "image " + std::to_string(index) +
                     " holds no file system this program knows: " + noFileSystemReason(choice));
    }
    json.close('}');
    return json.text.c_str();
  }
  json.field("fs", std::string("runs"));
  outView.read(*runs.get(), zipHostName);
  json.field("directory", true);
  PageText summary;
  filesView.writeSummary(summary);
  json.field("summary", summary.shown);
  json.text += "\"files\":[";
  for (std::int32_t i = 0; i < filesView.count(); ++i) {
    const FilesView::File& file = filesView.file(i);
    const FileEntry& e = file.entry;
    const std::uint8_t* date = e.stamp.stored;
    json.text += '{';
    json.field("position", static_cast<std::int64_t>(file.index));
    json.field("name", shownName(e.name.c_str()));
    json.field("date", twoDigits(date[0], "%02x") + '/' + twoDigits(date[1], "%02x") + '/' +
                           twoDigits(date[2], "%02x"));
    json.field("day", fullDate(date));
    json.field("track", twoDigits(static_cast<unsigned>(e.start.track), "%02X"));
    json.field("sector", twoDigits(static_cast<unsigned>(e.start.sector), "%02X"));
    json.field("trackNumber", static_cast<std::int64_t>(e.start.track));
    json.field("sectorNumber", static_cast<std::int64_t>(e.start.sector));
    json.field("size", static_cast<std::int64_t>(e.size));
    PageText fate;
    FilesView::writeFate(file, fate);
    json.field("fate", fate.shown);
    json.field("fateKind", std::string(fateKind(file.read.fate)));
    json.field("arrived", static_cast<std::int64_t>(file.read.bytes));
    json.field("replacedBy", static_cast<std::int64_t>(file.replacedBy));
    json.field("whole", FilesView::comesOutWhole(file));
    // What a whole extraction leaves: the last file written under each name.
    const FilesView::File& out = outView.file(i);
    const bool written = FilesView::isWritten(out.read.fate) && !unusableHostName(out.host);
    json.field("written", written);
    json.field("hostName", std::string(out.host));
    json.field("comesOut", written && out.replacedBy < 0);
    json.close('}');
    json.text += ',';
  }
  json.close(']');
  json.text += ',';
  json.close('}');
  return json.text.c_str();
}

/// The soundness report of the open file as d88info -c gives it, with the directory of image
/// `index`. Returns JSON: {"status":S,"lines":[...]}, S d88info's exit status (0 nothing found, 2
/// something found, 1 a read failed) and the report's lines, names decoded.
EMSCRIPTEN_KEEPALIVE const char* d88webCheck(std::int32_t index) {
  PageText report;
  const int status =
      checkReport.run(image, filesView, "d88web", path.c_str(), fileLength, index, report);
  json.text = "{";
  json.field("status", static_cast<std::int64_t>(status));
  json.text += "\"lines\":[";
  std::size_t from = 0;
  for (std::size_t end; (end = report.shown.find('\n', from)) != std::string::npos;
       from = end + 1) {
    json.string(report.shown.substr(from, end - from));
    json.text += ',';
  }
  json.close(']');
  json.text += ',';
  json.close('}');
  return json.text.c_str();
}

/// The map of image `index` of the open file, d88info --map's. Returns JSON: {"tracks":N,
/// "sectors":M,"fs":F,"symbols":S,"holders":H,"states":W,"files":[...],"others":[...],"text":T}:
/// M sectors a track (16 on the run file system; the records' 8, 9 or 18 on an MS-DOS disk), F
/// "runs" or "fat"; for each sector, track by track and sector 1 to M in each, its letter in
/// d88info --map's map (S), what holds it (H: 's' system or boot sector, 'd' directory, 'f' a
/// file or (FAT) a directory's cluster, '.' free, and on FAT '=' a FAT copy, '#' marked bad, '?'
/// lost, '!' cross-linked), whether it is there (W: 'w' whole, 'x' short, '-' missing, '*' not
/// sound), the entry that holds it (the directory position, or FAT's listing index as
/// d88webFiles gives it; -1 for none) and, for a cross-linked cluster, the other entry (-1 for
/// none); T is d88info --map's text, uncoloured. {"tracks":0} when there is no such image.
EMSCRIPTEN_KEEPALIVE const char* d88webMap(std::int32_t index) {
  json.text = "{";
  if (!image.selectImage(index)) {
    json.field("tracks", static_cast<std::int64_t>(0));
    json.close('}');
    return json.text.c_str();
  }
  diskMap.read(image);
  std::string symbols;
  std::string holders;
  std::string states;
  std::string files;
  std::string others;
  for (std::int32_t track = 0; track < diskMap.tracks(); ++track) {
    for (std::int32_t r = 1; r <= diskMap.sectors(); ++r) {
      const DiskMap::Cell& cell = diskMap.cell(track, r);
      symbols += DiskMap::symbol(cell);
      states += cell.state == DiskMap::State::kShort     ? 'x'
                : cell.state == DiskMap::State::kMissing ? '-'
                : cell.state == DiskMap::State::kUnsound ? '*'
                                                         : 'w';
      switch (cell.holder) {
        case DiskMap::Holder::kSystem:
          holders += 's';
          break;
        case DiskMap::Holder::kDirectory:
          holders += 'd';
          break;
        case DiskMap::Holder::kFile:
          holders += 'f';
          break;
        case DiskMap::Holder::kFat:
          holders += '=';
          break;
        case DiskMap::Holder::kBad:
          holders += '#';
          break;
        case DiskMap::Holder::kLost:
          holders += '?';
          break;
        case DiskMap::Holder::kShared:
          holders += '!';
          break;
        case DiskMap::Holder::kFree:
          holders += '.';
          break;
      }
      files += std::to_string(cell.file);
      files += ',';
      others += std::to_string(cell.other);
      others += ',';
    }
  }
  json.field("tracks", static_cast<std::int64_t>(diskMap.tracks()));
  json.field("sectors", static_cast<std::int64_t>(diskMap.sectors()));
  json.field("fs", std::string(fileSystemName(diskMap.kind())));
  json.field("symbols", symbols);
  json.field("holders", holders);
  json.field("states", states);
  if (!files.empty()) {
    files.pop_back();
    others.pop_back();
  }
  json.text += "\"files\":[" + files + "],\"others\":[" + others + "],";
  PageText text;
  diskMap.write(text, false);
  json.field("text", text.shown);
  json.close('}');
  return json.text.c_str();
}

/// Reads the file at directory position `position` of image `index` as d88extract writes it
/// (zeros past where a run breaks off) into the buffer d88webBytes() gives. Returns its size in
/// bytes, or -1 when no such entry is in use or no file is written for it.
///
/// On the FAT disk d88webFiles last listed, `position` is the entry's index in that listing, and
/// the bytes are those d88cp writes (zeros past where its chain breaks off) in the buffer
/// d88webEntryBytes() gives; -1 for a directory or a file d88cp can't read.
EMSCRIPTEN_KEEPALIVE std::int32_t d88webRead(std::int32_t index, std::int32_t position) {
  if (fat != nullptr && index == fatImage) {
    if (position < 0 || static_cast<std::size_t>(position) >= fat->entries().size() ||
        fat->entries()[static_cast<std::size_t>(position)].isDirectory()) {
      return -1;
    }
    const FileFate fate = fat->read(position, &entryBytes).fate;
    if (fate == FileFate::kUnreadable || fate == FileFate::kReadError) {
      return -1;
    }
    return static_cast<std::int32_t>(entryBytes.size());
  }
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
  json.text.clear();
  if (!utf8HostFileName(name, host)) {
    json.text = "-";
    return json.text.c_str();
  }
  for (const char* p = host; *p != 0; ++p) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
    json.text += hex;
  }
  return json.text.c_str();
}

/// The stored name d88put -u gives the 0-terminated UTF-8 name `name`: its Shift_JIS bytes in hex,
/// or "-" when it does not convert. The browser test holds the page's encoding against the
/// programs' with it.
EMSCRIPTEN_KEEPALIVE const char* d88webStoredName(const char* name) {
  char stored[256];
  json.text.clear();
  if (!utf8ToShiftJis(name, stored, sizeof stored)) {
    json.text = "-";
    return json.text.c_str();
  }
  for (const char* p = stored; *p != 0; ++p) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
    json.text += hex;
  }
  return json.text.c_str();
}

/// The buffer d88webRead fills: on a FAT disk, its own, which the next read may move.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* d88webBytes() {
  return fat != nullptr && !entryBytes.empty() ? entryBytes.data() : fileBytes;
}

}  // extern "C"
