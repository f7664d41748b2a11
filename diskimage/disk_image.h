// SPDX-License-Identifier: MIT
// DiskImage: reads the disk images stored in a D88 file.
//
// The reader opens one file, finds the images laid end to end in it, selects one of them and reads
// that image's sectors by their IDs. It prints nothing, allocates nothing (sector data goes from
// the file into the caller's buffer) and reports only through its return values.
//
// How it reads the file. The stream has a 256 KiB buffer of the object's own, so a floppy image is
// read from the system in a few large reads. Each sector operation walks the track from its first
// record, as the format demands: the records are in no particular order and only the sector count
// of each says where the track ends. Within one call the walk is made once per track, front to
// back, and only as far as the call needs; a run of sectors takes each from what that walk has
// passed. The walk reads the stream through a small window of its own (stepping over a record's
// data is then arithmetic, not a call), and moves the stream forward by reading rather than
// seeking where the next place lies a little ahead, since every seek is a system call. It seeks
// only backward or far: on a full disk that is once per file. It keeps nothing between calls: no
// index, no cache, no remembered position, so its results depend only on the file and the call.
#ifndef DISKIMAGE_DISK_IMAGE_H
#define DISKIMAGE_DISK_IMAGE_H

#include <cstdint>
#include <cstdio>

#include "diskimage/d88_format.h"
#include "diskimage/track_record.h"

namespace d88 {

/// One sector record of a track, as readTrackRecords lists it: what its header says, and where it
/// lies in the file.
struct SectorRecord {
  std::uint8_t c = 0;  ///< the ID: cylinder, head, sector number and size code
  std::uint8_t h = 0;
  std::uint8_t r = 0;
  std::uint8_t n = 0;
  std::uint16_t sectorCount = 0;  ///< the track's number of records, as this record states it
  std::uint16_t dataSize = 0;     ///< the data bytes said to follow the header
  std::int64_t position = 0;      ///< where the 16-byte header lies in the file
};

class DiskImage {
 public:
  /// The most images one file can hold; images past this many are not found.
  static constexpr std::int32_t kMaxImages = 64;

  /// A reader with no file, nothing selected, and sectors numbered 1 to 16. The object holds the
  /// stream's 256 KiB buffer, so give it static storage (or a roomy stack).
  DiskImage() = default;
  /// Closes the image file if one is open.
  ~DiskImage();
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  /// With a path: closes any file already open, opens `path` for binary reading and scans it for
  /// images. Returns false when the file can't be opened, or is neither a regular file nor a block
  /// device (the reader then holds no file, and errno says why: EISDIR for a directory, ESPIPE for
  /// a FIFO, a terminal or another device that can't be read from any place; a FIFO is refused at
  /// once, never waited on); true otherwise, also when no image is found. Nothing is
  /// selected afterwards, and ioError() is cleared before the scan (which may set it again).
  /// On Windows `path` is UTF-8, so that any name the system has can be given (one that is no
  /// UTF-8 is taken in the ANSI code page).
  /// With a null path: closes the file if one is open, leaving no file, no images, nothing
  /// selected and no I/O error; returns true.
  bool open(const char* path);
  /// As open() with a path, over `stream`, a stream opened for binary reading that can be read
  /// from any place (the bytes of a file converted in memory, say), which the reader then owns and
  /// closes. Returns false, holding no file, for a null stream; true otherwise.
  bool openStream(std::FILE* stream);

  /// Makes image `index` the selected one by reading its header. Returns false, changing nothing,
  /// when no file is open. Otherwise the old selection is cleared first, and false is returned,
  /// with nothing selected, when `index` is not below imageCount() or its header can't be read
  /// whole; true when the image is selected.
  bool selectImage(std::int32_t index);

  /// Sets the lowest and highest sector numbers of a track, which runs use to step from one track
  /// to the next. The values are not checked.
  void setSectorRange(std::int32_t first, std::int32_t last);

  /// Number of images found by the scan, 0 to kMaxImages.
  std::int32_t imageCount() const { return imageCount_; }
  /// True when the file holds more images than the kMaxImages found: the scan stopped at the cap
  /// with a whole header where the next image would start (not the last one's own start again,
  /// as a size field of 0 makes it). False with no file or fewer images.
  bool imagesPastLimit() const { return pastLimit_; }
  /// Index of the selected image, or -1 when none is selected.
  std::int32_t currentImage() const { return currentImage_; }
  /// The selected image's disk name, 0-terminated, at most 16 bytes; empty when none is selected.
  /// Owned by the reader and valid while it lives.
  const char* diskName() const { return diskName_; }
  /// The selected image's media type byte (0 to 255), or -1 when none is selected.
  std::int32_t mediaType() const { return mediaType_; }
  /// The selected image's write-protect byte (0x10 when protected, 0 when not; any other value as
  /// it stands), or -1 when none is selected.
  std::int32_t writeProtect() const { return writeProtect_; }
  /// The selected image's size field; 0 when none is selected.
  std::uint32_t imageSize() const { return imageSize_; }
  /// Where the selected image starts in the file; -1 when none is selected.
  std::int32_t imageStart() const { return imageStart_; }
  /// Entry `track` of the selected image's track table, as the header holds it (whether or not
  /// the track can be used); 0 for an index outside 0 to 163 or with nothing selected.
  std::uint32_t trackOffset(std::int32_t track) const;
  /// True when track index `track` of the selected image can be read: 0 to 163, with a table
  /// entry that is neither 0 nor greater than the image's size field. False with nothing selected.
  bool trackPresent(std::int32_t track) const;

