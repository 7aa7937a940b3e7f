/*
 * Implements the transaction behind a molecule operation. The context holds the source molecule
 * and one slot for each of four blocks: topology, coordinates, properties and derived cache. A
 * slot is unstaged, checked out or staged; operations check blocks out and install them, or stage
 * them directly, and reads see the staged version first. Commit builds a new molecule in which
 * staged blocks are new and unstaged ones are shared with the source. A context can also be
 * sealed, which moves its slots into a pending molecule that must be finalized with that same
 * context.
 */
#include "ops/context.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/rings/ring_info.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "ops/block_equality.hpp"

namespace tarvex::ops {

namespace {

constexpr std::string_view kSealedReason = "transaction already sealed as pending molecule";

// Hands out an owned block and marks the slot checked out. A staged block is moved out, so earlier
// edits in the same operation carry on; an unstaged slot yields a copy of the source's block,
// which itself stays untouched. A second check-out before the install is an error, since two
// owners would overwrite each other's edits.
template <class Block>
std::expected<Block, OperationError> checkout_slot(BlockSlot<Block>& slot, const Block& source,
                                                   std::string_view operation,
                                                   std::string_view block) {
  switch (slot.state) {
    case SlotState::CheckedOut:
      return std::unexpected(OperationError::BlockCheckedOut{operation, block});
    case SlotState::Staged: {
      Block staged = std::move(*slot.staged);
      // Moving from the value leaves the optional engaged with a moved-from block, so it is
      // emptied explicitly to match the checked-out state.
      slot.staged.reset();
      slot.state = SlotState::CheckedOut;
      return staged;
    }
    case SlotState::Unstaged:
      break;
  }
  slot.state = SlotState::CheckedOut;
  return Block(source);
}

// The counterpart of checkout_slot: it accepts a block just for a slot that is checked out.
// Replacing a block without a check-out is the job of stage_slot.
template <class Block>
std::expected<void, OperationError> install_slot(BlockSlot<Block>& slot, Block block,
                                                 std::string_view operation,
                                                 std::string_view name) {
  if (slot.state != SlotState::CheckedOut) {
    return std::unexpected(OperationError::BlockNotCheckedOut{operation, name});
  }
  slot.staged = std::move(block);
  slot.state = SlotState::Staged;
  return {};
}

// Puts a finished block in the slot without a check-out, replacing one that is already staged. A
// checked-out slot is refused, because the later install by its holder would silently overwrite
// this block.
template <class Block>
std::expected<void, OperationError> stage_slot(BlockSlot<Block>& slot, Block block,
                                               std::string_view operation, std::string_view name) {
  if (slot.state == SlotState::CheckedOut)
    return std::unexpected(OperationError::BlockCheckedOut{operation, name});
  slot.staged = std::move(block);
  slot.state = SlotState::Staged;
  return {};
}

// Returns a pointer to the version the operation would commit now: the staged block if there is
// one, else the source's. The pointer refers into the slot or the source, so a staged block must
// not be checked out or replaced while it is in use.
template <class Block>
std::expected<const Block*, OperationError> read_slot(const BlockSlot<Block>& slot,
                                                      const Block& source,
                                                      std::string_view operation,
                                                      std::string_view block) {
  switch (slot.state) {
    case SlotState::CheckedOut:
      return std::unexpected(OperationError::BlockCheckedOut{operation, block});
    case SlotState::Staged:
      return &*slot.staged;
    case SlotState::Unstaged:
      break;
  }
  return &source;
}

// A staged block becomes a new shared block; an unstaged slot shares the
// source's block.
template <class Block>
std::shared_ptr<const Block> publish_slot(BlockSlot<Block>&& slot,
                                          const std::shared_ptr<const Block>& source) {
  // A checked-out slot would also fall through to the source's block and lose the edits, so
  // commit_op_context rules that state out before calling this.
  if (slot.state == SlotState::Staged)
    return std::make_shared<const Block>(std::move(*slot.staged));
  return source;
}

bool is_identity(const TopologyMapping& mapping, std::uint64_t atoms, std::uint64_t bonds) {
  // Compared entry by entry: building the identity maps to compare with
  // would cost four allocations per call.
  const auto identity = [](const std::vector<std::optional<std::uint64_t>>& rows,
                           std::uint64_t count) {
    if (rows.size() != count) return false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      // A row without a value differs from every number, so an added or removed entry also breaks
      // identity. For three atoms {0, 1, 2} passes, while {0, 2, 1} fails at row 1.
      if (rows[row] != row) return false;
    }
    return true;
  };
  return identity(mapping.atom_old_to_new, atoms) && identity(mapping.atom_new_to_old, atoms) &&
         identity(mapping.bond_old_to_new, bonds) && identity(mapping.bond_new_to_old, bonds);
}

// Every conformer rebuilt with the rows named by `rows`, in that order.
std::expected<void, model::IndexMappingError> select_conformer_rows(
    model::CoordinateBlock& block, const std::vector<std::uint64_t>& rows) {
  // Generic so that one body serves the 2D and the 3D conformers, whose row types differ. With
  // rows {2, 0}, coordinates [a, b, c] become [c, a]: rows not named are dropped and the order
  // follows the list.
  auto select = [&](auto& conformer) -> std::expected<void, model::IndexMappingError> {
    using Row = typename std::decay_t<decltype(conformer.coordinates)>::value_type;
    std::vector<Row> picked;
    picked.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // A failure leaves this conformer as it was, but earlier ones in the block are already
      // rewritten. The caller therefore passes a private copy and discards it on error.
      if (rows[i] >= conformer.coordinates.size()) {
        return std::unexpected(model::IndexMappingError::OutOfRange{
            "atom", "new_to_old", i, rows[i], conformer.coordinates.size()});
      }
      picked.push_back(conformer.coordinates[rows[i]]);
    }
    conformer.coordinates = std::move(picked);
    return {};
  };
  for (auto& conformer : block.conformers_2d) {
    if (auto done = select(conformer); !done) return done;
  }
  for (auto& conformer : block.conformers_3d) {
    if (auto done = select(conformer); !done) return done;
  }
  return {};
}

