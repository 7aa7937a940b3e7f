/*
 * Works out where each added hydrogen goes in every conformer, from the positions of the atoms
 * already around its parent. place_added_hydrogens checks the rows, then takes the conformers one
 * after another through a working list of triples. For each row place_hydrogen counts the parent's
 * active neighbours, the hydrogen itself included, and passes the work to the case for two, three
 * or four of them. The result is stored in the working list before the next row is read, so the
 * order of the additions shapes the outcome. Degenerate geometry either falls back to a fixed
 * position or comes back as an error naming the row and conformer.
 */
#include "core/hydrogens/hydrogens_placement.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "core/elements/periodic_table.hpp"

namespace tarvex::core {

namespace {

using errors::HydrogenError;
using model::ChiralTag;
using model::Hybridization;

// Limit for plain lengths, and far tighter than kShort, which is compared with a squared length:
// 1e-4 there means a length of 0.01.
constexpr double kEps = std::numeric_limits<double>::epsilon();
// Squared length below which a vector counts as zero.
constexpr double kShort = 1e-4;
// The complement of the tetrahedral angle, 180 - 109.47 degrees.
constexpr double kSp3Turn = 1.2309632681390805;
// Out-of-plane tilt of an sp3 hydrogen beside two neighbours.
constexpr double kSp3OutOfPlane = 0.9553146927253563;

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
bool is_short(const Vec3& a) { return dot(a, a) < kShort; }

// The unit vector, none when shorter than epsilon (or not finite).
std::optional<Vec3> normalized(const Vec3& a) {
  const double len = length(a);
  // Written as a negated >= because a NaN length fails every comparison and so takes this exit
  // too.
  if (!(len >= kEps)) return std::nullopt;
  return scale(a, 1.0 / len);
}

// Carries what an error must name through the geometry code, so that each case only has to supply
// the reason.
struct PlacementFrame {
  std::uint64_t row;
  std::string_view dimension;
  std::uint64_t conformer;

