// The module's exception classes and the raising of library errors.
//
// Every exception class is created once per process, on its first request,
// and kept until the process ends. The registration steps add the classes to
// the module; the method wrappers turn a failed library call into a raised
// exception with raise_library_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "python/src/machinery/module_support.hpp"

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

// The registration steps add their own exception classes one by one with
// add_exception_class, each at its place among the step's other objects.

// ---------------------------------------------------------------------------
// Exception classes and methods written in Python

// Defines BatchValidationError from its Python source and adds it to the
// module (a new class object on every call).
int create_batch_validation_error_class(PyObject* module);

// Installs the constructor of ResidueCodeParseError, its `input` method and
// its pickle form.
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
