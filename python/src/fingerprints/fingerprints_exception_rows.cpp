// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/fingerprints/fingerprints_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// Each rule pairs a variant name with a space-separated list of attributes: BitLengthMismatch sets
// `left` and `right`. The cause rule is left at its default here.
constexpr VariantRule kFingerprintValue[] = {
    {"SparseIndexOutOfRange", "index size"},
    {"BitLengthMismatch", "left right"},
    {"InvalidFoldFactor", "factor n_bits=n_bits|bits"},
    {"RangeError", "value"},
    {"UndefinedArithmetic", "site"},
    {"PreconditionViolation", "what"},
    {"InvalidArguments", "reason"},
};

// Names kNone explicitly, so this variant chains no cause.
constexpr VariantRule kLayered[] = {
    {"InvalidArguments", "reason", kNone},
};

constexpr VariantRule kPattern[] = {
    {"InvalidArguments", "reason", kNone},
    {"BitLengthMismatch", "left right", kNone},
};

// CipRanks lists no attributes and asks for kDirect, so its detail travels in the chained cause;
// RankCount carries its two numbers itself.
constexpr VariantRule kMoleculeHash[] = {
    {"RankCount", "actual atom_count"},
    {"CipRanks", "", kDirect},
};

// Rules for the ranking error in its own right, used by the CipRankError row at the end of the
// table below.
constexpr VariantRule kCipRank[] = {
    {"ValenceRowCount", "field actual atom_count"},
    {"NegativeImplicitHydrogen", "atom value"},
    {"AtomMapOutOfRange", "atom map_number"},
    {"InvariantCount", "actual atom_count"},
    {"InvariantOutOfRange", "atom value"},
    {"TooManyNeighbors", "atom degree maximum_supported"},
    {"UnsupportedBondOrder", "bond order:BondOrderCode"},
};

// The first string may hold several library error names separated by spaces, all turned into the
// class named second: MaccsError and MaccsKeyError both become MaccsFingerprintError. Two rows may
// also share a class, as FingerprintCallError and MorganFingerprintError both become
// MorganReadError. The third string is the domain. A row either names a rule table or passes
// kNoRules, in some cases with a function that builds the exception itself.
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

// The table has static storage, so its rows can be read at any time after this returns.
ConverterRows fingerprints_exception_rows() { return kFingerprintsExceptionRows; }

}  // namespace tarvex::py