// Strips the computed properties of every atom, every bond and the molecule,
// in that order, stopping at the first store that cannot be read. Empty
// stores (every added hydrogen's, nearly every bond's) hold nothing to strip.
std::expected<void, OperationError> clear_all_computed(model::TopologyBlock& topology,
                                                       model::MoleculeProperties& properties) {
  for (model::Atom& atom : topology.atoms) {
    if (atom.body.props.empty()) continue;
    if (auto done = model::clear_computed_props(atom.body.props); !done) {
      return std::unexpected(OperationError::AtomProperty{core::atom_property_error(done.error())});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (bond.properties.empty()) continue;
    if (auto done = model::clear_computed_props(bond.properties); !done) {
      return std::unexpected(OperationError::BondProperty{core::bond_property_error(done.error())});
    }
  }
  if (auto done = model::clear_computed_props(properties.props); !done) {
    return std::unexpected(OperationError::InvalidProperty{done.error()});
  }
  return {};
}

}  // namespace

// Decides at commit whether the new molecule starts with a snapshot of the source's descriptor
// cache; under the other transitions it starts with an empty one.
bool keeps_descriptor_cache(CipStateTransition cip_state) {
  return cip_state == CipStateTransition::Preserve || cip_state == CipStateTransition::Assign;
}

// The context works on its own Molecule obtained from share(), not on a reference to `source`. An
// empty result from share() means the descriptor cache could not be taken over, and no context is
// opened.
std::expected<OperationContext, OperationError> open_op_context(const Molecule& source,
                                                                bool snapshot,
                                                                const MoleculeOpSpec& contract) {
  std::optional<Molecule> copy = source.share(snapshot);
  if (!copy) {
    return std::unexpected(OperationError::OperationContract{
        contract.method, "descriptor_query_cache", "descriptor query cache is poisoned", 0x0, 0x1});
  }
  return OperationContext(std::move(*copy), contract);
}

OperationError OperationContext::checked_out(std::string_view block) const {
  return OperationError::BlockCheckedOut{operation(), block};
}

OperationError OperationContext::incomplete(std::string_view reason) const {
  return OperationError::IncompleteCommit{operation(), reason};
}

OperationError OperationContext::sealed_error() const { return incomplete(kSealedReason); }

