// Committing a topology edit.
//
// The commit turns an edit state into a new valid block: survivors are
// renumbered to their rank, references remapped, substance groups that lost a
// member dropped, stereo groups trimmed, the molfile bond-endpoint properties
// (which name atoms by 1-based number) rewritten, and the result checked like
// any block. A commit that removes an atom or a bond clears the computed
// properties of every atom and bond it keeps: they describe the old graph.
// The returned index map is what coordinates, SD property lists
// and every other follower use to follow the renumbering.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/edit.hpp"
#include "model/errors.hpp"
#include "model/groups.hpp"
#include "model/property_value.hpp"
#include "model/topology.hpp"

namespace tarvex::model {

// The molfile bond-endpoint keys that edits rewrite.
inline constexpr std::string_view molfile_bond_endpoints_key = "_MolFileBondEndPts";
inline constexpr std::string_view molfile_bond_attach_key = "_MolFileBondAttach";

// The new block and how its rows relate to the source rows. The source block
// of the edit is never touched; a failure drops the state.
std::expected<std::pair<TopologyBlock, TopologyIndexMap>, TopologyEditError> apply_bond_edit(
    TopologyEditState state);

// The commit of an edit of `block` that only removes `atoms`, each with every
// bond touching it: the block, maps and first error (AtomOutOfRange for the
// first atom beyond the block) of `remove_atom_with_bonds` for each atom in
// turn followed by `apply_bond_edit`, without the edit state's per-atom
// neighbour lists.
std::expected<std::pair<TopologyBlock, TopologyIndexMap>, TopologyEditError> commit_atom_removal(
    TopologyBlock block, std::span<const AtomId> atoms);

// Rewrites the bond's "_MolFileBondEndPts" text "(n a1 a2 ...)" for the removal
// of 0-based atom `removed_atom`: its number leaves the list (n drops by one)
// and higher numbers move down. When n reaches 0 both endpoint keys go. A
// text without the parenthesised form is left alone.
std::expected<void, TopologyEditError> remap_molfile_bond_endpoints(Bond& bond,
                                                                    std::uint64_t removed_atom,
                                                                    std::string_view endpoints);

// The longest decimal prefix of a token (after leading blanks), truncated
// toward zero, as an unsigned 32-bit value: "2.9" is 2, "5x" is 5.
std::expected<std::uint32_t, DecimalPrefixError> read_decimal_prefix_u32(std::string_view token);

// Removes the key, and its name from the store's "__computedProps" list.
std::expected<void, PropertyStoreError> remove_property_and_computed_entry(PropertyStore& store,
                                                                           std::string_view key);

// Rewrites the atom's template attachment order through an atom old-to-new
// map; an atom without an order is left unchanged. On failure the atom is
// unchanged.
std::expected<void, TemplateAttachmentOrderError> remap_template_attachment_order(
    Atom& atom, IndexMapView atom_old_to_new);

}  // namespace tarvex::model
