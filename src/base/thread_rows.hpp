// Working rows a computation keeps with the thread between calls (a
// fingerprint kind, the ring search, CIP rank refinement, the aromaticity
// search), so that a call on a drug-sized molecule allocates little beyond its
// result.
//
// A call leases its rows for its length; a call made while they are leased
// (one computation run inside another of the same kind) gets rows of its
// own. When the lease ends, rows grown beyond kKeptRowEntries entries are
// released, so a thread that met one very large molecule does not hold its
// memory.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace tarvex {

inline constexpr std::size_t kKeptRowEntries = 65536;

// Frees each row that holds more than kKeptRowEntries entries.
template <class... T>
void release_if_large(std::vector<T>&... rows) {
  const auto release = [](auto& row) {
    if (row.capacity() > kKeptRowEntries) std::remove_reference_t<decltype(row)>().swap(row);
  };
  (release(rows), ...);
}

// `Rows` has a member `release_large_rows()`.
template <class Rows>
class ThreadRows {
 public:
  ThreadRows() {
    Kept& kept = kept_rows();
    if (!kept.busy) {
      rows_ = &kept.rows;
      kept_ = &kept;
      kept.busy = true;
    } else {
      own_ = std::make_unique<Rows>();
      rows_ = own_.get();
    }
  }
  ~ThreadRows() {
    if (kept_ == nullptr) return;
    rows_->release_large_rows();
    kept_->busy = false;
  }
  ThreadRows(const ThreadRows&) = delete;
  ThreadRows& operator=(const ThreadRows&) = delete;

  Rows& operator*() const { return *rows_; }
  Rows* operator->() const { return rows_; }

 private:
  struct Kept {
    Rows rows;
    bool busy = false;
  };
  static Kept& kept_rows() {
    thread_local Kept kept;
    return kept;
  }
  Rows* rows_ = nullptr;
  Kept* kept_ = nullptr;
  std::unique_ptr<Rows> own_;
};

}  // namespace tarvex
