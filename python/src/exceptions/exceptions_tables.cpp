// Which exception each library error type becomes: its class, its `domain`,
// the attributes each variant sets and the cause each variant chains.
//
// Attribute rules are blank-separated "attr[=field][:form]" entries, in the
// order the attributes are set; a field defaults to the attribute's name.
#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py::convert {
namespace {

using enum Arrangement;
using enum CauseRule;

// ----- molecule operations and chemistry -----------------------------------

constexpr VariantRule kOperation[] = {
    {"AtomPropertyIndex", "atom_index atom_count"},
    {"ReservedAtomPropertyKey", "key"},
};

// A rule without '=' or ':' copies a field under its own name. "bond order:BondOrder" sets `bond`
// as it is, then `order` through the BondOrder form. InvalidValence sets seven attributes in the
// order written, one of them called `message`. A misspelt name is not caught by the compiler,
// since the rules are plain text.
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

// Used by the MatrixError entry, whose domain is "matrices". The duplicate variants set two
// positions, first_position and second_position, where the out-of-range ones set a single
// `position`, so a handler must look at the kind before it reads either. `order` takes the same
// BondOrder form as in kValence.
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

// For NotKekulizable the attribute is `problem_atoms`, filled from the field `problem_atoms` or,
// failing that, `atoms`; Python code sees one name in both cases. MatchingStateLength and
// IntegerOverflow expose a `field` attribute, which is an ordinary library field of that name and
// not part of the rule syntax.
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

// Thirteen rows of kSanitize share this rule, so a change to the attribute's name or form is made
// once. It sets `stage` from the field `stage` in its SanitizeStage form.
constexpr std::string_view kStage = "stage:SanitizeStage";
// InvalidOperations is the one row without `stage`: it sets `bits` and `unknown_bits` instead.
// Code that handles a SanitizeError must therefore check the kind before it reads `stage`, and a
// new variant that has a stage needs its own row here to expose it.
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

// All nine rows carry kNone as their cause rule, which is why ThreeColumnsForbidden and
// InvalidCoordinates are listed although they set no attribute: without a row they would lose that
// rule. In Shape, `expected_columns` is filled from `expected_columns` or else from `expected`.
// The converter entry pairs this table with a builder function of its own,
// make_coordinate_input_error, so a change here should be checked against that function too.
constexpr VariantRule kCoordinateInput[] = {
    {"UnknownZPolicy", "value", kNone},
    {"RowCount", "dimension expected actual", kNone},
    {"Shape", "dimension row columns expected_columns=expected_columns|expected", kNone},
    {"NonFinite", "dimension row column value", kNone},
    {"NonZeroZ", "row z", kNone},
    {"ThreeColumnsForbidden", "", kNone},
    {"ConformerNotFound", "conformer_id count", kNone},
    {"ConformerIdOverflow", "max_id", kNone},
    {"InvalidCoordinates", "", kNone},
};

// InvalidValence and InvalidValenceValue are separate variants with different attributes: the
// first sets `field actual atom_count`, the second `field atom value`. Both InvalidRingInfo and
// InvalidStereoReferences set a `reason`, but the first adds `row`, `value` and `limit` and the
// second a `bond`. The entry that uses this table is among those that become a plain ValueError
// when met as a cause.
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

// Both rows have an empty attribute rule and are present for their kDirect cause rule alone; the
// details belong to the wrapped error, whose own entry sets them. Removing a row as empty would
// put the variant back on the default cause rule.
constexpr VariantRule kStereoRead[] = {
    {"PotentialStereo", "", kDirect},
    {"PropertyString", "", kDirect},
};

// ----- fingerprints ----------------------------------------------------------

constexpr VariantRule kFingerprintValue[] = {
    {"SparseIndexOutOfRange", "index size"},
    {"BitLengthMismatch", "left right"},
    {"InvalidFoldFactor", "factor n_bits=n_bits|bits"},
    {"RangeError", "value"},
    {"UndefinedArithmetic", "site"},
    {"PreconditionViolation", "what"},
    {"InvalidArguments", "reason"},
};

// One rule set for three library type names, FingerprintLayerError, LayeredFingerprintError and
// PathFingerprintError, which share a single entry and become the same Python class. A variant
// added for one of them applies to all three.
constexpr VariantRule kLayered[] = {
    {"InvalidArguments", "reason", kNone},
};

// BitLengthMismatch has the same attributes in kFingerprintValue, but there it keeps the default
// cause rule and here it has kNone. The domains differ too: "Fingerprint" for this entry and
// "fingerprints" for that one. They are distinct strings to any Python code that compares
// `domain`.
constexpr VariantRule kPattern[] = {
    {"InvalidArguments", "reason", kNone},
    {"BitLengthMismatch", "left right", kNone},
};

// ----- line notations, files and archives ----------------------------------

constexpr VariantRule kSdf[] = {
    {"WrongGraphKind", "expected actual"},
};

// Several variants share an attribute name, so the kind is needed to read it: `count` is set by
// TooManyAtoms, TooManyBonds and StringTooLong, and `version` by both UnsupportedVersion and
// UnsupportedSectionVersion. UnsupportedArchiveVersion has no `version` at all but a `major` and a
// `minor`. The entry serves three library type names and raises PickleError with the domain
// "serialization".
constexpr VariantRule kPickle[] = {
    {"UnsupportedVersion", "version"},
    {"UnsupportedArchiveVersion", "major minor"},
    {"UnsupportedSectionVersion", "section version"},
    {"InvalidArchive", "message"},
    {"MissingRequiredSection", "section"},
    {"DuplicateSection", "section"},
    {"UnknownRequiredSection", "section"},
    {"DataLengthMismatch", "expected actual"},
    {"InvalidEnumValue", "value type_name"},
    {"InvalidMolecule", "message"},
    {"TooManyAtoms", "count"},
    {"TooManyBonds", "count"},
    {"StringTooLong", "count"},
};

// ----- drawing ----------------------------------------------------------------

constexpr VariantRule kDrawing[] = {
    {"StateRows", "field actual expected"},
    {"HydrogenAppend", "row reason"},
    {"InvalidDimensions", "width height"},
    {"PixmapAllocation", "width height"},
};

// The domain of this entry is "batch", which the batch validation and batch record entries use as
// well, so the domain alone does not tell which class was raised.
constexpr VariantRule kBatchImage[] = {
    {"InvalidFormat", "format"},
};

// ----- stereoisomers, CIP, hashes, tautomers, alignment, MCS -----------------

constexpr VariantRule kEnumeration[] = {
    {"InvalidFlipperAtom", "atom"},
    {"InvalidFlipperBond", "bond"},
    {"RandomBitsSource", "bit_count message"},
};

// RankCount describes a mismatch through `actual` and `atom_count`; there is no `expected`
// attribute, unlike in many other length checks in these tables. CipRanks sets nothing and is
// listed for its cause rule.
constexpr VariantRule kMoleculeHash[] = {
    {"RankCount", "actual atom_count"},
    {"CipRanks", "", kDirect},
};

// UnsupportedBondOrder uses the BondOrderCode form here, while kValence, kMatrix and
// kPotentialStereo use BondOrder for the same attribute name. The two forms are not
// interchangeable, so a rule copied from one of those tables needs its form checked.
constexpr VariantRule kCipRank[] = {
    {"ValenceRowCount", "field actual atom_count"},
    {"NegativeImplicitHydrogen", "atom value"},
    {"AtomMapOutOfRange", "atom map_number"},
    {"InvariantCount", "actual atom_count"},
    {"InvariantOutOfRange", "atom value"},
    {"TooManyNeighbors", "atom degree maximum_supported"},
    {"UnsupportedBondOrder", "bond order:BondOrderCode"},
};

// The attribute for a missing conformer is `id` here, but `conformer_id` in kMatrix and
// kCoordinateInput. ProbeAtomOutOfRange and ReferenceAtomOutOfRange set the same two names, so
// only the kind says which side the `index` belongs to. TerminalGroupSymmetrization and
// NumericalPrecondition expose a `message` field as an attribute.
constexpr VariantRule kAlignment[] = {
    {"ConformerNotFound", "id"},
    {"ProbeAtomOutOfRange", "index atom_count"},
    {"ReferenceAtomOutOfRange", "index atom_count"},
    {"WeightCountMismatch", "map_len weight_len"},
    {"NonPositiveWeight", "index"},
    {"TerminalGroupSymmetrization", "message"},
    {"NumericalPrecondition", "message"},
};

// ----- search and reactions -----------------------------------------------------

constexpr VariantRule kSmartsParse[] = {
    {"UnclosedBracket", "position"},
    {"UnexpectedCharacter", "position character:char context"},
    {"InvalidAtomPrimitive", "position detail"},
    {"UnclosedParenthesis", "position"},
    {"UnbalancedRingClosure", "ring"},
    {"SelfRingClosure", "ring atom"},
    {"DuplicateRingBond", "ring begin_atom end_atom"},
    {"UnsupportedFeature", "feature"},
    {"TemplateAttachmentRemap", "carrier"},
};

// Belongs to SubstructMatchError and its aliases. The MatchError entry is a separate one: it has
// no rules and is built by make_match_error, which fixes the kind at "Substruct".
constexpr VariantRule kSubstructMatch[] = {
    {"Unsupported", "branch orvane_function"},
};

// Sets `role` through the ReactionRole form and then `template` as it stands. Five rows in the
// reaction tables use it as their whole rule. Longer rules repeat the text, because a string_view
// cannot be joined to a literal by placing them side by side; a change to this prefix has to be
// made in those rows as well.
constexpr std::string_view kRoleTemplate = "role:ReactionRole template";
// Most rows name the template concerned through `role` and `template` and add what locates the
// failure: the `text` for Smarts, Smiles and ComponentEncoding, or `start_atom` and `start_bond`
// for the two Cx variants. Failures of the reaction as a whole, such as Separators and MultiStep,
// have neither and set a `count`.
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

// TemplateIndex reports the number as `index`, next to the `count` it is compared with, whereas
// Template reports it as `template`. Both set `role` in the same form.
constexpr VariantRule kReactionModel[] = {
    {"TemplateIndex", "role:ReactionRole index count"},
    {"Template", kRoleTemplate},
};

// The first three rows set `role`, the last three do not, so code that reads a validation error
// cannot rely on that attribute. MapOverflow is Property with the `value` added; the remaining
// attributes are the same and in the same order.
constexpr VariantRule kReactionValidation[] = {
    {"Property", "role:ReactionRole template atom property"},
    {"MapOverflow", "role:ReactionRole template atom property value"},
    {"AtomBounds", "role:ReactionRole template atom atom_count"},
    {"MissingReactingAtom", "template atom map"},
    {"QueryArithmetic", "template atom"},
    {"Annotation", "template atom property"},
};

// A single pass-through row. kReactionRun and kReactionApply treat their Initialization variant in
// the same way, so a failed validation can sit two links down: the run error, the initialization
// error, then the validation error that has the attributes.
constexpr VariantRule kReactionInitialization[] = {
    {"Validation", "", kDirect},
};

// Matching sets `reactant` and `template` here and keeps the default cause rule, while the variant
// of the same name in kReactionApply sets nothing and uses kDirect. The three rows with `expected
// actual` differ only in kind. The entry also serves ReactionTemplateMatchError, so these rules
// apply to that type's variants by name too.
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

// Five of the seven rows only pass a wrapped error on. ApplicabilityArity and AddsProductAtom are
// the two conditions described by attributes of this error itself; the former sets `reactants` and
// `products` rather than the `expected` and `actual` of the arity rows in kReactionRun.
constexpr VariantRule kReactionApply[] = {
    {"SourceText", "", kDirect},
    {"Initialization", "", kDirect},
    {"ApplicabilityArity", "reactants products"},
    {"AddsProductAtom", "atom"},
    {"Matching", "", kDirect},
    {"Product", "", kDirect},
    {"Edit", "", kDirect},
};

// Fourteen rows pass a wrapped error on with kDirect and seven set attributes. RowOverflow renames
// its field: `row_kind` is filled from `row_kind` or else from `kind`, because the exception's own
// `kind` attribute already holds the variant name and a second value under that name would clash
// with it. PropertyInt, PropertyUInt and MissingProperty set the same `atom` and `key`, so the
// kind is what separates them.
constexpr VariantRule kReactionProduct[] = {
    {"Coordinate", "", kDirect},
    {"TopologyEdit", "", kDirect},
    {"Adjacency", "", kDirect},
    {"RingFinding", "", kDirect},
    {"SourceUInt", "", kDirect},
    {"Valence", "", kDirect},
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

// The variant name Template also occurs in kReactionModel with the same rule and the same domain,
// "reaction"; the exception class is what tells a write failure from a model failure. Cx sets no
// attribute of its own.
constexpr VariantRule kReactionWrite[] = {
    {"Cx", "", kDirect},
    {"Template", kRoleTemplate},
    {"Connectivity", kRoleTemplate},
    {"CoordinateSelectionArity", "expected actual"},
};

// ----- biomolecular structures ---------------------------------------------------

constexpr VariantRule kBioStructure[] = {
    {"RowIndexTooLarge", "value"},
    {"RowSpanOverflow", "start len"},
    {"RowSpanOutOfBounds", "start len table_len"},
    {"TableTooLarge", "table len"},
    {"NonContiguousSpan", "table expected_start actual_start"},
    {"IncompleteCoverage", "table covered table_len"},
    {"ParentMismatch", "table index"},
    {"RowReferenceOutOfBounds", "table index table_len"},
    {"CoordinateCountMismatch", "atom_count coordinate_count"},
    {"EntitySubchainMismatch", "entity_id subchain"},
    {"EmptyResidueSpan", "operation"},
};

// This error is a plain wrapper: none of its variants sets an attribute, and the detail is found
// on the error it wraps. The kind still tells which part failed, the structure itself or one of
// the two file formats.
constexpr VariantRule kProteinRead[] = {
    {"Structure", "", kDirect},
    {"Pdb", "", kDirect},
    {"Mmcif", "", kDirect},
};

// Like kProteinRead, a table of wrappers only. The two can nest: a Protein failure may hold a
// ProteinReadError, which in turn holds the error with the attributes, so code that looks for
// details should follow the causes more than one step.
constexpr VariantRule kBioOperation[] = {
    {"Structure", "", kDirect},
    {"Protein", "", kDirect},
    {"Selection", "", kDirect},
};

// For entries whose variants need no rule. Some of them build their attributes in the function
// given as the last member, such as make_avalon_error; others, such as SmilesWriteError, have
// neither rules nor a function. All kMessageAndCause entries use it, together with an empty
// domain. Having a function does not imply this value: OperationError and CoordinateInputError
// name both a rule table and a function.
constexpr std::span<const VariantRule> kNoRules{};

// Entries whose class is met as the cause of another error come first; the
// library type names each entry serves are listed with their known aliases.
constexpr ConverterSpec kConverters[] = {
    // Recognised when met as a cause.
    {"SmartsParseError", "SmartsParseError", "search", kSharedFirst, true, kSmartsParse},
    {"SmartsWriteError", "SmartsWriteError", "search", kSharedFirst, true, kNoRules},
    {"SubstructMatchError SubstructureMatchError SubstructError", "SubstructMatchError",
     "search", kSharedFirst, true, kSubstructMatch},
    {"SearchError MatchError", "MatchError", "search", kSharedFirst, true, kNoRules,
     &make_match_error},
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
    {"SmilesMoleculeError SmilesError", "SmilesError", "smiles", kSharedFirst, true, kNoRules},
    {"SmilesWriteError", "SmilesWriteError", "smiles", kSharedFirst, true, kNoRules},
    {"MorganFingerprintError MorganReadError", "MorganReadError", "fingerprints", kSharedFirst,
     true, kNoRules, &make_generator_read_error},
    {"AtomPairFingerprintError AtomPairReadError", "AtomPairReadError", "fingerprints",
     kSharedFirst, true, kNoRules, &make_generator_read_error},
    {"FingerprintCallError", "MorganReadError", "fingerprints", kSharedFirst, true, kNoRules,
     &make_fingerprint_call_error},
    {"FingerprintLayerError LayeredFingerprintError PathFingerprintError", "LayeredFingerprintError", "Fingerprint",
     kCauseLast, true, kLayered},
    {"PatternFingerprintError PatternError", "PatternFingerprintError", "Fingerprint", kCauseLast, true,
     kPattern},
    {"OperationError MoleculeOperationError", "OperationError", "operation", kCauseLast, true,
     kOperation, &make_operation_error},
    {"DrawingError", "DrawingError", "drawing", kCauseLast, true, kDrawing},
    {"DrawingWriteError", "DrawingWriteError", "drawing", kCauseLast, true, kNoRules,
     &make_drawing_write_error},
    {"FingerprintValueError FingerprintError", "FingerprintError", "fingerprints", kSharedFirst,
     true, kFingerprintValue},
    {"StructureTableError BioStructureError", "BioStructureError", "bio", kAttributesFirst, true,
     kBioStructure},
    {"AtomValenceError ValenceError", "ValenceError", "valence", kSharedFirst, true, kValence},
    {"KekulizeError", "KekulizeError", "kekulize", kSharedFirst, true, kKekulize},
    {"SanitizeError", "SanitizeError", "sanitize", kSharedFirst, true, kSanitize},
    {"MatrixError", "MatrixError", "matrices", kSharedFirst, true, kMatrix},
    {"BatchValidationError", "BatchValidationError", "batch", kSharedFirst, true, kNoRules,
     &make_batch_validation_error},
    {"BatchImageError", "BatchImageError", "batch", kSharedFirst, true, kBatchImage},
    {"TopologicalTorsionFingerprintError TopologicalTorsionReadError",
     "TopologicalTorsionReadError", "fingerprints", kSharedFirst, true, kNoRules,
     &make_generator_read_error},
    {"BatchRecordError", "ValueError", "batch", kSharedFirst, true, kNoRules,
     &make_batch_record_error},
    {"EnumerationError StereoisomerError", "EnumerationError", "stereoisomers", kSharedFirst, true,
     kEnumeration},
    {"CoordinateInputError", "CoordinateInputError", "coordinate_input", kSharedFirst, true,
     kCoordinateInput, &make_coordinate_input_error},
    {"FingerprintPreparationError", "FingerprintPreparationError", "fingerprints", kSharedFirst,
     true, kNoRules},

    // Met as a cause: the class with the message and the cause only.
    {"BioSelectionMatchError", "BioSelectionMatchError", "", kMessageAndCause, true, kNoRules},
    {"BioSelectionCopyError", "BioSelectionCopyError", "", kMessageAndCause, true, kNoRules},
    {"BioSelectionCopyCause", "BioSelectionCopyCause", "", kMessageAndCause, true, kNoRules},
    {"BioRowTraverseError", "BioRowTraverseError", "", kMessageAndCause, true, kNoRules},
    {"BioRowModelError", "BioRowModelError", "", kMessageAndCause, true, kNoRules},
    {"BioRowChainError", "BioRowChainError", "", kMessageAndCause, true, kNoRules},
    {"TemplateAttachmentOrderError", "TemplateAttachmentOrderError", "", kMessageAndCause, true,
     kNoRules},
    {"Coordinate2DError", "Coordinate2DError", "", kMessageAndCause, true, kNoRules},
    {"Coordinate2DTemplateError", "Coordinate2DTemplateError", "", kMessageAndCause, true,
     kNoRules},
    {"Coordinate2DLayoutError", "Coordinate2DLayoutError", "", kMessageAndCause, true, kNoRules},
    {"GeometryTransformError TransformError", "TransformError", "", kMessageAndCause, true,
     kNoRules},
    {"AromaticityError", "AromaticityError", "", kMessageAndCause, true, kNoRules},
    {"StereoError", "StereoError", "", kMessageAndCause, true, kNoRules},
    {"CipLabelerError CipLabelError", "CipLabelerError", "", kMessageAndCause, true, kNoRules},
    {"HydrogenError", "HydrogenError", "", kMessageAndCause, true, kNoRules},
    {"ResidueSequenceError", "ResidueSequenceError", "", kMessageAndCause, true, kNoRules},
    {"ProteinProjectionError", "ProteinProjectionError", "", kMessageAndCause, true, kNoRules},
    {"MolfileReadError SdfReadError", "SdfReadError", "", kMessageAndCause, true, kNoRules},
    {"SmilesStereoError", "SmilesStereoError", "", kMessageAndCause, true, kNoRules},
    {"Mol2ReadError", "Mol2ReadError", "", kMessageAndCause, true, kNoRules},
    {"Mol2PostError", "Mol2PostError", "", kMessageAndCause, true, kNoRules},
    {"XyzReadError", "XyzReadError", "", kMessageAndCause, true, kNoRules},
    {"XyzWriteError", "XyzWriteError", "", kMessageAndCause, true, kNoRules},
    {"MolWriteError", "MolWriteError", "", kMessageAndCause, true, kNoRules},

    // Raised directly only; met as a cause they become a plain ValueError.
    {"PropertyValueError", "PropertyValueError", "property", kSharedFirst, false, kNoRules,
     &make_property_value_error},
    {"UnsupportedKind PropertyTextError PropertyStringError", "PropertyStringError", "properties",
     kSharedFirst, false, kNoRules, &make_property_string_error},
    {"PotentialStereoError", "PotentialStereoError", "stereo", kSharedFirst, false,
     kPotentialStereo},
    {"StereoReadError", "StereoReadError", "stereo", kSharedFirst, false, kStereoRead},
    {"DescriptorReadError", "DescriptorReadError", "descriptors", kSharedFirst, false, kNoRules,
     &make_descriptor_error},
    {"TopologicalFingerprintError", "TopologicalFingerprintError", "Fingerprint", kCauseLast, false,
     kNoRules, &make_topological_fingerprint_error},
    {"MaccsError MaccsKeyError MaccsFingerprintError", "MaccsFingerprintError", "Fingerprint",
     kCauseLast, false, kNoRules, &make_maccs_fingerprint_error},
    {"AvalonFingerprintError", "AvalonFingerprintError", "Fingerprint", kCauseLast, false, kNoRules,
     &make_avalon_error},
    {"FingerprintJsonError FingerprintSettingsError GeneratorJsonError", "FingerprintJsonError",
     "fingerprints",
     kSharedFirst, false, kNoRules},
    {"SdfError SdfFileError", "SdfError", "io", kSharedFirst, false, kSdf},
    {"MolecularFileError MolecularIoError", "MolecularIoError", "io", kSharedFirst, false, kNoRules,
     &make_molecular_io_error},
    {"InchiError", "InchiError", "inchi", kCauseLast, false, kNoRules, &make_inchi_error},
    {"ArchiveError MoleculeArchiveError PickleError", "PickleError", "serialization", kSharedFirst,
     false, kPickle},
    {"CipPropertyError StoredCipDescriptorError CipDescriptorError", "CipDescriptorError", "cip",
     kSharedFirst, false, kNoRules},
    {"MolecularHashError MoleculeHashError", "MoleculeHashError", "molecular_hash", kSharedFirst,
     false, kMoleculeHash},
    {"CipRankError", "CipRankError", "cip_ranking", kSharedFirst, false, kCipRank},
    {"TautomerCatalogError", "TautomerCatalogError", "tautomer_catalog", kSharedFirst, false,
     kNoRules},
    {"TautomerError TautomerRunError", "TautomerRunError", "tautomer", kSharedFirst, false,
     kNoRules},
    {"AlignmentError", "AlignmentError", "alignment", kCauseLast, false, kAlignment},
    {"McsError", "McsError", "mcs", kSharedFirst, false, kNoRules},
    {"UffOptimizationError", "UffOptimizationError", "uff_optimization", kCauseLast, false,
     kNoRules, &make_uff_optimization_error},
    {"MmffOptimizationError", "MmffOptimizationError", "mmff_optimization", kCauseLast, false,
     kNoRules, &make_mmff_optimization_error},
    {"MmffPropertiesError MmffMolPropertiesError", "MmffMolPropertiesError", "mmff_properties",
     kCauseLast, false, kNoRules, &make_mmff_mol_properties_error},
    {"PersistentForceFieldError ForceFieldError", "ForceFieldError", "persistent_forcefield",
     kCauseLast, false, kNoRules, &make_force_field_error},
    {"PersistentUffForceFieldError UffForceFieldError", "UffForceFieldError",
     "persistent_forcefield", kCauseLast, false, kNoRules, &make_uff_force_field_error},
    {"StructureFileError BioReadError", "BioReadError", "bio", kSharedFirst, false, kNoRules,
     &make_bio_read_error},
    {"PdbReadError BioPdbReadError", "BioPdbReadError", "bio", kSharedFirst, false, kNoRules,
     &make_bio_pdb_read_error},
    {"MmcifReadError BioMmcifReadError", "BioMmcifReadError", "bio", kSharedFirst, false, kNoRules,
     &make_bio_mmcif_read_error},
    {"ProteinReadError", "ProteinReadError", "bio", kSharedFirst, false, kProteinRead},
    {"MmcifWriteError BioMmcifWriteError", "BioMmcifWriteError", "bio", kSharedFirst, false,
     kNoRules, &make_bio_write_error},
    {"PdbWriteError BioPdbWriteError", "BioPdbWriteError", "bio", kSharedFirst, false, kNoRules,
     &make_bio_write_error},
    {"StructureToMoleculeError BioMoleculeError", "BioMoleculeError", "bio", kSharedFirst, false,
     kNoRules, &make_bio_molecule_error},
    {"StructureOperationError BioOperationError", "BioOperationError", "bio", kSharedFirst, false,
     kBioOperation},
};

}  // namespace

// Hands out a view of the constexpr array above, which has static storage, so the span and the
// names in it stay valid for the whole run. The library type names identify an entry; the class
// name does not, since MorganReadError appears in two entries. In the second,
// FingerprintCallError, it is merely the default, and make_fingerprint_call_error chooses the real
// class by kind. A library type left out of the table gets ValueError from class_of.
std::span<const ConverterSpec> converter_specs() { return kConverters; }

}  // namespace tarvex::py::convert
