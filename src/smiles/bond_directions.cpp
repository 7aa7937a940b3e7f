/*
 * Chooses the up and down marks on the bonds beside stereo double bonds so that the written text
 * states their cis or trans configuration, then takes away marks that are not needed. The
 * functions share two sets of counters in the scratch, one per bond and one per atom, which must
 * change together. assign_stack_bond_directions fills them by handling double bonds outwards
 * through conjugated neighbours, so that a mark shared by two double bonds is reused. The two
 * removal functions read those counts and therefore run after it. Bond rows are edited in place,
 * stereo fields included.
 */
#include "smiles/bond_directions.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace tarvex::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;

bool has_cis_trans_value(BondStereo stereo) {
  return stereo == BondStereo::Z || stereo == BondStereo::E || stereo == BondStereo::Cis ||
         stereo == BondStereo::Trans;
}

// Two stereo atoms are required because partner_direction needs one on each side to know which
// neighbours the configuration speaks of.
bool usable_stereo_double(const model::Bond& bond) {
  return bond.order == BondOrder::Double && has_cis_trans_value(bond.stereo) &&
         bond.stereo_atoms.size() == 2;
}

bool direction_candidate_order(BondOrder order) {
  switch (order) {
    case BondOrder::Single: case BondOrder::Aromatic: case BondOrder::DativeOne:
    case BondOrder::Dative: case BondOrder::DativeLeft: case BondOrder::DativeRight:
      return true;
    default:
      return false;
  }
}

// Any other direction, None included, comes back unchanged, so an unset direction stays unset
// through the flips of partner_direction.
BondDirection flip(BondDirection direction) {
  if (direction == BondDirection::EndUpRight) return BondDirection::EndDownRight;
  if (direction == BondDirection::EndDownRight) return BondDirection::EndUpRight;
  return direction;
}

// Stops at 0: a wrap to 255 would make an unmarked bond look heavily used.
void decrement(std::uint8_t& counter) {
  if (counter > 0) --counter;
}

// Stops at 255, since a wrap to 0 would read as a bond without a mark.
void increment(std::uint8_t& counter) {
  if (counter < 255) ++counter;
}

// The working state shared by the direction steps.
struct Directions {
  model::TopologyBlock& topology;
  EmissionScratch& scratch;
  std::span<const std::uint8_t> ring_closures;

  // Per bond, how often its direction has been counted by the double bonds beside it. A count of 0
  // means that no double bond relies on the direction, whatever value the bond still holds.
  std::vector<std::uint8_t>& uses() { return scratch.bond_direction_uses; }
  // Per atom, the counts made while the atom was handled as an end of a double bond. Counting a
  // bond there raises only that end, not the atom at the bond's other side.
  std::vector<std::uint8_t>& atom_uses() { return scratch.atom_direction_uses; }
  model::Bond& bond(std::size_t b) { return topology.bonds[b]; }
  BondDirection& direction(std::size_t b) { return topology.bonds[b].direction; }

  std::size_t degree(std::size_t atom) const {
    return model::adjacency_neighbors(topology.adjacency, atom).size();
  }
  // `from` must be an end of the bond: for an unrelated atom this returns the begin atom without
  // complaint.
  std::size_t far(std::size_t b, std::size_t from) const {
    const model::Bond& row = topology.bonds[b];
    return row.begin.index() == from ? row.end.index() : row.begin.index();
  }
  bool is_end(std::size_t b, std::size_t atom) const {
    const model::Bond& row = topology.bonds[b];
    return row.begin.index() == atom || row.end.index() == atom;
  }
  bool is_stereo_atom(const model::Bond& b, std::size_t atom) const {
    return std::any_of(b.stereo_atoms.begin(), b.stereo_atoms.end(),
                       [&](model::AtomId a) { return a.index() == atom; });
  }
  // 0 (not written) for an index outside the molecule.
  std::uint64_t atom_order(std::size_t atom) const {
    return atom < scratch.atom_visit_orders.size() ? scratch.atom_visit_orders[atom] : 0;
  }
  // Unlike atom_order there is no range check, so the index must lie within the visit orders.
  std::uint64_t bond_order(std::size_t b) const { return scratch.bond_visit_orders[b]; }
  bool ring_closure(std::size_t b) const { return b < ring_closures.size() && ring_closures[b] != 0; }
};