  [[nodiscard]] HydrogenError fail(std::string_view reason) const {
    return HydrogenError::CoordinatePlacement{row, conformer, dimension, reason};
  }
};

// The flat rules use a bond length of 1.0. The 3D rules add the rb0 values of hydrogen and the
// parent, with the table indexed by atomic number; a parent beyond the table adds 0, which leaves
// hydrogen's value alone.
double bond_length(std::uint8_t parent_element, bool rules_3d) {
  if (!rules_3d) return 1.0;
  const auto& rows = periodic_table().rows;
  const double hydrogen = rows[1].rb0;
  const double parent = parent_element < rows.size() ? rows[parent_element].rb0 : 0.0;
  return hydrogen + parent;
}

// Uses the same bond limit as active_neighbors, so a neighbour found there is looked up under the
// same condition here.
std::optional<model::BondId> active_bond_between(const model::TopologyBlock& topology,
                                                 std::uint64_t atom, std::uint64_t other,
                                                 std::uint64_t bond_limit) {
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (entry.bond.value <= bond_limit && entry.neighbor.value == other) return entry.bond;
  }
  return std::nullopt;
}

// Handles a parent with one neighbour besides the hydrogen. The hybridization read is the
// parent's, and any value other than Sp3 or Sp2 leaves the hydrogen straight on from the
// neighbour.
std::expected<Vec3, HydrogenError> place_two(const model::TopologyBlock& topology,
                                             const HydrogenAddition& addition,
                                             const PlacementFrame& frame, bool rules_3d,
                                             std::span<const Vec3> positions, double bond) {
  const Vec3& p = positions[addition.parent];
  auto neighbor = first_active_neighbor_other_than(topology, addition.parent, addition.hydrogen,
                                                   addition.bond, frame.row);
  if (!neighbor) return std::unexpected(std::move(neighbor.error()));
  const Vec3 v = sub(positions[*neighbor], p);
  // A neighbour within 0.01 of the parent gives no usable direction: the hydrogen is put on the
  // parent, and the division by the length below is never reached with zero.
  if (is_short(v)) return p;
  // Points from the neighbour through the parent. Turning it by an angle t leaves 180 - t degrees
  // between hydrogen and neighbour: with the neighbour at (-1,0,0) and the parent at the origin, d
  // is (1,0,0), and the 60 degree Sp2 turn about z gives (0.5, 0.87, 0), which is 120 degrees from
  // the neighbour.
  Vec3 d = scale(v, -1.0 / length(v));
  const Hybridization hybridization = topology.atoms[addition.parent].body.hybridization;
  if (hybridization == Hybridization::Sp3) {
    // The z axis keeps a flat drawing flat. In 3D, d may itself run along z, where a turn about z
    // would change nothing, so an axis perpendicular to d is used.
    Vec3 axis{0.0, 0.0, 1.0};
    if (rules_3d) {
      auto perpendicular = perpendicular_axis(d);
      if (!perpendicular) return std::unexpected(frame.fail("SP3 perpendicular axis is zero"));
      axis = *perpendicular;
    }
    auto turned = rotate_about_axis(d, kSp3Turn, axis);
    if (!turned) return std::unexpected(frame.fail("SP3 rotation axis is zero"));
    return add(p, scale(*turned, bond));
  }
  if (hybridization == Hybridization::Sp2) {
    Vec3 axis{0.0, 0.0, 1.0};
    if (rules_3d) {
      auto perpendicular = perpendicular_axis(d);
      if (!perpendicular) {
        return std::unexpected(frame.fail("SP2 default perpendicular axis is zero"));
      }
      axis = *perpendicular;
    }
    // Keep the hydrogen in the plane of a conjugated neighbour's substituents.
    if (active_neighbors(topology, *neighbor, addition.bond).size() >= 2) {
      // A count of two or more includes the parent, so the neighbour has at least one further atom
      // to take the plane from.
      auto bond_id = active_bond_between(topology, addition.parent, *neighbor, addition.bond);
      if (!bond_id) {
        return std::unexpected(HydrogenError::InvalidAdditionPlan{
            frame.row, "active parent-neighbor bond is missing"});
      }
      const model::Bond& joining = topology.bonds[bond_id->index()];
      if (joining.is_aromatic || joining.order == model::BondOrder::Double ||
          joining.is_conjugated) {
        auto far = first_active_neighbor_other_than(topology, *neighbor, addition.parent,
                                                    addition.bond, frame.row);
        if (!far) return std::unexpected(std::move(far.error()));
        auto w = normalized(sub(positions[*far], positions[*neighbor]));
        if (!w) return std::unexpected(frame.fail("SP2 neighboring direction is zero"));
        // Turning d about w x d moves it further away from w, so the hydrogen ends up on the
        // opposite side of the joining bond from the far atom. When w and d are nearly parallel
        // the product is short and defines no plane, and the default axis stays.
        const Vec3 c = cross(*w, d);
        if (!is_short(c)) axis = c;
      }
    }
    auto turned = rotate_about_axis(d, std::numbers::pi / 3.0, axis);
    if (!turned) return std::unexpected(frame.fail("SP2 rotation axis is zero"));
    return add(p, scale(*turned, bond));
  }
  return add(p, scale(d, bond));
}

// Handles two neighbours besides the hydrogen. Both unit vectors point from a neighbour to the
// parent, so their sum is the bisector leading away from both.
std::expected<Vec3, HydrogenError> place_three(const model::TopologyBlock& topology,
                                               const HydrogenAddition& addition,
                                               const std::vector<std::uint64_t>& others,
                                               const PlacementFrame& frame, bool rules_3d,
                                               std::span<const Vec3> positions, double bond) {
  const Vec3& p = positions[addition.parent];
  const Vec3 e1_raw = sub(p, positions[others[0]]);
  const Vec3 e2_raw = sub(p, positions[others[1]]);
  if (is_short(e1_raw) || is_short(e2_raw)) return p;
  auto e1 = normalized(e1_raw);
  if (!e1) return std::unexpected(frame.fail("degree-three first neighbor vector is not finite"));
  auto e2 = normalized(e2_raw);
  if (!e2) return std::unexpected(frame.fail("degree-three second neighbor vector is not finite"));
  const Vec3 sum = add(*e1, *e2);
  // The neighbours lie on opposite sides of the parent and the bisector vanishes, so the hydrogen
  // keeps the position it already has in the list.
  if (is_short(sum)) return positions[addition.hydrogen];
  auto d = normalized(sum);
  if (!d) return std::unexpected(frame.fail("degree-three direction is not finite"));
  if (rules_3d && topology.atoms[addition.parent].body.hybridization == Hybridization::Sp3) {
    // This axis lies in the plane of the neighbours, at right angles to the bisector, so the turn
    // lifts d out of that plane by about 54.7 degrees, to the side opposite e1 x e2. Swapping the
    // two neighbours in the adjacency would therefore put the hydrogen on the other side.
    auto axis = normalized(cross(cross(*e1, *e2), *d));
    if (!axis) return std::unexpected(frame.fail("degree-three SP3 rotation axis is zero"));
    auto turned = rotate_about_axis(*d, kSp3OutOfPlane, *axis);
    if (!turned) return std::unexpected(frame.fail("degree-three SP3 rotation axis is zero"));
    d = *turned;
  }
  return add(p, scale(*d, bond));
}

// Handles three neighbours besides the hydrogen. The order of `others` matters: it settles ties in
// the flat rules and the sign of the products in the 3D rules.
std::expected<Vec3, HydrogenError> place_four(const model::TopologyBlock& topology,
                                              const HydrogenAddition& addition,
                                              const std::vector<std::uint64_t>& others,
                                              const PlacementFrame& frame, bool rules_3d,
                                              std::span<const Vec3> positions, double bond) {
  const Vec3& p = positions[addition.parent];
  std::array<Vec3, 3> e;
  for (std::size_t i = 0; i < 3; ++i) {
    e[i] = sub(p, positions[others[i]]);
    if (is_short(e[i])) return p;
  }
  for (auto& vector : e) {
    auto unit = normalized(vector);
    if (!unit) return std::unexpected(frame.fail("degree-four neighbor vector is not finite"));
    vector = *unit;
  }
  Vec3 d;
  if (!rules_3d) {
    const auto a12 = vector_angle(e[0], e[1]);
    if (!a12) return std::unexpected(frame.fail("degree-four angle 1-2 is not finite"));
    const auto a13 = vector_angle(e[0], e[2]);
    if (!a13) return std::unexpected(frame.fail("degree-four angle 1-3 is not finite"));
    const auto a23 = vector_angle(e[1], e[2]);
    if (!a23) return std::unexpected(frame.fail("degree-four angle 2-3 is not finite"));
    // Bisect the widest gap: the neighbour whose two angles sum least sits
    // between the other two.
    const double s1 = *a12 + *a13;
    const double s2 = *a12 + *a23;
    const double s3 = *a13 + *a23;
    // Each sum belongs to one neighbour, and a tie goes to the earlier one. With neighbours at 0,
    // 100 and 200 degrees the angles are 100, 160 and 100, so the sums are 260, 200 and 260 and
    // the second neighbour is the middle one. The outer two are then bisected and the result
    // turned away from it, to 280 degrees, the centre of the open gap.
    if (!(s2 < s1 || s3 < s1)) {
      d = bisect_toward(e[0], e[1], e[2]);
    } else if (s2 <= s1 && s2 <= s3) {
      d = bisect_toward(e[1], e[0], e[2]);
    } else {
      d = bisect_toward(e[2], e[0], e[1]);
    }
  } else {
    const Vec3 c = cross(e[0], e[1]);
    // The triple product of three unit vectors is 0 when they are coplanar and about 0.77 in size
    // for ideal tetrahedral directions. Near 0 their plain sum would lie in or close to their own
    // plane, and for an even trigonal arrangement it would vanish.
    if (std::abs(dot(e[2], c)) < 0.1) {
      // Three nearly coplanar neighbours: go out of their plane, on the side
      // the recorded chirality asks for.
      d = c;
      // The first product is short when two neighbours are in line with the parent, so the other
      // pairs are tried. If all three are short, the neighbours lie along one line, no plane
      // exists, and the hydrogen keeps its present position.
      if (is_short(d)) d = cross(e[2], e[0]);
      if (is_short(d)) d = cross(e[1], e[2]);
      if (is_short(d)) return positions[addition.hydrogen];
      const model::AtomProperties& parent = topology.atoms[addition.parent].body;
      // The chiral tag is consulted only when the parent carries this property; otherwise d stays
      // on the side the cross product gave. The sign of the volume depends on the neighbour order,
      // and a volume of exactly 0 changes nothing.
      if (parent.props.contains("_CIPCode")) {
        const double volume = dot(cross(sub(e[0], e[2]), sub(e[1], e[2])), sub(d, e[2]));
        if ((volume < 0 && parent.chiral_tag == ChiralTag::TetrahedralCcw) ||
            (volume > 0 && parent.chiral_tag == ChiralTag::TetrahedralCw)) {
          d = scale(d, -1.0);
        }
      }
    } else {
      d = add(add(e[0], e[1]), e[2]);
    }
  }
  // None of the branches above returns a unit vector, so the length is divided out here while
  // scaling to the bond length.
  const double len = length(d);
  if (!(len >= kEps) || !std::isfinite(len)) {
    return std::unexpected(frame.fail("degree-four direction is zero or not finite"));
  }
  return add(p, scale(d, bond / len));
}

}  // namespace

