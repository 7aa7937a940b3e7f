// Conjugation: which bonds belong to a delocalized pi system.
//
// An atom is a candidate when it has a pi electron to share and is not
// saturated beyond its default valence; second-row-and-below atoms with five
// outer electrons (P, As) or with six and two or more substituents
// (thioethers, thiols) are kept out because their lone pairs barely overlap
// with a carbon p orbital. A multiple (or aromatic) bond between two
// candidates is conjugated together with every other bond of the same atom
// that leads to a candidate with at most three substituents, as long as the
// atom itself has two or three substituents (planar, trigonal or linear).
// Aromatic bonds are conjugated from the start.
//
// Marks are only ever set, so the result does not depend on atom order.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/elements/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The candidate test of one atom.
struct ConjugationCandidate {
  std::uint64_t substituents = 0;  // neighbours plus all hydrogens; 0 for non-candidates
  bool candidate = false;
  friend bool operator==(const ConjugationCandidate&, const ConjugationCandidate&) = default;
};

// One record per atom, in atom order.
std::expected<std::vector<ConjugationCandidate>, errors::ConjugationError> conjugation_candidates(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows);

// Sets the flags of the conjugated bonds (never clears one). `flags` is grown
// to the bond count when shorter. Nothing is set on failure.
std::expected<void, errors::ConjugationError> mark_conjugated_bonds(
    const model::TopologyBlock& topology, std::span<const ConjugationCandidate> candidates,
    std::vector<bool>& flags);

// The same, setting the bonds' own `is_conjugated`.
std::expected<void, errors::ConjugationError> mark_conjugated_bonds(
    model::TopologyBlock& topology, std::span<const ConjugationCandidate> candidates);

// One flag per bond: its aromatic flag, then the marking. The valence rows
// must have one non-negative entry per atom.
std::expected<std::vector<bool>, errors::ConjugationError> conjugation_from_valence_rows(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows);

// The in-place form used by sanitization: every bond's `is_conjugated` is
// reset to its `is_aromatic`, then marked. The topology is unchanged on
// failure.
std::expected<void, errors::ConjugationError> set_conjugation(model::TopologyBlock& topology,
                                                              const ValenceRows& valence_rows);

// The same for a caller that already knows whether the topology and rows
// are plain for walks (`plain_for_walks` must be is_plain_for_walks of them),
// so that a run of steps over the same rows asks once.
std::expected<void, errors::ConjugationError> set_conjugation(model::TopologyBlock& topology,
                                                              const ValenceRows& valence_rows,
                                                              bool plain_for_walks);

}  // namespace tarvex::core
