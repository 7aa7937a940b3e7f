/*
 * Expands one definition macro for each of the fourteen error classes that the header declares,
 * each class there having its line here. The expansions stand inside the namespace, where the bare
 * class names resolve, and below the include that supplies the implementation macro.
 */
#include "fingerprints/fingerprint_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::fingerprints {

TARVEX_DEFINE_ERROR_TYPE(FingerprintValueError);
TARVEX_DEFINE_ERROR_TYPE(FingerprintPreparationFailure);
TARVEX_DEFINE_ERROR_TYPE(GeneratorJsonError);
TARVEX_DEFINE_ERROR_TYPE(FingerprintWorkerError);
TARVEX_DEFINE_ERROR_TYPE(MorganError);
TARVEX_DEFINE_ERROR_TYPE(AtomCodeError);
TARVEX_DEFINE_ERROR_TYPE(AtomPairError);
TARVEX_DEFINE_ERROR_TYPE(TopologicalTorsionError);
TARVEX_DEFINE_ERROR_TYPE(FingerprintCallError);
TARVEX_DEFINE_ERROR_TYPE(PathFingerprintError);
TARVEX_DEFINE_ERROR_TYPE(TopologicalFingerprintError);
TARVEX_DEFINE_ERROR_TYPE(PatternError);
TARVEX_DEFINE_ERROR_TYPE(MaccsError);
TARVEX_DEFINE_ERROR_TYPE(MolecularHashError);

}  // namespace tarvex::fingerprints