// The topology already holds the atoms and bonds of all the additions, and the limit hides those
// whose turn has not come. This relies on the additions being listed in rising bond order; a
// hydrogen let in too early would be read at a position not yet worked out.
std::vector<std::uint64_t> active_neighbors(const model::TopologyBlock& topology,
                                            std::uint64_t atom, std::uint64_t bond_limit) {
  std::vector<std::uint64_t> out;
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (entry.bond.value <= bond_limit) out.push_back(entry.neighbor.value);
  }
  return out;
}

// Follows the same adjacency order and bond limit as active_neighbors. The addition row is used
// only to label the error.
std::expected<std::uint64_t, HydrogenError> first_active_neighbor_other_than(
    const model::TopologyBlock& topology, std::uint64_t atom, std::uint64_t excluded,
    std::uint64_t bond_limit, std::uint64_t addition_row) {
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (entry.bond.value <= bond_limit && entry.neighbor.value != excluded) {
      return entry.neighbor.value;
    }
  }
  return std::unexpected(HydrogenError::InvalidAdditionPlan{
      addition_row, "source neighbor-not precondition has no matching active neighbor"});
}

// Rodrigues' rotation formula. The axis may have any length above epsilon, and the length of the
// vector is kept, so a unit direction can be scaled by the bond length afterwards.
std::optional<Vec3> rotate_about_axis(const Vec3& vector, double angle, const Vec3& axis) {
  auto k = normalized(axis);
  if (!k) return std::nullopt;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return add(add(scale(vector, c), scale(cross(*k, vector), s)),
             scale(*k, dot(*k, vector) * (1.0 - c)));
}

