// Whether the sense of a group of ring stereo atoms can be chosen freely.
//
// The writer writes the first ring stereo atom of a group as "@" and its
// partners relative to it, so that the two equivalent tag sets of, say,
// cis-1,4-dimethylcyclohexane give one text. That is only sound when
// inverting the whole group gives the same molecule back; in a chiral cage
// (all four centres of a C2-symmetric tricyclohexane) it gives the
// enantiomer, and the writer must keep the drawn sense.
#pragma once

#include <cstdint>
#include <span>

#include "core/elements/valence.hpp"
#include "model/topology.hpp"

namespace tarvex::smiles {

// True when some symmetry of the molecule's graph maps its tetrahedral
// configuration (`tags`, one per atom, relative to adjacency order) onto the
// same configuration with every atom of `group` inverted. Only the group's
// connected component is searched. Bond stereo is not compared, and a search
// that exceeds its step budget also answers true, so that the writer then
// keeps its usual relative form.
bool ring_stereo_group_is_invertible(const model::TopologyBlock& topology,
                                     const core::ValenceRows& valences,
                                     std::span<const model::ChiralTag> tags,
                                     std::span<const std::uint64_t> group);

}  // namespace tarvex::smiles
