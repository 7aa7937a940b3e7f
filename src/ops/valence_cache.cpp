#include "ops/valence_cache.hpp"

#include <cstdint>
#include <vector>

#include "core/elements/valence.hpp"

namespace tarvex::ops {
namespace {

template <class To, class From>
std::vector<To> cast_values(const std::vector<From>& values) {
  std::vector<To> cast;
  cast.reserve(values.size());
  for (const From value : values) cast.push_back(static_cast<To>(value));
  return cast;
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
