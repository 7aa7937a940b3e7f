// A row of at most `capacity` values (fixed when it is made) that lives on the
// stack while it fits in `Inline` entries and on the heap only beyond that:
// short working rows of a hot call (a label's characters, the bonds around an
// atom) then allocate nothing. It never grows past its capacity; the caller
// sizes it for the most it will push.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tarvex {

template <class T, std::size_t Inline>
class ShortRow {
 public:
  explicit ShortRow(std::size_t capacity) {
    if (capacity > Inline) {
      heap_.resize(capacity);
      data_ = heap_.data();
    }
  }
  ShortRow(const ShortRow&) = delete;
  ShortRow& operator=(const ShortRow&) = delete;

  void push_back(const T& value) { data_[size_++] = value; }
  void insert(std::size_t at, const T& value) {
    for (std::size_t i = size_; i > at; --i) data_[i] = data_[i - 1];
    data_[at] = value;
    ++size_;
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  T& operator[](std::size_t k) { return data_[k]; }
  const T& operator[](std::size_t k) const { return data_[k]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  [[nodiscard]] std::span<const T> view() const { return {data_, size_}; }

 private:
  T inline_[Inline];
  std::vector<T> heap_;
  T* data_ = inline_;
  std::size_t size_ = 0;
};

}  // namespace tarvex
