/*
 * Turns parameter records into shared generator records, edits and copies their settings, and runs
 * the fingerprint routines on them. The two construction functions that take parameters check them
 * before a record exists and then hand the finished settings to the from_settings functions, which
 * wrap them without a check. From then on the setters, snapshots and fingerprint calls shown here
 * reach the settings through with_generator_lock, whose empty result is turned into the
 * StatePoisoned error of the matching family. The public fingerprint functions differ only in the
 * result type and routine they pass to one of two shared runners.
 */
#include "fingerprints/shared_generators.hpp"

namespace tarvex::fingerprints {

namespace {

using FVE = FingerprintValueError;


// Runs one edit on the settings while the lock is held. The generator must not be null, since it
// is dereferenced without a check. An exception from work is not turned into an error here: it
// leaves through with_generator_lock, which decides whether the record becomes poisoned.
template <class Work>
std::expected<void, MorganError> set_morgan(const MorganGenerator& g, Work&& work) {
  auto done = with_generator_lock(*g, [&](MorganSettings& s) {
    work(s);
    // with_generator_lock wraps the return value in std::optional, which cannot hold void, so the
    // edit has to return something. The value itself is never looked at.
    return true;
  });
  // This tests whether the optional holds a value, not the bool inside it; it is empty just when
  // the record was already poisoned, and then work has not run.
  if (!done) return std::unexpected(MorganError::StatePoisoned{});
  return {};
}

// Torsion counterpart of set_morgan, kept apart because both the settings type and the error type
// differ. The same rules hold: non-null generator, edit skipped on a poisoned record, exceptions
// passed on.
template <class Work>
std::expected<void, TopologicalTorsionError> set_torsion(const TopologicalTorsionGenerator& g, Work&& work) {
  auto done = with_generator_lock(*g, [&](TopologicalTorsionGeneratorSettings& s) {
    work(s);
    return true;
  });
  if (!done) return std::unexpected(TopologicalTorsionError::StatePoisoned{});
  return {};
}

}  // namespace

// Wraps settings as they are, so a caller coming here directly skips the checks of
// new_morgan_generator. The record is made empty first and filled afterwards because its mutex can
// be neither copied nor moved. No lock is needed for the assignment: no other thread can hold the
// pointer yet.
MorganGenerator morgan_generator_from_settings(MorganSettings settings) {
  auto record = std::make_shared<SharedGeneratorRecord<MorganSettings>>();
  record->settings = std::move(settings);
  return record;
}

// Like the Morgan version, stores the settings unchecked. It also keeps an absent atom_invariants
// absent, whereas new_torsion_generator fills in a default.
TopologicalTorsionGenerator torsion_generator_from_settings(TopologicalTorsionGeneratorSettings settings) {
  auto record = std::make_shared<SharedGeneratorRecord<TopologicalTorsionGeneratorSettings>>();
  record->settings = std::move(settings);
  return record;
}

// Missing parameters mean a default MorganParams, which goes through the same checks as a given
// one. Invariants passed by the caller win over the parameter flags that would otherwise shape
// them.
std::expected<MorganGenerator, MorganError> new_morgan_generator(
    const std::optional<MorganParams>& given, std::optional<MorganAtomInvariants> atom_invariants,
    std::optional<MorganBondInvariants> bond_invariants) {
  const MorganParams params = given.value_or(MorganParams{});
  MorganSettings settings;
  MorganArguments& args = settings.arguments;
  // The values are matched by position, so this list has to follow the field order of
  // FingerprintArguments.
  args.common = FingerprintArguments{params.count_bounds, params.fp_size, params.bits_per_feature,
                                     params.count_simulation, params.include_chirality};
  if (auto ok = validate_fingerprint_arguments(args.common); !ok) {
    return std::unexpected(MorganError::Fingerprint{std::move(ok.error())});
  }
  args.radius = params.radius;
  args.only_nonzero_invariants = params.only_nonzero_invariants;
  args.include_redundant_environments = params.include_redundant_environments;
  // The radius and the two flags have to be assigned before this call, because it judges the
  // arguments as filled in so far. The invariants are still at their initial values here. Its
  // error is already a MorganError and needs no wrapping, unlike the one above.
  if (auto ok = check_morgan_work_limits(args); !ok) return std::unexpected(std::move(ok.error()));
  // A given invariant object is taken whole; include_ring_membership then has no influence on it
  // and is only remembered for the snapshot.
  if (atom_invariants) {
    args.atom_invariants = std::move(*atom_invariants);
  } else {
    MorganAtomInvariants connectivity;
    connectivity.include_ring_membership = params.include_ring_membership;
    args.atom_invariants = connectivity;
  }
  // The chirality flag is used twice: in the common arguments and, by value, in the default bond
  // invariants. The two are separate copies from here on.
  args.bond_invariants = bond_invariants.value_or(
      MorganBondInvariants{params.use_bond_types, params.include_chirality});
  // These record what the parameters said, not what the invariants do. With use_bond_types false
  // and bond invariants supplied by the caller, the supplied object is used, yet
  // morgan_settings_params still reports false.
  settings.params_use_bond_types = params.use_bond_types;
  settings.params_include_ring_membership = params.include_ring_membership;
  return morgan_generator_from_settings(std::move(settings));
}

// Without parameters the default-constructed settings are used and none of the checks below run.
// With parameters there are three checks in a fixed order, so the first one that fails decides
// which error the caller sees.
std::expected<TopologicalTorsionGenerator, TopologicalTorsionError> new_torsion_generator(
    const std::optional<TopologicalTorsionParams>& given,
    std::optional<AtomPairAtomInvariantsGenerator> atom_invariants) {
  TopologicalTorsionGeneratorSettings settings;
  if (given) {
    const TopologicalTorsionParams& p = *given;
    // A temporary that exists for the two general checks; the torsion settings keep their own
    // copies of these values.
    const FingerprintArguments common{p.count_bounds, p.fp_size, p.bits_per_feature, p.count_simulation,
                                      p.include_chirality};
    // The sense is reversed compared with the checks that follow: a value here means refusal and
    // carries the reason.
    if (const auto unusable = unusable_fingerprint_arguments(common)) {
      return std::unexpected(TopologicalTorsionError::UnusableSettings{*unusable});
    }
    if (auto ok = check_fingerprint_work_limits(common); !ok) {
      return std::unexpected(TopologicalTorsionError::Fingerprint{std::move(ok.error())});
    }
    // Must be filled before check_torsion_work_limits, which reads it, and before the default atom
    // invariants, which take their chirality flag from it.
    settings.settings = TopologicalTorsionSettings{p.torsion_atom_count, p.only_shortest_paths,
                                                   p.include_chirality, p.count_simulation,
                                                   p.fp_size, p.bits_per_feature, p.count_bounds};
    if (auto ok = check_torsion_work_limits(settings.settings, p.bits_per_feature); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  // Passing nullopt selects a default instead of switching the invariants off, so a generator
  // built here starts with atom invariants. With include_chirality true in the parameters the
  // default is {true, true}; without parameters the flag comes from the default settings.
  settings.atom_invariants = atom_invariants.value_or(
      AtomPairAtomInvariantsGenerator{settings.settings.include_chirality, true});
  return torsion_generator_from_settings(std::move(settings));
}

// Waits for a fingerprint call running on the same generator, since the routine runs with the lock
// held. A calculation therefore sees either the old radius or the new one throughout.
std::expected<void, MorganError> morgan_generator_set_radius(const MorganGenerator& g, std::uint32_t v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.radius = v; });
}
std::expected<void, MorganError> morgan_generator_set_fp_size(const MorganGenerator& g, std::uint32_t v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.common.fp_size = v; });
}
// The vector arrives by value, so any copy is made before the lock is taken. Under the lock it is
// only moved in, and on a poisoned record it is dropped.
std::expected<void, MorganError> morgan_generator_set_count_bounds(const MorganGenerator& g,
                                                                   std::vector<std::uint32_t> v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.common.count_bounds = std::move(v); });
}
std::expected<void, MorganError> morgan_generator_set_count_simulation(const MorganGenerator& g, bool v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.common.count_simulation = v; });
}
// Changes the flag in the common arguments only. Bond invariants keep the chirality value they
// were given at construction.
std::expected<void, MorganError> morgan_generator_set_include_chirality(const MorganGenerator& g, bool v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.common.include_chirality = v; });
}
std::expected<void, MorganError> morgan_generator_set_only_nonzero_invariants(const MorganGenerator& g,
                                                                              bool v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.only_nonzero_invariants = v; });
}
std::expected<void, MorganError> morgan_generator_set_include_redundant_environments(
    const MorganGenerator& g, bool v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.include_redundant_environments = v; });
}
// The parameter record calls this value bits_per_feature; in the common arguments the field is
// num_bits_per_feature.
std::expected<void, MorganError> morgan_generator_set_bits_per_feature(const MorganGenerator& g,
                                                                       std::uint32_t v) {
  return set_morgan(g, [&](MorganSettings& s) { s.arguments.common.num_bits_per_feature = v; });
}
std::expected<void, TopologicalTorsionError> tt_generator_set_fp_size(const TopologicalTorsionGenerator& g,
                                                                      std::uint32_t v) {
  return set_torsion(g, [&](TopologicalTorsionGeneratorSettings& s) { s.settings.fp_size = v; });
}
// As in the Morgan setter, the caller's copy is made outside the lock and moved in under it.
std::expected<void, TopologicalTorsionError> tt_generator_set_count_bounds(
    const TopologicalTorsionGenerator& g, std::vector<std::uint32_t> v) {
  return set_torsion(g, [&](TopologicalTorsionGeneratorSettings& s) { s.settings.count_bounds = std::move(v); });
}
std::expected<void, TopologicalTorsionError> tt_generator_set_bits_per_feature(
    const TopologicalTorsionGenerator& g, std::uint32_t v) {
  return set_torsion(g, [&](TopologicalTorsionGeneratorSettings& s) { s.settings.bits_per_feature = v; });
}
std::expected<void, TopologicalTorsionError> tt_generator_set_count_simulation(
    const TopologicalTorsionGenerator& g, bool v) {
  return set_torsion(g, [&](TopologicalTorsionGeneratorSettings& s) { s.settings.count_simulation = v; });
}
// Leaves the atom invariants alone. After new_torsion_generator() with no arguments and then this
// setter with true, settings.include_chirality is true while atom_invariants still holds {false,
// true}.
std::expected<void, TopologicalTorsionError> tt_generator_set_include_chirality(
    const TopologicalTorsionGenerator& g, bool v) {
  return set_torsion(g, [&](TopologicalTorsionGeneratorSettings& s) { s.settings.include_chirality = v; });
}
std::expected<void, TopologicalTorsionError> tt_generator_set_torsion_atom_count(
    const TopologicalTorsionGenerator& g, std::uint32_t v) {
  return set_torsion(g, [&](TopologicalTorsionGeneratorSettings& s) { s.settings.torsion_atom_count = v; });
}
std::expected<void, TopologicalTorsionError> tt_generator_set_only_shortest_paths(
    const TopologicalTorsionGenerator& g, bool v) {
  return set_torsion(g, [&](TopologicalTorsionGeneratorSettings& s) { s.settings.only_shortest_paths = v; });
}

