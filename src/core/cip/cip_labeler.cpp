/*
 * Computes CIP labels for the selected atoms and bonds of a molecule and returns them in a result,
 * leaving the caller's topology and property blocks unchanged. A run drops the old labels, builds
 * and labels the configurations, copies the finished labels out of them and then writes those
 * labels as properties. The topology is copied only when something in it has to change, so an
 * untouched one comes back as the same shared pointer, whereas the molecule properties are copied
 * on each run. An interrupt caught while labelling is not an error: labels found by then are still
 * written and the result is marked as interrupted.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/interrupt.hpp"
#include "core/cip/cip.hpp"
#include "core/cip/configurations.hpp"

namespace tarvex::core::cip {
namespace {

using errors::CipLabelerError;

// Joins the indices with commas inside brackets, so {5, 2, 9} becomes "[5,2,9]" and an empty order
// becomes "[]".
std::string neighbour_order_text(std::span<const std::uint32_t> order) {
  std::string text = "[";
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(order[i]);
  }
  text += ']';
  return text;
}

// Removes a stale label; true when something was removed.
std::expected<bool, model::PropertyStoreError> clear_label(model::PropertyStore& store) {
  // Stays false when neither key is present. A failure on the second key can leave the first
  // already removed, which does no harm to the caller's data because run_cip_labeler passes stores
  // of its own copy.
  bool changed = false;
  for (const char* key : {"_CIPCode", "_CIPNeighborOrder"}) {
    if (!store.contains(key)) continue;
    if (auto removed = model::remove_computed_property(store, key); !removed) {
      return std::unexpected(removed.error());
    }
    changed = true;
  }
  return changed;
}

// The code goes in first, and if that insert fails the neighbour order is not attempted. Only the
// order is entered as a computed property.
std::expected<void, model::PropertyStoreError> write_label(model::PropertyStore& store,
                                                           const StoredLabel& label) {
  if (auto set = store.insert("_CIPCode", model::PropertyValue::string(
                                              model::PropertyText(descriptor_name(label.code))));
      !set) {
    return set;
  }
  return model::add_computed_prop_entry(
      store, "_CIPNeighborOrder",
      model::PropertyValue::string(model::PropertyText(neighbour_order_text(label.neighbour_order))));
}

}  // namespace

std::expected<CipLabelResult, errors::CipLabelerError> run_cip_labeler(
    std::shared_ptr<const model::TopologyBlock> topology,
    std::shared_ptr<const model::MoleculeProperties> properties, const CipLabelOptions& options,
    std::span<const std::int32_t> implicit_hydrogens, const RingInfo* ring_info) {
  const std::uint64_t atom_count = topology->atoms.size();
  const std::uint64_t bond_count = topology->bonds.size();
  // Must come before build_configurations, whose 32-bit loop counters would wrap and never reach a
  // larger count.
  if (atom_count > 0xffffffffu) {
    return std::unexpected(CipLabelerError(CipLabelerError::SourceIndexWidthExceeded{"atom count", atom_count}));
  }
  if (bond_count > 0xffffffffu) {
    return std::unexpected(CipLabelerError(CipLabelerError::SourceIndexWidthExceeded{"bond count", bond_count}));
  }
  // The requested indices are checked here because the selection vectors below are written without
  // bounds checks.
  if (options.atoms) {
    for (std::uint64_t atom : *options.atoms) {
      if (atom >= atom_count) {
        return std::unexpected(CipLabelerError(CipLabelerError::AtomIndexOutOfRange{atom, atom_count}));
      }
    }
  }
  if (options.bonds) {
    for (std::uint64_t bond : *options.bonds) {
      if (bond >= bond_count) {
        return std::unexpected(CipLabelerError(CipLabelerError::BondIndexOutOfRange{bond, bond_count}));
      }
    }
  }
  // Absent and empty lists mean the same thing, and everything is selected only if both are so.
  // With no atoms and bonds {3}, bond 3 alone is selected.
  const bool select_none_given = (!options.atoms || options.atoms->empty()) &&
                          (!options.bonds || options.bonds->empty());
  std::vector<std::uint8_t> atom_selection(atom_count, select_none_given ? 1 : 0);
  std::vector<std::uint8_t> bond_selection(bond_count, select_none_given ? 1 : 0);
  if (!select_none_given) {
    if (options.atoms) for (std::uint64_t atom : *options.atoms) atom_selection[atom] = 1;
    if (options.bonds) for (std::uint64_t bond : *options.bonds) bond_selection[bond] = 1;
  }

  // Lives until the function returns, so it still covers the interrupt_requested call made after
  // labelling.
  InterruptScope interrupt_scope;
  if (!interrupt_scope.installed()) {
    return std::unexpected(CipLabelerError(
        CipLabelerError::InvalidInternalState{"cannot install CIP SIGINT handler"}));
  }

  auto new_properties = std::make_shared<model::MoleculeProperties>(*properties);
  // The mark goes before any work starts and is set again only at the end, so a partial or
  // interrupted run does not carry over an old one.
  if (new_properties->props.contains("_CIPComputed")) {
    if (auto removed = model::remove_computed_property(new_properties->props, "_CIPComputed");
        !removed) {
      return std::unexpected(CipLabelerError(CipLabelerError::MoleculeProperty{removed.error()}));
    }
  }
  std::shared_ptr<model::TopologyBlock> copy;
  // Makes the private copy on first use and returns that same copy afterwards. Each write to atoms
  // or bonds goes through here, since the input topology is shared and const.
  auto writable = [&]() -> model::TopologyBlock& {
    if (!copy) copy = std::make_shared<model::TopologyBlock>(*topology);
    return *copy;
  };
  for (std::uint64_t a = 0; a < atom_count; ++a) {
    if (!atom_selection[a]) continue;
    const model::PropertyStore& store = (copy ? *copy : *topology).atoms[a].body.props;
    // Tested before writable() is called, so that an atom without a label does not force a copy of
    // the whole topology.
    if (!store.contains("_CIPCode") && !store.contains("_CIPNeighborOrder")) continue;
    if (auto cleared = clear_label(writable().atoms[a].body.props); !cleared) {
      return std::unexpected(CipLabelerError(CipLabelerError::AtomProperty{a, cleared.error()}));
    }
  }
  for (std::uint64_t b = 0; b < bond_count; ++b) {
    if (!bond_selection[b]) continue;
    const model::PropertyStore& store = (copy ? *copy : *topology).bonds[b].properties;
    if (!store.contains("_CIPCode") && !store.contains("_CIPNeighborOrder")) continue;
    if (auto cleared = clear_label(writable().bonds[b].properties); !cleared) {
      return std::unexpected(CipLabelerError(CipLabelerError::BondValue{b, cleared.error()}));
    }
  }

  // The labels are copied out so that the context and the digraphs are destroyed before bonds and
  // properties are rewritten. bond_kinds runs parallel to bond_labels: entry i of both describes
  // the same bond.
  std::vector<StoredLabel> atom_labels;
  std::vector<StoredLabel> bond_labels;
  std::vector<ConfigurationKind> bond_kinds;
  {
    const model::TopologyBlock& labelled = copy ? *copy : *topology;
    CipContext context(labelled, ring_info, implicit_hydrogens);
    auto configurations = build_configurations(context, atom_selection, bond_selection);
    if (!configurations) return std::unexpected(configurations.error());
    // ControlCCaught alone is let through, which keeps the labels already stored in the
    // configurations. Other errors end the run.
    if (auto labelled_ok = label_configurations(*configurations, options.max_recursive_iterations);
        !labelled_ok && labelled_ok.error().get_if<CipLabelerError::ControlCCaught>() == nullptr) {
      return std::unexpected(labelled_ok.error());
    }
    for (const Configuration& configuration : *configurations) {
      // Configurations are built for unselected centres too, so these are filtered out here, as
      // are those that received no label.
      if (!configuration.selected || !configuration.label) continue;
      if (configuration.kind == ConfigurationKind::Tetrahedral) {
        atom_labels.push_back(*configuration.label);
      } else {
        bond_labels.push_back(*configuration.label);
        bond_kinds.push_back(configuration.kind);
      }
    }
  }
  const bool interrupted = interrupt_requested();
  if (interrupted) std::fputs("Interrupted, cancelling CIP label calculation\n", stderr);

  for (const StoredLabel& label : atom_labels) {
    if (label.index >= atom_count) {
      return std::unexpected(CipLabelerError(CipLabelerError::AtomIndexOutOfRange{label.index, atom_count}));
    }
    if (auto written = write_label(writable().atoms[label.index].body.props, label); !written) {
      return std::unexpected(CipLabelerError(CipLabelerError::AtomProperty{label.index, written.error()}));
    }
  }
  for (std::size_t i = 0; i < bond_labels.size(); ++i) {
    const StoredLabel& label = bond_labels[i];
    if (label.index >= bond_count) {
      return std::unexpected(CipLabelerError(CipLabelerError::BondIndexOutOfRange{label.index, bond_count}));
    }
    model::Bond& bond = writable().bonds[label.index];
    // A double bond gets the carriers as its stereo atoms together with the stereo that refers to
    // them. A bond stored as Z therefore comes back as Cis with two explicit atoms. The two must
    // change together, and atropisomer bonds keep their stored stereo.
    if (bond_kinds[i] == ConfigurationKind::Sp2Bond) {
      bond.stereo_atoms.clear();
      bond.stereo_atoms.push_back(model::AtomId{label.reference_atoms[0]});
      bond.stereo_atoms.push_back(model::AtomId{label.reference_atoms[1]});
      bond.stereo = label.stereo;
    }
    if (auto written = write_label(bond.properties, label); !written) {
      return std::unexpected(CipLabelerError(CipLabelerError::BondValue{label.index, written.error()}));
    }
  }
  // Judged by the flags and not by how they were requested: explicit lists naming each atom and
  // bond count as a full run, while all atoms without the bonds do not, unless the molecule has no
  // bonds.
  const bool every_selected =
      std::ranges::all_of(atom_selection, [](std::uint8_t b) { return b == 1; }) &&
      std::ranges::all_of(bond_selection, [](std::uint8_t b) { return b == 1; });
  if (!interrupted && every_selected) {
    if (auto set = model::add_computed_prop_entry(new_properties->props, "_CIPComputed",
                                                  model::PropertyValue::boolean(true));
        !set) {
      return std::unexpected(CipLabelerError(CipLabelerError::MoleculeProperty{set.error()}));
    }
  }
  CipLabelResult result;
  result.topology = copy ? std::shared_ptr<const model::TopologyBlock>(std::move(copy)) : topology;
  result.properties = std::move(new_properties);
  result.interrupted = interrupted;
  return result;
}

}  // namespace tarvex::core::cip
