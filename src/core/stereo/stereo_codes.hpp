// Stereo codes and stereo property keys shared by stereo perception and
// sanitization.
//
// The enumerations themselves live in the molecule model (model/enums.hpp),
// which also gives each member's model name (`TetrahedralCw`), the name
// messages print. Every member has a second name, the one the Python layer's
// enum shows (`CHI_TETRAHEDRAL_CW`); both denote the same stored code.
//
// Stereo property keys: a "registered" key is one whose writer also lists it
// in the store's "__computedProps", so clearing computed properties removes
// it; the others stay until removed by name. Keys compare as exact bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/rings/ring_info.hpp"
#include "model/enums.hpp"
#include "model/property_text.hpp"

namespace tarvex::core {

// The Python-facing member names. A value outside the declared members gives
// "<invalid>".
std::string_view binding_name(model::ChiralTag tag);
std::string_view binding_name(model::BondStereo stereo);
std::string_view binding_name(model::BondDirection direction);
std::string_view binding_name(model::BondOrder order);
std::string_view binding_name(model::Hybridization hybridization);

// The member with that Python-facing name, or nothing.
std::optional<model::ChiralTag> chiral_tag_from_binding_name(std::string_view name);
std::optional<model::BondStereo> bond_stereo_from_binding_name(std::string_view name);
std::optional<model::BondDirection> bond_direction_from_binding_name(std::string_view name);
std::optional<model::BondOrder> bond_order_from_binding_name(std::string_view name);
std::optional<model::Hybridization> hybridization_from_binding_name(std::string_view name);

// Property value kinds as messages print them ("String", "Int", ...).
std::string_view kind_name(model::PropertyValueKind kind);

// "NotSearched", "Fast", "Sssr", "SymmSssr".
std::string_view name(RingFindType type);

// Tags whose arrangement is a permutation number: Tetrahedral, SquarePlanar,
// TrigonalBipyramidal and Octahedral.
bool is_permutation_tag(model::ChiralTag tag);

// The largest valid permutation number of a permutation-based tag (2, 3, 20,
// 30); 0 for every other tag. Number 0 means "arrangement not known".
std::uint32_t max_chiral_permutation(model::ChiralTag tag);

// The ligand count of a non-tetrahedral tag (the code minus 2: 4, 5, 6); 0
// for the other tags.
std::uint32_t non_tetrahedral_ligand_count(model::ChiralTag tag);

// CW, CCW and the permutation-based tetrahedral tag.
constexpr bool is_tetrahedral_tag(model::ChiralTag tag) {
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw ||
         tag == model::ChiralTag::Tetrahedral;
}

// Atropisomer axis codes on a single bond.
constexpr bool is_atropisomer_stereo(model::BondStereo stereo) {
  return stereo == model::BondStereo::AtropCw || stereo == model::BondStereo::AtropCcw;
}

// The stereo property keys.
namespace stereo_keys {
inline constexpr std::string_view cip_code = "_CIPCode";
inline constexpr std::string_view chirality_possible = "_ChiralityPossible";
inline constexpr std::string_view cip_rank = "_CIPRank";  // registered
inline constexpr std::string_view chiral_atom_rank = "_ChiralAtomRank";
inline constexpr std::string_view ring_stereochem_candidate = "_ringStereochemCand";  // registered
inline constexpr std::string_view ring_stereo_atoms = "_ringStereoAtoms";             // registered
inline constexpr std::string_view chiral_permutation = "_chiralPermutation";
inline constexpr std::string_view non_explicit_3d_chirality = "_NonExplicit3DChirality";
inline constexpr std::string_view unknown_stereo = "_UnknownStereo";
inline constexpr std::string_view from_attachment_point = "_fromAttchpt";
inline constexpr std::string_view atom_map_number = "molAtomMapNumber";
inline constexpr std::string_view stereo_group_tracker = "_sgTracker";
inline constexpr std::string_view stereochem_done = "_StereochemDone";
inline constexpr std::string_view molfile_bond_end_points = "_MolFileBondEndPts";
inline constexpr std::string_view computed_props = "__computedProps";
}  // namespace stereo_keys

// Whether a writer of the key lists it as computed.
bool is_registered_stereo_key(std::string_view key);

}  // namespace tarvex::core
