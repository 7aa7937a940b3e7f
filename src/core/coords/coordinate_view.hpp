// Read-only views of a coordinate block that refer to its conformer rows and
// property maps instead of copying them.
//
// Splitting a molecule into fragments takes a view as its coordinate input,
// so each fragment gets its conformers without the whole block being copied
// first. The UFF term builder views the block with one 3D conformer replaced
// by the force field's current positions ("kernel rows"); the conformer
// embedder views the whole block and may hide its 3D conformers.
//
// A view never outlives the block, conformers, property maps and rows it
// refers to; it owns only its two entry lists and its copy of the order.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "errors/property_errors.hpp"
#include "model/coordinates.hpp"

namespace tarvex::core {

struct BorrowedConformer2D {
  std::uint64_t id = 0;
  std::span<const std::array<double, 2>> coordinates;  // the stored (x, y) rows
  const model::ConformerProps* props = nullptr;        // never null in a view
};

struct BorrowedConformer3D {
  // The (x, y, z) rows of a stored conformer.
  struct Stored {
    std::span<const std::array<double, 3>> rows;
  };
  // A force field's positions, one list per point, each of exactly three
  // values (the view's builder checks the width).
  struct KernelRows {
    std::span<const std::vector<double>> rows;
  };

  std::uint64_t id = 0;
  std::variant<Stored, KernelRows> coordinates;
  const model::ConformerProps* props = nullptr;  // never null in a view
  bool is_3d = true;

  [[nodiscard]] bool is_kernel_rows() const {
    return std::holds_alternative<KernelRows>(coordinates);
  }
  [[nodiscard]] std::size_t row_count() const;
  // Row `row` (below row_count()) as (x, y, z); a kernel row gives its first
  // three values.
  [[nodiscard]] std::array<double, 3> point(std::size_t row) const;
};

// Mirrors model::CoordinateBlock. The order pairs with the entries by
// position as in the block: the k-th 0 stands for the k-th 2D entry, the k-th
// 1 for the k-th 3D entry. The view owns its copy of the order.
struct BorrowedCoordinateBlock {
  std::vector<BorrowedConformer2D> conformers_2d;
  std::vector<BorrowedConformer3D> conformers_3d;
  std::optional<model::CoordinateDimension> source_coordinate_dim;
  std::optional<std::vector<std::uint8_t>> source_conformer_order;
};

// A view of every conformer of `block`, in storage order; the order and the
// dimension are copied. Never fails.
BorrowedCoordinateBlock borrow_coordinate_block(const model::CoordinateBlock& block);
// The view points into the block, which must outlive it.
BorrowedCoordinateBlock borrow_coordinate_block(const model::CoordinateBlock&& block) = delete;

// The identity of the 3D conformer whose rows the kernel rows replace.
struct KernelConformer {
  std::uint64_t id = 0;
  bool is_3d = true;
  const model::ConformerProps* props = nullptr;  // must not be null
};

// A view of a block whose selected 3D conformer is replaced by `kernel_rows`.
// The caller splits the block's 3D conformers at the selected one: `before`
// are those ahead of it, `after` those behind it, so the kernel entry takes
// the replaced conformer's index and the order keeps pairing by position.
// Every kernel row must hold exactly three values; the first that does not
// gives KernelCoordinateRowWidth and nothing is built.
std::expected<BorrowedCoordinateBlock, errors::ConformerSelectionError>
borrow_coordinates_with_kernel_conformer(
    std::span<const model::Conformer2D> conformers_2d, std::span<const model::Conformer3D> before,
    const KernelConformer& selected, std::span<const std::vector<double>> kernel_rows,
    std::span<const model::Conformer3D> after,
    std::optional<model::CoordinateDimension> source_coordinate_dim,
    const std::optional<std::vector<std::uint8_t>>& source_conformer_order);

// The view without its 3D entries: the 1 flags leave the order (the 0 flags
// keep their relative order; an absent order stays absent). The 2D entries,
// the dimension and the viewed block are unchanged. Never fails.
BorrowedCoordinateBlock clear_borrowed_3d_conformers(BorrowedCoordinateBlock view);

}  // namespace tarvex::core
