#include "python/src/module/registration.hpp"

#include "python/src/ops/chemistry_params.hpp"
#include "python/src/ops/chemistry_problems.hpp"
#include "python/src/module/configuration_projection.hpp"
#include "python/src/registry/contract.hpp"

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/archive/archive_binding.hpp"
#include "python/src/inchi/inchi_binding.hpp"
#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/molfile/sdf_binding.hpp"
#include "python/src/smarts/smarts_binding.hpp"
#include "python/src/search/search_classes.hpp"
#include "python/src/depict/coordinates_2d_binding.hpp"
#include "python/src/descriptors/descriptor_binding.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/path_fingerprint_classes.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/smiles/smiles_binding.hpp"
#include "python/src/model/atom_views.hpp"
#include "python/src/model/blocks.hpp"
#include "python/src/ops/builder.hpp"
#include "python/src/model/elements.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/model/substance_groups.hpp"

#include <array>

namespace tarvex::py {
namespace {

using Kind = RegistrationItem::Kind;

constexpr RegistrationItem enum_like_class(EnumLike kind) {
  return {Kind::enum_like, nullptr, nullptr, kind};
}
constexpr RegistrationItem exception_item(const char* name) { return {Kind::exception, name}; }
constexpr RegistrationItem module_function(ModuleFunctionDef* function) {
  return {Kind::function, nullptr, nullptr, EnumLike::MmffVariant, function};
}
constexpr RegistrationItem action(int (*run)(PyObject*)) {
  return {Kind::action, nullptr, nullptr, EnumLike::MmffVariant, nullptr, run};
}
// Items whose domain is not built yet keep their place in the order.
constexpr RegistrationItem pending_class(const char* name) { return {Kind::pending, name}; }
constexpr RegistrationItem pending_function(const char* name) { return {Kind::pending, name}; }
constexpr RegistrationItem pending_action(const char* name) { return {Kind::pending, name}; }

// ---------------------------------------------------------------------------
// Module functions

PyObject* version(PyObject* /*module*/, PyObject* /*unused*/) {
  return PyUnicode_FromString("0.5.1-rc.2");
}

ModuleFunctionDef kVersionFunction = {
    "version", &version, METH_NOARGS,
    "version()\n--\n\nReturn the version identifier recorded by this value or implementation."};

// ---------------------------------------------------------------------------
// Actions

int install_accessors(const char* class_name, std::span<const ErrorAccessor> accessors) {
  Ref error_class = exception_class(class_name);
  if (!error_class) return -1;
  return install_error_accessors(error_class.get(), accessors);
}

int install_uff_error_accessors(PyObject*) {
  static constexpr ErrorAccessor kKind[] = {{"kind", "_kind"}};
  if (install_accessors("UffParameterError", kKind) < 0) return -1;
  return install_accessors("UffOptimizationError", kKind);
}

int install_property_value_error_accessors(PyObject*) {
  static constexpr ErrorAccessor kAccessors[] = {{"expected", "_expected"}, {"actual", "_actual"}};
  return install_accessors("PropertyValueError", kAccessors);
}

int install_property_string_error_accessor(PyObject*) {
  static constexpr ErrorAccessor kAccessors[] = {{"kind", "value_kind"}};
  return install_accessors("PropertyStringError", kAccessors);
}

int install_bio_error_accessors(PyObject*) {
  static constexpr ErrorAccessor kPdb[] = {
      {"stage", "_stage"}, {"line_number", "_line_number"}, {"record_tag", "_record_tag"}};
  static constexpr ErrorAccessor kMmcif[] = {{"stage", "_stage"}};
  if (install_accessors("BioPdbReadError", kPdb) < 0) return -1;
  return install_accessors("BioMmcifReadError", kMmcif);
}

int install_residue_code_parse_error(PyObject*) {
  Ref error_class = exception_class("ResidueCodeParseError");
  if (!error_class) return -1;
  return install_residue_error_init(error_class.get());
}

// A named tuple made anew for every module object.
int add_tetrahedral_stereo(PyObject* module) {
  Ref keywords = Ref::steal(PyDict_New());
  if (!keywords) return -1;
  Ref module_name = name_string("tarvex");
  if (set_item(keywords.get(), "module", module_name.get()) < 0) return -1;
  Ref collections = Ref::steal(PyImport_ImportModule("collections"));
  if (!collections) return -1;
  Ref namedtuple = get_attribute(collections.get(), "namedtuple");
  if (!namedtuple) return -1;
  Ref center = name_string("center");
  Ref ligands = name_string("ligands");
  Ref fields = Ref::steal(PyList_New(2));
  if (!fields) return -1;
  PyList_SET_ITEM(fields.get(), 0, center.release());
  PyList_SET_ITEM(fields.get(), 1, ligands.release());
  Ref type = call_with_keywords(namedtuple.get(), "TetrahedralStereo", fields.get(), keywords.get());
  if (!type) return -1;
  return add_named_object(module, "TetrahedralStereo", type.get());
}

// ---------------------------------------------------------------------------
// The steps

// Steps 1 to 5 add one class each.
constexpr RegistrationItem kClassMolecule[] = {
    {Kind::class_type, "Molecule", &molecule_cell},
};
constexpr RegistrationItem kClassRotatableBondsOptions[] = {
    enum_like_class(EnumLike::RotatableBondsOptions),
};
constexpr RegistrationItem kClassCrippenTotals[] = {
    {Kind::class_type, "CrippenTotals", &crippen_totals_cell},
};
constexpr RegistrationItem kClassLabuteAsaContributions[] = {
    {Kind::class_type, "LabuteAsaContributions", &labute_asa_contributions_cell},
};
constexpr RegistrationItem kClassCoordinate2DParams[] = {
    {Kind::class_type, "Coordinate2DParams", &coordinate_2d_params_cell},
};
constexpr RegistrationItem kRegisterDescriptorErrors[] = {
    exception_item("DescriptorReadError"),
    exception_item("DescriptorError"),
};
constexpr RegistrationItem kRegisterFingerprints[] = {
    {Kind::class_type, "TopologicalTorsionFingerprintGenerator", &torsion_generator_cell},
    {Kind::class_type, "TopologicalTorsionSettings", &torsion_settings_cell},
    {Kind::class_type, "TopologicalTorsionCallParams", &torsion_call_params_cell},
    {Kind::class_type, "TopologicalTorsionParams", &torsion_params_cell},
    {Kind::class_type, "AtomCodeExplanation", &atom_code_explanation_cell},
    {Kind::class_type, "AtomPairsParameters", &atom_pairs_parameters_cell},
    {Kind::class_type, "AtomPairAtomCodeResult", &atom_pair_atom_code_result_cell},
    exception_item("AtomCodeExplanationError"),
    {Kind::class_type, "LegacyTopologicalTorsionParams", &legacy_torsion_params_cell},
    {Kind::class_type, "TopologicalTorsionFingerprintParams", &torsion_fingerprint_params_cell},
    {Kind::class_type, "AtomPairParams", &atom_pair_params_cell},
    {Kind::class_type, "AtomPairFingerprintParams", &atom_pair_fingerprint_params_cell},
    {Kind::class_type, "AtomPairAtomInvariantsGenerator", &atom_pair_atom_invariants_cell},
    {Kind::class_type, "MorganParams", &morgan_params_cell},
    {Kind::class_type, "MorganAtomInvariantsGenerator", &morgan_atom_invariants_cell},
    {Kind::class_type, "MorganBondInvariantsGenerator", &morgan_bond_invariants_cell},
    {Kind::class_type, "MorganFingerprintGenerator", &morgan_generator_cell},
    {Kind::class_type, "MorganSettings", &morgan_settings_cell},
    {Kind::class_type, "MorganCallParams", &morgan_call_params_cell},
    {Kind::class_type, "MorganInvariants", &morgan_invariants_cell},
    {Kind::class_type, "MorganFingerprintParams", &morgan_fingerprint_params_cell},
    {Kind::class_type, "FingerprintAdditionalOutput", &fingerprint_additional_output_cell},
    module_function(&kVersionFunction),
    {Kind::class_type, "SmilesParseParams", &smiles_parse_params_cell},
    {Kind::class_type, "SmilesWriteParams", &smiles_write_params_cell},
    {Kind::class_type, "Fingerprint", &fingerprint_cell},
    {Kind::class_type, "FingerprintBatch", &fingerprint_batch_cell},
    {Kind::class_type, "SparseBitFingerprint", &sparse_bit_fingerprint_cell},
    {Kind::class_type, "SparseCountFingerprint", &sparse_count_fingerprint_cell},
    {Kind::class_type, "SparseCountFingerprint32", &sparse_count_fingerprint32_cell},
    exception_item("SmilesError"),
    exception_item("SmilesWriteError"),
    exception_item("AtomPairReadError"),
    exception_item("TopologicalTorsionReadError"),
    exception_item("FingerprintJsonError"),
    exception_item("MorganReadError"),
    exception_item("FingerprintPreparationError"),
    exception_item("FingerprintError"),
};
constexpr RegistrationItem kRegisterCxSmiles[] = {
    {Kind::class_type, "CxSmilesFields", &cx_smiles_fields_cell},
    {Kind::class_type, "CxCoordinateSelection", &cx_coordinate_selection_cell},
    {Kind::class_type, "CxSmilesWriteParams", &cx_smiles_write_params_cell},
    {Kind::class_type, "RandomSmilesWriteParams", &random_smiles_write_params_cell},
    {Kind::class_type, "FragmentSmilesWriteParams", &fragment_smiles_write_params_cell},
    {Kind::class_type, "FragmentCxSmilesWriteParams", &fragment_cx_smiles_write_params_cell},
};
constexpr RegistrationItem kRegisterValence[] = {
    enum_like_class(EnumLike::ValenceModel),
    {Kind::class_type, "ValenceParams", &valence_params_cell},
};
constexpr RegistrationItem kRegisterChemistryParams[] = {
    exception_item("ChemistryProblemError"),
    exception_item("SanitizeError"),
    exception_item("MatrixError"),
    exception_item("KekulizeError"),
    enum_like_class(EnumLike::SanitizeStage),
    {Kind::class_type, "SanitizeOperations", &sanitize_operations_cell},
    {Kind::class_type, "SanitizeParams", &sanitize_params_cell},
    {Kind::class_type, "ChemistryProblem", &chemistry_problem_cell},
    {Kind::class_type, "ChemistryProblemReport", &chemistry_problem_report_cell},
    {Kind::class_type, "KekulizeParams", &kekulize_params_cell},
    {Kind::class_type, "RingSearchParams", &ring_search_params_cell},
    pending_class("StructureTagParams"),
    pending_class("DistanceMatrixParams"),
    pending_class("DistanceMatrix3dParams"),
    pending_class("AtomPositionParams"),
    {Kind::class_type, "RemoveHsParams", &remove_hs_params_cell},
    enum_like_class(EnumLike::AromaticityModel),
    {Kind::class_type, "AromaticityParams", &aromaticity_params_cell},
    {Kind::class_type, "AddHsParams", &add_hs_params_cell},
    pending_class("DenseMatrix"),
};
constexpr RegistrationItem kRegisterPathScoreErrors[] = {
    exception_item("TopologicalTorsionPathScoreError"),
    module_function(&kExplainPathScoreFunction),
};
constexpr RegistrationItem kRegisterMaccs[] = {
    {Kind::class_type, "MaccsFingerprintParams", &maccs_fingerprint_params_cell},
    exception_item("MaccsFingerprintError"),
};
constexpr RegistrationItem kRegisterLayeredFingerprint[] = {
    {Kind::class_type, "LayeredFingerprintLayers", &layered_fingerprint_layers_cell},
    {Kind::class_type, "LayeredFingerprintParams", &layered_fingerprint_params_cell},
    {Kind::class_type, "LayeredFingerprintResult", &layered_fingerprint_result_cell},
    exception_item("LayeredFingerprintError"),
    module_function(&kQueryFingerprintFunctions[0]),
    module_function(&kQueryFingerprintFunctions[1]),
};
constexpr RegistrationItem kRegisterAvalon[] = {
    {Kind::class_type, "AvalonFingerprintFlags", &avalon_fingerprint_flags_cell},
    {Kind::class_type, "AvalonFingerprintParams", &avalon_fingerprint_params_cell},
    exception_item("AvalonFingerprintError"),
    exception_item("AvalonEngineError"),
};
constexpr RegistrationItem kRegisterPatternFingerprint[] = {
    {Kind::class_type, "PatternFingerprintParams", &pattern_fingerprint_params_cell},
    exception_item("PatternFingerprintError"),
    module_function(&kQueryFingerprintFunctions[4]),
    module_function(&kQueryFingerprintFunctions[5]),
};
constexpr RegistrationItem kRegisterTopologicalFingerprint[] = {
    {Kind::class_type, "TopologicalFingerprintParams", &topological_fingerprint_params_cell},
    {Kind::class_type, "TopologicalFingerprintOutputRequest", &topological_output_request_cell},
    {Kind::class_type, "TopologicalFingerprintOutput", &topological_fingerprint_output_cell},
    {Kind::class_type, "TopologicalFingerprintResult", &topological_fingerprint_result_cell},
    exception_item("TopologicalFingerprintError"),
    module_function(&kQueryFingerprintFunctions[2]),
    module_function(&kQueryFingerprintFunctions[3]),
};
constexpr RegistrationItem kRegisterElements[] = {
    {Kind::class_type, "Element", &element_cell},
    {Kind::class_type, "ElementInfo", &element_info_cell},
    action(&add_element_members),
    module_function(&element_info_function),
};
constexpr RegistrationItem kRegisterBindingContract[] = {
    {Kind::class_type, "FeatureSpec", &feature_spec_cell},
    {Kind::class_type, "FeatureSpecIter", &feature_spec_iter_cell},
    {Kind::class_type, "MoleculeOpSpec", &molecule_op_spec_cell},
    {Kind::class_type, "SupportMatrixEntry", &support_matrix_entry_cell},
    {Kind::class_type, "OperationInvariantEntry", &operation_invariant_entry_cell},
    {Kind::class_type, "ParityMatrixEntry", &parity_matrix_entry_cell},
    {Kind::class_type, "FunctionStatus", &function_status_cell},
    enum_like_class(EnumLike::ParityPolicy),
    module_function(&feature_specs_function),
    module_function(&feature_spec_function),
    module_function(&operation_specs_function),
    module_function(&operation_spec_function),
    module_function(&support_matrix_function),
    module_function(&operation_invariant_matrix_function),
    module_function(&parity_matrix_function),
    module_function(&operation_invariant_function),
    module_function(&operation_parity_function),
};
constexpr RegistrationItem kRegisterMmff[] = {
    enum_like_class(EnumLike::MmffVariant),
    pending_class("MmffAtomProperties"),
    pending_class("MmffEvaluationParams"),
    pending_class("MmffEnergyGradient"),
    exception_item("MmffMolPropertiesError"),
    exception_item("MmffOptimizationError"),
    pending_class("MmffOptimizationParams"),
    pending_class("MmffConformerOptimizationParams"),
    pending_class("MmffPropertiesParams"),
    pending_class("MmffOptimizeMoleculeResult"),
    pending_class("MmffOptimizeMoleculeConfResult"),
    pending_class("MmffOptimizeMoleculeConfsResult"),
    pending_class("MmffProperties"),
    {Kind::class_type, "Conformer3D", &conformer_3d_cell},
};
constexpr RegistrationItem kRegisterUff[] = {
    enum_like_class(EnumLike::UffParameterErrorKind),
    pending_class("UffOptimizationErrorKind"),
    action(&install_uff_error_accessors),
    pending_class("UffEvaluationParams"),
    pending_class("UffEnergyGradient"),
    pending_class("UffOptimizationParams"),
    pending_class("UffConformerOptimizationParams"),
    pending_class("UffOptimizationResult"),
    pending_class("UffConformerResult"),
    pending_class("UffConformerOptimizationResult"),
    exception_item("UffOptimizationError"),
    exception_item("UffParameterQueryError"),
    exception_item("UffParameterError"),
};
constexpr RegistrationItem kRegisterPersistentForcefields[] = {
    pending_class("MmffForceFieldParams"),
    pending_class("UffForceFieldParams"),
    pending_class("ForceFieldMinimizeParams"),
    enum_like_class(EnumLike::MolecularForceFieldErrorKind),
    pending_class("ForceFieldEnergyGradient"),
    pending_class("ForceFieldMinimizeOutcome"),
    pending_class("MolecularForceField"),
    exception_item("ForceFieldError"),
    exception_item("MmffForceFieldError"),
    exception_item("UffForceFieldError"),
    pending_action("install_persistent_error_properties"),
};
constexpr RegistrationItem kRegisterAlignment[] = {
    exception_item("AlignmentError"),
    pending_class("AlignmentAtomMap"),
    pending_class("AlignmentParameters"),
    pending_class("BestAlignmentParameters"),
    pending_class("AllConformerRmsdParameters"),
    pending_class("CoordinateRmsdParameters"),
    pending_class("ConformerAlignmentParameters"),
    pending_class("AlignmentTransform"),
    pending_class("AlignmentResult"),
    pending_class("ConformerRmsd"),
    pending_class("ConformerAlignmentReport"),
};
constexpr RegistrationItem kRegisterSearch[] = {
    {Kind::class_type, "QueryAtom", &query_atom_cell},
    {Kind::class_type, "QueryGraph", &query_graph_cell},
    {Kind::class_type, "CompiledQuery", &compiled_query_cell},
    {Kind::class_type, "MatchResult", &match_result_cell},
    {Kind::class_type, "SmartsParseParams", &smarts_parse_params_cell},
    {Kind::class_type, "SmartsWriteParams", &smarts_write_params_cell},
    {Kind::class_type, "SubstructMatchParams", &substruct_match_params_cell},
    exception_item("SmartsParseError"),
    exception_item("SmartsWriteError"),
    exception_item("SubstructMatchError"),
    exception_item("QueryCompileError"),
    exception_item("MatchError"),
    module_function(&kParseSmartsFunction),
    module_function(&kParseSmartsWithParamsFunction),
    module_function(&kCompileQueryFunction),
    module_function(&kWriteSmartsFunction),
    module_function(&kWriteCxSmartsFunction),
};
constexpr RegistrationItem kRegisterMcs[] = {
    enum_like_class(EnumLike::McsAtomComparator),
    enum_like_class(EnumLike::McsBondComparator),
    pending_class("McsAtomCompareParameters"),
    pending_class("McsBondCompareParameters"),
    pending_class("McsParameters"),
    pending_class("McsResult"),
    exception_item("McsError"),
    pending_function("maximum_common_substructure"),
    pending_function("maximum_common_substructure_with_params"),
};
constexpr RegistrationItem kRegisterReactions[] = {
    enum_like_class(EnumLike::ReactionRole),
    enum_like_class(EnumLike::ReactionValidationSeverity),
    enum_like_class(EnumLike::ReactionValidationIssueKind),
    pending_class("ReactionCoordinateSelection"),
    pending_class("ReactionParseParams"),
    pending_class("ReactionValidationParams"),
    pending_class("ReactionSingleRunParams"),
    pending_class("ReactionRunParams"),
    pending_class("ReactionApplyParams"),
    pending_class("ReactionTemplateRemovalParams"),
    pending_class("ReactionWriteParams"),
    pending_class("Reaction"),
    pending_class("ReactionTemplateRemoval"),
    pending_class("ReactionApplyResult"),
    pending_class("ReactionValidationReport"),
    pending_class("ReactionValidationIssue"),
    exception_item("ReactionModelError"),
    exception_item("ReactionParseError"),
    exception_item("ReactionRunError"),
    exception_item("ReactionApplyError"),
    exception_item("ReactionProductError"),
    exception_item("ReactionWriteError"),
    exception_item("ReactionValidationError"),
    exception_item("ReactionInitializationError"),
    pending_function("parse_smirks"),
    pending_function("parse_smirks_with_params"),
};
constexpr RegistrationItem kRegisterSdf[] = {
    enum_like_class(EnumLike::CoordinateDimension),
    enum_like_class(EnumLike::SdfCoordinateMode),
    {Kind::class_type, "SdfReadParams", &sdf_read_params_cell},
    {Kind::class_type, "SdfGraph", &sdf_graph_cell},
    {Kind::class_type, "SdfRecord", &sdf_record_cell},
    exception_item("SdfError"),
};
constexpr RegistrationItem kRegisterBatch[] = {
    exception_item("BatchImageError"),
    {Kind::class_type, "SdfRecordMetadata", &sdf_record_metadata_cell},
    pending_class("MoleculeBatch"),
    pending_class("BatchError"),
    pending_class("BatchExportReport"),
    {Kind::class_type, "SdfDataset", &sdf_dataset_cell},
    {Kind::class_type, "SdfDatasetIterator", &sdf_dataset_iterator_cell},
    {Kind::class_type, "SdfBatchIterator", &sdf_batch_iterator_cell},
    {Kind::class_type, "SdfReader", &sdf_reader_cell},
    {Kind::class_type, "SdfReaderBatchIterator", &sdf_reader_batch_iterator_cell},
    action(&create_batch_validation_error_class),
    action(&add_batch_error_mode),
};
constexpr RegistrationItem kRegisterBatchParams[] = {
    pending_class("BatchExportParams"),
    pending_class("BatchParams"),
    pending_class("BatchQueryParams"),
    pending_class("BatchImageParams"),
};
constexpr RegistrationItem kRegisterBatchFingerprints[] = {
    pending_class("BatchFingerprintOutput"),
    pending_class("BatchFingerprintAdditionalOutput"),
    exception_item("BatchFingerprintOutputError"),
};
constexpr RegistrationItem kRegisterStereoisomers[] = {
    pending_class("StereoisomerOptions"),
    pending_class("StereoisomerRandomSource"),
    pending_class("StereoisomerIterator"),
    exception_item("EnumerationError"),
    exception_item("EnumerationRunError"),
};
constexpr RegistrationItem kRegisterAtomsAndBonds[] = {
    action(&install_property_value_error_accessors),
    {Kind::class_type, "Atom", &atom_cell},
    {Kind::class_type, "Bond", &bond_cell},
    {Kind::class_type, "AtomMetadata", &atom_metadata_cell},
    pending_class("CipLabelOptions"),
    exception_item("CipDescriptorError"),
    exception_item("PropertyValueError"),
    exception_item("ValenceError"),
    action(&add_atom_and_bond_enums),
};
constexpr RegistrationItem kRegisterPotentialStereo[] = {
    exception_item("PotentialStereoError"),
    pending_class("PotentialStereoParams"),
    pending_class("PotentialStereoCenter"),
    pending_class("PotentialStereoInfo"),
    pending_class("RingStereoRelation"),
    pending_class("PotentialStereoResult"),
    action(&add_potential_stereo_enums),
};
constexpr RegistrationItem kRegisterPickleErrors[] = {
    exception_item("PickleError"),
    module_function(&molecule_from_binary_function_def),
};
constexpr RegistrationItem kRegisterMolfileIo[] = {
    exception_item("MolecularIoError"),
    {Kind::class_type, "XyzWriteParams", &xyz_write_params_cell},
    enum_like_class(EnumLike::Mol2Type),
    {Kind::class_type, "Mol2ReadParams", &mol2_read_params_cell},
    enum_like_class(EnumLike::SdfFormat),
    {Kind::class_type, "MolCoordinateSelection", &mol_coordinate_selection_cell},
    {Kind::class_type, "MolBlockWriteParams", &mol_block_write_params_cell},
};
constexpr RegistrationItem kRegisterInchi[] = {
    {Kind::class_type, "InchiReadParams", &inchi_read_params_cell},
    {Kind::class_type, "InchiWriteParams", &inchi_write_params_cell},
    enum_like_class(EnumLike::InchiErrorKind),
    exception_item("InchiError"),
    module_function(&inchi_to_key_function),
};
constexpr RegistrationItem kRegisterStereoGroupsAndSgroups[] = {
    {Kind::class_type, "SubstanceGroupId", &substance_group_id_cell},
    {Kind::class_type, "SubstanceGroupKind", &substance_group_kind_cell},
    {Kind::class_type, "SGroupBracket", &sgroup_bracket_cell},
    {Kind::class_type, "SGroupCState", &sgroup_cstate_cell},
    {Kind::class_type, "SGroupDisplay", &sgroup_display_cell},
    {Kind::class_type, "SubstanceGroup", &substance_group_cell},
    {Kind::class_type, "TemplateAttachment", &template_attachment_cell},
    {Kind::class_type, "TemplateAttachmentOrder", &template_attachment_order_cell},
    {Kind::class_type, "StereoGroup", &stereo_group_cell},
};
constexpr RegistrationItem kRegisterSdfRecordStream[] = {
    {Kind::class_type, "SdfRecordStream", &sdf_record_stream_cell},
};
constexpr RegistrationItem kRegisterMolecularHashErrors[] = {
    exception_item("MoleculeHashError"),
    exception_item("CipRankError"),
};
constexpr RegistrationItem kRegisterMoleculeBuilder[] = {
    {Kind::class_type, "AtomSpec", &atom_spec_cell},
    {Kind::class_type, "BondSpec", &bond_spec_cell},
    {Kind::class_type, "MoleculeBuilder", &molecule_builder_cell},
};
constexpr RegistrationItem kRegisterCoordinateBlocks[] = {
    {Kind::class_type, "TopologyBlock", &topology_block_cell},
    {Kind::class_type, "CoordinateBlock", &coordinate_block_cell},
    {Kind::class_type, "Conformer2D", &conformer_2d_cell},
};
constexpr RegistrationItem kRegisterCoordinateInput[] = {
    exception_item("Coordinate3DReadError"),
    enum_like_class(EnumLike::CoordinateZPolicy),
    pending_class("Coordinate2DInputParams"),
    pending_class("Coordinate3DInputParams"),
    pending_class("Replace3DCoordinatesParams"),
    exception_item("CoordinateInputError"),
};
constexpr RegistrationItem kRegisterStereoQueries[] = {
    pending_class("LigandRef"),
    exception_item("StereoReadError"),
    action(&add_tetrahedral_stereo),
};
constexpr RegistrationItem kRegisterTautomers[] = {
    exception_item("TautomerRunError"),
    exception_item("TautomerCatalogError"),
    enum_like_class(EnumLike::TautomerEnumerationStatus),
    pending_class("TautomerScoreTerm"),
    pending_class("TautomerScoreParams"),
    pending_class("TautomerScore"),
    pending_class("TautomerParams"),
    pending_class("TautomerEnumeration"),
    pending_class("TautomerMoleculeView"),
    pending_class("TautomerProgress"),
    pending_function("default_tautomer_score_terms"),
    pending_function("canonical_tautomer_from_molecules"),
    pending_function("canonical_tautomer_from_molecules_with_params"),
};
constexpr RegistrationItem kRegisterProperties[] = {
    action(&install_property_string_error_accessor),
    exception_item("PropertyStringError"),
    module_function(&property_value_to_text_function),
    enum_like_class(EnumLike::PropertyValueKind),
    {Kind::class_type, "PropertyValue", &property_value_cell},
    {Kind::class_type, "MoleculeProperties", &molecule_properties_cell},
    {Kind::class_type, "SdfPropertyList", &sdf_property_list_cell},
    enum_like_class(EnumLike::SdfPropertyListTarget),
};
constexpr RegistrationItem kRegisterResidues[] = {
    action(&add_residue_code_enum),
    action(&install_residue_code_parse_error),
    exception_item("ResidueCodeParseError"),
    action(&add_residue_info_kind_enum),
    pending_class("ResidueInfo"),
    pending_class("ResidueIdentity"),
    pending_function("find_residue_info"),
    pending_function("find_residue_info_index"),
    pending_function("residue_info"),
    pending_function("residue_info_checked"),
    pending_function("residue_code"),
    pending_function("expand_one_letter"),
    pending_function("expand_one_letter_sequence"),
};
constexpr RegistrationItem kRegisterBio[] = {
    action(&add_bio_text_enums),
    pending_class("BioConnection"),
    pending_class("BioCisPep"),
    pending_class("BioModRes"),
    pending_class("BioHelix"),
    pending_class("BioSheet"),
    pending_class("BioMetadata"),
    pending_class("BioStructureSourceState"),
    pending_class("BioNcsOperator"),
    pending_class("BioAssembly"),
    pending_class("BioAssemblyGenerator"),
    pending_class("BioAssemblyOperator"),
    pending_class("BioStrand"),
    pending_class("BioSoftwareItem"),
    pending_class("BioReflectionsInfo"),
    pending_class("BioBasicRefinementInfo"),
    pending_class("BioRefinementRestraint"),
    pending_class("BioExperimentInfo"),
    pending_class("BioDiffractionInfo"),
    pending_class("BioExperimentalCrystalInfo"),
    pending_class("BioTlsSelection"),
    pending_class("BioTlsGroup"),
    pending_class("BioRefinementInfo"),
    enum_like_class(EnumLike::BioConnectionKind),
    enum_like_class(EnumLike::BioAsu),
    enum_like_class(EnumLike::BioHelixClass),
    enum_like_class(EnumLike::BioSoftwareClassification),
    enum_like_class(EnumLike::BioAssemblySpecialKind),
    pending_class("AtomAddress"),
    pending_class("ResidueAddress"),
    enum_like_class(EnumLike::BioPdbReadStage),
    enum_like_class(EnumLike::BioMmcifReadStage),
    action(&install_bio_error_accessors),
    action(&add_bio_coordinate_format_enum),
    pending_class("BioMoleculeParams"),
    exception_item("BioMoleculeError"),
    exception_item("BioMoleculeConversionError"),
    exception_item("BioReadError"),
    exception_item("BioStructureError"),
    pending_class("AtomName"),
    pending_class("AltLocLabel"),
    pending_class("AltLocRequest"),
    pending_class("BioCoordinateBlock"),
    exception_item("BioPdbReadError"),
    exception_item("BioMmcifReadError"),
    exception_item("ProteinReadError"),
    exception_item("BioOperationError"),
    exception_item("BioPdbWriteError"),
    pending_class("BioMmcifWriteParams"),
    pending_class("BioPdbWriteParams"),
    exception_item("BioMmcifWriteError"),
    exception_item("BioSelectionParseError"),
    pending_class("BioReadParams"),
    pending_class("BioPdbReadParams"),
    pending_class("BioSelection"),
    pending_class("BioTransform"),
    pending_class("BioCrystalInfo"),
    pending_class("BioStructure"),
    pending_class("BioStructureParts"),
    pending_class("Protein"),
    pending_class("ProteinSelectionSummary"),
    pending_class("BioModelRow"),
    pending_class("BioChainRow"),
    pending_class("BioResidueRow"),
    pending_class("BioAtomRow"),
    pending_class("BioEntityRow"),
    pending_class("ProteinChainRef"),
    pending_class("ProteinResidueRef"),
    pending_class("ProteinAtomRef"),
    pending_class("AtomSourceIds"),
    pending_class("ChainSourceIds"),
    pending_class("ResidueSourceIds"),
    pending_class("EntitySourceIds"),
    pending_class("PdbSeqId"),
};
constexpr RegistrationItem kRegisterBioCrystal[] = {
    pending_class("BioRowSpan"),
    pending_class("BioCrystalCell"),
    pending_class("BioSiftsUnpResidue"),
    pending_class("BioEntityDbRef"),
};
constexpr RegistrationItem kRegisterEmbedding[] = {
    pending_class("EmbedParams"),
    pending_class("EmbedMoleculeResult"),
    pending_class("EmbedMultipleConfsResult"),
};
constexpr RegistrationItem kInstallConfigurationProjection[] = {
    action(&install_configuration_projection),
};

constexpr RegistrationStep kSteps[] = {
    {"Molecule", kClassMolecule},
    {"RotatableBondsOptions", kClassRotatableBondsOptions},
    {"CrippenTotals", kClassCrippenTotals},
    {"LabuteAsaContributions", kClassLabuteAsaContributions},
    {"Coordinate2DParams", kClassCoordinate2DParams},
    {"register_descriptor_errors", kRegisterDescriptorErrors},
    {"register_fingerprints", kRegisterFingerprints},
    {"register_cx_smiles", kRegisterCxSmiles},
    {"register_valence", kRegisterValence},
    {"register_chemistry_params", kRegisterChemistryParams},
    {"register_path_score_errors", kRegisterPathScoreErrors},
    {"register_maccs", kRegisterMaccs},
    {"register_layered_fingerprint", kRegisterLayeredFingerprint},
    {"register_avalon", kRegisterAvalon},
    {"register_pattern_fingerprint", kRegisterPatternFingerprint},
    {"register_topological_fingerprint", kRegisterTopologicalFingerprint},
    {"register_elements", kRegisterElements},
    {"register_binding_contract", kRegisterBindingContract},
    {"register_mmff", kRegisterMmff},
    {"register_uff", kRegisterUff},
    {"register_persistent_forcefields", kRegisterPersistentForcefields},
    {"register_alignment", kRegisterAlignment},
    {"register_search", kRegisterSearch},
    {"register_mcs", kRegisterMcs},
    {"register_reactions", kRegisterReactions},
    {"register_sdf", kRegisterSdf},
    {"register_batch", kRegisterBatch},
    {"register_batch_params", kRegisterBatchParams},
    {"register_batch_fingerprints", kRegisterBatchFingerprints},
    {"register_stereoisomers", kRegisterStereoisomers},
    {"register_atoms_and_bonds", kRegisterAtomsAndBonds},
    {"register_potential_stereo", kRegisterPotentialStereo},
    {"register_pickle_errors", kRegisterPickleErrors},
    {"register_molfile_io", kRegisterMolfileIo},
    {"register_inchi", kRegisterInchi},
    {"register_stereo_groups_and_sgroups", kRegisterStereoGroupsAndSgroups},
    {"register_sdf_record_stream", kRegisterSdfRecordStream},
    {"register_molecular_hash_errors", kRegisterMolecularHashErrors},
    {"register_molecule_builder", kRegisterMoleculeBuilder},
    {"register_coordinate_blocks", kRegisterCoordinateBlocks},
    {"register_coordinate_input", kRegisterCoordinateInput},
    {"register_stereo_queries", kRegisterStereoQueries},
    {"register_tautomers", kRegisterTautomers},
    {"register_properties", kRegisterProperties},
    {"register_residues", kRegisterResidues},
    {"register_bio", kRegisterBio},
    {"register_bio_crystal", kRegisterBioCrystal},
    {"register_embedding", kRegisterEmbedding},
    {"install_configuration_projection", kInstallConfigurationProjection},
};

static_assert(std::size(kSteps) == 49);

}  // namespace

std::span<const RegistrationStep> registration_steps() { return kSteps; }

int run_registration_step(PyObject* module, const RegistrationStep& step) {
  for (const RegistrationItem& item : step.items) {
    int status = 0;
    switch (item.kind) {
      case Kind::class_type:
        status = add_class(module, item.cell());
        break;
      case Kind::enum_like:
        status = add_class(module, enum_like_cell(item.enum_like));
        break;
      case Kind::exception:
        status = add_exception_class(module, item.name);
        break;
      case Kind::function: {
        Ref function = new_module_function(module, item.function);
        status = function ? add_module_function(module, function.get()) : -1;
        break;
      }
      case Kind::action:
        status = item.run(module);
        break;
      case Kind::pending:
        break;
    }
    if (status < 0) return -1;
  }
  return 0;
}

}  // namespace tarvex::py
