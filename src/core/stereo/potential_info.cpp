/*
 * Builds the stereo record of one atom or one bond from the topology, without changing it. An
 * atom's record lists its neighbours by ascending index and restates a tetrahedral tag, given for
 * the stored neighbour order, for that sorted order. A bond goes either to the atropisomer helper
 * or through the double-bond path, which fills two slots per end and states cis or trans for the
 * first slot of each. On both the atom and double-bond paths a mark of unknown stereo is tested
 * first and ends the work early, so tags and stereo references are then not read.
 */
#include "core/stereo/potential_info.hpp"

#include <algorithm>

#include "core/stereo/double_stereo.hpp"
#include "core/stereo/potential_candidates.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::PotentialStereoError;
using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;
using Descriptor = PotentialStereoDescriptor;
using Specified = PotentialStereoSpecified;
using Type = PotentialStereoType;

std::unexpected<PotentialStereoError> double_fault(errors::DoubleBondStereoError error) {
  return std::unexpected(PotentialStereoError(PotentialStereoError::DoubleStereo{std::move(error)}));
}

// Looks wider than other_bond_wavy below: besides a wavy direction it accepts the unknown_stereo
// flag of the atom itself or of an incident bond, and it leaves no bond out.
bool atom_marked_unknown(const model::TopologyBlock& topology, std::uint64_t atom) {
  if (topology.atoms[atom].body.unknown_stereo) return true;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    if (bond.direction == BondDirection::Unknown || bond.unknown_stereo) return true;
  }
  return false;
}

// Whether another bond of `atom` than `bond` is drawn wavy.
bool other_bond_wavy(const model::TopologyBlock& topology, std::uint64_t atom,
                     std::uint64_t bond) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    // The bond under study is skipped because bond_potential_stereo_info judges that bond's own
    // marks separately.
    if (entry.bond.index() == bond) continue;
    if (topology.bonds[entry.bond.index()].direction == BondDirection::Unknown) return true;
  }
  return false;
}

// Both ends are checked before any slot is filled. The row includes the atropisomer bond itself,
// so a length of 2 or 3 means one or two other neighbours, which is what two slots per end can
// hold.
std::expected<PotentialStereoInfo, PotentialStereoError> atropisomer_info(
    const model::TopologyBlock& topology, std::uint64_t bond_index) {
  const model::Bond& bond = topology.bonds[bond_index];
  PotentialStereoInfo info;
  info.centered_on = {PotentialStereoCenterKind::Bond, bond.id.value};
  info.stereo_type = Type::BondAtropisomer;
  const std::pair<model::AtomId, std::string_view> ends[] = {{bond.begin, "begin"},
                                                              {bond.end, "end"}};
  for (const auto& [end, side] : ends) {
    const auto row = model::adjacency_neighbors(topology.adjacency, end);
    if (row.size() != 2 && row.size() != 3) {
      return std::unexpected(PotentialStereoError::InvalidBondDegree{bond.id, side, row.size()});
    }
  }
  for (const auto& [end, side] : ends) {
    const auto row = model::adjacency_neighbors(topology.adjacency, end);
    for (const model::AdjacencyEntry& entry : row) {
      if (entry.bond.index() != bond_index) info.controlling_atoms.emplace_back(entry.neighbor.value);
    }
    // The empty slot pads a one-neighbour end, so there are four slots in all and the end atom's
    // pair stays at positions 2 and 3. With other neighbours 4 at begin and 7, 9 at end the list
    // is 4, empty, 7, 9.
    if (row.size() == 2) info.controlling_atoms.emplace_back();
  }
  info.specified = Specified::Specified;
  if (bond.stereo == BondStereo::AtropCw) {
    info.descriptor = Descriptor::BondAtropCw;
  } else if (bond.stereo == BondStereo::AtropCcw) {
    info.descriptor = Descriptor::BondAtropCcw;
  } else {
    return std::unexpected(PotentialStereoError::InvalidStereoReferences{
        bond.id, "represented atropisomer requires CW or CCW stereo"});
  }
  return info;
}

}  // namespace

