// The stereoisomer operations: `enumerate_stereoisomers` (with options, or
// with a caller's bit provider) returns a lazy source of isomer molecules,
// and `stereoisomer_count` the exact number 2^n of configurations of the n
// stereo features the enumeration would flip.
//
// Building the source does the preparation and the flipper search only;
// each `next` draws one configuration, builds that isomer and materialises it
// as a new molecule under the operation's contract, with its valences and
// symmetrized SSSR rings, and with the source's coordinates unless the
// isomer was embedded. The source molecule never changes; a failing step
// ends the source.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "conformers/conformers.hpp"
#include "ops/contract.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

using conformers::BigUnsigned;
using conformers::SharedRandomBits;
using conformers::StereoisomerOptions;

class StereoisomerSource {
 public:
  // The next isomer, nothing once the enumeration has ended, or the failure
  // of this step (after which the source has ended).
  std::optional<std::expected<Molecule, OperationError>> next();
  // Steps `count` times, dropping what they give; the number of steps that
  // could not be made (0 on success). A failing step ends the source.
  std::uint64_t advance_by(std::uint64_t count);
  // Advances by `index`, then steps once.
  std::optional<std::expected<Molecule, OperationError>> nth(std::uint64_t index);
  [[nodiscard]] bool ended() const { return !state_; }
  // Whether a Ctrl-C ended it: the isomers given are not all there are.
  [[nodiscard]] bool interrupted() const { return interrupted_; }
  [[nodiscard]] const MoleculeOpSpec& contract() const { return *contract_; }

 private:
  friend std::expected<StereoisomerSource, OperationError> enumerate_stereoisomers_op(
      const Molecule&, const StereoisomerOptions&, SharedRandomBits);
  std::unique_ptr<conformers::StereoisomerEnumeration> state_;
  Molecule snapshot_;
  const MoleculeOpSpec* contract_ = nullptr;
  bool interrupted_ = false;
};

// With a provider the operation is "enumerate_stereoisomers_with_random_bits"
// and the provider samples in place of the options' random source.
std::expected<StereoisomerSource, OperationError> enumerate_stereoisomers_op(
    const Molecule& source, const StereoisomerOptions& options, SharedRandomBits provider = nullptr);

// Reads only the two scope flags of the options.
std::expected<BigUnsigned, errors::EnumerationError> stereoisomer_count_op(
    const Molecule& molecule, bool only_unassigned, bool only_stereo_groups);

}  // namespace tarvex::ops
