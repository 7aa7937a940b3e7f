/*
 * Walks the bonds in index order and tries to turn wedges and hashes into tetrahedral tags for the
 * atoms they start at. tag_from_wedge builds vectors to the neighbours, puts the wedge first and
 * reads the tag from the sign of a volume, while `factor` remembers whether the reordering was
 * odd. A handled flag per atom lets the first wedge that decides a centre stand against later
 * wedges. Row counts are checked before positions are read, and atropisomers are perceived last,
 * on the updated topology.
 */
#include "core/stereo/chirality_wedges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/stereo/atropisomer_legacy_steps.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {

namespace {

using errors::StereoStateError;
using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;
using Vec3 = std::array<double, 3>;

constexpr double kNear = 0.001;        // squared distance of coincident points
constexpr double kCollinear = 0.01;    // squared cross product of parallel vectors
constexpr double kFlat = 1e-4;         // |z| of a neighbour in the plane
constexpr double kDecisive = 0.00174;  // smallest volume that decides a tag
constexpr double kLifted = 0.1;        // height of a wedged neighbour per bond length

double wedge_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 wedge_cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The z component of the cross product of the drawing-plane projections.
double cross2(const Vec3& a, const Vec3& b) { return a[0] * b[1] - a[1] * b[0]; }

double squared(const Vec3& v) { return wedge_dot(v, v); }

// Indexes the rows without a bounds check and dereferences the conformer, so has_coordinates and
// the row count test in chiral_tags_from_bond_dirs must come first.
Vec3 wedge_position(const AtropisomerCoordinates& coordinates, std::uint64_t atom) {
  if (coordinates.kind == AtropisomerCoordinateKind::TwoD) {
    const auto& row = coordinates.conformer_2d->coordinates[atom];
    return {row[0], row[1], 0.0};
  }
  return coordinates.conformer_3d->coordinates[atom];
}

StereoStateError invalid_state(std::string text) {
  return StereoStateError::InvalidState{std::move(text)};
}

// The tag one wedge or hash gives its centre; nothing when the drawing does
// not decide it.
std::expected<std::optional<ChiralTag>, StereoStateError> tag_from_wedge(
    const model::TopologyBlock& topology, const AtropisomerCoordinates& coordinates,
    std::uint64_t processed) {
  const model::Bond& wedge = topology.bonds[processed];
  const std::uint64_t centre = wedge.begin.value;
  auto entries_span = model::adjacency_neighbors(topology.adjacency, centre);
  if (entries_span.empty() || entries_span.size() > 4) return std::nullopt;
  // At most four neighbours: held on the stack, as this runs once per wedge.
  std::array<model::AdjacencyEntry, 4> entry_rows{};
  const std::span<model::AdjacencyEntry> entries(entry_rows.data(), entries_span.size());
  std::copy(entries_span.begin(), entries_span.end(), entries.begin());
  // Bond index order is the order the tag refers to; the parity kept in `factor` is counted from
  // here.
  std::sort(entries.begin(), entries.end(),
            [](const auto& x, const auto& y) { return x.bond < y.bond; });

  const Vec3 c_raw = wedge_position(coordinates, centre);
  const Vec3 c{c_raw[0], c_raw[1], 0.0};
  const Vec3 far = wedge_position(coordinates, wedge.end.value);
  double bond_length = std::sqrt(squared({far[0] - c[0], far[1] - c[1], far[2] - c[2]}));
  // A wedge drawn with zero length still needs a height, or its vector would be zero and could not
  // be normalized.
  if (bond_length == 0.0) bond_length = 1.0;

  std::array<Vec3, 4> v{};
  std::size_t count = 0;
  std::size_t processed_position = 0;
  bool all_single = true;
  for (const model::AdjacencyEntry& entry : entries) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    const Vec3 p = wedge_position(coordinates, entry.neighbor.value);
    // Neighbours reached through a wedge or hash from the centre leave the
    // plane: up for a wedge, down for a hash.
    double z = 0.0;
    const bool marked =
        bond.direction == BondDirection::BeginWedge || bond.direction == BondDirection::BeginDash;
    // The processed bond's length sets the height for every marked neighbour. With length 1.5 the
    // wedge rises 0.15, which is 0.0995 once its vector is normalized. A wedge that starts at the
    // neighbour stays flat here.
    if (entry.bond.value == processed || (bond.begin.value == centre && marked)) {
      z = bond.direction == BondDirection::BeginWedge ? kLifted * bond_length
                                                      : -kLifted * bond_length;
    }
    Vec3 d{p[0] - c[0], p[1] - c[1], z};
    // The processed bond is exempt, as a short wedge may fall below the limit and still give a
    // direction. The others are at least about 0.03 long after this test, so the error below can
    // only concern the processed bond.
    if (entry.bond.value != processed && squared(d) < kNear) return std::nullopt;
    const double length = std::sqrt(squared(d));
    if (length < 1e-16) {
      return std::unexpected(invalid_state("cannot normalize zero-length vector from atom " +
                                           std::to_string(centre) + " to atom " +
                                           std::to_string(entry.neighbor.value)));
    }
    if (entry.bond.value == processed) processed_position = count;
    v[count++] = {d[0] / length, d[1] / length, d[2] / length};
    if (bond.order != BondOrder::Single) all_single = false;
  }

