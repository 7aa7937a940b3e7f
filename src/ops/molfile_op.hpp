// Molecule construction from a molblock or an SD record.
//
// Not an operation on an existing molecule, so no operation context is
// opened: the record is read and finished by the molfile reader (with the
// post-processing of the read options) and its blocks are assembled into a
// molecule with the ring information and valences that sanitization
// derived. A record whose graph is a query graph cannot become a molecule.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "molfile/molecular_io_errors.hpp"
#include "molfile/molfile_errors.hpp"
#include "molfile/mol_write.hpp"
#include "molfile/read_options.hpp"
#include "molfile/mol2.hpp"
#include "molfile/records.hpp"
#include "molfile/xyz.hpp"
#include "ops/molecule.hpp"

namespace tarvex::ops {

// The molecule of a read record, or `QueryRecord` for a query graph.
std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_record(
    molfile::ParsedSdfRecord&& record);

// A molecule from the text of one SD record (a molblock, optionally followed
// by data fields and "$$$$").
std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_text(
    std::string_view text, const molfile::SdfParseOptions& options);

// The writer input of a molecule: its blocks, its cached ring information and
// valences (when valid, copied into `valences`, which the source then names)
// and depiction allowed. The molecule and `valences` must outlive it.
molfile::MolWriteSource molecule_write_source(const Molecule& molecule,
                                              core::ValenceRows& valences);

// The molecule as a MOL block; the molecule never changes.
std::expected<std::string, errors::MolWriteError> molecule_to_mol_block(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params);

// The same block with the molecule's texts written as they are, none refused
// for not reading back (`MolWriteSource::check_texts` off): for a caller
// that reads the block at once with a reader of its own.
std::expected<std::string, errors::MolWriteError> molecule_to_unchecked_mol_block(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params);

// The molecule as one SD record: its MOL block, its data fields and "$$$$".
std::expected<std::string, errors::MolWriteError> molecule_to_sdf_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params);

// One SD record with 2D coordinates (generated for the output when the
// molecule has no 2D layout), or from a stored 3D conformer only.
std::expected<std::string, errors::MolWriteError> molecule_to_sdf_2d_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params);
std::expected<std::string, errors::MolWriteError> molecule_to_sdf_3d_record(
    const Molecule& molecule, const molfile::MolBlockWriteParams& params);

// ---- text and files with the errors of the file entry points ----------------------

// A molecule from MOL block or SD record text; a query record is
// `QueryRecord`, other failures `Read`.
std::expected<Molecule, errors::SdfError> molecule_from_record_text(
    std::string_view text, const molfile::SdfParseOptions& options);

// The whole file after "~" expansion, read as `molecule_from_record_text`.
std::expected<Molecule, errors::MolecularIoError> read_mol_file(
    std::string_view path, const molfile::SdfParseOptions& options);

// The first record of an SD file; later records are not read. No record is
// `NoRecord`; a query record is `WrongGraphKind`.
std::expected<Molecule, errors::MolecularIoError> read_first_sdf_molecule(
    std::string_view path, const molfile::SdfParseOptions& options);

// The text checked to be UTF-8 (`OutputUtf8` naming `format` otherwise).
std::expected<std::string, errors::MolecularIoError> checked_output(
    std::expected<std::string, errors::MolWriteError> text, std::string_view format);

// The MOL block or SD record written to a file after "~" expansion. The text
// is made first: a writer failure leaves the file as it was.
std::expected<void, errors::MolecularIoError> write_mol_file(
    const Molecule& molecule, std::string_view path, const molfile::MolBlockWriteParams& params);
std::expected<void, errors::MolecularIoError> write_sdf_file(
    const Molecule& molecule, std::string_view path, const molfile::MolBlockWriteParams& params);

// The SD record written as `file_name` ("molecule.sdf" when none) inside an
// existing directory; the path written.
std::expected<std::filesystem::path, errors::MolecularIoError> write_sdf_file_in_directory(
    const Molecule& molecule, std::string_view directory,
    const std::optional<std::string>& file_name, const molfile::MolBlockWriteParams& params);

// ---- mol2 --------------------------------------------------------------------------

// The first molecule of Tripos mol2 text: `Mol2Read` for parse failures,
// `NoRecord` when the substructure clean-up refuses it, `Mol2Post` when
// finishing it (stereo from the 3D coordinates, sanitization, hydrogen
// removal) fails. From a file after "~" expansion.
std::expected<Molecule, errors::MolecularIoError> molecule_from_mol2_text(
    std::string_view text, const molfile::Mol2ReadParams& params);
std::expected<Molecule, errors::MolecularIoError> read_mol2_file(
    std::string_view path, const molfile::Mol2ReadParams& params);

// ---- XYZ ---------------------------------------------------------------------------

// A molecule from XYZ text (`XyzRead` on failure), or from a file after "~"
// expansion.
std::expected<Molecule, errors::MolecularIoError> molecule_from_xyz_text(std::string_view text);
std::expected<Molecule, errors::MolecularIoError> read_xyz_file(std::string_view path);

// The molecule as XYZ text (`XyzWrite` on failure), or written to a file.
std::expected<std::string, errors::MolecularIoError> molecule_to_xyz(
    const Molecule& molecule, const molfile::XyzWriteParams& params);
std::expected<void, errors::MolecularIoError> write_xyz_file(const Molecule& molecule,
                                                             std::string_view path,
                                                             const molfile::XyzWriteParams& params);

}  // namespace tarvex::ops
