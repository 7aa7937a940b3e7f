/*
 * Gives the single and aromatic bonds around double bonds matching slash directions, working on a
 * topology passed by value. Eligible double bonds are collected first and sorted by priority; each
 * then seeds a depth-first walk that picks one neighbour bond at each end, decides whether the two
 * lie on the same side, and writes marks that agree with those already written. Collection and
 * walk share per-bond scratch tables, whose pending flags are set during collection and cleared as
 * bonds are settled, so collection has to finish before the walk starts. A double bond whose
 * geometry cannot be read is marked `Any` instead.
 */
#include "core/stereo/bond_dirs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/stereo/double_stereo.hpp"
#include "core/rings/ring_finding.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::DoubleBondStereoError;
using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using Point = std::array<double, 3>;

bool is_slash(BondDirection direction) {
  return direction == BondDirection::EndDownRight || direction == BondDirection::EndUpRight;
}

// Any input other than EndDownRight comes back as EndDownRight, so callers have to check
// `is_slash` first, as `from_reference` does.
BondDirection opposite(BondDirection direction) {
  return direction == BondDirection::EndDownRight ? BondDirection::EndUpRight
                                                  : BondDirection::EndDownRight;
}

bool single_or_aromatic(BondOrder order) {
  return order == BondOrder::Single || order == BondOrder::Aromatic;
}

Point bond_dir_minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double bond_dir_dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point bond_dir_cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Assumes `atom` is one of the two ends: any atom that is not `begin` yields `begin`.
std::uint64_t bond_dir_far_atom(const model::Bond& bond, std::uint64_t atom) {
  return bond.begin.value == atom ? bond.end.value : bond.begin.value;
}

// The scratch tables of one run, indexed by bond.
struct Scratch {
  // For a single or aromatic bond, how many ends of eligible double bonds it touches; `pick`
  // prefers the bond with the higher count because its mark serves more double bonds.
  std::vector<std::uint32_t> adjacent_double_count;
  // One flag table for both kinds of bond: on a double bond it means still to be oriented, on a
  // single or aromatic bond still waiting for its mark. Zero on a picked single bond means its
  // present direction is binding.
  std::vector<std::uint8_t> needs_direction;
  // For each double bond, the markable bonds at its ends; only the priority sum reads it.
  std::vector<std::vector<std::uint64_t>> double_neighbors;
  // The reverse table: for each markable bond, the double bonds it touches. The walk uses it to
  // step along a conjugated chain.
  std::vector<std::vector<std::uint64_t>> single_neighbors;

  explicit Scratch(std::size_t bond_count)
      : adjacent_double_count(bond_count, 0),
        needs_direction(bond_count, 0),
        double_neighbors(bond_count),
        single_neighbors(bond_count) {}
};

// The answer of `pick`. When `wavy` is set the two bond slots may be half filled, so callers test
// `wavy` before reading them.
struct DirectionBonds {
  std::optional<std::uint64_t> bond;
  std::optional<std::uint64_t> other;
  bool wavy = false;
};

// Holds references to the caller's topology and scratch tables, which must outlive it. A null
// conformer switches the geometry source to the stored stereo code.
class Orienter {
 public:
  Orienter(model::TopologyBlock& topology, Scratch& scratch, const DoubleBondConformer* conformer)
      : topology_(topology), scratch_(scratch), conformer_(conformer) {}

  [[nodiscard]] bool marked_any() const { return marked_any_; }

  // Orients `start` and then, depth first, the double bonds it reaches
  // through bonds that received a direction. An explicit stack keeps long
  // conjugated chains off the call stack.
  std::expected<void, DoubleBondStereoError> orient_chain(std::uint64_t start) {
    std::vector<std::uint64_t> stack{start};
    // Reused across iterations; `orient` only appends to it, so it has to be cleared before each
    // call.
    std::vector<std::uint64_t> follow_ups;
    while (!stack.empty()) {
      const std::uint64_t bond = stack.back();
      stack.pop_back();
      follow_ups.clear();
      if (auto done = orient(bond, follow_ups); !done) return done;
      // Pushed in reverse so that the first follow-up is popped first. The same double bond may be
      // on the stack twice; its cleared flag turns the second visit into a no-op.
      stack.insert(stack.end(), follow_ups.rbegin(), follow_ups.rend());
    }
    return {};
  }