// Reports one block at a time in a fixed order: with topology and the derived cache both out, the
// error names topology. Commit and sealing both rely on this test, as neither can take a block
// that is still in a caller's hands.
std::optional<OperationError> OperationContext::first_checked_out() const {
  if (topology_.state == SlotState::CheckedOut) return incomplete(block_name::topology);
  if (coordinates_.state == SlotState::CheckedOut) return incomplete(block_name::coordinates);
  if (properties_.state == SlotState::CheckedOut) return incomplete(block_name::properties);
  if (derived_.state == SlotState::CheckedOut) return incomplete(block_name::derived_cache);
  return std::nullopt;
}

// ---- check-out and install ---------------------------------------------------

std::expected<model::TopologyBlock, OperationError> OperationContext::checkout_topology() {
  // The check-outs need no test for sealing: sealing leaves all four slots checked out, so
  // checkout_slot refuses them by itself.
  return checkout_slot(topology_, source_.topology(), operation(), block_name::topology);
}
std::expected<model::CoordinateBlock, OperationError> OperationContext::checkout_coordinates() {
  return checkout_slot(coordinates_, source_.coordinates(), operation(), block_name::coordinates);
}
std::expected<model::MoleculeProperties, OperationError> OperationContext::checkout_properties() {
  return checkout_slot(properties_, source_.properties(), operation(), block_name::properties);
}
std::expected<DerivedCache, OperationError> OperationContext::checkout_derived_cache() {
  return checkout_slot(derived_, source_.derived(), operation(), block_name::derived_cache);
}

std::expected<void, OperationError> OperationContext::install_topology(model::TopologyBlock block) {
  // Needed before install_slot, because a sealed context has its slots marked checked out and
  // install_slot would accept a block into them. The same holds for the other installs.
  if (sealed()) return std::unexpected(sealed_error());
  return install_slot(topology_, std::move(block), operation(), block_name::topology);
}
std::expected<void, OperationError> OperationContext::install_coordinates(
    model::CoordinateBlock block) {
  if (sealed()) return std::unexpected(sealed_error());
  fill_source_coordinate_dim(block);
  return install_slot(coordinates_, std::move(block), operation(), block_name::coordinates);
}
std::expected<void, OperationError> OperationContext::install_properties(
    model::MoleculeProperties block) {
  if (sealed()) return std::unexpected(sealed_error());
  return install_slot(properties_, std::move(block), operation(), block_name::properties);
}
namespace {

// The cache keeps rings without the decomposition they were read from.
void drop_ring_decomposition(DerivedCache& block) {
  // Ring information sits behind a shared pointer, so the decomposition is removed from a fresh
  // copy and the pointer swapped; other holders of the old object still see it whole. If there is
  // no decomposition, no copy is made.
  if (block.ring_info && block.ring_info->decomposition) {
    auto kept = std::make_shared<core::RingInfo>(*block.ring_info);
    kept->decomposition.reset();
    block.ring_info = std::move(kept);
  }
}

}  // namespace

std::expected<void, OperationError> OperationContext::install_derived_cache(DerivedCache block) {
  if (sealed()) return std::unexpected(sealed_error());
  drop_ring_decomposition(block);
  return install_slot(derived_, std::move(block), operation(), block_name::derived_cache);
}

std::expected<void, OperationError> OperationContext::stage_topology(model::TopologyBlock block) {
  if (sealed()) return std::unexpected(sealed_error());
  return stage_slot(topology_, std::move(block), operation(), block_name::topology);
}
std::expected<void, OperationError> OperationContext::stage_coordinates(
    model::CoordinateBlock block) {
  if (sealed()) return std::unexpected(sealed_error());
  return stage_slot(coordinates_, std::move(block), operation(), block_name::coordinates);
}
std::expected<void, OperationError> OperationContext::stage_properties(
    model::MoleculeProperties block) {
  if (sealed()) return std::unexpected(sealed_error());
  return stage_slot(properties_, std::move(block), operation(), block_name::properties);
}
std::expected<void, OperationError> OperationContext::stage_derived_cache(DerivedCache block) {
  if (sealed()) return std::unexpected(sealed_error());
  drop_ring_decomposition(block);
  return stage_slot(derived_, std::move(block), operation(), block_name::derived_cache);
}

