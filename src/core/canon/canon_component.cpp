#include "core/canon/canon_component.hpp"

#include <utility>

#include "core/rings/ring_finding.hpp"
#include "model/commit.hpp"

namespace tarvex::core {

using errors::CanonicalRankError;

CanonRankOptions component_rank_options(const CanonComponentOptionBytes& option_bytes) {
  CanonRankOptions options;
  options.break_ties = (option_bytes[0] & 1) != 0;
  options.include_chirality = (option_bytes[1] & 1) != 0;
  options.include_isotopes = (option_bytes[2] & 1) != 0;
  options.include_atom_maps = (option_bytes[3] & 1) != 0;
  options.include_chiral_presence = (option_bytes[4] & 1) != 0;
  options.include_stereo_groups = option_bytes[5] != 0;
  options.read_group_senses = (option_bytes[5] & 2) != 0;
  options.use_non_stereo_ranks = false;
  options.chirality_pass = true;
  options.ring_stereo_gate = true;
  return options;
}

std::expected<std::optional<model::StereoGroup>, CanonRankError> map_component_stereo_group(
    const model::StereoGroup& group, model::IndexMapView atom_map, model::IndexMapView bond_map) {
  std::vector<model::AtomId> atoms;
  for (const model::AtomId atom : group.atoms) {
    if (atom.index() < atom_map.size() && atom_map[atom.index()]) {
      atoms.emplace_back(*atom_map[atom.index()]);
    }
  }
  std::vector<model::BondId> bonds;
  for (const model::BondId bond : group.bonds) {
    if (bond.index() < bond_map.size() && bond_map[bond.index()]) {
      bonds.emplace_back(*bond_map[bond.index()]);
    }
  }
  if ((!group.atoms.empty() && atoms.empty()) || (!group.bonds.empty() && bonds.empty())) {
    return std::optional<model::StereoGroup>{};
  }
  auto made = model::new_stereo_group(group.kind, std::move(atoms), std::move(bonds));
  if (!made) return std::unexpected(CanonicalRankError::StereoGroup{std::move(made.error())});
  made->id = group.id;
  made->write_id = group.write_id;
  return std::optional<model::StereoGroup>(std::move(*made));
}

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_component_atoms(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> component_atoms,
    const CanonComponentOptionBytes& option_bytes, const ValenceRows& valences,
    const RingInfo* ring_info) {
  const std::uint64_t n = topology.atoms.size();
  if (valences.explicit_valence.size() != n || valences.implicit_hydrogens.size() != n) {
    return std::unexpected(CanonicalRankError::PreparedValenceLength{
        n, valences.explicit_valence.size(), valences.implicit_hydrogens.size()});
  }
  const CanonRankOptions options = component_rank_options(option_bytes);
  bool whole = component_atoms.size() == n;
  for (std::uint64_t p = 0; whole && p < n; ++p) whole = component_atoms[p] == p;
  if (whole) return rank_molecule_atoms(topology, options, valences, ring_info);

  std::vector<std::optional<std::uint64_t>> atom_map(n);
  for (std::uint64_t p = 0; p < component_atoms.size(); ++p) {
    const std::uint64_t index = component_atoms[p];
    if (index >= n) {
      return std::unexpected(CanonicalRankError::ComponentAtomOutOfRange{index, n});
    }
    if (atom_map[index]) return std::unexpected(CanonicalRankError::DuplicateComponentAtom{index});
    atom_map[index] = p;
  }
  model::TopologyBlock copy;
  copy.atoms.reserve(component_atoms.size());
  ValenceRows component_valences;
  for (std::uint64_t p = 0; p < component_atoms.size(); ++p) {
    const std::uint64_t index = component_atoms[p];
    model::Atom atom = topology.atoms[index];
    atom.id = model::AtomId(p);
    if (auto remapped = model::remap_template_attachment_order(atom, atom_map); !remapped) {
      return std::unexpected(CanonicalRankError::TemplateAttachmentRemap{
          topology.atoms[index].id, std::move(remapped.error())});
    }
    copy.atoms.push_back(std::move(atom));
    component_valences.explicit_valence.push_back(valences.explicit_valence[index]);
    component_valences.implicit_hydrogens.push_back(valences.implicit_hydrogens[index]);
  }
  std::vector<std::optional<std::uint64_t>> bond_map(topology.bonds.size());
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& source = topology.bonds[b];
    const std::uint64_t begin = source.begin.value;
    const std::uint64_t end = source.end.value;
    if (begin >= n || end >= n || !atom_map[begin] || !atom_map[end]) continue;
    model::Bond bond = source;
    bond.id = model::BondId(copy.bonds.size());
    bond.begin = model::AtomId(*atom_map[begin]);
    bond.end = model::AtomId(*atom_map[end]);
    bond.stereo_atoms.clear();
    if (source.stereo_atoms.size() == 2) {
      const std::uint64_t first = source.stereo_atoms[0].value;
      const std::uint64_t second = source.stereo_atoms[1].value;
      if (first < n && second < n && atom_map[first] && atom_map[second]) {
        bond.stereo_atoms = {model::AtomId(*atom_map[first]), model::AtomId(*atom_map[second])};
      }
    }
    bond_map[b] = copy.bonds.size();
    copy.bonds.push_back(std::move(bond));
  }
  for (const model::StereoGroup& group : topology.stereo_groups) {
    auto mapped = map_component_stereo_group(group, atom_map, bond_map);
    if (!mapped) return std::unexpected(std::move(mapped.error()));
    if (*mapped) copy.stereo_groups.push_back(std::move(**mapped));
  }
  copy.adjacency = model::adjacency_of_valid_topology(copy.atoms.size(), copy.bonds);
  auto rings = find_rings_fast(ring_graph_view(copy));
  if (!rings) return std::unexpected(CanonicalRankError::RingFinding{std::move(rings.error())});
  return rank_molecule_atoms(copy, options, component_valences, &*rings);
}

}  // namespace tarvex::core
