/*
 * Turns a molecule into atom-pair fingerprints by counting ids for the pairs of atoms that pass
 * the atom and distance filters. The four compute functions go through run_atom_pair_entry, which
 * prepares the molecule and checks the settings before a lambda specific to the result form runs.
 * That lambda calls atom_pair_id_counts, which gathers atom codes and a distance matrix, builds
 * the ids and counts them, and then converts the counts to its own form. The fold size handed down
 * decides between packed ids (0) and hashed ones. The two bit forms route the optional output
 * through one OutputSetup that serves both counting and conversion.
 */
#include "fingerprints/atom_pair.hpp"

#include <algorithm>
#include <cmath>

#include "core/graph/distance_matrix.hpp"
#include "fingerprints/atom_code.hpp"

namespace tarvex::fingerprints {

namespace {

using FVE = FingerprintValueError;

AtomPairError value_error(FingerprintValueError error) { return AtomPairError::Fingerprint{std::move(error)}; }

// Rounds down to whole units, so 3.99 in a conformer counts as 3. NaN is caught first because
// clamp would let it through, and converting NaN or an out-of-range double to an integer is
// undefined; negative values become 0.
std::uint32_t distance_of(double d) {
  if (std::isnan(d)) return 0;
  return static_cast<std::uint32_t>(std::clamp(std::floor(d), 0.0, 4294967295.0));
}

// The caller passes a < b. Ids are appended without a duplicate check, so an atom that meets the
// same id in several pairs lists it several times.
void record_atom_pair_output(std::uint32_t a, std::uint32_t b, FingerprintAdditionalOutput& out,
                             std::uint64_t id) {
  if (out.bit_info_map) (*out.bit_info_map)[id].emplace_back(a, b);
  if (out.atom_to_bits) {
    (*out.atom_to_bits)[a].push_back(id);
    (*out.atom_to_bits)[b].push_back(id);
  }
  if (out.atom_counts) {
    ++(*out.atom_counts)[a];
    ++(*out.atom_counts)[b];
  }
  if (out.atoms_per_bit) (*out.atoms_per_bit)[id].push_back({a, b});
}

// Bond counts between all atoms by a breadth-first search from each atom;
// atoms without a connecting path are 100000000 apart.
core::DenseMatrix bond_count_distances(const model::TopologyBlock& topology) {
  const std::size_t n = topology.atoms.size();
  core::DenseMatrix matrix;
  matrix.dimension = n;
  matrix.values.assign(n * n, core::kUnreachableDistance);
  // Each atom enters the queue at most once per source, because its row entry is set before it is
  // pushed, so n slots are enough.
  std::vector<std::uint32_t> queue(n);
  // Not reset between sources: a search reads the depth of queued atoms alone, and each of those
  // was written earlier in the same search.
  std::vector<std::uint32_t> depth(n);
  for (std::size_t source = 0; source < n; ++source) {
    double* row = matrix.values.data() + source * n;
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = static_cast<std::uint32_t>(source);
    depth[source] = 0;
    row[source] = 0.0;
    while (head < tail) {
      const std::uint32_t atom = queue[head++];
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::size_t next = entry.neighbor.value;
        // The unreachable marker doubles as the "not visited" flag, which is why the row needs no
        // separate visited list.
        if (row[next] != core::kUnreachableDistance) continue;
        depth[next] = depth[atom] + 1;
        row[next] = depth[next];
        queue[tail++] = static_cast<std::uint32_t>(next);
      }
    }
  }
  return matrix;
}

// An empty result means that no list was given, and callers test for that before indexing. A list
// that is given but empty yields n zeros instead: as from_atoms it rejects every pair, as
// ignore_atoms it rejects none. Indices of n or more are dropped silently.
std::vector<char> membership(const std::optional<std::vector<std::uint32_t>>& list, std::size_t n) {
  std::vector<char> flags;
  if (!list) return flags;
  flags.assign(n, 0);
  for (std::uint32_t a : *list) {
    if (a < n) flags[a] = 1;
  }
  return flags;
}

// The values are positional, and several share a type, so their order must follow
// FingerprintArguments or settings would be swapped without a compile error.
FingerprintArguments common_of(const AtomPairParams& s) {
  return FingerprintArguments{s.count_bounds, s.fp_size, s.bits_per_feature, s.count_simulation,
                              s.include_chirality};
}

// Runs for all four result forms, so empty count bounds with count_simulation on are refused even
// for the count forms, which never read the bounds.
std::expected<void, FingerprintValueError> check_settings(const AtomPairParams& s) {
  if (s.count_bounds.empty() && s.count_simulation) {
    return std::unexpected(FVE::PreconditionViolation{"bad count bounds provided"});
  }
  if (s.bits_per_feature == 0) {
    return std::unexpected(FVE::PreconditionViolation{"numBitsPerFeature must be >0"});
  }
  if (s.min_distance > s.max_distance) {
    return std::unexpected(FVE::PreconditionViolation{"bad distances provided"});
  }
  return check_fingerprint_work_limits(common_of(s));
}

}  // namespace