std::expected<const model::TopologyBlock*, OperationError> OperationContext::read_topology() const {
  return read_slot(topology_, source_.topology(), operation(), block_name::topology);
}
std::expected<const model::CoordinateBlock*, OperationError> OperationContext::read_coordinates()
    const {
  return read_slot(coordinates_, source_.coordinates(), operation(), block_name::coordinates);
}
std::expected<const model::MoleculeProperties*, OperationError> OperationContext::read_properties()
    const {
  return read_slot(properties_, source_.properties(), operation(), block_name::properties);
}
std::expected<const DerivedCache*, OperationError> OperationContext::read_derived_cache() const {
  return read_slot(derived_, source_.derived(), operation(), block_name::derived_cache);
}

SlotState OperationContext::slot_state(BlockSet block) const {
  switch (block) {
    case block::topology:
      return topology_.state;
    case block::coordinates:
      return coordinates_.state;
    case block::properties:
      return properties_.state;
    // Takes the derived cache and also any value that is not exactly one of the three above, such
    // as a union of block bits.
    default:
      return derived_.state;
  }
}

// ---- derived effects -----------------------------------------------------------

void OperationContext::materialize_derived() {
  // Does nothing for a staged slot, which keeps its edits, nor for a checked-out one. Callers that
  // go on to use the staged value must have excluded the checked-out state first, as both callers
  // do.
  if (derived_.state != SlotState::Unstaged) return;
  derived_.staged = source_.derived();
  derived_.state = SlotState::Staged;
}

std::expected<void, OperationError> OperationContext::invalidate_derived(DerivedState mask) {
  if (derived_.state == SlotState::CheckedOut)
    return std::unexpected(checked_out(block_name::derived_cache));
  // Copying the cache is avoided when there is nothing to clear. With source validity 0x0f and
  // mask 0x50 the overlap is 0, so an unstaged slot stays unstaged and the result shares the
  // source's cache. A staged cache is cleared regardless, since it may hold bits the source lacks.
  const bool source_has_bits = (source_.derived().validity & mask) != 0;
  if (derived_.state == SlotState::Staged || source_has_bits) {
    materialize_derived();
    clear_derived_entries(*derived_.staged, mask);
  }
  // Recorded even when nothing had to be cleared, so the record shows what the operation declared
  // and not what the source happened to hold.
  invalidated_ |= mask;
  return {};
}

std::expected<void, OperationError> OperationContext::update_derived(DerivedState mask) {
  if (derived_.state == SlotState::CheckedOut)
    return std::unexpected(checked_out(block_name::derived_cache));
  materialize_derived();
  // Sets the marks and nothing else; the data they vouch for must be put in the cache by the
  // operation itself. Validity 0x0f updated with 0x10 becomes 0x1f.
  derived_.staged->validity |= mask;
  updated_ |= mask;
  return {};
}

std::expected<void, OperationError> OperationContext::record_preserved(DerivedState mask) {
  if (sealed()) return std::unexpected(sealed_error());
  // Adds to the record without touching the cache, so it works in whatever state the derived slot
  // is, short of a sealed context.
  preserved_ |= mask;
  return {};
}

std::expected<void, OperationError> OperationContext::invalidate_for_2d_generation() {
  return invalidate_derived(0x50);
}

std::expected<void, OperationError> OperationContext::invalidate_for_scaffold() {
  // 0xfa is 1111 1010 in binary, so of the low eight bits just 0x01 and 0x04 survive.
  return invalidate_derived(0xfa);
}

std::expected<void, OperationError> OperationContext::invalidate_all_derived() {
  if (auto done = invalidate_derived(derived::all_defined); !done) return done;
  // Assigned and not merged, so the record ends as exactly the defined set, whatever earlier calls
  // had added to it.
  invalidated_ = derived::all_defined;
  return {};
}

// ---- auto-remap ----------------------------------------------------------------

