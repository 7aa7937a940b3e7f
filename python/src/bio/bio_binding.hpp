// What the biomolecular binding files share: the handle a BioStructure
// object holds, the value of a row view, and the type cells of the classes
// other files of the folder create or test for.
//
// A BioStructure object owns one shared handle to an immutable structure
// value; a row view or coordinate block takes another share of it and copies
// no table, so views outlive their object and never see later in-place
// changes, which first give the object a private value of its own
// (`unique_structure`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bio/bio.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

using StructureHandle = std::shared_ptr<bio::BioStructure>;

// One row of one table of a structure value: its share and the row id.
struct BioRowView {
  std::shared_ptr<const bio::BioStructure> structure;
  std::uint32_t id = 0;
};

// The value of an AltLocRequest: 0 exactly no label, 1 exactly `label`,
// 2 any.
struct AltLocRequestValue {
  std::uint8_t tag = 2;
  std::uint8_t label = 0;
};

ClassTypeCell& bio_structure_cell();
ClassTypeCell& bio_selection_cell();
ClassTypeCell& bio_structure_parts_cell();
ClassTypeCell& bio_coordinate_block_cell();
ClassTypeCell& bio_model_row_cell();
ClassTypeCell& bio_chain_row_cell();
ClassTypeCell& bio_residue_row_cell();
ClassTypeCell& bio_atom_row_cell();
ClassTypeCell& bio_entity_row_cell();
ClassTypeCell& bio_row_span_cell();
ClassTypeCell& chain_source_ids_cell();
ClassTypeCell& residue_source_ids_cell();
ClassTypeCell& atom_source_ids_cell();
ClassTypeCell& entity_source_ids_cell();
ClassTypeCell& pdb_seq_id_cell();
ClassTypeCell& atom_name_cell();
ClassTypeCell& alt_loc_label_cell();
ClassTypeCell& alt_loc_request_cell();
ClassTypeCell& bio_transform_cell();
ClassTypeCell& bio_crystal_cell_cell();
ClassTypeCell& bio_entity_db_ref_cell();
ClassTypeCell& bio_sifts_unp_residue_cell();
ClassTypeCell& protein_cell();
ClassTypeCell& protein_chain_ref_cell();
ClassTypeCell& protein_residue_ref_cell();
ClassTypeCell& protein_atom_ref_cell();
ClassTypeCell& protein_selection_summary_cell();
ClassTypeCell& bio_crystal_info_cell();
ClassTypeCell& bio_structure_source_state_cell();
ClassTypeCell& bio_metadata_cell();
ClassTypeCell& bio_experiment_info_cell();
ClassTypeCell& bio_reflections_info_cell();
ClassTypeCell& bio_experimental_crystal_info_cell();
ClassTypeCell& bio_diffraction_info_cell();
ClassTypeCell& bio_refinement_info_cell();
ClassTypeCell& bio_basic_refinement_info_cell();
ClassTypeCell& bio_refinement_restraint_cell();
ClassTypeCell& bio_tls_group_cell();
ClassTypeCell& bio_tls_selection_cell();
ClassTypeCell& bio_software_item_cell();
ClassTypeCell& bio_connection_cell();
ClassTypeCell& bio_helix_cell();
ClassTypeCell& bio_sheet_cell();
ClassTypeCell& bio_strand_cell();
ClassTypeCell& bio_cis_pep_cell();
ClassTypeCell& bio_mod_res_cell();
ClassTypeCell& bio_assembly_cell();
ClassTypeCell& bio_assembly_generator_cell();
ClassTypeCell& bio_assembly_operator_cell();
ClassTypeCell& bio_ncs_operator_cell();
ClassTypeCell& atom_address_cell();
ClassTypeCell& residue_address_cell();
ClassTypeCell& residue_info_cell();

// The position `key` names in a sequence of `count` items, Python's way
// (a negative key counts from the end): a key that is no integer is a
// TypeError noted on "value", one past either end the IndexError
// `out_of_range`; none after either, with the error set.
std::optional<std::uint32_t> sequence_position(PyObject* key, std::size_t count, const char* out_of_range);