std::expected<PotentialStereoInfo, PotentialStereoError> atom_potential_stereo_info(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::uint64_t atom_index, bool allow_nontetrahedral) {
  const model::Atom& atom = topology.atoms[atom_index];
  PotentialStereoInfo info;
  info.centered_on = {PotentialStereoCenterKind::Atom, atom_index};
  const auto row = model::adjacency_neighbors(topology.adjacency, atom_index);
  std::vector<std::uint64_t> stored;
  stored.reserve(row.size());
  for (const model::AdjacencyEntry& entry : row) stored.push_back(entry.neighbor.value);
  std::vector<std::uint64_t> ascending = stored;
  std::ranges::sort(ascending);
  // Filled before the first early return, so unknown and unspecified records carry their
  // neighbours too.
  info.controlling_atoms.assign(ascending.begin(), ascending.end());

  // An unknown mark outranks a CW or CCW tag: the record leaves here with no descriptor even if
  // the atom is tagged.
  if (atom_marked_unknown(topology, atom_index)) {
    info.specified = Specified::Unknown;
    return info;
  }
  const ChiralTag tag = atom.body.chiral_tag;
  if (tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw) {
    info.specified = Specified::Specified;
    // The parity of the swaps that bring the ascending order into the stored
    // one says whether the tag reads the same way round the sorted neighbours.
    std::vector<std::uint64_t> work = ascending;
    // For stored 7, 2, 5 the ascending order is 2, 5, 7. Swapping 2 with 7 gives 7, 5, 2, then
    // swapping 5 with 2 gives 7, 2, 5: two swaps, an even number, so the tag keeps its sense.
    std::uint32_t swaps = 0;
    for (std::size_t k = 0; k < work.size(); ++k) {
      if (work[k] == stored[k]) continue;
      std::size_t found = k + 1;
      while (found < work.size() && work[found] != stored[k]) ++found;
      // Both lists hold the same members, so the search can fail only if that rule is broken.
      if (found == work.size()) {
        return std::unexpected(PotentialStereoError::StereoOrder{
            errors::StereoOrderError::MissingProbeValue{k}});
      }
      std::swap(work[k], work[found]);
      ++swaps;
    }
    // True for CW with an even count and for CCW with an odd one; an odd number of swaps mirrors
    // the sense.
    const bool clockwise = (tag == ChiralTag::TetrahedralCw) == (swaps % 2 == 0);
    info.descriptor =
        clockwise ? Descriptor::TetrahedralClockwise : Descriptor::TetrahedralCounterclockwise;
    return info;
  }
  if (allow_nontetrahedral) {
    auto candidate = is_potential_nontetrahedral_atom(topology, implicit_hydrogens, atom_index);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    if (*candidate) {
      switch (tag) {
        case ChiralTag::SquarePlanar:
          info.stereo_type = Type::AtomSquarePlanar;
          break;
        case ChiralTag::TrigonalBipyramidal:
          info.stereo_type = Type::AtomTrigonalBipyramidal;
          break;
        case ChiralTag::Octahedral:
          info.stereo_type = Type::AtomOctahedral;
          break;
        // Without a tag the geometry is taken from the ligand count, hydrogens included: four
        // neighbours and one hydrogen make 5, hence trigonal bipyramidal. Any count other than 5
        // or 6 leaves the default tetrahedral type, which refine_atoms then puts through its rank
        // test.
        case ChiralTag::Unspecified: {
          auto hydrogens = potential_hydrogen_count(atom, implicit_hydrogens);
          if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));
          const std::int64_t ligands = static_cast<std::int64_t>(row.size()) + *hydrogens;
          if (ligands == 5) info.stereo_type = Type::AtomTrigonalBipyramidal;
          if (ligands == 6) info.stereo_type = Type::AtomOctahedral;
          break;
        }
        default:
          break;
      }
      // A missing permutation leaves the record unspecified, while a stored 0 makes it unknown.
      if (atom.body.chiral_permutation) {
        info.permutation = *atom.body.chiral_permutation;
        info.specified = info.permutation != 0 ? Specified::Specified : Specified::Unknown;
      }
      return info;
    }
  }
  return info;
}

