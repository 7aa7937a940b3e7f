// Aligning 3D conformers and molecules, and the RMSD between them.
//
// Every operation reads molecules (`AlignMolecule`: a topology with its
// coordinates) and returns numbers and transforms; none changes coordinates.
//   - `select_3d_conformer`: a negative id takes the first 3D conformer,
//     another id the first conformer with that stored id; the conformer must
//     have one row per atom.
//   - `align_atom_map` superposes the probe rows named by an atom map onto
//     the reference rows (core/geometry) and reports the RMSD, always
//     sqrt(weighted sum of squared residuals / number of mapped atoms).
//   - `align_molecule_to_reference` aligns under the caller's map or, without
//     one, under the first substructure match of the probe in the reference;
//     when the two carry one graph (two conformers of a molecule) and the
//     search would meet the identity first, that map is taken without a
//     search.
//   - `symmetrize_terminal_groups` loosens a query graph so that the two
//     terminal O or N of a conjugated group (carboxylate, nitro, amidine)
//     may swap: their charges are dropped and their bonds to the centre
//     accept single or double.
//   - `best_alignment_to_reference`, `coordinate_rmsd` and
//     `all_conformer_best_rmsds` enumerate every atom map a substructure
//     search of the probe in the reference yields (up to `max_matches`, the
//     hydrogens optionally left out) and keep the smallest RMSD: with a rigid
//     fit, in the stored frame, and for every pair of conformers of one
//     molecule. The fitted evaluations run on `num_threads` worker threads
//     started and joined within the call; a tie keeps the result examined
//     first. The maps are enumerated once per call (for all conformer pairs
//     alike) and evaluated block by block as the search finds them, keeping
//     only the best so far: memory does not grow with their number. With
//     the hydrogens left out, the search assigns only the atoms that count
//     (and any hydrogen out of the ordinary: charged, labelled, or not held
//     by one single bond), and each map comes once where a search over
//     every atom would repeat it for every permutation of equivalent
//     hydrogens; `max_matches` counts these maps. When the probe and the reference have as many atoms and bonds,
//     the search refuses candidates of another symmetry class, which changes
//     no map and no order. The conformer pairs are shared out in blocks of
//     consecutive pairs that workers take as they finish one; the results
//     come in pair order, a failure as that of the first failing pair.
//     A Ctrl-C ends the map search (whose handler is in place once it runs
//     for long) or the pairs' evaluation (the all-conformer call holds an
//     `InterruptScope`) and fails the call with `Interrupted`.
// Errors are `AlignmentError` values (align_errors.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "align/align_errors.hpp"
#include "core/geometry/geometry.hpp"
#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::align {

using errors::AlignmentError;
using core::AlignmentTransform;
using core::Point3D;
// One stored coordinate row of a conformer.
using CoordinateRow = std::array<double, 3>;

// (probe atom, reference atom) pairs; their order is the order of the
// points and of the weights.
using AlignmentAtomMap = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// One molecule, borrowed for the call. Ring information, when the molecule
// holds it, lets ring-dependent query features match; it is never computed.
struct AlignMolecule {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const core::RingInfo* ring_info = nullptr;
};

struct AlignmentParameters {
  std::int32_t probe_conformer_id = -1;  // negative: the first 3D conformer
  std::int32_t reference_conformer_id = -1;
  std::optional<AlignmentAtomMap> atom_map;
  std::optional<std::vector<double>> weights;  // one per pair of the map
  bool reflect = false;
  std::uint32_t max_iterations = 50;
  friend bool operator==(const AlignmentParameters&, const AlignmentParameters&) = default;
};

struct BestAlignmentParameters {
  std::int32_t probe_conformer_id = -1;
  std::int32_t reference_conformer_id = -1;
  std::optional<std::vector<AlignmentAtomMap>> atom_maps;
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  std::uint32_t max_iterations = 50;
  std::uint32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  std::int32_t num_threads = 1;
  friend bool operator==(const BestAlignmentParameters&, const BestAlignmentParameters&) = default;
};

