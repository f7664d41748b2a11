// SPDX-License-Identifier: MIT
// SectorBytes: a sector's data in a disk model, held as bytes of its own or seen where they lie.
//
// A conversion reads a file into a model and lays the model out as another file at once, while
// the file it read is still held whole. Copying every sector's data into a vector of its own on
// the way (1,232 of them on a 2HD disk) costs an allocation each and a second megabyte of memory,
// whose page faults were most of a conversion's time. A model made for such a step lets each
// sector see its bytes in the file instead; a model that is kept (or changed) holds copies.
//
// The interface is the part of std::vector<std::uint8_t> the models are built and read with, so
// that code which fills a sector's data or reads it need not know which kind it holds. Any
// access that may change the bytes first makes them the object's own, so a seen file is never
// written through it.
#ifndef DISKIMAGE_SECTOR_BYTES_H
#define DISKIMAGE_SECTOR_BYTES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace d88 {

/// A sector's bytes: held as its own, or seen where they lie. Copies of a seen object see the
/// same bytes; every access that may write, and every assign, resize or append, leaves the object
/// holding bytes of its own and the bytes it saw untouched.
class SectorBytes {
 public:
  using value_type = std::uint8_t;
  using size_type = std::size_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;
  using reference = std::uint8_t&;
  using const_reference = const std::uint8_t&;

  /// No bytes.
  SectorBytes() = default;
  /// Bytes of its own: those of `bytes`. Not explicit, so that a vector is assigned to a
  /// sector's data as it was when the data was one.
  SectorBytes(std::vector<std::uint8_t> bytes) : own_(std::move(bytes)) {}
  /// Bytes of its own: the list's.
  SectorBytes(std::initializer_list<std::uint8_t> bytes) : own_(bytes) {}
  /// `count` bytes of its own, each `value`.
  SectorBytes(std::size_t count, std::uint8_t value) : own_(count, value) {}

  /// The `size` bytes at `data`, not copied: they must stay as they are, where they are, for as
  /// long as this object or a copy of it sees them (until one is changed, which copies them).
  static SectorBytes seeing(const std::uint8_t* data, std::size_t size);

  /// True while the bytes are seen where they lie rather than held.
  bool seen() const { return seen_ != nullptr; }
  /// The bytes copied into the object's own storage, where they were only seen; no change
  /// otherwise.
  void own();

  /// As std::vector's; the const ones leave seen bytes seen.
  std::size_t size() const { return seen_ != nullptr ? seenSize_ : own_.size(); }
  bool empty() const { return size() == 0; }
  const std::uint8_t* data() const { return seen_ != nullptr ? seen_ : own_.data(); }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
  /// Access that may write: the bytes are made the object's own first.
  std::uint8_t* data() {
    own();
    return own_.data();
  }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + size(); }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }

  /// As std::vector's: each leaves the object holding bytes of its own.
  template <typename Iterator, typename = std::enable_if_t<!std::is_integral<Iterator>::value>>
  void assign(Iterator first, Iterator last) {
    seen_ = nullptr;
    seenSize_ = 0;
    own_.assign(first, last);
  }
  void assign(std::size_t count, std::uint8_t value);
  void resize(std::size_t count);
  void resize(std::size_t count, std::uint8_t value);
  void clear();
  void push_back(std::uint8_t value);

  /// The bytes as a vector of their own.
  std::vector<std::uint8_t> toVector() const { return std::vector<std::uint8_t>(begin(), end()); }

  /// Equal when the bytes are, however each holds them.
  friend bool operator==(const SectorBytes& a, const SectorBytes& b) { return a.equals(b); }
  friend bool operator!=(const SectorBytes& a, const SectorBytes& b) { return !a.equals(b); }

 private:
  bool equals(const SectorBytes& other) const;

  std::vector<std::uint8_t> own_;
  const std::uint8_t* seen_ = nullptr;  // not null while the bytes are seen, not held
  std::size_t seenSize_ = 0;
};

}  // namespace d88

#endif  // DISKIMAGE_SECTOR_BYTES_H