// The lambda returns by value, so the copy is complete before the lock is released, and later
// setters do not affect it.
std::expected<MorganSettings, MorganError> morgan_generator_settings(const MorganGenerator& g) {
  auto copy = with_generator_lock(*g, [](const MorganSettings& s) { return s; });
  if (!copy) return std::unexpected(MorganError::StatePoisoned{});
  // The dereferenced optional is an lvalue; without the move the settings, count bounds included,
  // would be copied a second time.
  return std::move(*copy);
}

// Rebuilds a parameter record from one locked copy, so its fields belong to the same moment even
// if setters run in parallel. Values changed by setters show up here; the bond-type and
// ring-membership flags come from the separate fields saved at construction. Invariant objects
// supplied by the caller have no place in the result.
std::expected<MorganParams, MorganError> morgan_settings_params(const MorganGenerator& g) {
  auto settings = morgan_generator_settings(g);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const MorganArguments& a = settings->arguments;
  return MorganParams{a.common.count_bounds,
                      a.radius,
                      a.common.fp_size,
                      a.common.num_bits_per_feature,
                      a.common.include_chirality,
                      settings->params_use_bond_types,
                      settings->params_include_ring_membership,
                      a.only_nonzero_invariants,
                      a.include_redundant_environments,
                      a.common.count_simulation};
}

