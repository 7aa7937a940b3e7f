#include "conformers/big_unsigned.hpp"

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace tarvex::conformers {
namespace {

static_assert(GMP_LIMB_BITS == 64 && sizeof(mp_limb_t) == sizeof(std::uint64_t),
              "a value's limbs are handed to the decimal conversion as they are");

// Up to this many limbs (about 39,000 digits) the decimal text comes from
// repeated division by 10^19, quadratic but quick at that size and using no
// memory but the value's own. Beyond it the subquadratic conversion takes
// over, whose scratch memory comes from an allocator that cannot report
// failure: only the text of a number that long can still end the process
// when memory runs out.
constexpr std::size_t kPlainDecimalLimbs = 2048;

constexpr std::uint64_t kDecimalChunk = 10'000'000'000'000'000'000ULL;  // 10^19
constexpr int kDecimalChunkDigits = 19;

std::string schoolbook_decimal(std::span<const std::uint64_t> limbs) {
  std::vector<std::uint64_t> rest(limbs.begin(), limbs.end());
  // 10^19 > 2^63: each chunk takes off more than 63 bits.
  std::vector<std::uint64_t> chunks;
  chunks.reserve(rest.size() + rest.size() / 63 + 1);
  std::size_t size = rest.size();
  while (size > 0) {
    std::uint64_t remainder = 0;
    for (std::size_t i = size; i-- > 0;) {
      const unsigned __int128 current = (static_cast<unsigned __int128>(remainder) << 64) | rest[i];
      const auto quotient = static_cast<std::uint64_t>(current / kDecimalChunk);
      remainder = static_cast<std::uint64_t>(current - static_cast<unsigned __int128>(quotient) *
                                                           kDecimalChunk);
      rest[i] = quotient;
    }
    chunks.push_back(remainder);
    while (size > 0 && rest[size - 1] == 0) --size;
  }
  std::string text = std::to_string(chunks.back());
  const std::size_t lead = text.size();
  text.resize(lead + kDecimalChunkDigits * (chunks.size() - 1));
  char* out = text.data() + lead;
  for (std::size_t c = chunks.size() - 1; c-- > 0; out += kDecimalChunkDigits) {
    std::uint64_t chunk = chunks[c];
    for (int d = kDecimalChunkDigits; d-- > 0; chunk /= 10) out[d] = static_cast<char>('0' + chunk % 10);
  }
  return text;
}

std::string subquadratic_decimal(std::span<const std::uint64_t> limbs) {
  // The conversion overwrites its input: it works on a copy (with a limb to
  // spare) in our own memory, into a text of ours.
  std::vector<mp_limb_t> scratch(limbs.size() + 1, 0);
  std::copy(limbs.begin(), limbs.end(), scratch.begin());
  const auto size = static_cast<mp_size_t>(limbs.size());
  std::string text(mpn_sizeinbase(scratch.data(), size, 10) + 1, '\0');
  auto* digits = reinterpret_cast<unsigned char*>(text.data());
  const std::size_t length = mpn_get_str(digits, 10, scratch.data(), size);
  // Digit values, not characters, and possibly led by zeros.
  std::size_t first = 0;
  while (first + 1 < length && digits[first] == 0) ++first;
  for (std::size_t i = first; i < length; ++i) digits[i] += '0';
  text.resize(length);
  text.erase(0, first);
  return text;
}

}  // namespace

BigUnsigned::BigUnsigned(std::uint64_t value) : size_(value != 0 ? 1 : 0), inline_{value, 0} {}

BigUnsigned BigUnsigned::from_limbs(std::span<const std::uint64_t> limbs) {
  std::size_t size = limbs.size();
  while (size > 0 && limbs[size - 1] == 0) --size;
  BigUnsigned result;
  std::copy_n(limbs.begin(), size, result.make_room(size));
  return result;
}

BigUnsigned BigUnsigned::power_of_two(std::uint64_t exponent) {
  BigUnsigned result;
  const std::size_t top = exponent / 64;
  result.make_room(top + 1)[top] = std::uint64_t{1} << (exponent % 64);
  return result;
}

BigUnsigned::BigUnsigned(BigUnsigned&& other) noexcept
    : size_(std::exchange(other.size_, 0)), inline_(other.inline_), heap_(std::move(other.heap_)) {
  other.heap_.clear();
}

BigUnsigned& BigUnsigned::operator=(const BigUnsigned& other) {
  // The vector first: when its copy fails nothing has changed.
  if (this != &other) {
    heap_ = other.heap_;
    size_ = other.size_;
    inline_ = other.inline_;
  }
  return *this;
}

BigUnsigned& BigUnsigned::operator=(BigUnsigned&& other) noexcept {
  if (this != &other) {
    size_ = std::exchange(other.size_, 0);
    inline_ = other.inline_;
    heap_ = std::move(other.heap_);
    other.heap_.clear();
  }
  return *this;
}

std::span<const std::uint64_t> BigUnsigned::view() const {
  return size_ <= kInlineLimbs ? std::span<const std::uint64_t>(inline_.data(), size_)
                               : std::span<const std::uint64_t>(heap_);
}

std::uint64_t* BigUnsigned::make_room(std::size_t count) {
  if (count <= kInlineLimbs) {
    size_ = count;
    return inline_.data();
  }
  heap_.assign(count, 0);
  size_ = count;
  return heap_.data();
}

std::vector<std::uint64_t> BigUnsigned::limbs() const {
  const std::span<const std::uint64_t> limbs = view();
  return {limbs.begin(), limbs.end()};
}

bool BigUnsigned::bit(std::uint64_t index) const {
  const std::uint64_t limb = index / 64;
  return limb < size_ && ((view()[limb] >> (index % 64)) & 1U) != 0;
}

std::uint64_t BigUnsigned::bit_length() const {
  if (size_ == 0) return 0;
  return 64 * (size_ - 1) + static_cast<std::uint64_t>(std::bit_width(view()[size_ - 1]));
}

std::uint64_t BigUnsigned::low_u64() const { return size_ == 0 ? 0 : view()[0]; }

BigUnsigned BigUnsigned::low_bits(std::uint64_t count) const {
  const std::uint64_t whole = count / 64;
  if (whole >= size_) return *this;
  const std::span<const std::uint64_t> limbs = view();
  const std::uint64_t partial = limbs[whole] & ((std::uint64_t{1} << (count % 64)) - 1);
  std::size_t size = whole + 1;
  if (partial == 0) {
    size = whole;
    while (size > 0 && limbs[size - 1] == 0) --size;
  }
  BigUnsigned result;
  std::uint64_t* out = result.make_room(size);
  std::copy_n(limbs.begin(), std::min<std::size_t>(size, whole), out);
  if (size > whole) out[whole] = partial;
  return result;
}

bool BigUnsigned::is_zero() const { return size_ == 0; }

std::string BigUnsigned::decimal() const {
  if (size_ == 0) return "0";
  return size_ <= kPlainDecimalLimbs ? schoolbook_decimal(view()) : subquadratic_decimal(view());
}

std::size_t BigUnsigned::hash() const {
  // FNV-style fold over the limbs; the sets it keys are membership tests only.
  std::size_t h = 0xcbf29ce484222325ULL;
  for (std::uint64_t limb : view()) h = (h ^ limb) * 0x100000001b3ULL;
  return h;
}

void BigUnsigned::increment() {
  const std::span<const std::uint64_t> limbs = view();
  if (std::ranges::all_of(limbs, [](std::uint64_t limb) { return limb == ~std::uint64_t{0}; })) {
    // Every limb carries: 2^(64 size), made before anything changes.
    *this = power_of_two(64 * static_cast<std::uint64_t>(size_));
    return;
  }
  std::uint64_t* mutable_limbs = size_ <= kInlineLimbs ? inline_.data() : heap_.data();
  for (std::size_t i = 0; ++mutable_limbs[i] == 0; ++i) {
  }
}

bool operator==(const BigUnsigned& a, const BigUnsigned& b) {
  return std::ranges::equal(a.view(), b.view());
}

std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b) {
  if (a.size_ != b.size_) return a.size_ <=> b.size_;
  const std::span<const std::uint64_t> x = a.view();
  const std::span<const std::uint64_t> y = b.view();
  for (std::size_t i = a.size_; i-- > 0;) {
    if (x[i] != y[i]) return x[i] <=> y[i];
  }
  return std::strong_ordering::equal;
}

}  // namespace tarvex::conformers