// Does not check the distance range itself: with min_distance above max_distance every pair is
// filtered out and the result has no counts. A failure on any pair abandons the whole result, and
// output may by then hold records of earlier pairs.
std::expected<EnvironmentCountMap, AtomPairError> atom_pair_id_counts(
    const MoleculeView& view, const AtomPairFingerprintParams& params,
    std::uint32_t bits_per_feature, bool include_chirality, std::uint64_t fold_size,
    FingerprintAdditionalOutput* output) {
  FingerprintArguments limits = common_of(params.settings);
  // The limits must be checked for the bits per feature actually used here, which the caller may
  // choose apart from the settings.
  limits.num_bits_per_feature = bits_per_feature;
  if (auto ok = check_fingerprint_work_limits(limits); !ok) return std::unexpected(value_error(std::move(ok.error())));
  auto stereo = prepare_stereo_for_fingerprint(view, include_chirality);
  if (!stereo) return std::unexpected(AtomPairError::Preparation{std::move(stereo.error())});
  const std::size_t n = stereo->topology->atoms.size();
  // Cleared before the pair loop, which appends to it; a failed limit check or stereo preparation
  // returns earlier and leaves it untouched.
  if (output != nullptr) reset_additional_output(*output, view.atom_count());
  std::vector<std::uint32_t> codes;
  if (params.call.custom_atom_invariants) {
    // The length is not compared with the atom count here; the pair loop checks each index before
    // it reads a code.
    codes = *params.call.custom_atom_invariants;
  } else {
    // A given invariants generator overrides the chirality setting for the atom codes alone;
    // packing still follows the include_chirality argument.
    const bool chirality = params.atom_invariants_generator
                               ? params.atom_invariants_generator->include_chirality
                               : params.settings.include_chirality;
    const bool correction = params.atom_invariants_generator &&
                            params.atom_invariants_generator->topological_torsion_correction;
    // A copy, so that the stereo flag can be set without changing the caller's view.
    MoleculeView coded = view;
    coded.use_legacy_stereo_perception = params.use_legacy_stereo_perception;
    auto computed = compute_atom_pair_codes(coded, chirality, correction);
    if (!computed) return std::unexpected(std::move(computed.error()));
    codes = std::move(*computed);
  }
  core::DenseMatrix matrix;
  if (params.settings.use_2d) {
    matrix = bond_count_distances(*stereo->topology);
  } else {
    core::DistanceMatrix3dParams p;
    // A negative id leaves the default conformer choice of the parameters in place.
    if (params.call.conformer_id >= 0) p.conformer_id = static_cast<std::uint64_t>(params.call.conformer_id);
    auto made = core::conformer_distance_matrix(stereo->topology->atoms,
                                                view.coordinates->conformers_3d, p);
    if (!made) return std::unexpected(AtomPairError::Matrix{std::move(made.error())});
    matrix = std::move(*made);
  }
  const std::vector<char> from = membership(params.call.from_atoms, n);
  const std::vector<char> ignored = membership(params.call.ignore_atoms, n);
  const std::uint64_t size =
      fold_size != 0 ? fold_size : (params.settings.include_chirality ? (1ull << 27) : (1ull << 23));
  // Remainders by 511 fit in 9 bits and by 2047 in 11, the field widths used when packing below.
  // Code 600 becomes 89 without chirality.
  const std::uint32_t modulus = include_chirality ? 2047u : 511u;
  IdAccumulator acc(size);
  std::optional<FeatureRng> rng;
  if (bits_per_feature >= 2) rng.emplace();
  auto wrap = [](FingerprintValueError e) { return value_error(std::move(e)); };
  for (std::size_t i = 0; i < n; ++i) {
    if (!ignored.empty() && ignored[i]) continue;
    // Starting at i + 1 visits each unordered pair once and never pairs an atom with itself.
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!ignored.empty() && ignored[j]) continue;
      // One end in from_atoms is enough to keep the pair, whereas one ignored end drops it.
      if (!from.empty() && !from[i] && !from[j]) continue;
      const std::uint32_t d = distance_of(matrix.at(i, j));
      // Atoms in separate fragments are 100000000 bonds apart, so the default maximum of 30 drops
      // them here.
      if (d < params.settings.min_distance || d > params.settings.max_distance) continue;
      // Tested after the filters, so a short custom list fails only when a kept pair needs a
      // missing code: with 3 codes for 4 atoms, the first kept pair with j = 3 reports length 3
      // and index 3.
      if (i >= codes.size()) return std::unexpected(AtomPairError::AtomInvariantLength{codes.size(), i});
      if (j >= codes.size()) return std::unexpected(AtomPairError::AtomInvariantLength{codes.size(), j});
      const std::uint32_t ci = codes[i] % modulus;
      const std::uint32_t cj = codes[j] % modulus;
      // Ordering the codes makes the id independent of atom numbering: codes 7 and 3 give the same
      // id as 3 and 7.
      const std::uint32_t lo = std::min(ci, cj);
      const std::uint32_t hi = std::max(ci, cj);
      std::uint64_t unfolded = 0;
      std::uint64_t id = 0;
      if (fold_size == 0) {
        // Reached when max_distance is set above 30. The call fails instead of skipping the pair,
        // since a larger distance could spill out of its 5 bits into the smaller code.
        if (d > 30) return std::unexpected(value_error(FVE::PreconditionViolation{"dist too long"}));
        // Without chirality, distance 3 with codes 33 and 65 gives 3 + 33 * 32 + 65 * 16384 =
        // 1066019.
        unfolded = d | (std::uint64_t{lo} << 5) | (std::uint64_t{hi} << (include_chirality ? 16 : 14));
        id = unfolded;
      } else {
        // The order smaller code, distance, larger code is part of the id: changing it changes
        // every folded fingerprint. The full hash goes to accumulate_code along with fold_size.
        std::uint32_t h = hash_combine(0, lo);
        h = hash_combine(h, d);
        h = hash_combine(h, hi);
        unfolded = h;
        id = h % fold_size;
      }
      // Records the key that accumulate_code hands back, under the current pair; without an output
      // it does nothing and still succeeds.
      auto record = [&](std::uint64_t k) -> std::expected<void, AtomPairError> {
        if (output != nullptr) {
          record_atom_pair_output(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), *output, k);
        }
        return {};
      };
      // The folded id is passed through; accumulate_code folds by fold_size
      // again, which leaves it unchanged.
      auto done = accumulate_code<AtomPairError>(unfolded, bits_per_feature, fold_size, acc,
                                                 rng ? &*rng : nullptr, record, +wrap);
      if (!done) return std::unexpected(std::move(done.error()));
      (void)id;
    }
  }
  auto counts = acc.finish();
  if (!counts) return std::unexpected(value_error(std::move(counts.error())));
  return std::move(*counts);
}

