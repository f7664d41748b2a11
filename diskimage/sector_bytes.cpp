// SPDX-License-Identifier: MIT
#include "diskimage/sector_bytes.h"

#include <cstring>

namespace d88 {

SectorBytes SectorBytes::seeing(const std::uint8_t* data, std::size_t size) {
  SectorBytes bytes;
  // No bytes need no place: an empty object holds its own, so that data() is never a pointer
  // into a file that may have gone.
  if (size > 0) {
    bytes.seen_ = data;
    bytes.seenSize_ = size;
  }
  return bytes;
}

void SectorBytes::own() {
  if (seen_ != nullptr) {
    own_.assign(seen_, seen_ + seenSize_);
    seen_ = nullptr;
    seenSize_ = 0;
  }
}

void SectorBytes::assign(std::size_t count, std::uint8_t value) {
  seen_ = nullptr;
  seenSize_ = 0;
  own_.assign(count, value);
}

void SectorBytes::resize(std::size_t count) {
  own();
  own_.resize(count);
}

void SectorBytes::resize(std::size_t count, std::uint8_t value) {
  own();
  own_.resize(count, value);
}

void SectorBytes::clear() {
  seen_ = nullptr;
  seenSize_ = 0;
  own_.clear();
}

void SectorBytes::push_back(std::uint8_t value) {
  own();
  own_.push_back(value);
}

bool SectorBytes::equals(const SectorBytes& other) const {
  return size() == other.size() && (size() == 0 || std::memcmp(data(), other.data(), size()) == 0);
}

}  // namespace d88
