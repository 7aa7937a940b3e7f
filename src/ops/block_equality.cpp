#include "ops/block_equality.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvex::ops {

namespace {

// An absent order stands for "every conformer of the only dimension
// present"; with both dimensions present it stays absent.
std::optional<std::vector<std::uint8_t>> effective_order(const model::CoordinateBlock& block) {
  if (block.source_conformer_order) return block.source_conformer_order;
  if (block.conformers_2d.empty()) {
    return std::vector<std::uint8_t>(block.conformers_3d.size(), model::kConformerOrder3D);
  }
  if (block.conformers_3d.empty()) {
    return std::vector<std::uint8_t>(block.conformers_2d.size(), model::kConformerOrder2D);
  }
  return std::nullopt;
}

}  // namespace

bool topology_block_eq(const model::TopologyBlock& a, const model::TopologyBlock& b) {
  return a == b;
}

bool coordinate_block_eq(const model::CoordinateBlock& a, const model::CoordinateBlock& b) {
  // Conformer rows compare point by point with ==, so a NaN never equals.
  return a.conformers_2d == b.conformers_2d && a.conformers_3d == b.conformers_3d &&
         a.source_coordinate_dim == b.source_coordinate_dim &&
         effective_order(a) == effective_order(b);
}

bool molecule_properties_eq(const model::MoleculeProperties& a,
                            const model::MoleculeProperties& b) {
  return a == b;
}

}  // namespace tarvex::ops
