/*
 * Turns mmCIF text, or an already parsed document, into a BioStructure. structure_from_cif_block
 * drives the work: it accepts coordinates in the first block alone, stages cell, metadata,
 * operators, atom sites and entities one after another, then lets later stages adjust the staged
 * models and entities before materialize_structure flattens them into index-linked rows.
 * BioStructure::from_parts has the last say on the result. Most category readers ask
 * find_cif_table for a list of tags and then address cells by position in that list, where a
 * leading "?" marks an optional column. A failing stage ends the read with an error naming that
 * stage, so no partial structure is returned.
 */
#include "bio/mmcif_read/mmcif_reader.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "bio/mmcif_read/mmcif_atom_sites.hpp"
#include "bio/mmcif_read/mmcif_entities.hpp"
#include "bio/mmcif_read/assemblies.hpp"
#include "bio/mmcif_read/ccd_restoration.hpp"
#include "bio/mmcif_read/connections.hpp"
#include "bio/mmcif_read/metadata.hpp"
#include "bio/mmcif_read/sifts.hpp"
#include "bio/mmcif_read/secondary_structure.hpp"
#include "bio/space_groups.hpp"

namespace tarvex::bio {
namespace {

using errors::BioMmcifReadError;
using errors::BioStructureError;
using errors::CifErrorKind;
using errors::CifReadError;
using errors::MmcifCoordinateBlockError;
using errors::MmcifCrystalStagingError;
using errors::MmcifStage;

// Whether a pair or a loop column of `items` (frames skipped) is `tag`.
bool reader_names_tag(const std::vector<CifItem>& items, std::string_view tag) {
  for (const CifItem& item : items) {
    if (const auto* pair = std::get_if<CifPair>(&item.value)) {
      if (cif_tags_equal(pair->tag, tag)) return true;
    } else if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
      for (const std::string& name : loop->tags) {
        if (cif_tags_equal(name, tag)) return true;
      }
    }
  }
  return false;
}

// The values of `tag` in block order: a pair's one value or a loop column.
std::vector<std::string_view> reader_tag_values(const CifBlock& block, std::string_view tag) {
  // An absent tag and a pair without a value both give an empty list, so callers need no separate
  // check for presence.
  std::vector<std::string_view> values;
  const auto column = find_cif_tag(block, tag);
  if (!column) return values;
  const CifItem& item = block.items[column->item];
  if (const auto* pair = std::get_if<CifPair>(&item.value)) {
    if (pair->value) values.push_back(pair->value->text(block.source));
  } else if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
    for (std::size_t row = 0; row < loop->row_count(); ++row) {
      // Loop values lie row after row in one flat list. With 3 tags, column 1 of row 2 is value 2
      // * 3 + 1 = 7.
      values.push_back(loop->text(row * loop->tags.size() + column->column));
    }
  }
  return values;
}

