/*
 * Reads the `_atom_site` table into staged models, chains, residues and atoms.
 * `find_atom_site_table` fixes the column positions that `Column` names, and `read_atom_sites`
 * goes over the rows once, loading each into a `SiteCells`. A row whose identity cells equal those
 * of the previous row goes straight to that residue; other rows pass through the model, chain and
 * residue steps in turn. Atoms lie in one flat list in row order, and residues hold indices into
 * it. The first row that cannot be read ends the reading with an error, and nothing staged is
 * returned.
 */
#include "bio/mmcif_read/mmcif_atom_sites.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "bio/pdb/pdb_fields.hpp"
#include "bio/residue_index.hpp"

namespace tarvex::bio {
namespace {

using errors::AtomSiteIdentityField;
using errors::AtomSiteScalarError;
using errors::MissingAtomSiteIdentityField;
using errors::MmcifAtomSiteError;

// Column positions of the table `find_atom_site_table` looks up.
enum Column : std::size_t {
  // The order must match the tag list in `find_atom_site_table` entry for entry, since these
  // values index its positions. The three Cartesian columns have to stay adjacent, because the
  // coordinate check reaches them as `kCartnX + axis`.
  kId,
  kGroupPdb,
  kTypeSymbol,
  kLabelAtomId,
  kLabelAltId,
  kLabelCompId,
  kLabelAsymId,
  kLabelEntityId,
  kLabelSeqId,
  kInsCode,
  kCartnX,
  kCartnY,
  kCartnZ,
  kOccupancy,
  kBIso,
  kFormalCharge,
  kAuthSeqId,
  kAuthCompId,
  kAuthAsymId,
  kAuthAtomId,
  kModelNum,
  kCalcFlag,
  kTlsGroupId,
  kDeuteriumFraction,
};

// The raw cells of one row of the table by column position, read from the
// loop's values at once: the reader asks for most cells of every row,
// several of them twice. An absent column's cell is empty.
class SiteCells {
 public:
  // Holds a reference to the table and bare pointers into its loop, so the table must outlive this
  // object. Without a loop `values_` stays null and `load` takes the slower way through
  // `cif_cell_value`.
  explicit SiteCells(const CifTable& table) : table_(table) {
    if (const CifLoop* loop = table.loop()) {
      values_ = loop->values.data();
      source_ = loop->source.data();
      width_ = loop->tags.size();
    }
    for (std::size_t i = 0; i < table.positions.size() && i < kColumns; ++i) {
      found_[i] = table.positions[i].found;
      // Lists the present columns without gaps, so that `load` does not have to test each column
      // again on every row.
      if (found_[i]) placed_[placed_count_++] = {i, table.positions[i].index};
    }
  }
  [[nodiscard]] bool present(std::size_t column) const { return column < kColumns && found_[column]; }
  // Unlike `present`, this does not check its argument, which must be below `kColumns`. Before the
  // first `load` the cells are empty.
  [[nodiscard]] std::string_view operator[](std::size_t column) const { return cells_[column]; }
  // Whether the column is present and its cell no null marker.
  [[nodiscard]] bool set(std::size_t column) const { return found_[column] && !is_cif_null_marker(cells_[column]); }

  // `row` must be below the table's row count. The loop's cells are views into the source text and
  // not into this object, so views kept from an earlier row still hold after the next load;
  // `read_atom_sites` compares rows that way.
  void load(std::size_t row) {
    // The cells of absent columns stay empty.
    if (values_) {
      // The values and the text are the parser's own, so every place is inside it.
      const CifValue* cells = values_ + row * width_;
      // The values of a loop lie row after row: with 21 tags, row 2 starts at value 42, and the
      // tag at index 10 is value 52.
      for (std::size_t k = 0; k < placed_count_; ++k) {
        const CifValue& value = cells[placed_[k].index];
        cells_[placed_[k].column] = std::string_view(source_ + value.offset, value.size);
      }
      return;
    }
    for (std::size_t k = 0; k < placed_count_; ++k) {
      cells_[placed_[k].column] = cif_cell_value(table_, row, placed_[k].column).value_or(std::string_view{});
    }
  }

