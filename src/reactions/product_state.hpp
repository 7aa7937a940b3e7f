// The product while it is built, and the atom mapping of one reactant.
//
// The product's rows live in a topology edit state whose pending neighbour
// lists are the product's neighbour lists (every bond is added during the
// build, so they hold each atom's bonds in insertion order).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "model/edit.hpp"
#include "reactions/products.hpp"

namespace tarvex::reactions {

inline constexpr std::string_view kOldMapKey = "old_mapno";
inline constexpr std::string_view kReactAtomIdxKey = "react_atom_idx";
inline constexpr std::string_view kReactIdxKey = "react_idx";
inline constexpr std::string_view kWasDummyKey = "was_dummy";
inline constexpr std::string_view kNullBondKey = "NullBond";
inline constexpr std::string_view kUnknownStereoRxnBondKey = "_UnknownStereoRxnBond";
inline constexpr std::string_view kNeedsDetectBondStereoKey = "_needsDetectBondStereo";

struct ProductUnderConstruction {
  model::TopologyEditState edit;
  std::vector<std::optional<ReactantOrigin>> atom_origins;
  std::vector<std::optional<ReactantOrigin>> bond_origins;
  // Map number -> product atoms carrying it, in insertion order.
  std::map<std::int32_t, std::vector<std::uint64_t>> map_table;
  model::MoleculeProperties properties;

  [[nodiscard]] std::size_t atom_count() const { return edit.atoms.size(); }
  [[nodiscard]] const std::vector<model::AdjacencyEntry>& neighbours(std::uint64_t atom) const {
    return edit.pending_neighbors[atom];
  }
  // Appends an atom row (its id set to its position) with its origin.
  std::uint64_t add_atom(model::Atom atom, std::optional<ReactantOrigin> origin);
  [[nodiscard]] std::optional<std::uint64_t> bond_between(std::uint64_t a, std::uint64_t b) const;
};

struct ReactantAtomMapping {
  std::vector<std::uint8_t> mapped;
  std::vector<std::uint8_t> skipped;
  std::map<std::uint64_t, std::vector<std::uint64_t>> reactant_to_product;
  std::map<std::uint64_t, std::uint64_t> product_to_reactant;
  std::set<std::pair<std::int32_t, std::int32_t>> template_bond_pairs;
};

// The conformer rows a product gathers from its reactants.
struct ConformerAccumulator {
  std::vector<std::array<double, 3>> rows;
  bool is_3d = false;
};

// An invariant failure of a build step.
ReactionProductError product_invariant(std::string_view stage, std::string_view detail,
                                       std::optional<std::uint64_t> reactant_atom = std::nullopt,
                                       std::optional<std::uint64_t> product_atom = std::nullopt,
                                       std::optional<std::uint64_t> bond = std::nullopt);

// The reactant bond joining a and b, by a's adjacency row.
std::optional<std::uint64_t> reactant_bond_between(const model::TopologyBlock& reactant,
                                                   std::uint64_t a, std::uint64_t b);

// The product atom's inversion flag: its field, else "molInversionFlag".
std::expected<std::optional<std::int32_t>, ReactionProductError> read_inversion_flag(
    const model::Atom& atom);

// Part of one reactant's pass (product_stereo.cpp).
std::expected<void, ReactionProductError> apply_inversion_flag(model::ChiralTag reactant_tag,
                                                               model::Atom& product_atom);
std::expected<void, ReactionProductError> check_matched_atom_chirality(
    ProductUnderConstruction& product, const model::TopologyBlock& reactant,
    const ReactantAtomMapping& mapping, std::uint64_t reactant_atom);
std::expected<void, ReactionProductError> check_copied_atom_chirality(
    ProductUnderConstruction& product, const model::TopologyBlock& reactant,
    const ReactantAtomMapping& mapping, const std::vector<std::uint64_t>& chiral_atoms);
std::expected<void, ReactionProductError> update_product_stereo_bonds(
    ProductUnderConstruction& product, const ReactantInput& reactant,
    const ReactantAtomMapping& mapping);
std::expected<void, ReactionProductError> copy_enhanced_stereo_groups(
    ProductUnderConstruction& product, const model::TopologyBlock& reactant,
    const ReactantAtomMapping& mapping);
// The ring stereo partners ("_ringStereoAtoms") of the atoms copied from
// the reactant name reactant atoms: afterwards they name product atoms.
std::expected<void, ReactionProductError> relink_ring_stereo_atoms(
    ProductUnderConstruction& product, const ReactantAtomMapping& mapping);
// The unpaired electrons of the atoms that take no implicit hydrogens, set
// as sanitising sets them. An atom copied with its hydrogens fixed (a
// bracket atom) that loses a neighbour the reaction removes keeps an open
// valence; with its radicals set every writer sees the hydrogens it holds,
// so a SMILES, a molblock and an InChI of the result agree on them.
std::expected<void, ReactionProductError> set_open_valence_radicals(model::TopologyBlock& topology);
std::expected<void, ReactionProductError> generate_product_conformer(
    ConformerAccumulator& accumulator, const ReactantInput& reactant,
    const ReactantAtomMapping& mapping, const ReactionCoordinateSelection& selection);

}  // namespace tarvex::reactions