// Fills in the unit cell and the space group name. The two are independent: a block without a
// usable cell still gets its space group set.
std::expected<void, MmcifCrystalStagingError> read_cell(const CifBlock& block, BioCrystalInfo& crystal) {
  auto table = find_cif_table(block, "_cell.",
                              {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"});
  if (!table) return std::unexpected(MmcifCrystalStagingError(MmcifCrystalStagingError::Cif{std::move(table.error())}));
  if (table->found()) {
    const std::size_t rows = table->row_count();
    // A cell given as a loop must have exactly one row, since a crystal holds a single cell; zero
    // rows or two are an error rather than a reason to use the first.
    if (table->loop() && rows != 1) {
      return std::unexpected(MmcifCrystalStagingError(MmcifCrystalStagingError::Cif{CifReadError(
          CifErrorKind::InvalidValue, "cif", block.line, 1, "Expected one value, found " + std::to_string(rows))}));
    }
    bool lengths_set = true;
    // A length that cannot be fetched counts as ".", that is, as null. One null length among the
    // three leaves the crystal's cell untouched without raising an error.
    for (std::size_t i = 0; i < 3; ++i) lengths_set &= !is_cif_null_marker(cif_cell_value(*table, 0, i).value_or("."));
    if (lengths_set) {
      double v[6];
      // Positions 0 to 5 follow the tag list above: three lengths, then three angles. The null
      // test covers the lengths alone, so the angles go to set_unit_cell as converted, and a
      // refusal there becomes a Bio error.
      for (std::size_t i = 0; i < 6; ++i) v[i] = table_float_or_nan(*table, 0, i);
      auto set = set_unit_cell(crystal, v[0], v[1], v[2], v[3], v[4], v[5]);
      if (!set) return std::unexpected(MmcifCrystalStagingError(MmcifCrystalStagingError::Bio{std::move(set.error())}));
    }
  }
  std::string group;
  if (const auto value = find_cif_pair_value(block.items, "_symmetry.space_group_name_H-M")) {
    group = std::string(unquote_cif_value(value->get().text(block.source)));
  }
  // Runs even when no name was found, in which case the group passed on is an empty string.
  set_space_group_hm(crystal, std::move(group));
  return {};
}

// The flat tables of the staged tree and entities.
std::expected<BioStructureParts, BioMmcifReadError> materialize_structure(StagedAtomSites sites,
                                                                           std::vector<StagedEntity> entities,
                                                                           const AnisoMap& anisou) {
  const auto failure = [](BioStructureError error) {
    return std::unexpected(BioMmcifReadError(
        BioMmcifReadError::Structure{MmcifStage::BioHierarchyMaterialization, std::move(error)}));
  };
  // Row ids and span fields are 32 bits wide, so sizes are tested before being narrowed; a plain
  // cast would wrap and point at the wrong row.
  const auto fits = [](std::size_t index) { return index <= 0xFFFFFFFFull; };
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::Mmcif;
  // Counts rows up front so the tables can be reserved once. Atoms are counted through the
  // residues' index lists, not from sites.atoms, because those lists decide how many atom rows are
  // written.
  std::size_t chain_count = 0, residue_count = 0, atom_count = 0;
  for (const StagedModel& model : sites.models) {
    chain_count += model.chains.size();
    for (const StagedChain& chain : model.chains) {
      residue_count += chain.residues.size();
      for (const StagedResidue& residue : chain.residues) atom_count += residue.atoms.size();
    }
  }
  parts.models.reserve(sites.models.size());
  parts.chains.reserve(chain_count);
  parts.residues.reserve(residue_count);
  parts.atoms.reserve(atom_count);
  parts.coordinates.positions.reserve(atom_count);
  // Builds a start and length pair, checking both numbers and then their sum. Start 4294967290
  // with length 10 passes the first two tests, but the sum 4294967300 exceeds 4294967295 and is
  // reported as an overflow. The casts are sound only after these checks.
  const auto span_of = [&](std::size_t start, std::size_t end) -> std::expected<BioRowSpan, BioStructureError> {
    const std::size_t len = end - start;
    if (!fits(start)) return std::unexpected(BioStructureError(BioStructureError::RowIndexTooLarge{start}));
    if (!fits(len)) return std::unexpected(BioStructureError(BioStructureError::RowIndexTooLarge{len}));
    if (start + len > 0xFFFFFFFFull) {
      return std::unexpected(BioStructureError(BioStructureError::RowSpanOverflow{
          static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(len)}));
    }
    return BioRowSpan{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(len)};
  };
  // Walks the tree depth first and pushes a parent row after its children. While a parent is being
  // filled, the current size of its table is therefore the index it will get, and children use
  // that size as their parent id. Pushing a parent earlier would shift those ids by one.
  for (StagedModel& model : sites.models) {
    if (!fits(parts.models.size())) return failure(BioStructureError::RowIndexTooLarge{parts.models.size()});
    const std::size_t chain_start = parts.chains.size();
    for (StagedChain& chain : model.chains) {
      if (!fits(parts.chains.size())) return failure(BioStructureError::RowIndexTooLarge{parts.chains.size()});
      BioChainRow chain_row;
      chain_row.model_id = static_cast<BioModelId>(parts.models.size());
      chain_row.source.auth_chain_id = chain.auth_chain_id;
      chain_row.source.label_asym_id = chain.label_asym_id;
      // Links the chain to the first entity whose subchains list its label id; without a label
      // there is no link. The break leaves just the inner loop, and the outer one stops because
      // entity_id is now set.
      if (!chain.label_asym_id.empty()) {
        for (std::size_t e = 0; e < entities.size() && !chain_row.entity_id; ++e) {
          for (const std::string& subchain : entities[e].subchains) {
            if (subchain == chain.label_asym_id) {
              chain_row.entity_id = static_cast<BioEntityId>(e);
              break;
            }
          }
        }
      }
      const std::size_t residue_start = parts.residues.size();
      for (StagedResidue& residue : chain.residues) {
        if (!fits(parts.residues.size())) return failure(BioStructureError::RowIndexTooLarge{parts.residues.size()});
        const std::size_t atom_start = parts.atoms.size();
        // Atom rows are written in residue order, so an atom's final index can differ from its
        // index in sites.atoms. The rows of one residue end up next to each other, which is what
        // lets a span describe them.
        for (std::size_t k = 0; k < residue.atoms.size(); ++k) {
          const std::uint32_t index = residue.atoms[k];
          // Checked before the lookup, because an index past the end of sites.atoms would read
          // outside the vector.
          if (index >= sites.atoms.size()) {
            return std::unexpected(BioMmcifReadError(BioMmcifReadError::RowOutOfBounds{
                MmcifStage::BioHierarchyMaterialization,
                errors::MmcifAtomSiteRowOutOfBounds(index, sites.atoms.size())}));
          }
          const StagedAtom& atom = sites.atoms[index];
          BioAtomRow row;
          row.source.serial = atom.serial;
          row.residue_id = static_cast<BioResidueId>(parts.residues.size());
          row.name = atom.name;
          row.element = atom.element;
          row.isotope_mass_number = atom.isotope_mass_number;
          row.altloc = atom.altloc;
          row.formal_charge = atom.formal_charge;
          row.calc_flag = atom.calc_flag;
          row.tls_group_id = atom.tls_group_id;
          row.occupancy = atom.occupancy;
          row.b_iso = atom.b_iso;
          row.fraction = atom.d_fraction;
          if (!anisou.empty()) {
            // The lookup uses the atom's id as text, the same form read_anisotropic_u uses for its
            // keys. An atom without an entry keeps the row's default values.
            if (const auto found = anisou.find(atom.id_text); found != anisou.end()) {
              for (std::size_t k = 0; k < 6; ++k) row.anisou[k] = found->second[k];
            }
          }
          // Atom rows and positions are pushed together so that one index serves both tables;
          // skipping either push would misalign all later atoms.
          parts.atoms.push_back(row);
          parts.coordinates.positions.push_back(atom.position);
        }
        // The span is taken once the residue's atoms are in place. A residue without atoms gets a
        // span of length zero.
        auto atom_span = span_of(atom_start, parts.atoms.size());
        if (!atom_span) return failure(std::move(atom_span.error()));
        BioResidueRow residue_row;
        residue_row.chain_id = static_cast<BioChainId>(parts.chains.size());
        residue_row.atom_span = *atom_span;
        residue_row.source.subchain_id = residue.subchain_id;
        residue_row.source.label_entity_id = residue.label_entity_id;
        residue_row.source.label_seq_id = residue.label_seq_id;
        PdbSeqId seq;
        // The two sequence id types mark a missing number with different sentinels, so the CIF one
        // is translated; copied as it is, it would look like a real residue number.
        seq.seq_num = residue.seq_id.seq_num == CifSeqId::kNoSeqNum ? PdbSeqId::kNoNumber : residue.seq_id.seq_num;
        if (residue.seq_id.has_insertion_code) seq.ins_code = static_cast<std::uint8_t>(residue.seq_id.insertion_code);
        residue_row.source.seq_id = seq;
        // The residue finds its entity through its own label_entity_id, whereas the chain goes
        // through subchain names, so the two links are worked out separately. An id that matches
        // no entity leaves the residue unlinked.
        if (residue.label_entity_id) {
          for (std::size_t e = 0; e < entities.size(); ++e) {
            if (entities[e].id == *residue.label_entity_id) {
              residue_row.entity_id = static_cast<BioEntityId>(e);
              break;
            }
          }
        }
        residue_row.het_flag = residue.het_flag;
        residue_row.sifts_unp = residue.sifts_unp;
        residue_row.entity_kind = residue.entity_kind;
        residue_row.name = residue.address.name;
        // Both kinds are derived from the residue name. restore_ccd_codes is handed the staged
        // models before this point, so the lookup uses the names as they stand after that step.
        residue_row.residue_info_kind = residue_info(lookup_residue_info(residue.address.name.text())).kind;
        residue_row.kind = residue_kind_of(residue_row.residue_info_kind);
        parts.residues.push_back(std::move(residue_row));
      }
      auto residue_span = span_of(residue_start, parts.residues.size());
      if (!residue_span) return failure(std::move(residue_span.error()));
      chain_row.residue_span = *residue_span;
      parts.chains.push_back(std::move(chain_row));
    }
    auto chain_span = span_of(chain_start, parts.chains.size());
    if (!chain_span) return failure(std::move(chain_span.error()));
    parts.models.push_back(BioModelRow{*chain_span, model.number});
  }
  // Entities are emptied into rows only now, because the loops above still compare against their
  // ids and subchains. The staged order is kept: the entity_id values stored above are indices
  // into this list.
  parts.entities.reserve(entities.size());
  for (StagedEntity& staged : entities) {
    BioEntityRow entity;
    entity.kind = staged.kind;
    entity.polymer_kind = staged.polymer_kind;
    entity.reflects_microhetero = true;
    entity.full_sequence = std::move(staged.full_sequence);
    entity.dbrefs = std::move(staged.dbrefs);
    entity.sifts_unp_accessions = std::move(staged.sifts_unp_accessions);
    entity.subchains = std::move(staged.subchains);
    entity.source.source_entity_id = std::move(staged.id);
    parts.entities.push_back(std::move(entity));
  }
  return parts;
}

}  // namespace

// Picks the block holding a chemical component definition from the number of blocks and their
// names. One block qualifies by its tags; two need "comp_list" first and give index 1; three need
// an unnamed block and then "comp_list" and give index 2. In the last two cases the contents of
// the chosen block are not examined, and other counts give nothing.
std::optional<std::size_t> find_chem_comp_block(const std::vector<CifBlock>& blocks) {
  switch (blocks.size()) {
    case 1:
      // Atom sites or a cell mark the block as a coordinate file, and this test comes first so
      // that such a file is turned down even if it also carries _chem_comp_atom rows.
      if (find_cif_tag(blocks[0], "_atom_site.id") || find_cif_tag(blocks[0], "_cell.length_a")) return std::nullopt;
      if (reader_names_tag(blocks[0].items, "_chem_comp_atom.atom_id")) return 0;
      return std::nullopt;
    case 2:
      if (blocks[0].name == "comp_list") return 1;
      return std::nullopt;
    case 3:
      if (blocks[0].name.empty() && blocks[1].name == "comp_list") return 2;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Stores the non-null values of a tag under the spelling the caller passed. A loop column holding
// A, ? and B becomes "A; B". With no usable value the key is not created, which lets callers test
// for presence with contains.
void keep_tag_values(const CifBlock& block, std::map<std::string, std::string>& info, std::string_view tag) {
  std::string joined;
  bool any = false;
  for (const std::string_view raw : reader_tag_values(block, tag)) {
    // The test looks at the raw text, before unquoting, because in CIF a quoted '?' is an ordinary
    // value and a bare ? is a null.
    if (is_cif_null_marker(raw)) continue;
    // A flag is used instead of testing joined for emptiness, since a quoted empty value adds no
    // characters but still counts as a value.
    if (any) joined += "; ";
    joined += unquote_cif_value(raw);
    any = true;
  }
  if (any) info[std::string(tag)] = std::move(joined);
}

// Lists twelve names, row by row, with three matrix elements followed by that row's vector
// element. Matrix element [i][j], counted from zero, thus sits at i * 4 + j and vector element i
// at i * 4 + 3. Index 6 is "[2][3]" of the matrix, as names in the file count from one.
std::vector<std::string> transform_tag_names(std::string_view matrix, std::string_view vector) {
  std::vector<std::string> names;
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 3; ++column) {
      names.push_back(std::string(matrix) + "[" + std::to_string(row) + "][" + std::to_string(column) + "]");
    }
    names.push_back(std::string(vector) + "[" + std::to_string(row) + "]");
  }
  return names;
}

// Reads a transform from a table whose first twelve positions follow transform_tag_names; changing
// the order there means changing the arithmetic here. Cells that cannot be read become NaN instead
// of an error, leaving the caller to decide what that means.
BioTransform read_transform_row(const CifTable& table, std::size_t row) {
  BioTransform transform;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) transform.matrix[i][j] = table_float_or_nan(table, row, i * 4 + j);
    transform.translation[i] = table_float_or_nan(table, row, i * 4 + 3);
  }
  return transform;
}

