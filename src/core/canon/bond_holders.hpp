// Bond holders: one bond as seen from one of its atoms in canonical ranking.
//
// A holder records the bond's type, its stereo (when chirality counts), the
// current class of the atom at the other end and, for cis/trans and
// atropisomer bonds, the atoms that control the stereo. Each ranked atom
// keeps its holders in descending holder order, and two atoms compare by
// their holder lists element by element.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "errors/kekulize_errors.hpp"
#include "model/adjacency.hpp"
#include "model/bond.hpp"
#include "model/enums.hpp"

namespace tarvex::core {

struct CanonAtom;

// No controlling atom in a slot.
inline constexpr std::int64_t kNoControllingAtom = -1;

struct BondHolder {
  // Slots 0 and 1 belong to the bond's begin side, 2 and 3 to its end side.
  std::array<std::int64_t, 4> controlling_atoms{kNoControllingAtom, kNoControllingAtom,
                                                kNoControllingAtom, kNoControllingAtom};
  model::BondStereo stereo = model::BondStereo::None;
  // Aromatic for a bond with the aromatic flag, else the bond's order.
  model::BondOrder bond_type = model::BondOrder::Unspecified;
  // The current partition index of `neighbor`.
  std::uint64_t neighbor_class = 0;
  std::uint64_t neighbor = 0;
  // The bond's symbol in fragment ranking with bond symbols; null otherwise.
  const std::string* symbol = nullptr;
  std::uint64_t bond = 0;
};

// The holder of bond `bond` seen from its atom other than `other_atom`.
// With chirality, cis/trans bonds need their two stereo atoms and
// atropisomer bonds a further bond at each end (ProtocolDebt otherwise).
std::expected<BondHolder, errors::CanonicalRankError> make_bond_holder(
    std::span<const model::Bond> bonds, const model::Adjacency& adjacency, std::uint64_t bond,
    std::uint64_t other_atom, bool include_chirality);

// The cis/trans value of a holder in canonical orientation: swapped when
// exactly one side's second controlling atom outranks its first. Ranks are
// the atoms' current partition indices.
model::BondStereo canonical_bond_stereo(const BondHolder& holder, std::span<const CanonAtom> atoms);

// -1, 0 or +1: symbols, bond type, stereo, neighbour class, canonical
// cis/trans value, the first difference deciding.
int compare_bond_holders(const BondHolder& x, const BondHolder& y, std::span<const CanonAtom> atoms,
                         const std::vector<std::string>* bond_symbols);

// Stable sort into descending holder order.
void sort_bond_holders(std::vector<BondHolder>& holders, std::span<const CanonAtom> atoms,
                       const std::vector<std::string>* bond_symbols);

// Moves the last holder left past every holder before it that compares
// below it: holders settled one by one as they are pushed stand in the order
// `sort_bond_holders` would give the whole list (without bond symbols).
void settle_last_bond_holder(std::vector<BondHolder>& holders, std::span<const CanonAtom> atoms);

// Refreshes the neighbour classes of the atom's holders from the current
// partition indices and restores their descending order (stable insertion).
void update_neighbor_classes(std::span<CanonAtom> atoms, std::uint64_t atom,
                             const std::vector<std::string>* bond_symbols);

// Makes room for `count` holders.
void reserve_bond_holders(CanonAtom& atom, std::uint64_t count);

}  // namespace tarvex::core
