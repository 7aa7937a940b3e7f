/*
 * Stores a table of index rows in one block: a small header, then the row starts, then the 32-bit
 * values. Blocks come from allocate, either out of a shared RingPool or from the heap, and a block
 * records which, so that drop_block can give it back the right way. Appending goes through
 * grow_for_row, which calls regrow when room runs out; regrow always moves the table to a heap
 * block. Once a block is filled, starts[0] is 0 and starts[rows] equals the value count, and the
 * row lookups and resize rely on this. The membership builders fill a block directly, by counting
 * sort.
 */
#include "core/rings/ring_rows.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tarvex::core {

void RingRows::throw_too_large() { throw std::length_error("ring table index beyond 32 bits"); }

namespace {

constexpr std::size_t kBlockWords = 5;

}  // namespace

RingPool::RingPool(std::size_t tables, std::size_t rows, std::size_t values) {
  // A pool beyond what its offsets reach is not made; its tables go to the heap.
  const std::size_t words = tables * (kBlockWords + 1) + rows + values;
  // The word count stays below half the 32-bit range so that used_words and each block's distance
  // back to the header fit in 32 bits. Two tables with 3 rows and 10 values in all take 2 * 6 + 3
  // + 10 = 25 words: five header words and one extra row start per table.
  if (tables == 0 || words > UINT32_MAX / 2) return;
  void* memory = ::operator new(sizeof(Header) + words * sizeof(std::uint32_t));
  // The user count starts at 1 for the pool itself; each block taken later adds one.
  header_ = new (memory) Header{{1}, static_cast<std::uint32_t>(words), 0, 0};
}

RingPool& RingPool::operator=(RingPool&& other) noexcept {
  if (this != &other) {
    // This gives up only the pool's own use. Tables still holding blocks in the old allocation
    // keep it alive.
    release();
    header_ = std::exchange(other.header_, nullptr);
  }
  return *this;
}

void RingPool::drop(Header* header) noexcept {
  // fetch_sub returns the count before the subtraction, so 1 means the last user. Acquire-release
  // order makes the other threads' earlier work on the memory happen before it is deleted.
  if (header->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~Header();
    ::operator delete(header);
  }
}

void RingPool::release() noexcept {
  if (header_ != nullptr) drop(header_);
  header_ = nullptr;
}