 private:
  // Settles one double bond: picks a bond at each end, finds their relative side, writes or
  // derives their marks, then marks the second bond at each end. Double bonds reachable through
  // newly marked bonds go into `follow_ups`.
  std::expected<void, DoubleBondStereoError> orient(std::uint64_t bond_index,
                                                    std::vector<std::uint64_t>& follow_ups) {
    auto& bonds = topology_.bonds;
    if (bond_index >= bonds.size()) {
      return std::unexpected(
          DoubleBondStereoError::BondOutOfRange{model::BondId(bond_index), bonds.size()});
    }
    if (bonds[bond_index].order != BondOrder::Double) {
      return std::unexpected(
          DoubleBondStereoError::NotDoubleBond{model::BondId(bond_index), bonds[bond_index].order});
    }
    if (scratch_.needs_direction[bond_index] == 0) return {};
    // Cleared before any of the early returns below, so a double bond that is skipped or marked
    // `Any` is not tried again, and it cannot list itself as its own follow-up.
    scratch_.needs_direction[bond_index] = 0;

    const std::uint64_t atom1 = bonds[bond_index].begin.value;
    const std::uint64_t atom2 = bonds[bond_index].end.value;
    auto pick1 = pick(atom1, bond_index);
    if (!pick1) return std::unexpected(std::move(pick1.error()));
    if (pick1->wavy) return mark_any(bond_index);
    if (!pick1->bond) return {};
    auto pick2 = pick(atom2, bond_index);
    if (!pick2) return std::unexpected(std::move(pick2.error()));
    if (pick2->wavy) return mark_any(bond_index);
    if (!pick2->bond) return {};

    std::uint64_t bond1 = *pick1->bond;
    std::optional<std::uint64_t> obond1 = pick1->other;
    std::uint64_t bond2 = *pick2->bond;
    std::optional<std::uint64_t> obond2 = pick2->other;

    // Despite the name, true means the two picked neighbours lie on opposite sides of the double
    // bond (trans), and false means the same side (cis).
    bool same = false;
    if (conformer_ != nullptr) {
      const auto& rows = conformer_->rows;
      const Point begin = rows[atom1];
      const Point end = rows[atom2];
      bool linear = false;
      // A neighbour in line with the double bond has no side, so a dihedral through it would be
      // meaningless. The second bond at that end is tried in its place, and only if that is
      // missing or also collinear is the double bond given up.
      if (nearly_antiparallel(bond_dir_minus(rows[bond_dir_far_atom(bonds[bond1], atom1)], begin),
                              bond_dir_minus(end, begin))) {
        if (!obond1) {
          linear = true;
        } else {
          // Swapping rather than overwriting keeps the collinear bond in `obond1`, so it still
          // gets a mark, derived from its partner, further down.
          std::swap(bond1, *obond1);
          linear = nearly_antiparallel(bond_dir_minus(rows[bond_dir_far_atom(bonds[bond1], atom1)], begin),
                                       bond_dir_minus(end, begin));
        }
      }
      if (!linear &&
          nearly_antiparallel(bond_dir_minus(rows[bond_dir_far_atom(bonds[bond2], atom2)], end), bond_dir_minus(begin, end))) {
        if (!obond2) {
          linear = true;
        } else {
          std::swap(bond2, *obond2);
          linear = nearly_antiparallel(bond_dir_minus(rows[bond_dir_far_atom(bonds[bond2], atom2)], end),
                                       bond_dir_minus(begin, end));
        }
      }
      if (linear) return mark_any(bond_index);
      const double angle = dihedral_angle(rows[bond_dir_far_atom(bonds[bond1], atom1)], begin, end,
                                          rows[bond_dir_far_atom(bonds[bond2], atom2)]);
      // Angles from 90 degrees up count as trans: 170 degrees gives true, 10 degrees gives false.
      same = angle >= std::numbers::pi / 2.0;  // a NaN compares false
    } else {
      const model::Bond& row = bonds[bond_index];
      const BondStereo stereo = row.stereo;
      if (stereo != BondStereo::Z && stereo != BondStereo::E && stereo != BondStereo::Cis &&
          stereo != BondStereo::Trans) {
        return {};
      }
      // Without two reference atoms the code cannot be tied to particular neighbours, so this is
      // an error rather than a skip.
      if (row.stereo_atoms.size() != 2) {
        return std::unexpected(
            DoubleBondStereoError::StereoReferenceRequired{model::BondId(bond_index), stereo});
      }
      const auto not_reference = [&](std::uint64_t atom) {
        return row.stereo_atoms[0].value != atom && row.stereo_atoms[1].value != atom;
      };
      // The code describes the reference atoms, not the picked ones, and each picked atom that is
      // not a reference sits across from it and flips the answer. For Z with one non-reference
      // pick: false ^ true ^ false = true, so the picked pair is trans.
      same = (stereo == BondStereo::E || stereo == BondStereo::Trans) ^
             not_reference(bond_dir_far_atom(bonds[bond1], atom1)) ^
             not_reference(bond_dir_far_atom(bonds[bond2], atom2));
    }

    const auto add_follow_ups = [&](std::uint64_t single) {
      if (scratch_.needs_direction[single] == 0) return;
      for (const std::uint64_t next : scratch_.single_neighbors[single]) {
        if (scratch_.needs_direction[next] != 0) follow_ups.push_back(next);
      }
    };
    // Must run before the flags of `bond1` and `bond2` are cleared below, since a bond with a
    // cleared flag contributes no follow-ups.
    add_follow_ups(bond1);
    add_follow_ups(bond2);

    // A slash is read along the bond from begin to end, so the same side needs the other mark when
    // the bond is stored pointing towards the double bond. These flags record that reversed
    // storage.
    const bool nb1 = bonds[bond1].begin.value != atom1;
    const bool nb2 = bonds[bond2].begin.value != atom2;
    const bool needs1 = scratch_.needs_direction[bond1] != 0;
    const bool needs2 = scratch_.needs_direction[bond2] != 0;
    // Neither bond is fixed yet, so the first mark is a free choice and only the relation matters.
    // For trans with `bond1` stored towards the double bond and `bond2` away from it: nb1 = true
    // gives EndUpRight, and false ^ true gives EndUpRight as well, as in F/C=C/F.
    if (needs1 && needs2) {
      bonds[bond1].direction = nb1 ? BondDirection::EndUpRight : BondDirection::EndDownRight;
      bonds[bond2].direction =
          (nb2 ^ same) ? BondDirection::EndUpRight : BondDirection::EndDownRight;
    } else if (needs2) {
      if (auto set = from_reference(bond2, atom2, bonds[bond1].direction, nb1 ^ same); !set) {
        return set;
      }
    } else if (needs1) {
      if (auto set = from_reference(bond1, atom1, bonds[bond2].direction, nb2 ^ same); !set) {
        return set;
      }
    }
    scratch_.needs_direction[bond1] = 0;
    scratch_.needs_direction[bond2] = 0;

    // Two substituents on one double-bond atom lie on opposite sides. If both bonds start at the
    // atom they get opposite marks; if the reference ends there and the other starts there, they
    // get the same mark. The reference must already hold its slash.
    const auto orient_other =
        [&](std::optional<std::uint64_t> other, std::uint64_t reference,
            std::uint64_t atom) -> std::expected<void, DoubleBondStereoError> {
      if (!other || scratch_.needs_direction[*other] == 0) return {};
      const bool flip = bonds[reference].begin.value == atom;
      if (auto set = from_reference(*other, atom, bonds[reference].direction, flip); !set) {
        return set;
      }
      scratch_.needs_direction[*other] = 0;
      return {};
    };
    if (auto set = orient_other(obond1, bond1, atom1); !set) return set;
    return orient_other(obond2, bond2, atom2);
  }

