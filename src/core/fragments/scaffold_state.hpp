// The working state of the scaffold operations, and the two services they
// share: deleting a batch of atoms with everything that refers to them kept
// consistent, and rebuilding the derived chemistry of a pruned scaffold.
//
// Conformer rows are not held here: they follow `mapping` when the operation
// commits.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/core_errors.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

class SymmetrizedRingsSource;

struct ScaffoldState {
  model::TopologyBlock topology;
  // The molecule's properties: its property store and its SD property
  // lists, which follow the deletions.
  model::MoleculeProperties properties;
  // From the source molecule's rows to the current ones.
  model::TopologyIndexMap mapping;
  // Derived facts, present only while they describe `topology`.
  std::shared_ptr<const RingInfo> ring_info;
  std::optional<ValenceRows> valence_rows;
  // Whether `ring_info` is the symmetrized SSSR that a sanitisation running
  // every stage found for the topology (the operations say so for a source
  // that records one). Dropped with the derived facts.
  bool sanitized_rings = false;
};

// A state over a molecule's blocks with identity mapping.
ScaffoldState new_scaffold_state(model::TopologyBlock topology,
                                 model::MoleculeProperties properties,
                                 std::shared_ptr<const RingInfo> ring_info,
                                 std::optional<ValenceRows> valence_rows);

// Deletes the atoms at the given positions (positions before the batch) with
// every bond that touches them, in one step: bonds lose their stereo
// references to removed bonds; substance groups that lose a member go, and
// so do the groups whose raw "PARENT" chain (matched against the groups'
// "index" values) leads to a group that goes (a cyclic chain fails);
// molfile bond end points follow the renumbering; computed properties of the
// molecule, the atoms and the bonds are cleared; the mapping and the SD
// property lists are composed with the renumbering; the derived facts are
// dropped. An empty list changes nothing.
std::expected<void, errors::ScaffoldError> remove_atoms_batch(ScaffoldState& state,
                                                              std::span<const std::uint64_t> atoms);

// The source's ring information in the numbering after deletions that kept
// every ring atom and ring bond (rings, ring families and counts carried
// over; the cached decomposition, which names source rows, dropped);
// nothing when a ring lost a member.
std::shared_ptr<const RingInfo> ring_info_after_deletions(const RingInfo& source,
                                                          const model::TopologyIndexMap& mapping);

// The symmetrized SSSR of a scaffold cut from a source whose own is `source`
// (`mapping` from the source's rows to the scaffold's). Removing atoms that
// lie on no cycle keeps every cycle, so the scaffold's relevant cycles are
// the source's, renumbered; the search takes the ring systems (biconnected
// components) in an order the removed atoms may change, and within one
// system finds the same rings in the same order, the system's graph being
// the same in the same order. So the source's rings and families are
// renumbered and put in the scaffold's order of systems. Nothing when the
// source's record is no symmetrized SSSR, a ring or family loses a member or
// spans systems, or a ring system of the scaffold holds none of them.
std::shared_ptr<const RingInfo> scaffold_symmetrized_rings(const RingInfo& source,
                                                           const model::TopologyIndexMap& mapping,
                                                           const model::TopologyBlock& scaffold);

// Whether anything in the topology carries stereo: a chiral tag, a bond
// direction, bond stereo or stereo atoms, a stereo group.
bool has_stereo_marks(const model::TopologyBlock& topology);

// Legacy stereo perception in clean mode, its valence updates written into
// `rows`. A topology without stereo marks gives the perception nothing to
// assign or clean, so there only the stale stereo codes of atoms and bonds
// are removed, without ranking or ring searches. `symmetrized`, when given,
// tells the clean-up the topology's symmetrized SSSR instead of a search.
std::expected<void, errors::StereoError> perceive_scaffold_stereo(
    model::TopologyBlock& topology, ValenceRows& rows, const RingInfo& ring_info,
    const SymmetrizedRingsSource* symmetrized = nullptr);

// Radicals, cached valences (recomputed leniently when any is missing), the
// valence rows, ring information (`handed_over` when it was found by a
// search, else a fast search), legacy stereo perception in clean mode, and
// "_StereochemDone" = 1 recorded as a computed molecule property. The rows
// and the ring information become the state's derived facts.
// `sanitized_source`, when given, is the symmetrized SSSR a full
// sanitisation found for the source the state was cut from (its rows mapped
// by `state.mapping`): the stereo clean-up takes the scaffold's symmetrized
// rings from it (`scaffold_symmetrized_rings`, when it reads them) instead
// of searching.
std::expected<void, errors::ScaffoldError> finalize_scaffold_state(
    ScaffoldState& state, std::shared_ptr<const RingInfo> handed_over,
    const RingInfo* sanitized_source = nullptr);

}  // namespace tarvex::core