struct CoordinateRmsdParameters {
  std::int32_t probe_conformer_id = -1;
  std::int32_t reference_conformer_id = -1;
  std::optional<std::vector<AlignmentAtomMap>> atom_maps;
  std::optional<std::vector<double>> weights;
  std::uint32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  friend bool operator==(const CoordinateRmsdParameters&, const CoordinateRmsdParameters&) = default;
};

struct AllConformerRmsdParameters {
  std::optional<std::vector<AlignmentAtomMap>> atom_maps;
  std::optional<std::vector<double>> weights;
  std::uint32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  std::int32_t num_threads = 1;
  friend bool operator==(const AllConformerRmsdParameters&, const AllConformerRmsdParameters&) = default;
};

struct AlignmentResult {
  double rmsd = 0.0;
  AlignmentTransform transform = core::identity_transform();  // moves the probe onto the reference
  AlignmentAtomMap atom_map;                                   // the map used
};

struct ConformerRmsd {
  std::uint64_t probe_conformer_id = 0;
  std::uint64_t reference_conformer_id = 0;
  double rmsd = 0.0;
};

struct SelectedConformer {
  std::uint64_t id = 0;
  std::span<const CoordinateRow> rows;
};

struct AtomMapFit {
  double msd = 0.0;  // ssr / number of mapped atoms
  double rmsd = 0.0;
  AlignmentTransform transform = core::identity_transform();
};

std::expected<SelectedConformer, AlignmentError> select_3d_conformer(const AlignMolecule& molecule,
                                                                     std::int32_t conformer_id);

std::expected<AtomMapFit, AlignmentError> align_atom_map(std::span<const CoordinateRow> probe,
                                                         std::span<const CoordinateRow> reference,
                                                         const AlignmentAtomMap& map,
                                                         const std::optional<std::vector<double>>& weights,
                                                         bool reflect, std::uint32_t max_iterations);

std::expected<AlignmentResult, AlignmentError> align_molecule_to_reference(
    const AlignMolecule& probe, const AlignMolecule& reference, const AlignmentParameters& params);

// A query in which every atom and bond of the molecule stands for itself
// (element, charge, isotope and bond order as the matcher compares them).
std::expected<model::QueryGraph, AlignmentError> query_graph_from_molecule(
    const model::TopologyBlock& topology);

std::expected<model::QueryGraph, AlignmentError> symmetrize_terminal_groups(
    model::QueryGraph query, const AlignMolecule& molecule);

// The caller's maps when there are any; otherwise one map per substructure
// match of the probe in the reference (every symmetric one, up to
// `max_matches`), hydrogens of the probe left out when asked: then one map
// per assignment of the other atoms under which the probe's hydrogens fit
// onto the reference's (all the maps at once: the searches above take them
// block by block instead).
std::expected<std::vector<AlignmentAtomMap>, AlignmentError> enumerate_alignment_atom_maps(
    const AlignMolecule& probe, const AlignMolecule& reference,
    const std::optional<std::vector<AlignmentAtomMap>>& atom_maps, std::uint32_t max_matches,
    bool symmetrize, bool ignore_hydrogens);

std::expected<AlignmentResult, AlignmentError> best_alignment_over_maps(
    std::span<const CoordinateRow> probe, std::span<const CoordinateRow> reference,
    std::span<const AlignmentAtomMap> maps, const std::optional<std::vector<double>>& weights,
    bool reflect, std::uint32_t max_iterations, std::int32_t num_threads);

std::expected<AlignmentResult, AlignmentError> best_alignment_to_reference(
    const AlignMolecule& probe, const AlignMolecule& reference, const BestAlignmentParameters& params);

std::expected<double, AlignmentError> coordinate_rmsd(const AlignMolecule& probe,
                                                      const AlignMolecule& reference,
                                                      const CoordinateRmsdParameters& params);

// Pairs (i, j) of the 3D conformers in stored order, i = 1 .. n-1 and
// j = 0 .. i-1: (1,0), (2,0), (2,1), (3,0), ...
std::expected<std::vector<ConformerRmsd>, AlignmentError> all_conformer_best_rmsds(
    const AlignMolecule& molecule, const AllConformerRmsdParameters& params);

}  // namespace tarvex::align
