/*
 * Helices come from one pass over `_struct_conf`, while sheets are built up in four: names first,
 * then strands, then senses, then hydrogen-bond atoms. The last two passes look strands up by
 * sheet and strand name and fill them in, so they have to follow the pass that creates the
 * strands. Both readers take end points through `read_end_point`, which is told where its columns
 * are by their place in the tag list given to `find_cif_table`. The first error ends a reader, and
 * what it had gathered is dropped.
 */
#include "bio/mmcif_read/secondary_structure.hpp"

#include <string>
#include <utility>

namespace tarvex::bio {
namespace {

using errors::MmcifHelixError;
using errors::MmcifSheetError;

// The size test comes first, so a position past the table's column list counts as an absent column
// and is not indexed.
bool ss_column_found(const CifTable& table, std::size_t position) {
  return position < table.positions.size() && table.positions[position].found;
}

// A cell without text and a cell with empty text both come back as an empty view, so callers need
// only one test.
std::string_view ss_text(const CifTable& table, std::size_t row, std::size_t position) {
  return cif_cell_text(table, row, position).value_or(std::string_view{});
}

// The range is tested before the cast, so 1 and 10 become enumerators of their own while 0, -3 and
// 11 all become `UnknownHelix`.
BioHelixClass ss_helix_class(std::int32_t code) {
  return code >= 1 && code <= 10 ? static_cast<BioHelixClass>(code) : BioHelixClass::UnknownHelix;
}

// The first sheet named `name`, or null.
BioSheet* ss_find_sheet(std::vector<BioSheet>& sheets, std::string_view name) {
  // The pointer returned points into the vector, so it holds only until a sheet is added.
  for (BioSheet& sheet : sheets) {
    if (sheet.name == name) return &sheet;
  }
  return nullptr;
}

// The strand `strand` of the first sheet named `sheet`, or null.
BioStrand* ss_find_strand(std::vector<BioSheet>& sheets, std::string_view sheet, std::string_view strand) {
  // Where two sheets share a name, only the strands of the first are searched.
  BioSheet* found = ss_find_sheet(sheets, sheet);
  if (found == nullptr) return nullptr;
  for (BioStrand& candidate : found->strands) {
    if (candidate.name == strand) return &candidate;
  }
  return nullptr;
}

}  // namespace

// `Error` must offer `ChainNameNotRepresentable`, `ResidueNameNotRepresentable` and `SequenceId`,
// each taking the label first. The fields are read in the order chain, residue name, sequence
// identifier, so a row with several bad cells reports the earliest of these.
template <class Error>
std::expected<AtomAddress, Error> read_end_point(const CifTable& table, std::size_t row, std::size_t chain,
                                                 std::size_t residue_name, std::size_t sequence,
                                                 std::size_t insertion_code, std::optional<std::size_t> atom,
                                                 std::string_view label) {
  AtomAddress address;
  const std::string_view chain_text = ss_text(table, row, chain);
  const auto chain_name = pack_ascii4(chain_text);
  if (!chain_name) {
    // The label and the cell text are copied into the error, which therefore does not depend on
    // the table staying alive.
    return std::unexpected(Error(typename Error::ChainNameNotRepresentable{std::string(label), std::string(chain_text)}));
  }
  address.chain_name = *chain_name;
  const std::string_view name_text = ss_text(table, row, residue_name);
  const auto name = pack_ascii4(name_text);
  if (!name) {
    return std::unexpected(Error(typename Error::ResidueNameNotRepresentable{std::string(label), std::string(name_text)}));
  }
  address.residue.name = *name;
  // `code` stays unset when the table has no insertion-code column, but is an empty view when the
  // column is there and the cell has no value. `make_cif_seq_id` is thus told the two cases apart.
  std::optional<std::string_view> code;
  if (ss_column_found(table, insertion_code)) code = cif_cell_value(table, row, insertion_code).value_or(std::string_view{});
  auto id = make_cif_seq_id(std::string(ss_text(table, row, sequence)), code);
  if (!id) return std::unexpected(Error(typename Error::SequenceId{std::string(label), std::move(id.error())}));
  // An identifier without a number is no error here: the address keeps its default sequence
  // number.
  if (id->seq_num != CifSeqId::kNoSeqNum) address.residue.sequence_number = id->seq_num;
  // A blank or a NUL means no insertion code, so the field is left at its default instead of
  // storing that character.
  if (id->has_insertion_code && id->insertion_code != ' ' && id->insertion_code != '\0') {
    address.residue.insertion_code = static_cast<std::uint8_t>(id->insertion_code);
  }
  // Helix and strand ends pass no atom column, which leaves the atom name at its default.
  if (atom) address.logical_atom_name = std::string(ss_text(table, row, *atom));
  return address;
}

// The template's body is in this source file, so other files can link only to the instantiations
// named here. A further error type needs its own line.
template std::expected<AtomAddress, MmcifHelixError> read_end_point<MmcifHelixError>(
    const CifTable&, std::size_t, std::size_t, std::size_t, std::size_t, std::size_t, std::optional<std::size_t>,
    std::string_view);
template std::expected<AtomAddress, MmcifSheetError> read_end_point<MmcifSheetError>(
    const CifTable&, std::size_t, std::size_t, std::size_t, std::size_t, std::size_t, std::optional<std::size_t>,
    std::string_view);

std::expected<std::vector<BioHelix>, MmcifHelixError> read_helices(const CifBlock& block) {
  // The numbers used below are places in this list: 1 to 4 are the start, 5 to 8 the end, 9 the
  // class and 10 the length. A tag added in the middle shifts all that follow it.
  auto table = find_cif_table(block, "_struct_conf.",
                              {"conf_type_id", "beg_auth_asym_id", "beg_label_comp_id", "beg_auth_seq_id",
                               "?pdbx_beg_PDB_ins_code", "end_auth_asym_id", "end_label_comp_id", "end_auth_seq_id",
                               "?pdbx_end_PDB_ins_code", "?pdbx_PDB_helix_class", "?pdbx_PDB_helix_length"});
  if (!table) return std::unexpected(MmcifHelixError(MmcifHelixError::Cif{std::move(table.error())}));
  std::vector<BioHelix> helices;
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    const std::string_view type = ss_text(*table, row, 0);
    // The empty test protects `type[0]`. A type such as HELX_P goes on, while TURN_P is skipped
    // before its end points are read, so a bad cell in a turn row cannot fail the helices.
    if (type.empty() || (type[0] != 'H' && type[0] != 'h')) continue;
    BioHelix helix;
    auto start = read_end_point<MmcifHelixError>(*table, row, 1, 2, 3, 4, std::nullopt, "start");
    if (!start) return std::unexpected(std::move(start.error()));
    helix.start = std::move(*start);
    auto end = read_end_point<MmcifHelixError>(*table, row, 5, 6, 7, 8, std::nullopt, "end");
    if (!end) return std::unexpected(std::move(end.error()));
    helix.end = std::move(*end);
    if (ss_column_found(*table, 9)) {
      // A missing value is replaced by the null marker "?", so it takes the same path as a written
      // null and the class keeps its default.
      const std::string_view raw = cif_cell_value(*table, row, 9).value_or("?");
      if (!is_cif_null_marker(raw)) {
        auto code = cif_value_as_int(raw);
        if (!code) return std::unexpected(MmcifHelixError(MmcifHelixError::HelixClass{std::move(code.error())}));
        // Only text that is no integer is an error; an integer outside the known classes, such as
        // 12, is accepted as `UnknownHelix`.
        helix.pdb_helix_class = ss_helix_class(*code);
      }
    }
    if (ss_column_found(*table, 10)) {
      const std::string_view raw = cif_cell_value(*table, row, 10).value_or("?");
      if (!is_cif_null_marker(raw)) {
        auto length = cif_value_as_int(raw);
        if (!length) return std::unexpected(MmcifHelixError(MmcifHelixError::HelixLength{std::move(length.error())}));
        helix.length = *length;
      }
    }
    helices.push_back(std::move(helix));
  }
  return helices;
}

