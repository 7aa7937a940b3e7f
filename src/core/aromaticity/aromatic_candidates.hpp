// Which atoms may be aromatic at all.
//
// Before a ring is tested for aromaticity each of its atoms must pass this
// test: an element the caller allows, a donor type other than NoElectron, a
// valence state not above the element's default, no radical (except on a
// neutral carbon), at most one multiple bond and, when asked, no multiple
// bond outside rings.
#pragma once

#include <cstdint>
#include <expected>

#include "core/aromaticity/electron_donor.hpp"
#include "core/elements/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct AromaticCandidateOptions {
  // Elements up to argon (otherwise only up to neon).
  bool allow_third_row = false;
  // A triple bond does not exclude the atom; it counts as a multiple bond.
  bool allow_triple_bonds = false;
  // With `allow_third_row`, selenium and tellurium too.
  bool allow_selenium_tellurium = false;
  // Only carbon and nitrogen.
  bool only_carbon_nitrogen = false;
  // A double or triple bond outside every ring does not exclude the atom.
  bool allow_exocyclic_multiple_bonds = false;
};

// Whether `atom` may be part of an aromatic ring, given its donor type. The
// valence rows are those of the topology; `bond_members` tells ring bonds.
std::expected<bool, errors::AromaticityError> is_aromaticity_candidate(
    const model::TopologyBlock& topology, BondRingRows bond_members,
    const ValenceRows& valence_rows, std::uint64_t atom, ElectronDonorType donor,
    const AromaticCandidateOptions& options);

}  // namespace tarvex::core