  // Tied to the last enumerator. A column added after it must be named here instead, or the arrays
  // are too short.
  static constexpr std::size_t kColumns = kDeuteriumFraction + 1;

 private:
  const CifTable& table_;
  const CifValue* values_ = nullptr;
  const char* source_ = nullptr;
  std::size_t width_ = 0;
  // A present column and its index among the loop's tags.
  struct Placed {
    std::size_t column = 0;
    std::size_t index = 0;
  };
  std::array<bool, kColumns> found_{};
  std::array<Placed, kColumns> placed_{};
  std::size_t placed_count_ = 0;
  std::array<std::string_view, kColumns> cells_{};
};

// An identity's column and the column read when its cell is null.
struct IdentityColumns {
  std::size_t primary = 0;
  std::optional<std::size_t> fallback;
};

// The fallback is decided for each cell: an author cell of "?" beside a label cell "A" reads as
// "A". Without a fallback column the null marker itself is returned. The text is raw, so callers
// unquote it.
std::string_view cell_text_with_fallback(const IdentityColumns& columns, const SiteCells& table) {
  if (!table.present(columns.primary)) return {};
  const std::string_view raw = table[columns.primary];
  if (is_cif_null_marker(raw) && columns.fallback) return table[*columns.fallback];
  return raw;
}

// Prefers the author column and keeps the label column, if present, as its fallback. The label
// column serves alone when there is no author column, and having neither is the error.
std::expected<IdentityColumns, MmcifAtomSiteError> choose_identity(const SiteCells& table, std::size_t author,
                                                                   std::size_t label,
                                                                   AtomSiteIdentityField field) {
  if (table.present(author)) {
    IdentityColumns columns{author, std::nullopt};
    if (table.present(label)) columns.fallback = label;
    return columns;
  }
  if (table.present(label)) return IdentityColumns{label, std::nullopt};
  return std::unexpected(MmcifAtomSiteError(MmcifAtomSiteError::IdentityField{MissingAtomSiteIdentityField(field)}));
}

// Identity cells are a few bytes: compared in place, not through memcmp.
bool same_site_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// At most four bytes, each below 0x80.
std::optional<ShortName> site_short_name(std::string_view text) {
  auto packed = pack_ascii4(text);
  if (!packed) return std::nullopt;
  return *packed;
}

// The codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool site_blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Reads leading blanks, one optional sign and digits, and ignores what follows: "12a" is 12, "-5"
// is -5, and text without digits is 0. Only a number that is too large fails.
std::expected<std::int32_t, MmcifAtomSiteError> read_serial_text(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && site_blank(raw[i])) ++i;
  bool negative = false;
  if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) negative = raw[i++] == '-';
  std::int64_t value = 0;
  for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) {
    value = value * 10 + (raw[i] - '0');
    // Tests the magnitude before the sign is applied, so -2147483648 is refused just like
    // 2147483648. Testing at each digit also keeps the 64-bit value from overflowing.
    if (value > INT32_MAX) {
      return std::unexpected(MmcifAtomSiteError(MmcifAtomSiteError::AtomScalar{
          AtomSiteScalarError(AtomSiteScalarError::SerialOutsideSourceDefinedRange{std::string(raw)})}));
    }
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Empty or blank text gives 0, and text that starts with anything but a digit or blank gives -1,
// so "-3" does too. Otherwise the leading digits count: "7B" is 7.
std::expected<std::int16_t, MmcifAtomSiteError> read_tls_text(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && site_blank(raw[i])) ++i;
  if (i == raw.size()) return std::int16_t{0};
  // The `i == 0` part limits -1 to text without blanks in front. After blanks, a byte that is no
  // digit falls through to the loop and the result is 0.
  if (!(raw[i] >= '0' && raw[i] <= '9') && i == 0) return std::int16_t{-1};
  std::int64_t value = 0;
  for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) {
    value = value * 10 + (raw[i] - '0');
    if (value > INT32_MAX) {
      return std::unexpected(MmcifAtomSiteError(MmcifAtomSiteError::AtomScalar{
          AtomSiteScalarError(AtomSiteScalarError::TlsOutsideSourceDefinedRange{std::string(raw)})}));
    }
  }
  // Keeps the low 16 bits as a signed number, as `read_tls` does for the group ids: 40000 becomes
  // -25536 in both places. Changing one alone would part atoms from their groups.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Only the first letters decide: "d" is Determined, "dum" is Dummy because of its second letter,