// Torsion counterpart of morgan_generator_settings; the copy includes the atom invariants, present
// or absent.
std::expected<TopologicalTorsionGeneratorSettings, TopologicalTorsionError> tt_generator_settings(
    const TopologicalTorsionGenerator& g) {
  auto copy = with_generator_lock(*g, [](const TopologicalTorsionGeneratorSettings& s) { return s; });
  if (!copy) return std::unexpected(TopologicalTorsionError::StatePoisoned{});
  return std::move(*copy);
}

// Also works from a single copy, so the fields are consistent with each other. The atom invariants
// are not part of the parameter record and are left out.
std::expected<TopologicalTorsionParams, TopologicalTorsionError> tt_settings_params(
    const TopologicalTorsionGenerator& g) {
  auto settings = tt_generator_settings(g);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const TopologicalTorsionSettings& s = settings->settings;
  // Positional: three neighbouring std::uint32_t values and then three bools, so swapping two of a
  // kind would still compile and silently exchange their meaning.
  return TopologicalTorsionParams{s.count_bounds,       s.torsion_atom_count, s.fp_size, s.bits_per_feature,
                                  s.only_shortest_paths, s.include_chirality,  s.count_simulation};
}

// Whether ring data is requested depends on the settings, the call and the molecule's properties.
// The settings passed must be the ones the routine will then run with; a setter slipping in
// between could change the answer, which is why run_morgan_generator calls this under the lock.
std::expected<PreparedMolecule, FingerprintPreparationFailure> prepare_molecule_for_morgan(
    const ops::Molecule& molecule, const MorganSettings& settings, const FingerprintCallParams& call) {
  return prepare_molecule(molecule, morgan_needs_rings(settings.arguments, call, molecule.properties()));
}