// The bonds beside one end of a double bond that can carry a mark. `first` is the one written
// earliest, and `directed` tells whether an earlier double bond has already counted one of them.
struct SideCandidates {
  std::optional<std::size_t> first;
  std::optional<std::size_t> second;
  bool directed = false;
};

// Keeps the candidates ordered by visit order: visit orders 5 then 3 leave 3 as first and 5 as
// second. Two places are enough because the caller admits ends of at most three neighbours, one of
// which is the double bond.
SideCandidates candidate_bonds(Directions& d, std::size_t double_bond, std::size_t atom) {
  SideCandidates side;
  for (const auto& entry : model::adjacency_neighbors(d.topology.adjacency, atom)) {
    const std::size_t b = entry.bond.index();
    if (b == double_bond || !direction_candidate_order(d.bond(b).order)) continue;
    if (d.uses()[b] > 0) side.directed = true;
    if (!side.first) {
      side.first = b;
    } else if (d.bond_order(b) < d.bond_order(*side.first)) {
      side.second = side.first;
      side.first = b;
    } else if (!side.second) {
      side.second = b;
    }
  }
  return side;
}

// Tells on which side of the atom the neighbour stands in the text, as a mark reads the opposite
// way from the other side. At the first atom, visit orders 2 for it and 1 for the neighbour give
// false, and 2 and 4 give true; a ring closure bond reverses the answer.
bool written_before_at_first(Directions& d, std::size_t first_atom, std::optional<std::size_t> c) {
  if (!c) return false;
  return (d.atom_order(first_atom) < d.atom_order(d.far(*c, first_atom))) != d.ring_closure(*c);
}

// The mirror of the test at the first atom: here a neighbour written later gives false. In a plain
// chain both flags are therefore false and can be compared directly.
bool written_before_at_second(Directions& d, std::size_t second_atom, std::optional<std::size_t> c) {
  if (!c) return false;
  return (d.atom_order(d.far(*c, second_atom)) < d.atom_order(second_atom)) != d.ring_closure(*c);
}

// The direction bond t at q must have so that, with r at p, the double bond
// b keeps its configuration.
BondDirection partner_direction(Directions& d, std::size_t b, std::size_t p, std::size_t q,
                                std::size_t r, bool fr, std::size_t t, bool ft) {
  const model::Bond& bond = d.bond(b);
  BondDirection e = BondDirection::None;
  // Trans starts from the same mark as the reference and cis from the opposite one. With any other
  // stereo value the result stays None through all later flips.
  if (bond.stereo == BondStereo::E || bond.stereo == BondStereo::Trans) {
    e = d.direction(r);
  } else if (bond.stereo == BondStereo::Z || bond.stereo == BondStereo::Cis) {
    e = flip(d.direction(r));
  }
  if (bond.stereo_atoms.size() == 2) {
    // The configuration refers to the stereo atoms. On a three-neighbour end, a bond to the other
    // substituent lies on the opposite side, so it flips the mark. If r leads to its stereo atom
    // and t does not, Trans with EndUpRight at r gives EndDownRight.
    if (d.degree(p) == 3 && !d.is_stereo_atom(bond, d.far(r, p))) e = flip(e);
    if (d.degree(q) == 3 && !d.is_stereo_atom(bond, d.far(t, q))) e = flip(e);
  }
  // Unequal flags mean that one of the two bonds is written from the other side of its atom, which
  // turns the meaning of its mark round.
  return fr == ft ? e : flip(e);
}