// and "c" or "calc" is Calculated.
BioCalcFlag calc_flag_of(std::string_view raw) {
  if (raw.empty()) return BioCalcFlag::NotSet;
  if (raw[0] == 'd') return raw.size() > 1 && raw[1] == 'u' ? BioCalcFlag::Dummy : BioCalcFlag::Determined;
  if (raw[0] == 'c') return BioCalcFlag::Calculated;
  return BioCalcFlag::NotSet;
}

// Changes ASCII letters only and does not depend on the locale.
char site_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The het flag of a new residue from its `group_PDB` cell: "ATOM" gives
// 'A', "HETATM" 'H'; other first two bytes give no flag.
std::expected<std::optional<std::uint8_t>, MmcifAtomSiteError> het_flag_of(const SiteCells& table) {
  if (!table.set(kGroupPdb)) return std::optional<std::uint8_t>{};
  const std::string_view raw = table[kGroupPdb];
  if (raw.empty()) {
    return std::unexpected(
        MmcifAtomSiteError(MmcifAtomSiteError::UndefinedGroupPdbIndex{1, 0, std::string(raw)}));
  }
  std::optional<std::uint8_t> flag;
  // The cell is still raw, so in a quoted 'ATOM' the letter stands in the second byte. That byte
  // is tested last and wins over the first. Unquoted, the T of "ATOM" and the E of "HETATM" are no
  // flags, so the first byte stands.
  const auto is_flag = [](char c) { return c == 0 || c == 'H' || c == 'A'; };
  const char c0 = site_upper(raw[0]);
  if (is_flag(c0)) flag = static_cast<std::uint8_t>(c0);
  const char c1 = raw.size() > 1 ? site_upper(raw[1]) : 0;
  if (is_flag(c1)) flag = static_cast<std::uint8_t>(c1);
  return flag;
}

// Chooses the error for a name that does not fit the packed form. Any field without its own case
// is reported as an atom name, so a caller that passes another field needs a case here.
MmcifAtomSiteError not_representable(std::string_view text, AtomSiteIdentityField field) {
  switch (field) {
    case AtomSiteIdentityField::CompId:
      return MmcifAtomSiteError(MmcifAtomSiteError::ResidueNameNotRepresentable{std::string(text)});
    case AtomSiteIdentityField::AsymId:
      return MmcifAtomSiteError(MmcifAtomSiteError::AuthorChainIdNotRepresentable{std::string(text)});
    default:
      return MmcifAtomSiteError(MmcifAtomSiteError::AtomNameNotRepresentable{std::string(text)});
  }
}

}  // namespace

// A leading "?" marks a column the table may lack. The tags without it are listed again in
// `kRequired` below, and the whole list mirrors `Column`, so the three have to change together.
std::expected<CifTable, errors::CifReadError> find_atom_site_table(const CifBlock& block) {
  return find_cif_table(block, "_atom_site.",
                        {"id", "?group_PDB", "type_symbol", "?label_atom_id", "label_alt_id",
                         "?label_comp_id", "label_asym_id", "?label_entity_id", "?label_seq_id",
                         "?pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "?occupancy",
                         "?B_iso_or_equiv", "?pdbx_formal_charge", "?auth_seq_id", "?auth_comp_id",
                         "?auth_asym_id", "?auth_atom_id", "?pdbx_PDB_model_num", "?calc_flag",
                         "?pdbx_tls_group_id", "?ccp4_deuterium_fraction"});
}

