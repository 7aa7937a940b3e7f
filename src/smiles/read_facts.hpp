// What the SMILES reader knows about a molecule it has just read beyond the
// blocks themselves, for a caller that would otherwise find it out again.
#pragma once

#include <expected>
#include <string_view>

#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {

struct ReadFacts {
  // Every element comes from the table, every bond has an order the valence
  // rules count (single to quadruple, aromatic, dative, and the unspecified
  // order of "~") and the adjacency was built from the bonds: what
  // `core::lenient_valences_cannot_fail` checks. Not claimed once a CX block
  // was read, which may rewrite bonds.
  bool lenient_valences_cannot_fail = false;
  // No atom or bond store holds any property: the text had no CX block and
  // was not finished, the only steps that put properties on rows.
  bool rows_without_properties = false;
};

// `parse_smiles`, telling the facts of the read in `facts`.
std::expected<ParsedGraphCarrier, SmilesError> parse_smiles(std::string_view text,
                                                            const SmilesParseParams& params,
                                                            bool finish, ReadFacts& facts);

}  // namespace tarvex::smiles
