/*
 * Checks that the parts of a decoded state agree with one another, then turns the state into a
 * molecule of shared blocks. The check only reads and reports the first disagreement it meets.
 * Assembly repeats none of it, so a state has to pass `validate_decoded_state` before
 * `assemble_decoded_state` empties it. Both deal with the validity bits: the check compares
 * explicit bits with the legacy flags, and `derived_validity` later passes them on or builds them
 * from what is present.
 */
#include "archive/decoded_state.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tarvex::archive {

PickleError conformer_rows_error(std::string_view dimension, std::uint64_t id, std::uint64_t rows,
                                 std::uint64_t atoms) {
  return PickleError::InvalidMolecule{std::string(dimension) + " conformer " + std::to_string(id) +
                                      " has " + std::to_string(rows) +
                                      " coordinate rows, expected " + std::to_string(atoms)};
}

std::expected<void, PickleError> validate_decoded_state(const DecodedMoleculeState& state) {
  // A state without conformers passes both loops, and a conformer without coordinate rows passes
  // only when the topology has no atoms.
  const std::uint64_t atoms = state.topology.atoms.size();
  for (const model::Conformer2D& conformer : state.coordinates.conformers_2d) {
    if (conformer.coordinates.size() != atoms) {
      return std::unexpected(
          conformer_rows_error("2D", conformer.id, conformer.coordinates.size(), atoms));
    }
  }
  for (const model::Conformer3D& conformer : state.coordinates.conformers_3d) {
    if (conformer.coordinates.size() != atoms) {
      return std::unexpected(
          conformer_rows_error("3D", conformer.id, conformer.coordinates.size(), atoms));
    }
  }
  // Only totals are compared, not the sequence: with two 2D conformers and one 3D, the entries 2D,
  // 3D, 2D pass in any arrangement. An entry other than `kConformerOrder2D` counts as 3D. A
  // present but empty order passes only when there are no conformers.
  if (const auto& order = state.coordinates.source_conformer_order) {
    std::uint64_t two_d = 0;
    std::uint64_t three_d = 0;
    for (const std::uint8_t entry : *order) {
      (entry == model::kConformerOrder2D ? two_d : three_d) += 1;
    }
    const std::uint64_t conformers_2d = state.coordinates.conformers_2d.size();
    const std::uint64_t conformers_3d = state.coordinates.conformers_3d.size();
    if (two_d != conformers_2d || three_d != conformers_3d) {
      return std::unexpected(PickleError::InvalidMolecule{
          "source conformer order contains " + std::to_string(two_d) + " 2D and " +
          std::to_string(three_d) + " 3D entries; expected " + std::to_string(conformers_2d) +
          " and " + std::to_string(conformers_3d)});
    }
  }
  const DerivedPart& derived = state.derived;
  // With explicit bits 0x0D, legacy flag a must be set (0x08) and flag b clear (0x10). Bits 0 to 2
  // are not compared with the parts present.
  if (derived.explicit_validity) {
    const std::uint16_t bits = derived.validity_bits;
    const bool flag_a = (bits & 0x08) != 0;
    const bool flag_b = (bits & 0x10) != 0;
    if (bits >= 256 || flag_a != derived.legacy_flag_a || flag_b != derived.legacy_flag_b) {
      return std::unexpected(
          PickleError::InvalidArchive{"invalid native derived-validity metadata"});
    }
  }
  return {};
}

std::uint16_t derived_validity(const DerivedPart& derived) {
  if (derived.explicit_validity) return derived.validity_bits & 0xFF;
  // Primary rings, a valence cache and flag a alone give 0x01 | 0x04 | 0x08 = 0x0D.
  std::uint16_t bits = 0;
  if (derived.primary_rings) bits |= 0x01;
  if (derived.secondary_rings) bits |= 0x02;
  if (derived.valence) bits |= 0x04;
  if (derived.legacy_flag_a) bits |= 0x08;
  if (derived.legacy_flag_b) bits |= 0x10;
  return bits;
}

namespace {

// The blocks of one read molecule that hold no pointer to one another, made
// in one allocation: each is shared through a pointer into it, so the
// allocation lives as long as any of them. (The derived cache points to the
// ring records and the molecule's blocks to everything, so those two are
// made apart: inside, they would keep the allocation alive themselves.)
struct ReadBlocks {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  std::optional<core::RingInfo> primary_rings;
  std::optional<core::RingInfo> secondary_rings;
};

}  // namespace

ops::Molecule assemble_decoded_state(DecodedMoleculeState&& state) {
  DerivedPart& part = state.derived;
  auto derived = std::make_shared<ops::DerivedCache>();
  derived->validity = derived_validity(part);
  derived->valence_cache = std::move(part.valence);
  auto read = std::make_shared<ReadBlocks>(
      ReadBlocks{std::move(state.topology), std::move(state.coordinates),
                 std::move(state.properties), std::move(part.primary_rings),
                 std::move(part.secondary_rings)});
  // These pointers address the ring values inside `read`, so they can be made only once the values
  // have been moved there.
  if (read->primary_rings) {
    derived->ring_info = std::shared_ptr<const core::RingInfo>(read, &*read->primary_rings);
  }
  if (read->secondary_rings) {
    derived->ring_families = std::shared_ptr<const core::RingInfo>(read, &*read->secondary_rings);
  }
  std::shared_ptr<const model::TopologyBlock> topology(read, &read->topology);
  std::shared_ptr<const model::CoordinateBlock> coordinates(read, &read->coordinates);
  // The properties handle takes over `read` itself instead of adding an owner, so the other
  // handles are made first and this address is fetched while `read` still holds the blocks.
  model::MoleculeProperties* properties = &read->properties;
  ops::MoleculeBlocks blocks{
      std::move(topology), std::move(coordinates),
      std::shared_ptr<const model::MoleculeProperties>(std::move(read), properties),
      std::move(derived)};
  return ops::Molecule(std::make_shared<const ops::MoleculeBlocks>(std::move(blocks)));
}

}  // namespace tarvex::archive
