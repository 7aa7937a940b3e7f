// The check that per-atom valence rows fit a topology before a step reads
// them, shared by the steps that report it under their own error types.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/elements/valence.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The first problem of the rows: a row ("explicit_valence", then
// "implicit_hydrogens") whose length is not the atom count, or else its
// first negative entry.
struct ValenceRowProblem {
  std::string_view field;
  std::uint64_t length = 0;
  std::uint64_t atom_count = 0;
  // Set for a negative entry (the row's length then fits).
  std::optional<std::uint64_t> atom;
  std::int32_t value = 0;
};

std::optional<ValenceRowProblem> find_valence_row_problem(const ValenceRows& rows,
                                                          std::uint64_t atom_count);

// Whether a per-atom walk over the topology and rows can meet none of the
// problems the steps report: every atom has its index as id, an element of
// the table with valences, and each row entry within 0..127; the adjacency
// has one well-formed row per atom (at most 2^19 entries in all), and each entry names a neighbour and a
// bond in range whose order counts toward the valence of the atom it is
// listed under (Single to Aromatic, or a dative bond at its end atom). The
// steps then take a walk without the checks and their reports; a topology
// that fails here takes the checked walk.
bool is_plain_for_walks(const model::TopologyBlock& topology, const ValenceRows& rows);

// Whether `bond` counts toward the valence of `atom` as the walks above
// need: Single to Aromatic, or a dative bond at its end atom.
[[gnu::always_inline]] inline bool counts_toward_valence(const model::Bond& bond,
                                                         std::uint64_t atom) {
  using model::BondOrder;
  // Single (1) to Aromatic (12) are consecutive codes.
  const auto code = static_cast<std::uint8_t>(bond.order);
  if (static_cast<std::uint8_t>(code - 1U) < 12U) return true;
  return (bond.order == BondOrder::DativeOne || bond.order == BondOrder::Dative) &&
         bond.end.value == atom;
}

}  // namespace tarvex::core
