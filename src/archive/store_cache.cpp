#include "archive/store_cache.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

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

// The stores the forms keep are given to nearly every atom read, and a
// counted store costs each of those atoms a locked increment when it takes
// the store and a locked decrement when it is dropped. A form keeps a
// lasting copy instead (see `PropertyStore::make_lasting`), which atoms take
// and drop without a count. Lasting stores are never freed, so the process
// makes at most kLastingStores of them (a drug set makes under a thousand),
// every one held here, reachable until the process ends; past that bound
// forms keep counted stores, as before.
constexpr std::size_t kLastingStores = std::size_t{1} << 14;

model::PropertyStore lasting_copy(const model::PropertyStore& store) {
  static std::mutex mutex;
  // Never destroyed: the lasting blocks stay reachable from it.
  static auto* const made = new std::vector<model::PropertyStore>();
  model::PropertyStore copy = store;
  const std::lock_guard lock(mutex);
  if (made->size() >= kLastingStores) return copy;
  copy.make_lasting();
  made->push_back(copy);
  return copy;
}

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

// A form: the bytes of the first list of its kind with a mask that leaves
// out the varying bytes, and the store of each value of those bytes met so
// far. Forms are at least sixteen bytes long.
struct StoreCache::Form {
  static constexpr std::size_t kShortest = 16;

  std::uint16_t length = 0;
  std::uint16_t at = 0;
  std::uint8_t width = 0;
  std::uint8_t depth = 0;
  alignas(16) std::uint8_t bytes[kLongestList] = {};
  alignas(16) std::uint8_t mask[kLongestList] = {};
  std::vector<model::PropertyStore> stores;

  // The index of the varying bytes at `p`: one byte as it is, two as the
  // seven low bits of a first byte with its high bit set (a number's
  // continued first byte) and the second byte above them; two bytes of any
  // other kind have no index (kFormValues).
  [[nodiscard]] std::size_t index(const std::uint8_t* p) const {
    if (width == 0) return 0;
    if (width == 1) return p[at];
    if (p[at] < 0x80) return kFormValues;
    return std::size_t{p[at] & 0x7Fu} | std::size_t{p[at + 1]} << 7;
  }
  // Whether `p` has this form's bytes around the varying ones: the last
  // sixteen bytes first (lists of one head differ mostly near their end),
  // then the rest sixteen at a time.
  [[nodiscard]] bool fits(const std::uint8_t* p) const {
    const std::size_t n = length;
#if defined(__SSE2__)
    const auto differ = [&](std::size_t i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
      return _mm_and_si128(_mm_xor_si128(x, y), m);
    };
    const auto none = [](__m128i bits) {
      return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    };
    if (!none(differ(n - 16))) return false;
    __m128i any = _mm_setzero_si128();
    for (std::size_t i = 0; i + 16 < n; i += 16) any = _mm_or_si128(any, differ(i));
    return none(any);
#else
    for (std::size_t i = 0; i < n; ++i) {
      if (((p[i] ^ bytes[i]) & mask[i]) != 0) return false;
    }
    return true;
#endif
  }
};

StoreCache::StoreCache() {
  static_assert(sizeof(Entry) == 128, "an entry is two cache lines");
}
StoreCache::~StoreCache() = default;

std::pair<StoreCache::Form*, std::size_t> StoreCache::form_of(const std::uint8_t* at,
                                                              std::size_t available) {
  for (std::size_t k = 0; k < form_count_; ++k) {
    Form& form = forms_[form_order_[k]];
    if (form.length > available || !form.fits(at)) continue;
    const std::size_t index = form.index(at);
    if (index >= kFormValues) return {nullptr, 0};
    return {&form, index};
  }
  return {nullptr, 0};
}

StoreCache::Hit StoreCache::find(const std::uint8_t* at, std::size_t available) {
  for (std::size_t k = 0; k < form_count_; ++k) {
    Form& form = forms_[form_order_[k]];
    if (form.length > available || !form.fits(at)) continue;
    const std::size_t index = form.index(at);
    if (index < form.stores.size() && !form.stores[index].empty()) {
      // A form that hits moves one place forward.
      if (k > 0) std::swap(form_order_[k - 1], form_order_[k]);
      return {&form.stores[index], form.length, form.depth};
    }
    break;
  }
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
                      const model::PropertyStore& store, Varying varying) {
  if (bytes.empty() || bytes.size() > kLongestList) return;
  // A list of a form kept already, or the first of a new form (the list
  // alone when no varying bytes are given), is kept with its form; any
  // other in the table.
  auto [form, index] = form_of(bytes.data(), bytes.size());
  if (form != nullptr && form->length != bytes.size()) form = nullptr;
  const bool new_form = form == nullptr && varying.width <= 2 &&
                        varying.at + varying.width <= bytes.size() &&
                        bytes.size() >= Form::kShortest && form_count_ < kForms;
  if (new_form) {
    if (!forms_) forms_ = std::make_unique<Form[]>(kForms);
    form_order_[form_count_] = static_cast<std::uint8_t>(form_count_);
    form = &forms_[form_count_];
    form->length = static_cast<std::uint16_t>(bytes.size());
    form->at = static_cast<std::uint16_t>(varying.at);
    form->width = static_cast<std::uint8_t>(varying.width);
    form->depth = static_cast<std::uint8_t>(depth);
    std::copy(bytes.begin(), bytes.end(), form->bytes);
    std::fill_n(form->mask, bytes.size(), std::uint8_t{0xFF});
    std::fill_n(form->mask + varying.at, varying.width, std::uint8_t{0});
    index = form->index(bytes.data());
    if (index >= kFormValues) {
      form = nullptr;
    } else {
      ++form_count_;
    }
  }
  if (form != nullptr && form->depth == depth) {
    if (form->stores.size() <= index) form->stores.resize(index + 1);
    form->stores[index] = lasting_copy(store);
    return;
  }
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
