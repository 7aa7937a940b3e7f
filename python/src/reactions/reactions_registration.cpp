/*
 * Lists what the reaction folder adds to the Python module and how its C++ errors become Python
 * exceptions. reaction_rows() returns the enums, classes, exceptions and functions to register,
 * while reactions_exception_rows() returns one converter row per exception, each with a table of
 * rules for the variants of that error. The two lists are tied together by name: an exception
 * named in a converter row also has an exception_item. Both are constant tables with static
 * storage, so the returned rows can refer to them at any time.
 */
#include "python/src/reactions/reactions_registration.hpp"

#include "python/src/reactions/reaction_classes.hpp"

namespace tarvex::py {
namespace {

// class_item receives the address of an accessor, not its result, so the table can be constexpr
// and a cell is built only when its accessor is first called. The name strings repeat those in the
// class definitions and must be changed together with them.
constexpr RegistrationItem kReactionRows[] = {
    enum_like_class(EnumLike::ReactionRole),
    enum_like_class(EnumLike::ReactionValidationSeverity),
    enum_like_class(EnumLike::ReactionValidationIssueKind),
    class_item("ReactionCoordinateSelection", &reaction_coordinate_selection_cell),
    class_item("ReactionParseParams", &reaction_parse_params_cell),
    class_item("ReactionValidationParams", &reaction_validation_params_cell),
    class_item("ReactionSingleRunParams", &reaction_single_run_params_cell),
    class_item("ReactionRunParams", &reaction_run_params_cell),
    class_item("ReactionApplyParams", &reaction_apply_params_cell),
    class_item("ReactionTemplateRemovalParams", &reaction_template_removal_params_cell),
    class_item("ReactionWriteParams", &reaction_write_params_cell),
    class_item("Reaction", &reaction_cell),
    class_item("ReactionTemplateRemoval", &reaction_template_removal_cell),
    class_item("ReactionApplyResult", &reaction_apply_result_cell),
    class_item("ReactionValidationReport", &reaction_validation_report_cell),
    class_item("ReactionValidationIssue", &reaction_validation_issue_cell),
    exception_item("ReactionModelError"),
    exception_item("ReactionParseError"),
    exception_item("ReactionRunError"),
    exception_item("ReactionApplyError"),
    exception_item("ReactionProductError"),
    exception_item("ReactionWriteError"),
    exception_item("ReactionValidationError"),
    exception_item("ReactionInitializationError"),
    module_function(&kParseSmirksFunction),
    module_function(&kParseSmirksWithParamsFunction),
};

}  // namespace

RegistrationRows reaction_rows() { return kReactionRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// Attribute names are separated by spaces, so this stands for two attributes, role and template.
// The part after the colon is the name of the enum class registered above.
constexpr std::string_view kRoleTemplate = "role:ReactionRole template";

// The first string names the error variant and the second its attributes. TemplateAtomBounds, for
// example, carries four: role, template, atom and atom_count.
constexpr VariantRule kReactionParse[] = {
    {"ParserCleanup", kRoleTemplate},
    {"TemplateAtomBounds", "role:ReactionRole template atom atom_count"},
    {"StereoDegreeArithmetic", "reactant product"},
    {"StereoInversionFlag", "product atom flag"},
    {"Separators", "count"},
    {"MultiStep", "count"},
    {"ComponentBounds", "start end"},
    {"Smarts", "role:ReactionRole template text"},
    {"Smiles", "role:ReactionRole template text"},
    {"ComponentEncoding", "role:ReactionRole template text"},
    {"Model", kRoleTemplate},
    {"CxParse", "role:ReactionRole template start_atom start_bond"},
    {"CxLowering", "role:ReactionRole template start_atom start_bond"},
    {"StereoOrder", "product atom"},
};

constexpr VariantRule kReactionModel[] = {
    {"TemplateIndex", "role:ReactionRole index count"},
    {"Template", kRoleTemplate},
};

// Only the first three variants carry a role. Python code that handles ReactionValidationError has
// to allow for the others, which give a template and an atom without it.
constexpr VariantRule kReactionValidation[] = {
    {"Property", "role:ReactionRole template atom property"},
    {"MapOverflow", "role:ReactionRole template atom property value"},
    {"AtomBounds", "role:ReactionRole template atom atom_count"},
    {"MissingReactingAtom", "template atom map"},
    {"QueryArithmetic", "template atom"},
    {"Annotation", "template atom property"},
};

// Initialization in the run and apply tables uses the same kDirect rule, so a validation failure
// can sit two levels down: ReactionRunError, then ReactionInitializationError, then
// ReactionValidationError.
constexpr VariantRule kReactionInitialization[] = {
    {"Validation", "", kDirect},
};

// The arity variants report both sides of the mismatch: three reactants given to a two-reactant
// reaction would be expected 2, actual 3.
constexpr VariantRule kReactionRun[] = {
    {"Product", "set template"},
    {"CoordinateSelectionArity", "expected actual"},
    {"Initialization", "", kDirect},
    {"ReactantArity", "expected actual"},
    {"ReactantTemplateIndex", "index count"},
    {"Matching", "reactant template"},
    {"MatchAtomIndex", "reactant template atom atom_count"},
    {"CombinationLevel", "level count"},
    {"CombinationSize", "expected actual"},
};

// Matching and Product also occur in the run table, but with attributes there and kDirect here.
// Rules belong to one error type, so the tables cannot be merged by variant name.
constexpr VariantRule kReactionApply[] = {
    {"SourceText", "", kDirect},
    {"Initialization", "", kDirect},
    {"ApplicabilityArity", "reactants products"},
    {"AddsProductAtom", "atom"},
    {"Matching", "", kDirect},
    {"Product", "", kDirect},
    {"Edit", "", kDirect},
};

// PropertyInt, PropertyUInt and MissingProperty share the attributes atom and key, so a handler
// can read the same two for each of them.
constexpr VariantRule kReactionProduct[] = {
    {"Coordinate", "", kDirect},
    {"TopologyEdit", "", kDirect},
    {"Adjacency", "", kDirect},
    {"RingFinding", "", kDirect},
    {"SourceUInt", "", kDirect},
    {"Valence", "", kDirect},
    {"Radicals", "", kDirect},
    {"StereoOrder", "", kDirect},
    {"DoubleBondStereo", "", kDirect},
    {"StereoGetter", "atom"},
    {"CoordinateSelection", "", kDirect},
    {"CarrierIdentity", "", kDirect},
    {"PropertyInt", "atom key"},
    {"PropertyUInt", "atom key"},
    {"MissingProperty", "atom key"},
    {"MoleculeProperty", "", kDirect},
    {"AtomProperty", "", kDirect},
    {"BondValue", "", kDirect},
    {"TemplateProperty", "", kDirect},
    {"Invariant", "stage detail reactant_atom product_atom bond"},
    {"RowOverflow", "row_kind=row_kind|kind index"},
    {"QueryReactantBond", "bond"},
};

constexpr VariantRule kReactionWrite[] = {
    {"Cx", "", kDirect},
    {"Template", kRoleTemplate},
    {"Connectivity", kRoleTemplate},
    {"CoordinateSelectionArity", "expected actual"},
};

// The first string may list several library errors. ReactionTemplateMatchError shares the run row,
// so it reaches Python as ReactionRunError under the kReactionRun rules and has no exception class
// of its own in the registration table.
constexpr ConverterSpec kReactionsExceptionRows[] = {
    {"ReactionModelError", "ReactionModelError", "reaction", kSharedFirst, true, kReactionModel},
    {"ReactionParseError", "ReactionParseError", "reaction", kSharedFirst, true, kReactionParse},
    {"ReactionRunError ReactionTemplateMatchError", "ReactionRunError", "reaction", kSharedFirst,
     true, kReactionRun},
    {"ReactionApplyError", "ReactionApplyError", "reaction", kSharedFirst, true, kReactionApply},
    {"ReactionProductError", "ReactionProductError", "reaction", kSharedFirst, true,
     kReactionProduct},
    {"ReactionWriteError", "ReactionWriteError", "reaction", kSharedFirst, true, kReactionWrite},
    {"ReactionValidationError", "ReactionValidationError", "reaction", kSharedFirst, true,
     kReactionValidation},
    {"ReactionInitializationError", "ReactionInitializationError", "reaction", kSharedFirst, true,
     kReactionInitialization},
};

}  // namespace

ConverterRows reactions_exception_rows() { return kReactionsExceptionRows; }

}  // namespace tarvex::py
