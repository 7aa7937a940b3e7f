// Adding hydrogens to a topology its owner keeps: the forms of
// `add_hydrogens` and `add_hydrogens_with_valences` that read the topology
// instead of taking it. The result is the same; its rows are copied once,
// straight into lists with room for the added hydrogens, where a copy handed
// to the taking form would be copied and then moved again as it grows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/hydrogens/hydrogens.hpp"

namespace tarvex::core {

std::expected<HydrogenAdditionResult, errors::HydrogenError> add_hydrogens_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params, const model::QueryState* query,
    std::optional<ValenceRows> valences);

// Valence rows of an earlier assignment that their owner keeps (a
// molecule's valence cache), one entry per atom in each list.
struct ValenceRowsView {
  std::span<const std::int32_t> explicit_valence;
  std::span<const std::int32_t> implicit_hydrogens;
};

// Valence rows kept as unsigned values (a molecule's valence cache), which
// the addition can write in place of its signed rows.
struct UnsignedValenceRows {
  std::vector<std::uint32_t> explicit_valence;
  std::vector<std::uint32_t> implicit_hydrogens;
};

// What the caller of the addition knows about its own use of the result.
struct AdditionFacts {
  // The caller does not read the result's `mapping`: it is then made only
  // when the SD property lists need it, and is otherwise left empty.
  bool mapping_unread = false;
  // The caller does not read the result's `additions`: they are then left
  // empty, the addition working on rows it keeps between calls.
  bool additions_unread = false;
  // Where the caller keeps the result's valence rows unsigned: when set,
  // the rows are written there (each value as converting the signed row
  // would give) and the result's `valences` stay empty, so that they are
  // neither made twice nor copied.
  UnsignedValenceRows* unsigned_rows = nullptr;
};

// The same over valence rows read in place: they are copied once, straight
// into the result's rows with room for the hydrogens, instead of being
// handed over as lists that must grow. Query rows are not read.
std::expected<HydrogenAdditionResult, errors::HydrogenError> add_hydrogens_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params, ValenceRowsView valences,
    const AdditionFacts& known);

std::expected<HydrogenAdditionResult, errors::HydrogenError> add_hydrogens_with_valences_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params);

}  // namespace tarvex::core
