// The operation context: a copy-on-write transaction on one molecule.
//
// Every molecule operation runs inside one OperationContext. The body checks
// out the blocks it writes (a block is deep-copied on its first check-out, a
// block never written stays shared with the source), installs them back,
// records the atom and bond mapping of a topology change, lets the context
// carry coordinates and properties onto the new topology, applies its
// contract's derived effects and CIP-state step, and then the context is
// committed as a new molecule or into the caller's molecule. A context that
// is dropped instead leaves the source and the in-place target untouched.
//
// A typical body:
//
//   auto topology = ctx.checkout_topology();
//   if (!topology) return std::unexpected(topology.error());
//   ... edit *topology ...
//   if (auto done = ctx.install_topology(std::move(*topology)); !done) return done;
//   ... derived effects, then ctx.apply_cip_state_effect() ...
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/contract.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// From the source topology to the result's: atom targets (one entry per
// source atom), atom origins (one per result atom, absent for an added atom),
// bond targets and bond origins.
using TopologyMapping = model::TopologyIndexMap;

enum class SlotState : std::uint8_t {
  Unstaged,    // the source's block is the current one
  CheckedOut,  // a step holds the block for editing
  Staged,      // the slot holds a new block that commit publishes
};

template <class Block>
struct BlockSlot {
  SlotState state = SlotState::Unstaged;
  std::optional<Block> staged;
};

struct SealToken {};

class OperationContext;
class PendingMolecule;
std::expected<Molecule, OperationError> finalize_pending_molecule(
    OperationContext&& context, std::optional<PendingMolecule>& pending);

// The blocks of a sealed context, moved out as they stood.
// `finalize_pending_molecule` moves them back into the context that sealed
// them and commits it; the pending molecule is taken out of its optional.
class PendingMolecule {
 public:
  PendingMolecule(PendingMolecule&&) noexcept = default;
  PendingMolecule& operator=(PendingMolecule&&) noexcept = default;

 private:
  friend class OperationContext;
  friend std::expected<Molecule, OperationError> finalize_pending_molecule(
      OperationContext&&, std::optional<PendingMolecule>&);
  PendingMolecule() = default;

  BlockSlot<model::TopologyBlock> topology;
  BlockSlot<model::CoordinateBlock> coordinates;
  BlockSlot<model::MoleculeProperties> properties;
  BlockSlot<DerivedCache> derived;
  std::shared_ptr<const SealToken> token;
};

// A block an algorithm hands back from a conditional assignment: the very
// source block it was given (unchanged) or a new block.
template <class Block>
using BlockCandidate = std::variant<const Block*, Block>;

// Whether a contract keeps the source's cached descriptor values.
bool keeps_descriptor_cache(CipStateTransition cip_state);

// Opens a context on `source` under `contract`; its `method` names the
// operation in every error. `snapshot`: the context's copy of the source gets
// a copy of the descriptor query cache (else an empty one). Fails when the
// source's descriptor cache is poisoned or unusable.
std::expected<OperationContext, OperationError> open_op_context(const Molecule& source,
                                                                bool snapshot,
                                                                const MoleculeOpSpec& contract);

// Publishes the staged blocks (unstaged slots share the source's) as a new
// molecule. Fails with IncompleteCommit while a slot is checked out.
std::expected<Molecule, OperationError> commit_op_context(OperationContext&& context);

// The same, replacing the value of the context's in-place target.
std::expected<void, OperationError> commit_op_context_in_place(OperationContext&& context);

// Releases everything the context holds; source and target keep their values.
void drop_op_context(OperationContext&& context);

class OperationContext {
 public:
  OperationContext(OperationContext&&) noexcept = default;
  OperationContext& operator=(OperationContext&&) noexcept = default;
  OperationContext(const OperationContext&) = delete;
  OperationContext& operator=(const OperationContext&) = delete;
  ~OperationContext() = default;

  [[nodiscard]] const MoleculeOpSpec& contract() const { return *contract_; }
  [[nodiscard]] std::string_view operation() const { return contract_->method; }
  // The context's copy of the source value.
  [[nodiscard]] const Molecule& source() const { return source_; }

  // Records the caller's molecule for the in-place commit.
  void set_in_place_target(Molecule& target) { target_ = &target; }