// Brings the two bonds at one end into agreement and counts them, and returns false when both were
// already marked and contradict each other. The counts go up even then, and resolve_atom_conflict
// and the pairing search rely on that when they take them back.
bool sync_atom_pair(Directions& d, std::size_t x, std::size_t p, bool fp, std::optional<std::size_t> q,
                    bool fq) {
  auto& uses = d.uses();
  auto& atom_uses = d.atom_uses();
  if (!q) {
    increment(uses[p]);
    increment(atom_uses[x]);
    return true;
  }
  bool result = true;
  if (uses[p] > 0 && uses[*q] > 0) {
    // Two substituents of one atom lie on opposite sides, so with equal flags the marks must
    // differ and with unequal flags they must match. EndUpRight on both with equal flags is a
    // conflict.
    result = (d.direction(p) != d.direction(*q)) == (fp == fq);
  } else if (uses[p] > 0) {
    d.direction(*q) = fp == fq ? flip(d.direction(p)) : d.direction(p);
  } else {
    // The side is directed when this is called, so if p has no count the mark must come from q.
    d.direction(p) = fp == fq ? flip(d.direction(*q)) : d.direction(*q);
  }
  increment(uses[*q]);
  increment(atom_uses[x]);
  increment(uses[p]);
  increment(atom_uses[x]);
  return result;
}

// Settles a contradiction between p and q at x by dropping one of them. The one kept must agree
// with bond r at the other end y. If neither choice passes, both marks stay as they are.
void resolve_atom_conflict(Directions& d, std::size_t b, std::size_t x, std::size_t p, bool fp,
                           std::size_t q, bool fq, std::size_t y, std::size_t r, bool fr) {
  auto& uses = d.uses();
  auto& atom_uses = d.atom_uses();
  if (d.is_end(q, x)) {
    const std::size_t z = d.far(q, x);
    // z must hold exactly two counts, so that one is left there after the drop and the double bond
    // at z keeps a mark.
    if (atom_uses[z] == 2 && d.direction(p) == partner_direction(d, b, y, x, r, fr, p, fp)) {
      // Only the count is cleared here. The bond still holds its direction until
      // remove_redundant_directions sets a stack bond with count 0 to None.
      uses[q] = 0;
      decrement(atom_uses[x]);
      decrement(atom_uses[z]);
      return;
    }
  }
  const std::size_t z = d.far(p, x);
  if (atom_uses[z] == 2 && d.direction(q) == partner_direction(d, b, y, x, r, fr, q, fq)) {
    uses[p] = 0;
    decrement(atom_uses[x]);
    decrement(atom_uses[z]);
  }
}

// Marks the second substituent of a three-neighbour end opposite to the first. A bond that is
// already counted is left alone, since another double bond depends on its direction.
void complete_side(Directions& d, std::size_t atom, std::size_t main, bool f_main,
                   std::optional<std::size_t> other, bool f_other) {
  if (d.degree(atom) != 3 || !other || d.uses()[*other] != 0) return;
  d.direction(*other) = f_main == f_other ? flip(d.direction(main)) : d.direction(main);
  d.uses()[*other] = 1;
  increment(d.atom_uses()[atom]);
}

// The reference bond at a directed side, counting its uses.
std::pair<std::size_t, bool> directed_reference(Directions& d, std::size_t atom, std::size_t main,
                                                bool f_main, std::optional<std::size_t> other,
                                                bool f_other) {
  auto& uses = d.uses();
  auto& atom_uses = d.atom_uses();
  // Only the later candidate carries a mark, so the main bond is derived from it and the other is
  // returned as the reference. Both bonds are counted once, and the atom twice to match.
  if (uses[main] == 0 && other) {
    d.direction(main) = f_main == f_other ? flip(d.direction(*other)) : d.direction(*other);
    increment(uses[*other]);
    increment(uses[main]);
    increment(atom_uses[atom]);
    increment(atom_uses[atom]);
    return {*other, f_other};
  }
  if (uses[main] == 0) return {main, f_main};
  increment(uses[main]);
  increment(atom_uses[atom]);
  // Both bonds at this end were marked before, so the second one is counted for this double bond
  // as well.
  if (other && uses[*other] > 0) {
    increment(uses[*other]);
    increment(atom_uses[atom]);
  }
  return {main, f_main};
}

