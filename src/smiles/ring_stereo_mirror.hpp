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
#include <vector>

#include "core/elements/valence.hpp"
#include "model/topology.hpp"

namespace tarvex::smiles {

// True when some symmetry of the molecule's graph maps its tetrahedral
// configuration (`tags`, one per atom, relative to adjacency order) onto the
// same configuration with every atom of `group` inverted. Only the group's
// connected component is searched. Bond stereo is not compared, and a search
// that exceeds its step budget also answers true, so that the writer then
// keeps its usual relative form.
//
// `rows`, when given, are the per-atom rows of the search, kept by a caller
// that asks of many components of one molecule: sized for the molecule on
// first use and left as they were found (every entry unset) after each
// search, so that a search costs in proportion to its component rather than
// to the molecule.
struct MirrorRows {
  std::vector<std::size_t> parent;
  std::vector<std::size_t> classes;
  std::vector<std::size_t> image;
  std::vector<std::uint8_t> used;
  std::vector<std::uint8_t> inverted;
};

bool ring_stereo_group_is_invertible(const model::TopologyBlock& topology,
                                     const core::ValenceRows& valences,
                                     std::span<const model::ChiralTag> tags,
                                     std::span<const std::uint64_t> group,
                                     MirrorRows* rows = nullptr);

}  // namespace tarvex::smiles
