// Reading an mmCIF document into a biomolecular structure. The structure is
// always read from the document's first block (a later block with atom
// sites is refused); its stages run in a fixed order (the crystal cell and
// symmetry, the tag-value metadata and authors, the refinements with their
// TLS groups, the experiments, crystals and diffraction set-ups, the
// reflection statistics and the software, the NCS operators, the
// fractionalization and ORIGX transforms, the anisotropic
// displacements (matched to atoms by their raw id text), the atom sites, the
// entities and the entity kinds of residues, the helices and sheets, the
// connections, the cis peptides and modified residues, the assemblies,
// the SIFTS cross-references, the restoration of chemical-component codes
// written as placeholders, then the materialization into
// the structure's tables and the structure's own validation) and the first
// failure ends the read with a `BioMmcifReadError` naming its stage. Nothing
// partial is returned.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bio/cif_document.hpp"
#include "bio/cif_values.hpp"
#include "bio/mmcif_errors.hpp"
#include "bio/structure.hpp"

namespace tarvex::bio {

// The block of a chemical-component (monomer library) document, or nothing
// for a document of coordinates.
std::optional<std::size_t> find_chem_comp_block(const std::vector<CifBlock>& blocks);

// Stores the non-null values of `tag`, unquoted and joined with "; ", under
// the tag's name.
void keep_tag_values(const CifBlock& block, std::map<std::string, std::string>& info, std::string_view tag);

// The twelve tags of a 3x4 transform (matrix row 1, translation x, row 2,
// translation y, row 3, translation z) under a matrix and a vector prefix.
std::vector<std::string> transform_tag_names(std::string_view matrix, std::string_view vector);
// The transform of a row whose first twelve columns are those tags; a
// null, unreadable or absent cell is NaN.
BioTransform read_transform_row(const CifTable& table, std::size_t row);

// The NCS operators of `_struct_ncs_oper` that are no identity and hold no
// NaN; an identity row's id goes to `info` under "_struct_ncs_oper.id".
std::expected<std::vector<BioNcsOperator>, errors::MmcifCrystalStagingError> read_ncs_operators(
    const CifBlock& block, BioStructureSourceState& state);
// The first `_atom_sites.fract_transf_` transform, offered to the crystal.
std::expected<void, errors::MmcifCrystalStagingError> read_fractional_transform(const CifBlock& block,
                                                                                 BioCrystalInfo& crystal);
// The first `_database_PDB_matrix` ORIGX transform.
std::expected<void, errors::MmcifCrystalStagingError> read_origx(const CifBlock& block, BioStructureSourceState& state);

// The cis peptides of `_struct_mon_prot_cis` and the modified residues of
// `_pdbx_struct_mod_residue`, in row order.
std::expected<std::vector<BioCisPep>, errors::MmcifCisPeptideError> read_cis_peptides(const CifBlock& block);
std::expected<std::vector<BioModRes>, errors::MmcifModResError> read_mod_residues(const CifBlock& block);

// The anisotropic displacement (U11, U22, U33, U12, U13, U23) of each raw
// `_atom_site_anisotrop.id` text, the first row of an id kept; the keys view
// the document.
using AnisoMap = std::unordered_map<std::string_view, std::array<float, 6>>;
std::expected<AnisoMap, errors::CifReadError> read_anisotropic_u(const CifBlock& block);

// A cell read as a number; NaN for an absent column or row and for text that
// is no number.
double table_float_or_nan(const CifTable& table, std::size_t row, std::size_t position);

std::expected<BioStructure, errors::BioMmcifReadError> structure_from_cif_block(const CifDocument& document);

// Parses `text` (named "<string>") and reads its structure.
std::expected<BioStructure, errors::BioMmcifReadError> read_mmcif_text(std::string_view text);

}  // namespace tarvex::bio
