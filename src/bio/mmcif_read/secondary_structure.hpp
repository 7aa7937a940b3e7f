// The helices and sheets of an mmCIF block. Helices are the `_struct_conf`
// rows whose type begins with 'H' (turns and strands are passed over), with
// their PDB helix class (1 to 10, anything else 0) and length (-1 when not
// given). Sheets come from `_struct_sheet` (their names), their strands
// from `_struct_sheet_range` (a strand naming an unlisted sheet adds it),
// strand senses from `_struct_sheet_order` and hydrogen-bond registration
// atoms from `_pdbx_struct_sheet_hbond`. Every end point is a source
// address built from cell texts (author chain and number, label residue
// name), never a link to a residue row, so a helix may name residues without
// atoms. Missing categories and columns read as empty; unknown sheets,
// strands or sense words pass silently. The first end point, class or
// length that cannot be read is the reader's error.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "bio/cif_values.hpp"
#include "bio/mmcif_read/reader_errors.hpp"
#include "bio/records.hpp"

namespace tarvex::bio {

std::expected<std::vector<BioHelix>, errors::MmcifHelixError> read_helices(const CifBlock& block);
std::expected<std::vector<BioSheet>, errors::MmcifSheetError> read_sheets(const CifBlock& block);

// An end point from the chain, residue-name, number and insertion-code
// columns (and the atom-name column of a hydrogen-bond atom) of one row;
// `label` names it in errors. Instantiated for both readers' error types.
template <class Error>
std::expected<AtomAddress, Error> read_end_point(const CifTable& table, std::size_t row, std::size_t chain,
                                                 std::size_t residue_name, std::size_t sequence,
                                                 std::size_t insertion_code, std::optional<std::size_t> atom,
                                                 std::string_view label);

}  // namespace tarvex::bio
