/*
 * Each staged model is run through the whole table with a cursor of its own, and a row is resolved
 * in steps: entity, accession, subchain span, then residue. The cursor keeps what the last row
 * resolved, so rows in residue order seldom need a search. Entities are shared between the models,
 * while spans and residue positions belong to one model. Results are written in place, so an error
 * leaves the changes of earlier rows standing.
 */
#include "bio/mmcif_read/sifts.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace tarvex::bio {
namespace {

using errors::MmcifSiftsError;

// The values are places in the tag list of `read_sifts_unp`, so the two must keep the same order.
enum SiftsColumn : std::size_t {
  kSiftsEntity,
  kSiftsAsym,
  kSiftsOrdinal,
  kSiftsSeq,
  kSiftsObserved,
  kSiftsUnpRes,
  kSiftsUnpNum,
  kSiftsUnpAcc,
};

// The lowest 32-bit integer stands for a missing label number, which lets callers compare plain
// integers.
std::int32_t sifts_label_number(const StagedResidue& residue) {
  return residue.label_seq_id.value_or(std::numeric_limits<std::int32_t>::min());
}

// The residues [first, end) of one chain that share a subchain.
struct SiftsSpan {
  std::size_t chain = 0;
  std::size_t first = 0;
  std::size_t end = 0;
};

// What the previous row of one model resolved.
struct SiftsCursor {
  // This is an index into the entities, not a pointer.
  std::optional<std::size_t> entity;
  std::string accession;
  // Meaningful only while `has_accession` is true.
  std::uint8_t accession_index = 0;
  bool has_accession = false;
  std::optional<SiftsSpan> span;
  // The search for the next row starts here; after a run that closes the span, this equals the
  // span's `end`.
  std::size_t residue = 0;
};

// Only the first unbroken run is taken: with subchains A, A, B, A the span for A is [0, 2). A span
// found is never empty.
std::optional<SiftsSpan> sifts_find_span(const StagedModel& model, std::string_view subchain) {
  for (std::size_t c = 0; c < model.chains.size(); ++c) {
    const auto& residues = model.chains[c].residues;
    for (std::size_t r = 0; r < residues.size(); ++r) {
      if (residues[r].subchain_id != subchain) continue;
      std::size_t end = r + 1;
      while (end < residues.size() && residues[end].subchain_id == subchain) ++end;
      return SiftsSpan{c, r, end};
    }
  }
  return std::nullopt;
}

std::expected<void, MmcifSiftsError> sifts_apply_row(const CifTable& table, std::size_t row,
                                                     std::vector<StagedEntity>& entities, StagedModel& model,
                                                     SiftsCursor& cursor) {
  const auto raw = [&](std::size_t column) { return cif_cell_value(table, row, column).value_or(std::string_view{}); };
  const std::string_view observed = raw(kSiftsObserved);
  // Rows that map nothing are left here with success, before any lookup, so they may name unknown
  // entities or subchains.
  if (raw(kSiftsOrdinal) != "1" || observed.empty() || observed[0] != 'y' || is_cif_null_marker(raw(kSiftsUnpAcc)) ||
      is_cif_null_marker(raw(kSiftsUnpNum))) {
    return {};
  }
  const std::string_view entity_id = raw(kSiftsEntity);
  if (!cursor.entity || entities[*cursor.entity].id != entity_id) {
    std::optional<std::size_t> found;
    for (std::size_t e = 0; e < entities.size() && !found; ++e) {
      if (entities[e].id == entity_id) found = e;
    }
    if (!found) return std::unexpected(MmcifSiftsError(MmcifSiftsError::EntityNotFound{std::string(entity_id)}));
    // An accession index counts within one entity, so a change of entity makes the remembered one
    // useless even if the accession text is the same.
    if (found != cursor.entity) cursor.has_accession = false;
    cursor.entity = found;
  }
  StagedEntity& entity = entities[*cursor.entity];
  const std::string_view accession = unquote_cif_value(raw(kSiftsUnpAcc));
  if (!cursor.has_accession || cursor.accession != accession) {
    // The list may already hold the accession from an earlier model, which then yields the same
    // index again.
    std::size_t index = 0;
    while (index < entity.sifts_unp_accessions.size() && entity.sifts_unp_accessions[index] != accession) ++index;
    if (index == entity.sifts_unp_accessions.size()) {
      // Testing before the append keeps the index within 8 bits: the 256th accession gets index
      // 255, and the 257th is refused.
      if (index >= 256) return std::unexpected(MmcifSiftsError(MmcifSiftsError::TooManyAccessions{entity.id}));
      entity.sifts_unp_accessions.emplace_back(accession);
    }
    cursor.accession = std::string(accession);
    cursor.accession_index = static_cast<std::uint8_t>(index);
    cursor.has_accession = true;
  }
  const std::string_view subchain = raw(kSiftsAsym);
  if (!cursor.span || model.chains[cursor.span->chain].residues[cursor.span->first].subchain_id != subchain) {
    cursor.span = sifts_find_span(model, subchain);
    if (!cursor.span) return std::unexpected(MmcifSiftsError(MmcifSiftsError::SubchainNotFound{std::string(subchain)}));
    cursor.residue = cursor.span->first;
  }
  auto number = cif_value_as_int(raw(kSiftsSeq));
  if (!number) return std::unexpected(MmcifSiftsError(MmcifSiftsError::Cif{std::move(number.error())}));
  auto& residues = model.chains[cursor.span->chain].residues;
  // The previous row may have ended at the span's `end`; going back to `first` keeps the index
  // inside the span.
  if (cursor.residue >= cursor.span->end) cursor.residue = cursor.span->first;
  std::size_t target = cursor.residue;
  // With label numbers 5, 6, 6, 7, a row for 5 leaves the cursor at 1, and a row for 6 then
  // matches at once, fills 1 and 2 and leaves it at 3. A row out of order fails this test and is
  // searched for from the start of the span.
  if (sifts_label_number(residues[target]) != *number) {
    target = cursor.span->first;
    while (target < cursor.span->end && sifts_label_number(residues[target]) != *number) ++target;
    if (target == cursor.span->end) {
      return std::unexpected(MmcifSiftsError(MmcifSiftsError::SequenceNotFound{std::string(raw(kSiftsSeq))}));
    }
  }
  auto code = cif_value_as_char(raw(kSiftsUnpRes), '\0');
  if (!code) return std::unexpected(MmcifSiftsError(MmcifSiftsError::Cif{std::move(code.error())}));
  auto unp_number = cif_value_as_int(raw(kSiftsUnpNum));
  if (!unp_number) return std::unexpected(MmcifSiftsError(MmcifSiftsError::Cif{std::move(unp_number.error())}));
  // The range is checked before the cast to 16 bits, which would turn 65536 into 0.
  if (*unp_number < 0 || *unp_number > 65535) {
    return std::unexpected(MmcifSiftsError(MmcifSiftsError::NumberOutsideU16{std::string(raw(kSiftsUnpNum))}));
  }
  BioSiftsUnpResidue mapped;
  // A null residue code leaves the code unset, but the number and accession are still stored.
  if (*code != '\0') mapped.residue = static_cast<std::uint8_t>(*code);
  mapped.accession_index = cursor.accession_index;
  mapped.number = static_cast<std::uint16_t>(*unp_number);
  std::size_t r = target;
  for (; r < cursor.span->end && sifts_label_number(residues[r]) == *number; ++r) residues[r].sifts_unp = mapped;
  cursor.residue = r;
  return {};
}

}  // namespace

std::expected<void, MmcifSiftsError> read_sifts_unp(const CifBlock& block, std::vector<StagedEntity>& entities,
                                                    std::vector<StagedModel>& models) {
  auto table = find_cif_table(block, "_pdbx_sifts_xref_db.",
                              {"entity_id", "asym_id", "seq_id_ordinal", "seq_id", "observed", "unp_res", "unp_num",
                               "unp_acc"});
  if (!table) return std::unexpected(MmcifSiftsError(MmcifSiftsError::Cif{std::move(table.error())}));
  for (StagedModel& model : models) {
    // The cursor starts afresh for each model because its span indexes that model's chains and
    // residues.
    SiftsCursor cursor;
    for (std::size_t row = 0; row < table->row_count(); ++row) {
      if (auto applied = sifts_apply_row(*table, row, entities, model, cursor); !applied) {
        return std::unexpected(std::move(applied.error()));
      }
    }
  }
  return {};
}

}  // namespace tarvex::bio
