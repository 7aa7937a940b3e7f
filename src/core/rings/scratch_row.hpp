// A row of plain values that the ring search keeps with its thread from one
// molecule to the next (base/thread_rows.hpp): a length over storage that
// only grows.
//
// A std::vector sets every element it grows by, and its resize and push_back
// stay calls the compiler does not inline; the search changes the lengths of
// some forty rows per molecule, which made those calls a large share of its
// cost. Here a change of length within the storage is one store, and the
// elements a row grows by keep whatever the storage held: every writer fills
// the elements it takes before reading them. Storage beyond kKeptRowEntries
// entries is given back as the thread's other rows are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>

#include "base/thread_rows.hpp"

namespace tarvex::core {

template <class T>
class ScratchRow {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ScratchRow() = default;
  ScratchRow(const ScratchRow&) = delete;
  ScratchRow& operator=(const ScratchRow&) = delete;

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] T* data() noexcept { return storage_.get(); }
  [[nodiscard]] const T* data() const noexcept { return storage_.get(); }
  [[nodiscard]] T* begin() noexcept { return data(); }
  [[nodiscard]] T* end() noexcept { return data() + size_; }
  [[nodiscard]] const T* begin() const noexcept { return data(); }
  [[nodiscard]] const T* end() const noexcept { return data() + size_; }
  [[nodiscard]] T& operator[](std::size_t i) noexcept { return storage_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return storage_[i]; }
  [[nodiscard]] T& back() noexcept { return storage_[size_ - 1]; }
  [[nodiscard]] const T& back() const noexcept { return storage_[size_ - 1]; }
  operator std::span<const T>() const noexcept { return {data(), size_}; }

  void clear() noexcept { size_ = 0; }
  // Elements beyond the old length are left unset.
  void resize(std::size_t size) {
    if (size > capacity_) grow(size);
    size_ = size;
  }
  void assign(std::size_t count, const T& value) {
    resize(count);
    std::fill_n(data(), count, value);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    resize(static_cast<std::size_t>(std::distance(first, last)));
    std::copy(first, last, data());
  }
  template <std::input_iterator It>
  void append(It first, It last) {
    const std::size_t at = size_;
    resize(at + static_cast<std::size_t>(std::distance(first, last)));
    std::copy(first, last, data() + at);
  }
  // Inline even in the search's large functions, where the compiler would
  // otherwise keep it a call costing more than its own few instructions.
  [[gnu::always_inline]] void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    storage_[size_++] = value;
  }
  void pop_back() noexcept { --size_; }

  void release_if_large() noexcept {
    if (capacity_ <= kKeptRowEntries) return;
    storage_.reset();
    size_ = 0;
    capacity_ = 0;
  }

 private:
  // Out of line: rows kept with the thread seldom grow.
  [[gnu::noinline]] void grow(std::size_t size) {
    const std::size_t capacity = std::max({size, 2 * capacity_, std::size_t{16}});
    auto grown = std::make_unique_for_overwrite<T[]>(capacity);
    std::copy(data(), data() + size_, grown.get());
    storage_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<T[]> storage_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Gives back the storage of each row beyond kKeptRowEntries entries.
template <class... T>
void release_scratch_if_large(ScratchRow<T>&... rows) {
  (rows.release_if_large(), ...);
}

}  // namespace tarvex::core
