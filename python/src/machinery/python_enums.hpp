// Classes made at import time through Python's own `enum` module, the
// read-only mapping tables over them, and the argument converter for them.
// Unlike the native enum-like classes they are made anew for every module
// object.
#pragma once

#include "python/src/machinery/ref.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex::py {

// The enum items of the registration steps, each adding its classes (and
// tables) to the module in the step's order.
int add_batch_error_mode(PyObject* module);            // BATCH_ERROR_MODE_MAP, BatchErrorMode
int add_atom_and_bond_enums(PyObject* module);         // Hybridization ... CipDescriptor
int add_potential_stereo_enums(PyObject* module);      // PotentialStereoType ... Descriptor
int add_residue_code_enum(PyObject* module);           // ResidueCode, RESIDUE_CODE_MAP
int add_residue_info_kind_enum(PyObject* module);      // ResidueInfoKind, RESIDUE_INFO_KIND_MAP
int add_bio_text_enums(PyObject* module);              // BioCalcFlag ... ChainKind
int add_bio_coordinate_format_enum(PyObject* module);  // BioCoordinateFormat

// The member of PotentialStereoType, PotentialStereoSpecified or
// PotentialStereoDescriptor for a row's code, fetched from the module at
// every call (null with the Python error set; an unknown code gives the
// first member).
Ref potential_stereo_type_member(std::uint8_t code);
Ref potential_stereo_specified_member(std::uint8_t code);
Ref potential_stereo_descriptor_member(std::uint8_t code);
// The value texts of the same codes.
std::string_view potential_stereo_type_text(std::uint8_t code);
std::string_view potential_stereo_specified_text(std::uint8_t code);
std::string_view potential_stereo_descriptor_text(std::uint8_t code);

// Argument converter for IntEnum-typed parameters: a member, an int, or the
// member name in lower case ("double" for BondOrder.DOUBLE). No range check.
// Nothing with the Python error set: ValueError "invalid <Class> string:
// \"text\"" or TypeError "expected <Class>, str or integer code".
std::optional<std::int64_t> extract_python_enum_member(PyObject* object,
                                                       std::string_view class_name);

// The member names of the atom and bond enum classes by code ("SINGLE" for
// BondOrder 1); "<invalid>" beyond the members.
std::string_view chiral_tag_name(std::uint64_t code);
std::string_view bond_order_name(std::uint64_t code);
std::string_view bond_direction_name(std::uint64_t code);
std::string_view bond_stereo_name(std::uint64_t code);

// The name of residue-info kind code 0..11 ("UNKNOWN", "AA", ... "ELS").
std::optional<std::string_view> residue_info_kind_name(std::int64_t code);

}  // namespace tarvex::py