void handle_double_bond(Directions& d, std::size_t b) {
  const model::Bond& bond = d.bond(b);
  std::size_t first = bond.begin.index();
  std::size_t second = bond.end.index();
  // From here on `first` is the end written earlier; the two written_before tests depend on that
  // order.
  if (d.atom_order(second) < d.atom_order(first)) std::swap(first, second);
  const SideCandidates at_first = candidate_bonds(d, b, first);
  const SideCandidates at_second = candidate_bonds(d, b, second);
  // Without a markable bond at both ends the configuration cannot be stated, so nothing is marked
  // or counted.
  if (!at_first.first || !at_second.first) return;
  const std::size_t d1 = *at_first.first;
  const std::size_t d2 = *at_second.first;
  const auto d1b = at_first.second;
  const auto d2b = at_second.second;
  const bool f1 = written_before_at_first(d, first, d1);
  const bool f1b = written_before_at_first(d, first, d1b);
  const bool f2 = written_before_at_second(d, second, d2);
  const bool f2b = written_before_at_second(d, second, d2b);
  auto& uses = d.uses();
  auto& atom_uses = d.atom_uses();

  if (!at_first.directed && !at_second.directed) {
    // With no mark on either side the first is a free choice, and the other side follows from it.
    // For F-C=C-F written in chain order both flags are false, so Trans gives EndUpRight on both
    // bonds and Cis gives EndDownRight on the second.
    d.direction(d1) = BondDirection::EndUpRight;
    increment(uses[d1]);
    increment(atom_uses[first]);
    d.direction(d2) = partner_direction(d, b, first, second, d1, f1, d2, f2);
    increment(uses[d2]);
    increment(atom_uses[second]);
  } else if (at_second.directed && !at_first.directed) {
    const auto [reference, f_reference] = directed_reference(d, second, d2, f2, d2b, f2b);
    d.direction(d1) = partner_direction(d, b, second, first, reference, f_reference, d1, f1);
    increment(uses[d1]);
    increment(atom_uses[first]);
  } else if (at_first.directed && !at_second.directed) {
    // The marks at the first end are fixed by an earlier double bond, so the second end is derived
    // from them and never the reverse.
    const auto [reference, f_reference] = directed_reference(d, first, d1, f1, d1b, f1b);
    d.direction(d2) = partner_direction(d, b, first, second, reference, f_reference, d2, f2);
    increment(uses[d2]);
    increment(atom_uses[second]);
  } else {
    // Both ends already carry marks from other double bonds. Nothing is chosen freely here; each
    // end is first checked or completed by itself.
    const bool c1 = sync_atom_pair(d, first, d1, f1, d1b, f1b);
    const bool c2 = sync_atom_pair(d, second, d2, f2, d2b, f2b);
    // Only the second end contradicts itself, so the bond to drop there is judged against d1 at
    // the consistent end.
    if (c1 && !c2) {
      if (d2b) resolve_atom_conflict(d, b, second, d2, f2, *d2b, f2b, first, d1, f1);
    } else if (!c1 && c2) {
      if (d1b) resolve_atom_conflict(d, b, first, d1, f1, *d1b, f1b, second, d2, f2);
    } else if (!c1 && !c2 && d1b && d2b) {
      // Both ends contradict themselves. Each pairing takes one bond from either end as the pair
      // to keep; the first pair that states the right configuration, and whose counterparts can be
      // dropped, wins.
      const std::array<std::tuple<std::size_t, bool, std::size_t, bool>, 4> pairings{{
          {d1, f1, d2, f2}, {d1, f1, *d2b, f2b}, {*d1b, f1b, d2, f2}, {*d1b, f1b, *d2b, f2b}}};
      for (const auto& [x, fx, y, fy] : pairings) {
        if (d.direction(y) != partner_direction(d, b, first, second, x, fx, y, fy)) continue;
        const std::size_t other_first = x == d1 ? *d1b : d1;
        const std::size_t other_second = y == d2 ? *d2b : d2;
        const std::size_t far_first = d.far(other_first, first);
        const std::size_t far_second = d.far(other_second, second);
        // The far atoms must differ, as one atom with two counts would otherwise lose both, and
        // each needs a second count to fall back on.
        if (far_first == far_second || atom_uses[far_first] != 2 || atom_uses[far_second] != 2) {
          continue;
        }
        uses[other_first] = 0;
        uses[other_second] = 0;
        decrement(atom_uses[first]);
        decrement(atom_uses[second]);
        decrement(atom_uses[far_first]);
        decrement(atom_uses[far_second]);
        break;
      }
    }
    // sync_atom_pair has already given a mark to the second bond of each end, so complete_side has
    // nothing to add.
    return;
  }
  complete_side(d, first, d1, f1, d1b, f1b);
  complete_side(d, second, d2, f2, d2b, f2b);
}

