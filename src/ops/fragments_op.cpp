#include "ops/fragments_op.hpp"

#include <memory>
#include <utility>

#include "core/fragments/fragments.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/context.hpp"
#include "ops/outputs.hpp"

namespace tarvex::ops {

namespace {

ValenceCache valence_cache_from_rows(const core::ValenceRows& rows) {
  ValenceCache cache;
  cache.explicit_valence.assign(rows.explicit_valence.begin(), rows.explicit_valence.end());
  cache.implicit_hydrogens.assign(rows.implicit_hydrogens.begin(), rows.implicit_hydrogens.end());
  return cache;
}

OperationOutputParts output_parts(core::FragmentOutput output) {
  OperationOutputParts parts;
  parts.topology = std::move(output.part.topology);
  parts.coordinates = std::move(output.part.coordinates);
  parts.properties = std::move(output.part.properties);
  parts.mapping = std::move(output.part.maps);
  if (output.derived) {
    parts.derived = OutputDerivedFacts{
        std::make_shared<const core::RingInfo>(std::move(output.derived->ring_info)),
        valence_cache_from_rows(output.derived->valences)};
  }
  return parts;
}

std::expected<std::vector<core::FragmentOutput>, OperationError> split(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties) {
  auto outputs = core::split_into_fragments_from_blocks(topology, coordinates, properties);
  if (!outputs) return std::unexpected(OperationError::Fragments{std::move(outputs.error())});
  return std::move(*outputs);
}

}  // namespace

std::expected<std::vector<Molecule>, OperationError> fragments_op(const Molecule& source) {
  const MoleculeOpSpec& contract = require_operation_spec("fragments");
  auto outputs = split(source.topology(), source.coordinates(), source.properties());
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  std::vector<Molecule> molecules;
  molecules.reserve(outputs->size());
  for (core::FragmentOutput& output : *outputs) {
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
    auto split_outputs = split(**topology, **coordinates, **properties);
    if (!split_outputs) return std::unexpected(std::move(split_outputs.error()));
    outputs = std::move(*split_outputs);
    drop_op_context(std::move(*context));
  }
  const auto best = core::largest_fragment_index(outputs);
  if (!best) return std::unexpected(OperationError::EmptyFragments{});
  auto blocks = materialize_op_output(source, contract, output_parts(std::move(outputs[*best])));
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  return Molecule(std::move(*blocks));
}

}  // namespace tarvex::ops
