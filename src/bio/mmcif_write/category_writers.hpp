// The category writers of the mmCIF writer and what they share: the call's
// context (structure, builder, parameters, the entry value every `entry_id`
// repeats) and the small value rules of the model's identifiers. Private to
// the writer.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/mmcif_write/cif_builder.hpp"
#include "bio/mmcif_write/mmcif_writer.hpp"
#include "bio/number_format.hpp"
#include "bio/structure.hpp"

namespace tarvex::bio::mmcif_write {

using WriteResult = std::expected<void, errors::BioMmcifWriteError>;
using CifRows = std::vector<std::vector<std::string>>;

struct WriteContext {
  const BioStructure& structure;
  CifBuilder& builder;
  const BioMmcifWriteParams& params;
  std::string entry;  // the finished value of the entry identifier
};

inline errors::BioMmcifWriteError structure_error(errors::BioStructureError error) {
  return errors::BioMmcifWriteError::Structure{std::move(error)};
}
inline errors::BioMmcifWriteError cif_error(errors::CifReadError error) {
  return errors::BioMmcifWriteError::Cif{std::move(error)};
}
inline WriteResult write_rows(CifBuilder& builder, std::string_view category, const std::vector<std::string_view>& tags,
                              const CifRows& rows) {
  if (auto written = builder.write_loop(category, tags, rows); !written) return std::unexpected(cif_error(written.error()));
  return {};
}

// A span checked against its table's length.
inline std::expected<BioRowSpan, errors::BioMmcifWriteError> checked_span(const BioRowSpan& span, std::size_t table) {
  if (span.end() > table) {
    return std::unexpected(structure_error(errors::BioStructureError::RowSpanOutOfBounds{span.start, span.len, table}));
  }
  return span;
}

// A text the layout writes as stored: unchanged when it is a bare token,
// quoted when it needs it, "?" when empty (so the row keeps its width).
inline std::string stored_text_value(std::string_view text) { return cif_text_or_unknown(text); }

inline std::string optional_decimal(std::optional<std::int32_t> value, std::string_view missing = "?") {
  return value ? cif_decimal(*value) : std::string(missing);
}
// A count where -1 stands for none.
inline std::string count_or(std::int32_t count, std::string_view missing = "?") {
  return count == -1 ? std::string(missing) : cif_decimal(count);
}

inline std::optional<std::int32_t> author_number(const BioResidueRow& residue) {
  if (!residue.source.seq_id || !residue.source.seq_id->has_number()) return std::nullopt;
  return residue.source.seq_id->seq_num;
}
inline std::optional<std::uint8_t> author_insertion_code(const BioResidueRow& residue) {
  if (!residue.source.seq_id) return std::nullopt;
  return residue.source.seq_id->ins_code;
}
inline std::string_view subchain_text(const BioResidueRow& residue) {
  return residue.source.subchain_id ? std::string_view(*residue.source.subchain_id) : std::string_view{};
}
inline std::string_view author_chain_text(const BioChainRow& chain) {
  return chain.source.auth_chain_id ? chain.source.auth_chain_id->text() : std::string_view{};
}
inline bool transform_is_identity(const BioTransform& t) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (t.matrix[i][j] != (i == j ? 1.0 : 0.0)) return false;
    }
    if (t.translation[i] != 0.0) return false;
  }
  return true;
}

// Header, cell, entity and reference categories, then the experiment,
// refinement and title categories; gives the entry value.
std::expected<std::string, errors::BioMmcifWriteError> write_header_categories(const BioStructure& structure,
                                                                               CifBuilder& builder,
                                                                               const BioMmcifWriteParams& params);
WriteResult write_experiment_categories(const WriteContext& context);
// The experimental methods: those of the experiment records, else those the
// header values list ("_exptl.method", "; " between two).
std::vector<std::string_view> experiment_methods(const BioStructure& structure);
// The refinement categories, and the structure's resolution where no
// refinement row would give it back.
WriteResult write_refinement_categories(const WriteContext& context);
void write_title_keywords(const std::map<std::string, std::string>& info, std::string_view entry, CifBuilder& builder);
// NCS operators, asymmetric units, ORIGX, helices and sheets.
WriteResult write_symmetry_categories(const WriteContext& context);
WriteResult write_annotation_categories(const WriteContext& context, bool origx_not_identity);
WriteResult write_assemblies(const WriteContext& context);
WriteResult write_connections(const WriteContext& context);
WriteResult write_cis_peptides(const WriteContext& context);
WriteResult write_modified_residues(const WriteContext& context);
void write_fractional_transform(const WriteContext& context, bool origx_not_identity);
WriteResult write_atom_types(const WriteContext& context);
WriteResult write_entity_poly_seq(const WriteContext& context);
WriteResult write_atom_sites(const WriteContext& context);
WriteResult write_tls_groups(const WriteContext& context);
WriteResult write_software(const WriteContext& context);

}  // namespace tarvex::bio::mmcif_write
