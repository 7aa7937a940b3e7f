// NCS operators, the subchain-to-entity table, the ORIGX transform,
// helices and sheets. Helices and strands name residues by their source
// addresses; each is resolved against the first model, and one that names
// no residue there is left out.
#include "bio/lookups.hpp"
#include "bio/mmcif_write/category_writers.hpp"

namespace tarvex::bio::mmcif_write {
namespace {

// The twelve values of a transform, row by row, each row followed by its
// translation.
void push_transform(std::vector<std::string>& row, const BioTransform& t) {
  // The translation follows each matrix row, not the whole matrix: m11 m12 m13 v1, then m21 and so
  // on. The `_struct_ncs_oper` tags are listed in this same order and have to change with it.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) row.push_back(format_cif_general_number(t.matrix[i][j], 9));
    row.push_back(format_cif_general_number(t.translation[i], 9));
  }
}

// The six columns of a residue: author chain, label chain, name, label
// number, author number, insertion code.
void push_residue_columns(std::vector<std::string>& row, const BioStructure& s, BioChainId chain, BioResidueId residue) {
  // Appends exactly six values, and the tag lists of helices, strands and hydrogen bonds rely on
  // that number and order. The chain is passed separately because the author chain name is read
  // from the chain row, while the label chain comes from the residue.
  const BioResidueRow& r = s.residues()[residue];
  row.push_back(cif_text_value(author_chain_text(s.chains()[chain])));
  row.push_back(cif_text_or_dot(subchain_text(r)));
  row.push_back(stored_text_value(residue_name_text(r.name, s.input_format())));
  row.push_back(optional_decimal(r.source.label_seq_id));
  row.push_back(optional_decimal(author_number(r)));
  row.push_back(insertion_code_text(author_insertion_code(r)));
}

using Resolved = std::expected<std::optional<AtomAddressMatch>, errors::BioMmcifWriteError>;

// Keeps two outcomes apart: an error stops the writing, while an empty optional means that the
// address matches nothing and the caller may go on. Index 0 selects the first model.
Resolved resolve_in_first_model(const BioStructure& s, const AtomAddress& address) {
  auto found = find_atom_by_address(s, 0, address, true);
  if (!found) return std::unexpected(structure_error(found.error()));
  return *found;
}

// Both ends of a range, or nothing when either names no residue.
std::expected<std::optional<std::pair<AtomAddressMatch, AtomAddressMatch>>, errors::BioMmcifWriteError> resolve_range(
    const BioStructure& s, const AtomAddress& start, const AtomAddress& end) {
  // Both ends are looked up before either is tested for a match, so an error at the second end is
  // reported even if the first matched nothing.
  auto first = resolve_in_first_model(s, start);
  if (!first) return std::unexpected(first.error());
  auto second = resolve_in_first_model(s, end);
  if (!second) return std::unexpected(second.error());
  // The first `*` opens the expected and the second the optional, so the double dereference below
  // is valid only after this test.
  if (!*first || !*second) return std::nullopt;
  return std::pair{**first, **second};
}

WriteResult write_helices(const WriteContext& context) {
  const BioStructure& s = context.structure;
  CifRows rows;
  for (const BioHelix& helix : s.helices()) {
    auto range = resolve_range(s, helix.start, helix.end);
    if (!range) return std::unexpected(range.error());
    if (!*range) continue;
    // The number comes from the rows written so far, not from the helix's position, so ids have no
    // gaps. If the second of three helices is left out, the third becomes H2.
    std::vector<std::string> row{"HELX_P", "H" + cif_decimal(static_cast<std::int64_t>(rows.size()) + 1)};
    // Start first, then end: two blocks of six columns, which with the two ids before and the
    // class and length after make the 16 tags below.
    push_residue_columns(row, s, (*range)->first.chain, (*range)->first.residue);
    push_residue_columns(row, s, (*range)->second.chain, (*range)->second.residue);
    row.push_back(cif_decimal(static_cast<std::int32_t>(helix.pdb_helix_class)));
    row.push_back(count_or(helix.length));
    rows.push_back(std::move(row));
  }
  if (auto done = write_rows(context.builder, "_struct_conf.",
                             {"conf_type_id", "id", "beg_auth_asym_id", "beg_label_asym_id", "beg_label_comp_id",
                              "beg_label_seq_id", "beg_auth_seq_id", "pdbx_beg_PDB_ins_code", "end_auth_asym_id",
                              "end_label_asym_id", "end_label_comp_id", "end_label_seq_id", "end_auth_seq_id",
                              "pdbx_end_PDB_ins_code", "pdbx_PDB_helix_class", "pdbx_PDB_helix_length"},
                             rows);
      !done) {
    return done;
  }
  // The type is declared only if at least one helix row refers to it, since every helix may have
  // been left out.
  if (!rows.empty()) context.builder.set_pair(std::nullopt, "_struct_conf_type.id", "HELX_P");
  return {};
}

// Collects four tables over all sheets and writes them only at the end, so an address lookup that
// fails returns before any sheet category has been written. Strand numbers are positions in the
// sheet, counted from 1, and are shared by the last three tables.
WriteResult write_sheets(const WriteContext& context) {
  const BioStructure& s = context.structure;
  CifRows sheets, orders, ranges, hbonds;
  for (const BioSheet& sheet : s.sheets()) {
    const std::string id = cif_text_or_dot(sheet.name);
    // Counts all strands of the sheet, including any that the range loop leaves out.
    sheets.push_back({id, cif_decimal(static_cast<std::int64_t>(sheet.strands.size()))});
    // Starts at the second strand because a sense relates a strand to the one before it. For k = 1
    // the row links strands 1 and 2.
    for (std::size_t k = 1; k < sheet.strands.size(); ++k) {
      const std::int32_t sense = sheet.strands[k].sense;
      // A sense of 0 states no direction, so the pair gets no row; negative is written as
      // anti-parallel and positive as parallel.
      if (sense == 0) continue;
      orders.push_back({id, cif_decimal(static_cast<std::int64_t>(k)), cif_decimal(static_cast<std::int64_t>(k) + 1),
                        sense < 0 ? "anti-parallel" : "parallel"});
    }
    for (std::size_t k = 0; k < sheet.strands.size(); ++k) {
      const BioStrand& strand = sheet.strands[k];
      auto range = resolve_range(s, strand.start, strand.end);
      if (!range) return std::unexpected(range.error());
      if (!*range) continue;
      // Uses the position and not the row count, unlike the helix ids. If strand 2 is left out,
      // strand 3 keeps the number 3 and the order and bond rows still point to the right strand.
      std::vector<std::string> row{id, cif_decimal(static_cast<std::int64_t>(k) + 1)};
      push_residue_columns(row, s, (*range)->first.chain, (*range)->first.residue);
      push_residue_columns(row, s, (*range)->second.chain, (*range)->second.residue);
      ranges.push_back(std::move(row));
    }
    for (std::size_t k = 1; k < sheet.strands.size(); ++k) {
      const BioStrand& strand = sheet.strands[k];
      // An empty second atom name means that no bond is recorded for this strand.
      if (strand.hbond_atom2.logical_atom_name.empty()) continue;
      auto pair = resolve_range(s, strand.hbond_atom1, strand.hbond_atom2);
      if (!pair) return std::unexpected(pair.error());
      if (!*pair) continue;
      // The first atom goes with the previous strand and the second with this one, so k = 2 gives
      // range ids 2 and 3.
      std::vector<std::string> row{id, cif_decimal(static_cast<std::int64_t>(k)),
                                   cif_decimal(static_cast<std::int64_t>(k) + 1)};
      push_residue_columns(row, s, (*pair)->first.chain, (*pair)->first.residue);
      // The atom name is taken from the recorded address, while the residue columns before it come
      // from the matched residue.
      row.push_back(cif_text_value(strand.hbond_atom1.logical_atom_name));
      push_residue_columns(row, s, (*pair)->second.chain, (*pair)->second.residue);
      row.push_back(cif_text_value(strand.hbond_atom2.logical_atom_name));
      hbonds.push_back(std::move(row));
    }
  }
  CifBuilder& builder = context.builder;
  if (auto done = write_rows(builder, "_struct_sheet.", {"id", "number_strands"}, sheets); !done) return done;
  if (auto done = write_rows(builder, "_struct_sheet_order.", {"sheet_id", "range_id_1", "range_id_2", "sense"}, orders);
      !done) {
    return done;
  }
  if (auto done = write_rows(builder, "_struct_sheet_range.",
                             {"sheet_id", "id", "beg_auth_asym_id", "beg_label_asym_id", "beg_label_comp_id",
                              "beg_label_seq_id", "beg_auth_seq_id", "pdbx_beg_PDB_ins_code", "end_auth_asym_id",
                              "end_label_asym_id", "end_label_comp_id", "end_label_seq_id", "end_auth_seq_id",
                              "pdbx_end_PDB_ins_code"},
                             ranges);
      !done) {
    return done;
  }
  return write_rows(builder, "_pdbx_struct_sheet_hbond.",
                    {"sheet_id", "range_id_1", "range_id_2", "range_1_auth_asym_id", "range_1_label_asym_id",
                     "range_1_label_comp_id", "range_1_label_seq_id", "range_1_auth_seq_id", "range_1_PDB_ins_code",
                     "range_1_label_atom_id", "range_2_auth_asym_id", "range_2_label_asym_id", "range_2_label_comp_id",
                     "range_2_label_seq_id", "range_2_auth_seq_id", "range_2_PDB_ins_code", "range_2_label_atom_id"},
                    hbonds);
}

}  // namespace

