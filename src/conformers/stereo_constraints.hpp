// The stereo constraints of one embedding: what a fragment's stereo
// information asks of its 3D coordinates, derived once before the attempts.
//
//   1. Chiral sets: every centre with a clockwise or counter-clockwise tag
//      (at least three neighbours, else "Cannot be a chiral center") gets a
//      signed volume interval, [-100, -5] / [5, 100] with four neighbours and
//      [-100, -2] / [2, 100] with three (the centre standing in for the
//      fourth point).
//   2. Tetrahedral centres: an untagged carbon or nitrogen with four
//      neighbours that lies in two or more rings and in no three-membered
//      ring (a bridgehead whose geometry must stay sane) and is not fixed by
//      the coordinate map gets a set with zero bounds.
//   3. Atropisomer axes (STEREOATROPCW/CCW bonds) become chiral sets of four
//      substituent points, [1, 100] or [-100, -1]; an axis without two exo
//      bonds at either end is reported back so that the caller can warn.
//   4. Around every double bond: linear-check triples (neighbour, double-bond
//      atom, other double-bond atom), and for a stereo double bond its four
//      atoms with the sign of the wanted dihedral (-1 for Z and cis) unless
//      the coordinate map fixes both of its stereo atoms.
// Bit 0 of a set's flags marks a centre in more than one ring of size 3 or 4.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "conformers/conformer_errors.hpp"
#include "conformers/embed_params.hpp"
#include "core/rings/ring_info.hpp"
#include "model/topology.hpp"

namespace tarvex::conformers {

struct ChiralSet {
  std::uint64_t centre = 0;
  std::uint64_t idx1 = 0;
  std::uint64_t idx2 = 0;
  std::uint64_t idx3 = 0;
  std::uint64_t idx4 = 0;  // the centre itself for a three-coordinate centre
  double lower_volume_bound = 0.0;
  double upper_volume_bound = 0.0;
  std::uint64_t flags = 0;
  friend bool operator==(const ChiralSet&, const ChiralSet&) = default;
};
using ChiralSetList = std::vector<std::shared_ptr<const ChiralSet>>;

// Stereo atom of the begin side, begin atom, end atom, stereo atom of the
// end side; sign -1 for Z and cis, +1 for E, trans and the atropisomer values.
struct StereoDoubleBond {
  std::array<std::uint64_t, 4> atoms{};
  std::int32_t sign = 0;
  friend bool operator==(const StereoDoubleBond&, const StereoDoubleBond&) = default;
};

// A neighbour n, a double-bond atom a and the other atom of that bond: the
// n-a-c angle must not straighten out.
struct LinearTriple {
  std::array<std::uint64_t, 3> atoms{};
  friend bool operator==(const LinearTriple&, const LinearTriple&) = default;
};

struct CentreConstraints {
  ChiralSetList chiral_sets;
  ChiralSetList tetrahedral_centres;
};

// Steps 1 and 2 over the atoms in index order. `ring_info` is the
// fragment's symmetrized SSSR; `coord_map` the map in use, or null.
std::expected<CentreConstraints, errors::EmbeddingError> collect_chiral_centres(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap* coord_map);

// Step 3: appends the axes' sets to `chiral_sets` and returns the indices of
// the bonds ignored for want of two exo substituents at either end.
std::expected<std::vector<std::uint64_t>, errors::EmbeddingError> collect_atropisomer_sets(
    const model::TopologyBlock& topology, ChiralSetList& chiral_sets);

// Step 4: empties and refills both lists. A stereo double bond without
// exactly two stereo atoms fails with "stereo double bond requires two
// controlling atoms".
std::expected<void, errors::EmbeddingError> collect_double_bond_constraints(
    const model::TopologyBlock& topology, std::vector<LinearTriple>& triples,
    std::vector<StereoDoubleBond>& stereo_double_bonds, const CoordinateMap* coord_map);

}  // namespace tarvex::conformers
