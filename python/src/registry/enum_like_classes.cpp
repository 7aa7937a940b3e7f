// The declarations of the enum-like classes: members in declaration order,
// each with its text form and stored value, and the class descriptions.
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

// The text form puts an underscore before the digits, so Mmff94 is spelled "mmff_94". Texts are
// compared exactly, which means "mmff94" does not name this member.
constexpr EnumLikeMember kMmffVariant[] = {
    {"Mmff94", "mmff_94", 0},
    {"Mmff94s", "mmff_94s", 1},
};
// The third column repeats the row index, so a new member goes at the end with the next number,
// here 4. Inserting a row before Isotopes would change the numbers stored for Isotopes and
// AnyHeavyAtom.
constexpr EnumLikeMember kMcsAtomComparator[] = {
    {"Any", "any", 0},
    {"Elements", "elements", 1},
    {"Isotopes", "isotopes", 2},
    {"AnyHeavyAtom", "any_heavy_atom", 3},
};
// Any is 0 here and in McsAtomComparator but 2 in BioAsu. A stored value therefore has a meaning
// only together with its EnumLike kind.
constexpr EnumLikeMember kMcsBondComparator[] = {
    {"Any", "any", 0},
    {"Order", "order", 1},
    {"OrderExact", "order_exact", 2},
};
// Texts are written out by hand and not derived from the names, so a rename must edit both
// columns. The digit and its letter stay together: Require2D gives "require_2d", not
// "require_2_d".
constexpr EnumLikeMember kSdfCoordinateMode[] = {
    {"Preserve", "preserve", 0},
    {"Require2D", "require_2d", 1},
    {"Require3D", "require_3d", 2},
};
// The stored value is the position and not the number of axes: TwoD holds 0 and ThreeD holds 1.
// Code that needs a column count has to map them to 2 and 3 itself.
constexpr EnumLikeMember kCoordinateDimension[] = {
    {"TwoD", "two_d", 0},
    {"ThreeD", "three_d", 1},
};
// enum_member_object takes a position, while new_enum_like_instance takes a stored value. For this
// class the two numbers agree from 0 to 6; moving a row without renumbering it would make them
// differ.
constexpr EnumLikeMember kInchiErrorKind[] = {
    {"AllocationFailed", "allocation_failed", 0},
    {"UnsupportedState", "unsupported_state", 1},
    {"InvalidInput", "invalid_input", 2},
    {"InvalidSourceOutput", "invalid_source_output", 3},
    {"SanitizeFailed", "sanitize_failed", 4},
    {"Toolkit", "toolkit", 5},
    {"SourcePort", "source_port", 6},
};
// Default is a member of its own with value 0, not a second name for one of the other three.
// Comparison by value keeps it distinct from NonStrict, Strict and StrictLinkages, so code that
// treats it like one of them must say so explicitly.
constexpr EnumLikeMember kRotatableBondsOptions[] = {
    {"Default", "default", 0},
    {"NonStrict", "non_strict", 1},
    {"Strict", "strict", 2},
    {"StrictLinkages", "strict_linkages", 3},
};
constexpr EnumLikeMember kTautomerEnumerationStatus[] = {
    {"Completed", "completed", 0},
    {"MaxTautomersReached", "max_tautomers_reached", 1},
    {"MaxTransformsReached", "max_transforms_reached", 2},
    {"Canceled", "canceled", 3},
};
// A closed set of one member. It is still an array, so that its declaration row can hold a span,
// of length 1, like the other rows.
constexpr EnumLikeMember kValenceModel[] = {
    {"OrvaneLike", "orvane_like", 0},
};
// Agent comes last with value 2, so sorting by value gives reactants, products, agents. Reaction
// SMILES writes agents in the middle, so the value cannot serve as the index of a section in such
// a string.
constexpr EnumLikeMember kReactionRole[] = {
    {"Reactant", "reactant", 0},
    {"Product", "product", 1},
    {"Agent", "agent", 2},
};
// The values rise with severity, Warning 0 and Error 1. Keep that order if a level is added, so
// that a numeric comparison still ranks issues.
constexpr EnumLikeMember kReactionValidationSeverity[] = {
    {"Warning", "warning", 0},
    {"Error", "error", 1},
};
// UnmappedReactant (3) and UnmappedReactantMaps (7) are separate issues whose texts differ only in
// the ending. Exact comparison keeps them apart; a prefix match would confuse them.
constexpr EnumLikeMember kReactionValidationIssueKind[] = {
    {"MissingReactants", "missing_reactants", 0},
    {"MissingProducts", "missing_products", 1},
    {"DuplicateReactantMap", "duplicate_reactant_map", 2},
    {"UnmappedReactant", "unmapped_reactant", 3},
    {"DuplicateProductMap", "duplicate_product_map", 4},
    {"MissingProductMapReactant", "missing_product_map_reactant", 5},
    {"UnmappedProduct", "unmapped_product", 6},
    {"UnmappedReactantMaps", "unmapped_reactant_maps", 7},
    {"MultipleCharge", "multiple_charge", 8},
    {"MultipleHydrogenCount", "multiple_hydrogen_count", 9},
    {"MultipleMass", "multiple_mass", 10},
    {"MultipleIsotope", "multiple_isotope", 11},
};
// Values 1 to 10 equal the helix class numbers of the PDB HELIX record, with 0 for an unknown
// class: class 5, the right-handed 3-10 helix, is R310 with value 5. Here the order comes from the
// file format, so rows must not be rearranged.
constexpr EnumLikeMember kBioHelixClass[] = {
    {"UnknownHelix", "unknown_helix", 0},
    {"RAlpha", "r_alpha", 1},
    {"ROmega", "r_omega", 2},
    {"RPi", "r_pi", 3},
    {"RGamma", "r_gamma", 4},
    {"R310", "r310", 5},
    {"LAlpha", "l_alpha", 6},
    {"LOmega", "l_omega", 7},
    {"LGamma", "l_gamma", 8},
    {"Helix27", "helix_27", 9},
    {"HelixPolyProlineNone", "helix_poly_proline_none", 10},
};
// The unknown member stands last with value 4, whereas BioHelixClass has its unknown member at 0.
// Zero is no general sign of missing data: here it means Covale.
constexpr EnumLikeMember kBioConnectionKind[] = {
    {"Covale", "covale", 0},
    {"Disulf", "disulf", 1},
    {"Hydrog", "hydrog", 2},
    {"MetalC", "metal_c", 3},
    {"Unknown", "unknown", 4},
};
constexpr EnumLikeMember kBioAssemblySpecialKind[] = {
    {"NotApplicable", "not_applicable", 0},
    {"CompleteIcosahedral", "complete_icosahedral", 1},
    {"RepresentativeHelical", "representative_helical", 2},
    {"CompletePoint", "complete_point", 3},
};
// The class docstring tells users that declaration order fixes the integers, so existing rows keep
// their numbers. A new classification goes after Unspecified with value 9, even though Unspecified
// then no longer ends the list.
constexpr EnumLikeMember kBioSoftwareClassification[] = {
    {"DataCollection", "data_collection", 0},
    {"DataExtraction", "data_extraction", 1},
    {"DataProcessing", "data_processing", 2},
    {"DataReduction", "data_reduction", 3},
    {"DataScaling", "data_scaling", 4},
    {"ModelBuilding", "model_building", 5},
    {"Phasing", "phasing", 6},
    {"Refinement", "refinement", 7},
    {"Unspecified", "unspecified", 8},
};
constexpr EnumLikeMember kBioAsu[] = {
    {"Same", "same", 0},
    {"Different", "different", 1},
    {"Any", "any", 2},
};
constexpr EnumLikeMember kBioPdbReadStage[] = {
    {"Stream", "stream", 0},
    {"Record", "record", 1},
    {"Finalization", "finalization", 2},
};
// The values run from 0 to 23 with no gap. A stage inserted after Tls (4) would force new numbers
// on the 19 rows from Experimental to StructureValidation, so appending is the smaller change.
constexpr EnumLikeMember kBioMmcifReadStage[] = {
    {"CifDocument", "cif_document", 0},
    {"CoordinateBlock", "coordinate_block", 1},
    {"CrystalCell", "crystal_cell", 2},
    {"Refinement", "refinement", 3},
    {"Tls", "tls", 4},
    {"Experimental", "experimental", 5},
    {"Reflections", "reflections", 6},
    {"Software", "software", 7},
    {"Ncs", "ncs", 8},
    {"FractionalTransform", "fractional_transform", 9},
    {"Origx", "origx", 10},
    {"AnisotropicU", "anisotropic_u", 11},
    {"AtomSites", "atom_sites", 12},
    {"EntitySequence", "entity_sequence", 13},
    {"Helices", "helices", 14},
    {"Sheets", "sheets", 15},
    {"Connections", "connections", 16},
    {"CisPeptides", "cis_peptides", 17},
    {"ModifiedResidues", "modified_residues", 18},
    {"Assemblies", "assemblies", 19},
    {"SiftsUnp", "sifts_unp", 20},
    {"CcdRestoration", "ccd_restoration", 21},
    {"Materialization", "materialization", 22},
    {"StructureValidation", "structure_validation", 23},
};
// Preparation is 0 here and 9 in MolecularForceFieldErrorKind, with the same text in both. The
// repeat is harmless because a text is looked up within one kind; names and texts need to be
// unique only inside their own array.
constexpr EnumLikeMember kUffParameterErrorKind[] = {
    {"Preparation", "preparation", 0},
    {"ParameterTable", "parameter_table", 1},
    {"Typing", "typing", 2},
};
constexpr EnumLikeMember kMol2Type[] = {
    {"Corina", "corina", 0},
};
// The number in the name is not the stored value: V2000 holds 0 and V3000 holds 1.
constexpr EnumLikeMember kSdfFormat[] = {
    {"V2000", "v2000", 0},
    {"V3000", "v3000", 1},
};
constexpr EnumLikeMember kMolecularForceFieldErrorKind[] = {
    {"MissingConformer", "missing_conformer", 0},
    {"Parameterization", "parameterization", 1},
    {"InvalidParameterization", "invalid_parameterization", 2},
    {"InvalidAtomIndex", "invalid_atom_index", 3},
    {"InvalidFixedAtom", "invalid_fixed_atom", 4},
    {"CoordinateCount", "coordinate_count", 5},
    {"CoordinateShape", "coordinate_shape", 6},
    {"NonFiniteCoordinate", "non_finite_coordinate", 7},
    {"InvalidTolerance", "invalid_tolerance", 8},
    {"Preparation", "preparation", 9},
    {"Construction", "construction", 10},
    {"Initialization", "initialization", 11},
    {"Rings", "rings", 12},
    {"Kernel", "kernel", 13},
};
// Scalars and vectors are interleaved: the vector kinds are 3 and 4, while Double and Bool follow
// at 5 and 6. Test for the individual members, since no single threshold on the value separates
// the two groups.
constexpr EnumLikeMember kPropertyValueKind[] = {
    {"String", "string", 0},
    {"Int", "int", 1},
    {"UInt", "u_int", 2},
    {"IntVector", "int_vector", 3},
    {"StringVector", "string_vector", 4},
    {"Double", "double", 5},
    {"Bool", "bool", 6},
};
constexpr EnumLikeMember kSdfPropertyListTarget[] = {
    {"Atom", "atom", 0},
    {"Bond", "bond", 1},
};
// The one table where value and position part ways. After None_ at 0, position n holds the bit 1
// << (n - 1): AdjustHs is at position 10 and stores 1 << 9 = 0x200. The numbers agree only up to
// Properties (2), so a flag passed as a position picks the wrong member or runs past the end;
// sanitize_stage_object_from_flag takes flags instead. None_ has a trailing underscore because
// None is a Python keyword and cannot be written as an attribute name; its text is plain "none".
constexpr EnumLikeMember kSanitizeStage[] = {
    {"None_", "none", 0},
    {"Cleanup", "cleanup", 0x1},
    {"Properties", "properties", 0x2},
    {"SymmRings", "symm_rings", 0x4},
    {"Kekulize", "kekulize", 0x8},
    {"FindRadicals", "find_radicals", 0x10},
    {"SetAromaticity", "set_aromaticity", 0x20},
    {"SetConjugation", "set_conjugation", 0x40},
    {"SetHybridization", "set_hybridization", 0x80},
    {"CleanupChirality", "cleanup_chirality", 0x100},
    {"AdjustHs", "adjust_hs", 0x200},
    {"CleanupOrganometallics", "cleanup_organometallics", 0x400},
    {"CleanupAtropisomers", "cleanup_atropisomers", 0x800},
};
// Mmff94 has value 3 here but 0 in MmffVariant, although both use the text "mmff_94". Do not pass
// a raw value from one class to the other.
constexpr EnumLikeMember kAromaticityModel[] = {
    {"Orvane", "orvane", 0},
    {"Simple", "simple", 1},
    {"Mdl", "mdl", 2},
    {"Mmff94", "mmff_94", 3},
    {"Custom", "custom", 4},
};
// Per the class description the values go from lenient to strict: drop the third column, accept it
// only when zero, reject it. Error is therefore an ordinary policy that a caller can choose, not a
// failure state.
constexpr EnumLikeMember kCoordinateZPolicy[] = {
    {"Ignore", "ignore", 0},
    {"RequireZero", "require_zero", 1},
    {"Error", "error", 2},
};
constexpr EnumLikeMember kParityPolicy[] = {
    {"NotApplicable", "not_applicable", 0},
    {"RequiredWhenSupported", "required_when_supported", 1},
    {"RequiredNow", "required_now", 2},
};