  // The bond of `atom` that carries the direction for double bond
  // `double_bond`, and the second one when the atom has two.
  std::expected<DirectionBonds, DoubleBondStereoError> pick(std::uint64_t atom,
                                                            std::uint64_t double_bond) const {
    DirectionBonds out;
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology_.adjacency, atom)) {
      const std::uint64_t index = entry.bond.value;
      if (index == double_bond) continue;
      const model::Bond& bond = topology_.bonds[index];
      if (!single_or_aromatic(bond.order)) continue;
      if (bond.direction == BondDirection::None || is_slash(bond.direction)) {
        // The first candidate holds the main slot until a later one is already settled or touches
        // more double bonds. Preferring a settled bond makes the new marks follow existing ones
        // instead of clashing with them.
        if (!out.bond) {
          out.bond = index;
        } else if (scratch_.needs_direction[index] == 0 ||
                   scratch_.adjacent_double_count[index] >
                       scratch_.adjacent_double_count[*out.bond]) {
          out.other = out.bond;
          out.bond = index;
        } else {
          out.other = index;
        }
      }
      // A wavy bond here, whichever atom it starts from, overrides the candidates found so far.
      // The property read below has the same effect when its value is nonzero.
      if (bond.direction == BondDirection::Unknown) {
        out.wavy = true;
        return out;
      }
      auto value = read_stereo_int_property(bond.properties, unknown_stereo_key, {}, entry.bond);
      if (!value) return std::unexpected(std::move(value.error()));
      if (value->has_value() && **value != 0) {
        out.wavy = true;
        return out;
      }
    }
    return out;
  }

  // Derives the mark of `target` from a settled one. `flip` covers the reference's storage
  // direction and the wanted side; the test on `begin` adds the target's own storage direction,
  // and two reversals cancel out.
  std::expected<void, DoubleBondStereoError> from_reference(std::uint64_t target,
                                                            std::uint64_t atom,
                                                            BondDirection reference, bool flip) {
    if (!is_slash(reference)) {
      return std::unexpected(DoubleBondStereoError::InvalidDirection{reference});
    }
    model::Bond& bond = topology_.bonds[target];
    const bool swap = flip ^ (bond.begin.value != atom);
    bond.direction = swap ? opposite(reference) : reference;
    return {};
  }

  // Adds to `marked_any_` instead of overwriting it, so one successful marking stays visible after
  // later calls that change nothing.
  std::expected<void, DoubleBondStereoError> mark_any(std::uint64_t bond) {
    auto marked = mark_bond_stereo_any(topology_, bond);
    if (!marked) return std::unexpected(std::move(marked.error()));
    marked_any_ = marked_any_ || *marked;
    return {};
  }

  model::TopologyBlock& topology_;
  Scratch& scratch_;
  const DoubleBondConformer* conformer_;
  bool marked_any_ = false;
};

}  // namespace

