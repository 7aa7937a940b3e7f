// The check that per-atom valence rows fit a topology before a step reads
// them, shared by the steps that report it under their own error types.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/elements/valence.hpp"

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

}  // namespace tarvex::core
