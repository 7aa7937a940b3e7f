// The working records of one search call: the recursion cache of recursive
// SMARTS, the set of target-atom sets already accepted (for `uniquify`), the
// error slot that keeps the first error, and the stop flag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/query_predicate.hpp"
#include "search/search_errors.hpp"

namespace tarvex::search {

// One recursive leaf: its serial number when not 0, else the identity of the
// leaf's payload (stable while the query lives). Leaves with one non-zero
// serial number share an entry.
struct RecursionKey {
  std::uint64_t value = 0;
  bool by_identity = false;
  friend bool operator==(const RecursionKey&, const RecursionKey&) = default;
};

RecursionKey recursion_key(const model::RecursiveStructureQuery& leaf);

// The target atoms that satisfy each recursive pattern of a query, filled
// before the search.
class RecursionCache {
 public:
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] bool contains(const RecursionKey& key) const { return find(key) != nullptr; }
  // The membership flags of the key's set (one per target atom), or null.
  [[nodiscard]] const std::vector<std::uint8_t>* find(const RecursionKey& key) const;
  // Stores the set under the key, replacing an earlier one.
  void store(const RecursionKey& key, std::vector<std::uint8_t> members);

 private:
  struct Entry {
    RecursionKey key;
    std::vector<std::uint8_t> members;
  };
  std::vector<Entry> entries_;
};

// Sets of target atoms (bitsets of one word per 64 atoms), hashed with
// per-process random keys.
class SeenMatchSet {
 public:
  explicit SeenMatchSet(std::size_t target_atoms = 0);
  // Empties the set for targets of `target_atoms` atoms, keeping its storage.
  void reset(std::size_t target_atoms);
  [[nodiscard]] std::size_t words() const { return words_; }
  [[nodiscard]] bool contains(std::span<const std::uint64_t> bits) const;
  void insert(std::span<const std::uint64_t> bits);
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  [[nodiscard]] std::uint64_t hash(std::span<const std::uint64_t> bits) const;
  [[nodiscard]] std::size_t find_slot(std::span<const std::uint64_t> bits,
                                      std::uint64_t hashed) const;
  void grow();

  std::size_t words_;
  std::size_t count_ = 0;
  // Slot i holds set number slots_[i] - 1, or 0 when empty.
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint64_t> storage_;
};

// The first error of a search and the flag that stops it.
struct ErrorSlot {
  std::optional<SubstructError> error;
  std::uint8_t stop = 0;

  // Keeps the first error; every error sets the stop flag.
  void store(SubstructError e) {
    if (!error) error.emplace(std::move(e));
    stop = 1;
  }
};

}  // namespace tarvex::search