std::expected<PotentialStereoInfo, PotentialStereoError> bond_potential_stereo_info(
    const model::TopologyBlock& topology, std::uint64_t bond_index) {
  const model::Bond& bond = topology.bonds[bond_index];
  // Must come before the double-bond test, which would turn away a single bond as an error.
  if (bond.order == model::BondOrder::Single &&
      (bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw)) {
    return atropisomer_info(topology, bond_index);
  }
  if (bond.order != model::BondOrder::Double) {
    return double_fault(errors::DoubleBondStereoError::NotDoubleBond{bond.id, bond.order});
  }
  auto begin_slots = double_bond_end_slots(topology.adjacency, bond_index, bond.begin.value, "begin");
  if (!begin_slots) return double_fault(std::move(begin_slots.error()));
  auto end_slots = double_bond_end_slots(topology.adjacency, bond_index, bond.end.value, "end");
  if (!end_slots) return double_fault(std::move(end_slots.error()));

  PotentialStereoInfo info;
  info.centered_on = {PotentialStereoCenterKind::Bond, bond.id.value};
  info.stereo_type = Type::BondDouble;
  info.controlling_atoms = {begin_slots->slots[0], begin_slots->slots[1], end_slots->slots[0],
                            end_slots->slots[1]};

  bool unknown = other_bond_wavy(topology, bond.begin.value, bond_index) ||
                 other_bond_wavy(topology, bond.end.value, bond_index);
  for (const model::AtomId end : {bond.begin, bond.end}) {
    if (unknown) break;
    auto marked = atom_has_unknown_stereo(topology.atoms, end.value);
    if (!marked) return double_fault(std::move(marked.error()));
    unknown = *marked;
  }
  // The bond's own marks. Since unknown bonds return just below, a bond with stereo Any needs no
  // stereo atoms, whereas a cis, trans, E or Z bond without exactly two is an error.
  unknown = unknown || bond.stereo == BondStereo::Any ||
            bond.direction == BondDirection::EitherDouble;
  if (unknown) {
    info.specified = Specified::Unknown;
    return info;
  }
  if (bond.stereo == BondStereo::None) return info;

  bool cis_like = false;
  switch (bond.stereo) {
    case BondStereo::Z:
    case BondStereo::Cis:
      cis_like = true;
      break;
    case BondStereo::E:
    case BondStereo::Trans:
      break;
    default:
      return double_fault(errors::DoubleBondStereoError::UnsupportedStereo{bond.id, bond.stereo});
  }
  if (bond.stereo_atoms.size() != 2) {
    return double_fault(
        errors::DoubleBondStereoError::StereoReferenceRequired{bond.id, bond.stereo});
  }
  // The order matters: the first reference is looked up among the begin atom's slots and the
  // second among the end atom's.
  const std::uint64_t first = bond.stereo_atoms[0].value;
  const std::uint64_t second = bond.stereo_atoms[1].value;
  if (auto checked = check_stereo_references(topology, bond_index, first, second); !checked) {
    return double_fault(std::move(checked.error()));
  }
  auto begin_slot = slot_of_controlling_atom(*begin_slots, first, bond_index, "begin");
  if (!begin_slot) return double_fault(std::move(begin_slot.error()));
  auto end_slot = slot_of_controlling_atom(*end_slots, second, bond_index, "end");
  if (!end_slot) return double_fault(std::move(end_slot.error()));
  const bool same_slots = *begin_slot == *end_slot;
  info.specified = Specified::Specified;
  // The stored sense refers to the two reference atoms, the descriptor to the first slot of each
  // end. A Z bond with references in slots 0 and 1 becomes trans, as one end is read from its
  // other neighbour; with both in slot 1 it stays cis, as two changes cancel.
  info.descriptor = (same_slots == cis_like) ? Descriptor::BondCis : Descriptor::BondTrans;
  return info;
}

}  // namespace tarvex::core
