/*
 * Holds the ordered table of registration steps and the code that applies one step to a module.
 * The module's execution function walks the table from registration_steps() and passes each entry
 * to run_registration_step, which goes through the step's parts and their rows in order. Each row
 * is then dispatched on its kind to the helper that adds a class, an exception class or a
 * function, or that runs an action. Errors travel back as -1 and stop the walk at the row that
 * failed.
 */
#include "python/src/module/registration.hpp"

#include "python/src/align/align_registration.hpp"
#include "python/src/archive/archive_registration.hpp"
#include "python/src/batch/batch_registration.hpp"
#include "python/src/bio/bio_registration.hpp"
#include "python/src/conformers/conformers_registration.hpp"
#include "python/src/depict/depict_registration.hpp"
#include "python/src/descriptors/descriptors_registration.hpp"
#include "python/src/fingerprints/fingerprints_registration.hpp"
#include "python/src/forcefield/forcefield_registration.hpp"
#include "python/src/inchi/inchi_registration.hpp"
#include "python/src/mcs/mcs_registration.hpp"
#include "python/src/model/model_registration.hpp"
#include "python/src/module/module_registration.hpp"
#include "python/src/molfile/molfile_registration.hpp"
#include "python/src/ops/ops_registration.hpp"
#include "python/src/reactions/reactions_registration.hpp"
#include "python/src/registry/registry_registration.hpp"
#include "python/src/search/search_registration.hpp"
#include "python/src/smarts/smarts_registration.hpp"
#include "python/src/smiles/smiles_registration.hpp"
#include "python/src/stereo/stereo_registration.hpp"
#include "python/src/stereoisomers/stereoisomers_registration.hpp"
#include "python/src/tautomers/tautomers_registration.hpp"

#include <array>

