// The aromaticity model the MMFF94 force field expects.
//
// Instead of donor classes and fused ring sets, pi electrons are counted ring
// by ring on a Kekule form: two per ring double bond, one per exocyclic
// double bond to an atom already aromatic, and a lone pair for five-membered
// (odd) rings holding N, O or two-connected S. Rings whose exocyclic
// neighbours sit in rings not yet examined wait for the next pass, so
// aromaticity spreads through fused systems until nothing changes. Ring
// carbons and nitrogens must already be Sp2 (sanitized hybridization).
#pragma once

#include <cstdint>
#include <expected>

#include "core/aromaticity/aromaticity.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Perceives MMFF94 aromaticity on a copy of `topology`; the input and the
// ring information are only read. An aromatic input is kekulized first
// unless `already_kekulized`. Aromatic rings get Aromatic bonds, and their
// heteroatoms' implicit hydrogens become explicit. The count starts at 1 and
// adds one per ring whose atoms are all aromatic.
std::expected<AromaticityResult, errors::AromaticityError> perceive_mmff94_aromaticity(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const model::QueryState* query_state, bool already_kekulized);

// The implicit hydrogen count of `atom` for a given explicit valence, with
// no violation checks.
std::expected<std::int32_t, model::AtomValenceError> implicit_valence_for_explicit(
    const model::TopologyBlock& topology, std::uint64_t atom, std::int32_t explicit_valence);

}  // namespace tarvex::core