// Needs no settings, as the flag is fixed, so it can run before the lock is taken.
std::expected<PreparedMolecule, FingerprintPreparationFailure> prepare_molecule_for_torsion(
    const ops::Molecule& molecule) {
  return prepare_molecule(molecule, true);
}

// The first option is always false and the atom invariants are passed on as stored, including
// their absence. The include_chirality flag of the torsion settings is not merged in.
TorsionInvariantOptions torsion_invariant_options(const TopologicalTorsionGeneratorSettings& settings) {
  return TorsionInvariantOptions{false, settings.atom_invariants};
}

namespace {

// Prepares the molecule and runs form on the live settings, both under one lock, so calls sharing
// a generator run one after another. A failure returned as a value does not poison the record;
// only an exception other than the two allocation-type ones does.
template <class Result, class Form>
std::expected<Result, FingerprintCallError> run_morgan_generator(const ops::Molecule& molecule,
                                                                 const MorganGenerator& generator,
                                                                 const FingerprintCallParams& call,
                                                                 FingerprintAdditionalOutput* output,
                                                                 Form form) {
  // Two layers: an empty optional means the record was poisoned and nothing ran, while the inner
  // expected carries the result or the error of this call.
  std::optional<std::expected<Result, FingerprintCallError>> outcome =
      with_generator_lock(*generator, [&](const MorganSettings& settings) -> std::expected<Result, FingerprintCallError> {
        auto prepared = prepare_molecule_for_morgan(molecule, settings, call);
        if (!prepared) return std::unexpected(FingerprintCallError::MorganPreparation{std::move(prepared.error())});
        auto result = form(prepared->view, settings.arguments, call, output);
        if (!result) return std::unexpected(FingerprintCallError::MorganGeneration{std::move(result.error())});
        return std::move(*result);
      });
  // Success and ordinary errors both leave here. Beyond this point the settings are out of reach,
  // so the preparation below uses a fixed true where the normal path asks morgan_needs_rings.
  if (outcome) return std::move(*outcome);
  // Poisoned: a molecule that cannot be prepared reports that first.
  if (auto prepared = prepare_molecule(molecule, true); !prepared) {
    return std::unexpected(FingerprintCallError::MorganPreparation{std::move(prepared.error())});
  }
  return std::unexpected(FingerprintCallError::MorganGeneration{MorganError::StatePoisoned{}});
}

// Prepares first and locks second, so slow preparation does not hold up other users of the
// generator. This order also means that an unpreparable molecule reports its own error even on a
// poisoned record, without the second preparation the Morgan runner needs.
template <class Result, class Form>
std::expected<Result, FingerprintCallError> run_torsion_generator(const ops::Molecule& molecule,
                                                                  const TopologicalTorsionGenerator& generator,
                                                                  const TopologicalTorsionCallParams& call,
                                                                  FingerprintAdditionalOutput* output,
                                                                  Form form) {
  auto prepared = prepare_molecule_for_torsion(molecule);
  if (!prepared) return std::unexpected(FingerprintCallError::TorsionPreparation{std::move(prepared.error())});
  std::optional<std::expected<Result, FingerprintCallError>> outcome = with_generator_lock(
      *generator,
      [&](const TopologicalTorsionGeneratorSettings& settings) -> std::expected<Result, FingerprintCallError> {
        // The invariant options are built afresh from the locked settings for each call, so a
        // changed generator needs no cached state updated.
        auto result = form(prepared->view, settings.settings, torsion_invariant_options(settings), call, output);
        if (!result) return std::unexpected(FingerprintCallError::TorsionGeneration{std::move(result.error())});
        return std::move(*result);
      });
  if (outcome) return std::move(*outcome);
  return std::unexpected(FingerprintCallError::TorsionGeneration{TopologicalTorsionError::StatePoisoned{}});
}

}  // namespace