namespace {

// The table of a transform category: the twelve tags, then `extra`.
std::expected<CifTable, MmcifCrystalStagingError> transform_table(const CifBlock& block, std::string_view prefix,
                                                                  std::string_view matrix, std::string_view vector,
                                                                  std::vector<std::string> extra = {}) {
  std::vector<std::string> names = transform_tag_names(matrix, vector);
  // Extra tags are appended, so the first one lands at position 12 and the transform positions
  // stay the same for all three callers.
  for (std::string& name : extra) names.push_back(std::move(name));
  // These are views into the strings of names, so names must not be changed or destroyed until the
  // lookup is done.
  const std::vector<std::string_view> tags(names.begin(), names.end());
  auto table = find_cif_table(block, prefix, tags);
  if (!table) return std::unexpected(MmcifCrystalStagingError(MmcifCrystalStagingError::Cif{std::move(table.error())}));
  return std::move(*table);
}

}  // namespace

// Returns the operators that are complete and differ from the identity. An identity row adds no
// copy, so just its id is remembered in the source state; with several such rows the last id wins.
std::expected<std::vector<BioNcsOperator>, MmcifCrystalStagingError> read_ncs_operators(const CifBlock& block,
                                                                                       BioStructureSourceState& state) {
  auto table = transform_table(block, "_struct_ncs_oper.", "matrix", "vector", {"id", "?code"});
  if (!table) return std::unexpected(std::move(table.error()));
  std::vector<BioNcsOperator> operators;
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    BioNcsOperator op;
    // Positions 12 and 13 are the extra id and code columns. The code column is optional, so its
    // presence is tested before the cell is read.
    op.given = table->positions[13].found && cif_cell_text(*table, row, 13).value_or("") == "given";
    op.transform = read_transform_row(*table, row);
    op.id = std::string(cif_cell_text(*table, row, 12).value_or(""));
    if (op.transform.is_identity()) {
      state.info["_struct_ncs_oper.id"] = op.id;
      continue;
    }
    // A single NaN among the nine matrix and three vector values drops the operator without an
    // error, so callers see numeric transforms only.
    bool any_nan = false;
    for (std::size_t i = 0; i < 3; ++i) {
      any_nan |= std::isnan(op.transform.translation[i]);
      for (std::size_t j = 0; j < 3; ++j) any_nan |= std::isnan(op.transform.matrix[i][j]);
    }
    if (!any_nan) operators.push_back(std::move(op));
  }
  return operators;
}

