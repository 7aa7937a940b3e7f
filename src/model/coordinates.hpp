// The coordinate block of a molecule: its 2D and 3D conformers, kept apart
// from the topology, with one coordinate row per atom in atom order.
//
// Readers record the dimension their source used and the order in which the
// source appended 2D and 3D conformers, so that writers can reproduce the
// interleaving and "the" conformer of a molecule is the one the source gave
// first. Any edit that changes atom indices remaps or drops this block.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/errors.hpp"
#include "model/property_value.hpp"

namespace tarvex::model {

enum class CoordinateDimension : std::uint8_t { TwoD = 0, ThreeD = 1 };

// The text properties of a conformer, in key order.
using ConformerProps = PropertyTextMap;

struct Conformer2D {
  std::uint64_t id = 0;
  std::vector<std::array<double, 2>> coordinates;  // one (x, y) row per atom
  ConformerProps props;

  friend bool operator==(const Conformer2D&, const Conformer2D&) = default;
};

struct Conformer3D {
  std::uint64_t id = 0;
  std::vector<std::array<double, 3>> coordinates;  // one (x, y, z) row per atom
  ConformerProps props;
  bool is_3d = true;

  friend bool operator==(const Conformer3D&, const Conformer3D&) = default;
};

// One entry of the source conformer order: the k-th 0 stands for the k-th 2D
// conformer, the k-th 1 for the k-th 3D conformer.
inline constexpr std::uint8_t kConformerOrder2D = 0;
inline constexpr std::uint8_t kConformerOrder3D = 1;

// Invariants: every conformer has one row per atom of its topology; a present
// order holds one 0 per 2D and one 1 per 3D conformer; the order may be absent
// only while at most one collection is non-empty.
struct CoordinateBlock {
  std::vector<Conformer2D> conformers_2d;
  std::vector<Conformer3D> conformers_3d;
  std::optional<CoordinateDimension> source_coordinate_dim;
  std::optional<std::vector<std::uint8_t>> source_conformer_order;

  friend bool operator==(const CoordinateBlock&, const CoordinateBlock&) = default;
};

// The collection that holds the primary conformer; the consumer takes its
// first conformer.
struct PrimaryConformers {
  std::optional<CoordinateDimension> dimension;  // none: no primary conformer
  std::span<const Conformer2D> conformers_2d;    // set when dimension is TwoD
  std::span<const Conformer3D> conformers_3d;    // set when dimension is ThreeD
};

// Which collection holds the primary conformer, or MissingSourceConformerOrder
// when both collections are filled and the order is absent.
std::expected<PrimaryConformers, CoordinateBlockError> select_primary_conformer(
    const CoordinateBlock& block);
// The result points into the block, which must outlive it.
void select_primary_conformer(const CoordinateBlock&& block) = delete;

// Records one conformer append in the source order; call it before appending
// the conformer. An absent order is first built from the single filled
// collection; an ambiguous block (both filled, no order) stays without order.
void push_conformer_order_entry(CoordinateBlock& block, CoordinateDimension dimension);

// Stores the result of an embedding run: with `clear` the old 3D conformers
// and their order entries go first; then each new conformer is recorded and
// appended.
void store_embedded_conformers(CoordinateBlock& block, bool clear,
                               std::vector<Conformer3D> conformers);

// Drops every 2D conformer and its order entries.
void clear_2d_conformers(CoordinateBlock& block);

// Appends a 3D conformer to the coordinate storage of a query graph after
// checking that it has one row per atom. On failure the storage is unchanged
// and the conformer is dropped.
std::expected<void, CoordinateBlockError> validate_3d_coordinate_rows(CoordinateBlock& storage,
                                                                      std::uint64_t atom_count,
                                                                      Conformer3D conformer);

// The block of an edited molecule: each conformer keeps the rows of the atoms
// that have a new index, in their old relative order. Correct for edits that
// remove atoms without permuting the others. The source block is unchanged.
std::expected<CoordinateBlock, CoordinateBlockError> remap_conformers_through_atom_map(
    const CoordinateBlock& block, std::span<const std::optional<std::uint64_t>> atom_old_to_new,
    std::uint64_t new_atom_count);

}  // namespace tarvex::model