namespace {

// Checks the settings after preparation, so a molecule that cannot be prepared is reported ahead
// of bad settings. Preparation failures and later ones become different error kinds.
template <class Result, class Form>
std::expected<Result, FingerprintCallError> run_atom_pair_entry(const ops::Molecule& molecule,
                                                                const AtomPairFingerprintParams& params,
                                                                Form&& form) {
  auto prepared = prepare_molecule(molecule, true);
  if (!prepared) return std::unexpected(FingerprintCallError::AtomPairPreparation{std::move(prepared.error())});
  prepared->view.use_legacy_stereo_perception = params.use_legacy_stereo_perception;
  if (auto ok = check_settings(params.settings); !ok) {
    return std::unexpected(FingerprintCallError::AtomPairGeneration{value_error(std::move(ok.error()))});
  }
  auto result = form(prepared->view);
  if (!result) return std::unexpected(FingerprintCallError::AtomPairGeneration{std::move(result.error())});
  return std::move(*result);
}

}  // namespace

std::expected<Fingerprint, FingerprintCallError> compute_atom_pair_fingerprint(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_atom_pair_entry<Fingerprint>(molecule, params, [&](const MoleculeView& view)
                                                                -> std::expected<Fingerprint, AtomPairError> {
    // A width of 0 holds no bit: refused before any id is made.
    if (params.settings.fp_size == 0) return std::unexpected(value_error(FVE::EmptyFingerprint{}));
    const FingerprintArguments common = common_of(params.settings);
    auto fold = bit_form_effective_size(common);
    if (!fold) return std::unexpected(value_error(std::move(fold.error())));
    // Must exist before counting: the ids are recorded through setup.in_use(), and counts_to_bits
    // then works with the same setup.
    OutputSetup setup = setup_additional_output(output, common.count_simulation, view.atom_count());
    auto counts = atom_pair_id_counts(view, params, common.num_bits_per_feature,
                                      common.include_chirality, *fold, setup.in_use());
    if (!counts) return std::unexpected(std::move(counts.error()));
    auto fp = counts_to_bits(*counts, common.fp_size,
                             common.count_simulation ? &common.count_bounds : nullptr, setup);
    if (!fp) return std::unexpected(value_error(std::move(fp.error())));
    return std::move(*fp);
  });
}

