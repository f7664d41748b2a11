// SPDX-License-Identifier: MIT
// Composes D88 image files in memory, for tests, fuzz seeds, benchmarks and the bundled sample.
//
// ImageBuilder writes one image: a header with any name, media type, size field and track table,
// and tracks made of sector records with any ID, sector count and data size, in any order, with
// duplicates or gaps. Files of several images are the concatenation of their bytes; a truncated
// file is a prefix of them. DiskBuilder lays out the file system that d88extract reads on top of
// it: 256-byte sectors numbered 1 to 16, the directory in track 1, files as contiguous runs.
#ifndef IMAGEBUILDER_IMAGE_BUILDER_H
#define IMAGEBUILDER_IMAGE_BUILDER_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace d88build {

using Bytes = std::vector<std::uint8_t>;

/// One sector record: its ID, the track's sector count as this record states it, and its data.
struct Sector {
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  std::uint8_t n = 1;
  std::uint16_t count = 16;
  std::uint8_t density = 0;  ///< 0x00 double, 0x40 single
  std::uint8_t deleted = 0;  ///< 0x10 for a deleted-data mark
  std::uint8_t status = 0;   ///< the controller's status byte
  Bytes data;
  /// The data size field; by default the size of `data`. A field that differs from the bytes
  /// that follow makes a record that lies about its length.
  std::optional<std::uint16_t> dataSize;
};

/// The bytes of one record: 16-byte header followed by the data.
Bytes sectorRecord(const Sector& sector);

/// A well-formed track of sectors `first`..`last` (16 by default) for the two-sided layout:
/// C = track / 2, H = track % 2, N = 1, 256 bytes each, every byte of sector r equal to
/// `fill + r` unless `fill` is negative, in which case the data is 0.
std::vector<Sector> standardTrack(int track, int fill = 0, int first = 1, int last = 16);

class ImageBuilder {
 public:
  /// Name bytes written from header offset 0; up to 17 bytes, so byte 16 can be set as well.
  ImageBuilder& name(const std::string& raw);
  ImageBuilder& mediaType(std::uint8_t type);
  /// Sets the write-protect byte to 0x10 (or back to 0).
  ImageBuilder& writeProtected(bool on);
  /// Replaces the computed size field (header plus all track bytes).
  ImageBuilder& sizeField(std::uint32_t size);
  /// Appends track `index` after the tracks added before it and points its table entry there.
  ImageBuilder& track(int index, const std::vector<Sector>& sectors);
  /// Appends raw bytes after the tracks added so far and points entry `index` at them; with an
  /// index outside 0 to 163 no entry points at them.
  ImageBuilder& rawTrack(int index, const Bytes& bytes);
  /// Overrides table entry `index` with any value, after the layout.
  ImageBuilder& trackOffset(int index, std::uint32_t offset);
  /// Sets one header byte, after everything else.
  ImageBuilder& headerByte(int offset, std::uint8_t value);

  /// The image's bytes.
  Bytes build() const;

 private:
  std::string name_;
  std::uint8_t mediaType_ = 0;
  bool writeProtected_ = false;
  std::optional<std::uint32_t> sizeField_;
  Bytes body_;
  std::map<int, std::uint32_t> offsets_;
  std::map<int, std::uint32_t> offsetOverrides_;
  std::map<int, std::uint8_t> headerBytes_;
};

/// The concatenation of images, as a multi-image file holds them.
Bytes concat(const std::vector<Bytes>& parts);

/// One 32-byte directory entry of the disk's file system.
struct DirectoryEntry {
  std::uint8_t mode = 1;
  /// Name bytes; shorter names are ended with 0x0D, a 16-byte one fills the field.
  std::string name;
  std::uint16_t size = 0;
  std::uint8_t date[3] = {0x86, 0x12, 0x24};
  std::uint8_t track = 2;
  std::uint8_t sector = 1;
};

/// An entry in use with the given name, start track, start sector and size; the rest as by default.
DirectoryEntry entryAt(const std::string& name, int track, int sector, int size);

/// The 32 bytes of an entry.
Bytes entryBytes(const DirectoryEntry& entry);

/// A disk of the file system d88extract reads: `tracks` tracks of sectors 1 to 16, 256 bytes
/// each, with the directory in track 1 and files laid out from track 2 sector 1 on.
class DiskBuilder {
 public:
  explicit DiskBuilder(int tracks = 80);

  /// Lays `data` out as the next file and adds its entry; returns the entry as written.
  DirectoryEntry addFile(const std::string& name, const Bytes& data);
  /// Writes entry `index` of the directory as given (no data is placed).
  DiskBuilder& entry(int index, const DirectoryEntry& entry);
  /// Writes `data` into consecutive sectors from (track, sector), as a file's run lies.
  DiskBuilder& writeRun(int track, int sector, const Bytes& data);
  /// Leaves sector `sector` of track `track` out of the image.
  DiskBuilder& dropSector(int track, int sector);
  /// Gives sector `sector` of track `track` only `bytes` data bytes.
  DiskBuilder& shortenSector(int track, int sector, int bytes);
  /// Puts `bytes` bytes that no track table entry points at in front of track `track`, so that
  /// the tracks around it lie that far apart in the file.
  DiskBuilder& gapBefore(int track, int bytes);

  ImageBuilder image() const;
  Bytes build() const { return image().build(); }

  /// Where the data of sector `sector` of track `track` lies in the image that build() makes: its
  /// byte offset from the image's start, or -1 when the sector was dropped.
  long dataOffset(int track, int sector) const;

 private:
  int tracks_;
  std::vector<Bytes> sectors_;  // tracks_ * 16 sectors, index track * 16 + (sector - 1)
  std::map<int, int> lengths_;  // sector index -> data bytes, where not 256
  std::map<int, int> gaps_;     // track -> bytes of filler in front of it
  int nextEntry_ = 0;
  int nextTrack_ = 2;
  int nextSector_ = 1;
};

/// A file in the system's temporary directory holding the given bytes; removed on destruction.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

/// Writes `bytes` to `path`; returns false when the file can't be written.
bool writeFile(const std::string& path, const Bytes& bytes);

/// `size` bytes of file contents that differ from one seed to another and from one 256-byte
/// sector to the next, so that bytes read from the wrong place, or sectors in the wrong order,
/// never compare equal.
Bytes pattern(std::size_t size, int seed);

/// The system's directory for temporary files: TMPDIR (on Windows TEMP or TMP), else /tmp.
std::string temporaryDirectory();

}  // namespace d88build

#endif  // IMAGEBUILDER_IMAGE_BUILDER_H