RingRows::Block* RingRows::allocate(std::size_t row_capacity, std::size_t value_capacity,
                                    RingPool* pool) {
  // Pool room and offsets are counted in 32-bit words, so both headers must be whole numbers of
  // words.
  static_assert(sizeof(Block) == kBlockWords * sizeof(std::uint32_t));
  static_assert(sizeof(RingPool::Header) % sizeof(std::uint32_t) == 0);
  // Row capacity stops one short of the value limit because a block holds one more start than
  // rows.
  if (row_capacity >= UINT32_MAX || value_capacity > UINT32_MAX) throw_too_large();
  const std::size_t words = row_capacity + 1 + value_capacity;
  void* memory = nullptr;
  std::uint32_t pool_words = 0;
  if (pool != nullptr && pool->header_ != nullptr) {
    RingPool::Header& header = *pool->header_;
    const std::size_t taken = kBlockWords + words;
    // used_words never exceeds capacity_words, so the subtraction cannot wrap. used_words is a
    // plain integer: tables must not be taken from one pool by two threads at once.
    if (taken <= header.capacity_words - header.used_words) {
      memory = header.words() + header.used_words;
      // Counted from the header's beginning, so it is never 0, the mark of a heap block. With a
      // four-word header the first block lies at 4; if that block has room for 2 rows and 6 values
      // it takes 5 + 3 + 6 = 14 words, and the next lies at 18.
      pool_words = static_cast<std::uint32_t>(
          header.used_words + sizeof(RingPool::Header) / sizeof(std::uint32_t));
      header.used_words += static_cast<std::uint32_t>(taken);
      // Relaxed order is enough here, since the pool's own use already keeps the header alive.
      header.users.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (memory == nullptr) memory = ::operator new(sizeof(Block) + words * sizeof(std::uint32_t));
  auto* block = new (memory) Block{0, 0, static_cast<std::uint32_t>(row_capacity),
                                   static_cast<std::uint32_t>(value_capacity), pool_words};
  // Only the first start is set; the other starts and the values are uninitialized until the
  // caller writes them.
  block->starts()[0] = 0;
  return block;
}

void RingRows::drop_block() noexcept {
  if (block_->pool_words == 0) {
    ::operator delete(block_);
  } else {
    RingPool::drop(reinterpret_cast<RingPool::Header*>(reinterpret_cast<std::uint32_t*>(block_) -
                                                       block_->pool_words));
  }
  block_ = nullptr;
}

void RingRows::regrow(std::size_t rows, std::size_t values) {
  // Allocated before anything is released, so a throw leaves the table as it was. The room asked
  // for must cover the rows and values held.
  Block* fresh = allocate(rows, values);
  if (block_ != nullptr) {
    fresh->rows = block_->rows;
    fresh->values = block_->values;
    // Starts and values are copied separately because the values begin after row_capacity + 1
    // starts, a place that shifts with the capacity.
    std::memcpy(fresh->starts(), block_->starts(), (block_->rows + 1) * sizeof(std::uint32_t));
    std::memcpy(fresh->value_data(), block_->value_data(), block_->values * sizeof(std::uint32_t));
  }
  release();
  block_ = fresh;
}

void RingRows::reserve(std::size_t rows, std::size_t values) {
  if (block_ != nullptr && rows <= block_->row_capacity && values <= block_->value_capacity) return;
  // Neither capacity drops below what is held: reserve(10, 0) on a table of 3 rows and 12 values
  // makes room for 10 and 12.
  regrow(std::max(rows, size()), std::max(values, value_count()));
}

void RingRows::shrink_block() {
  // A block can exist with no rows, for instance after reserve on an empty table; it is dropped so
  // the table holds nothing.
  if (block_->rows == 0) {
    release();
    return;
  }
  regrow(block_->rows, block_->values);
}

std::uint32_t* RingRows::grow_for_row(std::size_t count) {
  const std::size_t rows = size() + 1;
  const std::size_t values = value_count() + count;
  if (block_ == nullptr || rows > block_->row_capacity || values > block_->value_capacity) {
    const std::size_t row_room = block_ == nullptr ? 0 : block_->row_capacity;
    const std::size_t value_room = block_ == nullptr ? 0 : block_->value_capacity;
    // Only the side that is short doubles. A full table of 4 rows and 20 values that gains a row
    // of 6 gets room for 8 rows and 40 values.
    regrow(rows > row_room ? std::max<std::size_t>(rows, 2 * row_room) : row_room,
           values > value_room ? std::max<std::size_t>(values, 2 * value_room) : value_room);
  }
  std::uint32_t* slot = block_->value_data() + block_->values;
  block_->values = static_cast<std::uint32_t>(values);
  block_->rows = static_cast<std::uint32_t>(rows);
  block_->starts()[rows] = static_cast<std::uint32_t>(values);
  return slot;
}

void RingRows::push_back(Row row) {
  // A row viewing this table's own values would dangle once regrow frees the old block. The copy
  // lies elsewhere, so the second call takes the plain path.
  const bool inside = block_ != nullptr && row.data() >= block_->value_data() &&
                      row.data() < block_->value_data() + block_->value_capacity;
  if (inside) {
    const std::vector<std::uint32_t> copy(row.begin(), row.end());
    push_back(std::span<const std::uint32_t>(copy));
    return;
  }
  std::uint32_t* slot = grow_for_row(row.size());
  if (!row.empty()) std::memcpy(slot, row.data(), row.size() * sizeof(std::uint32_t));
}

void RingRows::append_to_row(std::size_t row, std::uint64_t value) {
  const std::uint32_t stored = checked_value(value);
  if (block_->values == block_->value_capacity) {
    // The maximum covers a table with no values yet, where doubling 0 would give no room.
    regrow(block_->row_capacity, std::max<std::size_t>(block_->values + 1, 2 * block_->values));
  }
  // Read after regrow, which may have replaced the block.
  std::uint32_t* starts = block_->starts();
  std::uint32_t* data = block_->value_data();
  const std::uint32_t at = starts[row + 1];
  // With rows {1, 2} and {5}, appending 9 to row 0 moves 5 up one place and gives values 1, 2, 9,
  // 5; the starts go from 0, 2, 3 to 0, 3, 4.
  std::memmove(data + at + 1, data + at, (block_->values - at) * sizeof(std::uint32_t));
  data[at] = stored;
  for (std::size_t r = row + 1; r <= block_->rows; ++r) ++starts[r];
  ++block_->values;
}

void RingRows::resize(std::size_t count) {
  const std::size_t rows = size();
  if (count <= rows) {
    if (count == 0) {
      release();
      return;
    }
    if (count == rows) return;
    block_->rows = static_cast<std::uint32_t>(count);
    // Cutting rows also cuts their values, since the kept rows end at starts[count]. The capacity
    // stays.
    block_->values = block_->starts()[count];
    return;
  }
  if (block_ == nullptr || count > block_->row_capacity) {
    regrow(count, block_ == nullptr ? 0 : block_->value_capacity);
  }
  std::uint32_t* starts = block_->starts();
  // An empty row starts and ends at the value count: going from 2 to 4 rows with starts 0, 2, 3
  // gives 0, 2, 3, 3, 3.
  std::fill(starts + rows + 1, starts + count + 1, block_->values);
  block_->rows = static_cast<std::uint32_t>(count);
}

RingRows::RingRows(const RingRows& other) {
  if (other.block_ == nullptr) return;
  // The copy is sized to the contents and lies on the heap, even when the source block is in a
  // pool.
  block_ = allocate(other.block_->rows, other.block_->values);
  block_->rows = other.block_->rows;
  block_->values = other.block_->values;
  std::memcpy(block_->starts(), other.block_->starts(), (other.block_->rows + 1) * sizeof(std::uint32_t));
  std::memcpy(block_->value_data(), other.block_->value_data(), other.block_->values * sizeof(std::uint32_t));
}

RingRows& RingRows::operator=(const RingRows& other) {
  if (this != &other) {
    // Copied first, so a failed allocation leaves this table unchanged.
    RingRows copy(other);
    *this = std::move(copy);
  }
  return *this;
}

RingRows::RingRows(const std::vector<std::vector<std::uint64_t>>& nested) {
  std::size_t values = 0;
  for (const auto& row : nested) values += row.size();
  if (nested.empty()) return;
  reserve(nested.size(), values);
  for (const auto& row : nested) push_back(row);
}

RingRows::RingRows(std::initializer_list<std::initializer_list<std::uint64_t>> rows) {
  for (const auto& row : rows) push_back(row);
  // Appending row by row doubles the room, so the excess is given back at the end.
  shrink_to_fit();
}

RingRows RingRows::from_row_ends(std::span<const std::uint32_t> ends,
                                 std::span<const std::uint32_t> values, RingPool* pool) {
  RingRows table;
  if (ends.empty()) return table;
  const std::size_t count = ends.back();
  table.block_ = allocate(ends.size(), count, pool);
  table.block_->rows = static_cast<std::uint32_t>(ends.size());
  table.block_->values = static_cast<std::uint32_t>(count);
  // Row ends are the starts shifted by one, and allocate has already set starts[0]: ends 2, 5
  // become starts 0, 2, 5.
  std::memcpy(table.block_->starts() + 1, ends.data(), ends.size() * sizeof(std::uint32_t));
  if (count != 0) {
    std::memcpy(table.block_->value_data(), values.data(), count * sizeof(std::uint32_t));
  }
  return table;
}

std::vector<std::vector<std::uint64_t>> RingRows::to_nested() const {
  std::vector<std::vector<std::uint64_t>> nested;
  nested.reserve(size());
  for (const Row row : *this) nested.emplace_back(row.begin(), row.end());
  return nested;
}

bool operator==(const RingRows& a, const RingRows& b) {
  if (a.size() != b.size() || a.value_count() != b.value_count()) return false;
  // Two empty tables are equal whether or not either holds a block, and a missing block must not
  // be read below.
  if (a.empty()) return true;
  // The starts tell apart equal values split differently: {1, 2}, {3} has 0, 2, 3 while {1}, {2,
  // 3} has 0, 1, 3.
  return std::equal(a.block_->starts(), a.block_->starts() + a.size() + 1, b.block_->starts()) &&
         std::ranges::equal(a.values(), b.values());
}

bool operator==(const RingRows& a, const std::vector<std::vector<std::uint64_t>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < b.size(); ++r) {
    if (!std::ranges::equal(a[r], b[r])) return false;
  }
  return true;
}

RingRows memberships_of(const RingRows& rows, std::size_t extent, RingPool* pool) {
  // The largest value in 32 bits first: a plain maximum the compiler runs
  // several lanes at a time.
  const std::span<const std::uint32_t> values = rows.values();
  if (!values.empty()) {
    std::uint32_t largest = 0;
    for (const std::uint32_t value : values) largest = std::max(largest, value);
    // Widened before adding 1, so the largest 32-bit value does not wrap to 0.
    extent = std::max<std::size_t>(extent, std::size_t{largest} + 1);
  }
  return memberships_below(rows, extent, pool);
}

// Values index the starts unchecked, so each must be below extent. For rows {0, 2} and {2, 1} with
// extent 3, the counts 1, 1, 2 become ends 1, 2, 4; placing the entries leaves starts 0, 1, 2, 4
// and values 0, 1, 0, 1, which read as {0}, {1}, {0, 1}.
RingRows memberships_below(const RingRows& rows, std::size_t extent, RingPool* pool) {
  RingRows members;
  if (extent == 0) return members;
  // Counting sort straight into the new block: `starts[i]` counts value i,
  // then runs on to the end of row i. The rows are then visited from the
  // last, each entry placed just below its row's end, so that each
  // membership row comes out ascending and `starts[i]` ends at its start.
  const std::size_t count = rows.value_count();
  members.block_ = RingRows::allocate(extent, count, pool);
  RingRows::Block& block = *members.block_;
  block.rows = static_cast<std::uint32_t>(extent);
  block.values = static_cast<std::uint32_t>(count);
  std::uint32_t* starts = block.starts();
  std::fill(starts, starts + extent, 0u);
  {
    const std::span<const std::uint32_t> values = rows.values();
    std::size_t k = 0;
    for (; k + 4 <= values.size(); k += 4) {
      ++starts[values[k]];
      ++starts[values[k + 1]];
      ++starts[values[k + 2]];
      ++starts[values[k + 3]];
    }
    for (; k < values.size(); ++k) ++starts[values[k]];
  }
  // Four counts a step: the running end is the only chain, and most of
  // the loop's cost was its own stepping.
  std::uint32_t end = 0;
  std::size_t i = 0;
  for (; i + 4 <= extent; i += 4) {
    starts[i] = end += starts[i];
    starts[i + 1] = end += starts[i + 1];
    starts[i + 2] = end += starts[i + 2];
    starts[i + 3] = end += starts[i + 3];
  }
  for (; i < extent; ++i) starts[i] = end += starts[i];
  // No value equals extent, so placement never lowers this entry and it stays the end of the last
  // row.
  starts[extent] = static_cast<std::uint32_t>(count);
  std::uint32_t* data = block.value_data();
  for (std::size_t r = rows.size(); r-- > 0;) {
    for (const std::uint32_t value : rows[r]) data[--starts[value]] = static_cast<std::uint32_t>(r);
  }
  return members;
}

}  // namespace tarvex::core