bool nearly_antiparallel(const Point& a, const Point& b) {
  const double squared = bond_dir_dot(a, a) * bond_dir_dot(b, b);
  // The product of squared lengths is tested, so a zero-length vector counts as antiparallel and
  // the division-free test below is not reached. Lengths 1 and 0.0005 give 2.5e-7 and return true.
  if (squared < 1e-6) return true;
  // Compares the cosine without dividing. For (1,0,0) and (-1,0.03,0) the dot product -1 is below
  // -0.99984, so true; with 0.05 in place of 0.03 the limit is about -1.0006, so false.
  return bond_dir_dot(a, b) < -0.999388 * std::sqrt(squared);
}

// Takes the angle between the normals of the two half planes, so it has no sign. With the axis
// along x and both outer points at y = 1 the normals agree and the result is 0; with one at y = -1
// it is pi.
double dihedral_angle(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
  const Point axis = bond_dir_minus(p3, p2);
  const Point a = bond_dir_cross(bond_dir_minus(p1, p2), axis);
  const Point b = bond_dir_cross(bond_dir_minus(p4, p3), axis);
  const double c = bond_dir_dot(a, b) / std::sqrt(bond_dir_dot(a, a) * bond_dir_dot(b, b));
  // Rounding can push the cosine slightly past 1 or -1, where `acos` would return NaN. A zero
  // normal gives 0/0, fails both tests and comes out as NaN.
  if (c <= -1.0) return std::numbers::pi;
  if (c >= 1.0) return 0.0;
  return std::acos(c);
}

