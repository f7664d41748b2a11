// SPDX-License-Identifier: MIT
// An allocator that leaves a vector's new elements as they come from the heap.
//
// A std::vector<std::uint8_t> sized for bytes about to be read clears them all first, only for the
// read to overwrite every one: for a disk's megabyte of sectors that clearing is as much work as
// the reading. A vector with this allocator default-initialises the elements resize() adds, which
// for bytes does nothing, so the read is the only pass over them. Only for buffers whose every
// byte is written before it is read: a byte never written holds whatever the heap left there.
#ifndef DISKIMAGE_DEFAULT_INIT_ALLOCATOR_H
#define DISKIMAGE_DEFAULT_INIT_ALLOCATOR_H

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace d88 {

/// std::allocator<T> in all but construct() without arguments, which default-initialises (so a
/// byte is left unset) where std::allocator value-initialises (clears it). Copies, moves and
/// construct() with arguments are std::allocator's, and two of them always compare equal.
template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  using value_type = T;

  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };

  DefaultInitAllocator() noexcept = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>& other) noexcept : std::allocator<T>(other) {}

  /// Default-initialises the element at `p`: for bytes, leaves them as they are.
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  /// Constructs the element at `p` from `args`, as std::allocator does.
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

/// Bytes whose resize() leaves the added bytes unset, for buffers a read then fills whole.
using UnclearedBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

}  // namespace d88

#endif  // DISKIMAGE_DEFAULT_INIT_ALLOCATOR_H
