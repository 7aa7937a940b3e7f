/*
 * Turns each `_struct_conn` row into a `BioConnection`: names and kind first, then symmetry and
 * distance, then the two partners. A partner is addressed by author chain and number when the
 * table has those columns, and otherwise by label identifiers that are looked up among the
 * residues of the first staged model. The atom sites must therefore be staged before a table with
 * only label columns is read. The first error in a row ends the whole read and no connections are
 * returned.
 */
#include "bio/mmcif_read/connections.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace tarvex::bio {
namespace {

using errors::MmcifLabelAddressError;
using errors::MmcifStructConnError;

// Column positions of the `_struct_conn` table; a partner's column is the
// position plus 0 for partner 1 and 1 for partner 2.
enum ConnColumn : std::size_t {
  kConnId = 0,
  kConnType = 1,
  // From here to `kConnSymmetry` each name covers two neighbouring positions, hence the steps of
  // two. Partner 2's atom name is `kConnAtomId` + 1 = 9, which is "ptnr2_label_atom_id" in the tag
  // list of `read_connections`.
  kConnAuthAsym = 2,
  kConnLabelAsym = 4,
  kConnCompId = 6,
  kConnAtomId = 8,
  kConnAltId = 10,
  kConnAuthSeq = 12,
  kConnLabelSeq = 14,
  kConnInsCode = 16,
  kConnSymmetry = 18,
  kConnDistance = 20,
  kConnLinkId = 21,
};

bool conn_found(const CifTable& table, std::size_t position) {
  return position < table.positions.size() && table.positions[position].found;
}

// An absent value and an empty one both come back as an empty string, so callers that must tell
// them apart use `conn_raw`.
std::string_view conn_text(const CifTable& table, std::size_t row, std::size_t position) {
  return cif_cell_text(table, row, position).value_or(std::string_view{});
}

// The raw cell of a present column, or nothing.
std::optional<std::string_view> conn_raw(const CifTable& table, std::size_t row, std::size_t position) {
  if (!conn_found(table, position)) return std::nullopt;
  return cif_cell_value(table, row, position);
}

// The comparison is exact and case-sensitive: "covale" is known, while "COVALE" or "covale_base"
// gives `Unknown`.
BioConnectionKind conn_kind(std::string_view type) {
  if (type == "covale") return BioConnectionKind::Covale;
  if (type == "disulf") return BioConnectionKind::Disulf;
  if (type == "hydrog") return BioConnectionKind::Hydrog;
  if (type == "metalc") return BioConnectionKind::MetalC;
  return BioConnectionKind::Unknown;
}

// Leading blanks skipped, then the decimal digits up to the first other
// byte (none gives 0, a sign stops at once); nothing past 2^31 - 1.
std::optional<std::int32_t> conn_leading_decimal(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  // The limit is tested after each digit, so the 64-bit value never gets beyond about ten times
  // the 32-bit maximum and cannot overflow. "2_655" gives 2.
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Whether the first underscore stands three bytes before the end ("1_555").
bool conn_symmetry_form(std::string_view text) {
  const auto underscore = text.find('_');
  // In "12_555" the underscore is at 2 and 2 + 4 is the size, 6. A match also guarantees three
  // bytes after the underscore, which `conn_symmetry` reads by counting back from the end.
  return underscore != std::string_view::npos && underscore + 4 == text.size();
}

// Fills `asu` and, for two well-formed codes that differ, `reported_sym`: the operator number
// followed by three cell shifts.
std::expected<void, MmcifStructConnError> conn_symmetry(const CifTable& table, std::size_t row,
                                                        BioConnection& connection) {
  const auto raw1 = conn_raw(table, row, kConnSymmetry);
  const auto raw2 = conn_raw(table, row, kConnSymmetry + 1);
  connection.asu = BioAsu::Any;
  // A missing or null code on either side says nothing about the other, so the answer stays `Any`.
  if (!raw1 || !raw2 || is_cif_null_marker(*raw1) || is_cif_null_marker(*raw2)) return {};
  const std::string_view first = unquote_cif_value(*raw1);
  const std::string_view second = unquote_cif_value(*raw2);
  // Equality is judged on the unquoted text before its form is looked at, so two identical codes
  // of any shape count as `Same`.
  if (first == second) {
    connection.asu = BioAsu::Same;
    return {};
  }
  connection.asu = BioAsu::Different;
  // A code of another form still counts as `Different`; only the operator and shifts are left at
  // their defaults.
  if (!conn_symmetry_form(first) || !conn_symmetry_form(second)) return {};
  // 99 stays when partner 1 is not under operator 1. "11_555" does not begin with "1_", so it
  // keeps 99 too.
  std::int32_t op = 99;
  if (first.starts_with("1_")) {
    const auto number = conn_leading_decimal(second);
    if (!number) {
      return std::unexpected(
          MmcifStructConnError(MmcifStructConnError::SymmetryOperatorOutsideSourceDefinedRange{std::string(second)}));
    }
    // `reported_sym` holds 16-bit values, so a number that fits 32 bits may still be too large for
    // it.
    if (*number > 32767) {
      return std::unexpected(MmcifStructConnError(MmcifStructConnError::SymmetryOperatorNotRepresentable{*number}));
    }
    op = *number;
  }
  connection.reported_sym[0] = static_cast<std::int16_t>(op);
  for (std::size_t k = 0; k < 3; ++k) {
    const auto a = static_cast<signed char>(first[first.size() - 3 + k]);
    const auto b = static_cast<signed char>(second[second.size() - 3 + k]);
    // Subtracting the character codes gives the shift directly: "1_555" against "2_654" stores 2,
    // 1, 0, -1. Even for bytes that are not digits, the difference fits 16 bits.
    connection.reported_sym[k + 1] = static_cast<std::int16_t>(b - a);
  }
  return {};
}

// The chain and author number of the residue that label subchain
// `subchain` and label number `number` name in the first model.
std::expected<void, MmcifStructConnError> conn_resolve_label(const StagedModel& model, std::string_view subchain,
                                                             std::optional<std::int32_t> number,
                                                             AtomAddress& partner) {
  // The last chain that contains the subchain without a matching residue. It supplies the chain
  // name if no later chain matches either.
  const StagedChain* remembered = nullptr;
  for (const StagedChain& chain : model.chains) {
    std::size_t r = 0;
    while (r < chain.residues.size() && chain.residues[r].subchain_id != subchain) ++r;
    if (r == chain.residues.size()) continue;
    // Only the first unbroken run of the subchain in each chain is searched.
    for (; r < chain.residues.size() && chain.residues[r].subchain_id == subchain; ++r) {
      // Optionals are compared here, so an absent number matches the first residue of the run that
      // has no label number.
      if (chain.residues[r].label_seq_id != number) continue;
      const auto name = pack_ascii4(chain.name);
      if (!name) {
        return std::unexpected(MmcifStructConnError(MmcifStructConnError::LabelAddress{
            MmcifLabelAddressError(MmcifLabelAddressError::ChainNameNotRepresentable{chain.name})}));
      }
      partner.chain_name = *name;
      // Number and insertion code come from the author address of the residue found. Its name is
      // not copied; `conn_partner` takes that from the connection row.
      partner.residue.sequence_number = chain.residues[r].address.sequence_number;
      partner.residue.insertion_code = chain.residues[r].address.insertion_code;
      return {};
    }
    remembered = &chain;
  }
  // Finding no residue is not an error. The partner then gets at most a chain name, and if no
  // chain contains the subchain it is left untouched.
  if (remembered != nullptr) {
    const auto name = pack_ascii4(remembered->name);
    if (!name) {
      return std::unexpected(MmcifStructConnError(MmcifStructConnError::LabelAddress{
          MmcifLabelAddressError(MmcifLabelAddressError::ChainNameNotRepresentable{remembered->name})}));
    }
    partner.chain_name = *name;
  }
  return {};
}

// `p` is 0 or 1 and is added to the column positions; errors report the partner as 1 or 2.
std::expected<AtomAddress, MmcifStructConnError> conn_partner(const CifTable& table, std::size_t row,
                                                              std::size_t p, const std::vector<StagedModel>& models) {
  const std::uint64_t number = p + 1;
  AtomAddress partner;
  // The choice rests on which columns the table has, not on what the cells hold, so an empty
  // author cell does not fall back to the label identifiers.
  if (conn_found(table, kConnAuthAsym + p) && conn_found(table, kConnAuthSeq + p)) {
    const std::string_view chain = conn_text(table, row, kConnAuthAsym + p);
    const auto name = pack_ascii4(chain);
    if (!name) {
      return std::unexpected(
          MmcifStructConnError(MmcifStructConnError::ChainNameNotRepresentable{number, std::string(chain)}));
    }
    partner.chain_name = *name;
    // Empty means the table has no insertion code column; a column with a missing cell passes an
    // empty string instead.
    std::optional<std::string_view> code;
    if (conn_found(table, kConnInsCode + p)) code = cif_cell_value(table, row, kConnInsCode + p).value_or(std::string_view{});
    auto id = make_cif_seq_id(std::string(conn_text(table, row, kConnAuthSeq + p)), code);
    if (!id) return std::unexpected(MmcifStructConnError(MmcifStructConnError::SequenceId{std::move(id.error())}));
    // An identifier without a number leaves the sequence number at its default, and a blank or NUL
    // insertion code likewise counts as none.
    if (id->seq_num != CifSeqId::kNoSeqNum) partner.residue.sequence_number = id->seq_num;
    if (id->has_insertion_code && id->insertion_code != ' ' && id->insertion_code != '\0') {
      partner.residue.insertion_code = static_cast<std::uint8_t>(id->insertion_code);
    }
  } else if (conn_found(table, kConnLabelAsym + p) && conn_found(table, kConnLabelSeq + p)) {
    if (models.empty()) return std::unexpected(MmcifStructConnError(MmcifStructConnError::NoStructuralModels{}));
    const std::string_view subchain = conn_text(table, row, kConnLabelAsym + p);
    std::optional<std::int32_t> label_number;
    // A missing cell is treated like "?", so the lookup runs without a number. Any other text must
    // be an integer or the read fails.
    const std::string_view raw = cif_cell_value(table, row, kConnLabelSeq + p).value_or("?");
    if (!is_cif_null_marker(raw)) {
      auto read = cif_value_as_int(raw);
      if (!read) {
        return std::unexpected(MmcifStructConnError(MmcifStructConnError::LabelAddress{
            MmcifLabelAddressError(MmcifLabelAddressError::LabelSequenceId{std::move(read.error())})}));
      }
      label_number = *read;
    }
    if (auto resolved = conn_resolve_label(models.front(), subchain, label_number, partner); !resolved) {
      return std::unexpected(std::move(resolved.error()));
    }
  } else {
    return std::unexpected(MmcifStructConnError(MmcifStructConnError::MissingAddressIdentifiers{number}));
  }
  const std::string_view residue = conn_text(table, row, kConnCompId + p);
  const auto residue_name = pack_ascii4(residue);
  if (!residue_name) {
    return std::unexpected(
        MmcifStructConnError(MmcifStructConnError::ResidueNameNotRepresentable{number, std::string(residue)}));
  }
  partner.residue.name = *residue_name;
  partner.logical_atom_name = std::string(conn_text(table, row, kConnAtomId + p));
  // Null markers leave the alternate location at its default, so "." is not taken for a location
  // named by a dot.
  if (const auto alt = conn_raw(table, row, kConnAltId + p); alt && !is_cif_null_marker(*alt)) {
    auto read = cif_value_as_char(*alt, '\0');
    if (!read) return std::unexpected(MmcifStructConnError(MmcifStructConnError::Cif{std::move(read.error())}));
    partner.altloc = static_cast<std::uint8_t>(*read);
  }
  return partner;
}

}  // namespace

std::expected<std::vector<BioConnection>, MmcifStructConnError> read_connections(
    const CifBlock& block, const std::vector<StagedModel>& models) {
  // The order of these tags must match `ConnColumn`, since cells are fetched by position alone. A
  // leading '?' marks a column the table may lack; the component and atom names are required.
  auto table = find_cif_table(
      block, "_struct_conn.",
      {"id", "conn_type_id", "?ptnr1_auth_asym_id", "?ptnr2_auth_asym_id", "?ptnr1_label_asym_id",
       "?ptnr2_label_asym_id", "ptnr1_label_comp_id", "ptnr2_label_comp_id", "ptnr1_label_atom_id",
       "ptnr2_label_atom_id", "?pdbx_ptnr1_label_alt_id", "?pdbx_ptnr2_label_alt_id", "?ptnr1_auth_seq_id",
       "?ptnr2_auth_seq_id", "?ptnr1_label_seq_id", "?ptnr2_label_seq_id", "?pdbx_ptnr1_PDB_ins_code",
       "?pdbx_ptnr2_PDB_ins_code", "?ptnr1_symmetry", "?ptnr2_symmetry", "?pdbx_dist_value", "?ccp4_link_id"});
  if (!table) return std::unexpected(MmcifStructConnError(MmcifStructConnError::Cif{std::move(table.error())}));
  std::vector<BioConnection> connections;
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    BioConnection connection;
    connection.name = std::string(conn_text(*table, row, kConnId));
    if (const auto link = conn_raw(*table, row, kConnLinkId); link && !is_cif_null_marker(*link)) {
      connection.link_id = std::string(unquote_cif_value(*link));
    }
    connection.kind = conn_kind(conn_text(*table, row, kConnType));
    if (auto symmetry = conn_symmetry(*table, row, connection); !symmetry) return std::unexpected(std::move(symmetry.error()));
    if (const auto distance = conn_raw(*table, row, kConnDistance); distance && !is_cif_null_marker(*distance)) {
      // A null or absent distance leaves the field unset, whereas unreadable text is stored as
      // NaN.
      connection.reported_distance = cif_value_as_number(*distance, std::numeric_limits<double>::quiet_NaN());
    }
    // Partner 1 is read first, so when both partners are faulty its error is the one returned.
    for (std::size_t p = 0; p < 2; ++p) {
      auto partner = conn_partner(*table, row, p, models);
      if (!partner) return std::unexpected(std::move(partner.error()));
      (p == 0 ? connection.partner1 : connection.partner2) = std::move(*partner);
    }
    connections.push_back(std::move(connection));
  }
  return connections;
}

}  // namespace tarvex::bio
