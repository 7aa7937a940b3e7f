// Whether an atom could be a tetrahedral stereo centre, judged from its
// connectivity alone, and the parity between two orderings of a centre's
// bonds, which turns a chiral tag into "R" or "S".
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// A bond that counts towards a stereo centre's degree: an order from Single
// to Other that is not a dative bond leaving the centre. (Inline: every atom
// of every read asks it of each bond.)
inline bool is_counted_stereo_bond(const model::Bond& bond, std::uint64_t center) {
  const auto code = model::code(bond.order);
  if (code < 1 || code > 20) return false;
  return !(bond.order == model::BondOrder::Dative && bond.begin.value == center);
}

// The signed low byte of an atom's implicit hydrogen count, or -1 when the
// row holds none for it.
inline std::int32_t stereo_implicit_hydrogens(const model::Atom& atom,
                                              std::span<const std::int32_t> implicit_hydrogens) {
  const std::uint64_t id = atom.id.value;
  return id < implicit_hydrogens.size()
             ? std::int32_t{static_cast<std::int8_t>(implicit_hydrogens[id] & 0xff)}
             : -1;
}

// The hydrogen count of an atom: stored hydrogens plus, unless implicit
// hydrogens are disabled on it, the signed low byte of its implicit count.
// A missing or negative implicit count is a valence error.
inline std::expected<std::int32_t, model::AtomValenceError> stereo_hydrogen_count(
    const model::Atom& atom, const ValenceRows& valences) {
  std::int32_t count = atom.body.explicit_hydrogens;
  if (atom.body.no_implicit) return count;
  const std::int32_t implicit = stereo_implicit_hydrogens(atom, valences.implicit_hydrogens);
  if (implicit < 0) {
    return std::unexpected(model::AtomValenceError::ImplicitValenceCacheNotInitialized{atom.id});
  }
  return count + implicit;
}

// Whether `atom` could be a tetrahedral centre: four counted neighbours, or
// three and a hydrogen (not an explicit hydrogen atom), or one of the
// three-coordinate exceptions: P and As, sulfoxide and sulfonium S and Se,
// and sp3 N in a three-membered ring or at a bridgehead.
std::expected<bool, errors::StereoError> is_possible_stereo_center(
    const model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo& ring_info,
    std::uint64_t atom);

// Answers the question above for every atom whose answer is still -1 (1 for
// yes, 0 for no), in atom order, and stops at the first atom that fails to
// answer: that one and those after it stay -1, so asking them one by one
// reports the failure at the atom where a caller meets it. Gives whether
// every answer asked for is in (no atom failed).
bool answer_possible_stereo_centers(const model::TopologyBlock& topology,
                                    const ValenceRows& valences, const RingInfo& ring_info,
                                    std::span<std::int8_t> answers);

// The number of transpositions that turn `probe` into `reference` (same
// members); only its parity matters.
std::expected<std::uint32_t, errors::StereoOrderError> count_swaps_to_interconvert(
    std::span<const std::uint64_t> reference, std::span<const std::uint64_t> probe);

// A neighbour of a stereo centre: its rank and the bond to it.
struct RankedNeighbor {
  std::uint32_t rank = 0;
  std::uint64_t bond = 0;
  friend bool operator==(const RankedNeighbor&, const RankedNeighbor&) = default;
};

// Ascending by rank, equal ranks by bond index.
void sort_ranked_neighbors(std::span<RankedNeighbor> neighbors);

}  // namespace tarvex::core