// For a bond with begin 5 and end 2, where atom 2 also has neighbours 1 and 3 and atom 5 has 6 and
// 7, t is 1 and u is 7. The stored pair is {7, 1}, because it follows begin and end rather than
// low and high.
std::expected<bool, DoubleBondStereoError> mark_bond_stereo_any(model::TopologyBlock& topology,
                                                                std::uint64_t bond_index) {
  if (bond_index >= topology.bonds.size()) {
    return std::unexpected(
        DoubleBondStereoError::BondOutOfRange{model::BondId(bond_index), topology.bonds.size()});
  }
  model::Bond& bond = topology.bonds[bond_index];
  const std::uint64_t lo = std::min(bond.begin.value, bond.end.value);
  const std::uint64_t hi = std::max(bond.begin.value, bond.end.value);
  const auto lo_row = model::adjacency_neighbors(topology.adjacency, lo);
  const auto hi_row = model::adjacency_neighbors(topology.adjacency, hi);
  if (lo_row.size() < 2 || hi_row.size() < 2) return false;
  const std::uint64_t atom_count = topology.atoms.size();
  // One past the last valid index serves as the starting value, so a lower end without an outer
  // neighbour is caught by the range test below.
  std::uint64_t t = atom_count;
  for (const auto& entry : lo_row) {
    if (entry.neighbor.value != hi) t = std::min(t, entry.neighbor.value);
  }
  std::uint64_t u = 0;
  for (const auto& entry : hi_row) {
    if (entry.neighbor.value != lo) u = std::max(u, entry.neighbor.value);
  }
  const bool begin_is_lo = bond.begin.value == lo;
  if (t >= atom_count) {
    return std::unexpected(DoubleBondStereoError::StereoReferenceNotNeighbor{
        model::BondId(bond_index), begin_is_lo ? "begin" : "end", model::AtomId(t)});
  }
  if (u >= atom_count) {
    return std::unexpected(DoubleBondStereoError::StereoReferenceNotNeighbor{
        model::BondId(bond_index), begin_is_lo ? "end" : "begin", model::AtomId(u)});
  }
  bond.stereo_atoms = begin_is_lo ? std::vector<model::AtomId>{model::AtomId(t), model::AtomId(u)}
                                  : std::vector<model::AtomId>{model::AtomId(u), model::AtomId(t)};
  bond.stereo = BondStereo::Any;
  return true;
}

