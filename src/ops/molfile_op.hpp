// Molecule construction from a molblock or an SD record.
//
// Not an operation on an existing molecule, so no operation context is
// opened: the record is read and finished by the molfile reader (with the
// post-processing of the read options) and its blocks are assembled into a
// molecule with the ring information and valences that sanitization
// derived. A record whose graph is a query graph cannot become a molecule.
#pragma once

#include <expected>
#include <string_view>

#include "errors/molfile_errors.hpp"
#include "molfile/read_options.hpp"
#include "molfile/records.hpp"
#include "ops/molecule.hpp"

namespace tarvex::ops {

// The molecule of a read record, or `QueryRecord` for a query graph.
std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_record(
    molfile::ParsedSdfRecord record);

// A molecule from the text of one SD record (a molblock, optionally followed
// by data fields and "$$$$").
std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_text(
    std::string_view text, const molfile::SdfParseOptions& options);

}  // namespace tarvex::ops
