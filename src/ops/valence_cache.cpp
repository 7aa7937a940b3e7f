#include "ops/valence_cache.hpp"

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/elements/valence.hpp"

namespace tarvex::ops {
namespace {

// Each value converted as static_cast does (modulo 2^32 between the signed
// and unsigned 32-bit rows), the whole row in one sized pass: every read
// molecule converts two rows. The two types are the signed and unsigned
// forms of one another, which may be read through each other's pointers
// and share their bit patterns, so the row is copied as it is.
template <class To, class From>
std::vector<To> cast_values(const std::vector<From>& values) {
  static_assert(std::is_same_v<std::make_unsigned_t<To>, std::make_unsigned_t<From>>);
  const To* first = reinterpret_cast<const To*>(values.data());
  return std::vector<To>(first, first + values.size());
}

}  // namespace

ValenceCache valence_cache_from_rows(const core::ValenceRows& rows) {
  return ValenceCache{cast_values<std::uint32_t>(rows.explicit_valence),
                      cast_values<std::uint32_t>(rows.implicit_hydrogens)};
}

core::ValenceRows valence_rows_from_cache(const ValenceCache& cache) {
  return core::ValenceRows{cast_values<std::int32_t>(cache.explicit_valence),
                           cast_values<std::int32_t>(cache.implicit_hydrogens)};
}

}  // namespace tarvex::ops
