// The SMILES writer: one molecule to SMILES text, each connected component
// written separately and the component texts joined with ".". Writing edits
// a private copy of the topology, or reads the caller's rows through a
// read-only view when it has nothing to change in them; the caller's
// molecule is never changed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "smiles/traversal.hpp"
#include "smiles/write_errors.hpp"
#include "smiles/write_neighbours.hpp"
#include "smiles/write_params.hpp"

namespace tarvex::smiles {

// The text with the atom indices in the order their atoms are written and
// the bond indices in the order their bonds are written.
struct SmilesWriteResult {
  std::string text;
  std::vector<std::uint64_t> atom_order;
  std::vector<std::uint64_t> bond_order;
  friend bool operator==(const SmilesWriteResult&, const SmilesWriteResult&) = default;
};

using ComponentResult = SmilesWriteResult;

// Whether a write stops at a keyboard interrupt (base/interrupt.hpp). The
// writes a user asks for do, and fail with `Interrupted` rather than give part
// of a text; the keys that other computations write as a step of their own
// work do not, so that those computations decide what an interrupt means to
// them.
enum class WriteInterrupts : std::uint8_t { Stop, Ignore };

// The interrupt polls of a write before its scope opens (LazyInterruptScope):
// a write polls once or twice a component, and a molecule large enough to
// take a noticeable time opens the scope at the first poll.
inline std::uint32_t polls_before_opening(std::size_t atom_count) {
  return atom_count >= 4096 ? 1 : 1024;
}

// `ring_info`: the molecule's cached ring information, or null. `cx_output`
// is set only by the CX-SMILES writer; `random_state` only by random SMILES,
// whose caller holds the state's lock. `sanitized_valences`, when given, are
// the valence rows a sanitization running every stage produced for exactly
// this topology; the writer then need not assign them again. Canonical CX
// output writes up to four AND and OR groups in the same form whichever of
// their equivalent forms the topology holds. `interrupts`: see
// WriteInterrupts.
std::expected<SmilesWriteResult, WriterError> write_smiles(const model::TopologyBlock& topology,
                                                           const model::MoleculeProperties& properties,
                                                           const core::RingInfo* ring_info,
                                                           const SmilesWriteParams& params,
                                                           bool cx_output = false,
                                                           std::uint32_t* random_state = nullptr,
                                                           const core::ValenceRows* sanitized_valences = nullptr,
                                                           WriteInterrupts interrupts = WriteInterrupts::Stop);

// The text write_smiles gives for plain (not CX) output, for callers that
// read no atom or bond order: the orders are then not gathered. It stops at
// a keyboard interrupt.
std::expected<std::string, WriterError> write_smiles_text(const model::TopologyBlock& topology,
                                                          const model::MoleculeProperties& properties,
                                                          const core::RingInfo* ring_info,
                                                          const SmilesWriteParams& params,
                                                          const core::ValenceRows* sanitized_valences = nullptr);

// The most AND and OR groups a canonical writer writes in every one of their
// forms (2^n texts) when ranks that leave their senses unread tie them.
inline constexpr std::size_t kMostGroupsWrittenInEveryForm = 6;

// Whether a canonical writer must write the topology in every form of
// `groups` (the positions of the groups it may turn over; two to
// kMostGroupsWrittenInEveryForm of them), with ranks that read every group's
// senses: a member of one, or a neighbour of a member, is tied with another
// atom in the ranks that read none of their senses, so orienting each group
// on its lowest-ranked member would depend on the atom order.
bool stereo_groups_need_every_form(const model::TopologyBlock& topology,
                                   std::span<const std::uint64_t> groups);

// The components as ascending atom lists, numbered in the order of their
// lowest atom.
std::vector<std::vector<std::uint64_t>> connected_components(const model::TopologyBlock& topology);

// One byte per bond, 1 for a ring bond: from the cached ring information for
// a one-component molecule whose cache holds symmetrized SSSR rings, else
// from `cycle_bond_flags`.
std::vector<std::uint8_t> bond_ring_flags(const model::TopologyBlock& topology,
                                          const core::RingInfo* ring_info,
                                          std::size_t component_count);

// The kekulized component with its valence rows.
struct KekulizedComponent {
  model::TopologyBlock topology;
  core::ValenceRows valences;
};

std::expected<KekulizedComponent, WriterError> kekulize_component(const ExtractedComponent& component,
                                                                  const core::ValenceRows& valences,
                                                                  const core::RingInfo* ring_info);

std::vector<std::uint8_t> zeroed_byte_vec(std::size_t n);
std::vector<std::uint64_t> concat_component_atom_orders(std::span<const ComponentResult> results);
std::vector<std::uint64_t> concat_component_bond_orders(std::span<const ComponentResult> results);
bool component_contains_atom(std::optional<std::uint64_t> root, std::span<const std::uint64_t> atoms);
std::optional<std::uint64_t> lowest_rank_atom(std::span<const std::uint64_t> atoms,
                                              std::span<const std::uint64_t> ranks);
std::vector<std::uint64_t> stack_atoms(const TraversalStack& stack);
std::vector<std::uint64_t> stack_bonds(const TraversalStack& stack);
// By text (byte order), then atom order, then bond order.
void sort_component_results(std::vector<ComponentResult>& results);

WriterError writer_error_from_ring_info(const errors::RingInfoError& error);
WriterError writer_error_from_canon_rank(const errors::CanonicalRankError& error);

}  // namespace tarvex::smiles
