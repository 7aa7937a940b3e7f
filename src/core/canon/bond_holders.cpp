/*
 * Builds, compares and orders the records that describe a bond from one of its ends. A new holder
 * starts with neighbour class 0; the class is later filled in from the atoms' partition indices,
 * and the list is put back in descending order when that could change it. Comparison goes from
 * cheap fields to the cis/trans orientation, which is read from current ranks and so can change
 * while the holder itself does not. Lists with no symbols and no cis/trans holders take a shorter
 * comparison that gives the same order.
 */
#include "core/canon/bond_holders.hpp"

#include <string_view>
#include <utility>

#include "core/canon/canon_atoms.hpp"

namespace tarvex::core {
namespace {

using errors::CanonicalRankError;
using model::BondStereo;

// Uses only the less-than operator, so unsigned codes and classes compare without a subtraction
// that could wrap.
int three_way(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

// The result is narrowed to exactly -1, 0 or 1 because the sorts test for -1, while string_view
// may return any negative number.
int compare_text(const std::string& a, const std::string& b) {
  const int c = std::string_view(a).compare(std::string_view(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool has_slot(std::span<const CanonAtom> atoms, std::int64_t atom) {
  // Any other negative value turns into a huge unsigned number in the cast and fails the size test
  // too.
  return atom != kNoControllingAtom && static_cast<std::uint64_t>(atom) < atoms.size();
}

// Indexes without a check, so has_slot must have accepted the atom first.
std::int32_t rank_of(std::span<const CanonAtom> atoms, std::int64_t atom) {
  return partition_index(atoms[static_cast<std::size_t>(atom)]);
}

// The other bonds at `atom` (bond row order) other than `bond`, as far atoms.
std::vector<std::uint64_t> far_atoms_at(std::span<const model::Bond> bonds,
                                        const model::Adjacency& adjacency, std::uint64_t atom,
                                        std::uint64_t bond) {
  std::vector<std::uint64_t> far;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, atom)) {
    if (entry.bond.value == bond || entry.bond.index() >= bonds.size()) continue;
    far.push_back(entry.neighbor.value);
  }
  // Two far atoms are put in ascending order, so 9 and 4 become 4 and 9 whatever the adjacency
  // order. Longer lists keep adjacency order, and the caller reads just the first two entries.
  if (far.size() == 2 && far[1] < far[0]) std::swap(far[0], far[1]);
  return far;
}

// The last neighbour of `atom` in adjacency order that is neither `partner`
// nor `reference`, when the atom has more than two neighbours.
std::int64_t second_controlling_atom(const model::Adjacency& adjacency, std::uint64_t atom,
                                     std::uint64_t partner, std::uint64_t reference) {
  const auto row = model::adjacency_neighbors(adjacency, atom);
  // With two neighbours or fewer, the partner and the reference already account for the row, so
  // the slot stays empty.
  if (row.size() <= 2) return kNoControllingAtom;
  std::int64_t found = kNoControllingAtom;
  for (const model::AdjacencyEntry& entry : row) {
    if (entry.neighbor.value != partner && entry.neighbor.value != reference) {
      found = static_cast<std::int64_t>(entry.neighbor.value);
    }
  }
  return found;
}

}  // namespace

// The slots follow the bond's own begin and end, not the viewpoint, so the holders made for its
// two ends carry the same controlling atoms and differ in their neighbour. The bond index must lie
// within the rows, as it is used unchecked.
std::expected<BondHolder, CanonicalRankError> make_bond_holder(std::span<const model::Bond> bonds,
                                                               const model::Adjacency& adjacency,
                                                               std::uint64_t bond,
                                                               std::uint64_t other_atom,
                                                               bool include_chirality) {
  const model::Bond& row = bonds[bond];
  BondHolder holder;
  holder.bond_type = row.is_aromatic ? model::BondOrder::Aromatic : row.order;
  holder.neighbor = other_atom;
  holder.bond = bond;
  // Without chirality the stereo stays None and the slots stay empty, so comparison never gets as
  // far as the orientation.
  if (!include_chirality) return holder;
  holder.stereo = row.stereo;
  switch (row.stereo) {
    case BondStereo::Cis:
    case BondStereo::Trans: {
      if (row.stereo_atoms.size() != 2) {
        return std::unexpected(CanonicalRankError::ProtocolDebt{
            "makeBondHolder cis/trans stereo atoms",
            "cis/trans bond stereo requires the bond's two stereo atom references"});
      }
      const std::uint64_t first = row.stereo_atoms[0].value;
      const std::uint64_t second = row.stereo_atoms[1].value;
      holder.controlling_atoms[0] = static_cast<std::int64_t>(first);
      holder.controlling_atoms[2] = static_cast<std::int64_t>(second);
      // Each side excludes the atom across the double bond and its own stereo atom. If begin has
      // neighbours 1 (the end atom), 5 (the stereo atom) and 7, slot 1 becomes 7.
      holder.controlling_atoms[1] =
          second_controlling_atom(adjacency, row.begin.value, row.end.value, first);
      holder.controlling_atoms[3] =
          second_controlling_atom(adjacency, row.end.value, row.begin.value, second);
      return holder;
    }
    case BondStereo::AtropCw:
    case BondStereo::AtropCcw: {
      const std::uint64_t id = row.id.value;
      std::vector<std::uint64_t> begin_side;
      std::vector<std::uint64_t> end_side;
      // The row is looked up again by the bond's id. An id past the table leaves both sides empty
      // and ends in the error below.
      if (id < bonds.size()) {
        const model::Bond& found = bonds[id];
        begin_side = far_atoms_at(bonds, adjacency, found.begin.value, id);
        end_side = far_atoms_at(bonds, adjacency, found.end.value, id);
      }
      if (begin_side.empty() || end_side.empty()) {
        return std::unexpected(
            CanonicalRankError::ProtocolDebt{"Atropisomers::getAtropisomerAtomsAndBonds invariant",
                                             "could not find atropisomer controlling atoms"});
      }
      holder.controlling_atoms[0] = static_cast<std::int64_t>(begin_side[0]);
      // The second slot on a side is optional and keeps kNoControllingAtom when that end has a
      // single further bond.
      if (begin_side.size() > 1)
        holder.controlling_atoms[1] = static_cast<std::int64_t>(begin_side[1]);
      holder.controlling_atoms[2] = static_cast<std::int64_t>(end_side[0]);
      if (end_side.size() > 1) holder.controlling_atoms[3] = static_cast<std::int64_t>(end_side[1]);
      return holder;
    }
    default:
      return holder;
  }
}

BondStereo canonical_bond_stereo(const BondHolder& holder, std::span<const CanonAtom> atoms) {
  const auto& slots = holder.controlling_atoms;
  // Both sides need a first controlling atom to compare against; otherwise the stored value
  // stands.
  if (!has_slot(atoms, slots[0]) || !has_slot(atoms, slots[2])) return holder.stereo;
  const bool flip1 =
      has_slot(atoms, slots[1]) && rank_of(atoms, slots[1]) > rank_of(atoms, slots[0]);
  const bool flip2 =
      has_slot(atoms, slots[3]) && rank_of(atoms, slots[3]) > rank_of(atoms, slots[2]);
  // A flip on both sides cancels out. With slots 5, 7, 2 and none, and ranks 3 for atom 5 and 6
  // for atom 7, only the begin side flips, so Cis is read as Trans.
  if (flip1 == flip2) return holder.stereo;
  if (holder.stereo == BondStereo::Cis) return BondStereo::Trans;
  if (holder.stereo == BondStereo::Trans) return BondStereo::Cis;
  return holder.stereo;
}

int compare_bond_holders(const BondHolder& x, const BondHolder& y, std::span<const CanonAtom> atoms,
                         const std::vector<std::string>* bond_symbols) {
  // A symbol table passed in takes precedence over the holders' own symbols and is indexed by
  // bond, so it must cover each holder's bond. Own symbols count only when both holders have one.
  if (bond_symbols != nullptr) {
    if (const int c = compare_text((*bond_symbols)[x.bond], (*bond_symbols)[y.bond]); c != 0) {
      return c;
    }
  } else if (x.symbol != nullptr && y.symbol != nullptr) {
    if (const int c = compare_text(*x.symbol, *y.symbol); c != 0) return c;
  }
  if (const int c = three_way(model::code(x.bond_type), model::code(y.bond_type)); c != 0) return c;
  if (const int c = three_way(model::code(x.stereo), model::code(y.stereo)); c != 0) return c;
  if (const int c = three_way(x.neighbor_class, y.neighbor_class); c != 0) return c;
  // The stereo codes are equal by this point, so testing x for cis/trans settles it for y as well.
  if (x.stereo != BondStereo::None && y.stereo != BondStereo::None &&
      (x.stereo == BondStereo::Cis || x.stereo == BondStereo::Trans)) {
    return three_way(model::code(canonical_bond_stereo(x, atoms)),
                     model::code(canonical_bond_stereo(y, atoms)));
  }
  return 0;
}

namespace {

// Whether holders compare by type, stereo and neighbour class alone: no
// symbols and no cis/trans orientation to read.
bool plain_holders(const std::vector<BondHolder>& holders,
                   const std::vector<std::string>* bond_symbols) {
  if (bond_symbols != nullptr) return false;
  for (const BondHolder& holder : holders) {
    if (holder.symbol != nullptr || holder.stereo == BondStereo::Cis ||
        holder.stereo == BondStereo::Trans) {
      return false;
    }
  }
  return true;
}

// Must keep the same field order as compare_bond_holders, since either may sort a given list.
bool plain_holder_less(const BondHolder& x, const BondHolder& y) {
  const auto tx = model::code(x.bond_type);
  const auto ty = model::code(y.bond_type);
  if (tx != ty) return tx < ty;
  const auto sx = model::code(x.stereo);
  const auto sy = model::code(y.stereo);
  if (sx != sy) return sx < sy;
  return x.neighbor_class < y.neighbor_class;
}

// Stable insertion into descending order: an element moves left past every
// holder that compares below it.
void insertion_sort_descending(std::vector<BondHolder>& holders, std::span<const CanonAtom> atoms,
                               const std::vector<std::string>* bond_symbols) {
  if (plain_holders(holders, bond_symbols)) {
    for (std::size_t i = 1; i < holders.size(); ++i) {
      // The test is strict, so equal holders never pass each other. Classes 2, 5, 3 of otherwise
      // equal holders become 5, 2, 3 and then 5, 3, 2.
      if (!plain_holder_less(holders[i - 1], holders[i])) continue;
      BondHolder moving = std::move(holders[i]);
      std::size_t j = i;
      while (j > 0 && plain_holder_less(holders[j - 1], moving)) {
        holders[j] = std::move(holders[j - 1]);
        --j;
      }
      holders[j] = std::move(moving);
    }
    return;
  }
  for (std::size_t i = 1; i < holders.size(); ++i) {
    if (compare_bond_holders(holders[i - 1], holders[i], atoms, bond_symbols) != -1) continue;
    BondHolder moving = std::move(holders[i]);
    std::size_t j = i;
    while (j > 0 && compare_bond_holders(holders[j - 1], moving, atoms, bond_symbols) == -1) {
      holders[j] = std::move(holders[j - 1]);
      --j;
    }
    holders[j] = std::move(moving);
  }
}

}  // namespace

void settle_last_bond_holder(std::vector<BondHolder>& holders, std::span<const CanonAtom> atoms) {
  // The list must not be empty, or the subtraction wraps. The holders before the last must already
  // be in descending order, since the walk stops at the first one that is not below it.
  std::size_t j = holders.size() - 1;
  // A holder without a symbol or cis/trans orientation compares with any
  // other by type, stereo and neighbour class alone, as the plain sort reads
  // them.
  const BondHolder& last = holders[j];
  // Decided before anything moves: `last` refers to the slot itself, which the shifting
  // overwrites, so the loop compares against `moving` instead.
  const bool plain = last.symbol == nullptr && last.stereo != BondStereo::Cis &&
                     last.stereo != BondStereo::Trans;
  auto below = [&](const BondHolder& x, const BondHolder& y) {
    return plain ? plain_holder_less(x, y) : compare_bond_holders(x, y, atoms, nullptr) == -1;
  };
  if (j == 0 || !below(holders[j - 1], last)) return;
  BondHolder moving = std::move(holders[j]);
  while (j > 0 && below(holders[j - 1], moving)) {
    holders[j] = std::move(holders[j - 1]);
    --j;
  }
  holders[j] = std::move(moving);
}

void sort_bond_holders(std::vector<BondHolder>& holders, std::span<const CanonAtom> atoms,
                       const std::vector<std::string>* bond_symbols) {
  insertion_sort_descending(holders, atoms, bond_symbols);
}

void update_neighbor_classes(std::span<CanonAtom> atoms, std::uint64_t atom,
                             const std::vector<std::string>* bond_symbols) {
  std::vector<BondHolder>& holders = atoms[atom].bonds;
  bool changed = false;
  bool oriented = false;
  for (BondHolder& holder : holders) {
    const auto current =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(partition_index(atoms[holder.neighbor])));
    // The old class has to be compared before the next line overwrites it.
    changed |= current != holder.neighbor_class;
    holder.neighbor_class = current;
    oriented |= holder.stereo == BondStereo::Cis || holder.stereo == BondStereo::Trans;
  }
  // The list was left in descending order of these very classes, and only a
  // cis/trans holder's order can move without its class moving (its
  // orientation reads the ranks of its controlling atoms): with neither, the
  // sort would move nothing.
  if (!changed && !oriented) return;
  insertion_sort_descending(holders, atoms, bond_symbols);
}

// Defined here because the header only declares CanonAtom, and reaching its list needs the full
// type.
void reserve_bond_holders(CanonAtom& atom, std::uint64_t count) { atom.bonds.reserve(count); }

}  // namespace tarvex::core
