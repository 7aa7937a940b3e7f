// Local tests that propose stereo candidates before any ranking.
//
// An atom is a tetrahedral candidate when its counted bonds and hydrogens can
// carry four different ligands (with the three-coordinate exceptions of
// phosphorus, arsenic, sulfoxide and sulfonium sulfur or selenium, and
// nitrogen held in a three-membered ring or at a bridgehead); a metal-like
// atom with two to six ligands is a non-tetrahedral candidate; a double bond
// is a cis/trans candidate when each end has one or two other ligands, at
// most one hydrogen, neither end is the linear middle atom of cumulated double
// bonds (allene carbon, azide nitrogen), and the bond is in no ring of seven
// atoms or fewer. The tests see only the atom or bond and its neighbourhood:
// symmetry is left to the refinement of potential stereo perception.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Checks ring information against the topology before its rows are read:
// initialised; membership tables of the topology's size (or of a topology to
// which only terminal hydrogens were added since); parallel ring tables of
// equal ring sizes; ring atoms, ring bonds and membership entries in range.
// Fails with InvalidRingInfo naming the first fault.
std::expected<void, errors::PotentialStereoError> validate_ring_info_rows(
    const model::TopologyBlock& topology, const RingInfo& ring_info);

// The answer of the bond-row check of ring information, shared by the double
// bond tests of one call: 2 not yet asked, 1 fits, 0 does not fit.
enum class RingRowsFit : std::uint8_t { No = 0, Yes = 1, NotAsked = 2 };

// Whether `atom` can be a tetrahedral stereo centre. Ring information is
// needed only for three-coordinate nitrogen; `ring_info_validated` tells that
// it was already checked and is set once this call checks it. The atom must
// be in range.
std::expected<bool, errors::PotentialStereoError> is_potential_chiral_atom(
    const model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo* ring_info,
    bool& ring_info_validated, std::uint64_t atom);

// Whether `atom` can be a square-planar, trigonal-bipyramidal or octahedral
// centre: beryllium or an element from magnesium on, two to six ligands, and
// a non-tetrahedral tag or (untagged) at least four ligands.
std::expected<bool, errors::PotentialStereoError> is_potential_nontetrahedral_atom(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::uint64_t atom);

// Whether double bond `bond` can carry cis/trans stereo. With `rows_fit`
// (shared by the bonds of one call) the ring information must be initialised
// and its bond rows fit the topology; without it the rings are searched for
// the bond directly.
std::expected<bool, errors::PotentialStereoError> is_potential_stereo_double_bond(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, std::uint64_t bond, RingRowsFit* rows_fit);

// Stored plus implicit hydrogens plus hydrogen-atom neighbours.
std::expected<std::uint32_t, errors::PotentialStereoError> total_hydrogen_count(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::uint64_t atom);

// A neighbour is an ordinary hydrogen atom (no isotope).
bool has_plain_hydrogen_neighbor(const model::TopologyBlock& topology, std::uint64_t atom);

// An incident bond is marked conjugated.
bool has_conjugated_bond(const model::TopologyBlock& topology, std::uint64_t atom);

// Stored plus implicit hydrogens (none with the no-implicit flag); a missing
// or negative implicit entry is the Valence error.
std::expected<std::int32_t, errors::PotentialStereoError> potential_hydrogen_count(
    const model::Atom& atom, std::span<const std::int32_t> implicit_hydrogens);

// The low byte of a valence row entry, read as a signed count.
inline std::int32_t valence_row_byte(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xff));
}

}  // namespace tarvex::core
