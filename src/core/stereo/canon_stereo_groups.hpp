// Canonical form of AND and OR stereo groups for the SMILES writer.
//
// Inverting every member of an AND or OR group gives the same molecule, so a
// canonical writer picks one of the two forms: the one in which the group's
// lowest-ranked atom is counter-clockwise. Members are ordered by rank. A
// group that shares a ring system with a centre outside it keeps the form it
// has: inverting it alone can change which of that ring system's centres are
// stereocentres (one bridgehead of a bicycle, with the ring carbon whose
// configuration rests on both), so the other form would read back as another
// molecule.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>

#include "base/text_error.hpp"
#include "errors/error_type.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Group map: a group's lowest-ranked atom to the group's position in the
// topology's stereo-group list.
using StereoGroupMap = std::map<std::uint64_t, std::uint64_t>;

// Rewrites the topology's stereo groups in place, one per group in the same
// order: absolute groups unchanged; AND and OR groups with atoms sorted by
// rank, bonds by (higher end rank, lower end rank), inverted unless the
// lowest-ranked atom is CCW (a group of bonds only: unless its first bond is
// atropisomeric CCW), and their ids reset to 0. Ring stereo atoms (atoms with
// "_ringStereoAtoms") take no part in that choice: the writer rewrites their
// tags from their partner relations, so the group is oriented on its
// lowest-ranked other atom, and a group of ring stereo atoms alone is not
// inverted and not entered in the map. Inverting a ring stereo atom keeps its
// relations true (see `invert_ring_stereo_relations`). A group with atoms that
// shares a ring system with a tetrahedral centre outside it is neither
// inverted nor entered in the map, so that the writer writes its members by
// their own tags. `ranks` holds one rank per atom. Fails with the SMILES errors StereoGroup (a repeated member) and
// WriterStereoOrder (a permutation that cannot be read or written).
std::expected<StereoGroupMap, TextError> canonicalize_stereo_groups(
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks);

// After the tag of `atom` alone was inverted: flips the sign of every entry
// relating it to a partner, in its own "_ringStereoAtoms" list and in its
// partners' lists, so that the lists again say which partners share its tag
// (inverting both ends of a relation leaves it as it was). Atoms without a
// list, lists of another kind and entries outside the atoms are left alone;
// the writer reports those when it reads them.
std::expected<void, model::PropertyStoreError> invert_ring_stereo_relations(
    model::TopologyBlock& topology, std::uint64_t atom);

}  // namespace tarvex::core
