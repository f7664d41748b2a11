// SPDX-License-Identifier: MIT
// A FAT12 volume on a D88 disk: how it is recognised, where its parts lie, and its sectors.
//
// The volume is a row of logical sectors. Sector 0 is the boot sector; after the reserved
// sectors come the FAT copies, then the root directory (a fixed number of 32-byte entries), then
// the data area of clusters, numbered from 2. The boot sector's parameter block says all of
// that. Disks formatted without one (early PC-98 MS-DOS) are told by the media byte at the start
// of the first FAT, logical sector 1, read against the disk's own records: the size code and the
// sectors a track decide which of the standard layouts it is.
//
// The disk's records decide how a logical sector is found: logical sector L lies on track index
// L / S (S sectors a track), cylinder = that / heads, head = that % heads, sector number
// R = L % S + 1, with the size code of the records; a track index is cylinder * heads + head, as
// the D88 track table numbers them. The whole volume is read into memory once (a floppy is a
// megabyte or two), each sector with its state.
#ifndef FILESYSTEM_FAT_FAT_VOLUME_H
#define FILESYSTEM_FAT_FAT_VOLUME_H

#include <cstdint>
#include <vector>

#include "diskimage/default_init_allocator.h"
#include "filesystem/sector_access.h"

/// Where the parts of a FAT12 volume lie, in logical sectors, and the disk's records' shape.
struct FatLayout {
  std::int32_t bytesPerSector = 0;  ///< 128 << sizeCode
  std::int32_t sizeCode = 0;
  std::int32_t sectorsPerCluster = 0;
  std::int32_t reservedSectors = 0;
  std::int32_t fatCount = 0;
  std::int32_t fatSectors = 0;
  std::int32_t rootEntries = 0;
  std::int32_t totalSectors = 0;
  std::uint8_t media = 0;
  /// The disk's records: sectors a track and heads (what logical sectors are found by).
  std::int32_t sectorsPerTrack = 0;
  std::int32_t heads = 0;
  /// The boot sector's own fields for those two, where there is a parameter block.
  std::int32_t bootSectorsPerTrack = 0;
  std::int32_t bootHeads = 0;
  bool bootSector = false;  ///< found by its parameter block (else by the media byte)
  /// The parameter block's total of sectors where sector 0 holds one, even one the disk can't
  /// hold (the volume is then found by its media byte); 0 where there is none.
  std::int32_t bootTotalSectors = 0;
  /// The sectors the disk's tracks hold (tracks from 0 on, each of `sectorsPerTrack`).
  std::int32_t diskSectors = 0;
  /// The total of sectors of the standard layout the media byte and the records name (MS-DOS's
  /// own formats); 0 where they name none.
  std::int32_t standardSectors = 0;
  /// Clusters of the data area that the FAT also holds entries for: numbered 2 to clusters + 1.
  std::int32_t clusters = 0;
  /// The clusters the data area holds: more than `clusters` when the FAT is too small for them.
  std::int32_t dataClusters = 0;

  /// The first logical sector of FAT copy `copy` (0 or 1).
  std::int32_t fatStart(std::int32_t copy) const { return reservedSectors + copy * fatSectors; }
  /// The root directory's first logical sector, and how many it takes.
  std::int32_t rootStart() const { return reservedSectors + fatCount * fatSectors; }
  std::int32_t rootSectors() const { return rootEntries * 32 / bytesPerSector; }
  /// The data area's first logical sector: cluster 2's.
  std::int32_t dataStart() const { return rootStart() + rootSectors(); }
  /// The bytes of one cluster.
  std::int32_t clusterBytes() const { return sectorsPerCluster * bytesPerSector; }
  /// The first logical sector of cluster `cluster` (2 or more).
  std::int32_t clusterSector(std::int32_t cluster) const {
    return dataStart() + (cluster - 2) * sectorsPerCluster;
  }
};

/// Where logical sector `sector` of `layout` is found: its track index and ID.
struct SectorPlace {
  std::int32_t track = 0;
  std::int32_t c = 0;
  std::int32_t h = 0;
  std::int32_t r = 0;
};

/// The place of logical sector `sector` (0 or more) by the layout's records.
SectorPlace placeOf(const FatLayout& layout, std::int32_t sector);

