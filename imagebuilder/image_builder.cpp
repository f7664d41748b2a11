// SPDX-License-Identifier: MIT
#include "imagebuilder/image_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "diskimage/d88_format.h"

namespace d88build {

namespace {

using d88::ImageHeader;
using d88::SectorHeader;

// The layout comes from the reader's own definition of it; the builder's test checks the bytes
// at literal offsets, so a wrong constant there can't hide behind both sides agreeing.
constexpr std::size_t kHeaderSize = ImageHeader::kSize;
constexpr int kSectorsPerTrack = 16;
constexpr int kSectorBytes = 256;

std::size_t pos(std::int32_t offset) {
  return static_cast<std::size_t>(offset);
}

void putLe16(Bytes& out, std::size_t offset, std::uint16_t value) {
  d88::writeLe16(out.data() + offset, value);
}

void putLe32(Bytes& out, std::size_t offset, std::uint32_t value) {
  d88::writeLe32(out.data() + offset, value);
}

}  // namespace

Bytes sectorRecord(const Sector& sector) {
  Bytes out(pos(SectorHeader::kSize) + sector.data.size(), 0);
  out[pos(SectorHeader::kCylinderOffset)] = sector.c;
  out[pos(SectorHeader::kHeadOffset)] = sector.h;
  out[pos(SectorHeader::kSectorOffset)] = sector.r;
  out[pos(SectorHeader::kSizeCodeOffset)] = sector.n;
  putLe16(out, pos(SectorHeader::kSectorCountOffset), sector.count);
  out[pos(SectorHeader::kDensityOffset)] = sector.density;
  out[pos(SectorHeader::kDeletedOffset)] = sector.deleted;
  out[pos(SectorHeader::kStatusOffset)] = sector.status;
  putLe16(out, pos(SectorHeader::kDataSizeOffset),
          sector.dataSize ? *sector.dataSize : static_cast<std::uint16_t>(sector.data.size()));
  std::copy(sector.data.begin(), sector.data.end(), out.begin() + SectorHeader::kSize);
  return out;
}

std::vector<Sector> standardTrack(int track, int fill, int first, int last) {
  std::vector<Sector> sectors;
  for (int r = first; r <= last; ++r) {
    Sector s;
    s.c = static_cast<std::uint8_t>(track / 2);
    s.h = static_cast<std::uint8_t>(track % 2);
    s.r = static_cast<std::uint8_t>(r);
    s.count = static_cast<std::uint16_t>(last - first + 1);
    s.data.assign(kSectorBytes, fill < 0 ? 0 : static_cast<std::uint8_t>(fill + r));
    sectors.push_back(s);
  }
  return sectors;
}

ImageBuilder& ImageBuilder::name(const std::string& raw) {
  name_ = raw.substr(0, pos(ImageHeader::kNameLength) + 1);
  return *this;
}

ImageBuilder& ImageBuilder::mediaType(std::uint8_t type) {
  mediaType_ = type;
  return *this;
}

ImageBuilder& ImageBuilder::writeProtected(bool on) {
  writeProtected_ = on;
  return *this;
}

ImageBuilder& ImageBuilder::sizeField(std::uint32_t size) {
  sizeField_ = size;
  return *this;
}

ImageBuilder& ImageBuilder::track(int index, const std::vector<Sector>& sectors) {
  Bytes bytes;
  for (const Sector& s : sectors) {
    const Bytes record = sectorRecord(s);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return rawTrack(index, bytes);
}

ImageBuilder& ImageBuilder::rawTrack(int index, const Bytes& bytes) {
  offsets_[index] = static_cast<std::uint32_t>(kHeaderSize + body_.size());
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

ImageBuilder& ImageBuilder::trackOffset(int index, std::uint32_t offset) {
  offsetOverrides_[index] = offset;
  return *this;
}

ImageBuilder& ImageBuilder::headerByte(int offset, std::uint8_t value) {
  headerBytes_[offset] = value;
  return *this;
}

Bytes ImageBuilder::build() const {
  Bytes out(kHeaderSize, 0);
  for (std::size_t i = 0; i < name_.size(); ++i) {
    out[pos(ImageHeader::kNameOffset) + i] = static_cast<std::uint8_t>(name_[i]);
  }
  out[pos(ImageHeader::kWriteProtectOffset)] = writeProtected_ ? ImageHeader::kWriteProtected : 0;
  out[pos(ImageHeader::kMediaTypeOffset)] = mediaType_;
  putLe32(out, pos(ImageHeader::kImageSizeOffset),
          sizeField_ ? *sizeField_ : static_cast<std::uint32_t>(kHeaderSize + body_.size()));
  std::map<int, std::uint32_t> table = offsets_;
  for (const auto& [index, offset] : offsetOverrides_) {
    table[index] = offset;
  }
  for (const auto& [index, offset] : table) {
    if (index >= 0 && index < ImageHeader::kTrackCount) {
      putLe32(out, pos(ImageHeader::kTrackTableOffset) + 4 * static_cast<std::size_t>(index),
              offset);
    }
  }
  for (const auto& [offset, value] : headerBytes_) {
    out[static_cast<std::size_t>(offset)] = value;
  }
  out.insert(out.end(), body_.begin(), body_.end());
  return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

DirectoryEntry entryAt(const std::string& name, int track, int sector, int size) {
  DirectoryEntry e;
  e.name = name;
  e.track = static_cast<std::uint8_t>(track);
  e.sector = static_cast<std::uint8_t>(sector);
  e.size = static_cast<std::uint16_t>(size);
  return e;
}

Bytes entryBytes(const DirectoryEntry& entry) {
  Bytes out(32, 0x20);
  out[0] = entry.mode;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i < entry.name.size()) {
      out[1 + i] = static_cast<std::uint8_t>(entry.name[i]);
    } else {
      out[1 + i] = i == entry.name.size() ? 0x0D : 0x20;
    }
  }
  putLe16(out, 20, entry.size);
  out[26] = entry.date[0];
  out[27] = entry.date[1];
  out[28] = entry.date[2];
  out[30] = entry.track;
  out[31] = entry.sector;
  return out;
}

DiskBuilder::DiskBuilder(int tracks)
    : tracks_(tracks),
      sectors_(static_cast<std::size_t>(tracks * kSectorsPerTrack), Bytes(kSectorBytes, 0)) {}

DiskBuilder& DiskBuilder::writeRun(int track, int sector, const Bytes& data) {
  std::size_t at = static_cast<std::size_t>(track * kSectorsPerTrack + sector - 1);
  for (std::size_t done = 0; done < data.size(); done += kSectorBytes, ++at) {
    Bytes& target = sectors_.at(at);
    for (std::size_t i = 0; i < kSectorBytes && done + i < data.size(); ++i) {
      target[i] = data[done + i];
    }
  }
  return *this;
}

DiskBuilder& DiskBuilder::entry(int index, const DirectoryEntry& e) {
  Bytes bytes = entryBytes(e);
  const int at = 32 * index;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int pos = at + static_cast<int>(i);
    sectors_.at(static_cast<std::size_t>(
        kSectorsPerTrack + pos / kSectorBytes))[static_cast<std::size_t>(pos % kSectorBytes)] =
        bytes[i];
  }
  return *this;
}

DirectoryEntry DiskBuilder::addFile(const std::string& name, const Bytes& data) {
  DirectoryEntry e;
  e.name = name;
  e.size = static_cast<std::uint16_t>(data.size());
  e.track = static_cast<std::uint8_t>(nextTrack_);
  e.sector = static_cast<std::uint8_t>(nextSector_);
  writeRun(nextTrack_, nextSector_, data);
  const int used = static_cast<int>((data.size() + kSectorBytes - 1) / kSectorBytes);
  const int next = nextTrack_ * kSectorsPerTrack + nextSector_ - 1 + (used == 0 ? 1 : used);
  nextTrack_ = next / kSectorsPerTrack;
  nextSector_ = next % kSectorsPerTrack + 1;
  entry(nextEntry_++, e);
  return e;
}

DiskBuilder& DiskBuilder::dropSector(int track, int sector) {
  lengths_[track * kSectorsPerTrack + sector - 1] = -1;
  return *this;
}

DiskBuilder& DiskBuilder::shortenSector(int track, int sector, int bytes) {
  lengths_[track * kSectorsPerTrack + sector - 1] = bytes;
  return *this;
}

DiskBuilder& DiskBuilder::gapBefore(int track, int bytes) {
  gaps_[track] = bytes;
  return *this;
}

ImageBuilder DiskBuilder::image() const {
  ImageBuilder image;
  image.name("D88EXTRACT");
  for (int t = 0; t < tracks_; ++t) {
    auto gap = gaps_.find(t);
    if (gap != gaps_.end()) {
      image.rawTrack(-1, Bytes(static_cast<std::size_t>(gap->second), 0xE5));
    }
    std::vector<Sector> sectors;
    for (const Sector& s : standardTrack(t)) {
      const int index = t * kSectorsPerTrack + s.r - 1;
      auto length = lengths_.find(index);
      if (length != lengths_.end() && length->second < 0) {
        continue;
      }
      Sector copy = s;
      copy.data = sectors_[static_cast<std::size_t>(index)];
      if (length != lengths_.end()) {
        copy.data.resize(static_cast<std::size_t>(length->second));
      }
      sectors.push_back(copy);
    }
    // A track with a sector left out says so, as an image of such a disk does.
    for (Sector& s : sectors) {
      s.count = static_cast<std::uint16_t>(sectors.size());
    }
    image.track(t, sectors);
  }
  return image;
}

long DiskBuilder::dataOffset(int track, int sector) const {
  // The same layout as image(): tracks in index order, each after its gap, records in sector
  // order, each a 16-byte header and its data.
  long at = static_cast<long>(kHeaderSize);
  for (int t = 0; t < tracks_; ++t) {
    auto gap = gaps_.find(t);
    if (gap != gaps_.end()) {
      at += gap->second;
    }
    for (int r = 1; r <= kSectorsPerTrack; ++r) {
      auto length = lengths_.find(t * kSectorsPerTrack + r - 1);
      const int bytes = length == lengths_.end() ? kSectorBytes : length->second;
      if (t == track && r == sector) {
        return bytes < 0 ? -1 : at + SectorHeader::kSize;
      }
      if (bytes >= 0) {
        at += SectorHeader::kSize + bytes;
      }
    }
  }
  return -1;
}

// The variables that name the temporary directory, in the order the system asks them.
#ifdef _WIN32
const char* const kTemporaryVariables[] = {"TEMP", "TMP"};
#else
const char* const kTemporaryVariables[] = {"TMPDIR"};
#endif

std::string temporaryDirectory() {
  for (const char* variable : kTemporaryVariables) {
    const char* dir = std::getenv(variable);
    if (dir != nullptr && *dir != 0) {
      return dir;
    }
  }
  return "/tmp";
}

TempFile::TempFile(const Bytes& bytes) {
  std::string pattern = temporaryDirectory() + "/d88-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  if (fd >= 0) {
    close(fd);
    path_ = name.data();
    writeFile(path_, bytes);
  }
}

TempFile::~TempFile() {
  if (!path_.empty()) {
    std::remove(path_.c_str());
  }
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  // An empty vector's data() may be null, which fwrite must not be given even for 0 bytes.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

Bytes pattern(std::size_t size, int seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) {
    b[i] =
        static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 31 + i / 256) & 0xFF);
  }
  return b;
}

}  // namespace d88build
