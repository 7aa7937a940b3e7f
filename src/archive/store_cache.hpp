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
// The stores kept with a form are lasting copies (made a bounded number of
// times per process), which rows share without an atomic count.
//
// Most lists of a set are a few forms that differ only in one or two bytes
// (the rank's number) or not at all (a bond's file codes): such a form is
// kept once with a store per value of those bytes, found by comparing the
// bytes around them and indexing by them, which touches a few hot lines
// where the hash table would miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "model/property_value.hpp"

namespace tarvex::archive {

// Bytes of a list where lists of its form differ: offset and count.
struct VaryingBytes {
  std::size_t at = 0;
  std::size_t width = 0;  // 0: none given
};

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

  // Keeps the store that the list `bytes` read to (without fault). The
  // `varying` bytes, when given, are where lists of this form are expected
  // to differ (offset and count within `bytes`, one or two); a list without
  // them is a form of its own while there is room for forms.
  using Varying = VaryingBytes;
  void keep(std::span<const std::uint8_t> bytes, int depth, const model::PropertyStore& store,
            Varying varying = {});

  // The cache of the calling thread.
  static StoreCache& local();

  // The levels a property list with rows enters in the wire codec: the list,
  // a row, a value and its payload.
  static constexpr int kListDepth = 4;

  // Lists longer than this are not kept.
  static constexpr std::size_t kLongestList = 512;

 private:
  struct Entry;
  // Two ways in each set.
  static constexpr std::size_t kSets = 2048;
  static constexpr std::size_t kWays = 2;
  static constexpr std::size_t kLengths = 6;
  struct Form;
  static constexpr std::size_t kForms = 32;
  // Stores a form keeps: one per value of its varying bytes below this.
  static constexpr std::size_t kFormValues = 4096;

  // The form whose fixed bytes `at` has, and the index of its varying
  // bytes there; none when no form fits or the index is out of range.
  [[nodiscard]] std::pair<Form*, std::size_t> form_of(const std::uint8_t* at,
                                                      std::size_t available);

  std::unique_ptr<Form[]> forms_;
  std::size_t form_count_ = 0;
  // The forms in the order they are tried (a hit moves one forward).
  std::uint8_t form_order_[kForms] = {};
  std::unique_ptr<Entry[]> slots_;
  // The lengths of the kept lists, in the order they are tried.
  std::uint16_t lengths_[kLengths] = {};
  std::size_t length_count_ = 0;
};

}  // namespace tarvex::archive
