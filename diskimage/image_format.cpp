// SPDX-License-Identifier: MIT
#include "diskimage/image_format.h"

#include <cctype>
#include <cstdint>
#include <utility>

#include "diskimage/fdi_image.h"
#include "diskimage/image_check.h"
#include "diskimage/imd_image.h"
#include "diskimage/nfd_image.h"
#include "diskimage/track_record.h"

namespace d88 {

namespace {

// The PC-98's 1.2 MB raw image, which HDM files are.
constexpr RawGeometry kHdmGeometry = {77, 2, 8, 1024};

FormatStatus refusal(FormatFault kind, const char* field, std::int64_t value,
                     std::int64_t expected) {
  return formatFault(kind, field, -1, -1, -1, value, expected);
}

// What the bytes of a D88 file hold as a model: its first image.
FormatStatus modelOfD88(std::vector<std::uint8_t> d88, FormatRead* out,
                        std::vector<FormatNote> notes) {
  const std::int64_t size = static_cast<std::int64_t>(d88.size());
  ImageResult<MemoryImage> image = MemoryImage::fromBytes(std::move(d88), 0);
  if (!image.ok()) {
    return image.error == ImageError::kFileTooLarge
               ? refusal(FormatFault::kTooLarge, "file size", size, MemoryImage::kMaxFileSize)
               : refusal(FormatFault::kTooShort, "header", size, ImageHeader::kSize);
  }
  if (image.value.imageCount() > 1) {
    addNote(&notes, FormatNoteKind::kMoreImages, -1, image.value.imageCount());
  }
  out->disk = modelFromImage(image.value);
  out->notes = std::move(notes);
  return FormatStatus{};
}

// A format that reads into D88 bytes first reads into a model through them; one that reads into
// a model first reads into D88 bytes through it.
template <FormatStatus (*toD88)(const std::uint8_t*, std::size_t, const ReadOptions&, FormatBytes*)>
FormatStatus modelThroughD88(const std::uint8_t* bytes, std::size_t size,
                             const ReadOptions& options, FormatRead* out) {
  FormatBytes d88;
  FormatStatus status = toD88(bytes, size, options, &d88);
  return status.ok() ? modelOfD88(std::move(d88.bytes), out, std::move(d88.notes)) : status;
}

template <FormatStatus (*toModel)(const std::uint8_t*, std::size_t, DiskModel*,
                                  std::vector<FormatNote>*, SectorHolding)>
FormatStatus readModel(const std::uint8_t* bytes, std::size_t size, const ReadOptions&,
                       FormatRead* out) {
  FormatRead read;
  FormatStatus status = toModel(bytes, size, &read.disk, &read.notes, SectorHolding::kCopied);
  if (status.ok()) {
    *out = std::move(read);
  }
  return status;
}

// The model is laid out while `bytes` are held, so its sectors see their data there: a copy of
// each would cost an allocation and the disk's size in memory touched once more.
template <FormatStatus (*toModel)(const std::uint8_t*, std::size_t, DiskModel*,
                                  std::vector<FormatNote>*, SectorHolding)>
FormatStatus d88ThroughModel(const std::uint8_t* bytes, std::size_t size, const ReadOptions&,
                             FormatBytes* out) {
  FormatRead read;
  FormatStatus status = toModel(bytes, size, &read.disk, &read.notes, SectorHolding::kSeen);
  if (!status.ok()) {
    return status;
  }
  FormatBytes made;
  made.notes = std::move(read.notes);
  status = d88FromModel(read.disk, &made.bytes, &made.notes);
  if (status.ok()) {
    *out = std::move(made);
  }
  return status;
}

template <FormatStatus (*fromModel)(const DiskModel&, std::vector<std::uint8_t>*,
                                    std::vector<FormatNote>*)>
FormatStatus writeWith(const DiskModel& disk, const WriteOptions&, FormatBytes* out) {
  FormatBytes made;
  FormatStatus status = fromModel(disk, &made.bytes, &made.notes);
  if (status.ok()) {
    *out = std::move(made);
  }
  return status;
}

// Of what a D88 header says of the disk beside its media, the disk name and the write-protect
// flag, NFD r0 keeps both (its comment and protect byte), IMD the name alone (as its comment), FDI
// and the plain sector images neither: a write that leaves one out says so in a note, as the
// reads do of what D88 has no place for. An empty name and a clear flag lose nothing. The notes
// come first, before those of the tracks, as the header comes before them.
void noteHeaderLoss(FormatId id, const std::string& name, bool writeProtected,
                    std::vector<FormatNote>* notes) {
  const bool keepsName = id == FormatId::kD88 || id == FormatId::kNfdR0 || id == FormatId::kImd;
  const bool keepsProtect = id == FormatId::kD88 || id == FormatId::kNfdR0;
  const char* written = id == FormatId::kRaw ? "a raw image" : imageFormat(id).name;
  std::vector<FormatNote> header;
  if (!keepsName && !name.empty()) {
    FormatNote note;
    note.kind = FormatNoteKind::kNameLost;
    note.name = name;
    note.format = written;
    header.push_back(note);
  }
  if (!keepsProtect && writeProtected) {
    FormatNote note;
    note.kind = FormatNoteKind::kProtectLost;
    note.format = written;
    header.push_back(note);
  }
  notes->insert(notes->begin(), header.begin(), header.end());
}

// A model's write, with the notes of what of its header the format leaves out.
template <FormatId id,
          FormatStatus (*writeModel)(const DiskModel&, const WriteOptions&, FormatBytes*)>
FormatStatus noting(const DiskModel& disk, const WriteOptions& options, FormatBytes* out) {
  const FormatStatus status = writeModel(disk, options, out);
  if (status.ok()) {
    noteHeaderLoss(id, disk.name, disk.writeProtected, &out->notes);
  }
  return status;
}

// D88: plausible as every program that reads D88 files judges it (judgeD88: a header that looks
// right, or some image with a sane first record), and, beyond that, either some usable track's
// first record of the first image is sane (its header whole in the bytes, a sector count of 1 or
// more, a size code of 0 to 8 and the data size it means) or every entry is 0 (an unformatted
// disk). judgeD88 alone takes a damaged image whose header looks right, which is right for a
// file that is to be read as D88 anyway; but a raw image's first bytes are a boot sector's, where
// numbers that read as a media byte, a size field and entries are common and a sane record at
// one of them is not, so recognition by content asks for the record too.
Recognition recogniseD88(const std::uint8_t* bytes, std::size_t size) {
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  if (fileSize < ImageHeader::kSize || !judgeD88(bytes, size).d88) {
    return Recognition::kNo;
  }
  const std::uint8_t media = bytes[ImageHeader::kMediaTypeOffset];
  const std::int64_t sizeField = readLe32(bytes + ImageHeader::kImageSizeOffset);
  if ((media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 && media != 0x40) ||
      sizeField < ImageHeader::kSize) {
    return Recognition::kNo;
  }
  bool anyEntry = false;
  for (std::int32_t t = 0; t < ImageHeader::kTrackCount; ++t) {
    const std::int64_t entry = readLe32(bytes + ImageHeader::kTrackTableOffset + 4 * t);
    anyEntry = anyEntry || entry != 0;
    TrackRecord record;
    if (entry == 0 || entry >= sizeField || !parseTrackRecord(bytes, fileSize, entry, 0, &record)) {
      continue;
    }
    if (record.sectorCount >= 1 && sectorSizeFor(record.n) == record.dataSize) {
      return Recognition::kByContent;
    }
  }
  return anyEntry ? Recognition::kNo : Recognition::kByContent;
}

// What a D88 file of `size` bytes is refused for as it is: too short for a header, or larger
// than a file MemoryImage holds; ok() otherwise.
FormatStatus d88SizeRefusal(std::size_t size) {
  const std::int64_t length = static_cast<std::int64_t>(size);
  if (length < ImageHeader::kSize) {
    return refusal(FormatFault::kTooShort, "header", length, ImageHeader::kSize);
  }
  if (length > MemoryImage::kMaxFileSize) {
    return refusal(FormatFault::kTooLarge, "file size", length, MemoryImage::kMaxFileSize);
  }
  return FormatStatus{};
}

FormatStatus d88AsItIs(const std::uint8_t* bytes, std::size_t size, const ReadOptions&,
                       FormatBytes* out) {
  const FormatStatus status = d88SizeRefusal(size);
  if (!status.ok()) {
    return status;
  }
  out->bytes.assign(bytes, bytes + size);
  out->notes.clear();
  return FormatStatus{};
}

// A D88 file is its own D88 bytes: checked as d88AsItIs checks them, and left in place.
FormatStatus takeD88AsItIs(std::vector<std::uint8_t>* bytes, const ReadOptions&,
                           std::vector<FormatNote>* notes) {
  const FormatStatus status = d88SizeRefusal(bytes->size());
  if (status.ok()) {
    notes->clear();
  }
  return status;
}

FormatStatus writeD88(const DiskModel& disk, const WriteOptions&, FormatBytes* out) {
  FormatBytes made;
  FormatStatus status = d88FromModel(disk, &made.bytes, &made.notes);
  if (status.ok()) {
    *out = std::move(made);
  }
  return status;
}

Recognition recogniseRaw(const std::uint8_t*, std::size_t size) {
  return geometryForSize(static_cast<std::int64_t>(size)) != nullptr ? Recognition::kBySize
                                                                     : Recognition::kNo;
}

FormatStatus rawWithGeometry(const std::uint8_t* bytes, std::size_t size,
                             const RawGeometry& geometry, std::uint8_t media, FormatBytes* out) {
  ImageResult<std::vector<std::uint8_t>> made = fromRaw(bytes, size, geometry, media, "", false);
  if (!made.ok()) {
    return made.error == ImageError::kSizeMismatch
               ? refusal(FormatFault::kMismatch, "file size", static_cast<std::int64_t>(size),
                         rawSize(geometry))
               : refusal(FormatFault::kBadValue, "geometry", 0, 0);
  }
  out->bytes = std::move(made.value);
  out->notes.clear();
  return FormatStatus{};
}

FormatStatus rawToD88(const std::uint8_t* bytes, std::size_t size, const ReadOptions& options,
                      FormatBytes* out) {
  if (options.geometry.cylinders != 0) {
    return rawWithGeometry(bytes, size, options.geometry, options.mediaType, out);
  }
  const KnownGeometry* known = geometryForSize(static_cast<std::int64_t>(size));
  if (known == nullptr) {
    return refusal(FormatFault::kBadValue, "file size", static_cast<std::int64_t>(size), 0);
  }
  return rawWithGeometry(bytes, size, known->geometry, known->mediaType, out);
}

// The bytes and the lost marks of a raw conversion, with the note that counts the marks.
FormatBytes rawBytes(RawConversion* raw, std::vector<FormatNote> notes) {
  FormatBytes made;
  made.bytes = std::move(raw->bytes);
  made.notes = std::move(notes);
  made.lost = std::move(raw->lost);
  return made;
}

FormatStatus writeRaw(const DiskModel& disk, const WriteOptions&, FormatBytes* out) {
  RawConversion raw;
  std::vector<FormatNote> notes;
  FormatStatus status = rawFromModel(disk, &raw, &notes);
  if (status.ok()) {
    *out = rawBytes(&raw, std::move(notes));
  }
  return status;
}

// The image's own records made a raw image, as toRaw judges them.
FormatStatus writeRawImage(const MemoryImage& image, const WriteOptions&, FormatBytes* out) {
  RawConversion raw = toRaw(image);
  if (!raw.ok()) {
    return rawRefusal(raw.irregular);
  }
  std::vector<FormatNote> notes;
  if (!raw.lost.empty()) {
    addNote(&notes, FormatNoteKind::kMarksLost, raw.lost.front().track,
            static_cast<std::int64_t>(raw.lost.size()));
  }
  noteHeaderLoss(FormatId::kRaw, image.diskName(), image.writeProtected(), &notes);
  *out = rawBytes(&raw, std::move(notes));
  return FormatStatus{};
}

Recognition recogniseHdm(const std::uint8_t*, std::size_t size) {
  return static_cast<std::int64_t>(size) == rawSize(kHdmGeometry) ? Recognition::kBySize
                                                                  : Recognition::kNo;
}

FormatStatus hdmToD88(const std::uint8_t* bytes, std::size_t size, const ReadOptions&,
                      FormatBytes* out) {
  return rawWithGeometry(bytes, size, kHdmGeometry, 0x20, out);
}

FormatStatus writeHdm(const DiskModel& disk, const WriteOptions&, FormatBytes* out) {
  RawConversion raw;
  std::vector<FormatNote> notes;
  FormatStatus status = rawFromModel(disk, &raw, &notes);
  if (!status.ok()) {
    return status;
  }
  // An HDM file says nothing of its geometry: any other than 1.2 MB's would be read wrongly.
  const RawGeometry& g = raw.geometry;
  struct Check {
    const char* field;
    std::int32_t value;
    std::int32_t expected;
  };
  const Check checks[] = {{"sector size", g.sectorSize, kHdmGeometry.sectorSize},
                          {"sectors", g.sectors, kHdmGeometry.sectors},
                          {"heads", g.heads, kHdmGeometry.heads},
                          {"cylinders", g.cylinders, kHdmGeometry.cylinders}};
  for (const Check& check : checks) {
    if (check.value != check.expected) {
      status = refusal(FormatFault::kCannotHold, check.field, check.value, check.expected);
      // A disk of other cylinders breaks at its first track past, or short of, the 154.
      const std::int32_t tracks = kHdmGeometry.cylinders * kHdmGeometry.heads;
      status.track = check.field[0] != 'c'                  ? 0
                     : g.cylinders > kHdmGeometry.cylinders ? tracks
                                                            : g.cylinders * g.heads;
      return status;
    }
  }
  *out = rawBytes(&raw, std::move(notes));
  return status;
}

Recognition recogniseFdi(const std::uint8_t* bytes, std::size_t size) {
  RawGeometry geometry;
  std::uint32_t type = 0;
  return checkFdi(bytes, size, &geometry, &type).ok() ? Recognition::kByContent : Recognition::kNo;
}

FormatStatus fdiRead(const std::uint8_t* bytes, std::size_t size, const ReadOptions&,
                     FormatBytes* out) {
  FormatBytes made;
  FormatStatus status = fdiToD88(bytes, size, &made.bytes, &made.notes);
  if (status.ok()) {
    *out = std::move(made);
  }
  return status;
}

Recognition recogniseNfdR0(const std::uint8_t* bytes, std::size_t size) {
  return nfdR0Signed(bytes, size) ? Recognition::kByContent : Recognition::kNo;
}

Recognition recogniseNfdR1(const std::uint8_t* bytes, std::size_t size) {
  return nfdR1Signed(bytes, size) ? Recognition::kByContent : Recognition::kNo;
}

FormatStatus readOnly(const DiskModel&, const WriteOptions&, FormatBytes*) {
  return refusal(FormatFault::kReadOnly, "format", 0, 0);
}

FormatStatus readOnlyImage(const MemoryImage&, const WriteOptions&, FormatBytes*) {
  return refusal(FormatFault::kReadOnly, "format", 0, 0);
}

Recognition recogniseImd(const std::uint8_t* bytes, std::size_t size) {
  return imdSigned(bytes, size) ? Recognition::kByContent : Recognition::kNo;
}

FormatStatus writeImd(const DiskModel& disk, const WriteOptions& options, FormatBytes* out) {
  FormatBytes made;
  FormatStatus status = imdFromModel(disk, options.stamp, &made.bytes, &made.notes);
  if (status.ok()) {
    *out = std::move(made);
  }
  return status;
}

// Every format but D88 replaces the file's bytes with the D88 bytes its readD88 makes.
template <FormatStatus (*toD88)(const std::uint8_t*, std::size_t, const ReadOptions&, FormatBytes*)>
FormatStatus takeThroughCopy(std::vector<std::uint8_t>* bytes, const ReadOptions& options,
                             std::vector<FormatNote>* notes) {
  FormatBytes made;
  const FormatStatus status = toD88(bytes->data(), bytes->size(), options, &made);
  if (status.ok()) {
    *bytes = std::move(made.bytes);
    *notes = std::move(made.notes);
  }
  return status;
}

// Every format but raw writes an image as its model, one that sees the image's data where it
// lies, as the image is held unchanged while it is laid out.
template <FormatStatus (*writeModel)(const DiskModel&, const WriteOptions&, FormatBytes*)>
FormatStatus writeAsModel(const MemoryImage& image, const WriteOptions& options, FormatBytes* out) {
  return writeModel(modelSeeing(image), options, out);
}

// Lower case, without spaces, dashes and dots: the form names and endings are compared in.
std::string folded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '-' && c != '_' && c != '.') {
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

// True when `ending` (".d88") is one of the space-separated `endings`.
bool hasEnding(const char* endings, const std::string& ending) {
  const std::string all = std::string(" ") + endings + " ";
  return !ending.empty() && all.find(" " + ending + " ") != std::string::npos;
}

}  // namespace

// Recognition goes down the table: the signed formats first, then FDI's agreeing header, then
// D88's plausibility; the headerless ones last, raw before HDM (a 1.2 MB raw file is raw unless
// its name says .hdm).
const ImageFormat kImageFormats[] = {
    {FormatId::kNfdR0, "NFD r0", ".nfd", true, recogniseNfdR0, readModel<nfdR0ToModel>,
     d88ThroughModel<nfdR0ToModel>, writeWith<nfdR0FromModel>,
     takeThroughCopy<d88ThroughModel<nfdR0ToModel>>, writeAsModel<writeWith<nfdR0FromModel>>},
    {FormatId::kNfdR1, "NFD r1", "", false, recogniseNfdR1, readModel<nfdR1ToModel>,
     d88ThroughModel<nfdR1ToModel>, readOnly, takeThroughCopy<d88ThroughModel<nfdR1ToModel>>,
     readOnlyImage},
    {FormatId::kImd, "IMD", ".imd", true, recogniseImd, readModel<imdToModel>,
     d88ThroughModel<imdToModel>, noting<FormatId::kImd, writeImd>,
     takeThroughCopy<d88ThroughModel<imdToModel>>, writeAsModel<noting<FormatId::kImd, writeImd>>},
    {FormatId::kFdi, "FDI", ".fdi", true, recogniseFdi, modelThroughD88<fdiRead>, fdiRead,
     noting<FormatId::kFdi, writeWith<fdiFromModel>>, takeThroughCopy<fdiRead>,
     writeAsModel<noting<FormatId::kFdi, writeWith<fdiFromModel>>>},
    {FormatId::kD88, "D88", ".d88 .d77 .1dd", true, recogniseD88, modelThroughD88<d88AsItIs>,
     d88AsItIs, writeD88, takeD88AsItIs, writeAsModel<writeD88>},
    {FormatId::kRaw, "raw", ".2d .2dd .2hd .xdf .img", true, recogniseRaw,
     modelThroughD88<rawToD88>, rawToD88, noting<FormatId::kRaw, writeRaw>,
     takeThroughCopy<rawToD88>, writeRawImage},
    {FormatId::kHdm, "HDM", ".hdm", true, recogniseHdm, modelThroughD88<hdmToD88>, hdmToD88,
     noting<FormatId::kHdm, writeHdm>, takeThroughCopy<hdmToD88>,
     writeAsModel<noting<FormatId::kHdm, writeHdm>>},
};
const std::int32_t kImageFormatCount =
    static_cast<std::int32_t>(sizeof kImageFormats / sizeof kImageFormats[0]);

const ImageFormat& imageFormat(FormatId id) {
  for (const ImageFormat& format : kImageFormats) {
    if (format.id == id) {
      return format;
    }
  }
  return kImageFormats[0];  // every id has its entry
}

const ImageFormat* findImageFormat(const std::string& name) {
  const std::string wanted = folded(name);
  for (const ImageFormat& format : kImageFormats) {
    if (folded(format.name) == wanted) {
      return &format;
    }
  }
  for (const ImageFormat& format : kImageFormats) {
    if (!wanted.empty() && hasEnding(format.extensions, "." + wanted)) {
      return &format;
    }
  }
  return nullptr;
}

const ImageFormat* formatForPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return nullptr;
  }
  std::string ending;
  for (std::size_t i = dot; i < path.size(); ++i) {
    ending.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(path[i]))));
  }
  for (const ImageFormat& format : kImageFormats) {
    if (hasEnding(format.extensions, ending)) {
      return &format;
    }
  }
  return nullptr;
}

