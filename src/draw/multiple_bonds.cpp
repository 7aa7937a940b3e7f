/*
 * Turns one double or aromatic bond into two drawn lines. `make_double_bond_lines` takes the
 * bond's ends from `adjust_bond_ends_for_labels`, writes them into `state.atom_coords` while it
 * calculates, picks a construction by the degrees, ring membership and labels of the two atoms,
 * restores the coordinates and then appends the lines. The helpers read positions from the state,
 * so they work on the adjusted ends. Ring lines are built end by end with `double_bond_end`, while
 * `terminal_double_bond_lines` returns both lines and may also move a label, a change that is not
 * undone.
 */
#include "draw/multiple_bonds.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/bond_ends.hpp"
#include "draw/drawing_traces.hpp"

namespace tarvex::draw {
namespace {

double length_of(Point a) { return std::hypot(a.x, a.y); }

// A zero-length direction (an atom on top of its neighbour) stays zero, so
// the lines come out degenerate but finite.
Point unit_vector(Point a) {
  const double l = length_of(a);
  return l > 0.0 ? Point{a.x / l, a.y / l} : Point{};
}

// The direction turned a quarter to the left: (1, 0) gives (0, 1). Below a length of 1e-8 the
// result is zero, so an offset along it moves nothing and a pair of lines falls together.
Point unit_normal(Point d) {
  const double l = length_of(d);
  if (l < 1e-8) return {};
  return {-d.y / l, d.x / l};
}

// `labels` may be shorter than the atom list; an atom past its end counts as unlabelled.
bool has_label(const DrawingState& state, std::uint32_t atom) {
  return atom < state.labels.size() && state.labels[atom].has_value();
}

// Where the segment from P along R meets the segment from Q along S, found as P + t R with t from
// cross products. P (0, 0), R (2, 0), Q (1, -1), S (0, 2) give t = 2 / 4 and the point (1, 0).
std::optional<Point> meeting_point(Point p, Point r, Point q, Point s) {
  if (!segments_cross(p, r, q, s)) return std::nullopt;
  const double t = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / (r.x * s.y - r.y * s.x);
  return add(p, times(r, t));
}

// Each line moves half the offset to its own side, so the two lie one whole offset apart with the
// bond in the middle.
std::pair<Segment, Segment> centred_pair(Point s, Point t, double offset) {
  const Point n = times(unit_normal(sub(s, t)), offset / 2.0);
  return {{add(s, n), add(t, n)}, {sub(s, n), sub(t, n)}};
}

// A zero-length vector counts as parallel to everything, so a degenerate line triggers neither the
// retry nor the exchange of starts that the callers base on this value.
double abs_cos(Point a, Point b) {
  const double la = length_of(a);
  const double lb = length_of(b);
  if (la == 0.0 || lb == 0.0) return 1.0;
  return std::abs(dot(a, b) / (la * lb));
}

// The bonds of ring `ring` at `atom` other than `bond_id`, first in bond
// order: its far atom.
std::optional<std::uint32_t> ring_neighbour(const DrawingState& state,
                                            std::span<const model::Bond> bonds,
                                            std::span<const std::uint32_t> ring_bonds,
                                            std::uint64_t bond_id, std::uint32_t atom) {
  std::optional<std::uint32_t> found;
  visit_bonds_at(&state, bonds, atom, [&](const model::Bond& bond) {
    if (bond.id.value == bond_id) return false;
    if (std::ranges::find(ring_bonds, bond.id.value) == ring_bonds.end()) return false;
    found = static_cast<std::uint32_t>(bond.begin.value == atom ? bond.end.value
                                                                : bond.begin.value);
    return true;
  });
  return found;
}

// Ids usually equal positions, which the first test uses, but they need not: the scan finds a bond
// stored elsewhere, and null means that no bond has the id.
const model::Bond* bond_with_id(std::span<const model::Bond> bonds, std::uint64_t id) {
  if (id < bonds.size() && bonds[id].id.value == id) return &bonds[id];
  for (const model::Bond& bond : bonds) {
    if (bond.id.value == id) return &bond;
  }
  return nullptr;
}

// The second line inside the bond's ring, or nothing when the ring gives no
// side to put it on.
std::optional<Segment> ring_line(const DrawingState& state, std::span<const model::Bond> bonds,
                                 const core::RingInfo& rings, const model::Bond& bond,
                                 double offset) {
  const std::uint64_t id = bond.id.value;
  if (id >= rings.bond_members.size()) return std::nullopt;
  const std::span<const std::uint32_t> containing = rings.bond_members[id];
  std::optional<std::uint32_t> chosen;
  // In a fused system the bond lies in several rings. The first ring whose bonds all share this
  // bond's aromatic flag wins; if none does, there is no ring line and the caller falls back to
  // `side_double_bond_line`.
  if (containing.size() == 1) {
    chosen = containing[0];
  } else {
    for (const std::uint32_t ring : containing) {
      if (ring >= rings.bond_rings.size()) continue;
      bool same = true;
      for (const std::uint32_t member : rings.bond_rings[ring]) {
        const model::Bond* other = bond_with_id(bonds, member);
        if (other == nullptr || other->is_aromatic != bond.is_aromatic) {
          same = false;
          break;
        }
      }
      if (same) {
        chosen = ring;
        break;
      }
    }
  }
  if (!chosen || *chosen >= rings.bond_rings.size()) return std::nullopt;
  const auto b = static_cast<std::uint32_t>(bond.begin.value);
  const auto e = static_cast<std::uint32_t>(bond.end.value);
  const std::optional<std::uint32_t> nb = ring_neighbour(state, bonds, rings.bond_rings[*chosen], id, b);
  const std::optional<std::uint32_t> ne = ring_neighbour(state, bonds, rings.bond_rings[*chosen], id, e);
  if (!nb || !ne) return std::nullopt;
  const std::vector<Point>& c = state.atom_coords;
  // The ring bonds at both ends must not point against each other. In a hexagon on the bond (0,
  // 0)-(1, 0) they are (-0.5, 0.87) and (0.5, 0.87), whose product is about 0.5, so the line is
  // kept.
  if (dot(sub(c[*ne], c[e]), sub(c[*nb], c[b])) < 0.0) return std::nullopt;
  return Segment{double_bond_end(c, *nb, b, e, offset, !has_label(state, b)),
                 double_bond_end(c, *ne, e, b, offset, !has_label(state, e))};
}

}  // namespace

// With P (0, 0), Q (1, 0), N (0, 1) and offset 0.15 the uncut end is (0, 0.15); the bisector runs
// at 45 degrees and cuts the line at (0.15, 0.15). A negative offset gives the side away from N,
// which the bisector does not reach, so that end comes back uncut.
Point double_bond_end(std::span<const Point> coords, std::uint32_t n, std::uint32_t p,
                      std::uint32_t q, double offset, bool truncate) {
  const Point at = coords[p];
  const Point u = unit_vector(sub(coords[q], at));
  const Point v = unit_vector(sub(coords[n], at));
  Point bisector = add(v, u);
  Point m{-u.y, u.x};
  // N, P and Q lie in one line and neither side is N's side; the end goes to a fixed side of P,
  // and the sign of the offset chooses which.
  if (length_of(bisector) < 1e-16) return sub(at, times(m, offset));
  bisector = unit_vector(bisector);
  if (dot(m, bisector) < 0.0) m = times(m, -1.0);
  const Point o = add(at, times(m, offset));
  if (truncate) {
    // The bisector is tried over one unit of length only; without a hit the plain offset end is
    // used.
    if (auto hit = meeting_point(at, bisector, o, sub(coords[q], at))) return *hit;
  }
  return o;
}

std::optional<std::uint32_t> off_axis_neighbour(std::span<const model::Bond> bonds,
                                                std::span<const Point> coords, std::uint32_t p,
                                                std::uint32_t q, const DrawingState* kept) {
  const std::size_t degree = kept != nullptr ? atom_degree(*kept, bonds, p) : atom_degree(bonds, p);
  if (degree >= 2) {
    const Point axis = unit_vector(sub(coords[q], coords[p]));
    // Starts at 1 because the callers have already tried neighbour 0. The tolerance of 1e-4 on the
    // cosine rejects bonds within about 0.8 degrees of the axis; if all are rejected, neighbour 1
    // is returned without regard to its direction.
    for (std::size_t n = 1; n + 1 < degree; ++n) {
      const std::optional<std::uint32_t> candidate = nth_other_neighbour(bonds, p, q, n, kept);
      if (!candidate) continue;
      const double c = dot(axis, unit_vector(sub(coords[p], coords[*candidate])));
      if (std::abs(c - 1.0) > 1e-4 && std::abs(c + 1.0) > 1e-4) return candidate;
    }
  }
  return nth_other_neighbour(bonds, p, q, 1, kept);
}

std::pair<Segment, Segment> terminal_double_bond_lines(DrawingState& state,
                                                       std::span<const model::Bond> bonds,
                                                       std::uint32_t a, std::uint32_t b,
                                                       double offset) {
  std::uint32_t p_atom = a;
  std::uint32_t q_atom = b;
  // The construction below wants the terminal atom as P. The exchange is undone at the end,
  // because the caller colours the lines from A to B.
  const bool exchanged = atom_degree(state, bonds, a) >= 2 && atom_degree(state, bonds, b) == 1;
  if (exchanged) std::swap(p_atom, q_atom);
  const std::vector<Point>& c = state.atom_coords;
  const Point p = c[p_atom];
  const Point q = c[q_atom];
  std::pair<Segment, Segment> lines;
  if (has_label(state, q_atom)) {
    lines = centred_pair(p, q, offset);
  } else if (atom_degree(state, bonds, q_atom) <= 2) {
    const std::optional<std::uint32_t> n_atom = nth_other_neighbour(bonds, q_atom, p_atom, 0, &state);
    if (!n_atom) {
      lines = {{p, q}, {p, q}};
    } else {
      Point n = unit_normal(sub(p, q));
      if (dot(sub(c[*n_atom], q), n) < 0.0) n = times(n, -1.0);
      const Point start = add(p, times(n, offset));
      Point end = double_bond_end(c, p_atom, q_atom, *n_atom, offset, true);
      // The second line has to run parallel to the bond. If it is more than about 0.8 degrees off,
      // the end landed on the wrong side of Q and is taken again with the opposite offset.
      if (abs_cos(sub(end, start), sub(q, p)) < 0.9999) {
        end = double_bond_end(c, p_atom, q_atom, *n_atom, -offset, true);
      }
      lines = {{p, q}, {start, end}};
      if (has_label(state, p_atom)) {
        AtomLabel& label = *state.labels[p_atom];
        const Point before = label.position;
        // The lines lie at 0 and `offset` from the bond, so half an offset centres the label
        // between them. The shift adds to the stored position: a second call for the same bond
        // would move the label again.
        label.position = add(label.position, times(n, offset / 2.0));
        trace_label_shift(p_atom, before, label.position);
      }
    }
  } else {
    const Point n = times(unit_normal(sub(p, q)), offset / 2.0);
    // The lines start at twice the bond's length so that they reach past Q and can be cut back by
    // its other bonds. For P (0, 0), Q (1, 0), a bond from Q to (1.5, 0.87) and offset 0.2, the
    // line at y = 0.1 ends near x = 1.06.
    const Point along = times(sub(q, p), 2.0);
    Segment first{add(p, n), add(add(p, n), along)};
    Segment second{sub(p, n), add(sub(p, n), along)};
    for (const model::Bond& bond : bonds) {
      std::uint64_t other;
      if (bond.begin.value == q_atom) {
        other = bond.end.value;
      } else if (bond.end.value == q_atom) {
        other = bond.begin.value;
      } else {
        continue;
      }
      const Point reach = sub(c[other], q);
      for (Segment* line : {&first, &second}) {
        // A cut shortens the line before the next bond is tested, so the crossing nearest P
        // remains. The bond P-Q itself is parallel to both lines and cuts neither.
        if (auto hit = meeting_point(line->start, sub(line->end, line->start), q, reach)) {
          line->end = *hit;
        }
      }
    }
    lines = {first, second};
  }
  if (exchanged) {
    std::swap(lines.first.start, lines.first.end);
    std::swap(lines.second.start, lines.second.end);
  }
  return lines;
}

Segment side_double_bond_line(const DrawingState& state, std::span<const model::Bond> bonds,
                              std::uint32_t a, std::uint32_t b, double offset) {
  const std::vector<Point>& c = state.atom_coords;
  const std::size_t da = atom_degree(state, bonds, a);
  const std::size_t db = atom_degree(state, bonds, b);
  const bool a_free = !has_label(state, a);
  const bool b_free = !has_label(state, b);
  const Segment plain{c[a], c[b]};
  if (da < 2 || db < 2) return plain;
  const std::optional<std::uint32_t> na = nth_other_neighbour(bonds, a, b, 0, &state);
  std::optional<std::uint32_t> nb = nth_other_neighbour(bonds, b, a, 0, &state);
  if (!na || !nb) return plain;
  // True for a trans arrangement: (-0.5, 0.87) at A and (0.5, -0.87) at B give about -1. The two
  // first neighbours then name different sides, and one end has to be chosen anew.
  const bool opposite = dot(sub(c[*nb], c[b]), sub(c[*na], c[a])) < 0.0;
  Point end_a = double_bond_end(c, *na, a, b, offset, a_free);
  Point end_b;
  if (da == 2 && db == 2) {
    if (opposite) {
      // With no other substituent at B to follow, its end is set square to the bond on the side of
      // A's neighbour and is not cut.
      Point m = unit_normal(sub(c[b], c[a]));
      if (dot(m, sub(c[*na], c[a])) < 0.0) m = times(m, -1.0);
      end_b = add(c[b], times(m, offset));
    } else {
      end_b = double_bond_end(c, *nb, b, a, offset, b_free);
    }
  } else if (db >= 3) {
    if (opposite) {
      if (auto other = off_axis_neighbour(bonds, c, b, a, &state)) nb = other;
    }
    end_b = double_bond_end(c, *nb, b, a, offset, b_free);
  } else {
    if (opposite) {
      if (auto other = off_axis_neighbour(bonds, c, a, b, &state)) {
        end_a = double_bond_end(c, *other, a, b, offset, a_free);
      }
    }
    end_b = double_bond_end(c, *nb, b, a, offset, b_free);
  }
  return {end_a, end_b};
}

void make_double_bond_lines(DrawingState& state, std::span<const model::Atom> atoms,
                            std::span<const model::Bond> bonds, const core::RingInfo* rings,
                            std::size_t bond_index) {
  const model::Bond& bond = bonds[bond_index];
  const auto b = static_cast<std::uint32_t>(bond.begin.value);
  const auto e = static_cast<std::uint32_t>(bond.end.value);
  const DrawColour cb = element_colour(atoms[b].atomic_number);
  const DrawColour ce = element_colour(atoms[e].atomic_number);
  const auto [s, t] = adjust_bond_ends_for_labels(state, b, e);
  const Point saved_b = state.atom_coords[b];
  const Point saved_e = state.atom_coords[e];
  // The helpers take positions from the state, so the adjusted ends stand in for the atoms until
  // both are restored below.
  state.atom_coords[b] = s;
  state.atom_coords[e] = t;
  const double offset = state.mean_bond_length * state.multiple_bond_offset;
  const std::size_t db = atom_degree(state, bonds, b);
  const std::size_t de = atom_degree(state, bonds, e);

  Segment first{s, t};
  Segment second;
  bool paired = false;
  if (straight_through_atom(bonds, state.atom_coords, b, &state) ||
      straight_through_atom(bonds, state.atom_coords, e, &state) || (db == 1 && de == 1)) {
    std::tie(first, second) = centred_pair(s, t, offset);
  } else if (db == 1 || de == 1) {
    std::tie(first, second) = terminal_double_bond_lines(state, bonds, b, e, offset);
  } else if (rings != nullptr && rings->initialized && bond.id.value < rings->bond_members.size() &&
             !rings->bond_members[bond.id.value].empty()) {
    paired = true;
    if (auto inside = ring_line(state, bonds, *rings, bond, offset)) {
      second = *inside;
    } else {
      second = side_double_bond_line(state, bonds, b, e, offset);
    }
  } else {
    paired = true;
    if (!has_label(state, b) || !has_label(state, e)) {
      second = side_double_bond_line(state, bonds, b, e, offset);
    } else {
      // Neither atom is terminal here, but E has a label, so this call returns the centred pair.
      std::tie(first, second) = terminal_double_bond_lines(state, bonds, b, e, offset);
    }
  }
  if (paired) {
    // Lines that are not parallel have their starts exchanged; a crossed
    // double bond exchanges them (again) so its lines cross.
    if (std::abs(1.0 - abs_cos(sub(first.end, first.start), sub(second.end, second.start))) >=
        1e-4) {
      // If the second line runs from (0, 0.2) to (1, -0.2) across a first line from (0, 0) to (1,
      // 0), the exchange gives (0, 0.2)-(1, 0) and (0, 0)-(1, -0.2), which are parallel.
      std::swap(first.start, second.start);
    }
    if (bond.direction == model::BondDirection::EitherDouble ||
        bond.stereo == model::BondStereo::Any) {
      std::swap(first.start, second.start);
    }
  }
  state.atom_coords[b] = saved_b;
  state.atom_coords[e] = saved_e;

  const std::uint64_t id = bond.id.value;
  new_bond_line_with_metadata(state, first.start, first.end, cb, ce, b, e, id, {});
  if (bond.order == model::BondOrder::Aromatic) {
    constexpr double kDash[] = {6.0, 4.0};
    new_bond_line_with_metadata(state, second.start, second.end, cb, ce, b, e, id, kDash);
    return;
  }
  const auto squared = [](const Segment& line) {
    const Point d = sub(line.end, line.start);
    return dot(d, d);
  };
  // A first line of 1.5 and a second of 1.3 change colour 0.75 from the terminal atom; halving the
  // second by itself would put its change at 0.65 and the two would not line up.
  if ((db == 1 || de == 1) && !(cb == ce) && std::abs(squared(first) - squared(second)) > 0.01) {
    // The shorter line changes colour where the full one does.
    const double half = std::sqrt(squared(first)) / 2.0;
    const Point direction = unit_vector(sub(second.end, second.start));
    const Point split = db == 1 ? add(second.start, times(direction, half))
                                : sub(second.end, times(direction, half));
    new_bond_line_with_metadata(state, second.start, split, cb, cb, b, e, id, {});
    new_bond_line_with_metadata(state, split, second.end, ce, ce, b, e, id, {});
    return;
  }
  new_bond_line_with_metadata(state, second.start, second.end, cb, ce, b, e, id, {});
}

}  // namespace tarvex::draw
