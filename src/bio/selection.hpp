// Selections of a biomolecular structure and their CID text: models,
// chains, residue ranges and names, atom names, elements, alternate
// locations, entity types and occupancy or B-factor tests, written as a
// path such as "/1/A/10-20/CA[C]:A;b<30". `from_cid` parses the text,
// `to_cid` writes the canonical text, `selected_atom_ids` lists the atoms a
// selection keeps. Names compare in their text form (trimmed for a
// structure read from PDB).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/selection_errors.hpp"
#include "bio/structure.hpp"

namespace tarvex::bio {

// A list of a CID field: all, or the comma-separated names of `text`,
// inverted when written with a leading '!'.
struct CidList {
  bool all = true;
  bool inverted = false;
  std::string text;
  // Whether a name passes the list.
  [[nodiscard]] bool has(std::string_view name) const;
  friend bool operator==(const CidList&, const CidList&) = default;
};

struct CidSeqId {
  std::int32_t number = 0;
  char ins_code = ' ';  // '*' any
  friend bool operator==(const CidSeqId&, const CidSeqId&) = default;
};

struct CidInequality {
  double value = 0.0;
  std::int32_t relation = 0;  // -1 less, 0 equal, 1 greater
  char property = 'q';        // 'q' occupancy, 'b' B factor
  friend bool operator==(const CidInequality&, const CidInequality&) = default;
};

struct BioSelection {
  CidList chain_ids;
  CidList residue_names;
  CidList entity_types;
  std::array<bool, 6> entity_flags{};  // by EntityKind code
  CidList atom_names;
  CidList altlocs;
  std::vector<CidInequality> inequalities;
  // One flag per element index: 0 unknown, 1 to 118, 119 deuterium.
  std::optional<std::array<bool, 120>> elements;
  CidSeqId from_seqid{INT32_MIN, '*'};
  CidSeqId to_seqid{INT32_MAX, '*'};
  std::int32_t model = 0;  // 0 any
  friend bool operator==(const BioSelection&, const BioSelection&) = default;
};

std::expected<BioSelection, errors::SelectionParseError> from_cid(std::string_view text);
std::string to_cid(const BioSelection& selection);

// The atom ids the selection keeps, in stored order.
std::expected<std::vector<BioAtomId>, errors::SelectionMatchError> selected_atom_ids(
    const BioStructure& structure, const BioSelection& selection);

// A new structure keeping the models, chains, residues and atoms the
// selection keeps (a kept parent stays even when none of its children do);
// entities, connections, secondary structure, metadata, crystal and
// assemblies are shared unchanged, atoms lose their PDB coordinate text and
// the source state its CONECT map, TER status and line bookkeeping.
std::expected<BioStructure, errors::BioSelectionCopyError> with_selection(
    const BioStructure& structure, const BioSelection& selection);
// The same in place; the structure is unchanged on failure.
std::expected<void, errors::BioSelectionCopyError> retain_selection(BioStructure& structure,
                                                                    const BioSelection& selection);

// Whether each level of a structure passes; the selection copy walks the
// same tests.
bool selection_keeps_model(const BioSelection& selection, const BioModelRow& model);
bool selection_keeps_residue(const BioSelection& selection, const BioResidueRow& residue,
                             BioCoordinateFormat format);
bool selection_keeps_atom(const BioSelection& selection, const BioAtomRow& atom,
                          BioCoordinateFormat format);

}  // namespace tarvex::bio