  /// True when a read or seek of the image file has failed for a reason other than the end of the
  /// file (a failing disk, a network file system) since the file was opened or clearIoError() was
  /// last called. The byte counts keep their meaning: the operation that met the error simply
  /// got less, as at the end of the data; this tells the two apart.
  bool ioError() const { return ioError_ != 0; }
  /// The errno value of the first such failure, for a message; 0 when ioError() is false.
  int ioErrorNumber() const { return ioError_; }
  /// Forgets an I/O error, so that the next operation's can be told from an earlier one's.
  void clearIoError() { ioError_ = 0; }

  /// Reads the first record of track `track` whose ID is (c, h, r, n): copies up to `limit` of its
  /// data bytes into `buffer` and returns how many arrived. Returns 0, copying nothing, when the
  /// track can't be used, no record has that ID within the track's sector count, or `limit` <= 0.
  std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::uint8_t* buffer, std::int32_t limit);

  /// Reads `length` bytes that start at sector (c, h, r, n) of track `track` and go on through the
  /// following sectors, taking 128 << n bytes from each. After the last sector number of a track
  /// the run goes on at the first sector number of the next track index, the head stepping 0 -> 1
  /// and 1 -> 0 with the next cylinder. Returns the bytes read: `length` when all was read, less
  /// when the run broke off at a missing or short sector (whose bytes are then not counted), 0 for
  /// a `length` <= 0 or a size code outside 0 to 23.
  std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::uint8_t* buffer, std::int32_t length);

  /// Stores the ID (C, H, R, N: four bytes) of each sector record of track `track`, in the order
  /// of the records in the file, for as many whole IDs as fit in `length` bytes. Returns the bytes
  /// stored; 0 when the track can't be used.
  std::int32_t readTrackIds(std::int32_t track, std::uint8_t* buffer, std::int32_t length);

  /// Lists the sector records of track `track` as readTrackIds does (in file order, the same
  /// records), with each one's header fields and place in the file, for as many as fit in
  /// `capacity` records. Returns the number of records stored; 0 when the track can't be used.
  std::int32_t readTrackRecords(std::int32_t track, SectorRecord* records, std::int32_t capacity);

  /// As readTrackRecords, with every field of each record's header as the in-memory image lists
  /// it (density, deleted mark, the controller's status byte, whether it is the track's last),
  /// `at` its place in the file: what a file system needs to tell a sector read with an error
  /// from a sound one. Returns the number of records stored; 0 when the track can't be used.
  std::int32_t readTrackRecords(std::int32_t track, TrackRecord* records, std::int32_t capacity);

 private:
  class TrackWalk;

  // Walks the records of `track` as the listings do, handing each to `store` with its number.
  template <typename Store>
  std::int32_t listRecords(std::int32_t track, std::int32_t capacity, Store store);
  void closeFile();
  // Finds the images of the file just opened, from its start.
  void scanImages();
  void clearSelection();
  std::int64_t trackStart(std::int32_t track) const;
  bool seekTo(std::int64_t position);
  std::int32_t readBytes(std::uint8_t* buffer, std::int32_t length);
  void noteIoError();
  void noteShortRead();

  std::FILE* file_ = nullptr;
  std::int32_t currentImage_ = -1;
  std::int32_t imageCount_ = 0;
  bool pastLimit_ = false;
  std::int32_t firstSector_ = 1;
  std::int32_t lastSector_ = 16;
  std::int32_t imageStarts_[kMaxImages] = {};
  std::uint32_t imageSize_ = 0;
  std::int32_t imageStart_ = 0;
  std::uint32_t trackTable_[ImageHeader::kTrackCount] = {};
  std::int32_t mediaType_ = -1;
  std::int32_t writeProtect_ = -1;
  char diskName_[ImageHeader::kNameLength + 1] = {};
  int ioError_ = 0;  // errno of the first failed read or seek since it was last cleared
  // The stream's buffer: a floppy image of up to 1 MB is read in four reads or fewer. A track
  // that straddles the buffer's end is read again by the next call that starts in it, so with a
  // buffer of 64 KiB a full disk took 39 reads (and the same time: the copies are from the page
  // cache); 256 KiB costs a quarter of a megabyte of memory and reads it in 3.
  char streamBuffer_[256 * 1024];
};

}  // namespace d88

#endif  // DISKIMAGE_DISK_IMAGE_H
