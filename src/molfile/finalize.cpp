// Finishing a read molblock: the coordinate mode, then post-processing.
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "molfile/query_graph.hpp"
#include "molfile/records.hpp"

namespace tarvex::molfile {

// Converts the block in place to a single dimension: outside `Preserve`, one of the two conformer
// lists ends up empty, and the recorded order and dimension are rewritten to match the other.
void apply_coordinate_mode(model::CoordinateBlock& block, SdfCoordinateMode mode) {
  if (mode == SdfCoordinateMode::Preserve) return;
  if (mode == SdfCoordinateMode::Require3D) {
    // Existing 3D conformers win: they keep their coordinates, get the 3D flag, and the 2D ones
    // are dropped below. Only without them are the 2D conformers lifted, (1.5, 2.0) becoming (1.5,
    // 2.0, 0.0).
    if (!block.conformers_3d.empty()) {
      for (model::Conformer3D& conformer : block.conformers_3d) conformer.is_3d = true;
    } else {
      for (model::Conformer2D& flat : block.conformers_2d) {
        model::Conformer3D conformer;
        conformer.id = flat.id;
        conformer.props = flat.props;
        conformer.is_3d = true;
        conformer.coordinates.reserve(flat.coordinates.size());
        for (const auto& [x, y] : flat.coordinates) conformer.coordinates.push_back({x, y, 0.0});
        block.conformers_3d.push_back(std::move(conformer));
      }
    }
    block.conformers_2d.clear();
    // The order needs one entry per remaining conformer, so two conformers give two 3D entries. A
    // block without a recorded order stays without one.
    if (block.source_conformer_order) {
      block.source_conformer_order->assign(block.conformers_3d.size(), model::kConformerOrder3D);
    }
    block.source_coordinate_dim = model::CoordinateDimension::ThreeD;
    return;
  }
  // The mirror case: existing 2D conformers win, and otherwise each 3D one is flattened by
  // dropping z, which puts atoms that differ only in z on the same point.
  if (block.conformers_2d.empty()) {
    for (const model::Conformer3D& deep : block.conformers_3d) {
      model::Conformer2D conformer;
      conformer.id = deep.id;
      conformer.props = deep.props;
      conformer.coordinates.reserve(deep.coordinates.size());
      for (const auto& point : deep.coordinates) conformer.coordinates.push_back({point[0], point[1]});
      block.conformers_2d.push_back(std::move(conformer));
    }
  }
  block.conformers_3d.clear();
  if (block.source_conformer_order) {
    block.source_conformer_order->assign(block.conformers_2d.size(), model::kConformerOrder2D);
  }
  block.source_coordinate_dim = model::CoordinateDimension::TwoD;
}

namespace {

// The coordinate mode of the read options applied to a read graph.
std::expected<void, errors::MolfileReadError> apply_read_coordinate_mode(MolBlockParse& parsed,
                                                                         SdfCoordinateMode mode) {
  if (mode == SdfCoordinateMode::Preserve) return {};
  if (auto* molecule = std::get_if<MolGraph>(&parsed.graph)) {
    apply_coordinate_mode(molecule->coordinates, mode);
    return {};
  }
  model::QueryGraph& graph = std::get<model::QueryGraph>(parsed.graph);
  // A query graph is not edited in place: its conformers are copied, converted and handed to a
  // newly assembled graph.
  model::CoordinateBlock block = graph.conformers;
  apply_coordinate_mode(block, mode);
  // The swap leaves the block without an order during assembly; the converted order is set on the
  // rebuilt graph afterwards.
  std::optional<std::vector<std::uint8_t>> order;
  order.swap(block.source_conformer_order);
  auto rebuilt = assemble_query_graph(std::move(graph.atoms), std::move(graph.bonds), graph.props,
                                      {}, std::move(graph.stereo_groups), std::move(block));
  if (!rebuilt) return std::unexpected(errors::MolfileReadError::QueryGraph{std::move(rebuilt.error())});
  if (auto set = set_query_conformer_order(*rebuilt, std::move(order)); !set) {
    return std::unexpected(errors::MolfileReadError::QueryGraph{std::move(set.error())});
  }
  if (auto set = model::set_substance_groups(*rebuilt, std::move(graph.substance_groups)); !set) {
    return std::unexpected(errors::MolfileReadError::QueryGraph{std::move(set.error())});
  }
  // Reached only when every step succeeded. After an earlier failure `parsed.graph` is still the
  // old object, whose atoms, bonds and groups may have been moved out, so it must not be used.
  parsed.graph = std::move(*rebuilt);
  return {};
}

}  // namespace

std::expected<ParsedSdfRecord, errors::MolfileReadError> finalize_mol_block(
    MolBlockParse&& parsed, bool stereo_hint, const SdfParseOptions& options) {
  using Result = std::expected<ParsedSdfRecord, errors::MolfileReadError>;
  // The record is made where it is returned from and finished there: a read
  // record is large and each move of it costs. The one return is `record`.
  Result record(std::in_place);
  if (auto finished = finish_mol_block(std::move(parsed), stereo_hint, options, *record);
      !finished) {
    // Assigning the error destroys the partly filled record, so the caller gets either a finished
    // record or the error.
    record = std::unexpected(std::move(finished.error()));
  }
  return record;
}

// Fills a record owned by the caller. A failed coordinate conversion leaves it untouched, but a
// failed post-processing leaves it holding the new graph and properties.
std::expected<void, errors::MolfileReadError> finish_mol_block(MolBlockParse&& parsed,
                                                               bool stereo_hint,
                                                               const SdfParseOptions& options,
                                                               ParsedSdfRecord& record) {
  // Runs before the graph is moved into the record, so post-processing sees the converted
  // coordinates.
  if (auto moded = apply_read_coordinate_mode(parsed, options.coordinate_mode); !moded) {
    return std::unexpected(std::move(moded.error()));
  }
  record.graph = std::move(parsed.graph);
  record.properties = std::move(parsed.properties);
  // Clears what an earlier use of the same record may have left; without post-processing the ring
  // state stays empty.
  record.ring_state.reset();
  record.data_fields.clear();
  // Must be stored before post-processing, which is passed the hint only through the record.
  record.stereo_hint = stereo_hint;
  if (options.postprocess) {
    if (auto finished = postprocess_mol_block(record, *options.postprocess); !finished) {
      return std::unexpected(errors::MolfileReadError::MolPost{std::move(finished.error())});
    }
  }
  return {};
}

}  // namespace tarvex::molfile
