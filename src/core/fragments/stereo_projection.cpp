/*
 * Carries double-bond stereo and stereo groups over to a subset by looking old indices up in
 * old-to-new maps. Both entry points share one bounds-checked lookup, and neither changes its
 * source. For a bond, each side's reference is resolved first, from its own new index or a
 * substitute's, and only then is the code flipped or normalised. For a group, the members are
 * filtered and renumbered before the group is rebuilt and given its ids.
 */
#include "core/fragments/stereo_projection.hpp"

#include <algorithm>
#include <vector>

namespace tarvex::core {

namespace {

using model::AtomId;
using model::BondStereo;

std::optional<std::uint64_t> mapped(model::IndexMapView map, std::uint64_t index) {
  // An index past the end of the map counts as left out, just like a row whose entry is absent.
  if (index >= map.size()) return std::nullopt;
  return map[static_cast<std::size_t>(index)];
}

// Z and E read as cis and trans once the references are fixed.
BondStereo normalized(BondStereo stereo) {
  if (stereo == BondStereo::Z) return BondStereo::Cis;
  if (stereo == BondStereo::E) return BondStereo::Trans;
  return stereo;
}

// One reference replaced by the other neighbour on its side.
BondStereo flipped(BondStereo stereo) {
  // The result is already cis or trans, so it needs no normalising afterwards: Z gives Trans and E
  // gives Cis. Other codes pass through unchanged.
  if (stereo == BondStereo::Z || stereo == BondStereo::Cis) return BondStereo::Trans;
  if (stereo == BondStereo::E || stereo == BondStereo::Trans) return BondStereo::Cis;
  return stereo;
}

// The first neighbour of `end` that is neither `reference` nor `other_end`,
// looked for only when `end` has at least three neighbours.
std::optional<AtomId> substitute(const model::TopologyBlock& topology, AtomId end,
                                 AtomId reference, AtomId other_end) {
  const auto row = model::adjacency_neighbors(topology.adjacency, end);
  if (row.size() < 3) return std::nullopt;
  for (const model::AdjacencyEntry& entry : row) {
    // The search stops at the first match even if the subset leaves that atom out too; the caller
    // then finds no new index and the bond loses its stereo.
    if (entry.neighbor != reference && entry.neighbor != other_end) return entry.neighbor;
  }
  return std::nullopt;
}

}  // namespace

BondStereoRemap remap_bond_stereo_to_subset(const model::TopologyBlock& topology,
                                            const model::Bond& bond,
                                            model::IndexMapView atom_old_to_new) {
  // Without two references there is nothing for cis or trans to rest on, so Z and E are not
  // normalised here.
  if (bond.stereo_atoms.size() != 2) return BondStereoRemap{bond.stereo, false, {}};
  const AtomId s1 = bond.stereo_atoms[0];
  const AtomId s2 = bond.stereo_atoms[1];
  const auto new_s1 = mapped(atom_old_to_new, s1.value);
  const auto new_s2 = mapped(atom_old_to_new, s2.value);

  // The new index of a side's reference: its own, or its substitute's.
  auto reference = [&](std::optional<std::uint64_t> own, AtomId end, AtomId old_reference,
                       AtomId other_end) -> std::optional<std::uint64_t> {
    if (own) return own;
    const auto replacement = substitute(topology, end, old_reference, other_end);
    if (!replacement) return std::nullopt;
    return mapped(atom_old_to_new, replacement->value);
  };
  // Relies on the first stereo atom lying on the begin side and the second on the end side; the
  // substitute is searched around that end.
  const auto first = reference(new_s1, bond.begin, s1, bond.end);
  const auto second = reference(new_s2, bond.end, s2, bond.begin);
  if (!first || !second) return BondStereoRemap{BondStereo::None, false, {}};
  // Two substitutions cancel.
  const bool one_side_replaced = new_s1.has_value() != new_s2.has_value();
  // With Cis and only the first reference left out, the result is Trans. With both left out and
  // both substituted, the two flags are equal and it stays Cis.
  const BondStereo stereo = one_side_replaced ? flipped(bond.stereo) : normalized(bond.stereo);
  return BondStereoRemap{stereo, true, {AtomId(*first), AtomId(*second)}};
}

std::expected<std::optional<model::StereoGroup>, model::StereoGroupMemberError>
project_stereo_group_to_subset(const model::StereoGroup& group, model::IndexMapView atom_old_to_new,
                               model::IndexMapView bond_old_to_new) {
  std::vector<AtomId> atoms;
  for (const AtomId atom : group.atoms) {
    if (const auto index = mapped(atom_old_to_new, atom.value)) atoms.emplace_back(*index);
  }
  std::vector<model::BondId> bonds;
  for (const model::BondId bond : group.bonds) {
    if (const auto index = mapped(bond_old_to_new, bond.value)) bonds.emplace_back(*index);
  }
  // An empty source list counts as kept, so a group of atoms alone is not dropped for having no
  // bonds. Atoms 3 and 5 with only 5 kept still give a one-atom group.
  const bool atoms_kept = group.atoms.empty() || !atoms.empty();
  const bool bonds_kept = group.bonds.empty() || !bonds.empty();
  if (!atoms_kept || !bonds_kept) return std::optional<model::StereoGroup>{};
  auto projected = model::new_stereo_group(group.kind, std::move(atoms), std::move(bonds));
  if (!projected) return std::unexpected(std::move(projected.error()));
  // The ids are set afterwards because the constructor call receives only the kind and the
  // members.
  projected->write_id = group.write_id;
  if (group.id) projected->id = group.id;
  return std::optional<model::StereoGroup>(std::move(*projected));
}

}  // namespace tarvex::core
