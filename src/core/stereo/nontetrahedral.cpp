/*
 * Turns a set of directions into a geometry and permutation number in two stages. Classification
 * first pairs up opposite vectors by dot product, storing for each one its partner's index plus
 * one, with 0 for none. The number of vectors and of pairs then picks the geometry. For
 * square-planar results the pairing alone gives the number; for the others it selects a table row,
 * and the sign of one triple product decides between the row's two numbers. Indices follow the
 * caller's neighbour order, so reordering the input can change the number.
 */
#include "core/stereo/nontetrahedral.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace tarvex::core {

namespace {

// As an angle this is about 154 degrees, so a trans pair may be bent by some 25 degrees and still
// count.
constexpr double kOppositeCosine = -0.9;
// 100 degrees: between the 90 degrees of an octahedron and the 120 of a
// trigonal bipyramid's equator.
constexpr double kEquatorialAngle = 1.7453292519943295;

// Equals the cosine only for unit vectors, which the opposite test relies on; the angle function
// divides by the lengths itself.
double ligand_dot(const LigandDirection& a, const LigandDirection& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// di . (dj x dk)
double triple(std::span<const LigandDirection> d, std::size_t i, std::size_t j, std::size_t k) {
  // Swapping two indices flips the sign, so the index order in a table row matters as much as
  // which vectors it names.
  const LigandDirection& b = d[j];
  const LigandDirection& c = d[k];
  const LigandDirection cross{b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2],
                              b[0] * c[1] - b[1] * c[0]};
  return ligand_dot(d[i], cross);
}

// Zero counts as non-negative, so a flat triple still yields the first number.
std::uint32_t by_sign(double t, std::uint32_t non_negative, std::uint32_t negative) {
  return t >= 0.0 ? non_negative : negative;
}

struct Triple {
  std::size_t i, j, k;
};

// One row of the one-pair tables: the triple to test and the two numbers.
struct SignRow {
  Triple t;
  std::uint32_t first;
  std::uint32_t second;
};

std::uint32_t apply_row(std::span<const LigandDirection> d, const SignRow& row) {
  return by_sign(triple(d, row.t.i, row.t.j, row.t.k), row.first, row.second);
}

// Four vectors, one opposite pair: a see-saw (trigonal bipyramid missing an
// equatorial ligand) or an octahedron missing two cis ligands.
NontetrahedralClass one_pair_of_four(std::span<const LigandDirection> d,
                                     std::span<const std::uint8_t> p) {
  struct Row {
    std::size_t u1, u2;  // the unpaired vectors
    SignRow tbp;
    SignRow oct;
  };
  // The tests run through the possible pairs in order, so the last branch can only mean that
  // vectors 2 and 3 are opposite.
  Row row;
  if (p[0] == 4) {
    row = {1, 2, {{0, 1, 2}, 3, 4}, {{0, 1, 2}, 6, 17}};
  } else if (p[0] == 3) {
    row = {1, 3, {{0, 1, 3}, 5, 6}, {{0, 1, 3}, 19, 23}};
  } else if (p[0] == 2) {
    row = {2, 3, {{0, 2, 3}, 7, 8}, {{0, 2, 3}, 25, 29}};
  } else if (p[1] == 3) {
    row = {0, 3, {{1, 0, 3}, 13, 14}, {{0, 1, 3}, 10, 8}};
  } else if (p[1] == 4) {
    row = {0, 2, {{1, 0, 2}, 10, 12}, {{0, 1, 3}, 1, 2}};
  } else {
    row = {0, 1, {{0, 1, 3}, 16, 19}, {{0, 1, 3}, 4, 14}};
  }
  // The pairing is the same for both shapes; only the angle between the unpaired vectors separates
  // them. Near 90 degrees they are cis octahedral ligands, near 120 equatorial ones.
  if (ligand_vector_angle(d[row.u1], d[row.u2]) < kEquatorialAngle) {
    return {model::ChiralTag::Octahedral, apply_row(d, row.oct)};
  }
  return {model::ChiralTag::TrigonalBipyramidal, apply_row(d, row.tbp)};
}

// Five vectors, one opposite pair (the axis of a trigonal bipyramid).
std::uint32_t one_pair_of_five(std::span<const LigandDirection> d,
                               std::span<const std::uint8_t> p) {
  SignRow row;
  if (p[0] == 2) {
    row = {{0, 2, 3}, 7, 8};
  } else if (p[0] == 3) {
    row = {{0, 1, 3}, 5, 6};
  } else if (p[0] == 4) {
    row = {{0, 1, 2}, 3, 4};
  } else if (p[0] == 5) {
    // With vector 0 at +z, 1 at +x and 2 at (-0.5, 0.87, 0), the product is 0.87 and the number 1;
    // the mirror image gives 2.
    row = {{0, 1, 2}, 1, 2};
  } else if (p[1] == 5) {
    row = {{1, 0, 2}, 9, 11};
  } else if (p[1] == 4) {
    row = {{1, 0, 2}, 10, 12};
  } else if (p[1] == 3) {
    row = {{1, 0, 3}, 13, 14};
  } else if (p[2] == 5) {
    row = {{0, 1, 2}, 15, 20};
  } else if (p[2] == 4) {
    row = {{0, 1, 2}, 16, 19};
  } else {
    row = {{0, 1, 3}, 17, 18};
  }
  return apply_row(d, row);
}

}  // namespace

