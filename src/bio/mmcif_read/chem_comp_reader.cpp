/*
 * Builds a one-residue structure from a monomer block by running the same atom table through up to
 * three coordinate sets. Each filled set appends its own copy of the atoms, then one residue, one
 * chain and one model whose spans point at the rows just added. Those spans and ids are taken from
 * the current sizes of the shared `parts` vectors, so the order of the appends matters. The
 * finished parts are handed to `BioStructure::from_parts`, whose refusal is passed on as a
 * hierarchy error.
 */
#include "bio/mmcif_read/chem_comp_reader.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "bio/cif/cif_values.hpp"
#include "bio/mmcif_read/mmcif_reader.hpp"
#include "bio/pdb/pdb_fields.hpp"
#include "bio/residue_dictionary.hpp"

namespace tarvex::bio {
namespace {

using errors::BioStructureError;
using errors::ChemCompAtomError;
using errors::ChemCompReadError;

// The test tag is a full tag, looked up by itself, while the suffixes are joined to the
// "_chem_comp_atom." prefix of the table lookup.
struct ChemCompCoordinateSet {
  std::string_view test_tag;
  std::array<std::string_view, 3> suffixes;
};

// The order here fixes the model numbers. An unfilled set takes no number: with only the model and
// ideal columns filled, the ideal coordinates become model 2.
constexpr std::array<ChemCompCoordinateSet, 3> kChemCompSets{{
    {"_chem_comp_atom.x", {"x", "y", "z"}},
    {"_chem_comp_atom.model_Cartn_x", {"model_Cartn_x", "model_Cartn_y", "model_Cartn_z"}},
    {"_chem_comp_atom.pdbx_model_Cartn_x_ideal",
     {"pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal", "pdbx_model_Cartn_z_ideal"}},
}};

// The raw residue name: the first `_chem_comp_atom.comp_id` cell, else the
// block name without a "comp_" prefix.
std::string chem_comp_residue_name(const CifBlock& block) {
  for (const CifItem& item : block.items) {
    if (const auto* pair = std::get_if<CifPair>(&item.value)) {
      if (!cif_tags_equal(pair->tag, "_chem_comp_atom.comp_id")) continue;
      if (pair->value) return std::string(pair->value->text(block.source));
      // A tag that is present without a value ends the search, and the block name is used instead.
      // A loop with the tag but no rows does the same.
      break;
    }
    if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
      bool named = false;
      for (std::size_t c = 0; c < loop->tags.size(); ++c) {
        if (!cif_tags_equal(loop->tags[c], "_chem_comp_atom.comp_id")) continue;
        // Loop cells are addressed row by row in one flat sequence, so index `c` is column `c` of
        // the first row.
        if (loop->row_count() > 0) return std::string(loop->text(c));
        named = true;
        break;
      }
      if (named) break;
    }
  }
  std::string_view name = block.name;
  // "comp_ATP" gives "ATP"; a block named just "comp_" gives an empty name.
  if (name.size() >= 5 && name.starts_with("comp_")) name.remove_prefix(5);
  return std::string(name);
}

// Whether the set's test column holds a cell other than "." and "?".
bool chem_comp_set_filled(const CifBlock& block, std::string_view tag) {
  const auto column = find_cif_tag(block, tag);
  if (!column) return false;
  const CifItem& item = block.items[column->item];
  if (const auto* pair = std::get_if<CifPair>(&item.value)) {
    return pair->value && !is_cif_null_marker(pair->value->text(block.source));
  }
  if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
    for (std::size_t row = 0; row < loop->row_count(); ++row) {
      // Flat cell index: with 6 columns, row 2 of column 3 is cell 2 * 6 + 3 = 15. One usable cell
      // is enough, so a filled set may still contain rows with null coordinates.
      if (!is_cif_null_marker(loop->text(row * loop->tags.size() + column->column))) return true;
    }
  }
  return false;
}

// An atom row and its position travel together here because `BioStructureParts` stores them in two
// parallel vectors.
struct ChemCompAtom {
  BioAtomRow row;
  Vector3 position{};
};

// Columns follow the order requested by the caller: 0 atom name, 1 element symbol, 2 optional
// charge, 3 to 5 the coordinates. Errors carry the zero-based row, and a missing value also
// carries this column position.
std::expected<ChemCompAtom, ChemCompAtomError> read_chem_comp_row(const CifTable& table, std::size_t row) {
  ChemCompAtom atom;
  const auto missing = [&](std::size_t column) {
    return std::unexpected(ChemCompAtomError(ChemCompAtomError::MissingValue{row, column}));
  };
  const auto id = cif_cell_value(table, row, 0);
  if (!id) return missing(0);
  const std::string_view name = unquote_cif_value(*id);
  const auto packed = pack_ascii4(name);
  if (!packed) {
    return std::unexpected(
        ChemCompAtomError(ChemCompAtomError::NameOutsideCanonicalBoundary{row, std::string(name)}));
  }
  atom.row.name = *packed;
  const auto symbol_cell = cif_cell_value(table, row, 1);
  if (!symbol_cell) return missing(1);
  const std::string_view symbol = unquote_cif_value(*symbol_cell);
  // Only the first two bytes of the symbol are used, with 0 standing in for a byte the symbol
  // lacks.
  const PdbElement element = element_from_symbol_field(symbol.empty() ? 0 : static_cast<std::uint8_t>(symbol[0]),
                                                       symbol.size() < 2 ? 0 : static_cast<std::uint8_t>(symbol[1]));
  atom.row.element = element.atomic_number;
  // Deuterium shares its atomic number with hydrogen, so the mass number is what keeps the two
  // apart.
  if (element.deuterium) atom.row.isotope_mass_number = 2;
  if (const auto charge = cif_cell_value(table, row, 2); charge && !is_cif_null_marker(*charge)) {
    // Rounding comes before the range test, so 127.4 becomes 127 and passes while 127.5 becomes
    // 128 and is refused. Unreadable text turns into NaN and fails the same test, which keeps the
    // cast to eight bits in range.
    const double value = std::round(cif_value_as_number(*charge, std::numeric_limits<double>::quiet_NaN()));
    if (!std::isfinite(value) || value > 127 || value < -128) {
      return std::unexpected(
          ChemCompAtomError(ChemCompAtomError::ChargeOutsideSourceDefinedRange{row, std::string(*charge)}));
    }
    atom.row.formal_charge = static_cast<std::int8_t>(value);
  }
  for (std::size_t k = 0; k < 3; ++k) {
    const auto cell = cif_cell_value(table, row, 3 + k);
    if (!cell) return missing(3 + k);
    // An unreadable coordinate becomes NaN and the atom is kept; only an absent cell is an error.
    atom.position[k] = cif_value_as_number(*cell, std::numeric_limits<double>::quiet_NaN());
  }
  atom.row.source.serial = 0;
  atom.row.occupancy = 1.0;
  atom.row.b_iso = 20.0;
  return atom;
}

}  // namespace

