// Flat tables of index rows: ring atom and bond lists, ring memberships, ring
// families.
//
// A molecule keeps six such tables with its rings, most rows two to eight
// entries long. Held as vectors of vectors they cost one allocation and 24
// bytes of header per row, several kilobytes per drug-sized molecule; here a
// table is one pointer to one block holding its row starts and its 32-bit
// values one after the other, and an empty table holds nothing.
//
// A row reads as `std::span<const std::uint32_t>`; the table reads like a
// vector of such rows (size, index, iteration, front, back, equality). Rows
// are appended whole; `append_to_row` adds one value to the end of an
// existing row by moving the values behind it, which suits occasional use,
// and `memberships_of` builds a whole membership table at once.
//
// The tables of one ring record are made together: a `RingPool` is one
// allocation that several tables take their blocks from, so that a molecule's
// rings cost one allocation instead of six. Each table still owns its part
// alone (a copy takes its own block, a table that grows moves out into its
// own block), and the allocation is given back when the pool and the last
// table in it are gone.
//
// Values and row starts are 32-bit: an index or a table larger than that
// throws std::length_error, as a vector throws beyond its maximum size.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvex::core {

class RingRows;

// Room for the blocks of several tables in one allocation. A table made with
// a pool takes its block from the pool when it fits in the room left and
// from the heap otherwise, so a pool that turns out too small only costs
// allocations. Tables may outlive the pool; they may be used and dropped on
// any thread.
class RingPool {
 public:
  RingPool() noexcept = default;
  // Room for `tables` tables holding `rows` rows and `values` values in all.
  RingPool(std::size_t tables, std::size_t rows, std::size_t values);
  RingPool(RingPool&& other) noexcept : header_(std::exchange(other.header_, nullptr)) {}
  RingPool& operator=(RingPool&& other) noexcept;
  RingPool(const RingPool&) = delete;
  RingPool& operator=(const RingPool&) = delete;
  ~RingPool() { release(); }

  // Whether the pool holds room (a pool made empty or too large holds none).
  [[nodiscard]] bool made() const noexcept { return header_ != nullptr; }

 private:
  friend class RingRows;
  struct Header {
    // The pool itself and each table with its block here.
    std::atomic<std::uint32_t> users;
    std::uint32_t capacity_words;
    std::uint32_t used_words;
    std::uint32_t unused;
    std::uint32_t* words() noexcept { return reinterpret_cast<std::uint32_t*>(this + 1); }
  };
  static void drop(Header* header) noexcept;
  void release() noexcept;

  Header* header_ = nullptr;
};

