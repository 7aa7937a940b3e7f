// MOL blocks and SD files from Python: the parameter classes, and the
// readers and writers that share them.
#pragma once

#include <cstdint>
#include <optional>

#include "python/src/machinery/class_machinery.hpp"
#include "molfile/molfile.hpp"

namespace tarvex::py {

// The six fields of SdfReadParams.
struct SdfReadRecord {
  bool sanitize = true;
  bool remove_hs = true;
  bool strict_parsing = true;
  bool expand_attachment_points = false;
  bool process_property_lists = true;
  std::uint8_t coordinate_mode = 0;
};

// The reader options an SdfReadParams record stands for.
molfile::SdfParseOptions parse_options(const SdfReadRecord& record);

ClassTypeCell& sdf_read_params_cell();
// A new SdfReadParams object holding `record`.
Ref sdf_read_params_object(SdfReadRecord record);
ClassTypeCell& mol_coordinate_selection_cell();
ClassTypeCell& mol_block_write_params_cell();

// Copies of the records of parameter arguments (class check and shared
// borrow, failures noted with `argument`); nothing with the error set.
std::optional<SdfReadRecord> sdf_read_params_argument(PyObject* object, const char* argument);
std::optional<molfile::MolBlockWriteParams> mol_block_write_params_argument(PyObject* object,
                                                                            const char* argument);

ClassTypeCell& mol2_read_params_cell();
std::optional<molfile::Mol2ReadParams> mol2_read_params_argument(PyObject* object,
                                                                 const char* argument);
ClassTypeCell& xyz_write_params_cell();
std::optional<molfile::XyzWriteParams> xyz_write_params_argument(PyObject* object,
                                                                 const char* argument);

}  // namespace tarvex::py
