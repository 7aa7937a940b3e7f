/*
 * Holds the constant tables that drive how residues and biomolecular structures are exposed to
 * Python, and installs the extra behaviour that some of their error classes need. The registration
 * tables mix classes, enums, functions, exceptions and actions, an action being a function that
 * reports failure with -1. A class row carries the address of a cell function, not a cell, so the
 * tables stay compile-time constants and defining them builds no class. A second kind of table
 * pairs library error types with the Python exceptions that stand for them. The arrays are reached
 * from outside through the small row functions at the end of each part.
 */
#include "python/src/bio/bio_registration.hpp"

#include "python/src/bio/bio_binding.hpp"
#include "python/src/bio/bio_params.hpp"
#include "python/src/machinery/python_enums.hpp"

namespace tarvex::py {
namespace {

// Each pair gives the public attribute first and the stored one second, so reading `stage` on a
// read error goes to `_stage`. The argument is unnamed because the classes are looked up by name;
// the parameter is there to fit the action rows.
int install_bio_error_accessors(PyObject*) {
  // Static storage lets the pairs outlive this call, so accessors that point back into them stay
  // valid.
  static constexpr ErrorAccessor kPdbReadErrorAccessors[] = {
      {"stage", "_stage"}, {"line_number", "_line_number"}, {"record_tag", "_record_tag"}};
  // The mmCIF error gets a stage only; the line number and record tag belong to the PDB error.
  static constexpr ErrorAccessor kMmcifReadErrorAccessors[] = {{"stage", "_stage"}};
  // A failure here returns before the second class is touched, so the action stops with the first
  // error. Otherwise the result of the second install is the result of the action.
  if (install_accessors_on_exception("BioPdbReadError", kPdbReadErrorAccessors) < 0) return -1;
  return install_accessors_on_exception("BioMmcifReadError", kMmcifReadErrorAccessors);
}

// Fetches the class by name and hands it on to have its initializer installed. The Ref keeps the
// class alive during that call, and get() only lends the pointer; an empty Ref means the lookup
// failed and becomes -1.
int install_residue_code_parse_error(PyObject*) {
  Ref error_class = exception_class("ResidueCodeParseError");
  if (!error_class) return -1;
  return install_residue_error_init(error_class.get());
}

// The install action stands before the exception row of the same class, so in row order
// ResidueCodeParseError has its initializer by the time its own row is reached. Keep that order
// when adding rows.
constexpr RegistrationItem kResidueRows[] = {
    action(&add_residue_code_enum),
    action(&install_residue_code_parse_error),
    exception_item("ResidueCodeParseError"),
    action(&add_residue_info_kind_enum),
    class_item("ResidueInfo", &residue_info_cell),
    class_item("ResidueIdentity", &residue_identity_cell),
    module_function(&find_residue_info_function),
    module_function(&find_residue_info_index_function),
    module_function(&residue_info_function),
    module_function(&residue_info_checked_function),
    module_function(&residue_code_function),
    module_function(&expand_one_letter_function),
    module_function(&expand_one_letter_sequence_function),
};

// The text enums come first, and install_bio_error_accessors precedes the rows of the two
// exceptions it changes. Enum-like classes are named by an EnumLike key and have no cell function
// here. For the metadata records the string in a row is spelled like the name given to
// TARVEX_RECORD_CLASS, so a rename has to change both.
constexpr RegistrationItem kBioRows[] = {
    action(&add_bio_text_enums),
    class_item("BioConnection", &bio_connection_cell),
    class_item("BioCisPep", &bio_cis_pep_cell),
    class_item("BioModRes", &bio_mod_res_cell),
    class_item("BioHelix", &bio_helix_cell),
    class_item("BioSheet", &bio_sheet_cell),
    class_item("BioMetadata", &bio_metadata_cell),
    class_item("BioStructureSourceState", &bio_structure_source_state_cell),
    class_item("BioNcsOperator", &bio_ncs_operator_cell),
    class_item("BioAssembly", &bio_assembly_cell),
    class_item("BioAssemblyGenerator", &bio_assembly_generator_cell),
    class_item("BioAssemblyOperator", &bio_assembly_operator_cell),
    class_item("BioStrand", &bio_strand_cell),
    class_item("BioSoftwareItem", &bio_software_item_cell),
    class_item("BioReflectionsInfo", &bio_reflections_info_cell),
    class_item("BioBasicRefinementInfo", &bio_basic_refinement_info_cell),
    class_item("BioRefinementRestraint", &bio_refinement_restraint_cell),
    class_item("BioExperimentInfo", &bio_experiment_info_cell),
    class_item("BioDiffractionInfo", &bio_diffraction_info_cell),
    class_item("BioExperimentalCrystalInfo", &bio_experimental_crystal_info_cell),
    class_item("BioTlsSelection", &bio_tls_selection_cell),
    class_item("BioTlsGroup", &bio_tls_group_cell),
    class_item("BioRefinementInfo", &bio_refinement_info_cell),
    enum_like_class(EnumLike::BioConnectionKind),
    enum_like_class(EnumLike::BioAsu),
    enum_like_class(EnumLike::BioHelixClass),
    enum_like_class(EnumLike::BioSoftwareClassification),
    enum_like_class(EnumLike::BioAssemblySpecialKind),
    class_item("AtomAddress", &atom_address_cell),
    class_item("ResidueAddress", &residue_address_cell),
    enum_like_class(EnumLike::BioPdbReadStage),
    enum_like_class(EnumLike::BioMmcifReadStage),
    action(&install_bio_error_accessors),
    action(&add_bio_coordinate_format_enum),
    class_item("BioMoleculeParams", &bio_molecule_params_cell),
    exception_item("BioMoleculeError"),
    exception_item("BioMoleculeConversionError"),
    exception_item("BioReadError"),
    exception_item("BioStructureError"),
    class_item("AtomName", &atom_name_cell),
    class_item("AltLocLabel", &alt_loc_label_cell),
    class_item("AltLocRequest", &alt_loc_request_cell),
    class_item("BioCoordinateBlock", &bio_coordinate_block_cell),
    exception_item("BioPdbReadError"),
    exception_item("BioMmcifReadError"),
    exception_item("ProteinReadError"),
    exception_item("BioOperationError"),
    exception_item("BioPdbWriteError"),
    class_item("BioMmcifWriteParams", &bio_mmcif_write_params_cell),
    class_item("BioPdbWriteParams", &bio_pdb_write_params_cell),
    exception_item("BioMmcifWriteError"),
    exception_item("BioSelectionParseError"),
    class_item("BioReadParams", &bio_read_params_cell),
    class_item("BioPdbReadParams", &bio_pdb_read_params_cell),
    class_item("BioSelection", &bio_selection_cell),
    class_item("BioTransform", &bio_transform_cell),
    class_item("BioCrystalInfo", &bio_crystal_info_cell),
    class_item("BioStructure", &bio_structure_cell),
    class_item("BioStructureParts", &bio_structure_parts_cell),
    class_item("Protein", &protein_cell),
    class_item("ProteinSelectionSummary", &protein_selection_summary_cell),
    class_item("BioModelRow", &bio_model_row_cell),
    class_item("BioChainRow", &bio_chain_row_cell),
    class_item("BioResidueRow", &bio_residue_row_cell),
    class_item("BioAtomRow", &bio_atom_row_cell),
    class_item("BioEntityRow", &bio_entity_row_cell),
    class_item("ProteinChainRef", &protein_chain_ref_cell),
    class_item("ProteinResidueRef", &protein_residue_ref_cell),
    class_item("ProteinAtomRef", &protein_atom_ref_cell),
    class_item("AtomSourceIds", &atom_source_ids_cell),
    class_item("ChainSourceIds", &chain_source_ids_cell),
    class_item("ResidueSourceIds", &residue_source_ids_cell),
    class_item("EntitySourceIds", &entity_source_ids_cell),
    class_item("PdbSeqId", &pdb_seq_id_cell),
};

// A separate array, handed out by its own function, so these rows can be placed as a step apart
// from kBioRows.
constexpr RegistrationItem kBioCrystalRows[] = {
    class_item("BioRowSpan", &bio_row_span_cell),
    class_item("BioCrystalCell", &bio_crystal_cell_cell),
    class_item("BioSiftsUnpResidue", &bio_sifts_unp_residue_cell),
    class_item("BioEntityDbRef", &bio_entity_db_ref_cell),
};

}  // namespace

// The arrays have static storage, so rows that merely view them remain valid after the return.
RegistrationRows residue_rows() { return kResidueRows; }
RegistrationRows bio_rows() { return kBioRows; }
RegistrationRows bio_crystal_rows() { return kBioCrystalRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// One row for each variant of the structure error. The second string lists attribute names
// separated by spaces: "start len table_len" names three attributes, "value" just one.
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

// These variants each wrap the error of another stage of reading a protein, and all carry kDirect
// in the third place, which the rows of kBioStructure leave at its default.
constexpr VariantRule kProteinRead[] = {
    {"Structure", "", kDirect},
    {"Pdb", "", kDirect},
    {"Mmcif", "", kDirect},
    {"Projection", "", kDirect},
};

// Same pattern as kProteinRead, for the variants of an operation error that wrap a structure,
// protein or selection error.
constexpr VariantRule kBioOperation[] = {
    {"Structure", "", kDirect},
    {"Protein", "", kDirect},
    {"Selection", "", kDirect},
};

// The first string may hold two names, as in "PdbReadError BioPdbReadError", while the second
// names the single Python exception for both. A row describes its attributes either by a rule
// table or by a make_ function, and no row has both; the kMessageAndCause rows have neither. The
// two write errors share make_bio_write_error.
constexpr ConverterSpec kBioExceptionRows[] = {
    {"StructureTableError BioStructureError", "BioStructureError", "bio", kAttributesFirst, true,
     kBioStructure},
    {"SelectionMatchError BioSelectionMatchError", "BioSelectionMatchError", "bio", kSharedFirst, true,
     kNoRules, &convert::make_bio_selection_match_error},
    {"SelectionParseError BioSelectionParseError", "BioSelectionParseError", "bio", kSharedFirst, true,
     kNoRules, &convert::make_bio_selection_parse_error},
    {"BioSelectionCopyError", "BioSelectionCopyError", "", kMessageAndCause, true, kNoRules},
    {"BioSelectionCopyCause", "BioSelectionCopyCause", "", kMessageAndCause, true, kNoRules},
    {"BioRowTraverseError", "BioRowTraverseError", "", kMessageAndCause, true, kNoRules},
    {"BioRowModelError", "BioRowModelError", "", kMessageAndCause, true, kNoRules},
    {"BioRowChainError", "BioRowChainError", "", kMessageAndCause, true, kNoRules},
    {"ResidueSequenceError", "ResidueSequenceError", "", kMessageAndCause, true, kNoRules},
    {"ProteinProjectionError", "ProteinProjectionError", "", kMessageAndCause, true, kNoRules},
    {"StructureFileError BioReadError", "BioReadError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_read_error},
    {"PdbReadError BioPdbReadError", "BioPdbReadError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_pdb_read_error},
    {"MmcifReadError BioMmcifReadError", "BioMmcifReadError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_mmcif_read_error},
    {"ProteinReadError", "ProteinReadError", "bio", kSharedFirst, false, kProteinRead},
    {"MmcifWriteError BioMmcifWriteError", "BioMmcifWriteError", "bio", kSharedFirst, false,
     kNoRules, &convert::make_bio_write_error},
    {"PdbWriteError BioPdbWriteError", "BioPdbWriteError", "bio", kSharedFirst, false, kNoRules,
     &convert::make_bio_write_error},
    {"StructureToMoleculeError BioMoleculeError", "BioMoleculeError", "bio", kSharedFirst, false,
     kNoRules, &convert::make_bio_molecule_error},
    {"StructureOperationError BioOperationError", "BioOperationError", "bio", kSharedFirst, false,
     kBioOperation},
};

}  // namespace

// Like the registration rows, this exposes a static array from the unnamed namespace without
// building anything.
ConverterRows bio_exception_rows() { return kBioExceptionRows; }

}  // namespace tarvex::py