std::expected<void, MmcifCrystalStagingError> read_fractional_transform(const CifBlock& block, BioCrystalInfo& crystal) {
  auto table = transform_table(block, "_atom_sites.fract_transf_", "matrix", "vector");
  if (!table) return std::unexpected(std::move(table.error()));
  // Takes the first row and ignores further ones; without a row the crystal stays as read_cell
  // left it.
  if (table->row_count() > 0) set_fractionalization_matrix(crystal, read_transform_row(*table, 0));
  return {};
}

std::expected<void, MmcifCrystalStagingError> read_origx(const CifBlock& block, BioStructureSourceState& state) {
  auto table = transform_table(block, "_database_PDB_matrix.", "origx", "origx_vector");
  if (!table) return std::unexpected(std::move(table.error()));
  // The flag is raised together with the matrix, so has_origx tells a transform taken from the
  // file from the default one.
  if (table->row_count() > 0) {
    state.has_origx = true;
    state.origx = read_transform_row(*table, 0);
  }
  return {};
}

namespace {

using errors::MmcifCisPeptideError;
using errors::MmcifModResError;

// Folds three cases into an empty view: a position beyond the table, a column that was not found
// and a cell that could not be fetched. Use raw_if_present where a missing column must be told
// apart.
std::string_view cell_or_empty(const CifTable& table, std::size_t row, std::size_t position) {
  if (position >= table.positions.size() || !table.positions[position].found) return {};
  return cif_cell_text(table, row, position).value_or(std::string_view{});
}

// Gives nothing when the column is missing and a view, possibly empty, when it exists.
// make_cif_seq_id receives this difference for the insertion code.
std::optional<std::string_view> raw_if_present(const CifTable& table, std::size_t row, std::size_t position) {
  if (position >= table.positions.size() || !table.positions[position].found) return std::nullopt;
  return cif_cell_value(table, row, position).value_or(std::string_view{});
}

// Drops the packing error on purpose of scope: callers build their own error, which carries the
// offending text and, for cis peptides, the partner's label.
std::optional<ShortName> short_ascii_name(std::string_view text) {
  auto packed = pack_ascii4(text);
  if (!packed) return std::nullopt;
  return *packed;
}

// The number and insertion code of a converted sequence id into `address`.
void place_seq_id(const CifSeqId& id, ResidueAddress& address) {
  // Missing parts are left alone, so the address keeps its default number or insertion code and no
  // sentinel is copied into it.
  if (id.seq_num != CifSeqId::kNoSeqNum) address.sequence_number = id.seq_num;
  if (id.has_insertion_code) address.insertion_code = static_cast<std::uint8_t>(id.insertion_code);
}

// One cis-peptide partner from its chain, number, insertion-code and two
// residue-name columns (author first); a number column that is absent
// leaves the partner without a number.
std::expected<AtomAddress, MmcifCisPeptideError> cis_partner(const CifTable& table, std::size_t row,
                                                              const std::array<std::size_t, 5>& columns,
                                                              const char* label) {
  // The five columns are chain, number, insertion code, preferred residue name and fallback
  // residue name, given as positions in the caller's tag list. The label ends up in the errors and
  // shows which partner failed.
  AtomAddress partner;
  const std::string_view chain = cell_or_empty(table, row, columns[0]);
  const auto chain_name = short_ascii_name(chain);
  if (!chain_name) {
    return std::unexpected(
        MmcifCisPeptideError(MmcifCisPeptideError::ChainNameNotRepresentable{label, std::string(chain)}));
  }
  partner.chain_name = *chain_name;
  // The second partner's number column is optional. When it is absent the insertion code is
  // skipped as well, since it has no meaning without a number.
  if (table.positions[columns[1]].found) {
    auto id = make_cif_seq_id(std::string(cell_or_empty(table, row, columns[1])), raw_if_present(table, row, columns[2]));
    if (!id) return std::unexpected(MmcifCisPeptideError(MmcifCisPeptideError::SequenceId{label, std::move(id.error())}));
    place_seq_id(*id, partner.residue);
  }
  auto name_cell = cif_cell_text_or_fallback(table, row, columns[3], columns[4]);
  if (!name_cell) return std::unexpected(MmcifCisPeptideError(MmcifCisPeptideError::Cif{std::move(name_cell.error())}));
  const std::string_view name = unquote_cif_value(*name_cell);
  const auto residue_name = short_ascii_name(name);
  if (!residue_name) {
    return std::unexpected(
        MmcifCisPeptideError(MmcifCisPeptideError::ResidueNameNotRepresentable{label, std::string(name)}));
  }
  partner.residue.name = *residue_name;
  return partner;
}

}  // namespace

