// Keeping the stereo that a departing substituent carried, for the scaffold
// operations that replace substituents by hydrogens.
//
// - A tetrahedral tag reads the neighbours in bond order with hydrogens
//   last: the hydrogen that takes a pruned neighbour's place goes last, so
//   the tag is inverted when that move takes an odd number of places.
// - Double-bond geometry is read from the slash marks of the single bonds
//   around the double bond: when the marked bond of one end leaves, the
//   end's other single bond takes over the mark, on the opposite side. A
//   bond between two double bonds takes it only where the mark also agrees
//   with (or cannot start to describe) the other double bond.
//
// Without this the result would depend on which bond the input happened to
// list first or to mark. `gone` flags the atoms that are leaving or gone
// (one per atom); their bonds count as absent.
#pragma once

#include <cstdint>
#include <vector>

#include "model/ids.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

void hand_over_chirality(model::TopologyBlock& topology, std::uint64_t centre,
                         model::BondId leaving, const std::vector<std::uint8_t>& gone);

void hand_over_double_bond_mark(model::TopologyBlock& topology, std::uint64_t end,
                                model::BondId leaving, const std::vector<std::uint8_t>& gone);

}  // namespace tarvex::core