double ligand_vector_angle(const LigandDirection& a, const LigandDirection& b) {
  const double c = ligand_dot(a, b) / std::sqrt(ligand_dot(a, a) * ligand_dot(b, b));
  // Rounding can push the quotient just past 1 in size, where acos would return NaN.
  if (c <= -1.0) return std::numbers::pi;
  if (c >= 1.0) return 0.0;
  return std::acos(c);
}

std::uint32_t octahedral_permutation(std::span<const std::uint8_t> p,
                                     std::span<const LigandDirection> d) {
  // Each row takes one vector from each of the three axes, which keeps the product well away from
  // zero.
  SignRow row;
  switch (p[0]) {
    case 2:
      if (p[2] == 4)
        row = {{0, 3, 4}, 28, 27};
      else if (p[2] == 5)
        row = {{0, 2, 3}, 25, 30};
      else
        row = {{0, 2, 3}, 26, 29};
      break;
    case 3:
      if (p[1] == 4)
        row = {{0, 3, 4}, 22, 21};
      else if (p[1] == 5)
        row = {{0, 1, 3}, 19, 24};
      else
        row = {{0, 1, 3}, 20, 23};
      break;
    case 4:
      if (p[1] == 3)
        row = {{0, 2, 4}, 13, 12};
      else if (p[1] == 5)
        row = {{0, 1, 2}, 6, 18};
      else
        row = {{0, 1, 2}, 7, 17};
      break;
    case 5:
      if (p[1] == 3)
        row = {{0, 2, 3}, 11, 9};
      else if (p[1] == 4)
        row = {{0, 1, 2}, 3, 16};
      else
        row = {{0, 1, 2}, 5, 15};
      break;
    // Reached when vector 0 faces vector 5 or, among five vectors, has no partner. The inner else
    // branches likewise treat a missing partner as a sixth vector: {0,3,2,5,4} and {6,3,2,5,4,1}
    // both use the row giving 10 or 8.
    default:
      if (p[1] == 3)
        row = {{0, 2, 3}, 10, 8};
      else if (p[1] == 4)
        row = {{0, 1, 2}, 1, 2};
      else
        row = {{0, 1, 2}, 4, 14};
      break;
  }
  return apply_row(d, row);
}

std::optional<NontetrahedralClass> classify_nontetrahedral(std::span<const LigandDirection> d) {
  const std::size_t n = d.size();
  // The upper bound also keeps indices inside the six-entry partner array.
  if (n < 3 || n > 6) return std::nullopt;
  std::array<std::uint8_t, 6> partner{};
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (ligand_dot(d[i], d[j]) >= kOppositeCosine) continue;
      // A vector opposite two others fits none of the geometries.
      if (partner[i] != 0 || partner[j] != 0) return std::nullopt;
      partner[i] = static_cast<std::uint8_t>(j + 1);
      partner[j] = static_cast<std::uint8_t>(i + 1);
      ++pairs;
    }
  }
  const std::span<const std::uint8_t> p(partner.data(), n);
  using model::ChiralTag;
  if (pairs == 1 && n == 3) {
    // Vector 0 is the stem of the T here, so 1 and 2 are opposite.
    if (p[0] == 0) return NontetrahedralClass{ChiralTag::SquarePlanar, 3};
    if (p[0] == 2) return NontetrahedralClass{ChiralTag::SquarePlanar, 2};
    return NontetrahedralClass{ChiralTag::SquarePlanar, 1};
  }
  if (pairs == 1 && n == 4) return one_pair_of_four(d, p);
  if (pairs == 1 && n == 5) {
    return NontetrahedralClass{ChiralTag::TrigonalBipyramidal, one_pair_of_five(d, p)};
  }
  if (pairs == 2 && n == 4) {
    if (p[0] == 2) return NontetrahedralClass{ChiralTag::SquarePlanar, 2};
    if (p[0] == 3) return NontetrahedralClass{ChiralTag::SquarePlanar, 1};
    if (p[0] == 4) return NontetrahedralClass{ChiralTag::SquarePlanar, 3};
    return std::nullopt;
  }
  if ((pairs == 2 && n == 5) || (pairs == 3 && n == 6)) {
    return NontetrahedralClass{ChiralTag::Octahedral, octahedral_permutation(p, d)};
  }
  // Ends here when no pair was found, or when the pairs are too few for the count, such as six
  // vectors with two pairs.
  return std::nullopt;
}

}  // namespace tarvex::core
