#include "archive/store_cache.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarvex::archive {
namespace {

std::uint64_t hash_bytes(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = n * k;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  if (i < n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, n - i);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  return h ^ (h >> 32);
}

}  // namespace

struct StoreCache::Entry {
  std::uint64_t hash = 0;
  std::uint16_t length = 0;  // 0: empty slot
  std::uint16_t room = 0;    // bytes allocated
  std::uint8_t depth = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
  model::PropertyStore store;
};

StoreCache::Hit StoreCache::find(const std::uint8_t* at, std::size_t available) {
  if (!slots_) return {};
  for (std::size_t k = 0; k < length_count_; ++k) {
    const std::size_t length = lengths_[k];
    if (length > available) continue;
    const std::uint64_t hash = hash_bytes(at, length);
    const Entry& entry = slots_[hash % kSlots];
    if (entry.length == length && entry.hash == hash &&
        std::memcmp(entry.bytes.get(), at, length) == 0) {
      // A length that hits moves one place forward, so the common ones are
      // tried first.
      if (k > 0) std::swap(lengths_[k - 1], lengths_[k]);
      return {&entry.store, length, entry.depth};
    }
  }
  return {};
}

void StoreCache::keep(std::span<const std::uint8_t> bytes, int depth,
                      const model::PropertyStore& store) {
  if (bytes.empty() || bytes.size() > kLongestList) return;
  if (!slots_) slots_ = std::make_unique<Entry[]>(kSlots);
  const auto length = static_cast<std::uint16_t>(bytes.size());
  const std::uint64_t hash = hash_bytes(bytes.data(), bytes.size());
  Entry& entry = slots_[hash % kSlots];
  entry.hash = hash;
  entry.length = length;
  entry.depth = static_cast<std::uint8_t>(depth);
  if (entry.room < length) {
    entry.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    entry.room = length;
  }
  std::copy(bytes.begin(), bytes.end(), entry.bytes.get());
  entry.store = store;
  // A new length joins at the end (replacing the last when the list is
  // full) and moves forward as it hits.
  std::uint16_t* end = lengths_ + length_count_;
  if (std::find(lengths_, end, length) != end) return;
  if (length_count_ < kLengths) ++length_count_;
  lengths_[length_count_ - 1] = length;
}

StoreCache& StoreCache::local() {
  thread_local StoreCache cache;
  return cache;
}

}  // namespace tarvex::archive
