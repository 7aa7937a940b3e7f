// Out-of-line storage for the rarely filled fields of atom and bond rows.
//
// A row keeps its hot fields inline; a field most rows leave empty (a residue
// record, a template attachment order, a short id list) is one pointer that
// is null while the field is empty, so an empty field costs eight bytes and
// no allocation.
//
// - `OutOfLine<T>` reads and writes like `std::optional<T>`: has_value, bool
//   test, `*`, `->`, value, value_or, emplace, reset, assignment from a T, an
//   optional or `std::nullopt`, and comparison with all three.
// - `CompactVector<T>` reads and writes like `std::vector<T>` for the
//   operations rows need (size, index, iteration, push_back, clear, resize,
//   assignment from a vector or a brace list, comparison with a vector); an
//   empty list holds nothing. T must be trivially copyable.
//
// Both are values: copying a row copies what they hold.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvex::model {

// Owns at most one T on the heap. A null held_ is the only sign of emptiness, so has_value, the
// bool test and the comparisons all look at the pointer. Copies clone the T, while moves hand over
// the pointer and leave the source empty, unlike a moved-from std::optional, which still counts as
// holding a value.
template <class T>
class OutOfLine {
 public:
  using value_type = T;

  OutOfLine() noexcept = default;
  OutOfLine(std::nullopt_t) noexcept {}
  OutOfLine(const T& value) : held_(std::make_unique<T>(value)) {}
  OutOfLine(T&& value) : held_(std::make_unique<T>(std::move(value))) {}
  OutOfLine(const std::optional<T>& value) {
    if (value) held_ = std::make_unique<T>(*value);
  }
  OutOfLine(std::optional<T>&& value) {
    if (value) held_ = std::make_unique<T>(std::move(*value));
  }
  OutOfLine(const OutOfLine& other) : held_(other.held_ ? std::make_unique<T>(*other.held_) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) {
    // The clone is made before the old value is released, so a copy that throws leaves this object
    // unchanged.
    if (this != &other) held_ = other.held_ ? std::make_unique<T>(*other.held_) : nullptr;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(std::nullopt_t) noexcept {
    held_.reset();
    return *this;
  }
  OutOfLine& operator=(const T& value) {
    // A filled holder assigns into its existing T, which saves an allocation and keeps references
    // to it valid. Only an empty holder allocates.
    if (held_) {
      *held_ = value;
    } else {
      held_ = std::make_unique<T>(value);
    }
    return *this;
  }
  OutOfLine& operator=(T&& value) {
    if (held_) {
      *held_ = std::move(value);
    } else {
      held_ = std::make_unique<T>(std::move(value));
    }
    return *this;
  }
  OutOfLine& operator=(const std::optional<T>& value) {
    // Goes through the assignment from a T, so an existing allocation is reused here as well.
    if (value) return *this = *value;
    held_.reset();
    return *this;
  }
  OutOfLine& operator=(std::optional<T>&& value) {
    if (value) return *this = std::move(*value);
    held_.reset();
    return *this;
  }

  [[nodiscard]] bool has_value() const noexcept { return held_ != nullptr; }
  explicit operator bool() const noexcept { return held_ != nullptr; }

  // Unchecked, as with std::optional: the holder must be filled. value() is the access that throws
  // when it is empty.
  T& operator*() & { return *held_; }
  const T& operator*() const& { return *held_; }
  T* operator->() { return held_.get(); }
  const T* operator->() const { return held_.get(); }

  T& value() & {
    if (!held_) throw std::bad_optional_access();
    return *held_;
  }
  const T& value() const& {
    if (!held_) throw std::bad_optional_access();
    return *held_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return held_ ? *held_ : static_cast<T>(std::forward<U>(fallback));
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    // The new T is complete before the old one is destroyed, so the arguments may refer to the
    // held value. Earlier references to it dangle afterwards.
    held_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *held_;
  }
  void reset() noexcept { held_.reset(); }

  // The held value as an optional of its own.
  operator std::optional<T>() const {
    return held_ ? std::optional<T>(*held_) : std::optional<T>();
  }

  friend bool operator==(const OutOfLine& a, const OutOfLine& b) {
    // Two empty holders are equal, and an empty one never equals a filled one. The T values are
    // compared only when both exist.
    if (!a.held_ || !b.held_) return !a.held_ && !b.held_;
    return *a.held_ == *b.held_;
  }
  friend bool operator==(const OutOfLine& a, std::nullopt_t) { return !a.held_; }
  friend bool operator==(const OutOfLine& a, const T& b) { return a.held_ && *a.held_ == b; }
  friend bool operator==(const OutOfLine& a, const std::optional<T>& b) {
    if (!a.held_ || !b) return !a.held_ && !b;
    return *a.held_ == *b;
  }

 private:
  std::unique_ptr<T> held_;
};

// A list that is one pointer wide: block_ is null or points to a single allocation of a size and
// capacity header followed by the items. Removing the last item, clearing, or assigning an empty
// list frees the block, so capacity is not kept for refilling. After reserve on an empty list a
// block exists with size 0, which is why empty() tests the size and not the pointer.
template <class T>
class CompactVector {
  // Items are relocated with memcpy and memmove and dropped without running destructors, which is
  // valid only for such types.
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  CompactVector() noexcept = default;
  CompactVector(std::initializer_list<T> items) { assign(items.begin(), items.size()); }
  CompactVector(const std::vector<T>& items) { assign(items.data(), items.size()); }
  CompactVector(std::span<const T> items) { assign(items.data(), items.size()); }
  CompactVector(const CompactVector& other) { assign(other.data(), other.size()); }
  CompactVector(CompactVector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CompactVector& operator=(const CompactVector& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
  }
  CompactVector& operator=(CompactVector&& other) noexcept {
    // Without this test a self-move would free the block it is about to take.
    if (this != &other) {
      free_block();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  CompactVector& operator=(const std::vector<T>& items) {
    assign(items.data(), items.size());
    return *this;
  }
  CompactVector& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.size());
    return *this;
  }
  ~CompactVector() { free_block(); }

  [[nodiscard]] size_type size() const noexcept { return block_ ? block_->size : 0; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] size_type capacity() const noexcept { return block_ ? block_->capacity : 0; }

  // Null when there is no block. begin() and end() are then both null, so loops over the list run
  // zero times.
  T* data() noexcept { return block_ ? block_->items() : nullptr; }
  const T* data() const noexcept { return block_ ? block_->items() : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  // No bounds check: index, front and back need an existing item.
  T& operator[](size_type i) { return data()[i]; }
  const T& operator[](size_type i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  void push_back(const T& item) {
    const T copy = item;  // `item` may live in this list
    // May free the block that `item` points into, so the copy has to come first.
    reserve(size() + 1);
    block_->items()[block_->size++] = copy;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    // Built before reserve, because the arguments may refer to items that reserve would free.
    const T made(std::forward<Args>(args)...);
    reserve(size() + 1);
    T& slot = block_->items()[block_->size++];
    slot = made;
    return slot;
  }
  void pop_back() noexcept {
    // The list must not be empty, as block_ is dereferenced without a test.
    if (--block_->size == 0) free_block();
  }
  void clear() noexcept { free_block(); }
  void reserve(size_type wanted) {
    if (wanted <= capacity()) return;
    // Doubles with a floor of 2, so repeated push_back gives capacities 2, 4, 8. At capacity 4, a
    // request for 5 gives max(5, 8, 2) = 8 and a request for 20 gives 20.
    const size_type grown = std::max<size_type>({wanted, 2 * capacity(), 2});
    // Allocated before the old block is freed, so a failed allocation leaves the list as it was.
    Block* fresh = allocate(grown);
    fresh->size = static_cast<std::uint32_t>(size());
    if (block_) std::memcpy(static_cast<void*>(fresh->items()), block_->items(), size() * sizeof(T));
    free_block();
    block_ = fresh;
  }
  void resize(size_type count, const T& fill = T()) {
    if (count == 0) {
      free_block();
      return;
    }
    reserve(count);
    // Runs only when growing: going from 2 to 5 items fills slots 2, 3 and 4. Shrinking just
    // lowers the size and keeps the capacity.
    for (size_type i = block_->size; i < count; ++i) block_->items()[i] = fill;
    block_->size = static_cast<std::uint32_t>(count);
  }
  iterator erase(const_iterator position) { return erase(position, position + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const auto from = static_cast<size_type>(first - begin());
    const auto count = static_cast<size_type>(last - first);
    // Also covers an empty range on a list without a block, where the code below would dereference
    // null.
    if (count == 0) return begin() + from;
    T* items = data();
    // Closes the gap by shifting the tail down. Erasing slot 1 of 4 items moves 4 - 1 - 1 = 2
    // items to slot 1; the ranges can overlap, hence memmove.
    std::memmove(static_cast<void*>(items + from), items + from + count,
                 (size() - from - count) * sizeof(T));
    block_->size -= static_cast<std::uint32_t>(count);
    if (block_->size == 0) {
      free_block();
      // With the block gone end() is null too, so the result still equals end().
      return nullptr;
    }
    return begin() + from;
  }
  iterator insert(const_iterator position, const T& item) {
    // Kept as an index, because reserve may move the items and invalidate position.
    const auto at = static_cast<size_type>(position - begin());
    const T copy = item;
    reserve(size() + 1);
    T* items = data();
    // Opens a slot by shifting the tail up: inserting at 1 in a list of 3 moves 2 items from slot
    // 1 to slot 2. Inserting at the end moves none.
    std::memmove(static_cast<void*>(items + at + 1), items + at, (size() - at) * sizeof(T));
    items[at] = copy;
    ++block_->size;
    return begin() + at;
  }
  void swap(CompactVector& other) noexcept { std::swap(block_, other.block_); }

  // The items as a list of their own.
  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

  friend bool operator==(const CompactVector& a, const CompactVector& b) {
    // Capacity plays no part, so a reserved but empty list equals one without a block.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CompactVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend auto operator<=>(const CompactVector& a, const CompactVector& b) {
    // Orders item by item, with a prefix first: [1, 2] < [1, 2, 0] < [1, 3].
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Header at the start of the allocation; the items begin directly behind it, at this + 1.
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
    T* items() { return std::launder(reinterpret_cast<T*>(this + 1)); }
    const T* items() const { return std::launder(reinterpret_cast<const T*>(this + 1)); }
  };
  // The items start sizeof(Block) bytes in, so that offset must suit T's alignment. With the
  // 8-byte header a T aligned to 8 passes and one aligned to 16 is rejected.
  static_assert(alignof(T) <= alignof(Block) || sizeof(Block) % alignof(T) == 0);

  // Returns a block of size 0 whose item storage is still raw; the caller writes the items and
  // sets the size.
  static Block* allocate(size_type capacity) {
    void* memory = ::operator new(sizeof(Block) + capacity * sizeof(T));
    auto* block = new (memory) Block{0, static_cast<std::uint32_t>(capacity)};
    return block;
  }
  // Replaces the contents, reusing the block when it is large enough. A range inside this list
  // never exceeds the capacity, so its block is not freed before the copy, and memmove allows the
  // overlap.
  void assign(const T* items, size_type count) {
    if (count == 0) {
      free_block();
      return;
    }
    if (count > capacity()) {
      // free_block also nulls block_, so if the allocation throws the list is empty rather than
      // dangling.
      free_block();
      block_ = allocate(count);
    }
    std::memmove(static_cast<void*>(block_->items()), items, count * sizeof(T));
    block_->size = static_cast<std::uint32_t>(count);
  }
  void free_block() noexcept {
    if (block_) ::operator delete(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace tarvex::model
