// SPDX-License-Identifier: MIT
// Fuzzes the writers' edits: the input is a D88 file, and its last bytes choose what to do to it
// (which image, a file to put with its name and size, whether to replace, a slot to remove, a new
// name). Each edit either refuses, and then nothing is written, or gives bytes that differ from
// the input only in the directory's sectors and the sectors of the runs it wrote; and the file
// put reads back whole from the result, as do the files the edit did not touch, but for the bytes
// a file's run reads from the directory's sectors: those change with the directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/runs/disk_edit.h"
#include "filesystem/runs/file_put.h"
#include "filesystem/runs/file_remove.h"
#include "filesystem/runs/file_rename.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Where a run's bytes lie in the file: each piece's offset and length.
using Pieces = std::vector<std::pair<std::size_t, std::size_t>>;

// The `size` bytes of the run from `position` in `image`, read sector by sector as a reader finds
// them, and (when `pieces` is given) where in the file each sector's part of them lies; false when
// one can't be read whole.
bool readRun(const d88::MemoryImage& image, std::int32_t position, std::int32_t size,
             std::vector<std::uint8_t>* out, Pieces* pieces = nullptr) {
  out->clear();
  if (pieces != nullptr) {
    pieces->clear();
  }
  for (std::int32_t done = 0; done < size; done += 256, ++position) {
    const std::int32_t track = position / 16;
    const d88::ImageResult<d88::SectorData> sector =
        image.sector(track, track / 2, track % 2, position % 16 + 1, 1);
    if (!sector.ok() || sector.value.size < 256) {
      return false;
    }
    const std::int32_t part = size - done < 256 ? size - done : 256;
    out->insert(out->end(), sector.value.data, sector.value.data + part);
    if (pieces != nullptr) {
      pieces->emplace_back(static_cast<std::size_t>(sector.value.data - image.bytes().data()),
                           static_cast<std::size_t>(part));
    }
  }
  return true;
}

// What the input asks for, taken from its last bytes.
struct Plan {
  std::uint8_t image = 0;
  std::uint8_t operation = 0;  // 0 put, 1 put -r, 2 put -k, 3 remove, 4 rename
  std::uint8_t slot = 0;
  std::uint16_t size = 0;
  std::string name;
};

