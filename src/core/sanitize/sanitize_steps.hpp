// The steps of sanitization that sit on kekulization, aromaticity,
// conjugation, hybridization and valence assignment.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/ring_errors.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// One bit per atom position in 64-bit words. Bits are only ever set.
struct AromaticAtomSet {
  std::vector<std::uint64_t> words;

  static AromaticAtomSet for_atoms(std::uint64_t atom_count) {
    AromaticAtomSet set;
    set.reset(atom_count);
    return set;
  }
  // No atom marked, room for `atom_count` (the words kept, when large enough).
  void reset(std::uint64_t atom_count) { words.assign((atom_count + 63) / 64, 0); }
  [[nodiscard]] bool test(std::uint64_t atom) const {
    const std::uint64_t word = atom / 64;
    return word < words.size() && ((words[word] >> (atom % 64)) & 1u) != 0;
  }
  void set(std::uint64_t atom) {
    const std::uint64_t word = atom / 64;
    if (word < words.size()) words[word] |= std::uint64_t{1} << (atom % 64);
  }
};

// Sets the bit of every aromatic atom and of both ends of every aromatic
// bond.
void mark_aromatic_atoms(const model::TopologyBlock& topology, AromaticAtomSet& set);

// Kekulizes every atom and bond in place: first by atom order, then, when
// that fails because a ring system cannot be assigned (an aromatic atom
// outside rings, no Kekule form, a changed valence, a valence rule broken),
// once more in canonical order after the aromatic marks and the rows were
// restored. `valences` is completed, and computed again for every atom whose
// bonds or aromatic flag changed, so that it holds the Kekule form's own
// values (a pyrrole-type N hands its hydrogen to the implicit count). The ring slot
// receives the rings kekulization computed; an empty slot stays empty when
// none were. `valences_current`: the rows were just assigned from this
// topology (see KekulizeParams::valences_current). `changed_atoms`, when
// given, is left empty when no bond or aromatic flag changed, else gets one
// entry per atom: 1 where the atom's aromatic flag or one of its bonds did.
std::expected<void, errors::KekulizeError> sanitize_kekulize_step(
    model::TopologyBlock& topology, ValenceRows& valences, std::optional<RingInfo>& ring_slot,
    const model::QueryState* query_state, bool valences_current = false,
    std::vector<std::uint8_t>* changed_atoms = nullptr);

struct AromaticityStepResult {
  model::TopologyBlock topology;
  std::uint64_t aromatic_ring_count = 0;
};

// Perceives aromaticity with the default model over the rings of
// `ring_info`; the result must keep the atom and bond counts, and cannot
// report more aromatic rings than there are rings.
std::expected<AromaticityStepResult, errors::AromaticityError> sanitize_aromaticity_step(
    model::TopologyBlock topology, const RingInfo& ring_info, const ValenceRows& valences,
    const model::QueryState* query_state);
// The same on the caller's topology, returning the aromatic ring count; on
// failure the topology may be left half marked. `bond_rows_walked` and
// `plain_for_walks` (is_plain_for_walks of the topology and `valences`): see
// perceive_aromaticity_in_place.
std::expected<std::uint64_t, errors::AromaticityError> sanitize_aromaticity_in_place(
    model::TopologyBlock& topology, const RingInfo& ring_info, const ValenceRows& valences,
    const model::QueryState* query_state, bool bond_rows_walked = false,
    std::optional<bool> plain_for_walks = std::nullopt);

// Sets each bond's conjugated flag to its aromatic flag, then marks the
// conjugated systems. The rows must hold one non-negative entry per atom.
// `plain_for_walks`, when given, must be is_plain_for_walks of the topology
// and rows (a run computes it once for this step and the next).
std::expected<model::TopologyBlock, errors::ConjugationError> sanitize_conjugation_step(
    model::TopologyBlock topology, const ValenceRows& valences,
    std::optional<bool> plain_for_walks = std::nullopt);

// One hybridization per atom, read with the bonds' conjugated flags. The
// topology is not changed.
std::expected<std::vector<model::Hybridization>, errors::HybridizationError>
sanitize_hybridization_step(const model::TopologyBlock& topology, const ValenceRows& valences,
                            std::optional<bool> plain_for_walks = std::nullopt);

struct AdjustedHydrogens {
  model::TopologyBlock topology;
  ValenceRows valences;
};

// Keeps every atom's hydrogen total: an atom whose recomputed implicit count
// dropped below the one in `valences` gets the difference as explicit
// hydrogens. With `aromatic_atoms` only the atoms of the set are looked at
// (the others keep their rows). Returns the new rows.
// With `strict_rows`, its entry i is set to 1 when row i of the result is
// known to be what the strict calculation gives for atom i of the result (the
// atom was recomputed, kept its hydrogens and breaks no rule), else 0.
std::expected<AdjustedHydrogens, errors::HydrogenAdjustmentError> adjust_hydrogens_step(
    model::TopologyBlock topology, const ValenceRows& valences,
    const AromaticAtomSet* aromatic_atoms, std::vector<std::uint8_t>* strict_rows = nullptr);
// The same on the caller's topology and rows, which become the result's; on
// failure both may be left half adjusted. `bond_half_sums`, when it has one
// entry per atom, must hold each atom's bond contributions in half units as
// a plain reading of the rows finds them (plain_valence_sums_over_bonds
// less the stored hydrogens); atoms flagged aromatic are then valued from
// them instead of walking their rows. `ids_are_indices`: the caller knows
// that every atom has its index as id.
std::expected<void, errors::HydrogenAdjustmentError> adjust_hydrogens_in_place(
    model::TopologyBlock& topology, ValenceRows& valences, const AromaticAtomSet* aromatic_atoms,
    std::vector<std::uint8_t>* strict_rows = nullptr,
    std::span<const std::int32_t> bond_half_sums = {}, bool ids_are_indices = false);

// Strict valences of every atom.
std::expected<ValenceRows, model::AtomValenceError> final_valence_check(
    const model::TopologyBlock& topology);

}  // namespace tarvex::core
