#include "ops/valence_cache.hpp"

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/hydrogens/hydrogens_borrowed.hpp"

namespace tarvex::ops {
namespace {

// Each value converted as static_cast does (modulo 2^32 between the signed
// and unsigned 32-bit rows), the whole row in one sized pass: every read
// molecule converts two rows. The two types are the signed and unsigned
// forms of one another, which may be read through each other's pointers
// and share their bit patterns, so the row is copied as it is.
template <class To, class From>
std::span<const To> values_as(const std::vector<From>& values) {
  static_assert(std::is_same_v<std::make_unsigned_t<To>, std::make_unsigned_t<From>>);
  return {reinterpret_cast<const To*>(values.data()), values.size()};
}

template <class To, class From>
std::vector<To> cast_values(const std::vector<From>& values) {
  const std::span<const To> view = values_as<To>(values);
  return std::vector<To>(view.begin(), view.end());
}

template <class To, class From>
void assign_values(std::vector<To>& out, const std::vector<From>& values) {
  const std::span<const To> view = values_as<To>(values);
  out.assign(view.begin(), view.end());
}

}  // namespace

void fill_valence_cache(ValenceCache& cache, const core::ValenceRows& rows) {
  assign_values(cache.explicit_valence, rows.explicit_valence);
  assign_values(cache.implicit_hydrogens, rows.implicit_hydrogens);
}

ValenceCache valence_cache_from_rows(const core::ValenceRows& rows) {
  return ValenceCache{cast_values<std::uint32_t>(rows.explicit_valence),
                      cast_values<std::uint32_t>(rows.implicit_hydrogens)};
}

core::ValenceRows valence_rows_from_cache(const ValenceCache& cache) {
  return core::ValenceRows{cast_values<std::int32_t>(cache.explicit_valence),
                           cast_values<std::int32_t>(cache.implicit_hydrogens)};
}

core::ValenceRowsView valence_rows_view(const ValenceCache& cache) {
  return core::ValenceRowsView{values_as<std::int32_t>(cache.explicit_valence),
                               values_as<std::int32_t>(cache.implicit_hydrogens)};
}

}  // namespace tarvex::ops
