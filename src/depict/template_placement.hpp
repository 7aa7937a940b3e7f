// Drawing a ring system from a matching template.
//
// Templates of the system's atom count are tried in library order. Cheap
// counts reject most of them (bond count, and the profile of atoms with 0,
// 1, 2, 3 and 4 or more neighbours inside the system); a graph match then
// maps every template atom onto an atom of the system, honouring the
// templates' connection counts; a template whose picture would contradict a
// cis/trans double bond of the molecule is passed over. The first template
// that survives places the system: its atoms are `fixed` at the template's
// coordinates, so later partial mirrors leave the drawing as it is.
//
// Templates are plain graphs of generic atoms and bonds, so the match is a
// small graph isomorphism search of its own: every template atom maps to a
// distinct system atom with the same number of neighbours inside the system
// (and the same total number where the template fixes it), and template
// bonds map to bonds.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "depict/embedded_fragment.hpp"
#include "depict/ring_templates.hpp"

namespace tarvex::depict {

// The atoms of the rings, each once, in order of first appearance.
std::vector<std::uint64_t> ring_system_atoms(std::span<const std::vector<std::uint64_t>> rings);
std::vector<std::uint64_t> ring_system_atoms(const core::RingInfo& rings,
                                             std::span<const std::uint64_t> ring_indices);

// One match of the template's atoms (by template atom index) onto molecule
// atoms of `in_system`, or none. The search gives up (no match) after a
// fixed number of steps, so a pathological graph cannot hang the layout.
std::optional<std::vector<std::uint64_t>> match_ring_template(
    const TemplateQuery& query, const model::TopologyBlock& topology,
    std::span<const std::uint64_t> system_atoms, const std::vector<bool>& in_system);

// Places the ring system into the empty `fragment` from the first fitting
// template; false when none fits.
std::expected<bool, DepictError> place_ring_system_from_template(
    EmbeddedFragment& fragment, std::span<const std::uint64_t> system_atoms,
    const RingTemplateLibrary& templates);

}  // namespace tarvex::depict
