/*
 * Holds the constant tables from which this folder's classes, enums and exceptions are registered,
 * and the tables that say how its C++ errors become Python exceptions. The first group pairs a
 * Python name with the function that yields the type cell; four small accessors hand it out. The
 * second group maps an error variant to the fields its exception carries, and the converter table
 * at the end ties those variant tables to exception class names. Being constexpr, the tables need
 * no set-up when the module loads; a new class or error variant needs a new row.
 */
#include "python/src/ops/coordinates_3d_methods.hpp"
#include "python/src/ops/distance_matrix_methods.hpp"
#include "python/src/ops/ops_registration.hpp"

#include "python/src/ops/builder.hpp"
#include "python/src/ops/chemistry_params.hpp"
#include "python/src/ops/chemistry_problems.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

// A row stores the address of the cell function and does not call it, so building the table
// creates no Python type.
constexpr RegistrationItem kMoleculeClassRows[] = {
    class_item("Molecule", &molecule_cell),
};

constexpr RegistrationItem kValenceRows[] = {
    enum_like_class(EnumLike::ValenceModel),
    class_item("ValenceParams", &valence_params_cell),
};

// KekulizeError, SanitizeError and MatrixError are spelled again as target names in
// kOpsExceptionRows, so a rename has to be made in both tables.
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
    class_item("StructureTagParams", &structure_tag_params_cell),
    class_item("DistanceMatrixParams", &distance_matrix_params_cell),
    class_item("DistanceMatrix3dParams", &distance_matrix_3d_params_cell),
    class_item("AtomPositionParams", &atom_position_params_cell),
    class_item("RemoveHsParams", &remove_hs_params_cell),
    enum_like_class(EnumLike::AromaticityModel),
    class_item("AromaticityParams", &aromaticity_params_cell),
    class_item("AddHsParams", &add_hs_params_cell),
    class_item("DenseMatrix", &dense_matrix_cell),
};

constexpr RegistrationItem kMoleculeBuilderRows[] = {
    class_item("AtomSpec", &atom_spec_cell),
    class_item("BondSpec", &bond_spec_cell),
    class_item("MoleculeBuilder", &molecule_builder_cell),
};

}  // namespace

// The tables have static storage duration, so rows that refer to them stay valid for the whole
// run.
RegistrationRows molecule_class_rows() { return kMoleculeClassRows; }
RegistrationRows valence_rows() { return kValenceRows; }
RegistrationRows chemistry_params_rows() { return kChemistryParamsRows; }
RegistrationRows molecule_builder_rows() { return kMoleculeBuilderRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// A rule is the variant's name and a space-separated list of fields: AtomPropertyIndex, for
// example, has the two fields atom_index and atom_count.
constexpr VariantRule kOperation[] = {
    {"AtomPropertyIndex", "atom_index atom_count"},
    {"ReservedAtomPropertyKey", "key"},
};

// Entries are bare field names except in BadBondType, where order:BondOrder adds a second name
// after a colon. UnsupportedBondOrder in kMatrix uses the same form.
constexpr VariantRule kValence[] = {
    {"PiElectronExplicitValenceCacheNotInitialized", "atom"},
    {"PiElectronInvariant", "atom explicit_valence physical_bonds"},
    {"InvalidValence", "atom atomic_number formal_charge phase calculated reason message"},
    {"AtomOutOfRange", "atom atom_count"},
    {"AdjacencyAtomOutOfRange", "atom neighbor_atom atom_count"},
    {"AdjacencyBondOutOfRange", "atom bond bond_count"},
    {"AdjacencyEndpointMismatch", "atom neighbor_atom bond begin end"},
    {"InvalidExplicitValenceInput", "atom value"},
    {"PeriodicTableLookup", "atomic_number field"},
    {"ExplicitValenceCacheNotInitialized", "atom"},
    {"ImplicitValenceCacheNotInitialized", "atom"},
    {"HydrogenCountOverflow", "atom explicit implicit neighbor_hydrogens"},
    {"BadBondType", "bond order:BondOrder"},
};

constexpr VariantRule kMatrix[] = {
    {"ActiveAtomOutOfRange", "position atom atom_count"},
    {"DuplicateActiveAtom", "atom first_position second_position"},
    {"ActiveBondOutOfRange", "position bond bond_count"},
    {"DuplicateActiveBond", "bond first_position second_position"},
    {"ActiveBondEndpointMissing", "bond endpoint atom"},
    {"UnsupportedBondOrder", "bond order:BondOrder"},
    {"ConformerNotFound", "conformer_id"},
    {"MatrixDimensionOverflow", "dimension"},
};

// Two rows depart from the plain field list: NotKekulizable writes a name, an equals sign and two
// names split by a bar, and Valence pairs an empty list with kDirect.
constexpr VariantRule kKekulize[] = {
    {"AtomSelectionLength", "expected actual"},
    {"BondSelectionLength", "expected actual"},
    {"CandidateAtomOutOfRange", "atom atom_count"},
    {"DuplicateCandidateAtom", "atom"},
    {"MatchingStateLength", "field expected actual"},
    {"DuplicateDoneAtom", "atom"},
    {"MissingCandidateBond", "begin end"},
    {"MissingBacktrackAnchor", "atom"},
    {"QuestionSubsetOverflow", "questions bit_width"},
    {"AromaticAtomOutsideRing", "atom"},
    {"NotKekulizable", "problem_atoms=problem_atoms|atoms"},
    {"PostconditionValenceMismatch", "atom before after"},
    {"UnsupportedQueryState", "bond detail"},
    {"IntegerOverflow", "atom field"},
    // The valence error is always raised as its own class here.
    {"Valence", "", kDirect},
};

// Shared by thirteen of the fourteen kSanitize rows, which therefore list the same single entry;
// InvalidOperations has two fields of its own.
constexpr std::string_view kStage = "stage:SanitizeStage";

constexpr VariantRule kSanitize[] = {
    {"InvalidOperations", "bits unknown_bits"},
    {"InvalidTopology", kStage},
    {"InvalidQueryState", kStage},
    {"Cleanup", kStage},
    {"Properties", kStage},
    {"Rings", kStage},
    {"Kekulize", kStage},
    {"Radicals", kStage},
    {"Aromaticity", kStage},
    {"Conjugation", kStage},
    {"Hybridization", kStage},
    {"Atropisomers", kStage},
    {"Chirality", kStage},
    {"AdjustHs", kStage},
};

// The first string can hold two names separated by a space, as in the first two rows, while the
// second holds one exception class name. The operation row alone uses kCauseLast and supplies a
// conversion function. AromaticityError and HydrogenError have no variant table, so they take
// kNoRules, an empty third string and kMessageAndCause.
constexpr ConverterSpec kOpsExceptionRows[] = {
    {"OperationError MoleculeOperationError", "OperationError", "operation", kCauseLast, true,
     kOperation, &convert::make_operation_error},
    {"AtomValenceError ValenceError", "ValenceError", "valence", kSharedFirst, true, kValence},
    {"KekulizeError", "KekulizeError", "kekulize", kSharedFirst, true, kKekulize},
    {"SanitizeError", "SanitizeError", "sanitize", kSharedFirst, true, kSanitize},
    {"MatrixError", "MatrixError", "matrices", kSharedFirst, true, kMatrix},
    {"AromaticityError", "AromaticityError", "", kMessageAndCause, true, kNoRules},
    {"HydrogenError", "HydrogenError", "", kMessageAndCause, true, kNoRules},
};

}  // namespace

ConverterRows ops_exception_rows() { return kOpsExceptionRows; }

}  // namespace tarvex::py