// Here r and s are the atom and bond counts the ring tables were built for, n and m the present
// ones. The checks cover the added hydrogens first, then every index stored in the tables.
bool ring_info_fits_added_hydrogens(const model::TopologyBlock& topology, const RingInfo& info) {
  const std::uint64_t r = info.atom_members.size();
  const std::uint64_t s = info.bond_members.size();
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  // The r >= n and s >= m tests come first, which keeps the unsigned differences from wrapping.
  // Equal growth is required: tables for 6 atoms and 6 bonds fit 12 and 12, but not 12 and 11.
  if (!info.initialized || r >= n || s >= m || n - r != m - s) return false;
  for (std::uint64_t b = 0; b < s; ++b) {
    const model::Bond& bond = topology.bonds[b];
    if (bond.begin.value >= r || bond.end.value >= r) return false;
  }
  for (std::uint64_t a = r; a < n; ++a) {
    if (topology.atoms[a].atomic_number != 1) return false;
    const auto row = model::adjacency_neighbors(topology.adjacency, a);
    if (row.size() != 1) return false;
    const std::uint64_t neighbor = row[0].neighbor.value;
    const std::uint64_t b = row[0].bond.value;
    if (neighbor >= r || b < s || b >= m) return false;
    const model::Bond& bond = topology.bonds[b];
    if (bond.order != BondOrder::Single) return false;
    const bool joins = (bond.begin.value == a && bond.end.value == neighbor) ||
                       (bond.begin.value == neighbor && bond.end.value == a);
    if (!joins) return false;
  }
  // Each added bond must join one old atom to one added atom; two old ends would close a ring the
  // tables do not know.
  for (std::uint64_t b = s; b < m; ++b) {
    const model::Bond& bond = topology.bonds[b];
    if (bond.order != BondOrder::Single) return false;
    if ((bond.begin.value < r) == (bond.end.value < r)) return false;
  }
  if (info.atom_rings.size() != info.bond_rings.size()) return false;
  for (std::size_t i = 0; i < info.atom_rings.size(); ++i) {
    if (info.atom_rings[i].size() != info.bond_rings[i].size()) return false;
    for (const std::uint64_t a : info.atom_rings[i]) {
      if (a >= r) return false;
    }
    for (const std::uint64_t b : info.bond_rings[i]) {
      if (b >= s) return false;
    }
  }
  const std::uint64_t ring_count = info.atom_rings.size();
  for (const auto& row : info.atom_members) {
    for (const std::uint64_t ring : row) {
      if (ring >= ring_count) return false;
    }
  }
  for (const auto& row : info.bond_members) {
    for (const std::uint64_t ring : row) {
      if (ring >= ring_count) return false;
    }
  }
  for (const auto& family : info.atom_ring_families) {
    for (const std::uint64_t a : family) {
      if (a >= r) return false;
    }
  }
  for (const auto& family : info.bond_ring_families) {
    for (const std::uint64_t b : family) {
      if (b >= s) return false;
    }
  }
  return true;
}

// Accepts information with a decomposition when its tables are no larger than the molecule, and a
// SymmSssr result with both tables empty. Otherwise the row counts must match or differ only by
// added hydrogens, and the atom count is reported before the bond count.
std::expected<void, DoubleBondStereoError> check_double_bond_ring_info(
    const model::TopologyBlock& topology, const RingInfo& info) {
  if (!info.initialized) return std::unexpected(DoubleBondStereoError::RingInfoNotInitialized{});
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  const std::uint64_t r = info.atom_members.size();
  const std::uint64_t s = info.bond_members.size();
  if (info.decomposition != nullptr && r <= n && s <= m) return {};
  if (info.find_type == RingFindType::SymmSssr && r == 0 && s == 0) return {};
  if (r != n) {
    if (!ring_info_fits_added_hydrogens(topology, info)) {
      return std::unexpected(DoubleBondStereoError::RingRowCount{"atom", r, n});
    }
  } else if (s != m) {
    if (!ring_info_fits_added_hydrogens(topology, info)) {
      return std::unexpected(DoubleBondStereoError::RingRowCount{"bond", s, m});
    }
  }
  return {};
}

