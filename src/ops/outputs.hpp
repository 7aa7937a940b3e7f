// Operations with several outputs (fragments, reaction products,
// stereoisomers, tautomers): each output becomes the blocks of one molecule
// under the operation's contract, sharing every block that equals the
// source's.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/context.hpp"
#include "ops/contract.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// Facts an algorithm computed for one output.
struct OutputDerivedFacts {
  std::shared_ptr<const core::RingInfo> ring_info;  // null when none was computed
  ValenceCache valence_cache;
};

// One output of a multiple-output algorithm, laid out for its own atoms.
struct OperationOutputParts {
  model::TopologyBlock topology;
  std::optional<model::CoordinateBlock> coordinates;  // none: the source's
  model::MoleculeProperties properties;
  std::optional<OutputDerivedFacts> derived;
  std::optional<TopologyMapping> mapping;  // from the source to the output
};

// Runs one output through its own context on `source`: derived facts are
// invalidated, defined and preserved by the contract, the CIP-state step runs,
// and blocks equal to the source's stay shared. The source is never changed.
// Wrap the result as `Molecule(blocks)` (an empty descriptor cache).
std::expected<std::shared_ptr<const MoleculeBlocks>, OperationError> materialize_op_output(
    const Molecule& source, const MoleculeOpSpec& contract, OperationOutputParts output);

// Splits the products of a reaction run, flat in run order, into product
// sets of the given sizes; the sizes must consume the products exactly.
std::expected<std::vector<std::vector<Molecule>>, OperationError> group_product_sets(
    std::vector<Molecule> products, const std::vector<std::uint64_t>& set_sizes);

}  // namespace tarvex::ops
