// Hybridization: one orbital type per atom.
//
// The number of hybrid orbitals is the atom's sigma neighbours and hydrogens
// plus its lone pairs; an atom below an octet (borane, a carbocation, a
// radical) counts its unpaired electrons as occupying orbitals of their own.
// Dative bonds count only at their acceptor and zero-order bonds never.
// Chiral tags that fix a geometry (tetrahedral with four substituents,
// square-planar, trigonal-bipyramidal, octahedral) decide on their own, and
// actinides and heavier take their plain degree. A four-orbital atom with at
// most three substituents next to a conjugated bond (the amide nitrogen, the
// hydroxyl oxygen of an acid) is planar: sp2.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "core/elements/valence.hpp"
#include "errors/ring_errors.hpp"
#include "model/enums.hpp"
#include "model/ids.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The orbital count of one atom. The valence rows must cover the atom.
std::expected<std::int32_t, errors::HybridizationError> count_hybrid_orbitals(
    const model::TopologyBlock& topology, const ValenceRows& valence_rows, model::AtomId atom);

// One value per atom, in atom order, with one conjugation flag per bond (as
// conjugation perception returns them) and valence rows holding one
// non-negative entry per atom.
std::expected<std::vector<model::Hybridization>, errors::HybridizationError>
hybridization_from_valence_rows(const model::TopologyBlock& topology,
                                const ValenceRows& valence_rows,
                                const std::vector<bool>& conjugated_bonds);

// The same with the bonds' own `is_conjugated` as the flags.
std::expected<std::vector<model::Hybridization>, errors::HybridizationError>
hybridization_from_bond_flags(const model::TopologyBlock& topology,
                              const ValenceRows& valence_rows);

// The same for a caller that already knows whether the topology and rows
// are plain for walks (`plain_for_walks` must be is_plain_for_walks of them).
std::expected<std::vector<model::Hybridization>, errors::HybridizationError>
hybridization_from_bond_flags(const model::TopologyBlock& topology,
                              const ValenceRows& valence_rows, bool plain_for_walks);

// The in-place form used by sanitization: the flags are the bonds' own
// `is_conjugated`, and each atom's `hybridization` is written. The topology
// is unchanged on failure.
std::expected<void, errors::HybridizationError> set_hybridization(model::TopologyBlock& topology,
                                                                  const ValenceRows& valence_rows);

// The same for a caller that knows whether the topology and rows are plain
// for walks; a plain one has each code written as it is found, without a
// list of them.
std::expected<void, errors::HybridizationError> set_hybridization(model::TopologyBlock& topology,
                                                                  const ValenceRows& valence_rows,
                                                                  bool plain_for_walks);

}  // namespace tarvex::core
