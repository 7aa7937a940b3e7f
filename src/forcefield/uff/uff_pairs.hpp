// The van der Waals pairs of a UFF force field as the geometry moves:
// every pair of atoms with parameters that are neither bonded nor share a
// bonded neighbour, within one fragment when interfragment interactions are
// ignored, closer than `vdw_threshold` times their van der Waals distance.
// The builder takes the pairs of that rule at the coordinates it is given;
// the list then follows the coordinates it is evaluated at (see
// forcefield/pair_search.hpp), each pair counting only while it is closer
// than its reach, so that an energy depends on the coordinates alone.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "forcefield/pair_search.hpp"
#include "forcefield/uff/uff_terms.hpp"
#include "model/topology.hpp"

namespace tarvex::forcefield {

// What the pairs of one molecule are made from, shared by every copy of its
// force field.
struct UffPairSource {
  std::uint32_t atoms = 0;
  bool ignore_interfragment = true;
  std::vector<std::uint64_t> fragment;  // per atom, when interfragment pairs are left out
  NearAtoms near;                       // the atoms bonded, or sharing a bonded neighbour
  std::vector<std::uint8_t> has_params;  // per atom
  std::vector<double> x1;                // per atom: van der Waals distance
  std::vector<double> D1;                // per atom: well depth
  double vdw_threshold = 10.0;
  std::uint64_t pair_count = 0;  // the pairs that can take a term at some geometry (uff_pair_count)
};

// How many pairs of the source's atoms can take a term at some geometry
// (a list without one has nothing to follow; a list that holds them all
// has nothing left to gain).
std::uint64_t uff_pair_count(const UffPairSource& source);

// The atoms bonded to each atom, or sharing a bonded neighbour with it, by
// the bond rows: two rows that share an atom relate their other two. A
// bond row naming an atom past the topology is `NeighborMatrixIndexOutOfRange`.
std::expected<NearAtoms, UffBuildError> uff_near_atoms(const model::TopologyBlock& topology);

// Replaces `pairs` by the pairs of `source` whose distance at `xyz` is below
// their reach plus `margin`, by first atom and then by second, each with its
// reach as its cut-off. Returns whether the list holds every pair the rule
// could ever take: no two atoms are farther apart than the shortest reach,
// or the list has all `source.pair_count` pairs.
bool uff_collect_pairs(const UffPairSource& source, std::span<const double> xyz, double margin,
                       std::vector<UffVdw>& pairs);

// The builder's list of van der Waals pairs, rebuilt from its source when
// the coordinates it is evaluated at have moved too far. The list it last
// replaced stays beside it (until a list holds every pair, which serves
// everywhere): a line search whose first trial lands far out and which then
// steps back near the point it started from takes that list back instead of
// building it again. Either list holds every pair within reach at the
// coordinates it serves, in the same order, so which one serves changes no
// energy or gradient.
class UffVdwPairs final : public UffTermList<UffVdw> {
 public:
  std::shared_ptr<const UffPairSource> source;
  PairListTracker tracker;
  std::vector<UffVdw> spare;
  PairListTracker spare_tracker;
  bool has_spare = false;

  void follow_geometry(std::span<const double> coordinates, std::uint32_t dimension) override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

}  // namespace tarvex::forcefield
