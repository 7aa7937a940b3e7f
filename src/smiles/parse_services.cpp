/*
 * Adapts the core stereo routines to the signatures in this namespace: each function converts its
 * arguments, makes one core call and returns the new topology or an error in the caller's type. No
 * state is kept between calls. Topologies are mostly taken by value and returned, while
 * chiral_tags_from_bond_dirs replaces the caller's object in place.
 */
#include "smiles/parse_services.hpp"

#include <limits>
#include <string>
#include <utility>

#include "core/stereo/atropisomer.hpp"
#include "core/stereo/bond_dirs.hpp"
#include "core/stereo/chirality_wedges.hpp"
#include "core/stereo/double_stereo.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/stereo/structure_tags.hpp"

namespace tarvex::smiles::services {

namespace {

// Works for any error type that has a nested Atropisomer alternative, get_if and message(). The
// text is always filled, while the atropisomer detail is set only when the error holds that
// alternative.
template <class E>
ChiralityFailure chirality_failure(const E& error) {
  ChiralityFailure failure;
  if (const auto* atropisomer = error.template get_if<typename E::Atropisomer>()) {
    failure.atropisomer = *atropisomer->inner;
  }
  failure.text = error.message();
  return failure;
}

}  // namespace

std::expected<void, ChiralityFailure> chiral_tags_from_bond_dirs(
    model::TopologyBlock& topology, const model::MoleculeProperties& /*properties*/,
    const model::Conformer3D* conformer) {
  // A 2D drawing arrives lifted to z = 0 with its 3D flag off; the
  // atropisomer steps read that flag to pick the planar frame.
  const core::AtropisomerCoordinates coordinates =
      conformer != nullptr ? core::AtropisomerCoordinates::three_d(*conformer)
                           : core::AtropisomerCoordinates::none();
  // The caller's topology is moved into the call and assigned again only on success, so after a
  // failure it holds a moved-from value.
  auto assigned = core::chiral_tags_from_bond_dirs(std::move(topology), coordinates, true);
  if (!assigned) return std::unexpected(chirality_failure(assigned.error()));
  topology = std::move(*assigned);
  return {};
}

std::expected<model::TopologyBlock, ChiralityFailure> assign_chiral_tags_from_3d(
    model::TopologyBlock topology, std::span<const model::Conformer3D> conformers,
    const core::ValenceRows& valences, std::uint64_t conformer_id, bool final_pass) {
  // An id beyond the signed range names no conformer (a negative one would
  // silently pick the first).
  if (conformer_id > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    // The check must come before the narrowing cast below: 2147483647 still fits and goes on to
    // the lookup, while 2147483648 would turn negative and is refused here.
    return std::unexpected(ChiralityFailure{
        std::nullopt, "cannot find conformer with id " + std::to_string(conformer_id)});
  }
  core::StructureTagParams params;
  params.conformer_id = static_cast<std::int32_t>(conformer_id);
  params.replace_existing_tags = final_pass;
  // The topology is passed without a move, and the result carries its own topology, which is what
  // gets returned.
  auto assigned = core::assign_chiral_tags_from_3d(topology, conformers, valences, params);
  if (!assigned) return std::unexpected(chirality_failure(assigned.error()));
  return std::move(assigned->topology);
}

std::expected<model::TopologyBlock, errors::AnyError> mark_unknown_bond_stereo(
    model::TopologyBlock topology, bool clean) {
  return core::mark_unknown_bond_stereo(std::move(topology), clean);
}

std::expected<model::TopologyBlock, errors::AnyError> assign_bond_stereo_from_3d(
    model::TopologyBlock topology, const core::RingInfo& rings,
    const model::Conformer3D* conformer) {
  // Declared outside the if because the core call receives a pointer into it; the view has to live
  // until that call returns. Without a conformer it stays empty and the call gets null.
  std::optional<core::DoubleBondConformer> view;
  if (conformer != nullptr) {
    view = core::DoubleBondConformer{conformer->id, conformer->is_3d ? "3D" : "2D",
                                     conformer->coordinates};
  }
  auto assigned = core::set_double_bond_neighbor_directions(std::move(topology), rings,
                                                            view ? &*view : nullptr);
  // The core error has a narrower type, so it is wrapped in AnyError to match the return type.
  if (!assigned) return std::unexpected(errors::AnyError(std::move(assigned.error())));
  return std::move(assigned->topology);
}

std::expected<model::TopologyBlock, errors::StereoError> assign_stereochemistry_legacy_with_ranks(
    model::TopologyBlock topology, const core::ValenceRows& valences, const core::RingInfo& rings,
    StereoConformer conformer, bool final_pass) {
  core::AtropisomerCoordinates coordinates = core::AtropisomerCoordinates::none();
  // The 2D conformer wins when both pointers are set, and with neither the perception runs without
  // coordinates.
  if (conformer.two_d != nullptr) {
    coordinates = core::AtropisomerCoordinates::two_d(*conformer.two_d);
  } else if (conformer.three_d != nullptr) {
    coordinates = core::AtropisomerCoordinates::three_d(*conformer.three_d);
  }
  auto perceived = core::assign_stereochemistry_legacy_clean(std::move(topology), valences, rings,
                                                             nullptr, coordinates, final_pass);
  if (!perceived) return std::unexpected(std::move(perceived.error()));
  return std::move(perceived->topology);
}

}  // namespace tarvex::smiles::services