std::expected<DoubleBondDirections, DoubleBondStereoError> set_double_bond_neighbor_directions(
    model::TopologyBlock topology, const RingInfo& ring_info,
    const DoubleBondConformer* conformer) {
  if (auto checked = check_double_bond_ring_info(topology, ring_info); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  const std::uint64_t atom_count = topology.atoms.size();
  // The orientation indexes these rows by atom without further checks, so the count has to match
  // exactly.
  if (conformer != nullptr && conformer->rows.size() != atom_count) {
    return std::unexpected(
        DoubleBondStereoError::InvalidConformer{model::CoordinateBlockError::RowCount{
            conformer->dimension, conformer->id, conformer->rows.size(), atom_count}});
  }
  // Stays empty when the caller's information is already SymmSssr; otherwise it owns the fresh
  // result that `rings` refers to until it is moved into the return value.
  std::optional<RingInfo> built;
  if (ring_info.find_type != RingFindType::SymmSssr) {
    RingInfo fresh;
    init_ring_info(fresh, RingFindType::NotSearched, atom_count, topology.bonds.size());
    if (auto found = fill_symmetrized_sssr_rings(ring_graph_view(topology), fresh, false); !found) {
      return std::unexpected(DoubleBondStereoError::Rings{std::move(found.error())});
    }
    built = std::move(fresh);
  }
  const RingInfo& rings = built ? *built : ring_info;

  const std::size_t bond_count = topology.bonds.size();
  Scratch scratch(bond_count);
  std::vector<std::uint64_t> work;
  for (std::uint64_t index = 0; index < bond_count; ++index) {
    const model::Bond& bond = topology.bonds[index];
    if (bond.order != BondOrder::Double || bond.stereo == BondStereo::Any ||
        bond.direction == BondDirection::EitherDouble) {
      continue;
    }
    if (model::adjacency_neighbors(topology.adjacency, bond.begin).size() < 2 ||
        model::adjacency_neighbors(topology.adjacency, bond.end).size() < 2) {
      continue;
    }
    // Sizes 1 to 7 are skipped. Zero passes, and is treated below as not being in a ring.
    const std::uint64_t ring_size = min_bond_ring_size(rings, index);
    if (ring_size != 0 && ring_size < 8) continue;

    bool abandoned = false;
    for (const std::uint64_t atom : {bond.begin.value, bond.end.value}) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint64_t single = entry.bond.value;
        const model::Bond& neighbor = topology.bonds[single];
        if (!single_or_aromatic(neighbor.order)) continue;
        ++scratch.adjacent_double_count[single];
        if (neighbor.begin.value == atom && neighbor.direction == BondDirection::Unknown) {
          auto value =
              read_stereo_int_property(neighbor.properties, unknown_stereo_key, {}, entry.bond);
          if (!value) return std::unexpected(std::move(value.error()));
          if (value->has_value() && **value != 0) {
            abandoned = true;
            break;
          }
        }
        // Set only once a single or aromatic neighbour is seen. A double bond with none still
        // enters `work`, but `orient` returns at once for it.
        scratch.needs_direction[index] = 1;
        if (neighbor.direction == BondDirection::None || is_slash(neighbor.direction)) {
          scratch.needs_direction[single] = 1;
          scratch.double_neighbors[index].push_back(single);
          auto& listed = scratch.single_neighbors[single];
          if (std::find(listed.begin(), listed.end(), index) == listed.end()) {
            listed.push_back(index);
          }
        }
      }
      if (abandoned) break;
    }
    if (!abandoned) work.push_back(index);
  }

  std::vector<std::pair<std::uint32_t, std::uint64_t>> ordered;
  ordered.reserve(work.size());
  for (const std::uint64_t index : work) {
    // Unsigned arithmetic, so a very large sum wraps without undefined behaviour. Neighbour bonds
    // 3 and 5 give 8 in a ring and 80 outside one.
    std::uint32_t priority = 0;
    for (const std::uint64_t single : scratch.double_neighbors[index]) {
      priority += static_cast<std::uint32_t>(single);
    }
    if (min_bond_ring_size(rings, index) == 0) priority *= 10u;
    ordered.emplace_back(priority, index);
  }
  // Highest priority first, with ties left in bond order by the stable sort. The order matters,
  // because the first double bond handled in a chain makes the free choice that the rest must
  // follow.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  Orienter orienter(topology, scratch, conformer);
  for (const auto& [priority, index] : ordered) {
    if (auto done = orienter.orient_chain(index); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return DoubleBondDirections{std::move(topology), std::move(built), orienter.marked_any()};
}

}  // namespace tarvex::core
