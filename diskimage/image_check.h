// SPDX-License-Identifier: MIT
// ImageCheck: the soundness check of a D88 file as a container, as findings (data, not text).
//
// What it judges: each image's size field against its header and the file; each track table
// entry (pointing into the header, past the size field, past the file, the same as an earlier
// entry's); each track's records (running past the file, sector counts of 0 or that differ from
// the first record's, data sizes that are not what the size code says, IDs a track holds twice, a
// file that ends before the count's last record); tracks that run into, start inside or overlap
// another's records (a track that joins another's at another place in its walk is followed on
// past where that one's walk ended); bytes after the last image, and images past those the reader
// can read. It also judges whether a file is plausibly a D88 image at all (judgeD88). The disk's
// own file system is judged elsewhere (filesystem/); the program that prints the findings words
// them. Every record of the file is checked once, however many images and entries lead to it.
//
// It prints nothing and allocates only its table of the records walked (with malloc, so the
// programs need no C++ library at run time); the object holds a megabyte and a half of arrays, so
// give it static storage.
#ifndef DISKIMAGE_IMAGE_CHECK_H
#define DISKIMAGE_IMAGE_CHECK_H

#include <cstddef>
#include <cstdint>

#include "diskimage/d88_format.h"
#include "diskimage/disk_image.h"
#include "diskimage/real_images.h"

namespace d88 {

/// What a finding says; the numbers each kind carries are listed with it.
enum class FindingKind : std::uint8_t {
  kSizeBelowHeader,     ///< image: size field numbers[0] is below the header's 688 bytes
  kSizePastEnd,         ///< image: size field numbers[0] runs numbers[1] bytes past the file
  kShortHeader,         ///< image: a 672-byte header (160 entries, the first track at 0x2A0)
  kOffsetInHeader,      ///< track: offset numbers[0] points into the header
  kOffsetPastSize,      ///< track: offset numbers[0] lies past size field numbers[1]: not read
  kOffsetPastEnd,       ///< track: offset numbers[0] lies past the end of the file
  kSameOffset,          ///< track: same offset as track numbers[0]: the two are one track
  kFirstRecordPastEnd,  ///< track: its first record runs past the end of the file
  kRecordPastEnd,       ///< record: runs past the end of the file
  kSectorCountZero,     ///< record: sector count 0: no sector from here on is found
  kSectorCountDiffers,  ///< record: sector count numbers[0], but record 0 says numbers[1]
  kSizeCodeTooLarge,    ///< record: size code numbers[0] means more bytes than a record holds
  kDataSizeMismatch,    ///< record: numbers[0] data bytes, but size code numbers[1] means [2]
  /// record: the same ID as record numbers[0] (only the first is read); numbers[1] is the ID,
  /// C H R N from the most significant byte down.
  kSameId,
  kFileEndsInTrack,  ///< track: the file ends after numbers[0] of its numbers[1] records
  kMoreFindings,     ///< track: numbers[0] more findings of the track were not noted one by one
  /// track: starts at record numbers[0] of image numbers[1] track numbers[2]: the two overlap
  kStartsInRecord,
  /// record: is record numbers[0] of image numbers[1] track numbers[2]: they run together
  kRunsIntoRecord,
  kOverlapsTrack,  ///< track: overlaps track numbers[0] of the same image
  kMoreImages,     ///< image (the last read): the file goes on with more images than numbers[0]
  kBytesAfter,     ///< image (the last): numbers[0] bytes after it belong to no image
};

/// One finding: its kind, where (track and record -1 when it concerns more: the check sets
/// them), and its numbers. All zeros by default, so that a table of them costs no file space.
struct Finding {
  FindingKind kind = FindingKind::kSizeBelowHeader;
  std::int32_t image = 0;
  std::int32_t track = 0;
  std::int32_t record = 0;
  std::int64_t numbers[3] = {};

  /// How many problems the finding stands for: numbers[0] for kMoreFindings, else 1.
  std::int64_t weight() const { return kind == FindingKind::kMoreFindings ? numbers[0] : 1; }
};

/// A test the first image of a file fails that a D88 image passes, as a bit of
/// D88Likeness::reasons.
enum class NotD88 : std::uint8_t {
  kSizeBelowHeader = 1,      ///< its size field is below the 688-byte header
  kSizeFarPastEnd = 2,       ///< its size field is more than twice the file's length
  kUnknownMedia = 4,         ///< its media byte is none of 00, 10, 20, 30, 40
  kTableNotAscending = 8,    ///< its track entries don't ascend from the header's end
  kNoSoundFirstRecord = 16,  ///< it has track entries, but no track's first record is sane
};

/// Whether a file is plausibly a D88 image, rather than some other file given by mistake, and
/// the tests its first image fails.
///
/// The header's tests: a size field from 688 up to twice the file's length (from the image's
/// start), a media byte a drive has (00 2D, 10 2DD, 20 2HD, 30 1D, 40 1DD), and a track table
/// whose entries other than 0 ascend in index order (or repeat) from the header's end, the first
/// at 688 (or 672, the header some tools write). The tracks' test: a usable track (an entry
/// neither 0 nor past the size field) whose first record header is sane: whole in the file, a
/// sector count of 1 or more, a size code of 0 to 8 and the data size it means (128 << N).
/// The file is taken as one when some image of it (of the real ones, realImages) passes the
/// tracks' test, or its first image's header looks right: it passes the tests of the media byte,
/// of the table and of a size field far past the file, and, when its table is empty (an
/// unformatted disk), that of a size field below the header. So a damaged image is taken as long
/// as its header or one of its tracks looks right; a file is "not a D88 image" only when both
/// fail.
struct D88Likeness {
  bool d88 = false;
  std::uint8_t reasons = 0;     ///< NotD88 bits
  std::uint32_t sizeField = 0;  ///< the first image's
  std::int64_t length = -1;     ///< the file's length; -1 when it can't be known
  std::uint8_t mediaType = 0;   ///< the first image's
  /// kTableNotAscending: the first entry that breaks the order (its track and value), and the
  /// entry before it (track -1 when the broken entry is the first, which should be 688).
  std::int32_t track = -1;
  std::uint32_t offset = 0;
  std::int32_t beforeTrack = -1;
  std::uint32_t before = 0;

