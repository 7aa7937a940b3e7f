#include "ops/smiles_op.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "core/hydrogens/hydrogens.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/error_type_impl.hpp"
#include "smiles/parse_finish.hpp"
#include "smiles/parse_stereo.hpp"
#include "smiles/read_facts.hpp"
#include "smiles/smiles_reader.hpp"
#include "ops/read_assembly.hpp"

namespace tarvex::ops {

TARVEX_DEFINE_ERROR_TYPE(SmilesMoleculeError);

namespace {

// The removal rules of construction from SMILES: the class defaults, except
// that remaining atoms take over the removed hydrogens as explicit counts.
core::RemoveHsParams construction_removal_params(bool sanitize) {
  core::RemoveHsParams params;
  params.update_explicit_count = true;
  params.sanitize = sanitize;
  return params;
}

SmilesMoleculeError property_failure(model::PropertyStoreError error) {
  return SmilesMoleculeError::Construction{
      OperationError(OperationError::InvalidProperty{std::move(error)})};
}

// The coordinate source of stereo completion: the first 2D conformer, else
// the first 3D one. Both kinds without a source order is refused.
std::expected<std::optional<std::uint64_t>, SmilesMoleculeError> stereo_source(
    const model::CoordinateBlock& coordinates) {
  if (!coordinates.conformers_2d.empty() && !coordinates.conformers_3d.empty() &&
      !coordinates.source_conformer_order) {
    return std::unexpected(SmilesMoleculeError::Stereo{smiles::DetachedPreparationError(
        smiles::DetachedPreparationError::Coordinates{model::CoordinateBlockError(
            model::CoordinateBlockError::MissingSourceConformerOrder{})})});
  }
  if (!coordinates.conformers_2d.empty()) return coordinates.conformers_2d.front().id;
  if (!coordinates.conformers_3d.empty()) return coordinates.conformers_3d.front().id;
  return std::nullopt;
}

}  // namespace

std::expected<std::shared_ptr<const MoleculeBlocks>, SmilesMoleculeError>
molecule_blocks_from_smiles(std::string_view smiles, const smiles::SmilesParseParams& params) {
  smiles::ReadFacts facts;
  auto parsed = smiles::parse_smiles(smiles, params, false, facts);
  if (!parsed) return std::unexpected(SmilesMoleculeError::Parse{std::move(parsed.error())});
  // Worked on where the reader left it: every later step edits it in place.
  smiles::ParsedGraphCarrier& carrier = *parsed;

  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> rings;
  bool sanitized = false;
  bool hydrogens_removed = false;
  if (params.remove_hs) {
    // The carrier's topology, coordinates and properties become the result
    // (or are dropped with the error), so the removal works on them in place.
    // The atom and bond mapping of the removal is not read here.
    auto removed = core::remove_hydrogens_in_place(
        carrier.topology, carrier.coordinates, carrier.properties,
        construction_removal_params(params.sanitize), nullptr,
        core::RemovalFacts{.valences_cannot_fail = facts.lenient_valences_cannot_fail,
                           .computed_props_cleared = facts.rows_without_properties,
                           .identity_mapping_unread = true});
    if (!removed) return std::unexpected(SmilesMoleculeError::Hydrogen{std::move(removed.error())});
    valences = std::move(removed->valences);
    if (removed->ring_info) {
      // The removal made this record for this call alone (as a mutable
      // object): take it over instead of copying every row.
      if (removed->ring_info.use_count() == 1) {
        rings = std::move(const_cast<core::RingInfo&>(*removed->ring_info));
      } else {
        rings = *removed->ring_info;
      }
    }
    sanitized = params.sanitize;
    hydrogens_removed = true;
  } else if (params.sanitize) {
    auto result = smiles::sanitize_parsed(carrier);
    if (!result) {
      if (auto* failed = std::get_if<errors::SanitizeError>(&result.error())) {
        return std::unexpected(SmilesMoleculeError::Sanitize{std::move(*failed)});
      }
      return std::unexpected(
          property_failure(std::get<model::PropertyStoreError>(std::move(result.error()))));
    }
    rings = std::move(result->rings);
    valences = std::move(result->valences);
    sanitized = true;
  }

  auto source = stereo_source(carrier.coordinates);
  if (!source) return std::unexpected(std::move(source.error()));
  auto completed = smiles::finalize_parsed_stereo_in_place(carrier, sanitized, hydrogens_removed,
                                                           valences, rings, *source);
  if (!completed) return std::unexpected(SmilesMoleculeError::Stereo{std::move(completed.error())});

  return assemble_read_blocks(std::move(carrier.topology), std::move(carrier.coordinates),
                              std::move(carrier.properties), valences ? &*valences : nullptr,
                              rings ? &*rings : nullptr, sanitized);
}

std::expected<Molecule, SmilesMoleculeError> molecule_from_smiles(
    std::string_view smiles, const smiles::SmilesParseParams& params) {
  auto blocks = molecule_blocks_from_smiles(smiles, params);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  // The molecule is made where the result holds it, from its blocks.
  return std::expected<Molecule, SmilesMoleculeError>(std::in_place, std::move(*blocks));
}

}  // namespace tarvex::ops
