// Which hydrogen atoms removal may delete. A hydrogen stays when it carries
// information its parent's count cannot hold (an isotope, a map number, a
// wedge, a double-bond reference, a place in a group) unless the caller lets
// that go; notices say why some stayed.
#include <algorithm>

#include "core/hydrogens/hydrogens.hpp"

namespace tarvex::core {

namespace {

using model::AtomId;
using model::BondDirection;
using model::ChiralTag;

bool contains(std::span<const AtomId> atoms, AtomId atom) {
  return std::ranges::find(atoms, atom) != atoms.end();
}

bool is_bond_end(const model::Bond& bond, AtomId atom) {
  return bond.begin == atom || bond.end == atom;
}

bool kept_by_sgroups(const model::TopologyBlock& topology, AtomId hydrogen,
                     bool remove_in_sgroups) {
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    if (!remove_in_sgroups) {
      if (contains(group.atoms, hydrogen) || contains(group.parent_atoms, hydrogen)) return true;
      for (const auto& point : group.attach_points) {
        if (point.atom == hydrogen || point.leaving_atom == hydrogen) return true;
      }
      continue;
    }
    for (const model::BondId bond : group.bonds) {
      if (bond.index() >= topology.bonds.size()) continue;
      if (group.bond_roles.contains(bond)) continue;
      if (is_bond_end(topology.bonds[bond.index()], hydrogen)) return true;
    }
    for (const auto& point : group.attach_points) {
      if (point.atom == hydrogen) return true;
    }
    for (const auto& state : group.cstates) {
      if (state.bond.index() < topology.bonds.size() &&
          is_bond_end(topology.bonds[state.bond.index()], hydrogen)) {
        return true;
      }
    }
  }
  return false;
}

bool is_non_tetrahedral(ChiralTag tag) {
  return tag == ChiralTag::SquarePlanar || tag == ChiralTag::TrigonalBipyramidal ||
         tag == ChiralTag::Octahedral;
}

// Whether the hydrogen, through its bond to a two-connected neighbour,
// defines the geometry of a double bond on that neighbour.
bool defines_double_bond_stereo(const model::TopologyBlock& topology, AtomId neighbor,
                                const model::Bond& hydrogen_bond) {
  const auto row = model::adjacency_neighbors(topology.adjacency, neighbor);
  if (row.size() != 2) return false;
  for (const auto& entry : row) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    if (bond.order != model::BondOrder::Double) continue;
    if (bond.stereo > model::BondStereo::Any || hydrogen_bond.direction != BondDirection::None) {
      return true;
    }
  }
  return false;
}

// Runs the tests in order; true when the hydrogen stays. Out of line, so the
// walk that looks for hydrogens keeps its few values in registers.
[[gnu::noinline]] bool hydrogen_stays(const model::TopologyBlock& topology, AtomId hydrogen,
                    const RemoveHsParams& params, const model::QueryState* query,
                    std::vector<HydrogenNotice>& notices) {
  auto notice = [&](HydrogenNotice::Variant value) {
    if (params.show_warnings) notices.push_back(HydrogenNotice{std::move(value)});
  };
  const model::Atom& atom = topology.atoms[hydrogen.index()];
  const auto row = model::adjacency_neighbors(topology.adjacency, hydrogen);
  if (query != nullptr && !params.remove_with_query && hydrogen.index() < query->atoms.size() &&
      query->atoms[hydrogen.index()].predicate_origin == model::PredicateOrigin::Explicit) {
    return true;
  }
  if (row.empty() && !params.remove_degree_zero) {
    notice(HydrogenNotice::IsolatedHydrogen{hydrogen});
    return true;
  }
  if (row.size() >= 2 && !params.remove_higher_degrees) return true;
  if (atom.body.isotope.value_or(0) != 0 && !params.remove_isotopes &&
      !params.remove_and_track_isotopes) {
    return true;
  }
  if (!atom.body.implicit_hydrogen && !params.remove_nonimplicit) return true;
  if (atom.body.atom_map.value_or(0) != 0 && !params.remove_mapped) return true;
  if (kept_by_sgroups(topology, hydrogen, params.remove_in_sgroups)) return true;
  if (atom.body.formal_charge == -1 && !params.remove_hydrides) return true;

  const bool every_neighbor_test_off =
      params.remove_only_h_neighbors && params.remove_nontetrahedral_neighbors &&
      params.remove_defining_bond_stereo && params.remove_dummy_neighbors &&
      params.remove_with_wedged_bond;
  if (row.empty() || every_neighbor_test_off) return false;
  bool only_hydrogen_neighbors = true;
  for (const auto& entry : row) {
    const model::Atom& neighbor = topology.atoms[entry.neighbor.index()];
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    if (neighbor.atomic_number != 1) only_hydrogen_neighbors = false;
    if (neighbor.atomic_number == 0 && !params.remove_dummy_neighbors) {
      notice(HydrogenNotice::DummyAtomNeighbor{hydrogen, entry.neighbor});
      return true;
    }
    if (is_non_tetrahedral(neighbor.body.chiral_tag) && !params.remove_nontetrahedral_neighbors) {
      notice(HydrogenNotice::NonTetrahedralStereoNeighbor{hydrogen, entry.neighbor});
      return true;
    }
    if ((bond.direction == BondDirection::BeginWedge ||
         bond.direction == BondDirection::BeginDash) &&
        !params.remove_with_wedged_bond) {
      notice(HydrogenNotice::WedgedBond{hydrogen, entry.bond});
      return true;
    }
    if (!params.remove_defining_bond_stereo &&
        defines_double_bond_stereo(topology, entry.neighbor, bond)) {
      return true;
    }
  }
  return !params.remove_only_h_neighbors && only_hydrogen_neighbors;
}

