/*
 * Turns the fixed-length atom paths of a molecule into topological torsion ids and counts them.
 * torsion_id_counts does the shared work: it obtains one code per atom, enumerates the paths,
 * filters them, gives each a code that doesn't depend on reading direction, and accumulates the
 * ids. Its `fold_size` picks the kind of id: 0 packs the atom codes exactly, and other values hash
 * and fold them. The generator forms choose a fold and convert the counts to the requested
 * fingerprint, while the parameter and legacy forms first prepare the molecule and then run one of
 * these paths. Working rows are kept per thread, so each call has to clear or refill a row before
 * reading it.
 */
#include "fingerprints/topological_torsion.hpp"

#include <algorithm>

#include "base/thread_rows.hpp"
#include "core/graph/paths.hpp"
#include "fingerprints/atom_code.hpp"

namespace tarvex::fingerprints {

namespace {

using FVE = FingerprintValueError;
using TTE = TopologicalTorsionError;

// Lifts an error of the shared fingerprint helpers into the torsion error type, so that the
// functions below can return it directly.
TTE torsion_value_error(FingerprintValueError error) { return TTE::Fingerprint{std::move(error)}; }
TTE invalid(std::string_view reason) { return torsion_value_error(FVE::InvalidArguments{reason}); }

// Reads the codes forward unless the first unequal pair from both ends is
// larger at the front.
bool read_reversed(std::span<const std::uint32_t> codes) {
  const std::size_t n = codes.size();
  // Compares pairs from both ends inwards and stops before the middle: four codes compare (0,3)
  // and (1,2), five leave index 2 alone. {5,2,9,5} is read forward because 2 < 9, and {5,9,2,5} is
  // reversed, so both give the same sequence. With no codes, `1 < 0` ends the loop at once.
  for (std::size_t i = 0; i + 1 < n - i; ++i) {
    const std::uint32_t front = codes[i];
    const std::uint32_t back = codes[n - 1 - i];
    if (front != back) return front > back;
  }
  // The codes read the same both ways, so the direction makes no difference.
  return false;
}

// Records one torsion under `id` in whichever outputs the caller asked for. The closing atom of a
// ring path appears twice in `path`, so its per-atom entries are updated twice. The whole path,
// closing atom included, is stored for the per-bit outputs.
void record_torsion_output(std::span<const std::uint64_t> path, FingerprintAdditionalOutput& out,
                           std::uint64_t id) {
  for (std::uint64_t atom : path) {
    if (out.atom_to_bits && atom < out.atom_to_bits->size()) (*out.atom_to_bits)[atom].push_back(id);
    if (out.atom_counts && atom < out.atom_counts->size()) ++(*out.atom_counts)[atom];
  }
  if (out.bit_paths) (*out.bit_paths)[id].emplace_back(path.begin(), path.end());
  if (out.atoms_per_bit) (*out.atoms_per_bit)[id].emplace_back(path.begin(), path.end());
}

// 2^bits for the exact ids, less one in the legacy modes.
std::expected<std::uint64_t, TTE> exact_result_size(const TopologicalTorsionSettings& settings,
                                                     bool legacy) {
  // Each atom takes 9 bits, or 11 with chirality. Four atoms need 36 bits, giving a size of
  // 68719476736, or 68719476735 in the legacy modes. Seven atoms without chirality (63 bits) still
  // fit, eight (72 bits) don't. The product is formed in 64 bits so that a huge atom count can't
  // wrap to a small width.
  const std::uint64_t bits = std::uint64_t{settings.torsion_atom_count} * (settings.include_chirality ? 11 : 9);
  if (bits > 0xffffffffu) return std::unexpected(invalid("topological torsion result-size width overflow"));
  // Shifting a 64-bit value by 64 or more is undefined in C++, so this test has to come before the
  // shift below.
  if (bits >= 64) {
    return std::unexpected(invalid("topological torsion result-size shift must be less than 64 bits"));
  }
  const std::uint64_t size = std::uint64_t{1} << bits;
  return legacy ? size - 1 : size;
}

}  // namespace

// Packs the codes into one integer, the first code read going to the lowest bits. Without
// chirality {3,1} is read reversed as 1, 3 and gives 1 + 3 * 512 = 1537, the same as {1,3}. Each
// code has to fit in `width` bits, because a wider one would run into the field of the next.
std::expected<std::uint64_t, FingerprintValueError> pack_torsion_codes(
    std::span<const std::uint32_t> codes, bool include_chirality) {
  const std::uint32_t width = include_chirality ? 11 : 9;
  if (codes.empty()) {
    return std::unexpected(
        FVE::InvalidArguments{"empty topological torsion code path is undefined in pinned source"});
  }
  // The last code is shifted by (size - 1) * width, which must stay at 63 or below: up to 8 codes
  // at width 9 and 6 at width 11. The empty case is refused first because `size() - 1` would wrap.
  if (codes.size() - 1 > 63 / width) {
    return std::unexpected(
        FVE::InvalidArguments{"topological torsion code executes a shift outside source uint64 width"});
  }
  const bool reversed = read_reversed(codes);
  std::uint64_t code = 0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const std::uint32_t c = reversed ? codes[codes.size() - 1 - k] : codes[k];
    code |= std::uint64_t{c} << (k * width);
  }
  return code;
}

