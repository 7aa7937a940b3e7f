// The depiction rank and the pending neighbours of a fragment.
//
// One signed 32-bit key per atom orders both the growth of a fragment (which
// attach point next) and the placement around an atom (which pending
// neighbour first): heavy atoms before hydrogens, light elements before heavy
// ones, less substituted atoms first, then the atom index. A stored
// "_CIPRank" replaces the whole key; a stored "_ChiralAtomRank" replaces the
// atom index as the last criterion.
//
//   key = (element term + degree) * n + base      (wrapping 32-bit arithmetic)
//   element term = 100000 for hydrogen, else 100 * atomic number
//   base = n - "_ChiralAtomRank", else the atom index
//
// Keys sort ascending, ties by atom index. A fragment's pending lists and
// attach points are refreshed with these keys after every change of its
// atoms.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "depict/embedded_fragment.hpp"
#include "errors/property_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::depict {

// Why a rank could not be computed. Converted into the layout's error at the
// layout boundary (`to_depict_error`).
struct RankError {
  enum class Kind : std::uint8_t {
    AtomCountTooLarge,
    AtomOutOfRange,
    InvalidRankProperty,
    TooFewGeometryNeighbours,
  };
  Kind kind = Kind::AtomOutOfRange;
  std::uint64_t atom = 0;
  // The atom count, or the neighbour count of TooFewGeometryNeighbours.
  std::uint64_t count = 0;
  std::string_view key;
  std::optional<errors::PropertyU32ReadError> source;
};

DepictError to_depict_error(const RankError& error);

// The number of neighbours of an atom (0 without an adjacency row).
std::uint64_t atom_degree(const model::TopologyBlock& topology, std::uint64_t atom);

// The element-and-degree term of the key: 100000 for hydrogen, else 100 times
// the atomic number, plus the degree.
std::int32_t element_degree_rank(const model::TopologyBlock& topology, std::uint64_t atom);

// Keys of one topology, each computed on first use and kept; failures are
// not kept, so they repeat on every request.
class RankCache {
 public:
  explicit RankCache(const model::TopologyBlock& topology);
  std::expected<std::int32_t, RankError> key(std::uint64_t atom);

 private:
  const model::TopologyBlock* topology_;
  std::vector<std::int32_t> keys_;
  std::vector<bool> known_;
};

// The key of one atom, computed afresh.
std::expected<std::int32_t, RankError> depiction_rank_key(const model::TopologyBlock& topology,
                                                          std::uint64_t atom);

// The atoms sorted by depiction order (duplicates stay); the first atom that
// cannot be ranked, in input order, fails.
std::expected<std::vector<std::uint64_t>, RankError> rank_atoms_for_depiction(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
    RankCache* cache = nullptr);

// Recomputes the atom's pending neighbours and makes it an attach point when
// it has any. A centre of four or more neighbours with three or more to
// place gets them in an order that alternates around it.
std::expected<void, DepictError> update_pending_neighbours(EmbeddedFragment& fragment,
                                                           std::uint64_t atom);

// Recomputes every atom's pending neighbours and the attach points, these in
// depiction order.
std::expected<void, DepictError> rebuild_attach_points(EmbeddedFragment& fragment);

}  // namespace tarvex::depict