std::expected<std::vector<BioSheet>, MmcifSheetError> read_sheets(const CifBlock& block) {
  std::vector<BioSheet> sheets;
  if (const auto column = find_cif_tag(block, "_struct_sheet.id")) {
    // No row count is asked for: the loop ends at the first row for which the column has no value.
    for (std::int64_t row = 0;; ++row) {
      const auto value = cif_column_value(*column, row);
      if (!value) break;
      // Quotes are removed before the name is stored, because later rows find their sheet by exact
      // comparison, and a name still in quotes would not equal the bare one.
      sheets.push_back(BioSheet{std::string(unquote_cif_value(value->get().text(block.source))), {}});
    }
  }
  const auto failure = [](errors::CifReadError error) {
    return std::unexpected(MmcifSheetError(MmcifSheetError::Cif{std::move(error)}));
  };
  // Places 2 to 5 are the strand's start and 6 to 9 its end, in the order `read_end_point` takes
  // them.
  auto ranges = find_cif_table(block, "_struct_sheet_range.",
                               {"sheet_id", "id", "beg_auth_asym_id", "beg_label_comp_id", "beg_auth_seq_id",
                                "?pdbx_beg_PDB_ins_code", "end_auth_asym_id", "end_label_comp_id", "end_auth_seq_id",
                                "?pdbx_end_PDB_ins_code"});
  if (!ranges) return failure(std::move(ranges.error()));
  for (std::size_t row = 0; row < ranges->row_count(); ++row) {
    const std::string_view sheet_name = ss_text(*ranges, row, 0);
    BioStrand strand;
    strand.name = std::string(ss_text(*ranges, row, 1));
    auto start = read_end_point<MmcifSheetError>(*ranges, row, 2, 3, 4, 5, std::nullopt, "start");
    if (!start) return std::unexpected(std::move(start.error()));
    strand.start = std::move(*start);
    auto end = read_end_point<MmcifSheetError>(*ranges, row, 6, 7, 8, 9, std::nullopt, "end");
    if (!end) return std::unexpected(std::move(end.error()));
    strand.end = std::move(*end);
    BioSheet* sheet = ss_find_sheet(sheets, sheet_name);
    if (sheet == nullptr) {
      sheets.push_back(BioSheet{std::string(sheet_name), {}});
      // The pointer is taken after the push, since growth can move the sheets, and it is used
      // before the next one. Sheets added this way follow the listed ones in order of first
      // appearance.
      sheet = &sheets.back();
    }
    sheet->strands.push_back(std::move(strand));
  }
  auto order = find_cif_table(block, "_struct_sheet_order.", {"sheet_id", "range_id_2", "sense"});
  if (!order) return failure(std::move(order.error()));
  for (std::size_t row = 0; row < order->row_count(); ++row) {
    // The lookup uses `range_id_2`, so the sense is stored on the second strand of the pair.
    BioStrand* strand = ss_find_strand(sheets, ss_text(*order, row, 0), ss_text(*order, row, 1));
    if (strand == nullptr) continue;
    const std::string_view sense = ss_text(*order, row, 2);
    if (sense.empty()) continue;
    // Only the first letter counts: "anti-parallel" gives -1 and "parallel" gives 1. Another word
    // leaves the sense as it was, and a later row for the same strand overwrites an earlier one.
    if (sense[0] == 'A' || sense[0] == 'a') strand->sense = -1;
    if (sense[0] == 'P' || sense[0] == 'p') strand->sense = 1;
  }
  auto hbonds = find_cif_table(block, "_pdbx_struct_sheet_hbond.",
                               {"sheet_id", "range_id_2", "range_1_auth_asym_id", "range_1_label_comp_id",
                                "range_1_auth_seq_id", "?range_1_PDB_ins_code", "range_1_label_atom_id",
                                "range_2_auth_asym_id", "range_2_label_comp_id", "range_2_auth_seq_id",
                                "?range_2_PDB_ins_code", "range_2_label_atom_id"});
  if (!hbonds) return failure(std::move(hbonds.error()));
  for (std::size_t row = 0; row < hbonds->row_count(); ++row) {
    BioStrand* strand = ss_find_strand(sheets, ss_text(*hbonds, row, 0), ss_text(*hbonds, row, 1));
    // A row for an unknown strand is passed over before its atoms are read, so its cells cannot
    // cause an error.
    if (strand == nullptr) continue;
    auto first = read_end_point<MmcifSheetError>(*hbonds, row, 2, 3, 4, 5, 6, "hbond_atom1");
    if (!first) return std::unexpected(std::move(first.error()));
    auto second = read_end_point<MmcifSheetError>(*hbonds, row, 7, 8, 9, 10, 11, "hbond_atom2");
    if (!second) return std::unexpected(std::move(second.error()));
    // A strand named by several rows keeps the atoms of the last one.
    strand->hbond_atom1 = std::move(*first);
    strand->hbond_atom2 = std::move(*second);
  }
  return sheets;
}

}  // namespace tarvex::bio
