// SPDX-License-Identifier: MIT
#include "imagebuilder/format_builder.h"

#include <algorithm>

#include "diskimage/d88_format.h"

namespace d88build {

namespace {

void putLe16(Bytes& out, std::size_t offset, std::uint32_t value) {
  d88::writeLe16(out.data() + offset, static_cast<std::uint16_t>(value));
}

void putLe32(Bytes& out, std::size_t offset, std::uint32_t value) {
  d88::writeLe32(out.data() + offset, value);
}

void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The 288 bytes both NFD revisions begin with.
Bytes nfdCommon(const std::string& signature, const std::string& comment, std::uint32_t headerSize,
                std::uint8_t protect, std::uint8_t heads) {
  Bytes out(288, 0);
  std::copy_n(signature.begin(), std::min<std::size_t>(signature.size(), 16), out.begin());
  std::copy_n(comment.begin(), std::min<std::size_t>(comment.size(), 256), out.begin() + 16);
  putLe32(out, 272, headerSize);
  out[276] = protect;
  out[277] = heads;
  return out;
}

}  // namespace

Bytes fdiFile(const FdiFile& file) {
  Bytes out(std::max<std::size_t>(file.headerSize, 32), 0);
  putLe32(out, 0, file.reserved);
  putLe32(out, 4, file.driveType);
  putLe32(out, 8, file.headerSize);
  putLe32(out, 12,
          file.dataSize != 0 ? file.dataSize : static_cast<std::uint32_t>(file.data.size()));
  putLe32(out, 16, file.sectorSize);
  putLe32(out, 20, file.sectors);
  putLe32(out, 24, file.heads);
  putLe32(out, 28, file.cylinders);
  append(out, file.data);
  return out;
}

Bytes nfdR0File(const NfdR0File& file) {
  Bytes out = nfdCommon(file.signature, file.comment, file.headerSize, file.protect, file.heads);
  out.resize(68112, 0);
  for (int t = 0; t < 163; ++t) {
    for (int s = 0; s < 26; ++s) {
      out[288 + static_cast<std::size_t>((t * 26 + s) * 16)] = 0xFF;
    }
  }
  for (const auto& [t, sectors] : file.tracks) {
    for (std::size_t s = 0; s < sectors.size() && s < 26; ++s) {
      const NfdSector& e = sectors[s];
      const std::size_t at = 288 + (static_cast<std::size_t>(t) * 26 + s) * 16;
      const std::uint8_t fields[11] = {e.c,      e.h,   e.r,   e.n,   e.mfm, e.ddam,
                                       e.status, e.st0, e.st1, e.st2, e.pda};
      std::copy_n(fields, 11, out.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  out.resize(std::max<std::size_t>(out.size(), file.headerSize), 0);
  for (const auto& entry : file.tracks) {
    for (const NfdSector& e : entry.second) {
      if (!e.reads.empty()) {
        append(out, e.reads[0]);
      }
    }
  }
  return out;
}

Bytes nfdR1File(const NfdR1File& file) {
  Bytes descriptions;
  std::map<int, std::uint32_t> positions;
  for (const auto& [t, track] : file.tracks) {
    positions[t] = static_cast<std::uint32_t>(960 + descriptions.size());
    Bytes head(16, 0);
    putLe16(head, 0, static_cast<std::uint32_t>(track.sectors.size()));
    putLe16(head, 2, static_cast<std::uint32_t>(track.specials.size()));
    append(descriptions, head);
    for (const NfdSector& e : track.sectors) {
      const Bytes entry = {e.c,   e.h,   e.r,     e.n,   e.mfm, e.ddam, e.status, e.st0,
                           e.st1, e.st2, e.retry, e.pda, 0,     0,      0,        0};
      append(descriptions, entry);
    }
    for (const NfdSpecialRead& d : track.specials) {
      Bytes entry = {d.command, d.c,     d.h, d.r, d.n, d.status, 0,    0,
                     0,         d.retry, 0,   0,   0,   0,        0x90, 0};
      putLe32(entry, 10, d.dataLength);
      append(descriptions, entry);
    }
  }
  for (const auto& [t, position] : file.trackPositions) {
    positions[t] = position;
  }
  const std::uint32_t headerSize = file.headerSize != 0
                                       ? file.headerSize
                                       : static_cast<std::uint32_t>(960 + descriptions.size());
  Bytes out = nfdCommon(std::string("T98FDDIMAGE.R1\0", 15), file.comment, headerSize, file.protect,
                        file.heads);
  out.resize(960, 0);
  for (const auto& [t, position] : positions) {
    putLe32(out, 288 + static_cast<std::size_t>(t) * 4, position);
  }
  append(out, descriptions);
  out.resize(std::max<std::size_t>(out.size(), headerSize), 0);
  for (const auto& entry : file.tracks) {
    for (const NfdSector& e : entry.second.sectors) {
      for (const Bytes& read : e.reads) {
        append(out, read);
      }
    }
    for (const NfdSpecialRead& d : entry.second.specials) {
      for (const Bytes& read : d.reads) {
        append(out, read);
      }
    }
  }
  return out;
}

Bytes imdFile(const ImdFile& file) {
  Bytes out(file.line.begin(), file.line.end());
  out.push_back('\r');
  out.push_back('\n');
  out.insert(out.end(), file.comment.begin(), file.comment.end());
  out.push_back(0x1A);
  for (const ImdTrackSpec& track : file.tracks) {
    out.push_back(track.mode);
    out.push_back(track.cylinder);
    out.push_back(static_cast<std::uint8_t>(track.head | (track.cylinderMap ? 0x80 : 0) |
                                            (track.headMap ? 0x40 : 0)));
    out.push_back(static_cast<std::uint8_t>(track.sectors.size()));
    out.push_back(track.sizeCode);
    for (const ImdSector& s : track.sectors) {
      out.push_back(s.r);
    }
    if (track.cylinderMap) {
      for (const ImdSector& s : track.sectors) {
        out.push_back(s.c);
      }
    }
    if (track.headMap) {
      for (const ImdSector& s : track.sectors) {
        out.push_back(s.h);
      }
    }
    for (const ImdSector& s : track.sectors) {
      out.push_back(s.type);
      append(out, s.data);
    }
  }
  return out;
}

}  // namespace d88build
