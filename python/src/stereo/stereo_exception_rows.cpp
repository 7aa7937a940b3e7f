// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/stereo/stereo_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kPotentialStereo[] = {
    {"InvalidPropertyKind", "atom property property_kind"},
    {"InvalidRingStereoReference", "atom value"},
    {"EmptyRingStereoReferences", "atom"},
    {"InvalidValence", "field actual atom_count"},
    {"InvalidValenceValue", "field atom value"},
    {"AtomOutOfRange", "atom atom_count"},
    {"InvalidRingInfo", "reason row value limit"},
    {"InvalidAtomDegree", "atom degree"},
    {"InvalidBondDegree", "bond endpoint degree"},
    {"InvalidStereoReferences", "bond reason"},
    {"UnsupportedBondOrder", "bond order:BondOrder"},
    {"InvalidChiralPermutation", "atom permutation"},
    {"AtropisomerDependencyUnavailable", "bond"},
    {"RefinementDidNotConverge", "iterations"},
};

constexpr VariantRule kStereoRead[] = {
    {"PotentialStereo", "", kDirect},
    {"PropertyString", "", kDirect},
};

constexpr ConverterSpec kStereoExceptionRows[] = {
    {"StereoError", "StereoError", "", kMessageAndCause, true, kNoRules},
    {"PotentialStereoError", "PotentialStereoError", "stereo", kSharedFirst, false,
     kPotentialStereo},
    {"StereoReadError", "StereoReadError", "stereo", kSharedFirst, false, kStereoRead},
};

}  // namespace

ConverterRows stereo_exception_rows() { return kStereoExceptionRows; }

}  // namespace tarvex::py