  const std::size_t n = count;
  if (n != 3 && n != 4) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const Vec3 diff{v[i][0] - v[j][0], v[i][1] - v[j][1], v[i][2] - v[j][2]};
      // Two neighbours in the same direction have no defined order around the centre.
      if (squared(diff) < kNear) return std::nullopt;
    }
  }
  // Only P and S keep their stereo next to a multiple bond (sulfoxides,
  // phosphine oxides); a carbon there is not a centre.
  const std::uint8_t element = topology.atoms[centre].atomic_number;
  if (!all_single && element != 15 && element != 16) return std::nullopt;

  std::array<std::size_t, 4> order{0, 1, 2, 3};
  // Sign of the permutation from bond order to `order`: each exchange of two neighbours must flip
  // it, or the tag comes out inverted.
  double factor = 1.0;
  if (processed_position != 0) {
    std::swap(order[0], order[processed_position]);
    factor = -factor;
  }
  const auto at = [&](std::size_t position) -> Vec3& { return v[order[position]]; };

  if (n == 3) {
    if (three_neighbor_swap(at(0), at(1), at(2))) {
      std::swap(order[1], order[2]);
      // The exchange also negates cross2(at(1), at(2)), so factor * value stays the same whichever
      // way the two neighbours stand.
      factor = -factor;
    }
  } else {
    if (squared(wedge_cross(at(1), at(2))) < kCollinear && squared(wedge_cross(at(1), at(0))) > kCollinear) {
      // Writes through to `v`, so this vector is no longer of unit length. Its x and y stay, so
      // the plane cross products do not change, but the dot products in the sort key and below do.
      at(1)[2] = -at(0)[2];
    }
    const Vec3 reference = at(0);
    std::array<std::size_t, 3> rest{order[1], order[2], order[3]};
    const std::array<std::size_t, 3> before = rest;
    std::sort(rest.begin(), rest.end(), [&](std::size_t x, std::size_t y) {
      const auto kx = clockwise_order_key(reference, v[x], x);
      const auto ky = clockwise_order_key(reference, v[y], y);
      if (std::get<0>(kx) != std::get<0>(ky)) return std::get<0>(kx) < std::get<0>(ky);
      // strong_order is a total order on doubles, signed zeros and NaN included, which keeps the
      // comparison valid for std::sort.
      const auto weak = std::strong_order(std::get<1>(kx), std::get<1>(ky));
      if (weak != 0) return weak < 0;
      return std::get<2>(kx) < std::get<2>(ky);
    });
    int moved = 0;
    for (std::size_t k = 0; k < 3; ++k) moved += rest[k] != before[k] ? 1 : 0;
    // Of three items, two out of place means one exchange, which is odd. Three out of place is a
    // rotation, as from 1, 2, 3 to 2, 3, 1, which is even and leaves the sign alone.
    if (moved == 2) factor = -factor;
    order[1] = rest[0];
    order[2] = rest[1];
    order[3] = rest[2];
  }

  // Opposed wedges on (nearly) collinear bonds cancel out, except where one
  // of two opposite neighbours of a four-neighbour centre can be laid flat.
  static constexpr std::array<std::pair<std::size_t, std::size_t>, 6> kPairs{
      {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
  for (const auto& [i, j] : kPairs) {
    if (j >= n) continue;
    Vec3& vi = at(i);
    Vec3& vj = at(j);
    if (vi[2] * vj[2] < -kNear && squared(wedge_cross(vi, vj)) < kCollinear) {
      // Only pairs adjacent in the clockwise cycle may be flattened: (0, 1), (1, 2), (2, 3) and
      // (0, 3). The new height is written into `v`, so later pairs in this loop see it. Opposed
      // pairs (0, 2) and (1, 3) leave the centre undecided.
      if (n == 4 && std::abs(wedge_dot(vi, vj) + 1.0) < kNear && (j == i + 1 || (i == 0 && j == 3))) {
        vj[2] = 0.0;
      } else {
        return std::nullopt;
      }
    }
  }

  if (n == 3) {
    const Vec3& v0 = at(0);
    const Vec3& v1 = at(1);
    const Vec3& v2 = at(2);
    const Vec3* flat = nullptr;
    const Vec3* other = nullptr;
    if (v1[2] * v0[2] < -kFlat && std::abs(v2[2]) < kFlat) {
      flat = &v2;
      other = &v1;
    } else if (std::abs(v1[2]) < kFlat && v2[2] * v0[2] < -kFlat) {
      flat = &v1;
      other = &v2;
    }
    // Gives up when the wedge and the oppositely lifted neighbour lie on different sides of the
    // flat bond's line. With the flat bond at (0, -1) and the others at (0.866, 0.5) and (-0.866,
    // 0.5), the product is about -0.74.
    if (flat != nullptr && cross2(*flat, *other) * cross2(*flat, v0) < -kFlat) return std::nullopt;
  }

  const Vec3& v0 = at(0);
  const Vec3& v1 = at(1);
  const Vec3& v2 = at(2);
  const double d = cross2(v1, v2);
  double value = 0.0;
  if (n == 3) {
    // Below this limit |d| is under 0.0176 and the two others are nearly in line, so v0[2] * d
    // would vanish. Giving both the height opposite to the wedge restores a volume: for a T
    // drawing with the wedge as its stem, its size is about 0.198.
    if (d * d < 0.00031) {
      const Vec3 l1{v1[0], v1[1], -v0[2]};
      const Vec3 l2{v2[0], v2[1], -v0[2]};
      value = wedge_dot(v0, wedge_cross(l1, l2));
    } else {
      value = v0[2] * d;
    }
  } else {
    Vec3& v3 = at(3);
    if (d * d < kCollinear && std::abs(v3[2]) < kFlat) v3[2] = -v0[2];
    // Two candidate volumes, from the pairs (v1, v2) and (v1, v3). Using `s` in place of `p`
    // exchanges v2 and v3, which is why `factor` flips in the first two branches.
    const double p = v0[2] * d;
    const double s = v0[2] * cross2(v1, v3);
    if (std::abs(p) < kNear) {
      if (std::abs(s) < kNear) return std::nullopt;
      factor = -factor;
      value = s;
    } else if (p * s > 0.0 && wedge_dot(v1, v3) > wedge_dot(v1, v2) && std::abs(s) > kDecisive) {
      factor = -factor;
      value = s;
    } else if (std::abs(p) < kDecisive && std::abs(s) > kDecisive) {
      // Keeps the sign of `p` and takes the size of `s`: with p = 0.0012 and s = -0.05 the flip
      // makes the result 0.05 times the old factor.
      if (p * s < 0.0) factor = -factor;
      value = s;
    } else {
      value = p;
    }
  }
  // Example in bond order: wedge at the top, then lower right and lower left. The two others are
  // exchanged, so factor is -1, d is 0.866 and value 0.0995 * 0.866 = 0.086; the result -0.086
  // gives TetrahedralCw.
  const double result = factor * value;
  if (result > kDecisive) return ChiralTag::TetrahedralCcw;
  if (result < -kDecisive) return ChiralTag::TetrahedralCw;
  return std::nullopt;
}

std::expected<void, StereoStateError> perceive_and_apply_atropisomers(
    model::TopologyBlock& topology, const AtropisomerCoordinates& coordinates, bool reperceive) {
  auto plan = perceive_atropisomers(topology, coordinates, reperceive);
  if (!plan) return std::unexpected(StereoStateError::Atropisomer{std::move(plan.error())});
  if (auto applied = apply_atropisomer_perception(topology, *plan); !applied) {
    return std::unexpected(StereoStateError::Atropisomer{std::move(applied.error())});
  }
  return {};
}

// The kind alone is not enough: a kind whose conformer is not set counts as having no coordinates.
bool has_coordinates(const AtropisomerCoordinates& coordinates) {
  return (coordinates.kind == AtropisomerCoordinateKind::TwoD && coordinates.conformer_2d) ||
         (coordinates.kind == AtropisomerCoordinateKind::ThreeD && coordinates.conformer_3d);
}

}  // namespace

