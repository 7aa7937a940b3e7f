// Ring stereo special cases.
//
// A ring atom whose two ring branches rank as equivalent can still be a
// stereo centre when another such centre sits in the same ring system: the
// cis and trans isomers of a 1,4-disubstituted cyclohexane differ although
// neither ring carbon has four different CIP neighbours. Tagged candidates
// are linked, through a breadth-first walk over ring bonds, to the other
// tagged candidates of their ring system; each records its partners in
// "_ringStereoAtoms" as +(a + 1) when partner a carries the same chiral tag
// and -(a + 1) when it carries the other one.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/property_value.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

inline constexpr std::string_view ring_stereo_candidate_key = "_ringStereochemCand";
inline constexpr std::string_view ring_stereo_atoms_key = "_ringStereoAtoms";

// Two tagged ring atoms linked as ring stereo partners.
struct RingStereoRelation {
  std::uint64_t atom = 0;
  std::uint64_t partner = 0;
  bool same_tag = false;
  friend auto operator<=>(const RingStereoRelation&, const RingStereoRelation&) = default;
};

// A property the caller must write on an atom (listed as computed when
// `computed` is set).
struct RingStereoPropertyWrite {
  std::uint64_t atom = 0;
  std::string_view key;
  model::PropertyValue value;
  bool computed = true;
  friend bool operator==(const RingStereoPropertyWrite&, const RingStereoPropertyWrite&) = default;
};

struct RingStereoSpecialCases {
  // Only when asked for: sorted by atom, partner, flag; no duplicates.
  std::vector<RingStereoRelation> relations;
  // Per atom: linked to at least one partner.
  std::vector<bool> special;
  // In the order the atoms were registered.
  std::vector<RingStereoPropertyWrite> writes;
};

// Links the tagged ring stereo candidates of each ring system. Reads the
// topology only; the caller applies `writes`. `ranks` has one CIP rank per
// atom (an atom without a rank counts as rank 0).
std::expected<RingStereoSpecialCases, errors::PotentialStereoError> find_ring_stereo_special_cases(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, std::span<const std::uint32_t> ranks, bool want_relations);

// The memo and registrations the candidate test shares with the walk.
struct RingStereoScratch {
  enum class Registration : std::uint8_t { Candidate, List };
  std::vector<std::int8_t> memo;  // -1 unknown, 0 false, 1 true
  std::vector<std::pair<std::uint64_t, Registration>> registrations;
  std::vector<std::optional<std::vector<std::int32_t>>> working;  // stored lists

  explicit RingStereoScratch(std::size_t atom_count) : memo(atom_count, -1), working(atom_count) {}
};

// Whether a ring atom is a ring stereo candidate: its ring neighbours fall
// into fewer rank classes than there are of them, and its other neighbours
// leave it a possible centre. A stored "_ringStereochemCand" decides.
std::expected<bool, errors::PotentialStereoError> is_ring_stereo_candidate(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, std::span<const std::uint32_t> ranks, std::uint64_t atom,
    RingStereoScratch& scratch);

// A copy of the atom's current partner list: its stored working list, else
// its "_ringStereoAtoms" property, else empty.
std::expected<std::vector<std::int32_t>, errors::PotentialStereoError> current_ring_stereo_atoms(
    std::span<const model::Atom> atoms, const RingStereoScratch& scratch, std::uint64_t atom);

}  // namespace tarvex::core