// Takes back one count of bond p. At a count of 2 it drops to 1 and the mark stays for the
// remaining user; at 1 the mark goes, and both end atoms lose a count.
void release_direction(Directions& d, std::size_t p, std::size_t n) {
  auto& uses = d.uses();
  auto& atom_uses = d.atom_uses();
  decrement(uses[p]);
  if (uses[p] != 0) return;
  d.direction(p) = BondDirection::None;
  decrement(atom_uses[n]);
  decrement(atom_uses[d.far(p, n)]);
}

// Looks for a mark that can go at atom n, where at least two counts meet beside a stereo double
// bond. It weighs b against the first other single or aromatic bond at n and releases at most one
// of the two.
void release_check(Directions& d, std::size_t b, std::size_t n) {
  auto& atom_uses = d.atom_uses();
  if (atom_uses[n] < 2) return;
  const auto row = model::adjacency_neighbors(d.topology.adjacency, n);
  const bool has_stereo_double = std::any_of(row.begin(), row.end(), [&](const model::AdjacencyEntry& e) {
    const model::Bond& other = d.bond(e.bond.index());
    return e.bond.index() != b && other.order == BondOrder::Double &&
           other.stereo != BondStereo::None && other.stereo != BondStereo::Any;
  });
  if (!has_stereo_double) return;
  for (const auto& entry : row) {
    const std::size_t p = entry.bond.index();
    const BondOrder order = d.bond(p).order;
    if (p == b || (order != BondOrder::Single && order != BondOrder::Aromatic)) continue;
    const model::Bond& prow = d.bond(p);
    const model::Bond& brow = d.bond(b);
    // The bond counted at least as often as b is released first. An end atom with exactly one
    // count blocks the release, because that count is its last mark.
    if (d.uses()[p] >= d.uses()[b] && atom_uses[prow.begin.index()] != 1 &&
        atom_uses[prow.end.index()] != 1) {
      release_direction(d, p, n);
    } else if (atom_uses[brow.begin.index()] != 1 && atom_uses[brow.end.index()] != 1) {
      release_direction(d, b, n);
    }
    // Only the first suitable neighbour is compared, even when neither bond could be released.
    return;
  }
}

}  // namespace