Plan planOf(const std::uint8_t* data, std::size_t size) {
  Plan plan;
  if (size < 8) {
    return plan;
  }
  const std::uint8_t* tail = data + size - 8;
  plan.image = tail[0] % 3;
  plan.operation = tail[1] % 5;
  plan.slot = tail[2];
  plan.size = static_cast<std::uint16_t>(tail[3] | (tail[4] << 8));
  const std::size_t length = 1 + tail[5] % 17;  // up to 17: a name one byte too long too
  for (std::size_t k = 0; k < length; ++k) {
    plan.name += static_cast<char>('A' + (tail[6] + k * tail[7]) % 26);
  }
  return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Plan plan = planOf(data, size);
  d88::ImageResult<d88::MemoryImage> held =
      d88::MemoryImage::fromBytes(std::vector<std::uint8_t>(data, data + size), plan.image);
  if (!held.ok()) {
    return 0;
  }
  const d88::MemoryImage& image = held.value;
  static DiskEdit edit;
  if (!DiskEdit::load(image, &edit).ok()) {
    return 0;
  }
  // What the files hold before the edit, and where they read it from, to be read back after it.
  struct Before {
    bool readable = false;
    std::int32_t start = 0;
    std::int32_t size = 0;
    std::vector<std::uint8_t> bytes;
    Pieces pieces;
  };
  std::vector<Before> before(static_cast<std::size_t>(edit.used()));
  for (std::int32_t s = 0; s < edit.used(); ++s) {
    Before& file = before[static_cast<std::size_t>(s)];
    file.start = edit.startTrack(s) * 16 + edit.startSector(s) - 1;
    file.size = edit.size(s);
    file.readable = edit.startSector(s) >= 1 && edit.startSector(s) <= 16 &&
                    readRun(image, file.start, file.size, &file.bytes, &file.pieces);
  }
  std::vector<std::uint8_t> contents(plan.size);
  for (std::size_t k = 0; k < contents.size(); ++k) {
    contents[k] = static_cast<std::uint8_t>(k * 131 + plan.size);
  }
  std::vector<Placement> placed;
  std::int32_t touched = -1;  // the slot whose file the edit changes
  EditRefusal refusal;
  if (plan.operation <= 2) {
    PutFile file;
    file.name = plan.name;
    file.data = contents.data();
    file.size = plan.size;
    file.year = 2000;
    file.month = 2;
    file.day = 29;
    PutOptions options;
    options.replace = plan.operation == 1;
    options.keep = plan.operation == 2;
    refusal = putFiles(&edit, {file}, options, &placed);
    if (refusal.ok() && placed[0].how != Placement::How::kKept) {
      touched = placed[0].slot;  // a kept file is one the edit did not touch
    }
  } else if (plan.operation == 3) {
    bool remove[128] = {};
    remove[plan.slot % 128] = true;
    removeFiles(&edit, remove);
  } else if (edit.used() > 0) {
    refusal = renameFile(&edit, plan.slot % edit.used(), plan.name);
  }
  if (!refusal.ok()) {
    return 0;  // refused: nothing is written
  }
  const std::vector<std::uint8_t> after = edit.bytes();
  check(after.size() == size, "the file keeps its size");

  // Which bytes the edit may change: the directory's sectors and the runs written.
  std::vector<bool> mayChange(size, false);
  std::vector<bool> inDirectory(size, false);
  auto allow = [&](std::int32_t position) {
    const std::int32_t track = position / 16;
    const d88::ImageResult<d88::SectorData> sector =
        image.sector(track, track / 2, track % 2, position % 16 + 1, 1);
    check(sector.ok() && sector.value.size == 256, "a written sector is a whole record");
    const std::size_t at = static_cast<std::size_t>(sector.value.data - image.bytes().data());
    for (std::size_t k = at; k < at + 256; ++k) {
      mayChange[k] = true;
    }
  };
  for (std::int32_t r = 0; r < 16; ++r) {
    allow(16 + r);
  }
  inDirectory = mayChange;
  for (const Placement& place : placed) {
    if (place.how != Placement::How::kKept) {
      for (std::int32_t k = 0; k < place.sectors; ++k) {
        check(place.track >= 2, "no file is put into tracks 0 and 1");
        allow(place.track * 16 + place.sector - 1 + k);
      }
    }
  }
  for (std::size_t k = 0; k < size; ++k) {
    check(mayChange[k] || after[k] == data[k], "a byte no edit names is unchanged");
  }

  d88::ImageResult<d88::MemoryImage> written = d88::MemoryImage::fromBytes(after, plan.image);
  check(written.ok(), "the result is an image");
  std::vector<std::uint8_t> back;
  for (const Placement& place : placed) {
    if (place.how != Placement::How::kKept) {
      check(readRun(written.value, place.track * 16 + place.sector - 1, plan.size, &back) &&
                back == contents,
            "the file put reads back whole");
    }
  }
  // The files the edit did not touch still read as they did (a removal or a rename moves or
  // renames entries, but never changes a run). Only the bytes a file reads from the directory's
  // sectors (its run covers track 1) are left out: they change whenever the directory does. A
  // run written never covers another file's sectors (they are not free, and a replacement is
  // written in place only when no other run shares its sectors), so those are compared.
  if (plan.operation <= 2) {
    for (std::int32_t s = 0; s < static_cast<std::int32_t>(before.size()); ++s) {
      const Before& file = before[static_cast<std::size_t>(s)];
      if (s == touched || !file.readable) {
        continue;
      }
      // No record's header changes, so the run reads whole again.
      check(
          readRun(written.value, file.start, file.size, &back) && back.size() == file.bytes.size(),
          "another file reads whole as it did");
      std::size_t k = 0;
      for (const auto& [at, length] : file.pieces) {
        for (std::size_t b = 0; b < length; ++b, ++k) {
          check(inDirectory[at + b] || back[k] == file.bytes[k], "another file reads as it did");
        }
      }
    }
  }
  return 0;
}
