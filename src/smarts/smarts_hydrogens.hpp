// Merging explicit hydrogen query atoms into their neighbours, and carrying
// stereo groups over a removal of atoms and bonds.
//
// A SMARTS query may spell hydrogens as atoms of their own ([#6]([#1])[#1]).
// `merge_query_hydrogens` removes those atoms and adds to each neighbour one
// "not fewer than n hydrogens" condition per removed hydrogen, so the query
// matches molecules whose hydrogens are implicit; recursive patterns are
// merged the same way. It builds a new graph and replaces the input only when
// every step succeeded. Isotope-labelled hydrogens ([2H]) and hydrogens
// whose query also allows other elements ([#1,#6]) stay.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::smarts {

std::expected<void, SmartsParseError> merge_query_hydrogens(model::QueryGraph& graph);

// Whether a hydrogen leaf (AtomicNumber 1, or AtomType of hydrogen) sits
// among the direct children of an And, Or or Xor node, and whether it was
// found inside the first Or child met.
struct HydrogenSearch {
  bool found = false;
  bool inside_or = false;
};
HydrogenSearch query_predicate_holds_hydrogen(const model::AtomPredicate& node);

// The stereo groups after a removal: removed atoms and bonds are taken out
// (a group left with neither is dropped) and the rest renumbered through
// the old-to-new maps. The input groups are not changed.
std::expected<std::vector<model::StereoGroup>, SmartsParseError> remap_stereo_groups_after_removal(
    std::span<const model::StereoGroup> groups,
    std::span<const std::optional<std::uint64_t>> atom_old_to_new,
    std::span<const std::optional<std::uint64_t>> bond_old_to_new);

// The substance groups that survive a removal, renumbered; a group that
// loses a member, or whose ancestor is dropped, is dropped.
std::expected<std::vector<model::SubstanceGroup>, SmartsParseError> remap_query_substance_groups(
    std::span<const model::SubstanceGroup> groups,
    std::span<const std::optional<std::uint64_t>> atom_old_to_new,
    std::span<const std::optional<std::uint64_t>> bond_old_to_new);

}  // namespace tarvex::smarts
