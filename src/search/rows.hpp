// The neighbour row of an atom, read inline on the search's hot paths.
#pragma once

#include <cstdint>
#include <span>

#include "model/adjacency.hpp"

namespace tarvex::search {

// The (neighbour, bond) entries of `atom`; empty for an atom without a row.
[[gnu::always_inline]] inline std::span<const model::AdjacencyEntry> row_of(
    const model::Adjacency& adjacency, std::uint64_t atom) {
  const auto& offsets = adjacency.offsets;
  if (offsets.empty() || atom >= offsets.size() - 1) return {};
  return {adjacency.entries.data() + offsets[atom], adjacency.entries.data() + offsets[atom + 1]};
}

}  // namespace tarvex::search