// The counterpart of pack_torsion_codes for folded ids: the direction is chosen by the same rule,
// but the codes are chained into a 32-bit hash, so the number of codes isn't limited by a bit
// width.
std::expected<std::uint32_t, FingerprintValueError> hash_torsion_codes(
    std::span<const std::uint32_t> codes) {
  if (codes.empty()) {
    return std::unexpected(FVE::InvalidArguments{"a torsion code of an empty path is undefined"});
  }
  const bool reversed = read_reversed(codes);
  std::uint32_t h = 0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    h = hash_combine(h, reversed ? codes[codes.size() - 1 - k] : codes[k]);
  }
  return h;
}

namespace {

// The rows of a torsion call, kept with the thread between calls.
struct TorsionRows {
  // One code per atom, indexed by atom; it may stay empty or be shorter than the molecule, which
  // is checked where a path reads it.
  std::vector<std::uint32_t> codes;
  // `from` and `ignored` are refilled only when the call carries the matching list. Otherwise they
  // may hold flags of an earlier call, so they must be read only behind a test of that list.
  std::vector<char> from;
  std::vector<char> ignored;
  core::FlatPaths paths;
  // Parallel to `torsion_codes`: torsion t owns the atoms from t * width up to (t + 1) * width.
  std::vector<std::uint64_t> torsion_atoms;
  std::vector<std::uint64_t> torsion_codes;
  // Per-atom flags that are all zero between walks; each walk clears the ones it set.
  std::vector<char> visited;
  std::vector<std::uint32_t> path_codes;
  std::vector<std::uint64_t> rotated;
  std::vector<std::uint64_t> best_path;

  // Names every row above; a row added to the struct needs a line here as well.
  void release_large_rows() {
    release_if_large(codes);
    release_if_large(from);
    release_if_large(ignored);
    release_if_large(paths.indices);
    release_if_large(torsion_atoms);
    release_if_large(torsion_codes);
    release_if_large(visited);
    release_if_large(path_codes);
    release_if_large(rotated);
    release_if_large(best_path);
  }
};

}  // namespace

std::expected<void, TopologicalTorsionError> check_torsion_work_limits(
    const TopologicalTorsionSettings& settings, std::uint32_t bits_per_feature) {
  // Ties the number in the message below to the constant, so changing one without the other fails
  // to compile.
  static_assert(kMaxTorsionAtomCount == 32, "the text names the limit");
  if (settings.torsion_atom_count > kMaxTorsionAtomCount) {
    return std::unexpected(torsion_value_error(FVE::PreconditionViolation{"torsionAtomCount must be <=32"}));
  }
  // Uses the `bits_per_feature` argument and not the field in `settings`, because the legacy forms
  // pass 1 without storing it there.
  FingerprintArguments common{settings.count_bounds, settings.fp_size, bits_per_feature,
                              settings.count_simulation, settings.include_chirality};
  if (auto ok = check_fingerprint_work_limits(common); !ok) return std::unexpected(torsion_value_error(std::move(ok.error())));
  return {};
}

