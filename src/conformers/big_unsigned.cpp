#include "conformers/big_unsigned.hpp"

#include <utility>

namespace tarvex::conformers {

static_assert(GMP_LIMB_BITS == 64, "configurations are read limb by limb as 64-bit words");

BigUnsigned::BigUnsigned() { mpz_init(value_); }

BigUnsigned::BigUnsigned(std::uint64_t value) {
  mpz_init(value_);
  mpz_import(value_, 1, -1, sizeof value, 0, 0, &value);
}

BigUnsigned BigUnsigned::from_limbs(std::span<const std::uint64_t> limbs) {
  BigUnsigned result;
  if (!limbs.empty()) {
    mpz_import(result.value_, limbs.size(), -1, sizeof(std::uint64_t), 0, 0, limbs.data());
  }
  return result;
}

BigUnsigned BigUnsigned::power_of_two(std::uint64_t exponent) {
  BigUnsigned result;
  mpz_setbit(result.value_, static_cast<mp_bitcnt_t>(exponent));
  return result;
}

BigUnsigned::BigUnsigned(const BigUnsigned& other) { mpz_init_set(value_, other.value_); }

BigUnsigned::BigUnsigned(BigUnsigned&& other) noexcept {
  mpz_init(value_);
  mpz_swap(value_, other.value_);
}

BigUnsigned& BigUnsigned::operator=(const BigUnsigned& other) {
  if (this != &other) mpz_set(value_, other.value_);
  return *this;
}

BigUnsigned& BigUnsigned::operator=(BigUnsigned&& other) noexcept {
  if (this != &other) mpz_swap(value_, other.value_);
  return *this;
}

BigUnsigned::~BigUnsigned() { mpz_clear(value_); }

std::vector<std::uint64_t> BigUnsigned::limbs() const {
  const std::size_t count = (mpz_sizeinbase(value_, 2) + 63) / 64;
  std::vector<std::uint64_t> out(is_zero() ? 0 : count);
  std::size_t written = 0;
  if (!out.empty()) mpz_export(out.data(), &written, -1, sizeof(std::uint64_t), 0, 0, value_);
  out.resize(written);
  return out;
}

bool BigUnsigned::bit(std::uint64_t index) const {
  return mpz_tstbit(value_, static_cast<mp_bitcnt_t>(index)) != 0;
}

std::uint64_t BigUnsigned::bit_length() const {
  return is_zero() ? 0 : mpz_sizeinbase(value_, 2);
}

std::uint64_t BigUnsigned::low_u64() const { return mpz_getlimbn(value_, 0); }

BigUnsigned BigUnsigned::low_bits(std::uint64_t count) const {
  BigUnsigned result;
  mpz_tdiv_r_2exp(result.value_, value_, static_cast<mp_bitcnt_t>(count));
  return result;
}

bool BigUnsigned::is_zero() const { return mpz_sgn(value_) == 0; }

std::string BigUnsigned::decimal() const {
  std::string text(mpz_sizeinbase(value_, 10) + 1, '\0');
  mpz_get_str(text.data(), 10, value_);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

std::size_t BigUnsigned::hash() const {
  // FNV-style fold over the limbs; the sets it keys are membership tests only.
  std::size_t h = 0xcbf29ce484222325ULL;
  const std::size_t count = mpz_size(value_);
  for (std::size_t i = 0; i < count; ++i) h = (h ^ mpz_getlimbn(value_, i)) * 0x100000001b3ULL;
  return h;
}

void BigUnsigned::increment() { mpz_add_ui(value_, value_, 1); }

bool operator==(const BigUnsigned& a, const BigUnsigned& b) {
  return mpz_cmp(a.value_, b.value_) == 0;
}

std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b) {
  const int c = mpz_cmp(a.value_, b.value_);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace tarvex::conformers
