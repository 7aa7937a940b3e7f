/*
 * Fills dense row-major n x n matrices, either with path lengths over bonds or with straight-line
 * distances in one conformer. The topological matrix starts from direct bond weights, is relaxed
 * in place over all atom triples, and gets its atom weights on the diagonal last. The relaxation
 * also returns a predecessor matrix, from which a path can be read backwards; the distance matrix
 * itself does not use it. Sizes are checked before any matrix is allocated.
 */
#include "core/graph/distance_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tarvex::core {

namespace {

using errors::MatrixError;

// The weight of an atom with atomic number 0, for which 6 / Z has no finite value.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The entry count of a square matrix, or nothing when it cannot be stored.
std::optional<std::size_t> square_size(std::uint64_t dimension) {
  // Dividing first detects overflow before the product could wrap. Zero skips the test, which
  // avoids a division by zero and gives an empty matrix the valid size 0.
  if (dimension != 0 && dimension > std::numeric_limits<std::uint64_t>::max() / dimension) {
    return std::nullopt;
  }
  const std::uint64_t count = dimension * dimension;
  // A count that fits 64 bits may still exceed what a vector of doubles can hold.
  if (count > std::vector<double>().max_size()) return std::nullopt;
  return static_cast<std::size_t>(count);
}

// The divisor of a bond's weight; nothing for the orders a distance cannot
// use.
std::optional<double> order_value(model::BondOrder order) {
  using model::BondOrder;
  switch (order) {
    case BondOrder::Unspecified:
    case BondOrder::Ionic:
    case BondOrder::Hydrogen:
    case BondOrder::Zero:
      // A divisor of 0 is a value, not a refusal: the caller's 1 / 0 makes the bond infinitely
      // long, so it offers no shortcut.
      return 0.0;
    case BondOrder::Single:
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      return 1.0;
    case BondOrder::Double:
      return 2.0;
    case BondOrder::Triple:
      return 3.0;
    case BondOrder::Quadruple:
      return 4.0;
    case BondOrder::Quintuple:
      return 5.0;
    case BondOrder::Hextuple:
      return 6.0;
    case BondOrder::OneAndHalf:
    case BondOrder::Aromatic:
      // Gives the weight 2/3, the same as a bond flagged aromatic.
      return 1.5;
    case BondOrder::TwoAndHalf:
      return 2.5;
    case BondOrder::ThreeAndHalf:
      return 3.5;
    case BondOrder::FourAndHalf:
      return 4.5;
    case BondOrder::FiveAndHalf:
      return 5.5;
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other:
      // These orders end in no value, which the caller turns into an error for the whole matrix.
      break;
  }
  return std::nullopt;
}

double atom_weight(std::uint8_t atomic_number) {
  // Scaled to carbon: carbon weighs 6/6 = 1, oxygen 6/8 = 0.75.
  return atomic_number == 0 ? kInfinity : 6.0 / static_cast<double>(atomic_number);
}

// The relaxation over every row, updating in place. With a diagonal that
// is not negative, row k and column k cannot change during pass k, so this
// equals relaxing from a copy of the previous pass.
void relax_all_in_place(std::size_t n, std::span<double> d, std::span<std::int32_t> pred) {
  // The intermediate atom k has to be the outermost loop: after pass k, each entry is the shortest
  // length using only atoms 0 to k as intermediates.
  for (std::size_t k = 0; k < n; ++k) {
    const double* row_k = d.data() + k * n;
    const std::int32_t* pred_k = pred.data() + k * n;
    for (std::size_t i = 0; i < n; ++i) {
      double* row_i = d.data() + i * n;
      std::int32_t* pred_i = pred.data() + i * n;
      const double d_ik = row_i[k];
      for (std::size_t j = 0; j < n; ++j) {
        const double candidate = d_ik + row_k[j];
        // The strict comparison keeps the path found first when two are equally long, so ties
        // depend on the order of the passes.
        if (candidate < row_i[j]) {
          row_i[j] = candidate;
          // The new path ends with the stretch from k to j, so its last step comes from row k. In
          // the chain 0-1-2, pass k = 1 sets the predecessor of 2 from 0 to that of 2 from 1,
          // which is 1.
          pred_i[j] = pred_k[j];
        }
      }
    }
  }
}

// The general relaxation over the listed rows, each pass reading what the
// previous pass left.
void relax_listed(std::size_t n, std::span<double> d, std::span<std::int32_t> pred,
                  std::span<const std::size_t> order) {
  // Writes go to these copies while the pass reads the originals, so no entry of a pass sees a
  // value changed in the same pass.
  std::vector<double> next_d(d.begin(), d.end());
  std::vector<std::int32_t> next_pred(pred.begin(), pred.end());
  for (const std::size_t k : order) {
    for (const std::size_t i : order) {
      for (const std::size_t j : order) {
        const double candidate = d[i * n + k] + d[k * n + j];
        if (candidate < d[i * n + j]) {
          next_d[i * n + j] = candidate;
          next_pred[i * n + j] = pred[k * n + j];
        }
      }
    }
    // Both copies agree with the originals again after this, which the next pass relies on.
    // Entries of unlisted rows are carried along unchanged.
    std::copy(next_d.begin(), next_d.end(), d.begin());
    std::copy(next_pred.begin(), next_pred.end(), pred.begin());
  }
}

}  // namespace

