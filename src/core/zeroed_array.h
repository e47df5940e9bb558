// A large array that starts as zero without being written: the memory comes
// zero-filled from the system (calloc hands out large blocks as fresh pages it
// does not write), so a page is first touched when it is first used, not when
// the array is made. For surfaces and tables of megabytes, touching every
// fresh page is the dear part of making them, and the parts never used (the
// frame surface's spare rows, a full-screen surface while the game plays in a
// window, the unused end of the message history) then cost nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/zeroed_pages.h"

namespace orv {

template <typename T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "an array of plain values, for which all-zero bytes are the zero value");

 public:
  ZeroedArray() = default;
  // count zero elements; throws std::bad_alloc when the memory is not there.
  explicit ZeroedArray(size_t count) {
    if (count == 0) return;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    items_ = static_cast<T*>(Large(count) ? AllocZeroedPages(count * sizeof(T)) : std::calloc(count, sizeof(T)));
    if (!items_) throw std::bad_alloc();
    count_ = count;
  }
  ~ZeroedArray() { Free(); }
  ZeroedArray(ZeroedArray&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    if (this != &other) {
      Free();
      items_ = std::exchange(other.items_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;

  T* data() { return items_; }
  const T* data() const { return items_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }

 private:
  static bool Large(size_t count) { return count * sizeof(T) >= kZeroedPagesMinBytes; }
  void Free() {
    if (Large(count_))
      FreeZeroedPages(items_, count_ * sizeof(T));
    else
      std::free(items_);
  }

  T* items_ = nullptr;
  size_t count_ = 0;
};

}  // namespace orv
