// The SMILES parameter classes of the Python module.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "python/src/machinery/class_machinery.hpp"
#include "errors/errors.hpp"
#include "ops/ops.hpp"
#include "smiles/smiles.hpp"

namespace tarvex::py {

// The options of Molecule.from_smiles_with_params.
struct SmilesParseRecord {
  // Substitutions applied to the SMILES before it is parsed, by key in
  // byte order.
  std::map<std::string, std::string> replacements;
  bool sanitize = true;
  bool allow_cxsmiles = true;
  bool strict_cxsmiles = true;
  bool parse_name = true;
  bool remove_hs = true;
  bool skip_cleanup = false;
  bool debug_parse = false;
};

ClassTypeCell& smiles_parse_params_cell();

// The parser's settings for a SmilesParseParams record, and a copy of the
// record of an argument (class check and shared borrow, failures noted with
// `argument`; nothing with the error set).
smiles::SmilesParseParams smiles_parse_options(const SmilesParseRecord& record);
std::optional<SmilesParseRecord> smiles_parse_params_argument(PyObject* object,
                                                              const char* argument);

// The SMILES of a molecule under `params`, reusing the rings and valences
// its cache holds; touches no Python object, so it may run on any thread.
std::expected<std::string, errors::AnyError> smiles_text(const ops::Molecule& molecule,
                                                         const smiles::SmilesWriteParams& params);
ClassTypeCell& smiles_write_params_cell();
ClassTypeCell& cx_smiles_fields_cell();
ClassTypeCell& cx_coordinate_selection_cell();
ClassTypeCell& cx_smiles_write_params_cell();

// A copy of the record of a SmilesWriteParams argument (class check and
// shared borrow, failures noted with `argument`); nothing with the error set.
std::optional<smiles::SmilesWriteParams> smiles_write_params_argument(PyObject* object,
                                                                      const char* argument);
// A new SmilesWriteParams object holding `record`.
Ref smiles_write_params_object(smiles::SmilesWriteParams record);

// A copy of the settings of a CxSmilesWriteParams argument, and a new
// CxSmilesWriteParams object holding `params`.
std::optional<smiles::CxSmilesWriteParams> cx_smiles_write_params_argument(PyObject* object,
                                                                          const char* argument);
Ref cx_smiles_write_params_object(const smiles::CxSmilesWriteParams& params);

// Raises SmilesWriteError, kind "Write", with the writer's own error as the
// cause; every SMILES and CX-SMILES writing method fails through it.
void raise_smiles_write_error(errors::AnyError cause);
// The same with kind "Fragment", for the fragment writers.
void raise_fragment_smiles_write_error(errors::AnyError cause);

ClassTypeCell& random_smiles_write_params_cell();
ClassTypeCell& fragment_smiles_write_params_cell();
ClassTypeCell& fragment_cx_smiles_write_params_cell();

}  // namespace tarvex::py