// Gives the full name of the first required column that is missing, in the order of `kRequired`.
// An empty result has two meanings: the block has no tag of this category, or all the required
// ones are there.
std::optional<std::string> missing_atom_site_column(const CifBlock& block) {
  static constexpr std::string_view kPrefix = "_atom_site.";
  const auto in_category = [](std::string_view tag) {
    // The size test keeps a bare prefix from counting as a column, and makes the `substr` compare
    // a full prefix.
    return tag.size() > kPrefix.size() && cif_tags_equal(tag.substr(0, kPrefix.size()), kPrefix);
  };
  // The category's own tags: the first loop that holds one of them, else
  // the block's pairs.
  std::vector<std::string_view> tags;
  for (const CifItem& item : block.items) {
    if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
      if (std::ranges::any_of(loop->tags, [&](const std::string& tag) { return in_category(tag); })) {
        // Replaces any pairs collected so far, so a loop wins over pairs that stand before it.
        // Tags of other categories in the same loop do no harm, since full names are compared
        // below.
        tags.assign(loop->tags.begin(), loop->tags.end());
        break;
      }
    } else if (const auto* pair = std::get_if<CifPair>(&item.value); pair && in_category(pair->tag)) {
      tags.push_back(pair->tag);
    }
  }
  if (tags.empty()) return std::nullopt;
  static constexpr std::string_view kRequired[] = {"id",           "type_symbol", "label_alt_id", "label_asym_id",
                                                   "Cartn_x",      "Cartn_y",     "Cartn_z"};
  for (const std::string_view suffix : kRequired) {
    const std::string name = std::string(kPrefix) + std::string(suffix);
    if (std::ranges::none_of(tags, [&](std::string_view tag) { return cif_tags_equal(tag, name); })) return name;
  }
  return std::nullopt;
}

// A table without rows counts as lacking the column, whatever its tags say.
bool has_deuterium_fraction_column(const CifTable& table) {
  return table.row_count() > 0 && SiteCells(table).present(kDeuteriumFraction);
}