// Ascending keys sweep clockwise from `r`. For r = (1, 0) the neighbour (0, -1) gets (-1, 0), (-1,
// 0) gets (1, -1) and (0, 1) gets (1, 0), so they sort in that order. The index settles exact
// ties.
std::tuple<int, double, std::uint64_t> clockwise_order_key(const Vec3& r, const Vec3& v,
                                                           std::uint64_t index) {
  const int s = cross2(r, v) < -kNear ? -1 : 1;
  return {s, s * wedge_dot(r, v), index};
}

// Expects unit vectors, as the limit of 0.999 on |c1| and |c2| stands for nearly parallel ones.
// Heights count too: a flat neighbour straight across from a wedge of height 0.0995 has 0.995 and
// goes on to the later tests.
bool three_neighbor_swap(const Vec3& v0, const Vec3& v1, const Vec3& v2) {
  const double a = cross2(v0, v1);
  const double b = cross2(v0, v2);
  const double c1 = wedge_dot(v1, v0);
  const double c2 = wedge_dot(v2, v0);
  if (std::abs(c1) - 1.0 > -kNear) return b < 0.0;
  if (std::abs(c2) - 1.0 > -kNear && a < 0.0) return true;
  if (a * b < -kNear) return a < b;
  if (c1 * c2 < -kNear) return c1 < c2;
  return std::abs(c1) > std::abs(c2);
}

