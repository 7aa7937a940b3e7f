/*
 * Keeps a molecule's 2D and 3D conformer lists in step with the tag list that records how they
 * were interleaved. Appends tag the order before the conformer is stored, clears take out
 * conformers and tags together, and the remap walks the tags to visit both lists in source order.
 * An absent order is accepted while at most one list is filled; with both filled, selection and
 * remapping fail, because nothing says which conformer came first. Failures are returned as
 * CoordinateBlockError values.
 */
#include "model/coordinates.hpp"

#include <algorithm>
#include <utility>

namespace tarvex::model {

namespace {

// These views point at string literals, so an error that carries one stays readable after the call
// has returned.
constexpr std::string_view kTwoD = "2D";
constexpr std::string_view kThreeD = "3D";

CoordinateBlockError missing_order() { return CoordinateBlockError::MissingSourceConformerOrder{}; }

std::uint8_t order_flag(CoordinateDimension dimension) {
  return dimension == CoordinateDimension::TwoD ? kConformerOrder2D : kConformerOrder3D;
}

// An absent order stays absent, and an order that loses its last tag stays present but empty. The
// two differ for readers: an empty order yields no primary conformer, while an absent one is
// inferred from the filled list.
void erase_order_entries(CoordinateBlock& block, std::uint8_t flag) {
  if (!block.source_conformer_order) return;
  std::erase(*block.source_conformer_order, flag);
}

// Keeps the rows whose atom survives, in their old relative order.
template <class Row>
std::expected<std::vector<Row>, CoordinateBlockError> keep_mapped_rows(
    const std::vector<Row>& rows, std::uint64_t conformer, std::string_view dimension,
    std::span<const std::optional<std::uint64_t>> atom_old_to_new, std::uint64_t new_atom_count) {
  // The loop below indexes the map by row, so more rows than map entries would read past its end.
  // Fewer rows pass here and are judged by the kept count.
  if (rows.size() > atom_old_to_new.size()) {
    return std::unexpected(
        CoordinateBlockError::RowCount{dimension, conformer, rows.size(), atom_old_to_new.size()});
  }
  std::vector<Row> kept;
  kept.reserve(static_cast<std::size_t>(new_atom_count));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Only the presence of a new index is tested, its value is not read. With the map {0, none, 1}
    // and rows r0, r1, r2, the result is r0, r2.
    if (atom_old_to_new[i].has_value()) kept.push_back(rows[i]);
  }
  if (kept.size() != new_atom_count) {
    return std::unexpected(
        CoordinateBlockError::RowCount{dimension, conformer, kept.size(), new_atom_count});
  }
  return kept;
}

}  // namespace

// Only the first tag is read here; whether the rest of the order matches the two lists is checked
// by the remap, not by this function.
std::expected<PrimaryConformers, CoordinateBlockError> select_primary_conformer(
    const CoordinateBlock& block) {
  const bool has_2d = !block.conformers_2d.empty();
  const bool has_3d = !block.conformers_3d.empty();
  PrimaryConformers two_d{CoordinateDimension::TwoD, block.conformers_2d, {}};
  PrimaryConformers three_d{CoordinateDimension::ThreeD, {}, block.conformers_3d};

  if (!block.source_conformer_order) {
    if (has_2d && has_3d) return std::unexpected(missing_order());
    if (has_2d) return two_d;
    if (has_3d) return three_d;
    return PrimaryConformers{};
  }
  const auto& order = *block.source_conformer_order;
  if (order.empty()) return PrimaryConformers{};
  // A leading tag whose list is empty gives no primary conformer; there is no fallback to the
  // other list.
  if (order.front() == kConformerOrder2D) return has_2d ? two_d : PrimaryConformers{};
  if (order.front() == kConformerOrder3D) return has_3d ? three_d : PrimaryConformers{};
  return PrimaryConformers{};
}

void push_conformer_order_entry(CoordinateBlock& block, CoordinateDimension dimension) {
  if (!block.source_conformer_order) {
    const bool has_2d = !block.conformers_2d.empty();
    const bool has_3d = !block.conformers_3d.empty();
    // Both collections filled and no order: the interleaving is already lost;
    // inventing one would misreport the source.
    if (has_2d && has_3d) return;
    // Rebuilds the tags the existing conformers would have had. Two 2D conformers and a new 3D one
    // give {0, 0} here and {0, 0, 1} after the push below.
    if (has_2d) {
      block.source_conformer_order.emplace(block.conformers_2d.size(), kConformerOrder2D);
    } else {
      // Also covers a block with no conformers: the count is then zero, and the order starts empty
      // before the first tag is pushed.
      block.source_conformer_order.emplace(block.conformers_3d.size(), kConformerOrder3D);
    }
  }
  block.source_conformer_order->push_back(order_flag(dimension));
}

