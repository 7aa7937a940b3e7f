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
#include "molfile/mol_write.hpp"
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

// The writer input of a molecule: its blocks, its cached ring information and
// valences (when valid) and depiction allowed. The molecule must outlive it.
struct MoleculeWriteInput {
  molfile::MolWriteSource source;
  core::ValenceRows valences;
};
MoleculeWriteInput molecule_write_input(const Molecule& molecule);

// The molecule as a MOL block; the molecule never changes.
std::expected<std::string, errors::MolWriteError> molecule_to_mol_block(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params);

// The molecule as one SD record: its MOL block, its data fields and "$$$$".
std::expected<std::string, errors::MolWriteError> molecule_to_sdf_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params);

}  // namespace tarvex::ops