std::expected<std::vector<BioCisPep>, MmcifCisPeptideError> read_cis_peptides(const CifBlock& block) {
  // The numbers used below are positions in this tag list, so a new tag belongs at the end;
  // inserted earlier, it would shift the columns after it. One bad row fails the whole read.
  auto table = find_cif_table(block, "_struct_mon_prot_cis.",
                              {"pdbx_PDB_model_num", "auth_asym_id", "auth_seq_id", "?pdbx_PDB_ins_code",
                               "?label_comp_id", "?auth_comp_id", "?pdbx_auth_asym_id_2", "?pdbx_auth_seq_id_2",
                               "?pdbx_PDB_ins_code_2", "?pdbx_label_comp_id_2", "?pdbx_auth_comp_id_2",
                               "?label_alt_id", "?pdbx_omega_angle"});
  if (!table) return std::unexpected(MmcifCisPeptideError(MmcifCisPeptideError::Cif{std::move(table.error())}));
  std::vector<BioCisPep> peptides;
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    BioCisPep cis;
    const std::string_view model = cif_cell_value(*table, row, 0).value_or("?");
    // A null model number keeps the default of BioCisPep, while text that is present but not an
    // integer is an error.
    if (!is_cif_null_marker(model)) {
      auto number = cif_value_as_int(model);
      if (!number) return std::unexpected(MmcifCisPeptideError(MmcifCisPeptideError::Cif{std::move(number.error())}));
      cis.model_num = *number;
    }
    // The last two positions are swapped on purpose: auth_comp_id is at 5 and label_comp_id at 4,
    // and the author's name is to be tried first. The second partner uses 10 and 9 for the same
    // reason.
    auto first = cis_partner(*table, row, {1, 2, 3, 5, 4}, "C");
    if (!first) return std::unexpected(std::move(first.error()));
    cis.partner_c = std::move(*first);
    auto second = cis_partner(*table, row, {6, 7, 8, 10, 9}, "N");
    if (!second) return std::unexpected(std::move(second.error()));
    cis.partner_n = std::move(*second);
    // Without the column the default altloc stays. With it, a null cell is read as the '\0' passed
    // as the fallback character.
    if (const auto altloc = raw_if_present(*table, row, 11)) {
      auto read = cif_value_as_char(*altloc, '\0');
      if (!read) return std::unexpected(MmcifCisPeptideError(MmcifCisPeptideError::Cif{std::move(read.error())}));
      cis.only_altloc = static_cast<std::uint8_t>(*read);
    }
    // The angle column is optional, so NaN here means that no angle was reported.
    cis.reported_angle = table_float_or_nan(*table, row, 12);
    peptides.push_back(std::move(cis));
  }
  return peptides;
}

