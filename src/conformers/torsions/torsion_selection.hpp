// Experimental torsion selection: which torsions the experimental-torsion
// force field of an embedding run biases and which trigonal centres it
// holds planar. `find_experimental_torsions` fills the torsion, angle and
// improper lists of the run's `EtkdgDetails`, in this order:
//
//   1. forced torsions (with basic knowledge): every amide or ester path the
//      bounds step fixed cis or trans gets a one-fold term of 75 that holds
//      it there;
//   2. table torsions (with torsion preferences): the rows of the run's
//      torsion-preference text in table order; each central bond takes the
//      first row, and within it the first match, that may be used. Bonds of
//      small bridged ring systems (two rings of up to eight bonds sharing two
//      or more bonds) and bonds in four or more rings get none, and a match
//      whose four atoms are all fixed by a coordinate map is passed over;
//   3. with basic knowledge: an improper record for every sp2 carbon,
//      nitrogen and oxygen with three neighbours, and a two-fold term of 100
//      on every still free bond of a four- to six-membered ring whose
//      torsion atoms are all sp2, keeping such rings flat.
//
// Diagnostic lines go to standard error when an environment variable is
// "1" and the molecule has its atom count: TARVEX_ROW16_TORSION_TRACE (4
// atoms), TARVEX_ROW20_TORSION_MATCH_TRACE (13), ORVANE_ROW61_TRACE (26),
// ORVANE_ROW57_TRACE (27), ORVANE_ROW34_TRACE (44) name each accepted table
// torsion, the 26-atom switch also the matches of row 349 and the filled
// lists; TARVEX_ROW34_TORSION_TIMING (44 atoms, rows slower than 10 ms) and
// ORVANE_ROW64_TRACE (106 atoms, every row) time the matching of each row.
//
// The first error ends the call; the lists keep what was appended before it.
// One call per molecule or fragment, on the calling thread; the only shared
// state is the table cache.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "conformers/conformer_errors.hpp"
#include "conformers/embed_records.hpp"
#include "core/rings/ring_info.hpp"
#include "model/topology.hpp"

namespace tarvex::conformers {

// The settings of `EmbedParams` the selection reads.
struct ExperimentalTorsionSettings {
  bool use_exp_torsion_angle_prefs = false;
  bool use_small_ring_torsions = false;
  bool use_macrocycle_torsions = false;
  bool use_basic_knowledge = false;
  std::int32_t et_version = 2;
};

// `details` must hold its forced torsions and constrained atoms already;
// the valence rows are those the substructure matcher reads (one per atom).
std::expected<void, errors::TorsionPreferenceError> find_experimental_torsions(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::span<const std::int32_t> explicit_valence, std::span<const std::int32_t> implicit_hydrogens,
    EtkdgDetails& details, const ExperimentalTorsionSettings& settings);

}  // namespace tarvex::conformers