// Relaxes the caller's matrix in place and returns the predecessors. Rows absent from the order
// serve neither as ends nor as intermediates, so their distances stay as given.
std::expected<std::vector<std::int32_t>, MatrixError> floyd_warshall_with_predecessors(
    std::uint64_t dimension, std::span<double> distances, std::span<const std::uint64_t> order) {
  const auto size = square_size(dimension);
  // A span whose length is not the square of the dimension gets the same error as an overflowing
  // dimension.
  if (!size || distances.size() != *size) {
    return std::unexpected(MatrixError::MatrixDimensionOverflow{dimension});
  }
  const auto n = static_cast<std::size_t>(dimension);
  std::vector<std::size_t> rows;
  rows.reserve(order.size());
  for (const std::uint64_t row : order) {
    // Out-of-range rows are dropped silently; repeats and the given order are kept.
    if (row < dimension) rows.push_back(static_cast<std::size_t>(row));
  }

  // -1 stands for no predecessor and remains on the diagonal at the start and wherever no path is
  // found.
  std::vector<std::int32_t> pred(*size, -1);
  constexpr auto kMaxPredecessor = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  for (const std::size_t i : rows) {
    const auto predecessor = static_cast<std::int32_t>(std::min(i, kMaxPredecessor));
    for (const std::size_t j : rows) {
      // A direct connection from i to j has i itself as the atom before j.
      if (i != j && distances[i * n + j] != kUnreachableDistance) pred[i * n + j] = predecessor;
    }
  }

  // The fast loop runs passes in ascending order, so only the exact sequence 0 to n - 1 qualifies.
  // A permutation such as {1, 0} could break ties differently and takes the general loop.
  bool every_row = rows.size() == n;
  for (std::size_t i = 0; every_row && i < n; ++i) every_row = rows[i] == i;
  bool diagonal_not_negative = true;
  // A negative diagonal entry could shorten row k during its own pass, which the in-place loop
  // rules out. A NaN fails this test as well.
  for (const std::size_t k : rows) diagonal_not_negative &= distances[k * n + k] >= 0.0;
  if (every_row && diagonal_not_negative) {
    relax_all_in_place(n, distances, pred);
  } else {
    relax_listed(n, distances, pred, rows);
  }
  return pred;
}

