/*
 * Turns atom, bond and group rows into a topology block, or into the first rule they break. A
 * constructor first makes the adjacency from the bonds, then checked_block tests atoms, bonds,
 * substance groups and stereo groups in that order and moves the rows into the block once all
 * pass. The shared row checks take just rows and counts, so they need no finished block. The index
 * map helpers at the end work on their own.
 */
#include "model/topology.hpp"

#include "model/row_checks.hpp"

namespace tarvex::model {
namespace {

// An endpoint out of range keeps its details; other failures of the adjacency build become
// AdjacencyMismatch, which names no bond.
TopologyError from_bond_list_error(const BondListError& error) {
  if (const auto* range = error.get_if<BondListError::BondAtomOutOfRange>()) {
    return TopologyError::BondEndpointOutOfRange{range->bond, range->endpoint, range->atom,
                                                 range->atom_count};
  }
  return TopologyError::AdjacencyMismatch{};
}

std::optional<TopologyError> check_atoms(const std::vector<Atom>& atoms) {
  const std::uint64_t n = atoms.size();
  for (std::uint64_t p = 0; p < n; ++p) {
    const Atom& atom = atoms[p];
    if (atom.id.value != p) return TopologyError::AtomIdMismatch{p, atom.id};
    // Nearly no atom has an attachment order: those skip the call.
    if (!atom.body.template_attachment_order) continue;
    if (auto error = row_checks::check_attachment_targets(atom.body, p, n)) return error;
  }
  return std::nullopt;
}

// Endpoints are already known to be in range: the adjacency build checked them.
std::optional<TopologyError> check_bonds(const std::vector<Bond>& bonds, std::uint64_t n) {
  for (std::uint64_t p = 0; p < bonds.size(); ++p) {
    const Bond& bond = bonds[p];
    const BondId position(p);
    if (bond.id.value != p) return TopologyError::BondIdMismatch{p, bond.id};
    if (bond.begin == bond.end) return TopologyError::SelfLoopBond{position, bond.begin};
    const auto& stereo_atoms = bond.stereo_atoms;
    // A full pair is reported as a pair, even if just one of the two is out of range. In range, it
    // also meets the Cis/Trans rule, hence the continue.
    if (stereo_atoms.size() == 2) {
      if (stereo_atoms[0].value >= n || stereo_atoms[1].value >= n) {
        return TopologyError::StereoAtomOutOfRange{position, stereo_atoms[0], stereo_atoms[1], n};
      }
      continue;
    }
    // Reached with any count other than two. Range comes first: a Cis bond with one stereo atom
    // gets StereoReferenceOutOfRange if that atom does not exist, and StereoAtomsRequired if it
    // does.
    for (AtomId atom : stereo_atoms) {
      if (atom.value >= n) return TopologyError::StereoReferenceOutOfRange{position, atom, n};
    }
    if (needs_stereo_atoms(bond.stereo)) {
      return TopologyError::StereoAtomsRequired{position, bond.stereo};
    }
  }
  return std::nullopt;
}

// The checks after the adjacency build, in their order, then the block.
std::expected<TopologyBlock, TopologyError> checked_block(
    std::vector<Atom>& atoms, std::vector<Bond>& bonds, Adjacency& adjacency,
    std::vector<SubstanceGroup>& substance_groups, std::vector<StereoGroup>& stereo_groups) {
  // The counts are taken before any row is moved. Each later check runs only while violation is
  // empty, so the first fault found is the one returned.
  const std::uint64_t n = atoms.size();
  const std::uint64_t m = bonds.size();
  std::optional<TopologyError> violation = check_atoms(atoms);
  if (!violation) violation = check_bonds(bonds, n);
  if (!violation) violation = row_checks::check_substance_groups(substance_groups, n, m);
  if (!violation) violation = row_checks::check_stereo_groups(stereo_groups, n, m);
  if (violation) return std::unexpected(std::move(*violation));

  return TopologyBlock{std::move(atoms), std::move(bonds), std::move(adjacency),
                       std::move(substance_groups), std::move(stereo_groups)};
}

}  // namespace

std::expected<TopologyBlock, TopologyError> topology_from_rows(
    std::vector<Atom> atoms, std::vector<Bond> bonds,
    std::vector<SubstanceGroup> substance_groups, std::vector<StereoGroup> stereo_groups) {
  // Must run before checked_block, because check_bonds does not test endpoints for range. So a bad
  // endpoint in the last bond is reported ahead of a wrong id on the first atom.
  auto adjacency = build_adjacency(atoms.size(), bonds);
  if (!adjacency) return std::unexpected(from_bond_list_error(adjacency.error()));
  return checked_block(atoms, bonds, *adjacency, substance_groups, stereo_groups);
}

namespace row_checks {

std::expected<TopologyBlock, TopologyError> topology_from_plain_rows(
    std::vector<Atom> atoms, std::vector<Bond> bonds,
    std::vector<SubstanceGroup> substance_groups, std::vector<StereoGroup> stereo_groups) {
  // Ids and self-loops are still tested in checked_block, but endpoint range and repeated pairs
  // are not: those two rest on the caller.
  Adjacency adjacency = adjacency_of_plain_rows(atoms.size(), bonds);
  return checked_block(atoms, bonds, adjacency, substance_groups, stereo_groups);
}

std::optional<TopologyError> check_attachment_targets(const AtomProperties& body,
                                                      std::uint64_t position,
                                                      std::uint64_t atom_count) {
  const auto& order = body.template_attachment_order;
  if (!order) return std::nullopt;
  // With 5 atoms, targets 0 to 4 pass and 5 fails. The error holds the atom's position and the
  // entry's index within its order.
  for (std::uint64_t e = 0; e < order->entries.size(); ++e) {
    const AtomId target = order->entries[e].target;
    if (target.value >= atom_count) {
      return TopologyError::TemplateAttachmentOrder{
          AtomId(position), TemplateAttachmentOrderError::TargetOutOfRange{e, target, atom_count}};
    }
  }
  return std::nullopt;
}

std::optional<TopologyError> check_substance_groups(const std::vector<SubstanceGroup>& groups,
                                                    std::uint64_t n, std::uint64_t m) {
  const std::uint64_t g = groups.size();
  for (std::uint64_t p = 0; p < g; ++p) {
    const SubstanceGroup& group = groups[p];
    const SubstanceGroupId sgroup(p);
    if (group.id.value != p) return TopologyError::SubstanceGroupIdMismatch{p, group.id};

    // The first bad atom is kept and later ones ignored, so the scan order of the lists decides
    // which is reported.
    std::optional<AtomId> bad_atom;
    const auto check_atom = [&](AtomId atom) {
      if (!bad_atom && atom.value >= n) bad_atom = atom;
    };
    for (AtomId atom : group.atoms) check_atom(atom);
    for (AtomId atom : group.parent_atoms) check_atom(atom);
    for (const SGroupAttachPoint& point : group.attach_points) {
      check_atom(point.atom);
      if (point.leaving_atom) check_atom(*point.leaving_atom);
    }
    if (bad_atom) return TopologyError::SubstanceGroupAtomOutOfRange{sgroup, *bad_atom, n};

    std::optional<BondId> bad_bond;
    const auto check_bond = [&](BondId bond) {
      if (!bad_bond && bond.value >= m) bad_bond = bond;
    };
    for (BondId bond : group.bonds) check_bond(bond);
    for (const SGroupCState& cstate : group.cstates) check_bond(cstate.bond);
    for (BondId bond : group.head_crossing_bonds) check_bond(bond);
    for (BondId bond : group.crossing_bond_correspondence) check_bond(bond);
    if (bad_bond) return TopologyError::SubstanceGroupBondOutOfRange{sgroup, *bad_bond, m};

    // Tested against the number of all groups, so a parent may stand later in the list than its
    // child.
    if (group.parent && group.parent->value >= g) {
      return TopologyError::SubstanceGroupParentOutOfRange{sgroup, *group.parent};
    }
  }
  return std::nullopt;
}

// Range errors carry the bad atom or bond, repeat errors just the kind. Repeats are looked for
// within one group, so this check lets two groups share an atom.
std::optional<TopologyError> check_stereo_groups(const std::vector<StereoGroup>& groups,
                                                 std::uint64_t n, std::uint64_t m) {
  for (const StereoGroup& group : groups) {
    for (AtomId atom : group.atoms) {
      if (atom.value >= n) return TopologyError::StereoGroupAtomOutOfRange{atom, n};
    }
    for (BondId bond : group.bonds) {
      if (bond.value >= m) return TopologyError::StereoGroupBondOutOfRange{bond, m};
    }
    if (row_checks::repeats_member(group.atoms)) {
      return TopologyError::StereoGroup{StereoGroupMemberError::DuplicateAtom{}};
    }
    if (row_checks::repeats_member(group.bonds)) {
      return TopologyError::StereoGroup{StereoGroupMemberError::DuplicateBond{}};
    }
  }
  return std::nullopt;
}

}  // namespace row_checks

TopologyIndexMap identity_atom_bond_maps(std::uint64_t atom_count, std::uint64_t bond_count) {
  return identity_maps_with_additions(atom_count, bond_count, 0, 0);
}

TopologyIndexMap identity_maps_with_additions(std::uint64_t old_atom_count,
                                              std::uint64_t old_bond_count,
                                              std::uint64_t added_atom_count,
                                              std::uint64_t added_bond_count) {
  // Entries start out absent and the first count of them are filled in. With count 3 and tail 2
  // the result is 0, 1, 2, absent, absent.
  const auto identity = [](std::uint64_t count, std::uint64_t absent_tail) {
    std::vector<std::optional<std::uint64_t>> map(static_cast<std::size_t>(count + absent_tail));
    for (std::uint64_t i = 0; i < count; ++i) map[static_cast<std::size_t>(i)] = i;
    return map;
  };
  // No old row is removed, so the old-to-new lists get no tail. The order must follow the fields
  // of TopologyIndexMap.
  return TopologyIndexMap{identity(old_atom_count, 0), identity(old_atom_count, added_atom_count),
                          identity(old_bond_count, 0), identity(old_bond_count, added_bond_count)};
}

// Values are neither sorted nor made unique: 2, absent, 0 gives 2, 0.
std::vector<std::uint64_t> mapped_indices(std::span<const std::optional<std::uint64_t>> map) {
  std::vector<std::uint64_t> out;
  for (const auto& entry : map) {
    if (entry) out.push_back(*entry);
  }
  return out;
}

}  // namespace tarvex::model
