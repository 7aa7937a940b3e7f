// What a ring atom can give to a pi system.
//
// Before rings are tested for aromaticity every ring atom is classified as
// a donor of nothing, of an empty orbital, of one or of two electrons, or of
// anything (a dummy atom). The classification rests on a count of the
// electrons an atom has free for a pi system (also used by conjugation), on
// whether it carries a multiple bond in or out of rings, and on an
// outer-electron comparison that stands in for electronegativity.
//
// Bond orders fall into three classes with respect to one of their atoms:
// counted (Single through Aromatic; DativeOne and Dative at their end atom),
// not counted (Unspecified, Ionic, Hydrogen, Zero; DativeOne and Dative at
// their begin atom) and rejected (ThreeCenter, DativeLeft, DativeRight,
// Other), which stop every function here with BadBondType.
//
// Nothing here writes; every function reads the topology, its adjacency, the
// valence rows and the element table.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_rows.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Stored as one byte; the value is the member's position.
enum class ElectronDonorType : std::uint8_t {
  Vacant = 0,            // an empty orbital: 0 electrons
  OneElectron = 1,       // exactly 1
  TwoElectron = 2,       // exactly 2 (a lone pair)
  OneOrTwoElectron = 3,  // 1 or 2; accepted by the Hueckel count, never assigned
  AnyElectron = 4,       // a dummy atom: 1 or 2, at most one per tested atom set
  NoElectron = 5,        // not a donor; every atom before classification
};

// The member name.
std::string_view name(ElectronDonorType type);

// The rows of a ring information's `bond_members` table: a bond lies in a
// ring when its index is below the row count and its row is not empty. The
// table may be shorter than the bond list.
using BondRingRows = const RingRows&;

bool bond_in_ring(BondRingRows bond_members, std::uint64_t bond);

// Whether the order is a multiple one: Double to Hextuple and the half-step
// orders from TwoAndHalf up.
constexpr bool is_multiple_order(model::BondOrder order) {
  using model::BondOrder;
  switch (order) {
    case BondOrder::Double:
    case BondOrder::Triple:
    case BondOrder::Quadruple:
    case BondOrder::Quintuple:
    case BondOrder::Hextuple:
    case BondOrder::TwoAndHalf:
    case BondOrder::ThreeAndHalf:
    case BondOrder::FourAndHalf:
    case BondOrder::FiveAndHalf:
      return true;
    default:
      return false;
  }
}

// Whether the bond's order is a multiple one (is_multiple_order);
// BadBondType for a rejected order.
std::expected<bool, model::AtomValenceError> is_multiple_bond(const model::Bond& bond);

// Atomic number minus formal charge when it lies in 0..118, else
// InvalidValence "Effective atomic number out of range".
std::expected<std::uint8_t, model::AtomValenceError> effective_atomic_number(
    const model::Atom& atom);

// Outer electrons as electronegativity: more outer electrons wins, a tie
// goes to the smaller atomic number. PeriodicTableLookup ("electronegativity")
// names the larger number when either lies beyond the element table.
std::expected<bool, model::AtomValenceError> more_electronegative(std::uint8_t a, std::uint8_t b);

// Some ring bond of the atom has a multiple order.
std::expected<bool, errors::AromaticityError> has_ring_multiple_bond(
    const model::TopologyBlock& topology, BondRingRows bond_members, std::uint64_t atom);

// The atom's explicit valence differs from its count of hydrogens plus
// valence-bearing neighbours, i.e. it carries some unsaturation.
std::expected<bool, errors::AromaticityError> has_incident_multiple_bond(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, std::uint64_t atom);

// The electrons the atom has free for a pi system; -1 when it cannot take
// part (an element whose default valence is below 2, or more than three
// neighbours and hydrogens). With a query state, a not-counted bond whose
// explicit query predicate fixes a bond order still counts as a neighbour.
std::expected<std::int32_t, errors::AromaticityError> count_available_pi_electrons(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, std::uint64_t atom,
    const model::QueryState* query_state);

// The donor type of one atom. With `exocyclic_bonds_steal_electrons`, an
// exocyclic multiple bond to a more electronegative atom takes one electron
// away (the carbonyl carbon of a lactam donates nothing).
std::expected<ElectronDonorType, errors::AromaticityError> classify_electron_donor(
    const model::TopologyBlock& topology, BondRingRows bond_members,
    const ValenceRows& valence_rows, std::uint64_t atom, bool exocyclic_bonds_steal_electrons,
    const model::QueryState* query_state);

}  // namespace tarvex::core
