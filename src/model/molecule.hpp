// The molecule value the whole system shares.
//
// A Molecule holds its topology, coordinates, molecule properties and derived
// cache as shared immutable blocks. Copying a molecule shares every block;
// the first write to a block through one holder gives that holder its own
// copy, so a block once built never changes under another holder.
#pragma once

#include <memory>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::model {

// Facts computed from the topology and kept beside it so that later steps
// need not recompute them. Empty until those steps exist.
struct DerivedCache {
  friend bool operator==(const DerivedCache&, const DerivedCache&) = default;
};

class Molecule {
 public:
  // An empty molecule: no atoms, no conformers, no properties.
  Molecule();
  Molecule(TopologyBlock topology, CoordinateBlock coordinates, MoleculeProperties properties);

  [[nodiscard]] const TopologyBlock& topology() const { return *topology_; }
  [[nodiscard]] const CoordinateBlock& coordinates() const { return *coordinates_; }
  [[nodiscard]] const MoleculeProperties& properties() const { return *properties_; }
  [[nodiscard]] const DerivedCache& derived() const { return *derived_; }

  // The shared blocks themselves, for holders that keep a block alive on its
  // own or compare identity.
  [[nodiscard]] std::shared_ptr<const TopologyBlock> topology_block() const { return topology_; }
  [[nodiscard]] std::shared_ptr<const CoordinateBlock> coordinate_block() const {
    return coordinates_;
  }
  [[nodiscard]] std::shared_ptr<const MoleculeProperties> properties_block() const {
    return properties_;
  }
  [[nodiscard]] std::shared_ptr<const DerivedCache> derived_block() const { return derived_; }

  // Write access to one block, copied first when another holder shares it.
  // The reference is valid until the molecule is copied or assigned.
  TopologyBlock& mutable_topology();
  CoordinateBlock& mutable_coordinates();
  MoleculeProperties& mutable_properties();
  DerivedCache& mutable_derived();

  // Replaces one block whole (the result of a committed edit).
  void set_topology(TopologyBlock topology);
  void set_coordinates(CoordinateBlock coordinates);
  void set_properties(MoleculeProperties properties);
  void set_derived(DerivedCache derived);

 private:
  // Every block is created here by make_shared of a non-const value, so a
  // block this molecule alone holds may be written through a const_cast.
  std::shared_ptr<const TopologyBlock> topology_;
  std::shared_ptr<const CoordinateBlock> coordinates_;
  std::shared_ptr<const MoleculeProperties> properties_;
  std::shared_ptr<const DerivedCache> derived_;
};

}  // namespace tarvex::model
