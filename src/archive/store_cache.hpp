// Property stores shared between the rows that carry the same bytes.
//
// A perceived molecule gives most of its atoms one of a few property lists
// (the computed-property list naming "_CIPRank" and a rank), and the same
// lists recur from molecule to molecule. Reading a list is a function of its
// bytes, so a list whose bytes equal those of a list read before gives the
// store read then: the reader shares that store (a count, no allocation)
// instead of decoding the rows again. Only lists that read without any fault
// are kept. The cache is per thread and bounded; a store's block is shared
// with the molecules that hold it and copied before any of them changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "model/property_value.hpp"

namespace tarvex::archive {

class StoreCache {
 public:
  StoreCache();
  ~StoreCache();
  StoreCache(const StoreCache&) = delete;
  StoreCache& operator=(const StoreCache&) = delete;

  struct Hit {
    const model::PropertyStore* store = nullptr;
    std::size_t length = 0;  // bytes of the list
    int depth = 0;           // nesting levels the list enters below its own
  };

  // The store of a list read before whose bytes start at `at`, with
  // `available` bytes readable from there; none when there is no such list.
  [[nodiscard]] Hit find(const std::uint8_t* at, std::size_t available);

  // Keeps the store that the list `bytes` read to (without fault).
  void keep(std::span<const std::uint8_t> bytes, int depth, const model::PropertyStore& store);

  // The cache of the calling thread.
  static StoreCache& local();

  // The levels a property list with rows enters in the wire codec: the list,
  // a row, a value and its payload.
  static constexpr int kListDepth = 4;

  // Lists longer than this are not kept.
  static constexpr std::size_t kLongestList = 256;

 private:
  struct Entry;
  // Two ways in each set.
  static constexpr std::size_t kSets = 2048;
  static constexpr std::size_t kWays = 2;
  static constexpr std::size_t kLengths = 6;

  std::unique_ptr<Entry[]> slots_;
  // The lengths of the kept lists, in the order they are tried.
  std::uint16_t lengths_[kLengths] = {};
  std::size_t length_count_ = 0;
};

}  // namespace tarvex::archive