std::optional<double> vector_angle(const Vec3& a, const Vec3& b) {
  const double norms = length(a) * length(b);
  if (!std::isfinite(norms) || norms < kEps) return std::nullopt;
  const double cosine = dot(a, b) / norms;
  if (!std::isfinite(cosine)) return std::nullopt;
  // Rounding can push the cosine of parallel vectors slightly past 1 or -1, where acos would give
  // NaN.
  if (cosine <= -1.0) return std::numbers::pi;
  if (cosine >= 1.0) return 0.0;
  return std::acos(cosine);
}

// Swaps two nonzero components and negates one, so the dot product cancels: (1,2,3) gives
// (2,-1,0), and 2 - 2 + 0 = 0. A vector along a single axis takes another coordinate axis instead.
std::optional<Vec3> perpendicular_axis(const Vec3& v) {
  // A NaN component compares unequal to zero and so counts as nonzero.
  const bool x = v[0] != 0.0;
  const bool y = v[1] != 0.0;
  const bool z = v[2] != 0.0;
  Vec3 out;
  if (x && y) {
    out = {v[1], -v[0], 0.0};
  } else if (x && z) {
    out = {v[2], 0.0, -v[0]};
  } else if (x) {
    out = {0.0, 1.0, 0.0};
  } else if (y && z) {
    out = {0.0, v[2], -v[1]};
  } else if (y || z) {
    out = {1.0, 0.0, 0.0};
  } else {
    return std::nullopt;
  }
  return normalized(out);
}