// Runs in two passes: the first clears unusable stereo and lists the conjugated partners of each
// stereo double bond, the second hands out marks. Counters and done flags are used as they arrive
// and are not reset here, so flags left set make their bonds be skipped.
void assign_stack_bond_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                  EmissionScratch& scratch,
                                  std::span<const std::uint8_t> traversal_ring_closure_bonds) {
  Directions d{topology, scratch, traversal_ring_closure_bonds};
  std::map<std::size_t, std::vector<std::size_t>> partners;
  struct Record {
    std::size_t partner_count;
    std::uint64_t visit_order;
    std::size_t bond;
  };
  std::vector<Record> records;
  for (const StackElement& element : stack) {
    if (element.kind != StackElementKind::Bond) continue;
    const std::size_t b = element.index;
    model::Bond& bond = d.bond(b);
    // A configuration whose stereo atoms are not both written cannot be expressed, so it is erased
    // from the bond itself, not merely skipped.
    const bool written_ends = usable_stereo_double(bond) &&
                              d.atom_order(bond.stereo_atoms[0].index()) != 0 &&
                              d.atom_order(bond.stereo_atoms[1].index()) != 0;
    if (!written_ends) {
      bond.stereo = BondStereo::None;
      bond.stereo_atoms.clear();
      continue;
    }
    std::vector<std::size_t> list;
    // Partners are stereo double bonds one single or aromatic bond away from either end. They
    // share that bond's mark with this one, so their order of handling matters.
    for (const std::size_t x : {bond.begin.index(), bond.end.index()}) {
      for (const auto& entry : model::adjacency_neighbors(topology.adjacency, x)) {
        const std::size_t s = entry.bond.index();
        const BondOrder order = d.bond(s).order;
        if (order != BondOrder::Single && order != BondOrder::Aromatic) continue;
        const std::size_t y = entry.neighbor.index();
        for (const auto& further : model::adjacency_neighbors(topology.adjacency, y)) {
          const std::size_t c = further.bond.index();
          if (c == s || !usable_stereo_double(d.bond(c))) continue;
          // A partner can be reached from both ends in a ring; listing it twice would inflate the
          // partner count used for sorting.
          if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
        }
      }
    }
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t c) {
      return d.bond_order(a) < d.bond_order(c);
    });
    records.push_back({list.size(), d.bond_order(b), b});
    partners[b] = std::move(list);
  }
  // Bonds with most partners go first, then those written earlier. Of three conjugated double
  // bonds in a row the middle one has two partners and the outer ones one each, so it is handled
  // first and both outer ones adapt to its marks.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.partner_count != b.partner_count) return a.partner_count > b.partner_count;
    return a.visit_order < b.visit_order;
  });
  auto& done = scratch.bond_direction_done;
  for (const Record& record : records) {
    if (done[record.bond] != 0) continue;
    // Spreads breadth-first through the partners, so each double bond meets the marks of its
    // handled neighbours before an unrelated system is begun.
    std::deque<std::size_t> queue{record.bond};
    while (!queue.empty()) {
      const std::size_t b = queue.front();
      queue.pop_front();
      if (done[b] != 0 || d.bond_order(b) == 0) continue;
      model::Bond& bond = d.bond(b);
      // A partner may have been listed before the first pass reached it and cleared its stereo, so
      // it is tested again here.
      if (!usable_stereo_double(bond)) {
        bond.stereo = BondStereo::None;
        bond.stereo_atoms.clear();
        done[b] = 1;
        continue;
      }
      const std::size_t begin_degree = d.degree(bond.begin.index());
      const std::size_t end_degree = d.degree(bond.end.index());
      // An end with one neighbour has no bond to mark, and one with more than three does not fit
      // the two-substituent rules. Such a bond is still set done and its partners are still
      // queued.
      if (begin_degree >= 2 && begin_degree <= 3 && end_degree >= 2 && end_degree <= 3) {
        handle_double_bond(d, b);
      }
      done[b] = 1;
      if (const auto found = partners.find(b); found != partners.end()) {
        for (const std::size_t partner : found->second) {
          if (done[partner] == 0) queue.push_back(partner);
        }
      }
    }
  }
}

