// A growable array in host memory for trivially copyable records: storage, count, capacity. Growth
// can fail (the host's memory is exhausted); the array then stays as it was and `append` says so.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "host/string.h"

namespace host {

template <class T>
class Array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Array() noexcept = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  ~Array() { deallocate(data_); }

  // Appends a copy of `value`, growing the storage when it is full. False when it cannot grow.
  bool append(const T& value) noexcept {
    if (count_ == capacity_ && !grow()) return false;
    data_[count_++] = value;
    return true;
  }
  // Sets the count to 0; the storage stays allocated for the next fill.
  void clear() noexcept { count_ = 0; }

  std::size_t size() const noexcept { return count_; }
  std::size_t capacity() const noexcept { return capacity_; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + count_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + count_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }

 private:
  bool grow() noexcept {
    const std::size_t wanted = capacity_ == 0 ? 4 : capacity_ * 2;
    T* bigger = static_cast<T*>(allocate(wanted * sizeof(T)));
    if (bigger == nullptr) return false;
    if (count_ > 0) std::memcpy(static_cast<void*>(bigger), data_, count_ * sizeof(T));
    deallocate(data_);
    data_ = bigger;
    capacity_ = wanted;
    return true;
  }

  T* data_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace host
