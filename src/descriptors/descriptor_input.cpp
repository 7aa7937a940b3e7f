#include "descriptors/descriptor_input.hpp"

#include "core/elements/valence.hpp"

namespace tarvex::descriptors {

ValenceRowsView view_of(const core::ValenceRows& rows) {
  return {rows.explicit_valence, rows.implicit_hydrogens};
}

std::expected<void, DescriptorError> check_valence_rows(std::string_view function,
                                                        std::uint64_t atom_count,
                                                        const ValenceRowsView& valence) {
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

std::expected<std::uint32_t, DescriptorError> atom_hydrogen_count(
    std::string_view function, const model::TopologyBlock& topology,
    const ValenceRowsView& valence, std::size_t index) {
  const model::Atom& atom = topology.atoms[index];
  const std::uint64_t id = atom.id.value;
  const std::uint64_t count = topology.atoms.size();
  if (id >= count) return std::unexpected(atom_out_of_range(function, id, count));
  std::uint32_t hydrogens = atom.body.explicit_hydrogens;
  if (atom.body.no_implicit) return hydrogens;
  if (id >= valence.implicit_hydrogens.size() || valence.implicit_hydrogens[id] < 0) {
    return std::unexpected(implicit_valence_unavailable(function, id));
  }
  return hydrogens + static_cast<std::uint32_t>(valence.implicit_hydrogens[id]);
}

std::uint64_t atom_degree(const model::TopologyBlock& topology, std::size_t index) {
  return model::adjacency_neighbors(topology.adjacency, index).size();
}

}  // namespace tarvex::descriptors
