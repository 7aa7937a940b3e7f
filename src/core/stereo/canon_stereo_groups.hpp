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
#include <vector>

#include "base/text_error.hpp"
#include "core/canon/stereo_group_forms.hpp"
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
// their own tags. `ranks` holds one rank per atom. `systems`, when given,
// holds the ring systems of the topology's atoms (atom_ring_systems), for a caller
// that canonicalizes the groups of many components of one topology; absent,
// they are found here when a group needs them. Fails with the SMILES errors
// StereoGroup (a repeated member) and WriterStereoOrder (a permutation that
// cannot be read or written).
std::expected<StereoGroupMap, TextError> canonicalize_stereo_groups(
    model::TopologyBlock& topology, std::span<const std::uint64_t> ranks,
    const AtomRingSystems* systems = nullptr);

// The positions in the topology's stereo-group list of the groups whose
// form canonicalize_stereo_groups chooses: AND and OR groups with atoms, one
// of them no ring stereo atom, that share no ring system with a tetrahedral
// centre outside them.
std::vector<std::uint64_t> invertible_stereo_groups(const model::TopologyBlock& topology);

// Inverts every member of `group` in the topology: tetrahedral tags and
// permutation numbers of its atoms (with their ring stereo relations) and
// atropisomer senses of its bonds. Members outside the topology are skipped.
std::expected<void, TextError> invert_stereo_group_members(model::TopologyBlock& topology,
                                                           const model::StereoGroup& group);

// After the tag of `atom` alone was inverted: flips the sign of every entry
// relating it to a partner, in its own "_ringStereoAtoms" list and in its
// partners' lists, so that the lists again say which partners share its tag
// (inverting both ends of a relation leaves it as it was). Atoms without a
// list, lists of another kind and entries outside the atoms are left alone;
// the writer reports those when it reads them.
std::expected<void, model::PropertyStoreError> invert_ring_stereo_relations(
    model::TopologyBlock& topology, std::uint64_t atom);

}  // namespace tarvex::core