std::expected<BioStructure, ChemCompReadError> structure_from_chem_comp_block(const CifBlock& block) {
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::ChemComp;
  if (const auto id = find_cif_pair_value(block.items, "_chem_comp.id")) {
    parts.source_state.name = std::string(id->get().text(block.source));
  }
  const std::string residue_name = chem_comp_residue_name(block);
  // A block that fills no set skips this loop entirely, so its residue name is never checked and
  // no model is added.
  for (const ChemCompCoordinateSet& set : kChemCompSets) {
    if (!chem_comp_set_filled(block, set.test_tag)) continue;
    auto table = find_cif_table(block, "_chem_comp_atom.",
                                {"atom_id", "type_symbol", "?charge", set.suffixes[0], set.suffixes[1], set.suffixes[2]});
    // The first tag is never optional, so the lookup cannot fail.
    const std::size_t rows = table ? table->row_count() : 0;
    const std::size_t atom_start = parts.atoms.size();
    for (std::size_t row = 0; row < rows; ++row) {
      auto atom = read_chem_comp_row(*table, row);
      if (!atom) return std::unexpected(ChemCompReadError(ChemCompReadError::Atom{std::move(atom.error())}));
      // The residue is appended only after its atoms, so the current size is the index it will
      // get.
      atom->row.residue_id = static_cast<BioResidueId>(parts.residues.size());
      parts.atoms.push_back(atom->row);
      parts.coordinates.positions.push_back(atom->position);
    }
    const auto name = pack_ascii4(residue_name);
    if (!name) return std::unexpected(ChemCompReadError(ChemCompReadError::ResidueName{residue_name}));
    constexpr std::size_t kRowLimit = std::size_t{1} << 32;
    // Row indices and span fields are 32 bits wide. The counts include the residue and model about
    // to be added; chains need no check of their own, as one is added per model.
    for (const std::size_t count : {parts.atoms.size(), parts.residues.size() + 1, parts.models.size() + 1}) {
      if (count >= kRowLimit) {
        return std::unexpected(ChemCompReadError(ChemCompReadError::Hierarchy{BioStructureError::RowIndexTooLarge{count}}));
      }
    }
    BioResidueRow residue;
    residue.chain_id = static_cast<BioChainId>(parts.chains.size());
    // For a component of 5 atoms with two filled sets the spans are start 0, length 5 and start 5,
    // length 5.
    residue.atom_span = BioRowSpan{static_cast<std::uint32_t>(atom_start),
                                   static_cast<std::uint32_t>(parts.atoms.size() - atom_start)};
    residue.name = *name;
    residue.residue_info_kind = residue_info(lookup_residue_info(name->text())).kind;
    residue.kind = residue_kind_of(residue.residue_info_kind);
    // The residue is numbered 1 with no insertion code in each model.
    residue.source.seq_id = PdbSeqId{1, std::nullopt};
    parts.residues.push_back(residue);
    BioChainRow chain;
    chain.model_id = static_cast<BioModelId>(parts.models.size());
    chain.residue_span = BioRowSpan{static_cast<std::uint32_t>(parts.residues.size() - 1), 1};
    chain.kind = ChainKind::Unknown;
    parts.chains.push_back(chain);
    BioModelRow model;
    model.chain_span = BioRowSpan{static_cast<std::uint32_t>(parts.chains.size() - 1), 1};
    model.source_model_number = static_cast<std::int32_t>(parts.models.size() + 1);
    parts.models.push_back(model);
  }
  auto structure = BioStructure::from_parts(std::move(parts));
  if (!structure) return std::unexpected(ChemCompReadError(ChemCompReadError::Hierarchy{std::move(structure.error())}));
  return std::move(*structure);
}

std::expected<BioStructure, ChemCompReadError> read_chem_comp_document(const std::vector<CifBlock>& blocks) {
  const auto block = find_chem_comp_block(blocks);
  if (!block) return std::unexpected(ChemCompReadError(ChemCompReadError::NotChemComp{}));
  // `block` holds a position in `blocks`, not the block itself.
  return structure_from_chem_comp_block(blocks[*block]);
}

}  // namespace tarvex::bio