  // Check-out: a copy of the source's block on first write, the staged block
  // afterwards. Fails with BlockCheckedOut while the slot is checked out.
  std::expected<model::TopologyBlock, OperationError> checkout_topology();
  std::expected<model::CoordinateBlock, OperationError> checkout_coordinates();
  std::expected<model::MoleculeProperties, OperationError> checkout_properties();
  std::expected<DerivedCache, OperationError> checkout_derived_cache();

  // Install into a checked-out slot, which becomes staged; otherwise the block
  // is dropped and BlockNotCheckedOut returned. Installing coordinates fills
  // an unset source coordinate dimension.
  std::expected<void, OperationError> install_topology(model::TopologyBlock block);
  std::expected<void, OperationError> install_coordinates(model::CoordinateBlock block);
  std::expected<void, OperationError> install_properties(model::MoleculeProperties block);
  std::expected<void, OperationError> install_derived_cache(DerivedCache block);

  // Stages a new block whole, without reading the current one; fails with
  // BlockCheckedOut while the slot is checked out.
  std::expected<void, OperationError> stage_topology(model::TopologyBlock block);
  std::expected<void, OperationError> stage_coordinates(model::CoordinateBlock block);
  std::expected<void, OperationError> stage_properties(model::MoleculeProperties block);
  // The derived cache likewise: a body that builds the new cache from the
  // source's shared records need not copy the source's valence rows first.
  // The rings are kept as `install_derived_cache` keeps them.
  std::expected<void, OperationError> stage_derived_cache(DerivedCache block);

  // The current block for reading: the staged one, else the source's.
  // BlockCheckedOut while the slot is checked out.
  [[nodiscard]] std::expected<const model::TopologyBlock*, OperationError> read_topology() const;
  [[nodiscard]] std::expected<const model::CoordinateBlock*, OperationError> read_coordinates()
      const;
  [[nodiscard]] std::expected<const model::MoleculeProperties*, OperationError> read_properties()
      const;
  [[nodiscard]] std::expected<const DerivedCache*, OperationError> read_derived_cache() const;

  [[nodiscard]] SlotState slot_state(BlockSet block) const;

  // Derived effects. `invalidate_derived` copies the source's cache only when
  // it has one of the bits; `update_derived` always materialises the slot.
  std::expected<void, OperationError> invalidate_derived(DerivedState mask);
  std::expected<void, OperationError> update_derived(DerivedState mask);
  std::expected<void, OperationError> record_preserved(DerivedState mask);
  // The fixed-mask steps: 2D generation clears bits 4 and 6 (0x50);
  // scaffolds clear 0xfa, keeping ring info and valences; decomposition and
  // reactions clear everything and record 0xff outright.
  std::expected<void, OperationError> invalidate_for_2d_generation();
  std::expected<void, OperationError> invalidate_for_scaffold();
  std::expected<void, OperationError> invalidate_all_derived();

  [[nodiscard]] DerivedState updated_mask() const { return updated_; }
  [[nodiscard]] DerivedState invalidated_mask() const { return invalidated_; }
  [[nodiscard]] DerivedState preserved_mask() const { return preserved_; }
  [[nodiscard]] bool cip_state_applied() const { return cip_state_applied_; }
  [[nodiscard]] BlockSet remapped_blocks() const { return remapped_; }
  // Marks blocks as already laid out for the new topology.
  void mark_remapped(BlockSet blocks) { remapped_ |= blocks; }

  // Records the mapping of a topology change, replacing an earlier one.
  void record_mapping(TopologyMapping mapping) { mapping_ = std::move(mapping); }
  [[nodiscard]] const std::optional<TopologyMapping>& mapping() const { return mapping_; }

  // Carries the unstaged blocks of the contract's `auto_remap` set
  // (coordinates and properties only) onto the new topology through the
  // recorded mapping; staged blocks already describe it.
  std::expected<void, OperationError> auto_remap();

  // The contract's CIP-state step, run last: ClearComputed strips every
  // computed property of atoms, bonds and the molecule (staging topology and
  // properties), unless the body recorded that it stripped them itself;
  // any other policy only records that the step ran.
  std::expected<void, OperationError> apply_cip_state_effect();

