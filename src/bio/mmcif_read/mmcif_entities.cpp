/*
 * Stages the entities of an mmCIF block and then gives every staged residue its entity kind.
 * read_entities builds the whole entity list first, since the sequence, reference and subchain
 * passes that follow look entities up by id and append to them in place. Those passes skip rows
 * whose entity is not in the list, while a table, number or sequence id that cannot be read ends
 * the read with its error. assign_residue_entity_kinds relies on the subchain lists filled by the
 * last pass, so it has to run on the entities that read_entities returned.
 */
#include "bio/mmcif_read/mmcif_entities.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "bio/cif/cif_values.hpp"

namespace tarvex::bio {
namespace {

using errors::CifReadError;
using errors::MmcifEntityError;

// Column numbers here are places in the tag list given to entity_table_of, not places in the file.
// A tag written with a leading "?" may be absent, so its position has to be tested before a cell
// is read through it.
bool entity_column(const CifTable& table, std::size_t column) {
  return column < table.positions.size() && table.positions[column].found;
}

// An absent column and a cell that cannot be read both come back as an empty view, so callers
// cannot tell these cases from an empty text.
std::string_view entity_text(const CifTable& table, std::size_t row, std::size_t column) {
  if (!entity_column(table, column)) return {};
  return cif_cell_text(table, row, column).value_or(std::string_view{});
}

// Unlike entity_text this keeps the cell in the form that the null-marker test and the integer
// parser are given.
std::string_view entity_raw(const CifTable& table, std::size_t row, std::size_t column) {
  if (!entity_column(table, column)) return {};
  return cif_cell_value(table, row, column).value_or(std::string_view{});
}

MmcifEntityError entity_cif_failure(CifReadError error) { return MmcifEntityError(MmcifEntityError::Cif{std::move(error)}); }

std::expected<CifTable, MmcifEntityError> entity_table_of(const CifBlock& block, std::string_view prefix,
                                                   const std::vector<std::string_view>& tags) {
  auto table = find_cif_table(block, prefix, tags);
  if (!table) return std::unexpected(entity_cif_failure(std::move(table.error())));
  return std::move(*table);
}

// Nothing for a null cell, else the cell's 32-bit integer.
std::expected<std::optional<std::int32_t>, MmcifEntityError> optional_i32_cell(const CifTable& table, std::size_t row,
                                                                              std::size_t column) {
  const std::string_view cell = entity_raw(table, row, column);
  if (is_cif_null_marker(cell)) return std::optional<std::int32_t>{};
  auto value = cif_value_as_int(cell);
  if (!value) return std::unexpected(entity_cif_failure(std::move(value.error())));
  return std::optional<std::int32_t>{*value};
}

// A linear search in which the first of several equal ids wins. The pointer leads into the vector,
// so it holds only while no entity is added or removed.
StagedEntity* find_entity_by_id(std::vector<StagedEntity>& entities, std::string_view id) {
  for (StagedEntity& entity : entities) {
    if (entity.id == id) return &entity;
  }
  return nullptr;
}

// The match is exact and case-sensitive; other spellings, and an empty text from an absent type
// column, give Unknown.
EntityKind entity_kind_of(std::string_view type) {
  if (type == "polymer") return EntityKind::Polymer;
  if (type == "non-polymer") return EntityKind::NonPolymer;
  if (type == "branched") return EntityKind::Branched;
  if (type == "water") return EntityKind::Water;
  return EntityKind::Unknown;
}

PolymerKind polymer_kind_of(std::string_view type) {
  static constexpr std::pair<std::string_view, PolymerKind> kinds[] = {
      {"polypeptide(L)", PolymerKind::PeptideL},
      {"polypeptide(D)", PolymerKind::PeptideD},
      {"polydeoxyribonucleotide", PolymerKind::Dna},
      {"polyribonucleotide", PolymerKind::Rna},
      {"polydeoxyribonucleotide/polyribonucleotide hybrid", PolymerKind::DnaRnaHybrid},
      {"polysaccharide(D)", PolymerKind::SaccharideD},
      {"polysaccharide(L)", PolymerKind::SaccharideL},
      {"peptide nucleic acid", PolymerKind::Pna},
      {"cyclic-pseudo-peptide", PolymerKind::CyclicPseudoPeptide},
      {"other", PolymerKind::Other},
  };
  for (const auto& [name, kind] : kinds) {
    if (type == name) return kind;
  }
  return PolymerKind::Unknown;
}

// Builds each sequence by position, so rows of one entity must come in ascending order. Rows
// numbered 1 ALA, 2 SER, 2 GLY give the two elements "ALA" and "SER,GLY".
std::expected<void, MmcifEntityError> read_poly_sequences(const CifBlock& block, std::vector<StagedEntity>& entities) {
  auto seq = entity_table_of(block, "_entity_poly_seq.", {"entity_id", "num", "mon_id"});
  if (!seq) return std::unexpected(std::move(seq.error()));
  for (std::size_t row = 0; row < seq->row_count(); ++row) {
    StagedEntity* entity = find_entity_by_id(entities, entity_text(*seq, row, 0));
    if (!entity) continue;
    const std::string_view num = entity_raw(*seq, row, 1);
    if (is_cif_null_marker(num)) continue;
    auto number = cif_value_as_int(num);
    if (!number) return std::unexpected(entity_cif_failure(std::move(number.error())));
    // Widened to 64 bits before the subtraction, because the lowest 32-bit number minus one would
    // overflow.
    const std::int64_t position = std::int64_t{*number} - 1;
    const std::string_view monomer = entity_text(*seq, row, 2);
    const auto length = static_cast<std::int64_t>(entity->full_sequence.size());
    // A number one past the current end appends. With two elements held, number 3 gives position 2
    // and is added, number 2 gives position 1 and joins the existing element, and numbers 0 or 5
    // match neither branch and leave the sequence as it is.
    if (position == length) {
      entity->full_sequence.emplace_back(monomer);
    } else if (position >= 0 && position < length) {
      std::string& element = entity->full_sequence[static_cast<std::size_t>(position)];
      element += ",";
      element += monomer;
    }
  }
  return {};
}

// An absent number column gives a default id without parsing. An absent insertion-code column is
// passed on as no value, which keeps it apart from a cell that is present.
std::expected<PdbSeqId, MmcifEntityError> author_seq_id(const CifTable& table, std::size_t row, std::size_t number,
                                                        std::size_t code) {
  if (!entity_column(table, number)) return PdbSeqId{};
  std::optional<std::string_view> insertion;
  if (entity_column(table, code)) insertion = entity_raw(table, row, code);
  auto id = make_cif_seq_id(std::string(entity_text(table, row, number)), insertion);
  if (!id) return std::unexpected(MmcifEntityError(MmcifEntityError::SequenceId{std::move(id.error())}));
  PdbSeqId out;
  // The two id types mark a missing number with their own constants, so the marker is translated
  // rather than copied as if it were a residue number.
  out.seq_num = id->seq_num == CifSeqId::kNoSeqNum ? PdbSeqId::kNoNumber : id->seq_num;
  if (id->has_insertion_code) out.ins_code = static_cast<std::uint8_t>(id->insertion_code);
  return out;
}

// Each alignment row yields one reference on the entity that its `_struct_ref` row names. An
// alignment whose reference row cannot be found fails the read, but one whose entity is not listed
// is passed over.
std::expected<void, MmcifEntityError> read_references(const CifBlock& block, std::vector<StagedEntity>& entities) {
  auto refs = entity_table_of(block, "_struct_ref.",
                       {"id", "entity_id", "db_name", "db_code", "?pdbx_db_accession", "?pdbx_db_isoform"});
  if (!refs) return std::unexpected(std::move(refs.error()));
  auto seqs = entity_table_of(block, "_struct_ref_seq.",
                       {"ref_id", "seq_align_beg", "seq_align_end", "db_align_beg", "db_align_end",
                        "?pdbx_auth_seq_align_beg", "?pdbx_seq_align_beg_ins_code", "?pdbx_auth_seq_align_end",
                        "?pdbx_seq_align_end_ins_code"});
  if (!seqs) return std::unexpected(std::move(seqs.error()));
  std::set<std::string> seen;
  for (std::size_t row = 0; row < seqs->row_count(); ++row) {
    std::string key;
    // Only the first five columns, the reference id and the four alignment bounds, decide whether
    // a row is a repeat; rows that differ just in the author columns count as the same, and the
    // first is kept. The tab keeps neighbouring cells apart: without it "1","12" and "11","2"
    // would both read "112".
    for (std::size_t column = 0; column < 5; ++column) {
      if (column) key += '\t';
      key += entity_raw(*seqs, row, column);
    }
    if (!seen.insert(std::move(key)).second) continue;
    auto ref_row = find_cif_table_row(*refs, entity_text(*seqs, row, 0));
    if (!ref_row) return std::unexpected(entity_cif_failure(std::move(ref_row.error())));
    StagedEntity* entity = find_entity_by_id(entities, entity_text(*refs, *ref_row, 1));
    if (!entity) continue;
    BioEntityDbRef ref;
    ref.db_name = std::string(entity_text(*refs, *ref_row, 2));
    ref.id_code = std::string(entity_text(*refs, *ref_row, 3));
    auto begin = optional_i32_cell(*seqs, row, 1);
    if (!begin) return std::unexpected(std::move(begin.error()));
    auto end = optional_i32_cell(*seqs, row, 2);
    if (!end) return std::unexpected(std::move(end.error()));
    ref.label_seq_begin = *begin;
    ref.label_seq_end = *end;
    ref.accession_code = std::string(entity_text(*refs, *ref_row, 4));
    ref.isoform = std::string(entity_text(*refs, *ref_row, 5));
    auto db_begin = optional_i32_cell(*seqs, row, 3);
    if (!db_begin) return std::unexpected(std::move(db_begin.error()));
    auto db_end = optional_i32_cell(*seqs, row, 4);
    if (!db_end) return std::unexpected(std::move(db_end.error()));
    ref.db_begin.seq_num = db_begin->value_or(PdbSeqId::kNoNumber);
    ref.db_end.seq_num = db_end->value_or(PdbSeqId::kNoNumber);
    auto seq_begin = author_seq_id(*seqs, row, 5, 6);
    if (!seq_begin) return std::unexpected(std::move(seq_begin.error()));
    auto seq_end = author_seq_id(*seqs, row, 7, 8);
    if (!seq_end) return std::unexpected(std::move(seq_end.error()));
    ref.seq_begin = *seq_begin;
    ref.seq_end = *seq_end;
    entity->dbrefs.push_back(std::move(ref));
  }
  return {};
}

// When `_struct_asym` is present it is the sole source, even if none of its rows matches an
// entity. Otherwise the subchains are gathered from the residues of the first model alone.
std::expected<void, MmcifEntityError> read_subchains(const CifBlock& block, const std::vector<StagedModel>& models,
                                                     std::vector<StagedEntity>& entities) {
  auto asym = entity_table_of(block, "_struct_asym.", {"id", "entity_id"});
  if (!asym) return std::unexpected(std::move(asym.error()));
  if (asym->found()) {
    for (std::size_t row = 0; row < asym->row_count(); ++row) {
      if (StagedEntity* entity = find_entity_by_id(entities, entity_text(*asym, row, 1))) {
        entity->subchains.emplace_back(entity_text(*asym, row, 0));
      }
    }
    return {};
  }
  if (models.empty()) return {};
  for (const StagedChain& chain : models.front().chains) {
    for (std::size_t r = 0; r < chain.residues.size(); ++r) {
      const StagedResidue& residue = chain.residues[r];
      // Only the first residue of a run with one subchain id is looked at, so its entity id speaks
      // for the whole run.
      if (r > 0 && chain.residues[r - 1].subchain_id == residue.subchain_id) continue;
      StagedEntity* entity = find_entity_by_id(entities, residue.label_entity_id.value_or(std::string{}));
      if (!entity) continue;
      // The same subchain can return in a later run or another chain, so the list is checked
      // before adding.
      if (std::find(entity->subchains.begin(), entity->subchains.end(), residue.subchain_id) == entity->subchains.end()) {
        entity->subchains.push_back(residue.subchain_id);
      }
    }
  }
  return {};
}

// Case is folded for ASCII letters only, so "hoh" and "Hoh" match as well.
bool entity_water_name(std::string_view name) {
  if (name.size() != 3) return false;
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper == "HOH" || upper == "DOD" || upper == "WAT" || upper == "H2O";
}

}  // namespace

std::expected<std::vector<StagedEntity>, MmcifEntityError> read_entities(const CifBlock& block,
                                                                         const std::vector<StagedModel>& models) {
  auto poly = entity_table_of(block, "_entity_poly.", {"entity_id", "type"});
  if (!poly) return std::unexpected(std::move(poly.error()));
  auto entity_table = entity_table_of(block, "_entity.", {"id", "?type"});
  if (!entity_table) return std::unexpected(std::move(entity_table.error()));
  std::vector<StagedEntity> entities;
  for (std::size_t row = 0; row < entity_table->row_count(); ++row) {
    StagedEntity entity;
    entity.id = std::string(entity_text(*entity_table, row, 0));
    entity.kind = entity_kind_of(entity_text(*entity_table, row, 1));
    if (poly->found()) {
      // A failed lookup only means that the entity has no polymer row, so its error is dropped and
      // the kind stays as read.
      if (const auto hit = find_cif_table_row(*poly, entity.id)) {
        // A polymer row fills in a kind that is still Unknown but does not override a stated one;
        // the polymer kind is set in both cases.
        if (entity.kind == EntityKind::Unknown) entity.kind = EntityKind::Polymer;
        entity.polymer_kind = polymer_kind_of(entity_text(*poly, *hit, 1));
      }
    }
    entities.push_back(std::move(entity));
  }
  if (auto read = read_poly_sequences(block, entities); !read) return std::unexpected(std::move(read.error()));
  if (auto read = read_references(block, entities); !read) return std::unexpected(std::move(read.error()));
  if (auto read = read_subchains(block, models, entities); !read) return std::unexpected(std::move(read.error()));
  return entities;
}

// Works on runs of neighbouring residues with equal subchain ids, so the entity search happens
// once per run. The first entity that lists the subchain decides.
void assign_residue_entity_kinds(std::vector<StagedModel>& models, const std::vector<StagedEntity>& entities) {
  for (StagedModel& model : models) {
    for (StagedChain& chain : model.chains) {
      std::size_t start = 0;
      while (start < chain.residues.size()) {
        const std::string& subchain = chain.residues[start].subchain_id;
        std::size_t end = start + 1;
        while (end < chain.residues.size() && chain.residues[end].subchain_id == subchain) ++end;
        std::optional<EntityKind> listed;
        // Residues without a subchain id are never matched against the entities and go straight to
        // the name test.
        if (!subchain.empty()) {
          for (const StagedEntity& entity : entities) {
            if (std::find(entity.subchains.begin(), entity.subchains.end(), subchain) != entity.subchains.end()) {
              listed = entity.kind;
              break;
            }
          }
        }
        for (std::size_t r = start; r < end; ++r) {
          StagedResidue& residue = chain.residues[r];
          // A listed kind applies to the whole run, even when it is Unknown. The name is consulted
          // only when no entity lists the subchain, and then residue by residue, so one unlisted
          // run holding HOH and SO4 gets Water for the first and Unknown for the second.
          residue.entity_kind =
              listed.value_or(entity_water_name(residue.address.name.text()) ? EntityKind::Water : EntityKind::Unknown);
        }
        start = end;
      }
    }
  }
}

}  // namespace tarvex::bio