const ImageFormat* recogniseImage(const std::uint8_t* bytes, std::size_t size,
                                  const std::string& path) {
  for (const ImageFormat& format : kImageFormats) {
    if (format.recognise(bytes, size) == Recognition::kByContent) {
      return &format;
    }
  }
  const ImageFormat* named = formatForPath(path);
  if (named != nullptr && named->recognise(bytes, size) == Recognition::kBySize) {
    return named;
  }
  for (const ImageFormat& format : kImageFormats) {
    if (format.recognise(bytes, size) == Recognition::kBySize) {
      return &format;
    }
  }
  return nullptr;
}

const ImageFormat& formatOfFile(const std::uint8_t* bytes, std::size_t size,
                                const std::string& path, NameRule rule) {
  for (const ImageFormat& format : kImageFormats) {
    if (format.recognise(bytes, size) == Recognition::kByContent) {
      return format;
    }
  }
  const ImageFormat* named = formatForPath(path);
  const bool rawName =
      named != nullptr && (named->id == FormatId::kRaw || named->id == FormatId::kHdm);
  if (rule == NameRule::kConverter && rawName) {
    return imageFormat(FormatId::kRaw);
  }
  // A damaged D88 file keeps D88's words whatever its name: only what is no D88 file at all is
  // read as the format its ending names, for that format's own refusal.
  const bool d88 =
      size >= static_cast<std::size_t>(ImageHeader::kSize) && judgeD88(bytes, size).d88;
  if (rule == NameRule::kReader && !d88 && rawName &&
      named->recognise(bytes, size) == Recognition::kBySize) {
    return *named;
  }
  if (named != nullptr && !d88 &&
      (named->id == FormatId::kFdi || named->id == FormatId::kNfdR0 ||
       named->id == FormatId::kNfdR1 || named->id == FormatId::kImd)) {
    return *named;
  }
  return imageFormat(FormatId::kD88);
}

FormatStatus canHold(const ImageFormat& format, const DiskModel& disk) {
  FormatBytes discarded;
  return format.write(disk, WriteOptions{}, &discarded);
}

}  // namespace d88
