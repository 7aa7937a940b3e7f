#include "ops/molfile_op.hpp"

#include <utility>

#include "molfile/sdf.hpp"

namespace tarvex::ops {

std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_record(
    molfile::ParsedSdfRecord record) {
  auto* molecule = std::get_if<molfile::MolGraph>(&record.graph);
  if (molecule == nullptr) return std::unexpected(errors::MolfileReadError::QueryRecord{});
  std::optional<ValenceCache> cache;
  std::optional<core::RingInfo> rings;
  if (record.ring_state) {
    ValenceCache values;
    const core::ValenceRows& rows = record.ring_state->valences;
    values.explicit_valence.reserve(rows.explicit_valence.size());
    values.implicit_hydrogens.reserve(rows.implicit_hydrogens.size());
    for (std::int32_t v : rows.explicit_valence) {
      values.explicit_valence.push_back(static_cast<std::uint32_t>(v));
    }
    for (std::int32_t v : rows.implicit_hydrogens) {
      values.implicit_hydrogens.push_back(static_cast<std::uint32_t>(v));
    }
    cache = std::move(values);
    rings = std::move(record.ring_state->ring_info);
  }
  return assemble_molecule_with_rings(std::move(molecule->topology), std::move(molecule->coordinates),
                                      std::move(record.properties), std::move(cache),
                                      std::move(rings));
}

std::expected<Molecule, errors::MolfileReadError> molecule_from_sdf_text(
    std::string_view text, const molfile::SdfParseOptions& options) {
  auto record = molfile::parse_sdf_record(text, options);
  if (!record) return std::unexpected(std::move(record.error()));
  return molecule_from_sdf_record(std::move(*record));
}

}  // namespace tarvex::ops