// New lists of copies of a structure's annotation records, in stored order.
Ref bio_connections_list(const bio::BioStructure& structure);
Ref bio_cispeps_list(const bio::BioStructure& structure);
Ref bio_mod_residues_list(const bio::BioStructure& structure);
Ref bio_helices_list(const bio::BioStructure& structure);
Ref bio_sheets_list(const bio::BioStructure& structure);
Ref bio_ncs_operators_list(const bio::BioStructure& structure);
Ref bio_assemblies_list(const bio::BioStructure& structure);
ClassTypeCell& residue_identity_cell();

// A new ResidueInfo holding dictionary entry `code` (below 368).
Ref residue_info_object(std::uint16_t code);

// The residue dictionary functions (residue_dictionary.cpp).
extern ModuleFunctionDef find_residue_info_function;
extern ModuleFunctionDef find_residue_info_index_function;
extern ModuleFunctionDef residue_info_function;
extern ModuleFunctionDef residue_info_checked_function;
extern ModuleFunctionDef residue_code_function;
extern ModuleFunctionDef expand_one_letter_function;
extern ModuleFunctionDef expand_one_letter_sequence_function;

// A new BioStructure object owning the value; null with the error set.
Ref bio_structure_object(bio::BioStructure value);

// A new Protein object owning the value; null with the error set.
Ref protein_object(bio::BioStructure value);

// BioStructure.protein: the protein part of the value as a new Protein, or
// null with ProteinProjectionError set.
Ref bio_structure_protein(const StructureHandle& handle);

// Write access to the value of a BioStructure object's handle, replacing the
// handle by a private copy (tables shared, each copied on its own first
// write) whenever another holder shares it.
bio::BioStructure& unique_structure(StructureHandle& handle);

// A new list of views of the rows start .. start + count - 1 of one table.
Ref row_view_list(ClassTypeCell& cell, const std::shared_ptr<const bio::BioStructure>& structure,
                  std::uint64_t start, std::uint64_t count);

// A new view of one row; null with the error set.
Ref row_view_object(ClassTypeCell& cell, const std::shared_ptr<const bio::BioStructure>& structure,
                    std::uint32_t id);

// The hierarchy methods of BioStructure (models(), atoms(), num_atoms(), ...)
// and its metadata accessors (source_state(), crystal(), resolution(), ...),
// each table terminated as the C API expects; the structure file gathers them
// into the class's method table.
PyMethodDef* bio_structure_hierarchy_methods();
PyMethodDef* bio_structure_metadata_methods();
// The static readers and `input_format` (structure_reading.cpp).
PyMethodDef* bio_structure_reading_methods();
// The PDB and mmCIF writers (structure_writing.cpp).
PyMethodDef* bio_structure_writing_methods();
// to_molecule and to_molecule_with_params (structure_molecule.cpp).
PyMethodDef* bio_structure_molecule_methods();
// Protein's to_molecule, to_molecule_with_params and input_format.
PyMethodDef* protein_conversion_methods();
// The static readers of Protein (structure_reading.cpp).
PyMethodDef* protein_reading_methods();
// Selection copy, translation and the atom and entity lookups of
// BioStructure, and the selection and translation methods of Protein
// (selection_binding.cpp).
PyMethodDef* bio_structure_selection_methods();
PyMethodDef* protein_selection_methods();
// The name of the structure's input format ("Pdb", "Mmcif", ...).
Ref bio_input_format_name(const bio::BioStructure& structure);

// os.fspath of a `path` argument, which must give a str; null with the
// error noted for 'path'.
Ref bio_fspath_argument(PyObject* value);
// That str with a leading "~" expanded; nothing with the error set.
std::optional<std::string> bio_expand_path(PyObject* path);

// structure[i]: the model row of index i (negative from the end).
PyObject* bio_structure_model_at(PyObject* self, PyObject* key);
Py_ssize_t bio_structure_length(PyObject* self);

}  // namespace tarvex::py
