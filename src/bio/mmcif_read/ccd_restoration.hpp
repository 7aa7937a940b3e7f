// Chemical-component codes put back where a file wrote placeholders: a
// residue name holds at most four bytes, so a file may name a residue by a
// placeholder beginning with '~' and give the real code in the
// `three_letter_code` of the `_chem_comp` row whose id is the placeholder.
// `read_ccd_placeholders` collects those rows; `restore_ccd_codes` renames
// every residue address staged so far (connection, cis-peptide, helix,
// strand and modified-residue end points, then the atom-site residues) and
// every matching item of the entities' full sequences. A code that cannot
// be a residue name (more than four bytes, non-ASCII) fails once some
// residue carries its placeholder.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bio/cif_values.hpp"
#include "bio/mmcif_atom_sites.hpp"
#include "bio/mmcif_entities.hpp"
#include "bio/mmcif_errors.hpp"
#include "bio/records.hpp"

namespace tarvex::bio {

struct CcdPlaceholder {
  std::string code;
  std::string placeholder;
  friend bool operator==(const CcdPlaceholder&, const CcdPlaceholder&) = default;
};

std::expected<std::vector<CcdPlaceholder>, errors::CifReadError> read_ccd_placeholders(const CifBlock& block);

// The address with its name replaced by each pair's code in turn where the
// current name equals the pair's placeholder; a changed name must fit a
// residue name.
std::expected<ResidueAddress, errors::ResidueSourceIdError> restore_residue_name(
    const ResidueAddress& address, const std::vector<CcdPlaceholder>& placeholders);

// Every ','-separated item of `text` equal to `search` replaced by
// `replacement`; the other items and the commas stay.
void replace_comma_item(std::string& text, std::string_view search, std::string_view replacement);

// The records restore_ccd_codes edits.
struct CcdRestorationTargets {
  std::vector<BioConnection>& connections;
  std::vector<BioCisPep>& cispeps;
  std::vector<BioHelix>& helices;
  std::vector<BioSheet>& sheets;
  std::vector<BioModRes>& mod_residues;
  std::vector<StagedEntity>& entities;
  std::vector<StagedModel>& models;
};

std::expected<void, errors::MmcifCcdRestorationError> restore_ccd_codes(const std::vector<CcdPlaceholder>& placeholders,
                                                                        CcdRestorationTargets targets);

}  // namespace tarvex::bio
