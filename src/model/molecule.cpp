/*
 * Implements a molecule as four separately shared blocks with copy on write. Both constructors end
 * in the one that allocates all four blocks, so the accessors can dereference without a null test.
 * The mutable_ methods clone a block only while it is shared, and the set_ methods swap in a new
 * block without touching the old one.
 */
#include "model/molecule.hpp"

#include <utility>

namespace tarvex::model {

namespace {

// Copy on first write: a block shared with another holder is cloned before
// this holder changes it.
template <class Block>
Block& writable(std::shared_ptr<const Block>& block) {
  // Pointers handed out by topology_block() and its siblings count as holders too. After the clone
  // this holder's count is 1, so its next write happens in place.
  if (block.use_count() != 1) block = std::make_shared<Block>(*block);
  return const_cast<Block&>(*block);
}

}  // namespace

Molecule::Molecule() : Molecule(TopologyBlock{}, CoordinateBlock{}, MoleculeProperties{}) {}

Molecule::Molecule(TopologyBlock topology, CoordinateBlock coordinates,
                   MoleculeProperties properties)
    : topology_(std::make_shared<TopologyBlock>(std::move(topology))),
      coordinates_(std::make_shared<CoordinateBlock>(std::move(coordinates))),
      properties_(std::make_shared<MoleculeProperties>(std::move(properties))),
      derived_(std::make_shared<DerivedCache>()) {}

TopologyBlock& Molecule::mutable_topology() { return writable(topology_); }
CoordinateBlock& Molecule::mutable_coordinates() { return writable(coordinates_); }
MoleculeProperties& Molecule::mutable_properties() { return writable(properties_); }
DerivedCache& Molecule::mutable_derived() { return writable(derived_); }

// Replaces only this pointer: coordinates, properties and the derived cache stay as they were, so
// the caller must update whichever depend on the row order.
void Molecule::set_topology(TopologyBlock topology) {
  topology_ = std::make_shared<TopologyBlock>(std::move(topology));
}
void Molecule::set_coordinates(CoordinateBlock coordinates) {
  coordinates_ = std::make_shared<CoordinateBlock>(std::move(coordinates));
}
void Molecule::set_properties(MoleculeProperties properties) {
  properties_ = std::make_shared<MoleculeProperties>(std::move(properties));
}
void Molecule::set_derived(DerivedCache derived) {
  derived_ = std::make_shared<DerivedCache>(std::move(derived));
}

}  // namespace tarvex::model