std::expected<model::TopologyBlock, StereoStateError> chiral_tags_from_bond_dirs(
    model::TopologyBlock topology, const AtropisomerCoordinates& coordinates,
    bool replace_existing_tags) {
  if (!has_coordinates(coordinates)) {
    if (auto ok = perceive_and_apply_atropisomers(topology, AtropisomerCoordinates::none(),
                                                  replace_existing_tags);
        !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    return topology;
  }
  const bool two_d = coordinates.kind == AtropisomerCoordinateKind::TwoD;
  const std::uint64_t rows = two_d ? coordinates.conformer_2d->coordinates.size()
                                   : coordinates.conformer_3d->coordinates.size();
  const std::uint64_t id = two_d ? coordinates.conformer_2d->id : coordinates.conformer_3d->id;
  const std::uint64_t atom_count = topology.atoms.size();
  if (rows != atom_count) {
    return std::unexpected(invalid_state(
        std::string(two_d ? "2D" : "3D") + " conformer " + std::to_string(id) + " has " +
        std::to_string(rows) + " coordinate rows, expected " + std::to_string(atom_count)));
  }

  // Set once a wedge has decided a centre. An undecided wedge leaves it false, so a later one at
  // the same atom gets its turn.
  std::vector<bool> handled(atom_count, false);
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    const std::uint64_t centre = bond.begin.value;
    model::Atom& atom = topology.atoms[centre];
    if (bond.direction == BondDirection::Unknown) {
      // A wavy bond leaves its centre open, whatever a wedge said before.
      if (replace_existing_tags || handled[centre]) {
        atom.body.chiral_tag = ChiralTag::Unspecified;
        handled[centre] = true;
      }
      continue;
    }
    if (bond.direction != BondDirection::BeginWedge && bond.direction != BondDirection::BeginDash) {
      continue;
    }
    if (handled[centre]) continue;
    if (!replace_existing_tags && atom.body.chiral_tag != ChiralTag::Unspecified) continue;

    auto& cache = atom.body.source_valence_facts;
    // A negative valence counts as not yet computed. It has to be filled in before the hydrogen
    // test below, which compares implicit_valence with 1.
    if (cache.explicit_valence < 0 || (!atom.body.no_implicit && cache.implicit_valence < 0)) {
      auto valence =
          calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency, atom.id, false);
      if (!valence) return std::unexpected(StereoStateError::Valence{std::move(valence.error())});
      cache = {valence->explicit_valence, valence->implicit_hydrogens};
    }

    auto tag = tag_from_wedge(topology, coordinates, b);
    if (!tag) return std::unexpected(std::move(tag.error()));
    // An undecided drawing also clears an old tag when tags are being replaced.
    atom.body.chiral_tag = tag->value_or(ChiralTag::Unspecified);
    if (tag->has_value()) handled[centre] = true;

    // The hydrogen of a three-neighbour centre becomes a stored one, so that
    // it keeps its place among the ligands of the tag.
    if (model::adjacency_neighbors(topology.adjacency, centre).size() == 3 &&
        atom.body.explicit_hydrogens == 0 && !atom.body.no_implicit &&
        atom.body.source_valence_facts.implicit_valence == 1) {
      // The count is set before the valence is computed again, so that the calculation sees it and
      // the stored facts match the new split. It also keeps a second wedge at this centre from
      // repeating the step, which runs even when no tag was decided.
      atom.body.explicit_hydrogens = 1;
      auto valence =
          calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency, atom.id, true);
      if (!valence) return std::unexpected(StereoStateError::Valence{std::move(valence.error())});
      atom.body.source_valence_facts = {valence->explicit_valence, valence->implicit_hydrogens};
    }
  }

  if (auto ok = perceive_and_apply_atropisomers(topology, coordinates, replace_existing_tags);
      !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return topology;
}

}  // namespace tarvex::core
