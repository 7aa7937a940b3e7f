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
#include <utility>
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

// The choice canonicalize_stereo_groups makes, made again before each of
// the pieces a writer writes of one topology one after another. The stack
// stereo of a piece rewrites the tags of its atoms to text order and turns
// the members of their groups over, so a later choice may turn a group that
// an earlier one left alone, and the map and the topology must be those of
// a choice over every group. A choice after the first looks again only at
// the groups the notes since the last one name (through their lowest-ranked
// atom, their bonds or their ring systems), at those the groups it turns
// over name in the same way, and at those whose turning changes the
// topology every time (a group oriented on an atom whose tag no inversion
// makes CCW): every other group would be left as it is. So each choice
// leaves the topology and gives the map exactly as canonicalize_stereo_groups
// would, at a cost in proportion to what the pieces touched. The ranks and
// ring systems must be the same at every choice; the atom a group is
// oriented on stays the same from choice to choice, since ranks and which
// atoms are ring stereo atoms do.
class RepeatedStereoGroupForms {
 public:
  std::expected<const StereoGroupMap*, TextError> choose(model::TopologyBlock& topology,
                                                         std::span<const std::uint64_t> ranks,
                                                         const AtomRingSystems& systems);

  // Notes for the next choice. The tag of `atom` may have changed (CW and
  // CCW swapped, or its permutation number).
  void note_tag(std::uint64_t atom);
  // The tags of every member of the group at `position` may have changed.
  void note_members(std::uint64_t position);
  // `atom` may have become a CW or CCW centre or stopped being one, which
  // changes which groups of its ring system are written as drawn.
  void note_centre(std::uint64_t atom);
  // The stereo of `bond` may have changed.
  void note_bond(std::uint64_t bond);

  // The positions of the groups with `atom` among their atoms, ascending
  // (none before the first choice).
  std::span<const std::uint64_t> groups_with_atom(std::uint64_t atom) const;

 private:
  // Group positions by a key (an atom, a bond or a ring system), sorted by
  // key and then position.
  struct KeyedPositions {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> positions;
    void assign(std::vector<std::pair<std::uint64_t, std::uint64_t>> rows);
    std::span<const std::uint64_t> of(std::uint64_t key) const;
  };

  std::expected<void, TextError> choose_every_group(model::TopologyBlock& topology,
                                                    std::span<const std::uint64_t> ranks,
                                                    const AtomRingSystems& systems);
  std::expected<void, TextError> choose_noted_groups(model::TopologyBlock& topology,
                                                     std::span<const std::uint64_t> ranks,
                                                     const AtomRingSystems& systems);
  void look_again(std::uint64_t position);
  void settle_map_entry(std::uint64_t pivot);

  bool started_ = false;
  StereoGroupMap map_;
  std::vector<std::uint64_t> pivot_;       // per group: the atom it is oriented on, or none
  std::vector<std::uint8_t> in_map_;       // per group: its pivot maps to it
  std::vector<std::uint8_t> noted_;        // per group: it is looked at in the next choice
  std::vector<std::uint64_t> next_;        // the groups noted
  std::vector<std::uint8_t> queued_;       // per group: it waits in the choice being made
  std::vector<std::uint8_t> members_noted_;
  std::vector<std::uint64_t> member_notes_;
  std::vector<std::uint64_t> centre_notes_;
  KeyedPositions by_pivot_;
  KeyedPositions by_member_;
  KeyedPositions by_bond_;    // groups without atoms, by their bonds
  KeyedPositions by_system_;  // groups with atoms, by the ring systems of their atoms
};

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