Vec3 bisect_toward(const Vec3& reference, const Vec3& a, const Vec3& b) {
  Vec3 s = add(a, b);
  // The quarter turn is about z, so it suits vectors in the xy plane: for a = (1,0,0) and b =
  // (-1,0,0) the sum is zero and (0,1,0) is used. The result is not normalised.
  if (is_short(s)) s = {-a[1], a[0], a[2]};
  if (dot(s, reference) < 0) s = scale(s, -1.0);
  return s;
}

// The hydrogen's range is checked before its adjacency is read, and the bond's before its row is.
// The parent's range comes last, so an out-of-range parent is normally reported as a missing bond,
// unless the bond row names that same index.
std::expected<void, HydrogenError> validate_addition_row(const model::TopologyBlock& topology,
                                                         const HydrogenAddition& addition,
                                                         std::uint64_t addition_row) {
  auto fail = [&](std::string_view reason) {
    return std::unexpected(HydrogenError::InvalidAdditionPlan{addition_row, reason});
  };
  const std::uint64_t atom_count = topology.atoms.size();
  if (addition.hydrogen == addition.parent) return fail("degenerate atoms");
  if (addition.hydrogen >= atom_count) return fail("terminal atom index is out of range");
  if (model::adjacency_neighbors(topology.adjacency, addition.hydrogen).size() != 1) {
    return fail("bad atom degree");
  }
  if (addition.bond >= topology.bonds.size()) return fail("no bond between atoms");
  const model::Bond& bond = topology.bonds[addition.bond];
  const bool joins = (bond.begin.value == addition.hydrogen && bond.end.value == addition.parent) ||
                     (bond.end.value == addition.hydrogen && bond.begin.value == addition.parent);
  if (!joins) return fail("no bond between atoms");
  if (addition.parent >= atom_count) return fail("parent atom index is out of range");
  return {};
}

// Expects a row that validate_addition_row has accepted and one position per atom, since the
// indices are used here without further checks.
std::expected<Vec3, HydrogenError> place_hydrogen(const model::TopologyBlock& topology,
                                                  const HydrogenAddition& addition,
                                                  std::uint64_t addition_row,
                                                  std::string_view dimension,
                                                  std::uint64_t conformer_id, bool rules_3d,
                                                  std::span<const Vec3> positions) {
  const PlacementFrame frame{addition_row, dimension, conformer_id};
  const std::vector<std::uint64_t> neighbors =
      active_neighbors(topology, addition.parent, addition.bond);
  const double bond = bond_length(topology.atoms[addition.parent].atomic_number, rules_3d);
  const Vec3& p = positions[addition.parent];
  std::vector<std::uint64_t> others;
  for (const std::uint64_t neighbor : neighbors) {
    if (neighbor != addition.hydrogen) others.push_back(neighbor);
  }
  // The count includes the hydrogen, whose own bond is within the limit, so `others` holds one
  // entry fewer: case 3 reads two of them and case 4 three.
  switch (neighbors.size()) {
    case 1:
      // With no other neighbour the direction is arbitrary. The flat rules use x, because a step
      // along z would be lost when a 2D conformer is written back.
      return rules_3d ? add(p, Vec3{0.0, 0.0, bond}) : add(p, Vec3{bond, 0.0, 0.0});
    case 2:
      return place_two(topology, addition, frame, rules_3d, positions, bond);
    case 3:
      return place_three(topology, addition, others, frame, rules_3d, positions, bond);
    case 4:
      return place_four(topology, addition, others, frame, rules_3d, positions, bond);
    default:
      // With five or more neighbours the hydrogen gets the origin of the coordinates, not a point
      // relative to the parent.
      return Vec3{0.0, 0.0, 0.0};
  }
}