// The row index is the numeric value of the EnumLike enumerator: EnumLike::SanitizeStage is 25, so
// its row has index 25. Rows and enumerators must be added, moved or removed together. Each row
// holds a span over an array above; these arrays have static storage, so the spans stay valid.
// Only the first row sets compares_by_value to false.
constexpr EnumLikeDeclaration kDeclarations[] = {
    {"MmffVariant",
     "MMFF force-field parameterization variant: MMFF94 or MMFF94s.",
     kMmffVariant, false},
    {"McsAtomComparator",
     "MCS atom comparison rule: Any, element identity, isotope identity, or any non-hydrogen atom.",
     kMcsAtomComparator, true},
    {"McsBondComparator",
     "MCS bond comparison rule: Any, bond order, or exact bond-order matching.",
     kMcsBondComparator, true},
    {"SdfCoordinateMode",
     "Explicit interpretation requested for the one conformer read from a\nMolBlock/SDF record.",
     kSdfCoordinateMode, true},
    {"CoordinateDimension",
     "Coordinate dimensionality: TwoD denotes XY rows and ThreeD denotes XYZ rows.",
     kCoordinateDimension, true},
    {"InchiErrorKind",
     "Stable category for failures at the toolkit-neutral InChI boundary.",
     kInchiErrorKind, true},
    {"RotatableBondsOptions",
     "Selects which rotatable-bond definition the count functions use.\n\n"
     "The options carry no numeric meaning beyond equality: compare them with\n"
     "each other, not with their integer values.\n\n"
     "No boolean form of the option is offered; pass one of the members or its\n"
     "text form.",
     kRotatableBondsOptions, true},
    {"TautomerEnumerationStatus",
     "Completion state of a tautomer-enumeration run.",
     kTautomerEnumerationStatus, true},
    {"ValenceModel",
     "Valence calculation model used when assigning atom valence.",
     kValenceModel, true},
    {"ReactionRole",
     "Source template role, retaining source vector order.",
     kReactionRole, true},
    {"ReactionValidationSeverity",
     "Severity of a reaction validation issue: warning or error.",
     kReactionValidationSeverity, true},
    {"ReactionValidationIssueKind",
     "Typed category of reaction template or atom-map validation failure.",
     kReactionValidationIssueKind, true},
    {"BioHelixClass",
     "PDB helix class of a helix record, from right-handed alpha to polyproline.",
     kBioHelixClass, true},
    {"BioConnectionKind",
     "Relationship kind of a _struct_conn connection record: covalent, disulfide, hydrogen bond, metal coordination or unknown.",
     kBioConnectionKind, true},
    {"BioAssemblySpecialKind",
     "Special assembly classification retained from structural metadata.",
     kBioAssemblySpecialKind, true},
    {"BioSoftwareClassification",
     "Classification of the software entry recorded in structural metadata.\n\n"
     "The declaration order fixes the integer value of each classification.",
     kBioSoftwareClassification, true},
    {"BioAsu",
     "Unit-cell ASU relation for a structural connection.",
     kBioAsu, true},
    {"BioPdbReadStage",
     "Reading phase at which PDB input failed: stream access, record parsing or finalization.",
     kBioPdbReadStage, true},
    {"BioMmcifReadStage",
     "Stage of structural mmCIF reading that produced a typed error.",
     kBioMmcifReadStage, true},
    {"UffParameterErrorKind",
     "Category of UFF parameterization failure: preparation, parameter-table lookup or atom typing.",
     kUffParameterErrorKind, true},
    {"Mol2Type",
     "Tripos MOL2 atom-typing convention selected by the reader.",
     kMol2Type, true},
    {"SdfFormat",
     "Molecular connection-table output format: automatic, V2000 or V3000.",
     kSdfFormat, true},
    {"MolecularForceFieldErrorKind",
     "Stable categories shared by persistent evaluators and their factories.",
     kMolecularForceFieldErrorKind, true},
    {"PropertyValueKind",
     "The modeled source value kinds supported by atom and bond properties.",
     kPropertyValueKind, true},
    {"SdfPropertyListTarget",
     "Graph entity to which an interpreted SDF property list applies: Atom or Bond.",
     kSdfPropertyListTarget, true},
    {"SanitizeStage",
     "Exact sanitization stage used for source-compatible failure reporting.",
     kSanitizeStage, true},
    {"AromaticityModel",
     "Aromaticity assignment model selected for chemical perception.",
     kAromaticityModel, true},
    {"CoordinateZPolicy",
     "Policy for a third coordinate column supplied to a 2D API: Ignore drops it, RequireZero accepts only zero Z, and Error rejects a third column.",
     kCoordinateZPolicy, true},
    {"ParityPolicy",
     "Declared reference-validation policy for an operation; does not indicate that any tests have run.",
     kParityPolicy, true},
};

// Fails the build when a row is added without raising kEnumLikeClassCount, or the reverse. It
// compares counts only; two swapped rows would still compile, so the order has to be checked by
// eye.
static_assert(std::size(kDeclarations) == kEnumLikeClassCount);

}  // namespace

// Returns a view of the constant table, with nothing built or copied, so it cannot fail and the
// result may be kept for the whole run. Index it with the enumerator converted to an integer.
std::span<const EnumLikeDeclaration> enum_like_declarations() { return kDeclarations; }

}  // namespace tarvex::py
