// Clean-up rules run before valences are checked.
//
// Charge-separated groups are often drawn in a pentavalent "neutral" form
// that no valence rule accepts; the standard clean-up rewrites them into the
// charge-separated form:
// - nitro N(=O)=O -> [N+](=O)[O-] (one oxygen only);
// - azide N=N#N -> N=[N+]=[N-] (on the nitrogen that had valence 5);
// - P(=O)(=C)... with a five-valent phosphorus -> [P+]([O-])(=C)...;
// - oxo-halogens (Cl, Br, I bonded only to oxygens, valence 3, 5 or 7): every
//   X=O becomes X-[O-] and the halogen takes the positive charge.
// The organometallic clean-up turns a single bond from an over-valent
// non-metal (an amine nitrogen with a fourth bond to a metal) into a dative
// bond pointing at the metal.
//
// The rules edit bond orders, bond ends and formal charges in place and never
// add or remove atoms or bonds. A failure leaves earlier changes in place:
// callers run the rules on a working copy.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "errors/kekulize_errors.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The clean-up's error: an invalid topology, the valence error of an atom a
// rule had to inspect, or a failure of the canonical ranking.
using CleanupError = errors::ValenceRankError;

// Atomic numbers 0 (dummy), 1, 2, 5-10, 14-18, 33-36, 52-54, 85 and 86. Every
// other number, including those past 86, counts as a metal.
bool is_cleanup_nonmetal(std::uint8_t atomic_number);

// What plain_valence_sums found for every atom of the topology handed to
// the standard rules, which then read each valence from it instead of
// walking the atom's row, and keep it up to date as they lower bond orders.
struct CleanupValenceSums {
  std::span<std::int32_t> half_sums;
  std::span<std::int32_t> aromatic;
};

// Runs the standard rules (`standard`), then the organometallic rule
// (`organometallic`), on `topology` in place. `valences_cannot_fail`: the
// caller found `lenient_valences_cannot_fail(topology)` true (the standard
// rules keep that true: they change no element, no bond end, and set only
// single and double orders). `organometallic_rewrote`, when given, is set
// when the organometallic rule found a bond to rewrite. `sums`, when given,
// serves the standard rules and the organometallic rule's scan for donors;
// it no longer holds once that rule rewrites a bond.
std::expected<void, CleanupError> sanitize_cleanup_step(model::TopologyBlock& topology,
                                                        bool standard, bool organometallic,
                                                        bool valences_cannot_fail = false,
                                                        bool* organometallic_rewrote = nullptr,
                                                        CleanupValenceSums* sums = nullptr);

// A non-metal whose explicit valence exceeds the largest valence its
// isoelectronic element allows, or equals it in an aromatic atom with four
// connections (hydrogens included). Valences are computed leniently.
std::expected<bool, model::AtomValenceError> is_hypervalent_nonmetal(
    const model::TopologyBlock& topology, model::AtomId atom);

}  // namespace tarvex::core
