// SPDX-License-Identifier: MIT
// Composes FDI, NFD r0, NFD r1 and IMD files in memory, for tests and fuzz seeds.
//
// Each is laid out from the format's public description, at literal offsets of its own, not from
// the library's constants, so that a wrong constant in the library shows as a disagreement with
// the file built here. Every field can be given any value, so that damaged files are as easy to
// make as sound ones; a file cut short is a prefix of one.
#ifndef IMAGEBUILDER_FORMAT_BUILDER_H
#define IMAGEBUILDER_FORMAT_BUILDER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"

namespace d88build {

/// The 32-byte FDI header's eight fields, then padding to `headerSize`, then `data`.
struct FdiFile {
  std::uint32_t reserved = 0;
  std::uint32_t driveType = 0x90;
  std::uint32_t headerSize = 4096;
  std::uint32_t dataSize = 0;  ///< 0: the size of `data`
  std::uint32_t sectorSize = 1024;
  std::uint32_t sectors = 8;
  std::uint32_t heads = 2;
  std::uint32_t cylinders = 77;
  Bytes data;
};

/// The bytes of an FDI file; a header size below 32 still writes the 32 bytes of fields.
Bytes fdiFile(const FdiFile& file);

/// One NFD sector description. r0 uses the first eleven fields; r1 adds the retry count and has
/// `data` for each read, the first one the sector's own.
struct NfdSector {
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  std::uint8_t n = 3;
  std::uint8_t mfm = 1;
  std::uint8_t ddam = 0;
  std::uint8_t status = 0;
  std::uint8_t st0 = 0;
  std::uint8_t st1 = 0;
  std::uint8_t st2 = 0;
  std::uint8_t pda = 0x90;
  std::uint8_t retry = 0;    ///< r1 only
  std::vector<Bytes> reads;  ///< the data of each read, in file order (r0: only the first)
};

/// An NFD r1 special-read record and its data (for each read).
struct NfdSpecialRead {
  std::uint8_t command = 0;
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  std::uint8_t n = 3;
  std::uint8_t status = 0;
  std::uint8_t retry = 0;
  std::uint32_t dataLength = 0;
  std::vector<Bytes> reads;
};

/// An NFD r0 file: the table holds each track's sectors in its row from entry 0, the other
/// entries with C = 0xFF; the data follows the header in table order.
struct NfdR0File {
  std::string signature = std::string("T98FDDIMAGE.R0\0", 15);
  std::string comment;
  std::uint32_t headerSize = 68112;
  std::uint8_t protect = 0;
  std::uint8_t heads = 2;
  std::map<int, std::vector<NfdSector>> tracks;  ///< track index (0 to 162) to its sectors
};

/// The bytes of an NFD r0 file.
Bytes nfdR0File(const NfdR0File& file);

/// One NFD r1 track: its sectors and special reads.
struct NfdR1Track {
  std::vector<NfdSector> sectors;
  std::vector<NfdSpecialRead> specials;
};

/// An NFD r1 file: the track descriptions from offset 960 in index order, the header size just
/// after them unless given; the data after the header, track by track.
struct NfdR1File {
  std::string comment;
  std::uint32_t headerSize = 0;  ///< 0: where the descriptions end
  std::uint8_t protect = 0;
  std::uint8_t heads = 2;
  std::map<int, NfdR1Track> tracks;
  std::map<int, std::uint32_t> trackPositions;  ///< overrides of the position table
};

/// The bytes of an NFD r1 file.
Bytes nfdR1File(const NfdR1File& file);

/// One IMD sector: its R (and C and H, for the maps), the record type and what follows it (the
/// whole data, one byte for a compressed type, nothing for type 0).
struct ImdSector {
  std::uint8_t r = 1;
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t type = 1;
  Bytes data;
};

/// One IMD track; the maps are written when asked for.
struct ImdTrackSpec {
  std::uint8_t mode = 5;
  std::uint8_t cylinder = 0;
  std::uint8_t head = 0;  ///< written with the map flags added
  std::uint8_t sizeCode = 1;
  bool cylinderMap = false;
  bool headMap = false;
  std::vector<ImdSector> sectors;
};

/// An IMD file: the signature line and CR LF, the comment, 0x1A, the tracks.
struct ImdFile {
  std::string line = "IMD 1.18: 01/01/2000 00:00:00";
  std::string comment;
  std::vector<ImdTrackSpec> tracks;
};

/// The bytes of an IMD file.
Bytes imdFile(const ImdFile& file);

}  // namespace d88build

#endif  // IMAGEBUILDER_FORMAT_BUILDER_H