class RingRows {
 public:
  using Row = std::span<const std::uint32_t>;
  using value_type = Row;
  using size_type = std::size_t;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using reference = Row;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const RingRows* rows, std::size_t at) : rows_(rows), at_(at) {}
    Row operator*() const { return (*rows_)[at_]; }
    Row operator[](difference_type n) const { return (*rows_)[at_ + n]; }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { auto was = *this; ++at_; return was; }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { auto was = *this; --at_; return was; }
    const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    const RingRows* rows_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;

  RingRows() noexcept = default;
  RingRows(const RingRows& other);
  RingRows(RingRows&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  RingRows& operator=(const RingRows& other);
  RingRows& operator=(RingRows&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~RingRows() { release(); }

  // The rows of a nested table, and back.
  explicit RingRows(const std::vector<std::vector<std::uint64_t>>& nested);
  RingRows(std::initializer_list<std::initializer_list<std::uint64_t>> rows);
  [[nodiscard]] std::vector<std::vector<std::uint64_t>> to_nested() const;
  // The table whose row i holds `values` from the end of row i - 1 (0 for
  // the first) up to `ends[i]`, in one block; `ends` ascends to at most the
  // number of values. For readers that gather rows before the table is made.
  static RingRows from_row_ends(std::span<const std::uint32_t> ends,
                                std::span<const std::uint32_t> values,
                                RingPool* pool = nullptr);

  [[nodiscard]] std::size_t size() const noexcept { return block_ ? block_->rows : 0; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  // Values over all rows.
  [[nodiscard]] std::size_t value_count() const noexcept { return block_ ? block_->values : 0; }
  // Where the table's block begins (null for an empty table), for a reader
  // that asks for its lines before it reads them.
  [[nodiscard]] const void* block_address() const noexcept { return block_; }

  // Inline even in the large functions that walk rings, where the compiler
  // would otherwise keep it a call costing more than its few instructions.
  [[nodiscard, gnu::always_inline]] Row operator[](std::size_t row) const noexcept {
    const std::uint32_t* starts = block_->starts();
    return Row(block_->value_data() + starts[row], starts[row + 1] - starts[row]);
  }
  [[nodiscard]] Row front() const noexcept { return (*this)[0]; }
  [[nodiscard]] Row back() const noexcept { return (*this)[size() - 1]; }
  [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
  [[nodiscard]] const_iterator end() const noexcept { return {this, size()}; }
  // Every value, row after row.
  [[nodiscard]] std::span<const std::uint32_t> values() const noexcept {
    return block_ ? std::span<const std::uint32_t>(block_->value_data(), block_->values)
                  : std::span<const std::uint32_t>();
  }

  // Appends one row.
  template <class Range>
  void push_back(const Range& row) {
    // Checked before the table grows, so that a refused row leaves it as it was.
    for (const auto value : row) checked_value(value);
    const std::size_t count = static_cast<std::size_t>(std::ranges::distance(row));
    std::uint32_t* slot = grow_for_row(count);
    for (const auto value : row) *slot++ = static_cast<std::uint32_t>(value);
  }
  // A row of this table itself is copied before the table grows.
  void push_back(Row row);
  void push_back(std::initializer_list<std::uint64_t> row) {
    push_back(std::span<const std::uint64_t>(row.begin(), row.size()));
  }
  // Appends `value` at the end of row `row`, which must exist.
  void append_to_row(std::size_t row, std::uint64_t value);
  // Replaces entry `position` of row `row`; both must exist.
  void set(std::size_t row, std::size_t position, std::uint64_t value) {
    const std::uint32_t stored = checked_value(value);
    block_->value_data()[block_->starts()[row] + position] = stored;
  }
  // `count` rows, each a copy of `row`.
  void assign(std::size_t count, std::initializer_list<std::uint64_t> row) {
    clear();
    reserve(count, count * row.size());
    for (std::size_t i = 0; i < count; ++i) push_back(row);
  }
  // Drops every row.
  void clear() noexcept { release(); }
  // Keeps the first `count` rows, or adds empty rows up to `count`.
  void resize(std::size_t count);
  // Room for `rows` rows and `values` values in all, so that appending up
  // to there does not move the table.
  void reserve(std::size_t rows, std::size_t values);
  // Gives back the room beyond the rows and values held. A table made to
  // its size, as a ring search makes its tables, has none: a test here.
  void shrink_to_fit() {
    if (block_ != nullptr && (block_->rows == 0 || block_->rows != block_->row_capacity ||
                              block_->values != block_->value_capacity)) {
      shrink_block();
    }
  }

  // Same rows with the same values.
  friend bool operator==(const RingRows& a, const RingRows& b);
  friend bool operator==(const RingRows& a, const std::vector<std::vector<std::uint64_t>>& b);

 private:
  struct Block {
    std::uint32_t rows;
    std::uint32_t values;
    std::uint32_t row_capacity;
    std::uint32_t value_capacity;
    // 0 for a block of its own; otherwise how many words back its pool's
    // header lies.
    std::uint32_t pool_words;
    // row_capacity + 1 row starts, then value_capacity values.
    std::uint32_t* starts() noexcept { return reinterpret_cast<std::uint32_t*>(this + 1); }
    const std::uint32_t* starts() const noexcept {
      return reinterpret_cast<const std::uint32_t*>(this + 1);
    }
    std::uint32_t* value_data() noexcept { return starts() + row_capacity + 1; }
    const std::uint32_t* value_data() const noexcept { return starts() + row_capacity + 1; }
  };

  template <class Value>
  static std::uint32_t checked_value(Value value) {
    if constexpr (std::is_signed_v<Value>) {
      if (value < 0) throw_too_large();
    }
    if constexpr (sizeof(Value) > sizeof(std::uint32_t)) {
      if (static_cast<std::uint64_t>(value) > UINT32_MAX) throw_too_large();
    }
    return static_cast<std::uint32_t>(value);
  }
  [[noreturn]] static void throw_too_large();
  static Block* allocate(std::size_t row_capacity, std::size_t value_capacity,
                         RingPool* pool = nullptr);
  // Moves the table into a block with at least the given room.
  void regrow(std::size_t rows, std::size_t values);
  // Opens a new row of `count` values and gives where they go.
  std::uint32_t* grow_for_row(std::size_t count);
  // Most tables a ring record drops are empty, so that case is a test
  // where the table is dropped and only a held block takes a call.
  void release() noexcept {
    if (block_ != nullptr) drop_block();
  }
  void drop_block() noexcept;
  // Moves a table with room to spare into a block of its size.
  void shrink_block();

  friend RingRows memberships_below(const RingRows& rows, std::size_t extent, RingPool* pool);

  Block* block_ = nullptr;
};

// The membership table of `rows`: row i lists, ascending, each row of `rows`
// holding value i, once per occurrence. It has max(`extent`, largest value
// + 1) rows. With a pool, its block is taken from there when it fits.
RingRows memberships_of(const RingRows& rows, std::size_t extent, RingPool* pool = nullptr);
// The same table of `extent` rows, for rows whose every value is known to be
// below `extent` (rings a search has just walked), sparing the look for the
// largest.
RingRows memberships_below(const RingRows& rows, std::size_t extent, RingPool* pool = nullptr);

}  // namespace tarvex::core