void store_embedded_conformers(CoordinateBlock& block, bool clear,
                               std::vector<Conformer3D> conformers) {
  // Clearing before the loop also helps a block with both lists filled and no order: only the 2D
  // list is left, so the first push can build the order from it.
  if (clear) {
    block.conformers_3d.clear();
    erase_order_entries(block, kConformerOrder3D);
  }
  for (auto& conformer : conformers) {
    // The tag must come first, since an absent order is built from the current list size. With one
    // stored 3D conformer, appending first would count two and then push a third tag for two
    // conformers.
    push_conformer_order_entry(block, CoordinateDimension::ThreeD);
    block.conformers_3d.push_back(std::move(conformer));
  }
}

void clear_2d_conformers(CoordinateBlock& block) {
  block.conformers_2d.clear();
  erase_order_entries(block, kConformerOrder2D);
}

std::expected<void, CoordinateBlockError> validate_3d_coordinate_rows(CoordinateBlock& storage,
                                                                      std::uint64_t atom_count,
                                                                      Conformer3D conformer) {
  if (conformer.coordinates.size() != atom_count) {
    return std::unexpected(CoordinateBlockError::RowCount{
        kThreeD, conformer.id, conformer.coordinates.size(), atom_count});
  }
  push_conformer_order_entry(storage, CoordinateDimension::ThreeD);
  storage.conformers_3d.push_back(std::move(conformer));
  return {};
}

std::expected<CoordinateBlock, CoordinateBlockError> remap_conformers_through_atom_map(
    const CoordinateBlock& block, std::span<const std::optional<std::uint64_t>> atom_old_to_new,
    std::uint64_t new_atom_count) {
  const std::size_t count_2d = block.conformers_2d.size();
  const std::size_t count_3d = block.conformers_3d.size();

  // The walking order: the stored one, or the single filled collection.
  std::vector<std::uint8_t> walk;
  if (block.source_conformer_order) {
    walk = *block.source_conformer_order;
    // An empty order cannot account for stored conformers. With no conformers it passes, and the
    // result keeps its empty order.
    if (walk.empty() && (count_2d > 0 || count_3d > 0)) return std::unexpected(missing_order());
  } else if (count_2d > 0 && count_3d > 0) {
    return std::unexpected(missing_order());
  } else if (count_2d > 0) {
    walk.assign(count_2d, kConformerOrder2D);
  } else if (count_3d > 0) {
    walk.assign(count_3d, kConformerOrder3D);
  } else {
    CoordinateBlock empty;
    empty.source_coordinate_dim = block.source_coordinate_dim;
    empty.source_conformer_order = block.source_conformer_order;
    return empty;
  }

  CoordinateBlock result;
  result.source_coordinate_dim = block.source_coordinate_dim;
  // Copied unchanged because the remap drops rows and never a whole conformer, so the tags still
  // match one to one.
  result.source_conformer_order = block.source_conformer_order;
  result.conformers_2d.reserve(count_2d);
  result.conformers_3d.reserve(count_3d);
  std::size_t next_2d = 0;
  std::size_t next_3d = 0;
  // Each list has its own cursor. The walk {0, 1, 0} reads 2D conformer 0, 3D conformer 0, then 2D
  // conformer 1.
  for (const std::uint8_t flag : walk) {
    if (flag == kConformerOrder2D) {
      if (next_2d >= count_2d) return std::unexpected(missing_order());
      const Conformer2D& source = block.conformers_2d[next_2d++];
      auto rows =
          keep_mapped_rows(source.coordinates, source.id, kTwoD, atom_old_to_new, new_atom_count);
      if (!rows) return std::unexpected(std::move(rows.error()));
      result.conformers_2d.push_back(Conformer2D{source.id, std::move(*rows), source.props});
    } else if (flag == kConformerOrder3D) {
      if (next_3d >= count_3d) return std::unexpected(missing_order());
      const Conformer3D& source = block.conformers_3d[next_3d++];
      auto rows =
          keep_mapped_rows(source.coordinates, source.id, kThreeD, atom_old_to_new, new_atom_count);
      if (!rows) return std::unexpected(std::move(rows.error()));
      result.conformers_3d.push_back(
          Conformer3D{source.id, std::move(*rows), source.props, source.is_3d});
    } else {
      // A tag that names neither collection cannot be followed.
      return std::unexpected(missing_order());
    }
  }
  // Catches conformers that no tag reached: the order {0} with two 2D conformers ends with next_2d
  // at 1 and count_2d at 2.
  if (next_2d != count_2d || next_3d != count_3d) return std::unexpected(missing_order());
  return result;
}

}  // namespace tarvex::model
