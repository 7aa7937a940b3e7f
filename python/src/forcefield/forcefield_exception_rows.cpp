// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/forcefield/forcefield_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kForcefieldExceptionRows[] = {
    {"UffOptimizationError", "UffOptimizationError", "uff_optimization", kCauseLast, false,
     kNoRules, &convert::make_uff_optimization_error},
    {"MmffOptimizationError", "MmffOptimizationError", "mmff_optimization", kCauseLast, false,
     kNoRules, &convert::make_mmff_optimization_error},
    {"MmffPropertiesError MmffMolPropertiesError", "MmffMolPropertiesError", "mmff_properties",
     kCauseLast, false, kNoRules, &convert::make_mmff_mol_properties_error},
    {"PersistentForceFieldError ForceFieldError", "ForceFieldError", "persistent_forcefield",
     kCauseLast, false, kNoRules, &convert::make_force_field_error},
    {"PersistentUffForceFieldError UffForceFieldError", "UffForceFieldError",
     "persistent_forcefield", kCauseLast, false, kNoRules, &convert::make_uff_force_field_error},
};

}  // namespace

ConverterRows forcefield_exception_rows() { return kForcefieldExceptionRows; }

}  // namespace tarvex::py