// Follows row `from` of the matrix backwards from `to`. The matrix must hold dimension x dimension
// entries, as its length is not checked.
std::vector<std::uint64_t> path_from_predecessors(std::span<const std::int32_t> predecessors,
                                                  std::uint64_t dimension, std::uint64_t from,
                                                  std::uint64_t to) {
  std::vector<std::uint64_t> path;
  if (from >= dimension || to >= dimension) return path;
  std::uint64_t current = to;
  path.push_back(current);
  // A path visits each atom at most once; the bound guards a corrupt matrix.
  while (current != from && path.size() <= dimension) {
    const std::int32_t previous = predecessors[static_cast<std::size_t>(from * dimension + current)];
    // The walk ends early where no predecessor exists, so an unreachable target yields just {to}.
    // A complete path is recognised by its first atom being `from`.
    if (previous < 0) break;
    current = static_cast<std::uint64_t>(previous);
    path.push_back(current);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::expected<DenseMatrix, MatrixError> topological_distance_matrix(
    const model::TopologyBlock& topology, const DistanceMatrixParams& params) {
  const std::uint64_t n = topology.atoms.size();
  const auto size = square_size(n);
  if (!size) return std::unexpected(MatrixError::MatrixDimensionOverflow{n});
  DenseMatrix matrix{std::vector<double>(*size, kUnreachableDistance), n};
  std::vector<double>& d = matrix.values;
  // An atom is at distance 0 from itself; this also meets the condition for the in-place
  // relaxation.
  for (std::uint64_t i = 0; i < n; ++i) d[static_cast<std::size_t>(i * n + i)] = 0.0;

  for (const model::Bond& bond : topology.bonds) {
    double weight = 1.0;
    if (params.use_bond_order) {
      // The aromatic flag is tested before the order, so a flagged double bond weighs 2/3 and not
      // 1/2.
      if (bond.is_aromatic) {
        weight = 2.0 / 3.0;
      } else {
        const auto value = order_value(bond.order);
        if (!value) return std::unexpected(MatrixError::UnsupportedBondOrder{bond.id, bond.order});
        // Higher orders make shorter steps: a double bond counts 1/2, a triple bond 1/3.
        weight = 1.0 / *value;
      }
    }
    const std::uint64_t a = bond.begin.value;
    const std::uint64_t b = bond.end.value;
    // Written in both directions because a path may cross a bond either way, dative bonds
    // included.
    d[static_cast<std::size_t>(a * n + b)] = weight;
    d[static_cast<std::size_t>(b * n + a)] = weight;
  }

  // The plain ascending order selects the in-place relaxation.
  std::vector<std::uint64_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  if (auto relaxed = floyd_warshall_with_predecessors(n, d, order); !relaxed) {
    return std::unexpected(std::move(relaxed.error()));
  }
  // Has to follow the relaxation, which would treat the diagonal as a path length: a triple-bonded
  // carbon's weight of 1 would be replaced by the round trip 1/3 + 1/3.
  if (params.use_atom_weights) {
    for (std::uint64_t i = 0; i < n; ++i) {
      d[static_cast<std::size_t>(i * n + i)] = atom_weight(topology.atoms[i].atomic_number);
    }
  }
  return matrix;
}

std::expected<DenseMatrix, MatrixError> conformer_distance_matrix(
    std::span<const model::Atom> atoms, std::span<const model::Conformer3D> conformers,
    const DistanceMatrix3dParams& params) {
  const model::Conformer3D* chosen = nullptr;
  if (params.conformer_id) {
    for (const model::Conformer3D& conformer : conformers) {
      // The first conformer with the requested id wins. An id that is not found is an error even
      // if other conformers exist; there is no fallback to the first.
      if (conformer.id == *params.conformer_id) {
        chosen = &conformer;
        break;
      }
    }
    if (chosen == nullptr) return std::unexpected(MatrixError::ConformerNotFound{*params.conformer_id});
  } else {
    if (conformers.empty()) return std::unexpected(MatrixError::No3dConformer{});
    chosen = &conformers.front();
  }
  const std::uint64_t n = atoms.size();
  const auto size = square_size(n);
  if (!size) return std::unexpected(MatrixError::MatrixDimensionOverflow{n});
  // The loops below index the coordinates by atom, so a conformer with fewer or more rows than
  // atoms is refused here.
  if (chosen->coordinates.size() != n) {
    return std::unexpected(MatrixError::InvalidCoordinates{model::CoordinateBlockError(
        model::CoordinateBlockError::RowCount{"3D", chosen->id, chosen->coordinates.size(), n})});
  }

  DenseMatrix matrix{std::vector<double>(*size, 0.0), n};
  std::vector<double>& d = matrix.values;
  const auto& rows = chosen->coordinates;
  const auto count = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < count; ++i) {
    // Atom weights affect only the diagonal; the distances between atoms stay plain lengths.
    d[i * count + i] = params.use_atom_weights ? atom_weight(atoms[i].atomic_number) : 0.0;
    // Each pair is computed once and mirrored, which keeps the matrix exactly symmetric. Points
    // (0, 0, 0) and (1, 2, 2) give sqrt(1 + 4 + 4) = 3 in both places.
    for (std::size_t j = i + 1; j < count; ++j) {
      const double dx = rows[i][0] - rows[j][0];
      const double dy = rows[i][1] - rows[j][1];
      const double dz = rows[i][2] - rows[j][2];
      const double distance = std::sqrt((dx * dx + dy * dy) + dz * dz);
      d[i * count + j] = distance;
      d[j * count + i] = distance;
    }
  }
  return matrix;
}

}  // namespace tarvex::core
