#include "core/elements/valence_row_check.hpp"

#include <utility>
#include <vector>

namespace tarvex::core {

std::optional<ValenceRowProblem> find_valence_row_problem(const ValenceRows& rows,
                                                          std::uint64_t atom_count) {
  const std::pair<std::string_view, const std::vector<std::int32_t>*> named[] = {
      {"explicit_valence", &rows.explicit_valence},
      {"implicit_hydrogens", &rows.implicit_hydrogens}};
  for (const auto& [field, row] : named) {
    if (row->size() != atom_count) {
      return ValenceRowProblem{
          .field = field, .length = row->size(), .atom_count = atom_count, .atom = std::nullopt};
    }
    for (std::size_t index = 0; index < row->size(); ++index) {
      if ((*row)[index] < 0) {
        return ValenceRowProblem{.field = field,
                                 .length = row->size(),
                                 .atom_count = atom_count,
                                 .atom = index,
                                 .value = (*row)[index]};
      }
    }
  }
  return std::nullopt;
}

}  // namespace tarvex::core