std::expected<std::vector<BioModRes>, MmcifModResError> read_mod_residues(const CifBlock& block) {
  // As with cis peptides, later code relies on positions in this list. Here the author's residue
  // name already precedes the label one, so the fallback order is simply 3, 4.
  auto table = find_cif_table(block, "_pdbx_struct_mod_residue.",
                              {"auth_asym_id", "auth_seq_id", "?PDB_ins_code", "?auth_comp_id", "?label_comp_id",
                               "?parent_comp_id", "?details", "?ccp4_mod_id"});
  if (!table) return std::unexpected(MmcifModResError(MmcifModResError::Cif{std::move(table.error())}));
  std::vector<BioModRes> residues;
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    BioModRes mod;
    const std::string_view chain = cell_or_empty(*table, row, 0);
    // The packed form serves as a check and is then dropped: the chain name is stored as a full
    // string, but one that cannot be packed is still refused.
    if (!short_ascii_name(chain)) {
      return std::unexpected(MmcifModResError(MmcifModResError::ChainNameNotRepresentable{std::string(chain)}));
    }
    mod.chain_name = std::string(chain);
    // The number column is required by the tag list, so there is no test for its presence as there
    // is in cis_partner.
    auto id = make_cif_seq_id(std::string(cell_or_empty(*table, row, 1)), raw_if_present(*table, row, 2));
    if (!id) return std::unexpected(MmcifModResError(MmcifModResError::SequenceId{std::move(id.error())}));
    place_seq_id(*id, mod.res_id);
    auto name = cif_cell_text_or_fallback(*table, row, 3, 4);
    if (!name) return std::unexpected(MmcifModResError(MmcifModResError::Cif{std::move(name.error())}));
    const auto residue_name = short_ascii_name(*name);
    if (!residue_name) {
      return std::unexpected(MmcifModResError(MmcifModResError::ResidueNameNotRepresentable{std::string(*name)}));
    }
    mod.res_id.name = *residue_name;
    mod.parent_comp_id = std::string(cell_or_empty(*table, row, 5));
    mod.details = std::string(cell_or_empty(*table, row, 6));
    mod.mod_id = std::string(cell_or_empty(*table, row, 7));
    residues.push_back(std::move(mod));
  }
  return residues;
}

// Maps an atom id to its six tensor values in the order 11, 22, 33, 12, 13, 23, the order in which
// materialize_structure copies them. No attempt is made here to match the ids with atoms; an id
// without an atom is simply never looked up.
std::expected<AnisoMap, CifReadError> read_anisotropic_u(const CifBlock& block) {
  auto table = find_cif_table(block, "_atom_site_anisotrop.",
                              {"id", "U[1][1]", "U[2][2]", "U[3][3]", "U[1][2]", "U[1][3]", "U[2][3]"});
  if (!table) return std::unexpected(std::move(table.error()));
  AnisoMap map;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    const std::string_view id = cif_cell_value(*table, row, 0).value_or(std::string_view{});
    // For a repeated id the first row wins, and the remaining rows are skipped before their
    // numbers are parsed.
    if (map.contains(id)) continue;
    std::array<float, 6> u{};
    for (std::size_t k = 0; k < 6; ++k) {
      // The id takes position 0, hence k + 1. A cell that cannot be fetched is treated as "?" and
      // ends up as NaN, so one bad component does not discard the other five.
      u[k] = static_cast<float>(cif_value_as_number(cif_cell_value(*table, row, k + 1).value_or("?"), nan));
    }
    map.emplace(id, u);
  }
  return map;
}

// The shared numeric reader for cell, transforms and omega angle. The position is compared with
// the table size before use, and a missing column, a failed cell fetch or a value that falls back
// gives NaN.
double table_float_or_nan(const CifTable& table, std::size_t row, std::size_t position) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (position >= table.positions.size() || !table.positions[position].found) return nan;
  const auto raw = cif_cell_value(table, row, position);
  return raw ? cif_value_as_number(*raw, nan) : nan;
}

