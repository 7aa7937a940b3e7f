// Small molecules and contract rows shared by the operation runtime tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/property_value.hpp"
#include "model/topology.hpp"
#include "ops/contract.hpp"
#include "ops/molecule.hpp"

namespace ops_test {

namespace model = tarvex::model;
namespace ops = tarvex::ops;

inline model::PropertyValue text(std::string value) {
  return model::PropertyValue::string(std::move(value));
}

// A user key "note" and a computed key "_calc" listed in "__computedProps".
inline void add_user_and_computed(model::PropertyStore& store) {
  (void)store.insert("note", text("user"));
  (void)model::add_computed_prop_entry(store, "_calc", model::PropertyValue::int32(7));
}

// A carbon chain of `atom_count` atoms whose atoms, bonds and molecule carry
// one user and one computed property, an atom SD property list, and one 2D
// and one 3D conformer (3D listed first).
inline ops::Molecule chain(std::uint64_t atom_count = 3) {
  std::vector<model::Atom> atoms(atom_count);
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    atoms[i].id = model::AtomId(i);
    atoms[i].atomic_number = 6;
    add_user_and_computed(atoms[i].body.props);
  }
  std::vector<model::Bond> bonds;
  for (std::uint64_t i = 0; i + 1 < atom_count; ++i) {
    model::Bond bond;
    bond.id = model::BondId(i);
    bond.begin = model::AtomId(i);
    bond.end = model::AtomId(i + 1);
    bond.order = model::BondOrder::Single;
    add_user_and_computed(bond.properties);
    bonds.push_back(std::move(bond));
  }
  auto topology = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(topology.has_value());

  model::CoordinateBlock coordinates;
  model::Conformer3D three_d{4, {}, {{"origin", "test"}}, true};
  model::Conformer2D two_d{0, {}, {}};
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    const double x = static_cast<double>(i);
    three_d.coordinates.push_back({x, 0.5, -1.0});
    two_d.coordinates.push_back({x, 2.0});
  }
  coordinates.conformers_3d.push_back(std::move(three_d));
  coordinates.conformers_2d.push_back(std::move(two_d));
  coordinates.source_conformer_order = std::vector<std::uint8_t>{1, 0};

  model::MoleculeProperties properties;
  properties.name = model::PropertyText("chain");
  add_user_and_computed(properties.props);
  model::SdfPropertyList list;
  list.name = model::PropertyText("charge");
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    list.values.emplace_back(model::PropertyValue::int32(static_cast<std::int32_t>(i)));
  }
  properties.sdf_property_lists.push_back(std::move(list));
  return ops::molecule_from_parts(std::move(*topology), std::move(coordinates),
                                  std::move(properties));
}

// A contract row for runtime tests; the real rows live in the contract table.
inline ops::MoleculeOpSpec test_contract(
    ops::CipStateTransition cip_state = ops::CipStateTransition::Preserve,
    ops::BlockSet auto_remap = 0, ops::MappingRequirement mapping = ops::MappingRequirement::None) {
  ops::MoleculeOpSpec row;
  row.method = "test_operation";
  row.cip_state = cip_state;
  row.auto_remap = auto_remap;
  row.requires_mapping = mapping;
  return row;
}

// The four blocks of `molecule`, by identity.
struct BlockIds {
  const void* topology;
  const void* coordinates;
  const void* properties;
  const void* derived;
  friend bool operator==(const BlockIds&, const BlockIds&) = default;
};

inline BlockIds block_ids(const ops::Molecule& molecule) {
  const ops::MoleculeBlocks& blocks = *molecule.blocks();
  return {blocks.topology.get(), blocks.coordinates.get(), blocks.properties.get(),
          blocks.derived.get()};
}

}  // namespace ops_test