namespace tarvex::py {

// The table is a function-local static, so it is initialised once and the returned span stays
// valid for the rest of the process. Order within a step counts as well: register_fingerprints
// adds the generator rows first, then version(), then the four remaining tables, which fills all
// six places of parts.
std::span<const RegistrationStep> registration_steps() {
  // Built on first use from the folders' tables, which are constant-initialised.
  static const RegistrationStep kSteps[] = {
      {"Molecule", {molecule_class_rows()}},
      {"RotatableBondsOptions", {rotatable_bonds_options_rows()}},
      {"CrippenTotals", {crippen_totals_rows()}},
      {"LabuteAsaContributions", {labute_asa_contributions_rows()}},
      {"Coordinate2DParams", {coordinate_2d_params_rows()}},
      {"register_descriptor_errors", {descriptor_error_rows()}},
      {"register_fingerprints",
       {fingerprint_generator_rows(), version_rows(), smiles_params_rows(),
        fingerprint_value_rows(), smiles_error_rows(), fingerprint_error_rows()}},
      {"register_cx_smiles", {cx_smiles_rows()}},
      {"register_valence", {valence_rows()}},
      {"register_chemistry_params", {chemistry_params_rows()}},
      {"register_path_score_errors", {path_score_rows()}},
      {"register_maccs", {maccs_rows()}},
      {"register_layered_fingerprint", {layered_fingerprint_rows()}},
      {"register_avalon", {avalon_rows()}},
      {"register_pattern_fingerprint", {pattern_fingerprint_rows()}},
      {"register_topological_fingerprint", {topological_fingerprint_rows()}},
      {"register_elements", {element_rows()}},
      {"register_binding_contract", {binding_contract_rows()}},
      {"register_mmff", {mmff_rows(), conformer_3d_rows()}},
      {"register_uff", {uff_rows()}},
      {"register_persistent_forcefields", {persistent_forcefield_rows()}},
      {"register_alignment", {alignment_rows()}},
      {"register_search", {query_class_rows(), smarts_write_params_rows(), search_rows()}},
      {"register_mcs", {mcs_rows()}},
      {"register_reactions", {reaction_rows()}},
      {"register_sdf", {sdf_read_rows(), sdf_graph_rows(), sdf_record_rows()}},
      {"register_batch",
       {batch_image_error_rows(), sdf_record_metadata_rows(), batch_result_rows(),
        sdf_dataset_rows(), batch_error_mode_rows()}},
      {"register_batch_params", {batch_params_rows()}},
      {"register_batch_fingerprints", {batch_fingerprint_rows()}},
      {"register_stereoisomers", {stereoisomer_rows()}},
      {"register_atoms_and_bonds",
       {atom_and_bond_rows(), cip_label_options_rows(), atom_and_bond_tail_rows()}},
      {"register_potential_stereo", {potential_stereo_rows()}},
      {"register_pickle_errors", {pickle_rows()}},
      {"register_molfile_io", {molfile_io_rows()}},
      {"register_inchi", {inchi_rows()}},
      {"register_stereo_groups_and_sgroups", {stereo_group_and_sgroup_rows()}},
      {"register_sdf_record_stream", {sdf_record_stream_rows()}},
      {"register_molecular_hash_errors", {molecular_hash_error_rows()}},
      {"register_molecule_builder", {molecule_builder_rows()}},
      {"register_coordinate_blocks", {coordinate_block_rows()}},
      {"register_coordinate_input", {coordinate_input_rows()}},
      {"register_stereo_queries", {stereo_query_rows()}},
      {"register_tautomers", {tautomer_rows()}},
      {"register_properties", {property_rows()}},
      {"register_residues", {residue_rows()}},
      {"register_bio", {bio_rows()}},
      {"register_bio_crystal", {bio_crystal_rows()}},
      {"register_embedding", {embedding_rows()}},
      {"install_configuration_projection", {configuration_projection_rows()}},
  };
  // The array takes its size from the initialiser, so a dropped or doubled entry would otherwise
  // compile unnoticed. Adding or removing a step means changing this number too.
  static_assert(std::size(kSteps) == 49);
  return kSteps;
}

namespace {

using Kind = RegistrationItem::Kind;

// Adds one row and returns 0 or -1. The switch has no default and status starts at 0, so a kind
// without a case of its own would count as success; a new Kind needs its case here.
int add_registration_item(PyObject* module, const RegistrationItem& item) {
  int status = 0;
  switch (item.kind) {
    case Kind::class_type:
      // The cell is fetched only now, when the row is applied, not when the table of rows is set
      // up.
      status = add_class(module, item.cell());
      break;
    case Kind::enum_like:
      // Takes the same path as a plain class; only the source of the cell differs.
      status = add_class(module, enum_like_cell(item.enum_like));
      break;
    case Kind::exception:
      status = add_exception_class(module, item.name);
      break;
    case Kind::function: {
      // The braces around this case are required: without them the later case labels would jump
      // past the initialisation of function, which C++ rejects. The Ref gives up its reference
      // when the block ends.
      Ref function = new_module_function(module, item.function);
      // A null function turns into -1 here, before function.get() could be passed on.
      status = function ? add_module_function(module, function.get()) : -1;
      break;
    }
    case Kind::action:
      status = item.run(module);
      break;
    // Adds nothing and leaves status at 0, so the walk goes on with the next row.
    case Kind::pending:
      break;
  }
  return status;
}

}  // namespace

// Rows added before a failure stay in the module, since nothing here undoes them; the caller gets
// -1 and is expected to give up on the module.
int run_registration_step(PyObject* module, const RegistrationStep& step) {
  // Visits all six parts whatever the step fills. For register_mmff the first two hold rows and
  // the other four are empty, so the inner loop does nothing for them.
  for (RegistrationRows rows : step.parts) {
    for (const RegistrationItem& item : rows) {
      if (add_registration_item(module, item) < 0) return -1;
    }
  }
  return 0;
}

}  // namespace tarvex::py