std::expected<BioStructure, BioMmcifReadError> structure_from_cif_block(const CifDocument& document) {
  // Must come before document.blocks.front(), which is undefined on an empty vector.
  if (document.blocks.empty()) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::CoordinateBlock{
        MmcifStage::CoordinateBlockSelection, MmcifCoordinateBlockError::EmptyDocument{document.source_name}}));
  }
  // Starts at the second block, as the first may hold atoms. Later blocks without atom sites are
  // tolerated and ignored. The reported number counts from one, so b = 1 is named as block 2.
  for (std::size_t b = 1; b < document.blocks.size(); ++b) {
    if (find_cif_tag(document.blocks[b], "_atom_site.id")) {
      return std::unexpected(BioMmcifReadError(BioMmcifReadError::CoordinateBlock{
          MmcifStage::CoordinateBlockSelection,
          MmcifCoordinateBlockError::LaterCoordinateBlock{document.source_name, b + 1}}));
    }
  }
  const CifBlock& block = document.blocks.front();
  BioStructureSourceState state;
  state.name = block.name;
  BioCrystalInfo crystal;
  if (auto cell = read_cell(block, crystal); !cell) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::CrystalStaging{MmcifStage::CrystalCell, std::move(cell.error())}));
  }
  for (const std::string_view tag : {"_entry.id", "_cell.Z_PDB", "_exptl.method", "_struct.title",
                                     "_database_PDB_rev.date_original",
                                     "_pdbx_database_status.recvd_initial_deposition_date"}) {
    keep_tag_values(block, state.info, tag);
  }
  // Uses the original revision date as the deposition date when the file gives no deposition date.
  // This has to follow the loop above, which fills in both keys. Adding to a std::map keeps
  // iterators valid, so original can still be read during the assignment.
  if (const auto original = state.info.find("_database_PDB_rev.date_original");
      original != state.info.end() && !state.info.contains("_pdbx_database_status.recvd_initial_deposition_date")) {
    state.info["_pdbx_database_status.recvd_initial_deposition_date"] = original->second;
  }
  keep_tag_values(block, state.info, "_struct_keywords.pdbx_keywords");
  keep_tag_values(block, state.info, "_struct_keywords.text");
  BioMetadata metadata;
  // Authors are kept as separate entries, not joined as keep_tag_values would do. The search ends
  // at the first item carrying the tag, even if its values are all null.
  for (const CifItem& item : block.items) {
    bool found = false;
    if (const auto* pair = std::get_if<CifPair>(&item.value)) {
      if (cif_tags_equal(pair->tag, "_audit_author.name")) {
        found = true;
        if (pair->value && !is_cif_null_marker(pair->value->text(block.source))) {
          metadata.authors.emplace_back(unquote_cif_value(pair->value->text(block.source)));
        }
      }
    } else if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
      for (std::size_t c = 0; c < loop->tags.size() && !found; ++c) {
        if (!cif_tags_equal(loop->tags[c], "_audit_author.name")) continue;
        found = true;
        for (std::size_t row = 0; row < loop->row_count(); ++row) {
          const std::string_view raw = loop->text(row * loop->tags.size() + c);
          if (!is_cif_null_marker(raw)) metadata.authors.emplace_back(unquote_cif_value(raw));
        }
      }
    }
    if (found) break;
  }

  const auto cif_failure = [](MmcifStage stage, CifReadError error) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::Cif{stage, std::move(error)}));
  };
  if (auto read = read_refinement(block, metadata, state); !read) {
    return cif_failure(MmcifStage::RefinementMetadata, std::move(read.error()));
  }
  if (auto read = read_tls(block, metadata); !read) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::Tls{MmcifStage::TlsMetadata, std::move(read.error())}));
  }
  if (auto read = read_experiments(block, metadata); !read) {
    return cif_failure(MmcifStage::ExperimentalMetadata, std::move(read.error()));
  }
  // Receives the experiment list that read_experiments has just been given the chance to fill, so
  // these two steps must keep their order.
  if (auto read = read_reflections(block, metadata.experiments); !read) {
    return cif_failure(MmcifStage::ReflectionMetadata, std::move(read.error()));
  }
  if (auto read = read_software(block, metadata); !read) {
    return cif_failure(MmcifStage::SoftwareMetadata, std::move(read.error()));
  }

  const auto staging_failure = [](MmcifStage stage, MmcifCrystalStagingError error) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::CrystalStaging{stage, std::move(error)}));
  };
  // Also writes to state, where it leaves the id of an identity operator, so state must not be
  // moved away before this.
  auto ncs_operators = read_ncs_operators(block, state);
  if (!ncs_operators) return staging_failure(MmcifStage::NcsOperators, std::move(ncs_operators.error()));
  if (auto read = read_fractional_transform(block, crystal); !read) {
    return staging_failure(MmcifStage::FractionalTransform, std::move(read.error()));
  }
  if (auto read = read_origx(block, state); !read) return staging_failure(MmcifStage::OrigxTransform, std::move(read.error()));
  // Read ahead of the atoms and kept aside by id; the values meet their atoms in
  // materialize_structure.
  auto anisou = read_anisotropic_u(block);
  if (!anisou) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::Cif{MmcifStage::AnisotropicDisplacement, std::move(anisou.error())}));
  }
  auto table = find_atom_site_table(block);
  if (!table) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::Cif{MmcifStage::AtomSites, std::move(table.error())}));
  }
  // A block without atom sites is a structure without atoms; a table that
  // lacks a column every atom needs is a broken file, not an empty one.
  if (!table->found()) {
    // A missing column is reported by name. If none is reported, the read goes on with a table
    // that was not found.
    if (auto missing = missing_atom_site_column(block)) {
      return std::unexpected(BioMmcifReadError(BioMmcifReadError::AtomSite{
          MmcifStage::AtomSites, MmcifAtomSiteError(MmcifAtomSiteError::MissingColumn{std::move(*missing)})}));
    }
  }
  // Worked out before the atoms are read because read_atom_sites takes it as an argument; the same
  // flag is kept in the source state.
  state.has_d_fraction = has_deuterium_fraction_column(*table);
  auto sites = read_atom_sites(*table, state.has_d_fraction);
  if (!sites) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::AtomSite{MmcifStage::AtomSites, std::move(sites.error())}));
  }
  auto entities = read_entities(block, sites->models);
  if (!entities) {
    return std::unexpected(BioMmcifReadError(
        BioMmcifReadError::Entity{MmcifStage::EntityAndSequenceMetadata, std::move(entities.error())}));
  }
  // Needs the staged models and the finished entity list, and must run before
  // materialize_structure copies entity_kind from the residues.
  assign_residue_entity_kinds(sites->models, *entities);
  // Placed after the cell, space group, fractional matrix and operators have been read, because it
  // works from the crystal and the operators. The operators are borrowed here and moved into the
  // parts later.
  setup_symmetry_images(crystal, *ncs_operators);
  auto helices = read_helices(block);
  if (!helices) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::Helix{MmcifStage::Helices, std::move(helices.error())}));
  }
  auto sheets = read_sheets(block);
  if (!sheets) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::Sheet{MmcifStage::Sheets, std::move(sheets.error())}));
  }
  auto connections = read_connections(block, sites->models);
  if (!connections) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::StructConn{MmcifStage::Connections, std::move(connections.error())}));
  }
  auto cispeps = read_cis_peptides(block);
  if (!cispeps) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::CisPeptide{MmcifStage::CisPeptides, std::move(cispeps.error())}));
  }
  auto mod_residues = read_mod_residues(block);
  if (!mod_residues) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::ModRes{MmcifStage::ModifiedResidues, std::move(mod_residues.error())}));
  }
  auto assemblies = read_assemblies(block);
  if (!assemblies) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::Assembly{MmcifStage::Assemblies, std::move(assemblies.error())}));
  }
  // Works on the staged entities and models, whose accessions and residue mappings are copied into
  // rows later. Run after materialize_structure, it would be working on moved-from data.
  if (auto sifts = read_sifts_unp(block, *entities, sites->models); !sifts) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::Sifts{MmcifStage::SiftsUnpMapping, std::move(sifts.error())}));
  }
  auto placeholders = read_ccd_placeholders(block);
  if (!placeholders) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::Cif{MmcifStage::CcdCodeRestoration, std::move(placeholders.error())}));
  }
  // Restoration is handed the lists from the readers above together with the entities and models,
  // so it has to follow all of those reads. It also has to precede flattening, so that residue
  // rows are built from the restored names. Without placeholders the step is skipped.
  if (!placeholders->empty()) {
    auto restored = restore_ccd_codes(*placeholders, {*connections, *cispeps, *helices, *sheets, *mod_residues,
                                                      *entities, sites->models});
    if (!restored) {
      return std::unexpected(BioMmcifReadError(
          BioMmcifReadError::CcdRestoration{MmcifStage::CcdCodeRestoration, std::move(restored.error())}));
    }
  }

  // Consumes the staged sites and entities, so neither may be used past this point. The
  // anisotropic values are only borrowed.
  auto parts = materialize_structure(std::move(*sites), std::move(*entities), *anisou);
  if (!parts) return std::unexpected(std::move(parts.error()));
  // materialize_structure filled in the row tables, coordinates and input format; what was staged
  // separately is moved in here.
  parts->source_state = std::move(state);
  parts->metadata = std::move(metadata);
  parts->crystal = std::move(crystal);
  parts->ncs_operators = std::move(*ncs_operators);
  parts->helices = std::move(*helices);
  parts->sheets = std::move(*sheets);
  parts->connections = std::move(*connections);
  parts->cispeps = std::move(*cispeps);
  parts->mod_residues = std::move(*mod_residues);
  parts->assemblies = std::move(*assemblies);
  // Checks the assembled parts as a whole. A refusal is reported under its own stage, which
  // separates it from span and index errors raised while the rows were built.
  auto structure = BioStructure::from_parts(std::move(*parts));
  if (!structure) {
    return std::unexpected(
        BioMmcifReadError(BioMmcifReadError::Structure{MmcifStage::BioStructureValidation, std::move(structure.error())}));
  }
  return std::move(*structure);
}

// The document is local and is dropped on return; text has to stay valid for the duration of the
// call, as the parser works on a view of it.
std::expected<BioStructure, BioMmcifReadError> read_mmcif_text(std::string_view text) {
  auto document = parse_cif_viewing(text, "<string>");
  if (!document) {
    return std::unexpected(BioMmcifReadError(BioMmcifReadError::Cif{MmcifStage::CifDocument, std::move(document.error())}));
  }
  return structure_from_cif_block(*document);
}

}  // namespace tarvex::bio
