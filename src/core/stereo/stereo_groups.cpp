/*
 * Removes stereo group members that lost their stereo, and builds fresh ring information for
 * perception. Pruning collects its result in a separate list and replaces the topology's groups
 * only at the end, so an error leaves them as they were.
 */
#include "core/stereo/stereo_groups.hpp"

#include <utility>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "core/stereo/stereo_codes.hpp"

namespace tarvex::core {

std::expected<void, model::StereoGroupMemberError> prune_stereo_groups(
    model::TopologyBlock& topology) {
  std::vector<model::StereoGroup> pruned;
  pruned.reserve(topology.stereo_groups.size());
  for (const model::StereoGroup& group : topology.stereo_groups) {
    std::vector<model::AtomId> atoms;
    for (const model::AtomId atom : group.atoms) {
      // The range test comes first, so an index past the atom table drops the member instead of
      // reading outside it.
      if (atom.index() < topology.atoms.size() &&
          topology.atoms[atom.index()].body.chiral_tag != model::ChiralTag::Unspecified) {
        atoms.push_back(atom);
      }
    }
    std::vector<model::BondId> bonds;
    for (const model::BondId bond : group.bonds) {
      if (bond.index() < topology.bonds.size() &&
          is_atropisomer_stereo(topology.bonds[bond.index()].stereo)) {
        bonds.push_back(bond);
      }
    }
    // Filtering only removes members, so equal counts mean nothing changed. This must precede the
    // empty test below: a group with no atoms and two intact bonds is kept, but goes once one bond
    // is dropped.
    if (atoms.size() == group.atoms.size() && bonds.size() == group.bonds.size()) {
      pruned.push_back(group);
      continue;
    }
    if (atoms.empty()) continue;
    auto rebuilt = model::new_stereo_group(group.kind, std::move(atoms), std::move(bonds));
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    if (group.id) rebuilt->id = group.id;
    pruned.push_back(std::move(*rebuilt));
  }
  topology.stereo_groups = std::move(pruned);
  return {};
}

std::expected<RingInfo, errors::RingInfoError> new_symm_sssr_ring_info(
    const model::TopologyBlock& topology, bool include_dative) {
  RingInfo info;
  // Sized for the topology's atoms and bonds before the ring search fills it.
  init_ring_info(info, RingFindType::NotSearched, topology.atoms.size(), topology.bonds.size());
  if (auto done = fill_symmetrized_sssr_rings(ring_graph_view(topology), info, include_dative);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return info;
}

}  // namespace tarvex::core
