#include "ops/block_equality.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/query_predicate.hpp"

namespace tarvex::ops {

namespace {

template <class T, class Eq>
bool optional_eq(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
  if (a.has_value() != b.has_value()) return false;
  return !a || eq(*a, *b);
}

template <class T, class Eq>
bool list_eq(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
  return std::ranges::equal(a, b, eq);
}

bool atom_body_eq(const model::AtomProperties& a, const model::AtomProperties& b) {
  return a.formal_charge == b.formal_charge && a.explicit_hydrogens == b.explicit_hydrogens &&
         a.chiral_tag == b.chiral_tag && a.chiral_permutation == b.chiral_permutation &&
         a.unknown_stereo == b.unknown_stereo && a.mol_parity == b.mol_parity &&
         a.mol_inversion_flag == b.mol_inversion_flag &&
         a.implicit_hydrogen == b.implicit_hydrogen &&
         a.tracked_isotopic_hydrogens == b.tracked_isotopic_hydrogens &&
         a.is_aromatic == b.is_aromatic && a.isotope == b.isotope && a.atom_map == b.atom_map &&
         a.no_implicit == b.no_implicit && a.radical_electrons == b.radical_electrons &&
         a.hybridization == b.hybridization && a.source_valence_facts == b.source_valence_facts &&
         a.temporary_flags == b.temporary_flags && a.props == b.props &&
         optional_eq(a.pdb_residue_info, b.pdb_residue_info, model::pdb_residue_info_eq) &&
         a.template_attachment_order == b.template_attachment_order;
}

bool atom_eq(const model::Atom& a, const model::Atom& b) {
  return a.id == b.id && a.atomic_number == b.atomic_number && atom_body_eq(a.body, b.body);
}

bool bond_eq(const model::Bond& a, const model::Bond& b) {
  const bool same_query = a.query == b.query || (a.query && b.query && *a.query == *b.query);
  return a.id == b.id && a.begin == b.begin && a.end == b.end && a.order == b.order &&
         a.is_aromatic == b.is_aromatic && a.is_conjugated == b.is_conjugated &&
         a.direction == b.direction && a.stereo == b.stereo && a.stereo_atoms == b.stereo_atoms &&
         a.unknown_stereo == b.unknown_stereo && a.properties == b.properties && same_query &&
         a.temporary_flags == b.temporary_flags;
}

bool substance_group_eq(const model::SubstanceGroup& a, const model::SubstanceGroup& b) {
  return a.id == b.id && a.orvane_sequence_id == b.orvane_sequence_id &&
         a.external_id == b.external_id && a.kind == b.kind && a.atoms == b.atoms &&
         a.bonds == b.bonds && a.bond_roles == b.bond_roles &&
         a.head_crossing_bonds == b.head_crossing_bonds &&
         a.crossing_bond_correspondence == b.crossing_bond_correspondence &&
         a.parent_atoms == b.parent_atoms && a.parent == b.parent && a.label == b.label &&
         a.connection == b.connection && a.subtype == b.subtype &&
         a.bracket_style == b.bracket_style && a.expansion_state == b.expansion_state &&
         a.class_name == b.class_name && a.component_number == b.component_number &&
         a.display == b.display && a.data == b.data && a.attach_points == b.attach_points &&
         a.cstates == b.cstates && a.props == b.props && a.data_fields == b.data_fields;
}

// An absent order stands for "every conformer of the only dimension
// present"; with both dimensions present it stays absent.
std::optional<std::vector<std::uint8_t>> effective_order(const model::CoordinateBlock& block) {
  if (block.source_conformer_order) return block.source_conformer_order;
  if (block.conformers_2d.empty()) {
    return std::vector<std::uint8_t>(block.conformers_3d.size(), model::kConformerOrder3D);
  }
  if (block.conformers_3d.empty()) {
    return std::vector<std::uint8_t>(block.conformers_2d.size(), model::kConformerOrder2D);
  }
  return std::nullopt;
}

template <class Conformer>
bool conformer_eq(const Conformer& a, const Conformer& b) {
  // Point rows compare with ==, so NaN never equals anything.
  return a.id == b.id && a.coordinates == b.coordinates &&
         model::property_map_eq(a.props, b.props) && [&] {
           if constexpr (requires { a.is_3d; }) return a.is_3d == b.is_3d;
           return true;
         }();
}

}  // namespace

bool topology_block_eq(const model::TopologyBlock& a, const model::TopologyBlock& b) {
  return list_eq(a.atoms, b.atoms, atom_eq) && list_eq(a.bonds, b.bonds, bond_eq) &&
         a.adjacency == b.adjacency &&
         list_eq(a.substance_groups, b.substance_groups, substance_group_eq) &&
         a.stereo_groups == b.stereo_groups;
}

bool coordinate_block_eq(const model::CoordinateBlock& a, const model::CoordinateBlock& b) {
  return list_eq(a.conformers_2d, b.conformers_2d, conformer_eq<model::Conformer2D>) &&
         list_eq(a.conformers_3d, b.conformers_3d, conformer_eq<model::Conformer3D>) &&
         a.source_coordinate_dim == b.source_coordinate_dim &&
         effective_order(a) == effective_order(b);
}

bool molecule_properties_eq(const model::MoleculeProperties& a,
                            const model::MoleculeProperties& b) {
  return a.name == b.name && a.props == b.props && a.props.order() == b.props.order() &&
         a.sdf_data_fields == b.sdf_data_fields && a.sdf_property_lists == b.sdf_property_lists;
}

}  // namespace tarvex::ops
