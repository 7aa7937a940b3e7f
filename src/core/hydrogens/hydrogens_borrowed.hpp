// Adding hydrogens to a topology its owner keeps: the forms of
// `add_hydrogens` and `add_hydrogens_with_valences` that read the topology
// instead of taking it. The result is the same; its rows are copied once,
// straight into lists with room for the added hydrogens, where a copy handed
// to the taking form would be copied and then moved again as it grows.
#pragma once

#include <expected>
#include <optional>

#include "core/hydrogens/hydrogens.hpp"

namespace tarvex::core {

std::expected<HydrogenAdditionResult, errors::HydrogenError> add_hydrogens_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params, const model::QueryState* query,
    std::optional<ValenceRows> valences);

std::expected<HydrogenAdditionResult, errors::HydrogenError> add_hydrogens_with_valences_from(
    const model::TopologyBlock& topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params);

}  // namespace tarvex::core
