#include "archive/store_cache.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex::archive {
namespace {

std::uint64_t word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// A hash of a list's bytes from a few of its words: lists of one length
// differ mostly in their last values, so the last sixteen bytes are always
// taken. Entries are compared in full, so the hash only spreads them.
std::uint64_t hash_bytes(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = n * k;
  if (n >= 16) {
    h = (h ^ word(p)) * k;
    h = (h ^ word(p + n / 2 - 4)) * k;
    h = (h ^ word(p + n - 16)) * k;
    h = (h ^ word(p + n - 8)) * k;
  } else {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * k;
  }
  // Every input bit reaches the high bits, which choose the set.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

std::size_t set_of(std::uint64_t hash, std::size_t sets) { return (hash >> 40) % sets; }

// Byte equality sixteen bytes at a time, the last chunk overlapping the one
// before (lists are a few dozen bytes, compared on nearly every atom read).
bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  if (n < 8) {
    std::uint8_t differ = 0;
    for (std::size_t i = 0; i < n; ++i) differ |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return differ == 0;
  }
  if (n < 16) return ((word(a) ^ word(b)) | (word(a + n - 8) ^ word(b + n - 8))) == 0;
#if defined(__SSE2__)
  const auto chunk = [](const std::uint8_t* x, const std::uint8_t* y) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  };
  __m128i equal = chunk(a + n - 16, b + n - 16);
  for (std::size_t i = 0; i + 16 < n; i += 16) equal = _mm_and_si128(equal, chunk(a + i, b + i));
  return _mm_movemask_epi8(equal) == 0xFFFF;
#else
  std::uint64_t differ = word(a + n - 8) ^ word(b + n - 8);
  for (std::size_t i = 0; i + 8 < n; i += 8) differ |= word(a + i) ^ word(b + i);
  return differ == 0;
#endif
}

}  // namespace

// An entry keeps the bytes of a list of up to kInline bytes (the common
// lists: a computed-property list and a rank) right behind its hash, so that
// a lookup reads one entry's two adjacent cache lines and nothing else;
// longer lists keep their bytes apart.
struct alignas(64) StoreCache::Entry {
  static constexpr std::size_t kInline = 96;

  std::uint64_t hash = 0;
  std::uint16_t length = 0;  // 0: empty slot
  std::uint16_t room = 0;    // bytes allocated apart
  std::uint8_t depth = 0;
  bool recent = false;  // in a set's first way: whether that way was hit last
  model::PropertyStore store;
  std::unique_ptr<std::uint8_t[]> apart;
  std::uint8_t near[kInline];

  [[nodiscard]] const std::uint8_t* bytes() const {
    return length <= kInline ? near : apart.get();
  }
};

StoreCache::StoreCache() {
  static_assert(sizeof(Entry) == 128, "an entry is two cache lines");
}
StoreCache::~StoreCache() = default;

StoreCache::Hit StoreCache::find(const std::uint8_t* at, std::size_t available) {
  if (!slots_) return {};
  for (std::size_t k = 0; k < length_count_; ++k) {
    const std::size_t length = lengths_[k];
    if (length > available) continue;
    const std::uint64_t hash = hash_bytes(at, length);
    Entry* set = &slots_[set_of(hash, kSets) * kWays];
    for (std::size_t way = 0; way < kWays; ++way) {
      Entry& entry = set[way];
      if (entry.length == length && entry.hash == hash &&
          same_bytes(entry.bytes(), at, length)) {
        // A length that hits moves one place forward, so the common ones
        // are tried first; the way that hits is the one kept longest.
        if (k > 0) std::swap(lengths_[k - 1], lengths_[k]);
        set[0].recent = way == 0;
        return {&entry.store, length, entry.depth};
      }
    }
  }
  return {};
}

void StoreCache::keep(std::span<const std::uint8_t> bytes, int depth,
                      const model::PropertyStore& store) {
  if (bytes.empty() || bytes.size() > kLongestList) return;
  if (!slots_) slots_ = std::make_unique<Entry[]>(kSets * kWays);
  const auto length = static_cast<std::uint16_t>(bytes.size());
  const std::uint64_t hash = hash_bytes(bytes.data(), bytes.size());
  Entry* set = &slots_[set_of(hash, kSets) * kWays];
  // An empty way, else the one not hit last.
  Entry& entry = set[0].length == 0                      ? set[0]
                 : set[1].length == 0 || set[0].recent ? set[1]
                                                       : set[0];
  set[0].recent = &entry == &set[0];
  entry.hash = hash;
  entry.length = length;
  entry.depth = static_cast<std::uint8_t>(depth);
  std::uint8_t* kept = entry.near;
  if (length > Entry::kInline) {
    if (entry.room < length) {
      entry.apart = std::make_unique_for_overwrite<std::uint8_t[]>(length);
      entry.room = length;
    }
    kept = entry.apart.get();
  }
  std::copy(bytes.begin(), bytes.end(), kept);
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
