// Building one self-contained molecule part per connected component.
//
// `build_fragment_parts` chooses per component between two strategies:
// - fast subset construction: a new topology assembled from the component's
//   rows (atoms, the bonds between them, substance groups lying wholly
//   inside, stereo groups touching it), then validated and sanitised;
// - full-copy deletion: the whole topology copied and every atom outside the
//   component deleted through the model's edits, which keep every reference
//   consistent.
// The fast path is taken for one-atom components, and for components of
// molecules with four or more components that carry no chiral tag, no
// double-bond stereo, no substance group and no stereo group. A molecule of
// one component is copied whole. Whichever strategy builds it, a part keeps
// the molecule's name, data fields and stored properties, its SD property
// lists re-indexed to the part, without the computed entries.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/fragments/conformer_transfer.hpp"
#include "core/graph/components.hpp"
#include "errors/sanitize_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct FragmentPart {
  // Atoms and bonds in source order.
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  // Between the source molecule and the part.
  model::TopologyIndexMap maps;
  // The component's source atoms, ascending.
  std::vector<std::uint64_t> source_atoms;
};

// The strategy a component took.
enum class FragmentStrategy : std::uint8_t { Whole = 0, FastSubset = 1, FullCopy = 2 };

// The part of one component built by row selection; `component` is its
// ascending atom list.
std::expected<FragmentPart, errors::SubsetCopyError> build_fast_subset_part(
    const model::TopologyBlock& source, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, std::span<const std::uint64_t> component);

// The part of one component built by deleting every other atom from a full
// copy; `membership` has one flag per source atom.
std::expected<FragmentPart, errors::FragmentEditError> build_full_copy_part(
    const model::TopologyBlock& source, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, std::span<const std::uint64_t> component,
    const std::vector<bool>& membership);

// The part of a molecule of one component: copies of everything, identity
// maps.
FragmentPart whole_molecule_part(const model::TopologyBlock& source,
                                 const CoordinateView& coordinates,
                                 const model::MoleculeProperties& properties);

// The strategy `build_fragment_parts` takes for component `index`.
FragmentStrategy fragment_strategy(const model::TopologyBlock& source, const FragmentIds& labels,
                                   std::size_t index);

// One part per component, in component order.
std::expected<std::vector<FragmentPart>, errors::FragmentBuildError> build_fragment_parts(
    const model::TopologyBlock& source, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, const FragmentIds& labels);

// New indices of a substance group's atom list in list order, or the first
// atom without one.
std::expected<std::vector<model::AtomId>, errors::SubsetGroupCopyError> remap_sgroup_atom_list(
    std::span<const model::AtomId> atoms, model::IndexMapView atom_old_to_new,
    model::SubstanceGroupId group, errors::SubstanceGroupAtomList list);

}  // namespace tarvex::core