// A group made only of removable hydrogens would be emptied: it is kept
// whole. A group kept whole keeps its atoms for the groups after it, so the
// test reads flags that earlier groups may have cleared.
[[gnu::noinline]] void keep_emptied_groups(const model::TopologyBlock& topology,
                                           std::vector<AtomId>& candidates) {
  std::vector<bool> flags(topology.atoms.size(), false);
  for (const AtomId atom : candidates) flags[atom.index()] = true;
  auto removable = [&](AtomId atom) { return atom.index() < flags.size() && flags[atom.index()]; };
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    if (group.atoms.empty() && group.parent_atoms.empty()) continue;
    if (!std::ranges::all_of(group.atoms, removable) ||
        !std::ranges::all_of(group.parent_atoms, removable)) {
      continue;
    }
    for (const AtomId atom : group.atoms) flags[atom.index()] = false;
    for (const AtomId atom : group.parent_atoms) flags[atom.index()] = false;
  }
  std::erase_if(candidates, [&](AtomId atom) { return !flags[atom.index()]; });
}

}  // namespace

HydrogenRemovalSelection choose_hydrogens_to_remove(const model::TopologyBlock& topology,
                                                    const RemoveHsParams& params,
                                                    const model::QueryState* query) {
  HydrogenRemovalSelection selection;
  std::vector<AtomId>& candidates = selection.candidates;
  // The walk mostly finds no hydrogen: a pointer walk costs a compare and a
  // step per atom.
  const model::Atom* const first = topology.atoms.data();
  const model::Atom* const last = first + topology.atoms.size();
  for (const model::Atom* atom = first; atom != last; ++atom) {
    if (atom->atomic_number != 1) continue;
    const AtomId hydrogen(static_cast<std::size_t>(atom - first));
    if (hydrogen_stays(topology, hydrogen, params, query, selection.notices)) continue;
    // The atoms still ahead bound the list: one allocation, made only for
    // the few molecules read from text that have a removable hydrogen.
    if (candidates.empty()) candidates.reserve(static_cast<std::size_t>(last - atom));
    candidates.push_back(hydrogen);
  }
  // Without a removable hydrogen no group can be emptied.
  if (!candidates.empty() && params.remove_in_sgroups && !topology.substance_groups.empty()) {
    keep_emptied_groups(topology, candidates);
  }
  return selection;
}

std::expected<void, errors::HydrogenError> validate_removal_candidates(
    const model::TopologyBlock& topology, std::span<const AtomId> candidates) {
  auto fail = [](std::size_t position, AtomId atom, std::string_view reason) {
    return std::unexpected(errors::HydrogenError::InvalidRemovalCandidate{position, atom, reason});
  };
  for (std::size_t position = 0; position < candidates.size(); ++position) {
    const AtomId atom = candidates[position];
    if (atom.index() >= topology.atoms.size())
      return fail(position, atom, "atom id is out of range");
    if (position > 0) {
      const AtomId previous = candidates[position - 1];
      if (atom == previous) return fail(position, atom, "candidate id is duplicated");
      if (atom < previous) {
        return fail(position, atom, "candidate ids are not in strict source order");
      }
    }
    if (topology.atoms[atom.index()].atomic_number != 1) {
      return fail(position, atom, "candidate is not hydrogen");
    }
  }
  return {};
}

}  // namespace tarvex::core