// Runs the whole torsion computation and returns the count of each id. A `fold_size` of 0 asks for
// exact packed ids, so a caller that means to fold must never let its fold reach 0. `output` may
// be null; otherwise it is reset here and filled while ids are accumulated.
std::expected<EnvironmentCountMap, TopologicalTorsionError> torsion_id_counts(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    std::uint32_t bits_per_feature, bool chirality_preparation,
    const TopologicalTorsionCallParams& call, std::uint64_t fold_size,
    FingerprintAdditionalOutput* output, TorsionCodeMode mode,
    const TorsionInvariantOptions& invariants) {
  // Generators check their settings where they are used: setters and
  // settings documents store any value. Exact codes hold too few atoms for
  // any torsion past the limit, and refuse it by their width as they would
  // after the search, so the search is not run for it.
  if (fold_size == 0 && settings.torsion_atom_count > kMaxTorsionAtomCount) {
    // Past the limit there are at least 33 atoms, needing 297 bits or more, so this call fails and
    // its error is the one returned.
    if (auto exact = exact_result_size(settings, mode != TorsionCodeMode::Standard); !exact) {
      return std::unexpected(std::move(exact.error()));
    }
  }
  if (auto ok = check_torsion_work_limits(settings, bits_per_feature); !ok) return std::unexpected(std::move(ok.error()));
  auto stereo = prepare_stereo_for_fingerprint(view, chirality_preparation);
  if (!stereo) return std::unexpected(TTE::Preparation{std::move(stereo.error())});
  const std::size_t n = view.atom_count();
  // Comes after the limit and stereo checks, so a call refused by them leaves the output untouched
  // by this function.
  if (output != nullptr) reset_additional_output(*output, n);
  ThreadRows<TorsionRows> rows;
  std::vector<std::uint32_t>& codes = rows->codes;
  // The row may still hold the codes of an earlier call on this thread. If no source below applies
  // it stays empty, and the first path to be coded is then refused.
  codes.clear();
  // Custom invariants win over both kinds of generator. Their length isn't checked here but at the
  // first atom that lacks a code.
  if (call.call.custom_atom_invariants) {
    codes.assign(call.call.custom_atom_invariants->begin(), call.call.custom_atom_invariants->end());
  } else if (invariants.from_call || invariants.generator) {
    bool chirality = settings.include_chirality;
    bool correction = true;
    // Without `from_call` the branch was entered because `generator` is set, so it can be
    // dereferenced. With it, the options given in the call apply if present, and otherwise the
    // chirality of the settings with the correction switched on.
    if (!invariants.from_call) {
      chirality = invariants.generator->include_chirality;
      correction = invariants.generator->topological_torsion_correction;
    } else if (call.atom_invariants_generator) {
      chirality = call.atom_invariants_generator->include_chirality;
      correction = call.atom_invariants_generator->topological_torsion_correction;
    }
    // A copy, so the legacy stereo choice affects only the atom codes and not the caller's view.
    MoleculeView coded = view;
    coded.use_legacy_stereo_perception = call.use_legacy_stereo_perception;
    if (auto computed = compute_atom_pair_codes(coded, chirality, correction, codes); !computed) {
      return std::unexpected(TTE::AtomInvariants{std::move(computed.error())});
    }
  }
  std::vector<char>& from = rows->from;
  std::vector<char>& ignored = rows->ignored;
  for (const auto* list : {&call.call.from_atoms, &call.call.ignore_atoms}) {
    if (!*list) continue;
    std::vector<char>& flags = list == &call.call.from_atoms ? from : ignored;
    // Clears the flags for every atom of this molecule before any is set. A list that is present
    // but empty therefore selects nothing: an empty `from_atoms` drops every path, an empty
    // `ignore_atoms` drops none.
    flags.assign(n, 0);
    for (std::uint32_t a : **list) {
      // Checked before the write, since the index comes straight from the caller and `flags` has
      // exactly n elements.
      if (a >= n) return std::unexpected(invalid("atom selection contains an atom index outside the molecule"));
      flags[a] = 1;
    }
  }
  core::PathSearchParams search;
  // Asks for paths as atom indices, because the rest of this function indexes per-atom rows with
  // them.
  search.atom_paths = true;
  search.use_hs = false;
  search.only_shortest_paths = settings.only_shortest_paths;
  core::FlatPaths& found = rows->paths;
  if (auto done = core::flat_paths_of_length(*view.topology, settings.torsion_atom_count, search, found); !done) {
    return std::unexpected(TTE::Path{std::move(done.error())});
  }
  const core::FlatPaths* paths = &found;

  // The kept torsions: their atoms end to end, `width` each, and codes.
  const std::size_t width = paths->width;
  std::vector<std::uint64_t>& torsion_atoms = rows->torsion_atoms;
  std::vector<std::uint64_t>& torsion_codes = rows->torsion_codes;
  torsion_atoms.clear();
  torsion_codes.clear();
  torsion_atoms.reserve(paths->indices.size());
  torsion_codes.reserve(paths->count());
  std::vector<char>& visited = rows->visited;
  visited.assign(n, 0);
  std::vector<std::uint32_t>& path_codes = rows->path_codes;
  // Rotations of a closed path and the best of them, sized when one is met.
  std::vector<std::uint64_t>& rotated = rows->rotated;
  std::vector<std::uint64_t>& best_path = rows->best_path;
  for (std::size_t p = 0; p < paths->count(); ++p) {
    const std::span<const std::uint64_t> atoms = paths->at(p);
    if (call.call.from_atoms) {
      if (atoms.empty()) return std::unexpected(invalid("enumerated topological torsion path is empty"));
      // A path is kept if either end is selected; a selected atom in the middle isn't enough.
      if (!from[atoms.front()] && !from[atoms.back()]) continue;
    }
    if (atoms.empty()) continue;
    if (call.call.ignore_atoms &&
        std::any_of(atoms.begin(), atoms.end(), [&](std::uint64_t a) { return ignored[a] != 0; })) {
      continue;
    }
    // A path that closes a ring on its first atom (a three-membered ring) is
    // listed once, from whichever atom the search met first; every rotation
    // is coded and the smallest code kept, so the numbering cannot matter.
    const bool closed = atoms.size() >= 3 && atoms.front() == atoms.back();
    // The first atom appears at both ends, so a closed path of n entries has n - 1 starting
    // points. For 0 1 2 0 the walks are 0 1 2 0, then 1 2 0 1, then 2 0 1 2.
    const std::size_t rotations = closed ? atoms.size() - 1 : 1;
    std::optional<std::uint64_t> best_code;
    bool dropped = false;
    for (std::size_t r = 0; r < rotations && !dropped; ++r) {
      if (closed) {
        rotated.resize(atoms.size());
        for (std::size_t k = 0; k + 1 < atoms.size(); ++k) rotated[k] = atoms[(k + r) % (atoms.size() - 1)];
        // Repeats the new first atom at the end, so that every rotation is closed like the
        // original.
        rotated.back() = rotated.front();
      }
      const std::span<const std::uint64_t> walk = closed ? std::span<const std::uint64_t>(rotated) : atoms;
      path_codes.clear();
      for (std::size_t k = 0; k < walk.size(); ++k) {
        const std::uint64_t a = walk[k];
        // An atom met again drops the path, unless it is the first atom, whose return closes a
        // ring: 0 1 2 3 1 is dropped, 0 1 2 0 is kept.
        if (k > 0 && a != walk.front() && visited[a]) {
          dropped = true;
          break;
        }
        visited[a] = 1;
        // A list that is too short is noticed only when a path reads past its end, so a molecule
        // with no path to code passes.
        if (a >= codes.size()) {
          for (std::uint64_t b : walk) visited[b] = 0;
          return std::unexpected(invalid("bad atom invariants size"));
        }
        // Reducing modulo 511 leaves at most 510, so with the 1 added at the ends a code is at
        // most 511 and fits in 9 bits. A code of 1000 becomes 489, or 490 at an end. LegacyExact
        // takes the codes unreduced.
        std::uint32_t c = mode == TorsionCodeMode::LegacyExact ? codes[a] : codes[a] % 511u;
        // Marks the two ends apart from the inner atoms; a path of a single atom gets the 1 once.
        if (k == 0 || k + 1 == walk.size()) c += 1;
        path_codes.push_back(c);
      }
      // Must run before the `dropped` test, or a dropped path would leave flags set and cause
      // later paths to be dropped. Clearing only the atoms of the walk avoids a sweep over the
      // molecule for each path.
      for (std::uint64_t b : walk) visited[b] = 0;
      if (dropped) break;
      std::uint64_t code = 0;
      // Both branches read the codes in the same canonical direction, so a path and its reverse
      // get the same code.
      if (fold_size == 0) {
        auto packed = pack_torsion_codes(path_codes, settings.include_chirality);
        if (!packed) return std::unexpected(torsion_value_error(std::move(packed.error())));
        code = *packed;
      } else {
        auto hashed = hash_torsion_codes(path_codes);
        if (!hashed) return std::unexpected(torsion_value_error(std::move(hashed.error())));
        code = *hashed;
      }
      // Strictly smaller, so on a tie the earlier rotation stays. The rotation is copied along
      // with its code because `rotated` is overwritten in the next round.
      if (!best_code || code < *best_code) {
        best_code = code;
        if (closed) best_path = rotated;
      }
    }
    // Skips both appends below, which keeps the two rows in step.
    if (dropped) continue;
    const std::span<const std::uint64_t> kept = closed ? std::span<const std::uint64_t>(best_path) : atoms;
    torsion_atoms.insert(torsion_atoms.end(), kept.begin(), kept.end());
    // `best_code` is set here: there is at least one rotation, and each that wasn't dropped or
    // refused produced a code.
    torsion_codes.push_back(*best_code);
  }
  std::uint64_t size = fold_size;
  // Exact ids are bounded by the packed width. It is computed after the search, so errors of the
  // search and of the packing are reported before an error about the size.
  if (fold_size == 0) {
    auto exact = exact_result_size(settings, mode != TorsionCodeMode::Standard);
    if (!exact) return std::unexpected(std::move(exact.error()));
    size = *exact;
  }
  IdAccumulator acc(size);
  // Room for one entry per id to be made; the maximum keeps the estimate from falling to 0 when
  // `bits_per_feature` is 0.
  acc.reserve(torsion_codes.size() * std::max<std::uint32_t>(bits_per_feature, 1));
  std::optional<FeatureRng> rng;
  // A single bit per torsion uses the code itself, so the generator is built only for two or more
  // and the pointer passed below is otherwise null.
  if (bits_per_feature >= 2) rng.emplace();
  auto wrap = [](FingerprintValueError e) { return torsion_value_error(std::move(e)); };
  for (std::size_t t = 0; t < torsion_codes.size(); ++t) {
    // Called back with an id made from torsion t, and looks up that torsion's atoms by its
    // position, which works because each kept torsion appended exactly `width` atoms.
    auto record = [&](std::uint64_t id) -> std::expected<void, TTE> {
      if (output != nullptr) {
        record_torsion_output(std::span<const std::uint64_t>(torsion_atoms).subspan(t * width, width), *output, id);
      }
      return {};
    };
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    auto done = accumulate_code<TTE>(torsion_codes[t], bits_per_feature, fold_size, acc,
                                     rng ? &*rng : nullptr, record, +wrap);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  auto counts = acc.finish();
  if (!counts) return std::unexpected(torsion_value_error(std::move(counts.error())));
  return std::move(*counts);
}

// ---- generator forms ---------------------------------------------------------------

namespace {

// Copies the settings without the count bounds. torsion_id_counts reads them only in its limit
// check, and the callers apply the bounds afterwards from their own settings.
TopologicalTorsionSettings scalar_settings(const TopologicalTorsionSettings& settings) {
  TopologicalTorsionSettings out = settings;
  out.count_bounds.clear();
  return out;
}

}  // namespace

std::expected<Fingerprint, TopologicalTorsionError> tt_generator_fingerprint(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output) {
  // A width of 0 holds no bit: refused before any id is made.
  if (settings.fp_size == 0) return std::unexpected(torsion_value_error(FVE::EmptyFingerprint{}));
  std::uint64_t fold = settings.fp_size;
  if (settings.count_simulation) {
    // Tested before the division below, which would otherwise divide by 0.
    if (settings.count_bounds.empty()) return std::unexpected(invalid("Count bounds are empty"));
    // Keeps the fold at 1 or more. More bounds than bits would give 0, which torsion_id_counts
    // takes as a request for exact packed ids. It also makes the narrowing cast below lossless.
    if (settings.count_bounds.size() >= settings.fp_size) {
      return std::unexpected(invalid("Count bounds size is >= fingerprint size"));
    }
    // Leaves room for one bit per bound for each id: 2048 bits with 4 bounds give 512 ids.
    fold = settings.fp_size / static_cast<std::uint32_t>(settings.count_bounds.size());
  }
  // The same setup serves both steps: the counting fills the output it exposes, and the conversion
  // to bits receives it afterwards.
  OutputSetup setup = setup_additional_output(output, settings.count_simulation, view.atom_count());
  auto counts = torsion_id_counts(view, scalar_settings(settings), settings.bits_per_feature,
                                  settings.include_chirality, call, fold, setup.in_use(),
                                  TorsionCodeMode::Standard, invariants);
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto fp = counts_to_bits(*counts, settings.fp_size,
                           settings.count_simulation ? &settings.count_bounds : nullptr, setup);
  if (!fp) return std::unexpected(torsion_value_error(std::move(fp.error())));
  return std::move(*fp);
}

std::expected<SparseCountFingerprint32, TopologicalTorsionError> tt_generator_counts(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output) {
  // The width is passed on as the fold, so 0 has to be refused here or it would select exact ids.
  if (settings.fp_size == 0) return std::unexpected(torsion_value_error(FVE::EmptyFingerprint{}));
  auto counts = torsion_id_counts(view, scalar_settings(settings), settings.bits_per_feature,
                                  settings.include_chirality, call, settings.fp_size, output,
                                  TorsionCodeMode::Standard, invariants);
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto fp = counts_to_count32(*counts, settings.fp_size);
  if (!fp) return std::unexpected(torsion_value_error(std::move(fp.error())));
  return std::move(*fp);
}

std::expected<SparseBitFingerprint, TopologicalTorsionError> tt_generator_sparse_fingerprint(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output) {
  // Refuses torsions whose exact width doesn't fit, although the ids made below are hashed
  // whenever the fold isn't 0.
  auto exact = exact_result_size(settings, false);
  if (!exact) return std::unexpected(std::move(exact.error()));
  // The smaller of the exact id range and the sparse limit becomes the length of the result. Four
  // atoms without chirality span 2^36 ids before this cap.
  const std::uint64_t capped = std::min<std::uint64_t>(*exact, kSparseBitSize);
  std::uint64_t fold = capped;
  if (settings.count_simulation) {
    if (settings.count_bounds.empty()) {
      return std::unexpected(torsion_value_error(
          FVE::UndefinedArithmetic{"the division of the effective size by the count-bound count"}));
    }
    // Splits the range among the bounds as in tt_generator_fingerprint, so each id can own one bit
    // per bound.
    fold = capped / settings.count_bounds.size();
  }
  OutputSetup setup = setup_additional_output(output, settings.count_simulation, view.atom_count());
  auto counts = torsion_id_counts(view, scalar_settings(settings), settings.bits_per_feature,
                                  settings.include_chirality, call, fold, setup.in_use(),
                                  TorsionCodeMode::Standard, invariants);
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto fp = counts_to_sparse_bits(*counts, static_cast<std::uint32_t>(capped),
                                  settings.count_simulation ? &settings.count_bounds : nullptr, setup);
  if (!fp) return std::unexpected(torsion_value_error(std::move(fp.error())));
  return std::move(*fp);
}

// The one generator form that passes a fold of 0: its ids are packed codes, and the length of the
// result follows from the atom count and chirality, not from `fp_size`.
std::expected<SparseCountFingerprint, TopologicalTorsionError> tt_generator_sparse_counts(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output) {
  auto counts = torsion_id_counts(view, scalar_settings(settings), settings.bits_per_feature,
                                  settings.include_chirality, call, 0, output,
                                  TorsionCodeMode::Standard, invariants);
  if (!counts) return std::unexpected(std::move(counts.error()));
  return to_sparse_counts(*counts);
}

// ---- parameter forms -------------------------------------------------------------------

namespace {

// Validates the settings as given, count bounds and own `bits_per_feature` included. The generator
// forms receive unvalidated settings and do their checks where each value is used.
std::expected<void, FingerprintValueError> check_torsion_settings(const TopologicalTorsionSettings& s) {
  return validate_fingerprint_arguments(FingerprintArguments{
      s.count_bounds, s.fp_size, s.bits_per_feature, s.count_simulation, s.include_chirality});
}

template <class Result, class Form>
std::expected<Result, FingerprintCallError> run_torsion_entry(const ops::Molecule& molecule,
                                                              const TopologicalTorsionFingerprintParams& params,
                                                              FingerprintAdditionalOutput* output, Form form) {
  // The molecule is prepared before the settings are checked, so if both are bad the preparation
  // error is reported. `prepared` must outlive the call to `form`, which works on the view it
  // holds.
  auto prepared = prepare_molecule(molecule, true);
  if (!prepared) return std::unexpected(FingerprintCallError::TorsionPreparation{std::move(prepared.error())});
  if (auto ok = check_torsion_settings(params.settings); !ok) {
    return std::unexpected(FingerprintCallError::TorsionGeneration{torsion_value_error(std::move(ok.error()))});
  }
  auto result = form(prepared->view, params.settings, TorsionInvariantOptions{}, params.call, output);
  if (!result) return std::unexpected(FingerprintCallError::TorsionGeneration{std::move(result.error())});
  return std::move(*result);
}

}  // namespace

// This and the next three functions differ only in the generator form they hand over; preparation,
// validation and error wrapping are shared in run_torsion_entry.
std::expected<Fingerprint, FingerprintCallError> compute_topological_torsion_fingerprint(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_torsion_entry<Fingerprint>(molecule, params, output, &tt_generator_fingerprint);
}

std::expected<SparseCountFingerprint32, FingerprintCallError> compute_tt_counts(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_torsion_entry<SparseCountFingerprint32>(molecule, params, output, &tt_generator_counts);
}

std::expected<SparseBitFingerprint, FingerprintCallError> compute_tt_sparse_fingerprint(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_torsion_entry<SparseBitFingerprint>(molecule, params, output, &tt_generator_sparse_fingerprint);
}

std::expected<SparseCountFingerprint, FingerprintCallError> compute_tt_sparse_counts(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* output) {
  return run_torsion_entry<SparseCountFingerprint>(molecule, params, output, &tt_generator_sparse_counts);
}

// ---- legacy forms ------------------------------------------------------------------------

namespace {

struct LegacyRun {
  TopologicalTorsionSettings settings;
  TopologicalTorsionCallParams call;
};

// Translates the flat legacy parameters into the settings and call the shared code expects. Fields
// not assigned here keep their defaults, and the single bit per torsion is passed separately by
// the callers.
LegacyRun legacy_run_of(const LegacyTopologicalTorsionParams& params) {
  LegacyRun run;
  run.settings.torsion_atom_count = params.torsion_atom_count;
  run.settings.include_chirality = params.include_chirality;
  run.settings.fp_size = params.fp_size;
  run.call.call.from_atoms = params.from_atoms;
  run.call.call.ignore_atoms = params.ignore_atoms;
  run.call.call.custom_atom_invariants = params.custom_atom_invariants;
  return run;
}

std::expected<void, TTE> check_custom_length(const LegacyTopologicalTorsionParams& params,
                                             std::uint64_t atom_count) {
  // A list longer than the molecule is accepted and its tail unused. A short one is refused up
  // front, even if no torsion would have read the missing atoms.
  if (params.custom_atom_invariants && params.custom_atom_invariants->size() < atom_count) {
    return std::unexpected(torsion_value_error(FVE::PreconditionViolation{"bad atomInvariants size"}));
  }
  return {};
}

std::expected<EnvironmentCountMap, TTE> legacy_torsion_hashed_counts(
    const MoleculeView& view, const LegacyTopologicalTorsionParams& params, std::uint64_t fold) {
  if (auto ok = check_custom_length(params, view.atom_count()); !ok) return std::unexpected(ok.error());
  // The zero test protects the meaning of the fold: 0 would make torsion_id_counts return packed
  // ids instead of folded ones.
  if (fold == 0) return std::unexpected(invalid("legacy hashed topological torsion nBits must be greater than zero"));
  const LegacyRun run = legacy_run_of(params);
  return torsion_id_counts(view, run.settings, 1, params.include_chirality, run.call, fold, nullptr,
                           TorsionCodeMode::Standard, TorsionInvariantOptions{});
}

// Like run_torsion_entry, but without a settings check: each legacy form tests its own parameters
// inside `form`, after the molecule has been prepared.
template <class Result, class Form>
std::expected<Result, FingerprintCallError> run_legacy(const ops::Molecule& molecule, Form form) {
  auto prepared = prepare_molecule(molecule, true);
  if (!prepared) return std::unexpected(FingerprintCallError::TorsionPreparation{std::move(prepared.error())});
  auto result = form(prepared->view);
  if (!result) return std::unexpected(FingerprintCallError::TorsionGeneration{std::move(result.error())});
  return std::move(*result);
}

}  // namespace

std::expected<Fingerprint, FingerprintCallError> legacy_tt_fingerprint(
    const ops::Molecule& molecule, const LegacyTopologicalTorsionParams& params) {
  return run_legacy<Fingerprint>(molecule, [&](const MoleculeView& view) -> std::expected<Fingerprint, TTE> {
    // Repeated in the helper below, but done here first so that a short invariant list is reported
    // ahead of a bad entry width.
    if (auto ok = check_custom_length(params, view.atom_count()); !ok) return std::unexpected(ok.error());
    if (params.bits_per_entry == 0) {
      return std::unexpected(invalid("legacy topological torsion nBitsPerEntry must be greater than zero"));
    }
    // Guarantees at least one entry, so the fold passed on isn't 0.
    if (params.fp_size < params.bits_per_entry) {
      return std::unexpected(
          invalid("legacy topological torsion bit vector requires at least one complete entry block"));
    }
    // Each entry owns a block of `bits_per_entry` bits. Bits left over by the division are never
    // set: 10 bits with blocks of 4 give 2 entries and leave bits 8 and 9 unused.
    const std::uint32_t entries = params.fp_size / params.bits_per_entry;
    auto counts = legacy_torsion_hashed_counts(view, params, entries);
    if (!counts) return std::unexpected(std::move(counts.error()));
    Fingerprint fp = zero_fingerprint(params.fp_size);
    static constexpr std::int32_t kThresholds[] = {1, 2, 4, 8};
    for (const auto& [id, count] : counts->counts) {
      for (std::uint32_t k = 0; k < params.bits_per_entry; ++k) {
        // With four bits per entry the thresholds are 1, 2, 4 and 8: id 3 with count 5 sets bits
        // 12, 13 and 14 but not 15. Other widths set one bit per occurrence up to the width, so
        // with 3 bits a count of 2 sets the first two. The table has four elements and is read
        // only when the width is 4.
        const bool on = params.bits_per_entry == 4 ? count >= kThresholds[k]
                                                   : count > static_cast<std::int32_t>(k);
        // The write isn't range-checked. It relies on ids staying below `entries`, which puts the
        // highest bit at entries * bits_per_entry - 1, within the vector.
        if (on) set_bit_unchecked(fp, static_cast<std::uint32_t>(id * params.bits_per_entry + k));
      }
    }
    return fp;
  });
}

std::expected<SparseCountFingerprint, FingerprintCallError> legacy_tt_counts(
    const ops::Molecule& molecule, const LegacyTopologicalTorsionParams& params) {
  return run_legacy<SparseCountFingerprint>(
      molecule, [&](const MoleculeView& view) -> std::expected<SparseCountFingerprint, TTE> {
        // Here `fp_size` is the number of ids and not of bits; a value of 0 is refused by the
        // helper.
        auto counts = legacy_torsion_hashed_counts(view, params, params.fp_size);
        if (!counts) return std::unexpected(std::move(counts.error()));
        return to_sparse_counts(*counts);
      });
}

std::expected<SparseCountFingerprint, FingerprintCallError> legacy_tt_sparse_counts(
    const ops::Molecule& molecule, const LegacyTopologicalTorsionParams& params) {
  return run_legacy<SparseCountFingerprint>(
      molecule, [&](const MoleculeView& view) -> std::expected<SparseCountFingerprint, TTE> {
        if (auto ok = check_custom_length(params, view.atom_count()); !ok) return std::unexpected(ok.error());
        const LegacyRun run = legacy_run_of(params);
        // Custom invariants can be any value and go through the reduction modulo 511, while
        // computed atom codes are packed unreduced. Both modes make the result one shorter than
        // the full power of two.
        const TorsionCodeMode mode = params.custom_atom_invariants ? TorsionCodeMode::LegacyExactCustom
                                                                   : TorsionCodeMode::LegacyExact;
        // The fold of 0 selects packed ids, so `fp_size` doesn't shape the result, though it still
        // takes part in the work-limit check.
        auto counts = torsion_id_counts(view, run.settings, 1, params.include_chirality, run.call, 0,
                                        nullptr, mode, TorsionInvariantOptions{});
        if (!counts) return std::unexpected(std::move(counts.error()));
        return to_sparse_counts(*counts);
      });
}

}  // namespace tarvex::fingerprints