  // Records that the body has stripped every computed property of the
  // current topology and properties (the staged blocks, or the source's
  // where a slot is unstaged), so that the ClearComputed step does not pass
  // over every row again nor republish a molecule store it left as it was.
  void mark_computed_cleared() { computed_cleared_ = true; }

  // Records that the staged topology and derived facts are exactly those of
  // a sanitisation running every stage, so the committed blocks say so (see
  // `MoleculeBlocks::fully_sanitized`). Call it last, after the sanitisation.
  void mark_fully_sanitized() { fully_sanitized_ = true; }

  // Returns every staged block equal to the source's to unstaged, so that the
  // commit shares the source's block instead of publishing a copy.
  void unstage_unchanged_blocks();

  // Moves the four slots into a pending molecule; afterwards only
  // finalisation or drop is possible.
  std::expected<PendingMolecule, OperationError> seal_pending_molecule();

  // Conditional assignment for bodies that run an algorithm over the source's
  // topology and properties directly: check first, then hand back what the
  // algorithm returned. A borrowed block must be the source's own.
  [[nodiscard]] std::expected<void, OperationError> check_conditional_assignment() const;
  std::expected<void, OperationError> apply_conditional_assignment(
      BlockCandidate<model::TopologyBlock> topology,
      BlockCandidate<model::MoleculeProperties> properties);

 private:
  friend std::expected<OperationContext, OperationError> open_op_context(const Molecule&, bool,
                                                                         const MoleculeOpSpec&);
  friend std::expected<Molecule, OperationError> commit_op_context(OperationContext&&);
  friend std::expected<void, OperationError> commit_op_context_in_place(OperationContext&&);
  friend std::expected<Molecule, OperationError> finalize_pending_molecule(
      OperationContext&&, std::optional<PendingMolecule>&);

  OperationContext(Molecule source, const MoleculeOpSpec& contract)
      : source_(std::move(source)), contract_(&contract) {}

  [[nodiscard]] OperationError checked_out(std::string_view block) const;
  [[nodiscard]] OperationError incomplete(std::string_view reason) const;
  [[nodiscard]] OperationError sealed_error() const;
  [[nodiscard]] std::optional<OperationError> first_checked_out() const;
  [[nodiscard]] bool sealed() const { return seal_ != nullptr; }
  // Copies the source's derived cache into an unstaged slot.
  void materialize_derived();

  Molecule source_;
  const MoleculeOpSpec* contract_;
  BlockSlot<model::TopologyBlock> topology_;
  BlockSlot<model::CoordinateBlock> coordinates_;
  BlockSlot<model::MoleculeProperties> properties_;
  BlockSlot<DerivedCache> derived_;
  std::optional<TopologyMapping> mapping_;
  DerivedState updated_ = 0;
  DerivedState invalidated_ = 0;
  DerivedState preserved_ = 0;
  bool cip_state_applied_ = false;
  bool fully_sanitized_ = false;
  bool computed_cleared_ = false;
  BlockSet remapped_ = 0;
  Molecule* target_ = nullptr;
  std::shared_ptr<const SealToken> seal_;
};

// The two forms of a single-output operation over one body. The new-molecule
// form commits a new value; the in-place form commits into `target` and, on
// failure, leaves it as it was.
template <class Body>
std::expected<Molecule, OperationError> run_operation(const Molecule& source,
                                                      const MoleculeOpSpec& contract, Body&& body) {
  auto context = open_op_context(source, keeps_descriptor_cache(contract.cip_state), contract);
  if (!context) return std::unexpected(std::move(context.error()));
  if (auto done = body(*context); !done) return std::unexpected(std::move(done.error()));
  return commit_op_context(std::move(*context));
}

template <class Body>
std::expected<void, OperationError> run_operation_in_place(Molecule& target,
                                                           const MoleculeOpSpec& contract,
                                                           Body&& body) {
  auto context = open_op_context(target, keeps_descriptor_cache(contract.cip_state), contract);
  if (!context) return std::unexpected(std::move(context.error()));
  context->set_in_place_target(target);
  if (auto done = body(*context); !done) return std::unexpected(std::move(done.error()));
  return commit_op_context_in_place(std::move(*context));
}

}  // namespace tarvex::ops