/// Recognises FAT12 on the disk behind `access` and fills `*layout`. Returns true when the boot
/// sector's parameter block agrees with itself and the records (bytes a sector 128 << N of the
/// records, a power of two up to 1024; sectors a cluster a power of two; 1 or more reserved
/// sectors; 1 or 2 FATs; a root directory of whole sectors; a total the disk's tracks hold; fewer
/// than 4,085 clusters), or, without one, when logical sector 1 starts with a media byte and two
/// 0xFF bytes that agree with the records' size code, sectors a track and sides. False leaves
/// `*layout` unchanged.
bool recognizeFat(SectorAccess& access, FatLayout* layout);

/// What reading a logical sector gave.
enum class SectorState : std::uint8_t {
  kSound,    ///< read whole
  kMissing,  ///< no record with its ID, or one holding less than a sector
  /// Its record's status says the controller read it with an error (both accesses list the
  /// records with their status bytes; one that listed none would leave such a sector kSound).
  kBad,
  kReadError,  ///< reading met an I/O error
};

/// The volume's sectors, read once.
class FatVolume {
 public:
  /// Reads every logical sector of `layout` through `access` (which must outlive the object):
  /// its state and whether it may be written (a record with its ID once on its track, the
  /// sector's whole data, status 0, no other track entry reaching its bytes; never, through an
  /// access that lists no records or can't write), and its bytes (zeros where a sector is not
  /// sound). Through an access that holds the file in memory the data area's bytes are read
  /// again when first wanted (sectors(), bytes()) rather than kept: an edit that changes a
  /// directory entry and the FAT needs none of them, and a copy of them all costs a megabyte
  /// of memory touched.
  FatVolume(SectorAccess& access, const FatLayout& layout);

  /// The layout it was read with.
  const FatLayout& layout() const { return layout_; }
  /// The volume's bytes, logical sector after logical sector (a sector that could not be read
  /// whole is zeros); every sector is read first where it has not been.
  d88::UnclearedBytes& bytes() {
    load(0, layout_.totalSectors);
    return bytes_;
  }
  const d88::UnclearedBytes& bytes() const {
    load(0, layout_.totalSectors);
    return bytes_;
  }
  /// The bytes of the `count` logical sectors from `first` (inside the volume), as bytes() has
  /// them: those of them not read yet are read first.
  std::uint8_t* sectors(std::int32_t first, std::int32_t count) {
    if (first + count > loadedBelow_) {
      load(first, count);
    }
    return bytesOf(first);
  }
  const std::uint8_t* sectors(std::int32_t first, std::int32_t count) const {
    if (first + count > loadedBelow_) {
      load(first, count);
    }
    return bytesOf(first);
  }
  /// As sectors(), for a caller that sets every byte of them before any is read: none is read.
  std::uint8_t* sectorsToOverwrite(std::int32_t first, std::int32_t count);
  /// The state of logical sector `sector` (inside the volume).
  SectorState state(std::int32_t sector) const { return state_[static_cast<std::size_t>(sector)]; }
  /// True when logical sector `sector` may be written.
  bool writable(std::int32_t sector) const {
    return writable_[static_cast<std::size_t>(sector)] != 0;
  }
  /// The errno value of the first I/O error reading met, or 0.
  int ioError() const { return ioError_; }

 private:
  std::uint8_t* bytesOf(std::int32_t sector) const {
    return bytes_.data() +
           static_cast<std::size_t>(sector) * static_cast<std::size_t>(layout_.bytesPerSector);
  }
  // Reads the sectors from `first` on (of `count`) that bytes_ doesn't hold yet.
  void load(std::int32_t first, std::int32_t count) const;
  // Takes sector `sector`, just read into `read`, into bytes_ when `kept`; else leaves it to be
  // read again.
  void keep(std::int32_t sector, const std::uint8_t* read, bool kept);

  SectorAccess* access_;
  FatLayout layout_;
  // Every byte is written as its sector is read (or cleared where it could not be), so it is
  // never cleared first. A sector not yet read (loaded_ 0) is never touched, and costs no page.
  mutable d88::UnclearedBytes bytes_;
  mutable std::vector<std::uint8_t> loaded_;
  // Every sector before it is held (the FATs and the root, or all of a volume read whole): the
  // FAT is looked at for every cluster, and needs no look at loaded_.
  std::int32_t loadedBelow_ = 0;
  std::vector<SectorState> state_;
  std::vector<std::uint8_t> writable_;
  int ioError_ = 0;
};

#endif  // FILESYSTEM_FAT_FAT_VOLUME_H