std::expected<void, OperationError> OperationContext::auto_remap() {
  // The contract row names the blocks to remap. The rest of the method checks and builds first and
  // writes to the slots at the end, so an error return leaves slots and the remapped record as
  // they were.
  const BlockSet wanted = contract_->auto_remap;
  auto topology = read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  if (wanted & (block::topology | block::derived_cache)) {
    return std::unexpected(OperationError::AutoRemapContract{
        operation(), block_name::non_dependent_state,
        "only coordinates and properties support generic topology remap"});
  }
  const auto already_applied = [&](std::string_view block) {
    return OperationError::AutoRemapContract{operation(), block, "remap was already applied"};
  };
  const std::uint64_t atom_count = (*topology)->atoms.size();
  const std::uint64_t bond_count = (*topology)->bonds.size();

  // Shortcut for an operation that kept each atom and bond in place: the source's rows already
  // fit, so the blocks can stay shared. It needs both slots unstaged, and it repeats the
  // already-applied tests because it returns before the ones below.
  if (mapping_ && is_identity(*mapping_, atom_count, bond_count) &&
      coordinates_.state == SlotState::Unstaged && properties_.state == SlotState::Unstaged) {
    if ((remapped_ & wanted & block::coordinates) != 0)
      return std::unexpected(already_applied(block_name::coordinates));
    if ((remapped_ & wanted & block::properties) != 0)
      return std::unexpected(already_applied(block_name::properties));
    remapped_ |= wanted;
    return {};
  }

  const auto missing_mapping = [&] {
    return OperationError::MappingContract{operation(), contract_->requires_mapping,
                                           "auto-remap requires a recorded mapping"};
  };
  // The origins must describe the target topology, or the remapped rows
  // would not line up with its atoms and bonds.
  const auto check_origins = [&]() -> std::expected<void, OperationError> {
    if (mapping_->atom_new_to_old.size() != atom_count) {
      return std::unexpected(OperationError::InvalidTopologyMapping{
          operation(), model::IndexMappingError::Length{
                           "atom", "new_to_old", mapping_->atom_new_to_old.size(), atom_count}});
    }
    if (mapping_->bond_new_to_old.size() != bond_count) {
      return std::unexpected(OperationError::InvalidTopologyMapping{
          operation(), model::IndexMappingError::Length{
                           "bond", "new_to_old", mapping_->bond_new_to_old.size(), bond_count}});
    }
    return {};
  };

  std::optional<model::CoordinateBlock> remapped_coordinates;
  bool coordinates_handled = false;
  if (wanted & block::coordinates) {
    if (remapped_ & block::coordinates)
      return std::unexpected(already_applied(block_name::coordinates));
    if (coordinates_.state == SlotState::CheckedOut)
      return std::unexpected(checked_out(block_name::coordinates));
    // A block the operation has already staged is taken as fitting the new topology: it needs no
    // mapping and is not remapped, but it still counts as handled.
    if (coordinates_.state == SlotState::Unstaged) {
      if (!mapping_) return std::unexpected(missing_mapping());
      if (auto valid = check_origins(); !valid) return valid;
      const model::CoordinateBlock& source = source_.coordinates();
      // An origin without a value marks an atom that has no source row. For origins {0, 1, none}
      // there is nothing to copy for the third atom, so the operation must supply coordinates
      // itself if the source has conformers.
      const bool added_atoms =
          std::ranges::any_of(mapping_->atom_new_to_old, [](const auto& o) { return !o; });
      if (added_atoms && (!source.conformers_2d.empty() || !source.conformers_3d.empty())) {
        return std::unexpected(OperationError::CoordinateAppendRequiresValues{operation()});
      }
      // Without conformers the source's block is already the remapped one.
      if (!source.conformers_2d.empty() || !source.conformers_3d.empty()) {
        model::CoordinateBlock block = source;
        if (auto selected =
                select_conformer_rows(block, model::mapped_indices(mapping_->atom_new_to_old));
            !selected) {
          return std::unexpected(
              OperationError::InvalidTopologyMapping{operation(), std::move(selected.error())});
        }
        remapped_coordinates = std::move(block);
      }
    }
    coordinates_handled = true;
  }

  std::optional<model::MoleculeProperties> remapped_properties;
  bool properties_handled = false;
  if (wanted & block::properties) {
    if (remapped_ & block::properties)
      return std::unexpected(already_applied(block_name::properties));
    if (properties_.state == SlotState::CheckedOut)
      return std::unexpected(checked_out(block_name::properties));
    if (properties_.state == SlotState::Unstaged) {
      if (!mapping_) return std::unexpected(missing_mapping());
      if (auto valid = check_origins(); !valid) return valid;
      // Works on a copy held aside until the end. Atom and bond lists are remapped together, which
      // is why check_origins tests both lengths.
      model::MoleculeProperties block = source_.properties();
      model::remap_sdf_property_lists(block, mapping_->atom_new_to_old, mapping_->bond_new_to_old);
      remapped_properties = std::move(block);
    }
    properties_handled = true;
  }

  // From here on no step can return an error, so coordinates and properties are staged together.
  // Without this delay, a properties failure would leave coordinates remapped but not recorded as
  // such.
  if (remapped_coordinates) {
    coordinates_.staged = std::move(remapped_coordinates);
    coordinates_.state = SlotState::Staged;
  }
  if (coordinates_handled) remapped_ |= block::coordinates;
  if (remapped_properties) {
    properties_.staged = std::move(remapped_properties);
    properties_.state = SlotState::Staged;
  }
  if (properties_handled) remapped_ |= block::properties;
  return {};
}

