/*
 * Holds the out-of-line part of what kernels share when they read a molecule. Kernels index the
 * valence rows by atom id, so check_valence_rows ties both row sets to the atom count. The inline
 * atom_hydrogen_count handles the normal path and calls hydrogen_count_failure only to work out
 * why it had to give up.
 */
#include "descriptors/descriptor_input.hpp"

#include "core/elements/valence.hpp"

namespace tarvex::descriptors {

// The view borrows the vectors of `rows`, which must outlive it and not be resized meanwhile.
ValenceRowsView view_of(const core::ValenceRows& rows) {
  return {rows.explicit_valence, rows.implicit_hydrogens};
}

std::expected<void, DescriptorError> check_valence_rows(std::string_view function,
                                                        std::uint64_t atom_count,
                                                        const ValenceRowsView& valence) {
  // Explicit valence is tested first, so when both sizes are wrong only that one is reported.
  if (valence.explicit_valence.size() != atom_count) {
    return std::unexpected(invalid_valence_rows(function, "explicit_valence",
                                                valence.explicit_valence.size(), atom_count));
  }
  if (valence.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(invalid_valence_rows(function, "implicit_hydrogens",
                                                valence.implicit_hydrogens.size(), atom_count));
  }
  return {};
}

DescriptorError hydrogen_count_failure(std::string_view function,
                                       const model::TopologyBlock& topology, std::size_t index) {
  const std::uint64_t id = topology.atoms[index].id.value;
  const std::uint64_t count = topology.atoms.size();
  // Repeats the caller's id test to separate the two causes: with 5 atoms, id 5 is out of range,
  // while id 4 can only have failed for lack of an implicit count.
  if (id >= count) return atom_out_of_range(function, id, count);
  return implicit_valence_unavailable(function, id);
}

std::uint64_t atom_degree(const model::TopologyBlock& topology, std::size_t index) {
  return model::adjacency_neighbors(topology.adjacency, index).size();
}

}  // namespace tarvex::descriptors