  /// True when the first image fails `reason`.
  bool has(NotD88 reason) const { return (reasons & static_cast<std::uint8_t>(reason)) != 0; }
};

/// Judges the file open in `image`, of `length` bytes (-1 when that can't be known). Selects
/// images of `image` as it looks and leaves none selected; an I/O error it meets is left in
/// image.ioError().
D88Likeness judgeD88(DiskImage& image, std::int64_t length);

/// Judges the D88 file `bytes[0..size)`, as the other judgeD88 judges the same file on disk.
D88Likeness judgeD88(const std::uint8_t* bytes, std::size_t size);

class ImageCheck {
 public:
  /// A track shows at most this many findings of its records, then a kMoreFindings.
  static constexpr std::int32_t kFindingsShown = 16;
  /// The most findings one image can give: per track an entry's, the records' shown, the
  /// count's, another track met, an overlap; and the image's own.
  static constexpr std::int32_t kMaxFindings = ImageHeader::kTrackCount * (kFindingsShown + 8) + 8;
  /// Room for the records of a track: more than any track's sector count can name.
  static constexpr std::int32_t kMaxRecords = 65536;
  /// The most records of tracks that run into others' that one file's check walks again to
  /// follow them past where the others' walks ended.
  static constexpr std::int64_t kFollowBudget = 1 << 22;

  /// Constant-initialised: an object of static storage costs nothing at start-up.
  constexpr ImageCheck() = default;
  ~ImageCheck();
  ImageCheck(const ImageCheck&) = delete;
  ImageCheck& operator=(const ImageCheck&) = delete;

  /// Starts the check of a file: forgets the records walked and the findings.
  void begin();
  /// Checks image `k`, which must be the one selected in `image`, of a file of `length` bytes
  /// (-1 when that can't be known). Replaces findings() with the image's, in the order they are
  /// met, and returns their count. An I/O error met is left in image.ioError().
  std::int32_t checkImage(DiskImage& image, std::int32_t k, std::int64_t length);
  /// Checks what follows the last of the file's images (realImages): more images than can be
  /// read, or bytes of no image. Replaces findings() with those (at most one) and returns their
  /// count; leaves no image selected.
  std::int32_t checkEnd(DiskImage& image, std::int64_t length);

  /// The findings of the last checkImage or checkEnd.
  const Finding* findings() const { return findings_; }
  std::int32_t findingCount() const { return count_; }

 private:
  struct Extent {
    std::int64_t start = 0;
    std::int64_t end = 0;  // past the last record's data
  };
  struct Walker {
    std::int32_t image = 0;
    std::int32_t track = 0;
    std::int32_t record = 0;
  };
  class WalkedRecords {
   public:
    constexpr WalkedRecords() = default;
    ~WalkedRecords();
    WalkedRecords(const WalkedRecords&) = delete;
    WalkedRecords& operator=(const WalkedRecords&) = delete;
    void clear();
    bool find(std::int64_t position, Walker* walker) const;
    void insert(std::int64_t position, const Walker& walker);

   private:
    // 16 bytes: images are fewer than 64 and tracks 164. New memory costs a page fault per 4 KiB
    // touched, which on a full disk's 2,600 records was a tenth of the run; a first table of
    // 4,096 slots filled to three quarters holds such a disk in 16 pages.
    struct Slot {
      std::int64_t position;  // -1: empty
      std::uint16_t image;
      std::uint16_t track;
      std::int32_t record;
    };
    std::size_t slotOf(std::int64_t position) const;
    bool grow();
    Slot* slots_ = nullptr;
    std::size_t capacity_ = 0;  // a power of 2, or 0
    int shift_ = 0;             // 64 - log2(capacity_); set with the first slots
    std::size_t used_ = 0;
  };

  Finding* add(FindingKind kind, std::int32_t k, std::int32_t track, std::int32_t record);
  void findFirstOfEachId(std::int32_t count);
  std::int32_t listUnwalked(DiskImage& image, std::int32_t k, std::int32_t t, Walker* met);
  void checkRecords(DiskImage& image, std::int32_t k, std::int32_t t, std::int64_t length);

  Finding findings_[kMaxFindings] = {};
  std::int32_t count_ = 0;
  WalkedRecords walked_;
  SectorRecord records_[kMaxRecords] = {};
  std::uint64_t idOrder_[kMaxRecords] = {};
  // For a track followed past another's records: which of its records are its own to check.
  bool own_[kMaxRecords] = {};
  std::int64_t followed_ = 0;
  std::int32_t firstSame_[kMaxRecords] = {};
  Extent extents_[ImageHeader::kTrackCount] = {};
  // For each track, the earlier track of the same image whose records it ran into, or -1: the two
  // already have their finding.
  std::int32_t joined_[ImageHeader::kTrackCount] = {};
  // The table entries of the tracks checked so far in the image; 0 for the others.
  std::uint32_t offsets_[ImageHeader::kTrackCount] = {};
};

}  // namespace d88

#endif  // DISKIMAGE_IMAGE_CHECK_H