// ---- CIP-state step ------------------------------------------------------------

std::expected<void, OperationError> OperationContext::apply_cip_state_effect() {
  if (sealed()) return std::unexpected(sealed_error());
  // Transitions other than ClearComputed have no work to do in this step, nor does a context whose
  // computed properties are already cleared. The step is still marked as applied.
  if (contract_->cip_state != CipStateTransition::ClearComputed || computed_cleared_) {
    cip_state_applied_ = true;
    return {};
  }
  auto topology = checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto properties = checkout_properties();
  // Topology is already out at this point, so it is put back before the error is returned;
  // otherwise its slot would stay checked out.
  if (!properties) {
    (void)install_topology(std::move(*topology));
    return std::unexpected(std::move(properties.error()));
  }
  auto cleared = clear_all_computed(*topology, *properties);
  // Both go back whether or not a store failed; the caller drops the context.
  (void)install_topology(std::move(*topology));
  (void)install_properties(std::move(*properties));
  if (!cleared) return cleared;
  cip_state_applied_ = true;
  return {};
}

// ---- unchanged blocks ---------------------------------------------------------------

void OperationContext::unstage_unchanged_blocks() {
  // Drops staged blocks that equal the source's, so that commit shares the existing block instead
  // of allocating an equal one. Checked-out slots are passed over, as they have no staged value to
  // compare.
  const auto unstage_if = [](auto& slot, const auto& source, auto eq) {
    if (slot.state == SlotState::Staged && eq(*slot.staged, source)) {
      slot.staged.reset();
      slot.state = SlotState::Unstaged;
    }
  };
  unstage_if(topology_, source_.topology(), topology_block_eq);
  unstage_if(coordinates_, source_.coordinates(), coordinate_block_eq);
  unstage_if(properties_, source_.properties(), molecule_properties_eq);
  unstage_if(derived_, source_.derived(), derived_cache_eq);
}

// ---- sealing and conditional assignment --------------------------------------------

std::expected<PendingMolecule, OperationError> OperationContext::seal_pending_molecule() {
  if (sealed()) return std::unexpected(sealed_error());
  if (auto fault = first_checked_out()) return std::unexpected(std::move(*fault));
  // The token carries no data; its address is the identity that ties the pending molecule to this
  // context. Holding it in a shared pointer on both sides keeps that address from being reused
  // while either lives.
  seal_ = std::make_shared<const SealToken>();
  PendingMolecule pending;
  pending.token = seal_;
  pending.topology =
      std::exchange(topology_, BlockSlot<model::TopologyBlock>{SlotState::CheckedOut, {}});
  pending.coordinates =
      std::exchange(coordinates_, BlockSlot<model::CoordinateBlock>{SlotState::CheckedOut, {}});
  pending.properties =
      std::exchange(properties_, BlockSlot<model::MoleculeProperties>{SlotState::CheckedOut, {}});
  pending.derived = std::exchange(derived_, BlockSlot<DerivedCache>{SlotState::CheckedOut, {}});
  return pending;
}

std::expected<void, OperationError> OperationContext::check_conditional_assignment() const {
  if (sealed()) return std::unexpected(sealed_error());
  // Coordinates and the derived cache are not tested, as the assignment does not write to them.
  if (topology_.state != SlotState::Unstaged || properties_.state != SlotState::Unstaged) {
    return std::unexpected(
        incomplete("conditional assignment requires unstaged topology and properties"));
  }
  return {};
}

