/*
 * Holds constant tables that say what the fingerprint part of the module exposes to Python and how
 * its library errors turn into exceptions. Class rows pair a Python name with the address of a
 * cell function, so building a table creates no class; exception rows carry just a name, and
 * function rows point at function descriptions defined elsewhere. Small accessor functions hand
 * each table out, one per registration group. The exception classes named in the conversion table
 * also appear as exception rows in the groups, so the spelling must agree in both places.
 */
#include "python/src/fingerprints/fingerprints_registration.hpp"

#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/fingerprints/path_fingerprint_classes.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"

namespace tarvex::py {
namespace {

// Covers the torsion, atom-pair and Morgan generators with their settings, call parameters and
// invariant providers. FingerprintAdditionalOutput is listed here and not with the value classes.
// The cell is passed as a function address, without a call, which keeps the table constexpr.
constexpr RegistrationItem kFingerprintGeneratorRows[] = {
    class_item("TopologicalTorsionFingerprintGenerator", &torsion_generator_cell),
    class_item("TopologicalTorsionSettings", &torsion_settings_cell),
    class_item("TopologicalTorsionCallParams", &torsion_call_params_cell),
    class_item("TopologicalTorsionParams", &torsion_params_cell),
    class_item("AtomCodeExplanation", &atom_code_explanation_cell),
    class_item("AtomPairsParameters", &atom_pairs_parameters_cell),
    class_item("AtomPairAtomCodeResult", &atom_pair_atom_code_result_cell),
    exception_item("AtomCodeExplanationError"),
    class_item("LegacyTopologicalTorsionParams", &legacy_torsion_params_cell),
    class_item("TopologicalTorsionFingerprintParams", &torsion_fingerprint_params_cell),
    class_item("AtomPairParams", &atom_pair_params_cell),
    class_item("AtomPairFingerprintParams", &atom_pair_fingerprint_params_cell),
    class_item("AtomPairAtomInvariantsGenerator", &atom_pair_atom_invariants_cell),
    class_item("MorganParams", &morgan_params_cell),
    class_item("MorganAtomInvariantsGenerator", &morgan_atom_invariants_cell),
    class_item("MorganBondInvariantsGenerator", &morgan_bond_invariants_cell),
    class_item("MorganFingerprintGenerator", &morgan_generator_cell),
    class_item("MorganSettings", &morgan_settings_cell),
    class_item("MorganCallParams", &morgan_call_params_cell),
    class_item("MorganInvariants", &morgan_invariants_cell),
    class_item("MorganFingerprintParams", &morgan_fingerprint_params_cell),
    class_item("FingerprintAdditionalOutput", &fingerprint_additional_output_cell),
};

// The bit and count values and the batch. The string is the name given for the Python class; the
// cell function decides which class it is, so the two must be kept in step.
constexpr RegistrationItem kFingerprintValueRows[] = {
    class_item("Fingerprint", &fingerprint_cell),
    class_item("FingerprintBatch", &fingerprint_batch_cell),
    class_item("SparseBitFingerprint", &sparse_bit_fingerprint_cell),
    class_item("SparseCountFingerprint", &sparse_count_fingerprint_cell),
    class_item("SparseCountFingerprint32", &sparse_count_fingerprint32_cell),
};

// Errors tied to the generators and fingerprint values. Errors of the layered, pattern,
// topological, MACCS and Avalon fingerprints sit in those groups' own tables.
constexpr RegistrationItem kFingerprintErrorRows[] = {
    exception_item("AtomPairReadError"),
    exception_item("TopologicalTorsionReadError"),
    exception_item("FingerprintJsonError"),
    exception_item("MorganReadError"),
    exception_item("FingerprintPreparationError"),
    exception_item("FingerprintError"),
};

// Takes the address of a single function description, where the query fingerprint rows below index
// into an array.
constexpr RegistrationItem kPathScoreRows[] = {
    exception_item("TopologicalTorsionPathScoreError"),
    module_function(&kExplainPathScoreFunction),
};

constexpr RegistrationItem kMaccsRows[] = {
    class_item("MaccsFingerprintParams", &maccs_fingerprint_params_cell),
    exception_item("MaccsFingerprintError"),
};

// Uses entries 0 and 1 of kQueryFingerprintFunctions. The topological rows take 2 and 3 and the
// pattern rows 4 and 5, so reordering that array would register functions under the wrong group
// without a compile error.
constexpr RegistrationItem kLayeredFingerprintRows[] = {
    class_item("LayeredFingerprintLayers", &layered_fingerprint_layers_cell),
    class_item("LayeredFingerprintParams", &layered_fingerprint_params_cell),
    class_item("LayeredFingerprintResult", &layered_fingerprint_result_cell),
    exception_item("LayeredFingerprintError"),
    module_function(&kQueryFingerprintFunctions[0]),
    module_function(&kQueryFingerprintFunctions[1]),
};

// Two separate exceptions: AvalonFingerprintError is the target of a row in the conversion table
// below, while AvalonEngineError has no row there.
constexpr RegistrationItem kAvalonRows[] = {
    class_item("AvalonFingerprintFlags", &avalon_fingerprint_flags_cell),
    class_item("AvalonFingerprintParams", &avalon_fingerprint_params_cell),
    exception_item("AvalonFingerprintError"),
    exception_item("AvalonEngineError"),
};

// Entries 4 and 5 of the shared function array, although this table comes before the one that uses
// 2 and 3.
constexpr RegistrationItem kPatternFingerprintRows[] = {
    class_item("PatternFingerprintParams", &pattern_fingerprint_params_cell),
    exception_item("PatternFingerprintError"),
    module_function(&kQueryFingerprintFunctions[4]),
    module_function(&kQueryFingerprintFunctions[5]),
};

// Registers both the output request class and the output class, which have similar names but
// different cells.
constexpr RegistrationItem kTopologicalFingerprintRows[] = {
    class_item("TopologicalFingerprintParams", &topological_fingerprint_params_cell),
    class_item("TopologicalFingerprintOutputRequest", &topological_output_request_cell),
    class_item("TopologicalFingerprintOutput", &topological_fingerprint_output_cell),
    class_item("TopologicalFingerprintResult", &topological_fingerprint_result_cell),
    exception_item("TopologicalFingerprintError"),
    module_function(&kQueryFingerprintFunctions[2]),
    module_function(&kQueryFingerprintFunctions[3]),
};

// Kept apart from the fingerprint errors; their conversion rows use the domains `molecular_hash`
// and `cip_ranking`.
constexpr RegistrationItem kMolecularHashErrorRows[] = {
    exception_item("MoleculeHashError"),
    exception_item("CipRankError"),
};

}  // namespace

// These accessors are the only way to reach the tables from other source files, since the tables
// have internal linkage. A new table needs its own accessor here and a declaration in the header.
RegistrationRows fingerprint_generator_rows() { return kFingerprintGeneratorRows; }
RegistrationRows fingerprint_value_rows() { return kFingerprintValueRows; }
RegistrationRows fingerprint_error_rows() { return kFingerprintErrorRows; }
RegistrationRows path_score_rows() { return kPathScoreRows; }
RegistrationRows maccs_rows() { return kMaccsRows; }
RegistrationRows layered_fingerprint_rows() { return kLayeredFingerprintRows; }
RegistrationRows avalon_rows() { return kAvalonRows; }
RegistrationRows pattern_fingerprint_rows() { return kPatternFingerprintRows; }
RegistrationRows topological_fingerprint_rows() { return kTopologicalFingerprintRows; }
RegistrationRows molecular_hash_error_rows() { return kMolecularHashErrorRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// The left string selects the variant and the right one lists its attributes, separated by spaces:
// a SparseIndexOutOfRange error gives the exception `index` and `size`.
constexpr VariantRule kFingerprintValue[] = {
    {"SparseIndexOutOfRange", "index size"},
    {"BitLengthMismatch", "left right"},
    {"InvalidFoldFactor", "factor n_bits=n_bits|bits"},
    {"RangeError", "value"},
    {"UndefinedArithmetic", "site"},
    {"PreconditionViolation", "what"},
    {"InvalidArguments", "reason"},
};

// The third member is spelled out as kNone, so no cause is chained for a bad argument.
constexpr VariantRule kLayered[] = {
    {"InvalidArguments", "reason", kNone},
};

// Unlike the value rules above, BitLengthMismatch here also names kNone instead of leaving the
// cause rule at its default.
constexpr VariantRule kPattern[] = {
    {"InvalidArguments", "reason", kNone},
    {"BitLengthMismatch", "left right", kNone},
};

// RankCount reports its numbers as attributes. CipRanks has an empty list and kDirect, so the
// reader finds the detail in the chained cause.
constexpr VariantRule kMoleculeHash[] = {
    {"RankCount", "actual atom_count"},
    {"CipRanks", "", kDirect},
};

// Every variant carries numbers or names that locate the problem, such as the atom, its degree and
// the supported maximum for TooManyNeighbors.
constexpr VariantRule kCipRank[] = {
    {"ValenceRowCount", "field actual atom_count"},
    {"NegativeImplicitHydrogen", "atom value"},
    {"AtomMapOutOfRange", "atom map_number"},
    {"InvariantCount", "actual atom_count"},
    {"InvariantOutOfRange", "atom value"},
    {"TooManyNeighbors", "atom degree maximum_supported"},
    {"UnsupportedBondOrder", "bond order:BondOrderCode"},
};

// One row per target, with aliases sharing the first string: FingerprintSettingsError and
// GeneratorJsonError both become FingerprintJsonError. The second string must match a registered
// exception name. Rows whose attributes follow fixed lists name a rule table; those needing more
// give kNoRules and a `make_` function, and a few, such as FingerprintPreparationError, have
// neither.
constexpr ConverterSpec kFingerprintsExceptionRows[] = {
    {"MorganFingerprintError MorganReadError", "MorganReadError", "fingerprints", kSharedFirst,
     true, kNoRules, &convert::make_generator_read_error},
    {"AtomPairFingerprintError AtomPairReadError", "AtomPairReadError", "fingerprints",
     kSharedFirst, true, kNoRules, &convert::make_generator_read_error},
    {"FingerprintCallError", "MorganReadError", "fingerprints", kSharedFirst, true, kNoRules,
     &convert::make_fingerprint_call_error},
    {"FingerprintLayerError LayeredFingerprintError PathFingerprintError", "LayeredFingerprintError", "Fingerprint",
     kCauseLast, true, kLayered},
    {"PatternFingerprintError PatternError", "PatternFingerprintError", "Fingerprint", kCauseLast, true,
     kPattern},
    {"FingerprintValueError FingerprintError", "FingerprintError", "fingerprints", kSharedFirst,
     true, kFingerprintValue},
    {"TopologicalTorsionFingerprintError TopologicalTorsionReadError",
     "TopologicalTorsionReadError", "fingerprints", kSharedFirst, true, kNoRules,
     &convert::make_generator_read_error},
    {"FingerprintPreparationError", "FingerprintPreparationError", "fingerprints", kSharedFirst,
     true, kNoRules},
    {"TopologicalFingerprintError", "TopologicalFingerprintError", "Fingerprint", kCauseLast, false,
     kNoRules, &convert::make_topological_fingerprint_error},
    {"MaccsError MaccsKeyError MaccsFingerprintError", "MaccsFingerprintError", "Fingerprint",
     kCauseLast, false, kNoRules, &convert::make_maccs_fingerprint_error},
    {"AvalonFingerprintError", "AvalonFingerprintError", "Fingerprint", kCauseLast, false, kNoRules,
     &convert::make_avalon_error},
    {"FingerprintJsonError FingerprintSettingsError GeneratorJsonError", "FingerprintJsonError",
     "fingerprints",
     kSharedFirst, false, kNoRules},
    {"MolecularHashError MoleculeHashError", "MoleculeHashError", "molecular_hash", kSharedFirst,
     false, kMoleculeHash},
    {"CipRankError", "CipRankError", "cip_ranking", kSharedFirst, false, kCipRank},
};

}  // namespace

// Hands out the conversion table, separate from the registration groups: those make names
// available, this one picks among them when an error is raised.
ConverterRows fingerprints_exception_rows() { return kFingerprintsExceptionRows; }

}  // namespace tarvex::py
