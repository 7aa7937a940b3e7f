// The module's exception classes and the raising of library errors.
//
// Every exception class is created once per process, on its first request,
// and kept until the process ends. The registration steps add the classes to
// the module; the method wrappers turn a failed library call into a raised
// exception with raise_library_error.
#pragma once

#include "module_support.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarvex {
class Error;
}

namespace tarvex::py {

// ---------------------------------------------------------------------------
// Exception classes

// The class object of the named module exception class ("SmilesError"), as a
// new reference, created on first request. Null with a Python error set when
// the name is unknown or the interpreter refuses to create the class.
Ref exception_class(std::string_view name);

// Adds the named exception class to the module under its short name and to
// __all__. 0 on success, -1 with the Python error set.
int add_exception_class(PyObject* module, std::string_view name);

// Adds the classes in order; stops at the first failure.
int add_exception_classes(PyObject* module, std::span<const std::string_view> names);

// Adds the exception classes that several domains share, in their fixed order.
int add_shared_exception_classes(PyObject* module);

// The exception classes of each registration step, in the step's order.
// A step that interleaves its exception classes with other classes may call
// add_exception_class at each position instead; the step-level functions add
// them as one run. Functions marked (+) also install the Python-level methods
// of the step's classes, before the classes are added.
int add_descriptor_exception_classes(PyObject* module);           // register_descriptor_errors
int add_fingerprint_exception_classes(PyObject* module);          // register_fingerprints
int add_chemistry_params_exception_classes(PyObject* module);     // register_chemistry_params
int add_path_score_exception_classes(PyObject* module);           // register_path_score_errors
int add_maccs_exception_classes(PyObject* module);                // register_maccs
int add_layered_fingerprint_exception_classes(PyObject* module);  // register_layered_fingerprint
int add_avalon_exception_classes(PyObject* module);               // register_avalon
int add_pattern_fingerprint_exception_classes(PyObject* module);  // register_pattern_fingerprint
int add_topological_fingerprint_exception_classes(PyObject* module);  // register_topological_fingerprint
int add_mmff_exception_classes(PyObject* module);                 // register_mmff
int add_uff_exception_classes(PyObject* module);                  // register_uff (+)
int add_persistent_forcefield_exception_classes(PyObject* module);  // register_persistent_forcefields
int add_alignment_exception_classes(PyObject* module);            // register_alignment
int add_search_exception_classes(PyObject* module);               // register_search
int add_mcs_exception_classes(PyObject* module);                  // register_mcs
int add_reaction_exception_classes(PyObject* module);             // register_reactions
int add_sdf_exception_classes(PyObject* module);                  // register_sdf
// register_batch: BatchImageError first, then (after the batch classes)
// create_batch_validation_error_class.
int add_batch_exception_classes(PyObject* module);                // register_batch
int add_batch_fingerprint_exception_classes(PyObject* module);    // register_batch_fingerprints
int add_stereoisomer_exception_classes(PyObject* module);         // register_stereoisomers
int add_atoms_and_bonds_exception_classes(PyObject* module);      // register_atoms_and_bonds (+)
int add_potential_stereo_exception_classes(PyObject* module);     // register_potential_stereo
int add_pickle_exception_classes(PyObject* module);               // register_pickle_errors
int add_molfile_io_exception_classes(PyObject* module);           // register_molfile_io
int add_inchi_exception_classes(PyObject* module);                // register_inchi
int add_molecular_hash_exception_classes(PyObject* module);       // register_molecular_hash_errors
// register_coordinate_input adds Coordinate3DReadError first and
// CoordinateInputError last; this adds both as one run.
int add_coordinate_input_exception_classes(PyObject* module);     // register_coordinate_input
int add_stereo_query_exception_classes(PyObject* module);         // register_stereo_queries
int add_tautomer_exception_classes(PyObject* module);             // register_tautomers
int add_properties_exception_classes(PyObject* module);           // register_properties (+)
int add_residue_exception_classes(PyObject* module);              // register_residues (+)
int add_bio_exception_classes(PyObject* module);                  // register_bio (+)

// ---------------------------------------------------------------------------
// Python-level pieces of the exception vocabulary

// Defines BatchValidationError from its Python source and adds it to the
// module (a new class object on every call).
int create_batch_validation_error_class(PyObject* module);

// Installs the constructor of ResidueCodeParseError and its `input` method.
int install_residue_error_init(PyObject* error_class);

// One context-reading method: `method` returns the instance attribute `attribute`.
struct ErrorAccessor {
  const char* method;
  const char* attribute;
};

// Installs context-reading methods on an exception class, in order.
int install_error_accessors(PyObject* error_class, std::span<const ErrorAccessor> accessors);

// ---------------------------------------------------------------------------
// Raising library errors

// The exception for a library error: its class chosen by error type and
// variant, its message, `domain`, `kind` and field attributes, and its cause
// chain built from the error's sources. Never null: a failure met while the
// exception is built is returned in its place.
Ref exception_from_error(const tarvex::Error& error);

// The exception for an error met as the cause of another: error types without
// a class of their own for that role become a plain ValueError.
Ref source_error_to_exception(const tarvex::Error& error);

// Sets exception_from_error(error) as the current Python exception. The
// wrapper then returns its failure value (nullptr or -1).
void raise_library_error(const tarvex::Error& error);

// The exception for a persistent force-field error met by the MMFF force
// field builders: MmffForceFieldError, whose cause is the same error raised
// as ForceFieldError.
Ref mmff_force_field_exception(const tarvex::Error& error);

// ForceFieldError for a malformed argument of a persistent force field: kind
// is the MolecularForceFieldErrorKind code, failure the conversion's
// exception (null for none).
Ref persistent_forcefield_input_error(std::uint8_t kind, Ref failure,
                                      std::optional<std::uint64_t> actual,
                                      std::optional<std::uint64_t> expected);

// An atom index argument of a persistent force field, or nullopt with the
// exception to raise stored in `exception`.
std::optional<std::size_t> extract_persistent_atom_index(PyObject* object, std::uint8_t kind,
                                                         Ref& exception);

// RuntimeError for a poisoned lock of the stereoisomer binding; `captured`
// is a callback's exception (null for none) and becomes the cause.
Ref stereoisomer_lock_poisoned_error(std::string_view context, std::string_view reason,
                                     Ref captured);

// Members of EntityKind, ResidueKind and ChainKind for a kind code.
Ref make_entity_kind_value(std::uint8_t code);
Ref make_residue_kind_value(std::uint8_t code);
Ref make_chain_kind_value(std::uint8_t code);

}  // namespace tarvex::py
