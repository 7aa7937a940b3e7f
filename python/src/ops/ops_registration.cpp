#include "python/src/ops/ops_registration.hpp"

#include "python/src/ops/builder.hpp"
#include "python/src/ops/chemistry_params.hpp"
#include "python/src/ops/chemistry_problems.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kMoleculeClassRows[] = {
    class_item("Molecule", &molecule_cell),
};

constexpr RegistrationItem kValenceRows[] = {
    enum_like_class(EnumLike::ValenceModel),
    class_item("ValenceParams", &valence_params_cell),
};

constexpr RegistrationItem kChemistryParamsRows[] = {
    exception_item("ChemistryProblemError"),
    exception_item("SanitizeError"),
    exception_item("MatrixError"),
    exception_item("KekulizeError"),
    enum_like_class(EnumLike::SanitizeStage),
    class_item("SanitizeOperations", &sanitize_operations_cell),
    class_item("SanitizeParams", &sanitize_params_cell),
    class_item("ChemistryProblem", &chemistry_problem_cell),
    class_item("ChemistryProblemReport", &chemistry_problem_report_cell),
    class_item("KekulizeParams", &kekulize_params_cell),
    class_item("RingSearchParams", &ring_search_params_cell),
    pending_class("StructureTagParams"),
    pending_class("DistanceMatrixParams"),
    pending_class("DistanceMatrix3dParams"),
    pending_class("AtomPositionParams"),
    class_item("RemoveHsParams", &remove_hs_params_cell),
    enum_like_class(EnumLike::AromaticityModel),
    class_item("AromaticityParams", &aromaticity_params_cell),
    class_item("AddHsParams", &add_hs_params_cell),
    pending_class("DenseMatrix"),
};

constexpr RegistrationItem kMoleculeBuilderRows[] = {
    class_item("AtomSpec", &atom_spec_cell),
    class_item("BondSpec", &bond_spec_cell),
    class_item("MoleculeBuilder", &molecule_builder_cell),
};

}  // namespace

RegistrationRows molecule_class_rows() { return kMoleculeClassRows; }
RegistrationRows valence_rows() { return kValenceRows; }
RegistrationRows chemistry_params_rows() { return kChemistryParamsRows; }
RegistrationRows molecule_builder_rows() { return kMoleculeBuilderRows; }

}  // namespace tarvex::py