std::expected<void, OperationError> OperationContext::apply_conditional_assignment(
    BlockCandidate<model::TopologyBlock> topology,
    BlockCandidate<model::MoleculeProperties> properties) {
  if (auto ready = check_conditional_assignment(); !ready) return ready;
  // Index 0 is a borrowed pointer, which means "unchanged" and must be the source's own block.
  // Both candidates are checked before either is staged, so a refused one leaves both slots
  // unstaged.
  if (const auto* borrowed = std::get_if<0>(&topology);
      borrowed && *borrowed != &source_.topology()) {
    return std::unexpected(incomplete("foreign borrowed topology candidate"));
  }
  if (const auto* borrowed = std::get_if<0>(&properties);
      borrowed && *borrowed != &source_.properties()) {
    return std::unexpected(incomplete("foreign borrowed properties candidate"));
  }
  // Index 1 is an owned block and gets staged. For a borrowed candidate nothing is done: the slot
  // stays unstaged and commit shares the source's block.
  if (auto* owned = std::get_if<1>(&topology)) {
    topology_.staged = std::move(*owned);
    topology_.state = SlotState::Staged;
  }
  if (auto* owned = std::get_if<1>(&properties)) {
    properties_.staged = std::move(*owned);
    properties_.state = SlotState::Staged;
  }
  return {};
}

// ---- commit --------------------------------------------------------------------

std::expected<Molecule, OperationError> commit_op_context(OperationContext&& context) {
  // An rvalue reference does not consume anything by itself. Moving into a local makes the context
  // end here on each path, error returns included.
  OperationContext owned = std::move(context);
  if (auto fault = owned.first_checked_out()) return std::unexpected(std::move(*fault));
  // This reference points into the molecule held by `owned`, so `owned` must stay alive until the
  // new blocks are built.
  const MoleculeBlocks& source = *owned.source_.blocks();
  auto blocks = std::make_shared<const MoleculeBlocks>(MoleculeBlocks{
      publish_slot(std::move(owned.topology_), source.topology),
      publish_slot(std::move(owned.coordinates_), source.coordinates),
      publish_slot(std::move(owned.properties_), source.properties),
      publish_slot(std::move(owned.derived_), source.derived),
      owned.fully_sanitized_,
  });
  DescriptorQueryCache cache;
  if (keeps_descriptor_cache(owned.contract_->cip_state))
    cache = owned.source_.descriptor_cache_snapshot();
  return Molecule(std::move(blocks), std::move(cache));
}

std::expected<void, OperationError> commit_op_context_in_place(OperationContext&& context) {
  OperationContext owned = std::move(context);
  // Read out before `owned` is moved into the commit below. A context opened without a target has
  // a null pointer here and is refused.
  Molecule* target = std::exchange(owned.target_, nullptr);
  if (target == nullptr) return std::unexpected(owned.incomplete(block_name::in_place_target));
  auto committed = commit_op_context(std::move(owned));
  // The target is assigned after a successful commit, so a failed one leaves it as it was.
  if (!committed) return std::unexpected(std::move(committed.error()));
  *target = std::move(*committed);
  return {};
}

// Ends a transaction without publishing: the context moves into a local and is destroyed with it,
// along with its staged blocks.
void drop_op_context(OperationContext&& context) { OperationContext dropped = std::move(context); }

std::expected<Molecule, OperationError> finalize_pending_molecule(
    OperationContext&& context, std::optional<PendingMolecule>& pending) {
  OperationContext owned = std::move(context);
  if (!pending) return std::unexpected(owned.incomplete("pending molecule already finalized"));
  PendingMolecule taken = std::move(*pending);
  // The pending molecule is used up before its token is checked, so even a foreign one cannot be
  // finalized again; a second call reports it as already finalized.
  pending.reset();
  // The null test matters because an unsealed context and a pending molecule without a token would
  // otherwise compare equal.
  if (!owned.seal_ || taken.token != owned.seal_)
    return std::unexpected(owned.incomplete("foreign pending molecule"));
  // Lifts the seal and puts the slots back as they were when sealed, replacing the checked-out
  // placeholders that would make commit_op_context fail.
  owned.seal_.reset();
  owned.topology_ = std::move(taken.topology);
  owned.coordinates_ = std::move(taken.coordinates);
  owned.properties_ = std::move(taken.properties);
  owned.derived_ = std::move(taken.derived);
  return commit_op_context(std::move(owned));
}

}  // namespace tarvex::ops