// Writes each category only if its option is on and there is data for it. The first failure ends
// the function and is passed to the caller.
WriteResult write_symmetry_categories(const WriteContext& context) {
  const BioStructure& s = context.structure;
  const BioMmcifWriteParams& params = context.params;
  CifBuilder& builder = context.builder;
  if (params.ncs && !s.ncs_operators().empty()) {
    CifRows rows;
    const std::optional<std::string> identity = ncs_oper_identity_id(s);
    // If an operator already carries the identity's id, its row comes from the loop below; adding
    // another here would repeat the id.
    const bool listed = identity && std::any_of(s.ncs_operators().begin(), s.ncs_operators().end(),
                                                [&](const BioNcsOperator& op) { return op.id == *identity; });
    // An identity that has an id but is not in the operator list is written first, as "given",
    // with a default-constructed transform.
    if (identity && !listed) {
      std::vector<std::string> row{stored_text_value(*identity), "given"};
      push_transform(row, BioTransform{});
      rows.push_back(std::move(row));
    }
    for (const BioNcsOperator& op : s.ncs_operators()) {
      std::vector<std::string> row{stored_text_value(op.id), op.given ? "given" : "generate"};
      push_transform(row, op.transform);
      rows.push_back(std::move(row));
    }
    if (auto done = write_rows(builder, "_struct_ncs_oper.",
                               {"id", "code", "matrix[1][1]", "matrix[1][2]", "matrix[1][3]", "vector[1]", "matrix[2][1]",
                                "matrix[2][2]", "matrix[2][3]", "vector[2]", "matrix[3][1]", "matrix[3][2]",
                                "matrix[3][3]", "vector[3]"},
                               rows);
        !done) {
      return done;
    }
  }
  if (params.struct_asym) {
    CifRows rows;
    // The span is checked against the number of chains before it is used for indexing; the residue
    // span of each chain gets the same check.
    auto chains = checked_span(s.models()[0].chain_span, s.num_chains());
    if (!chains) return std::unexpected(chains.error());
    for (std::uint64_t c = chains->start; c < chains->end(); ++c) {
      auto residues = checked_span(s.chains()[c].residue_span, s.num_residues());
      if (!residues) return std::unexpected(residues.error());
      // Starts empty for every chain, so the first named subchain of a chain always counts as a
      // change.
      std::string_view previous;
      for (std::uint64_t r = residues->start; r < residues->end(); ++r) {
        const std::string_view subchain = subchain_text(s.residues()[r]);
        const bool changed = subchain != previous;
        // Updated before the skip below, so an unnamed residue also ends a run. Residues named A,
        // A, B give two rows, one for A and one for B.
        previous = subchain;
        if (subchain.empty() || !changed) continue;
        const auto entity = find_entity_of_subchain(s, subchain);
        // A subchain that belongs to no entity keeps its row, with "?" as the entity.
        rows.push_back({stored_text_value(subchain),
                        entity ? cif_text_value(entity->entity->source.source_entity_id) : std::string("?")});
      }
    }
    if (auto done = write_rows(builder, "_struct_asym.", {"id", "entity_id"}, rows); !done) return done;
  }
  const BioStructureSourceState& state = s.source_state();
  // An identity ORIGX is left out even when the source gave one.
  if (params.origx && state.has_origx && !transform_is_identity(state.origx)) {
    builder.set_pair("_database_PDB_matrix.", "_database_PDB_matrix.entry_id", context.entry);
    for (int i = 0; i < 3; ++i) {
      const std::string row = std::to_string(i + 1);
      for (int j = 0; j < 3; ++j) {
        // Tags count from 1 and the arrays from 0, so matrix[0][2] is written as "origx[1][3]".
        builder.set_pair("_database_PDB_matrix.", "_database_PDB_matrix.origx[" + row + "][" + std::to_string(j + 1) + "]",
                         format_cif_general_number(state.origx.matrix[i][j], 9));
      }
      builder.set_pair("_database_PDB_matrix.", "_database_PDB_matrix.origx_vector[" + row + "]",
                       format_cif_general_number(state.origx.translation[i], 9));
    }
  }
  if (params.struct_conf && !s.helices().empty()) {
    if (auto done = write_helices(context); !done) return done;
  }
  // Sheets come last, so their result can be returned directly. A category added after them would
  // need the check used for the helices above.
  if (params.struct_sheet && !s.sheets().empty()) return write_sheets(context);
  return {};
}

}  // namespace tarvex::bio::mmcif_write
