/*
 * Splits a molecule into its connected parts and makes new molecules from all of them or from the
 * largest. Both operations go through the same split, which can reuse the source's cached valences
 * and rings, and then turn a part into output parts that are materialised under the operation's
 * contract. The first reads the source's blocks directly, while the second reads them through an
 * operation context that is dropped before the result is built.
 */
#include "ops/fragments_op.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "core/fragments/fragments.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/context.hpp"
#include "ops/outputs.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

namespace {

// Takes the fragment by value and moves its blocks out, so the caller's element is spent
// afterwards. Derived facts are passed on when the fragment has them, with the valence rows
// converted to the form the cache keeps.
OperationOutputParts output_parts(core::FragmentOutput output) {
  OperationOutputParts parts;
  parts.topology = std::move(output.part.topology);
  parts.coordinates = std::move(output.part.coordinates);
  parts.properties = std::move(output.part.properties);
  parts.mapping = std::move(output.part.maps);
  if (output.derived) {
    parts.derived = OutputDerivedFacts{std::move(output.derived->ring_info),
                                       valence_cache_from_rows(output.derived->valences)};
  }
  return parts;
}

// The split of `source`'s blocks, given directly or read through a context.
// A source whose blocks record a full sanitisation hands its valences and
// rings over, so that a part needing no change takes them instead of being
// sanitised again.
std::expected<std::vector<core::FragmentOutput>, OperationError> split(
    const Molecule& source, const model::TopologyBlock& topology,
    const model::CoordinateBlock& coordinates, const model::MoleculeProperties& properties) {
  const DerivedCache& derived = source.derived();
  constexpr DerivedState facts = derived::valence | derived::ring_info;
  // Both validity bits, both filled slots and the sanitisation flag are needed: with the valence
  // bit alone the masked value differs from facts and nothing is handed over. The topology is
  // compared by address because the cached facts describe the source's own block, and another
  // block could have different rows.
  const bool recorded = source.blocks()->fully_sanitized && (derived.validity & facts) == facts &&
                        derived.valence_cache && derived.ring_info &&
                        &topology == &source.topology();
  // Both optionals are declared outside the branch so that the rows and the struct built from them
  // stay alive until the split call below returns.
  std::optional<core::ValenceRows> valences;
  std::optional<core::SanitizedSource> sanitized;
  if (recorded) {
    valences = valence_rows_from_cache(*derived.valence_cache);
    sanitized.emplace(core::SanitizedSource{*valences, derived.ring_info});
  }
  auto outputs = core::split_into_fragments_from_blocks(topology, coordinates, properties,
                                                        sanitized ? &*sanitized : nullptr);
  if (!outputs) return std::unexpected(OperationError::Fragments{std::move(outputs.error())});
  return std::move(*outputs);
}

}  // namespace

std::expected<std::vector<Molecule>, OperationError> fragments_op(const Molecule& source) {
  const MoleculeOpSpec& contract = require_operation_spec("fragments");
  // Passing the source's own blocks makes the address test in split hold, so recorded facts can be
  // reused.
  auto outputs = split(source, source.topology(), source.coordinates(), source.properties());
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  std::vector<Molecule> molecules;
  molecules.reserve(outputs->size());
  for (core::FragmentOutput& output : *outputs) {
    // One part that fails to materialise fails the whole operation, and the molecules built so far
    // are discarded.
    auto blocks = materialize_op_output(source, contract, output_parts(std::move(output)));
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    molecules.emplace_back(std::move(*blocks));
  }
  return molecules;
}

std::expected<Molecule, OperationError> largest_fragment_op(const Molecule& source) {
  const MoleculeOpSpec& contract = require_operation_spec("largest_fragment");
  std::vector<core::FragmentOutput> outputs;
  {
    // The context only reads the source; nothing is staged.
    auto context = open_op_context(source, false, contract);
    if (!context) return std::unexpected(std::move(context.error()));
    auto topology = context->read_topology();
    if (!topology) return std::unexpected(std::move(topology.error()));
    auto coordinates = context->read_coordinates();
    if (!coordinates) return std::unexpected(std::move(coordinates.error()));
    auto properties = context->read_properties();
    if (!properties) return std::unexpected(std::move(properties.error()));
    auto split_outputs = split(source, **topology, **coordinates, **properties);
    if (!split_outputs) return std::unexpected(std::move(split_outputs.error()));
    // The parts move to the outer vector before the context is given up, because they are needed
    // after this scope ends.
    outputs = std::move(*split_outputs);
    drop_op_context(std::move(*context));
  }
  const auto best = core::largest_fragment_index(outputs);
  if (!best) return std::unexpected(OperationError::EmptyFragments{});
  // The chosen part alone is moved out; the others are freed with the vector.
  auto blocks = materialize_op_output(source, contract, output_parts(std::move(outputs[*best])));
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return Molecule(std::move(*blocks));
}

}  // namespace tarvex::ops
