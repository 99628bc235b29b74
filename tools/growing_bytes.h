// Memory for bytes that grows as they come, never filled first: the system
// hands out a page when it is first written, so a buffer sized for the
// worst case costs what is written in it. A large one grows by realloc,
// which moves its pages instead of copying them, so that a row of a hundred
// megabytes is never held twice while its buffer grows.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace kestrel::csv {

class GrowingBytes {
 public:
  char* data() const { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  /// Makes the capacity at least capacity, keeping the bytes there are.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
      return;
    }
    char* const grown = static_cast<char*>(std::realloc(data_.get(), capacity));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    (void)data_.release();  // realloc let it go, or it is grown
    data_.reset(grown);
    capacity_ = capacity;
  }

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t capacity_ = 0;
};

}  // namespace kestrel::csv
