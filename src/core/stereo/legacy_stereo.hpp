// Legacy stereo perception: stereo descriptors from what a molecule already
// carries.
//
// Chiral tags and CIP ranks give tetrahedral centres the code "R" or "S"
// ("_CIPCode"); slash/backslash marks around double bonds give them Z, E or
// Any. With `flag_possible` every atom that could be a centre is marked
// "_ChiralityPossible". Clean mode first clears old codes and at the end
// removes every stereo mark that cannot hold: chiral tags that got no code
// (unless a ring stereo partner keeps them), stereo on double bonds in small
// rings or at chain ends, wedges and slash marks that point at nothing, and
// hydrogens that were only written to carry a chiral tag; it also prunes the
// stereo groups. Readers, writers and most perceptions run this before they
// read stereo.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "core/stereo/atropisomer.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The result of the wrappers.
struct LegacyStereoOutcome {
  // The ring information the run built (a fast search when the caller had
  // none, a symmetrized SSSR when clean mode needed one).
  std::optional<RingInfo> built_ring_info;
  model::TopologyBlock topology;
  // Atoms whose valence cache the run recomputed, for the caller to refresh
  // its valence rows.
  std::vector<ValenceUpdate> valence_updates;
};

// Whether a clean run hands back the symmetrized SSSR rings its last steps
// read (`Kept`, found before those steps whether or not they read them), or
// finds them only when a step does (`OnlyWhenRead`: a chiral tag left
// without a code, or an atropisomer axis), for callers that drop them.
enum class CleanRings : std::uint8_t { Kept, OnlyWhenRead };

// A caller that can tell the symmetrized SSSR rings of the topology without
// the search (exactly what the search would find) hands this over as
// `symmetrized`: the clean-up asks it, with the topology it runs on, only
// when a step reads the rings, and searches when it gives nothing. The ring
// slot keeps what it held.
class SymmetrizedRingsSource {
 public:
  [[nodiscard]] virtual std::shared_ptr<const RingInfo> rings(
      const model::TopologyBlock& topology) const = 0;

 protected:
  ~SymmetrizedRingsSource() = default;
};

// The core, editing `topology` in place. `ring_slot` receives the ring
// information the run builds; when it already holds one on entry that one is
// used instead of `ring_info`. `known_ranks`, when given, are the ranks
// set_settled_cip_rank_properties would find for `topology` and `valences`
// (a caller that perceives many copies of one graph ranks it once). On
// failure the topology may be partly changed.
std::expected<void, errors::StereoError> legacy_stereo_perception(
    model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo& ring_info,
    const QueryAtomFlags* query_atoms, const AtropisomerCoordinates& conformer, bool clean_it,
    bool flag_possible, std::optional<RingInfo>& ring_slot, std::vector<ValenceUpdate>& updates,
    CleanRings clean_rings = CleanRings::Kept,
    const SymmetrizedRingsSource* symmetrized = nullptr,
    const SettledCipRanks* known_ranks = nullptr);

// The core without query atoms or conformer, on a topology taken over.
std::expected<LegacyStereoOutcome, errors::StereoError> assign_stereochemistry_legacy(
    model::TopologyBlock topology, const ValenceRows& valences, const RingInfo& ring_info,
    bool clean_it, bool flag_possible);

// The same, giving only the topology.
std::expected<model::TopologyBlock, errors::StereoError> assign_stereochemistry_legacy_topology(
    model::TopologyBlock topology, const ValenceRows& valences, const RingInfo& ring_info,
    bool clean_it, bool flag_possible);

// Always in clean mode, with the caller's query atom flags and conformer
// (for atropisomer perception) passed through.
std::expected<LegacyStereoOutcome, errors::StereoError> assign_stereochemistry_legacy_clean(
    model::TopologyBlock topology, const ValenceRows& valences, const RingInfo& ring_info,
    const QueryAtomFlags* query_atoms, const AtropisomerCoordinates& conformer, bool flag_possible,
    CleanRings clean_rings = CleanRings::Kept,
    const SymmetrizedRingsSource* symmetrized = nullptr);

}  // namespace tarvex::core