std::expected<StagedAtomSites, MmcifAtomSiteError> read_atom_sites(const CifTable& site_table, bool has_d_fraction) {
  StagedAtomSites sites;
  const std::size_t rows = site_table.row_count();
  // Leaves before the identity columns are chosen, so an empty table is a success with no models,
  // even when those columns are missing.
  if (rows == 0) return sites;
  SiteCells table(site_table);
  sites.atoms.reserve(rows);
  // The order of these four choices decides which error a table that lacks several identities
  // gets: chain, residue, atom, then sequence number.
  const auto chain_columns = choose_identity(table, kAuthAsymId, kLabelAsymId, AtomSiteIdentityField::AsymId);
  if (!chain_columns) return std::unexpected(chain_columns.error());
  const auto residue_columns = choose_identity(table, kAuthCompId, kLabelCompId, AtomSiteIdentityField::CompId);
  if (!residue_columns) return std::unexpected(residue_columns.error());
  const auto atom_columns = choose_identity(table, kAuthAtomId, kLabelAtomId, AtomSiteIdentityField::AtomId);
  if (!atom_columns) return std::unexpected(atom_columns.error());
  const auto seq_columns = choose_identity(table, kAuthSeqId, kLabelSeqId, AtomSiteIdentityField::SeqId);
  if (!seq_columns) return std::unexpected(seq_columns.error());

  const bool model_column = table.present(kModelNum);
  // Without a model column all atoms go into one model numbered 1. With the column, no model is
  // active until a row names one.
  if (!model_column) sites.models.push_back(StagedModel{1, {}});
  std::optional<std::size_t> model = model_column ? std::nullopt : std::optional<std::size_t>{0};
  std::string_view previous_model_text;
  // The chain and residue that received the previous row's atom.
  constexpr std::size_t kNone = SIZE_MAX;
  // Indices and not pointers, because the vectors behind them grow as rows are read. `chain`
  // counts within the current model and `residue` within the current chain, so each loses its
  // meaning when the level above changes.
  std::size_t chain = kNone;
  std::size_t residue = kNone;
  // Every chain opened gets its own serial in the residue index.
  ResidueIndex residue_index;
  // Runs on across models, so equal residue addresses in two models or two chains are looked up
  // under different serials.
  std::uint32_t chain_serial = 0;
  // The cells that name a row's model, chain and residue. A row whose cells
  // are those of the previous row joins the previous row's residue: the
  // cells decide everything the grouping reads, and they read without fault
  // the first time.
  static constexpr std::size_t kIdentity[] = {kModelNum,   kAuthAsymId, kLabelAsymId, kAuthCompId,
                                              kLabelCompId, kAuthSeqId,  kLabelSeqId,  kInsCode};
  std::array<std::string_view, std::size(kIdentity)> previous_identity{};
  const double nan = std::numeric_limits<double>::quiet_NaN();

  for (std::size_t row = 0; row < rows; ++row) {
    table.load(row);
    bool same_residue = residue != kNone;
    // Does not stop at the first difference: each changed cell has to be stored, or the next row
    // would be compared with a mix of old and new cells.
    for (std::size_t k = 0; k < std::size(kIdentity); ++k) {
      if (!same_site_text(table[kIdentity[k]], previous_identity[k])) {
        same_residue = false;
        previous_identity[k] = table[kIdentity[k]];
      }
    }
    if (!same_residue) {
      bool new_chain_needed = false;
      if (model_column) {
        const std::string_view text = table[kModelNum];
        // The cell is compared as text, so the number is converted only when it changes. A null
        // marker stands for model 0.
        if (text != previous_model_text) {
          previous_model_text = text;
          std::int32_t number = 0;
          if (!is_cif_null_marker(text)) {
            auto converted = cif_value_as_int(text);
            if (!converted) {
              return std::unexpected(MmcifAtomSiteError(MmcifAtomSiteError::ModelNumber{std::move(converted.error())}));
            }
            number = *converted;
          }
          model.reset();
          // A number seen before leads back to its model: 1, 2, 1 gives two models, not three.
          for (std::size_t m = 0; m < sites.models.size() && !model; ++m) {
            if (sites.models[m].number == number) model = m;
          }
          if (!model) {
            sites.models.push_back(StagedModel{number, {}});
            model = sites.models.size() - 1;
          }
          // `chain` still counts within the previous model. The chain test below checks this flag
          // before it would use that index.
          new_chain_needed = true;
        }
      }
      // Reached when the first row's model cell is empty: it then equals the initial
      // `previous_model_text`, and no model is opened.
      if (!model) return std::unexpected(MmcifAtomSiteError(MmcifAtomSiteError::MissingActiveModel{row}));
      StagedModel& current_model = sites.models[*model];

      const std::string_view chain_name = unquote_cif_value(cell_text_with_fallback(*chain_columns, table));
      // A chain is a run of rows: the names A, B, A open three chains, and the last is not merged
      // with the first.
      if (new_chain_needed || chain == kNone || current_model.chains[chain].name != chain_name) {
        StagedChain opened;
        opened.name = std::string(chain_name);
        opened.serial = chain_serial++;
        // `name` may have come from the label column, but `auth_chain_id` is filled only from an
        // author cell that is not null. That cell must fit the packed form, or the reading fails.
        if (table.set(kAuthAsymId)) {
          const std::string_view author = unquote_cif_value(table[kAuthAsymId]);
          const auto packed = site_short_name(author);
          if (!packed) return std::unexpected(not_representable(author, AtomSiteIdentityField::AsymId));
          opened.auth_chain_id = *packed;
        }
        opened.label_asym_id = std::string(unquote_cif_value(table[kLabelAsymId]));
        current_model.chains.push_back(std::move(opened));
        chain = current_model.chains.size() - 1;
        // The old index counted within the chain just left. Resetting it makes the step below look
        // the residue up or open a new one.
        residue = kNone;
      }
      StagedChain& current_chain = current_model.chains[chain];

      const std::string_view residue_name = unquote_cif_value(cell_text_with_fallback(*residue_columns, table));
      const auto packed_name = site_short_name(residue_name);
      if (!packed_name) return std::unexpected(not_representable(residue_name, AtomSiteIdentityField::CompId));
      std::optional<std::string_view> ins_code;
      if (table.present(kInsCode)) ins_code = table[kInsCode];
      auto seq_id =
          make_cif_seq_id(std::string(unquote_cif_value(cell_text_with_fallback(*seq_columns, table))), ins_code);
      if (!seq_id) return std::unexpected(MmcifAtomSiteError(MmcifAtomSiteError::SequenceId{std::move(seq_id.error())}));
      ResidueAddress address;
      // The sentinel for no number leaves the address without a sequence number.
      if (seq_id->seq_num != CifSeqId::kNoSeqNum) address.sequence_number = seq_id->seq_num;
      if (seq_id->has_insertion_code) address.insertion_code = static_cast<std::uint8_t>(seq_id->insertion_code);
      address.name = *packed_name;

      // The index is asked only when the address differs from the current residue's. Within one
      // chain, a row that returns to an earlier address joins the residue already opened for it,
      // so rows of one residue need not be adjacent.
      if (residue == kNone || !residue_address_eq(current_chain.residues[residue].address, address)) {
        const ResidueKey key = residue_key(address);
        if (const auto found = residue_index.find(current_chain.serial, key)) {
          residue = *found;
        } else {
          // Label number, entity, subchain and het flag are taken from the row that opens the
          // residue. Rows that join it later do not change them.
          StagedResidue opened;
          if (table.set(kLabelSeqId)) {
            auto label = cif_value_as_int(table[kLabelSeqId]);
            if (!label) {
              return std::unexpected(
                  MmcifAtomSiteError(MmcifAtomSiteError::LabelSequenceNumber{std::move(label.error())}));
            }
            if (*label != INT32_MIN) opened.label_seq_id = *label;
          }
          if (table.set(kLabelEntityId)) {
            opened.label_entity_id = std::string(unquote_cif_value(table[kLabelEntityId]));
          }
          opened.subchain_id = std::string(unquote_cif_value(table[kLabelAsymId]));
          opened.seq_id = *seq_id;
          opened.address = address;
          auto flag = het_flag_of(table);
          if (!flag) return std::unexpected(std::move(flag.error()));
          opened.het_flag = *flag;
          // Taken before `push_back`, while the size is still the index the new residue will get.
          residue = current_chain.residues.size();
          residue_index.insert(current_chain.serial, key, static_cast<std::uint32_t>(residue));
          current_chain.residues.push_back(std::move(opened));
        }
      }
    }
    // Must come before the atom is added, while the size of the atom list is still that atom's
    // index.
    sites.models[*model].chains[chain].residues[residue].atoms.push_back(static_cast<std::uint32_t>(sites.atoms.size()));

    StagedAtom& atom = sites.atoms.emplace_back();
    const std::string_view atom_name = unquote_cif_value(cell_text_with_fallback(*atom_columns, table));
    const auto packed_atom = site_short_name(atom_name);
    if (!packed_atom) return std::unexpected(not_representable(atom_name, AtomSiteIdentityField::AtomId));
    atom.name = *packed_atom;
    // '\0' is the fallback for a cell without a character, and leaves `altloc` unset below.
    auto altloc = cif_value_as_char(table[kLabelAltId], '\0');
    if (!altloc) {
      return std::unexpected(MmcifAtomSiteError(
          MmcifAtomSiteError::AtomScalar{AtomSiteScalarError(AtomSiteScalarError::CifCharacter{std::move(altloc.error())})}));
    }
    if (*altloc != '\0') atom.altloc = static_cast<std::uint8_t>(*altloc);
    if (table.set(kFormalCharge)) {
      auto charge = cif_value_as_int(table[kFormalCharge]);
      if (!charge) {
        return std::unexpected(MmcifAtomSiteError(
            MmcifAtomSiteError::AtomScalar{AtomSiteScalarError(AtomSiteScalarError::CifInteger{std::move(charge.error())})}));
      }
      // Keeps the low byte as a signed number: -1 is 0xFF and comes back as -1, while 300 would
      // become 44.
      atom.formal_charge = static_cast<std::int8_t>(static_cast<std::uint8_t>(*charge & 0xFF));
    }
    const std::string_view symbol = unquote_cif_value(table[kTypeSymbol]);
    // The first two bytes of the unquoted symbol are passed, with 0 for a byte that is not there.
    const PdbElement element = element_from_symbol_field(symbol.empty() ? 0 : static_cast<std::uint8_t>(symbol[0]),
                                                         symbol.size() < 2 ? 0 : static_cast<std::uint8_t>(symbol[1]));
    atom.element = element.atomic_number;
    // Deuterium has the atomic number of hydrogen, so the mass number is what keeps the two apart.
    if (element.deuterium) atom.isotope_mass_number = 2;
    const std::string_view id_text = table[kId];
    auto serial = read_serial_text(id_text);
    if (!serial) return std::unexpected(std::move(serial.error()));
    atom.serial = *serial;
    // Depends on the caller's flag and not on a look at the column, which
    // `has_deuterium_fraction_column` can answer beforehand.
    if (has_d_fraction) atom.d_fraction = static_cast<float>(cif_value_as_number(table[kDeuteriumFraction], 0.0));
    if (table.set(kCalcFlag)) atom.calc_flag = calc_flag_of(table[kCalcFlag]);
    if (table.set(kTlsGroupId)) {
      auto tls = read_tls_text(table[kTlsGroupId]);
      if (!tls) return std::unexpected(std::move(tls.error()));
      atom.tls_group_id = *tls;
    }
    // With NaN as the fallback, the one finiteness test below catches unreadable and infinite
    // coordinates alike.
    atom.position = {cif_value_as_number(table[kCartnX], nan), cif_value_as_number(table[kCartnY], nan),
                     cif_value_as_number(table[kCartnZ], nan)};
    // A position that reads as no number would become a NaN conformer that
    // no writer can put back into a file.
    for (std::size_t axis = 0; axis < 3; ++axis) {
      if (std::isfinite(atom.position[axis])) continue;
      static constexpr std::string_view kFields[] = {"Cartn_x", "Cartn_y", "Cartn_z"};
      // Reports the first bad axis only, with the row counted from 0, the atom's id and the raw
      // cell.
      return std::unexpected(MmcifAtomSiteError(MmcifAtomSiteError::NonFiniteCoordinate{
          row, std::string(id_text), kFields[axis], std::string(table[kCartnX + axis])}));
    }
    // Null cells leave occupancy and B factor at the defaults of `StagedAtom`.
    if (table.set(kOccupancy)) atom.occupancy = static_cast<float>(cif_value_as_number(table[kOccupancy], nan));
    if (table.set(kBIso)) atom.b_iso = static_cast<float>(cif_value_as_number(table[kBIso], nan));
    atom.id_text = id_text;
  }
  return sites;
}

}  // namespace tarvex::bio