std::expected<void, HydrogenError> place_added_hydrogens(
    const model::TopologyBlock& topology, std::span<const HydrogenAddition> additions,
    model::CoordinateBlock& coordinates) {
  // Rows are checked before any placement of theirs; placements in different
  // conformers do not interact, so each conformer is placed in one sweep up to
  // the first invalid row, and the earliest failure (row first, then
  // conformer order) is the one reported.
  std::size_t valid_rows = additions.size();
  std::optional<HydrogenError> row_error;
  for (std::size_t k = 0; k < additions.size(); ++k) {
    if (auto checked = validate_addition_row(topology, additions[k], k); !checked) {
      valid_rows = k;
      row_error = std::move(checked.error());
      break;
    }
  }
  std::optional<std::pair<std::size_t, HydrogenError>> first_failure;
  auto sweep = [&](std::vector<Vec3>& positions, std::string_view dimension, std::uint64_t id,
                   bool rules_3d) -> std::size_t {
    // Once a conformer has failed at some row, later ones need only the rows before it. After a
    // failure at row 5 the next conformer covers rows 0 to 4, and a failure at row 2 there
    // replaces the earlier one. A failure at the same row cannot, so the first conformer keeps it.
    const std::size_t limit =
        first_failure ? std::min(first_failure->first, valid_rows) : valid_rows;
    for (std::size_t k = 0; k < limit; ++k) {
      auto placed = place_hydrogen(topology, additions[k], k, dimension, id, rules_3d, positions);
      if (!placed) {
        first_failure.emplace(k, std::move(placed.error()));
        return k;
      }
      // Must be stored before the next row: a second hydrogen on the same parent reads this
      // position as that of a neighbour.
      positions[additions[k].hydrogen] = *placed;
    }
    return limit;
  };
  std::vector<Vec3> positions;
  // Every conformer needs a row for each atom of the topology, the added hydrogens included,
  // because the working list is sized from the conformer and indexed by atom.
  for (auto& conformer : coordinates.conformers_2d) {
    positions.clear();
    for (const auto& row : conformer.coordinates) positions.push_back({row[0], row[1], 0.0});
    sweep(positions, "2D", conformer.id, false);
    for (std::size_t i = 0; i < conformer.coordinates.size(); ++i) {
      conformer.coordinates[i] = {positions[i][0], positions[i][1]};
    }
  }
  for (auto& conformer : coordinates.conformers_3d) {
    positions.assign(conformer.coordinates.begin(), conformer.coordinates.end());
    // A conformer stored as triples but not flagged `is_3d` gets the flat rules, with bond length
    // 1.0 and z as the default turning axis, while its errors still say "3D".
    sweep(positions, "3D", conformer.id, conformer.is_3d);
    for (std::size_t i = 0; i < conformer.coordinates.size(); ++i) {
      conformer.coordinates[i] = positions[i];
    }
  }
  // A placement failure always belongs to a row before the first invalid one, so it is reported
  // ahead of the row error.
  if (first_failure && first_failure->first < valid_rows) {
    return std::unexpected(std::move(first_failure->second));
  }
  if (row_error) return std::unexpected(std::move(*row_error));
  return {};
}

}  // namespace tarvex::core