std::expected<SparseCountFingerprint32, FingerprintCallError> compute_atom_pair_counts(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_atom_pair_entry<SparseCountFingerprint32>(
      molecule, params, [&](const MoleculeView& view) -> std::expected<SparseCountFingerprint32, AtomPairError> {
        if (params.settings.fp_size == 0) return std::unexpected(value_error(FVE::EmptyFingerprint{}));
        // Counts need no simulation, so the caller's output is filled directly, with ids folded to
        // fp_size.
        auto counts = atom_pair_id_counts(view, params, params.settings.bits_per_feature,
                                          params.settings.include_chirality,
                                          params.settings.fp_size, output);
        if (!counts) return std::unexpected(std::move(counts.error()));
        auto fp = counts_to_count32(*counts, params.settings.fp_size);
        if (!fp) return std::unexpected(value_error(std::move(fp.error())));
        return std::move(*fp);
      });
}

std::expected<SparseBitFingerprint, FingerprintCallError> compute_atom_pair_sparse_fingerprint(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_atom_pair_entry<SparseBitFingerprint>(
      molecule, params, [&](const MoleculeView& view) -> std::expected<SparseBitFingerprint, AtomPairError> {
        const FingerprintArguments common = common_of(params.settings);
        // The width of the result is this exact id space, not fp_size as in the dense form.
        const std::uint32_t space = common.include_chirality ? (1u << 27) : (1u << 23);
        const std::uint64_t fold = sparse_form_effective_size(common, space);
        OutputSetup setup = setup_additional_output(output, common.count_simulation, view.atom_count());
        auto counts = atom_pair_id_counts(view, params, common.num_bits_per_feature,
                                          common.include_chirality, fold, setup.in_use());
        if (!counts) return std::unexpected(std::move(counts.error()));
        auto fp = counts_to_sparse_bits(*counts, space,
                                        common.count_simulation ? &common.count_bounds : nullptr, setup);
        if (!fp) return std::unexpected(value_error(std::move(fp.error())));
        return std::move(*fp);
      });
}

std::expected<SparseCountFingerprint, FingerprintCallError> compute_atom_pair_sparse_counts(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_atom_pair_entry<SparseCountFingerprint>(
      molecule, params, [&](const MoleculeView& view) -> std::expected<SparseCountFingerprint, AtomPairError> {
        // Fold size 0 asks for exact packed ids, so a kept pair more than 30 apart makes this form
        // fail.
        auto counts = atom_pair_id_counts(view, params, params.settings.bits_per_feature,
                                          params.settings.include_chirality, 0, output);
        if (!counts) return std::unexpected(std::move(counts.error()));
        return to_sparse_counts(*counts);
      });
}

}  // namespace tarvex::fingerprints