std::expected<Fingerprint, FingerprintCallError> fingerprint_morgan_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output) {
  // Result must be spelled out, as it appears only in the return type and cannot be deduced. The
  // routine's value type has to fit it. The output pointer is handed on untouched, null included.
  return run_morgan_generator<Fingerprint>(molecule, generator, call, output, &morgan_bit_fingerprint);
}
std::expected<SparseBitFingerprint, FingerprintCallError> fingerprint_morgan_sparse_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output) {
  return run_morgan_generator<SparseBitFingerprint>(molecule, generator, call, output, &morgan_sparse_fingerprint);
}
std::expected<SparseCountFingerprint32, FingerprintCallError> fingerprint_morgan_count_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output) {
  return run_morgan_generator<SparseCountFingerprint32>(molecule, generator, call, output, &morgan_count_fingerprint);
}
std::expected<SparseCountFingerprint, FingerprintCallError> fingerprint_morgan_sparse_count_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output) {
  return run_morgan_generator<SparseCountFingerprint>(molecule, generator, call, output,
                                                      &morgan_sparse_count_fingerprint);
}

std::expected<Fingerprint, FingerprintCallError> fingerprint_topological_torsion_with_generator(
    const ops::Molecule& molecule, const TopologicalTorsionGenerator& generator,
    const TopologicalTorsionCallParams& call, FingerprintAdditionalOutput* output) {
  // The torsion routines take the invariant options as an extra argument, so a Morgan routine
  // cannot be passed to this runner or the other way round.
  return run_torsion_generator<Fingerprint>(molecule, generator, call, output, &tt_generator_fingerprint);
}
std::expected<SparseBitFingerprint, FingerprintCallError> fingerprint_topological_torsion_sparse_with_generator(
    const ops::Molecule& molecule, const TopologicalTorsionGenerator& generator,
    const TopologicalTorsionCallParams& call, FingerprintAdditionalOutput* output) {
  return run_torsion_generator<SparseBitFingerprint>(molecule, generator, call, output,
                                                     &tt_generator_sparse_fingerprint);
}
std::expected<SparseCountFingerprint32, FingerprintCallError> fingerprint_topological_torsion_count_with_generator(
    const ops::Molecule& molecule, const TopologicalTorsionGenerator& generator,
    const TopologicalTorsionCallParams& call, FingerprintAdditionalOutput* output) {
  return run_torsion_generator<SparseCountFingerprint32>(molecule, generator, call, output, &tt_generator_counts);
}
std::expected<SparseCountFingerprint, FingerprintCallError>
fingerprint_topological_torsion_sparse_count_with_generator(const ops::Molecule& molecule,
                                                            const TopologicalTorsionGenerator& generator,
                                                            const TopologicalTorsionCallParams& call,
                                                            FingerprintAdditionalOutput* output) {
  return run_torsion_generator<SparseCountFingerprint>(molecule, generator, call, output,
                                                       &tt_generator_sparse_counts);
}

}  // namespace tarvex::fingerprints