// Clears stereo while no stack bond needs marks, and returns true if none did. On false, earlier
// stack bonds may already be cleared; that does no harm to assign_stack_bond_directions, which
// clears the same bonds itself.
bool clear_stereo_of_plain_stack(model::TopologyBlock& topology, const TraversalStack& stack,
                                 const EmissionScratch& scratch) {
  const std::vector<std::uint8_t>& uses = scratch.bond_direction_uses;
  for (const StackElement& element : stack) {
    if (element.kind != StackElementKind::Bond) continue;
    const std::size_t b = element.index;
    model::Bond& bond = topology.bonds[b];
    if (usable_stereo_double(bond) || uses[b] != 0) return false;
    bond.stereo = BondStereo::None;
    bond.stereo_atoms.clear();
  }
  return true;
}

// Resets the directions only; the counters in the scratch keep their values.
void clear_stack_directions(model::TopologyBlock& topology, const TraversalStack& stack) {
  for (const StackElement& element : stack) {
    if (element.kind == StackElementKind::Bond) topology.bonds[element.index].direction = BondDirection::None;
  }
}

// Marks meant for neighbouring double bonds can end up on both sides of a double bond without a
// stated configuration and so appear to give it one. For each such bond at most one mark is
// removed, where its own double bond has another to rely on.
void remove_spurious_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                EmissionScratch& scratch) {
  // No ring closures are passed, as this step compares visit orders and does not ask for written
  // sides.
  Directions d{topology, scratch, {}};
  auto& uses = d.uses();
  auto& atom_uses = d.atom_uses();
  for (const StackElement& element : stack) {
    if (element.kind != StackElementKind::Bond) continue;
    const std::size_t b = element.index;
    const model::Bond& bond = d.bond(b);
    if (bond.order != BondOrder::Double || usable_stereo_double(bond)) continue;
    const std::size_t begin = bond.begin.index();
    const std::size_t end = bond.end.index();
    if (d.degree(begin) <= 1 || d.degree(end) <= 1) continue;
    // (bond, the double-bond atom it touches)
    std::vector<std::pair<std::size_t, std::size_t>> list;
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, begin)) {
      if (uses[entry.bond.index()] > 0) list.emplace_back(entry.bond.index(), begin);
    }
    // Marks on one side alone state nothing, so both ends must have a counted bond before anything
    // is removed.
    if (list.empty()) continue;
    if (atom_uses[begin] > 0) list.clear();
    std::size_t appended = 0;
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, end)) {
      if (uses[entry.bond.index()] > 0) {
        list.emplace_back(entry.bond.index(), end);
        ++appended;
      }
    }
    if (appended == 0 || atom_uses[end] > 0) continue;
    // Tries the bonds in written order, so the choice does not depend on the order of the
    // adjacency rows.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& c) {
      return d.bond_order(a.first) < d.bond_order(c.first);
    });
    for (const auto& [x, at] : list) {
      const std::size_t z = d.far(x, at);
      // Exactly two counts at the far atom mean that its double bond keeps one after this removal.
      if (atom_uses[z] != 2) continue;
      uses[x] = 0;
      d.direction(x) = BondDirection::None;
      atom_uses[z] = 1;
      break;
    }
  }
}

// Thins out marks that say the same thing twice at a double-bond end. Counts fall as the stack is
// walked, so a release made for an early bond limits what later bonds can give up.
void remove_redundant_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                 EmissionScratch& scratch) {
  Directions d{topology, scratch, {}};
  for (const StackElement& element : stack) {
    if (element.kind != StackElementKind::Bond) continue;
    const std::size_t b = element.index;
    const BondOrder order = d.bond(b).order;
    if ((order == BondOrder::Single || order == BondOrder::Aromatic) && d.uses()[b] > 0) {
      // Both ends are checked, since the bond may sit between two stereo double bonds and be
      // superfluous at either.
      release_check(d, b, element.from_atom);
      release_check(d, b, d.far(b, element.from_atom));
    } else {
      // This also removes the leftover direction of single and aromatic bonds whose count was set
      // to 0 while conflicts were settled.
      d.direction(b) = BondDirection::None;
    }
  }
}

}  // namespace tarvex::smiles
