// The stereo mark a molfile or CX-SMILES writer puts on each bond: none,
// wedge, hash or wavy on single bonds, crossed on double bonds, and whether
// the mark starts at the bond's end atom (so the writer lists that atom
// first).
//
// A single bond takes its wedge choice (a centre's mark drawn from the
// coordinates, an atropisomer's as planned) or its stored direction. A
// double bond with unknown stereo is crossed unless a wavy bond at one of
// its atoms already shows it; an unspecified double bond that could be
// stereo is crossed when both ends have two differently ranked substituents
// and no directional bond expresses its configuration.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "core/stereo/wedge_records.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct BondStereoMarkingContext {
  const model::TopologyBlock* topology = nullptr;
  const ValenceRows* valences = nullptr;
  const RingInfo* ring_info = nullptr;
  // Read "_CIPRank" instead of "_ChiralAtomRank" for double-bond sides.
  bool use_cip_ranks = false;
};

struct BondStereoMarking {
  model::BondDirection direction = model::BondDirection::None;
  // Molfile bond stereo: 0 none, 1 wedge, 6 hash, 4 wavy single, 3 crossed double.
  std::uint32_t mol_code = 0;
  bool reverse = false;
  friend bool operator==(const BondStereoMarking&, const BondStereoMarking&) = default;
};

std::expected<BondStereoMarking, errors::WedgeError> bond_stereo_marking_in_general(
    const BondStereoMarkingContext& context, const std::map<std::uint64_t, WedgeChoice>& wedges,
    std::uint64_t bond, const ConformerView& conformer);

// Inline for most bonds of a block: a single or aromatic bond without a
// stored direction and without a wedge choice has no mark.
inline std::expected<BondStereoMarking, errors::WedgeError> bond_stereo_marking(
    const BondStereoMarkingContext& context, const std::map<std::uint64_t, WedgeChoice>& wedges,
    std::uint64_t bond, const ConformerView& conformer) {
  if (bond < context.topology->bonds.size()) {
    const model::Bond& row = context.topology->bonds[bond];
    if ((row.order == model::BondOrder::Single || row.order == model::BondOrder::Aromatic) &&
        row.direction == model::BondDirection::None &&
        (wedges.empty() || !wedges.contains(row.id.value))) {
      return BondStereoMarking{};
    }
  }
  return bond_stereo_marking_in_general(context, wedges, bond, conformer);
}

// The bonds that lie in a ring of at most seven atoms of `ring_info` (by
// bond id), one byte per bond of a topology of `bond_count` bonds: found once
// for a writer that marks every bond of a molecule.
void fill_small_ring_bonds(const RingInfo& ring_info, std::size_t bond_count,
                           std::vector<std::uint8_t>& small_ring_bonds);

// True when double bond `bond` (no stereo value) has no mark, known without
// the candidate test: it lies in a small ring (as `small_ring_bonds` gives)
// and the hydrogen counts of its ends can be read, so the test finds that it
// cannot be stereo. False for any other bond, whose mark is to be made.
bool small_ring_double_bond_unmarked(const BondStereoMarkingContext& context,
                                     std::span<const std::uint8_t> small_ring_bonds,
                                     std::uint64_t bond);

// Explicit valence plus implicit hydrogens from the rows.
std::expected<std::uint32_t, errors::WedgeError> total_valence_from_rows(
    const BondStereoMarkingContext& context, std::uint64_t atom);

// Neighbours plus stored and implicit hydrogens.
std::expected<std::uint32_t, errors::WedgeError> total_degree_from_rows(
    const BondStereoMarkingContext& context, std::uint64_t atom);

// Both ends of the bond have substituents of distinct ranks, and no single
// bond at an end carries a slash/backslash (or a wavy mark from that end).
std::expected<bool, errors::WedgeError> double_bond_sides_distinct_ranks(
    const BondStereoMarkingContext& context, std::uint64_t bond);

}  // namespace tarvex::core
