#include "core/fragments/scaffold_state.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/elements/radicals.hpp"
#include "core/fragments/computed_props.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/legacy_codes.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/stereo/ring_stereo.hpp"
#include "core/stereo/stereo_codes.hpp"
#include "model/commit.hpp"
#include "model/edit.hpp"

namespace tarvex::core {

namespace {

using errors::ScaffoldError;
using IndexMap = std::vector<std::optional<std::uint64_t>>;

bool marked(const std::vector<bool>& marks, std::uint64_t index) {
  return index < marks.size() && marks[static_cast<std::size_t>(index)];
}

// Whether the edit takes away anything the group refers to.
bool group_loses_member(const model::SubstanceGroup& group, const model::TopologyEditState& edit) {
  auto atom_gone = [&](model::AtomId atom) { return marked(edit.removed_atoms, atom.value); };
  auto bond_gone = [&](model::BondId bond) { return marked(edit.removed_bonds, bond.value); };
  return std::ranges::any_of(group.atoms, atom_gone) ||
         std::ranges::any_of(group.parent_atoms, atom_gone) ||
         std::ranges::any_of(group.bonds, bond_gone) ||
         std::ranges::any_of(group.head_crossing_bonds, bond_gone) ||
         std::ranges::any_of(group.crossing_bond_correspondence, bond_gone) ||
         std::ranges::any_of(group.cstates,
                             [&](const model::SGroupCState& c) { return bond_gone(c.bond); });
}

// Raw molfile hierarchies: a group whose "PARENT" chain (integer values
// matched against the groups' "index" values) leads to a group that goes
// goes too; so does a group whose parent goes. Those groups are taken out
// before the commit, which drops the rest of the groups that lose a member.
std::expected<void, model::TopologyEditError> drop_groups_below_lost_ones(
    model::TopologyEditState& edit) {
  auto& groups = edit.substance_groups;
  if (std::ranges::none_of(groups, [](const auto& g) { return g.props.contains("PARENT"); })) {
    return {};
  }
  std::vector<bool> lost(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) lost[g] = group_loses_member(groups[g], edit);

  std::map<std::int32_t, std::size_t> position_of_index;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const model::PropertyValue* index = groups[g].props.get("index");
    if (index == nullptr) continue;
    if (const std::int32_t* number = index->if_int()) position_of_index[*number] = g;
  }
  auto raw_parent = [&](std::size_t g) -> std::optional<std::size_t> {
    const model::PropertyValue* value = groups[g].props.get("PARENT");
    const std::int32_t* number = value != nullptr ? value->if_int() : nullptr;
    if (number == nullptr) return std::nullopt;
    auto found = position_of_index.find(*number);
    if (found == position_of_index.end()) return std::nullopt;
    return found->second;
  };

  std::vector<bool> drop = lost;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (lost[g]) continue;
    std::size_t current = g;
    for (std::size_t steps = 0;; ++steps) {
      const auto parent = raw_parent(current);
      if (!parent) break;
      if (lost[*parent]) {
        drop[g] = true;
        break;
      }
      if (steps >= groups.size()) {
        return std::unexpected(model::TopologyEditError::SourceGroupParentCycle{groups[g].id});
      }
      current = *parent;
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (drop[g] || !groups[g].parent) continue;
      const std::uint64_t parent = groups[g].parent->value;
      if (parent < groups.size() && drop[static_cast<std::size_t>(parent)]) {
        drop[g] = true;
        changed = true;
      }
    }
  }

  IndexMap position(groups.size());
  std::uint64_t kept = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!drop[g]) position[g] = kept++;
  }
  std::vector<model::SubstanceGroup> result;
  result.reserve(static_cast<std::size_t>(kept));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (drop[g]) continue;
    model::SubstanceGroup group = std::move(groups[g]);
    group.id = model::SubstanceGroupId(*position[g]);
    if (group.parent && group.parent->value < position.size()) {
      group.parent = model::SubstanceGroupId(*position[group.parent->index()]);
    }
    result.push_back(std::move(group));
  }
  groups = std::move(result);
  return {};
}

bool is_identity(const IndexMap& map) {
  for (std::size_t row = 0; row < map.size(); ++row) {
    if (map[row] != row) return false;
  }
  return true;
}

// `first` then `second`, each given as both directions of a map.
void compose(IndexMap& old_to_new, IndexMap& new_to_old, IndexMap step_old_to_new,
             IndexMap step_new_to_old) {
  // A state not renumbered yet: the step is the whole map.
  if (old_to_new.size() == step_old_to_new.size() && new_to_old.size() == old_to_new.size() &&
      is_identity(old_to_new) && is_identity(new_to_old)) {
    for (auto& middle : step_new_to_old) {
      if (middle && *middle >= new_to_old.size()) middle.reset();
    }
    old_to_new = std::move(step_old_to_new);
    new_to_old = std::move(step_new_to_old);
    return;
  }
  for (auto& target : old_to_new) {
    if (target) target = *target < step_old_to_new.size() ? step_old_to_new[*target] : std::nullopt;
  }
  IndexMap composed(step_new_to_old.size());
  for (std::size_t row = 0; row < step_new_to_old.size(); ++row) {
    const auto& middle = step_new_to_old[row];
    if (middle && *middle < new_to_old.size()) composed[row] = new_to_old[*middle];
  }
  new_to_old = std::move(composed);
}

// Each row's entries through `map` into `out`; false when one has no image.
bool renumbered_rows(const RingRows& rows, const IndexMap& map, RingRows& out) {
  out.clear();
  out.reserve(rows.size(), rows.value_count());
  std::vector<std::uint64_t> mapped;
  for (const RingRows::Row row : rows) {
    mapped.clear();
    for (const std::uint64_t index : row) {
      if (index >= map.size() || !map[index]) return false;
      mapped.push_back(*map[index]);
    }
    out.push_back(mapped);
  }
  return true;
}

// The deletion through the model's edits and commit, which handle every
// kind of row: substance groups and their "PARENT" chains, stereo groups,
// template attachments, molfile bond end points.
std::expected<model::TopologyIndexMap, ScaffoldError> delete_by_edit(
    model::TopologyBlock& topology, std::span<const std::uint64_t> atoms) {
  model::TopologyEditState edit = model::new_topology_edit_state(std::move(topology));
  for (const std::uint64_t atom : atoms) {
    if (auto done = model::remove_atom_with_bonds(edit, model::AtomId(atom)); !done) {
      return std::unexpected(ScaffoldError::Edit{std::move(done.error())});
    }
  }
  if (auto done = drop_groups_below_lost_ones(edit); !done) {
    return std::unexpected(ScaffoldError::Edit{std::move(done.error())});
  }
  // The commit clears the computed properties of every atom left, one store
  // at a time; clearing them here first lets atoms whose stores clear alike
  // share one store, and leaves the commit nothing to do. A store that fails
  // to clear is left for the commit to report.
  for (std::size_t atom = 0; atom < edit.atoms.size(); ++atom) {
    if (!marked(edit.removed_atoms, atom)) {
      (void)clear_computed_props_shared(edit.atoms[atom].body.props);
    }
  }
  auto committed = model::apply_bond_edit(std::move(edit));
  if (!committed) return std::unexpected(ScaffoldError::Edit{std::move(committed.error())});
  topology = std::move(committed->first);
  return std::move(committed->second);
}

// The deletion by selecting the surviving rows, for the topologies where the
// edits and commit come down to exactly that: no substance group, no stereo
// group, no template attachment and no molfile end points on what stays.
// Gives what `delete_by_edit` gives, failures included: the survivors in
// their order, renumbered; the bonds between them, whose stereo atoms stay
// only while both remain (a bond that needs them loses its stereo
// otherwise); then computed properties of atoms and bonds cleared. Nothing, and the topology untouched, for any other
// topology or an atom out of range.
std::expected<std::optional<model::TopologyIndexMap>, ScaffoldError> delete_by_selection(
    model::TopologyBlock& topology, std::span<const std::uint64_t> atoms) {
  const std::size_t n = topology.atoms.size();
  const std::size_t m = topology.bonds.size();
  if (!topology.substance_groups.empty() || !topology.stereo_groups.empty()) return std::nullopt;
  std::vector<std::uint8_t> removed_atom(n, 0);
  for (const std::uint64_t atom : atoms) {
    if (atom >= n) return std::nullopt;
    removed_atom[static_cast<std::size_t>(atom)] = 1;
  }
  for (std::size_t a = 0; a < n; ++a) {
    if (removed_atom[a] != 0) continue;
    if (topology.atoms[a].body.template_attachment_order) return std::nullopt;
  }
  std::vector<std::uint8_t> removed_bond(m, 0);
  for (std::size_t b = 0; b < m; ++b) {
    const model::Bond& bond = topology.bonds[b];
    if (removed_atom[bond.begin.index()] != 0 || removed_atom[bond.end.index()] != 0) {
      removed_bond[b] = 1;
    } else if (!bond.properties.empty() &&
               bond.properties.contains(model::molfile_bond_endpoints_key)) {
      return std::nullopt;
    }
  }

  model::TopologyIndexMap maps;
  maps.atom_old_to_new.resize(n);
  maps.bond_old_to_new.resize(m);
  maps.atom_new_to_old.reserve(n);
  maps.bond_new_to_old.reserve(m);
  std::vector<model::Atom> kept_atoms;
  kept_atoms.reserve(n - atoms.size());
  for (std::size_t a = 0; a < n; ++a) {
    if (removed_atom[a] != 0) continue;
    maps.atom_old_to_new[a] = kept_atoms.size();
    maps.atom_new_to_old.emplace_back(a);
    model::Atom& atom = kept_atoms.emplace_back(std::move(topology.atoms[a]));
    atom.id = model::AtomId(maps.atom_new_to_old.size() - 1);
  }
  std::vector<model::Bond> kept_bonds;
  kept_bonds.reserve(m);
  for (std::size_t b = 0; b < m; ++b) {
    if (removed_bond[b] != 0) continue;
    maps.bond_old_to_new[b] = kept_bonds.size();
    maps.bond_new_to_old.emplace_back(b);
    model::Bond& bond = kept_bonds.emplace_back(std::move(topology.bonds[b]));
    bond.id = model::BondId(maps.bond_new_to_old.size() - 1);
    bond.begin = model::AtomId(*maps.atom_old_to_new[bond.begin.index()]);
    bond.end = model::AtomId(*maps.atom_old_to_new[bond.end.index()]);
    // The commit also drops stereo atoms whose bond to an end went; when
    // only whole atoms go, such a bond goes with the stereo atom itself.
    const bool keep = bond.stereo_atoms.size() == 2 &&
                      std::ranges::all_of(bond.stereo_atoms, [&](model::AtomId stereo) {
                        return stereo.value < n && removed_atom[stereo.index()] == 0;
                      });
    if (keep) {
      for (model::AtomId& stereo : bond.stereo_atoms) {
        stereo = model::AtomId(*maps.atom_old_to_new[stereo.index()]);
      }
    } else {
      bond.stereo_atoms.clear();
      if (model::needs_stereo_atoms(bond.stereo)) bond.stereo = model::BondStereo::None;
    }
  }
  auto block = model::topology_from_rows(std::move(kept_atoms), std::move(kept_bonds), {}, {});
  if (!block) {
    return std::unexpected(ScaffoldError::Edit{
        model::TopologyEditError::InvalidResult{std::move(block.error())}});
  }
  topology = std::move(*block);
  using model::TopologyEditError;
  for (model::Atom& atom : topology.atoms) {
    if (auto cleared = clear_computed_props_shared(atom.body.props); !cleared) {
      return std::unexpected(ScaffoldError::Edit{
          TopologyEditError::AtomProperty{atom_property_error(cleared.error())}});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (auto cleared = clear_computed_props_shared(bond.properties); !cleared) {
      return std::unexpected(ScaffoldError::Edit{
          TopologyEditError::InvalidBond{bond_property_error(cleared.error())}});
    }
  }
  return maps;
}

// Whether two stores hold the same keys in the same order with values of
// the same bits.
bool same_content(const model::PropertyStore& a, const model::PropertyStore& b) {
  return std::ranges::equal(a.pairs(), b.pairs(), [](const auto& x, const auto& y) {
    return x.first == y.first && model::property_value_eq(x.second, y.second);
  });
}

// The stale codes of an earlier stereo perception removed from every atom,
// key by key as the clean perception removes them. Stores of one content
// (the centres labelled alike) give one result, shared; each thread
// remembers the last few contents and their results.
std::expected<void, errors::StereoError> remove_stale_atom_codes(model::TopologyBlock& topology) {
  static constexpr std::string_view codes[] = {cip_code_key, chirality_possible_key,
                                               ring_stereo_candidate_key, ring_stereo_atoms_key};
  struct Remembered {
    model::PropertyStore before;
    model::PropertyStore after;
  };
  constexpr std::size_t kKept = 8;
  thread_local std::vector<Remembered> remembered;
  for (model::Atom& atom : topology.atoms) {
    model::PropertyStore& store = atom.body.props;
    if (!may_remove_any_property(store, codes)) continue;
    const auto known = std::ranges::find_if(
        remembered, [&](const Remembered& entry) { return same_content(entry.before, store); });
    if (known != remembered.end()) {
      store = known->after;
      continue;
    }
    model::PropertyStore before = store;
    for (const std::string_view key : codes) {
      if (auto removed = remove_atom_property(store, key); !removed) return removed;
    }
    if (remembered.size() == kKept) remembered.erase(remembered.begin());
    remembered.push_back(Remembered{std::move(before), store});
  }
  return {};
}

}  // namespace

ScaffoldState new_scaffold_state(model::TopologyBlock topology,
                                 model::MoleculeProperties properties,
                                 std::shared_ptr<const RingInfo> ring_info,
                                 std::optional<ValenceRows> valence_rows) {
  ScaffoldState state;
  state.mapping = model::identity_atom_bond_maps(topology.atoms.size(), topology.bonds.size());
  state.topology = std::move(topology);
  state.properties = std::move(properties);
  state.ring_info = std::move(ring_info);
  state.valence_rows = std::move(valence_rows);
  return state;
}

std::expected<void, ScaffoldError> remove_atoms_batch(ScaffoldState& state,
                                                      std::span<const std::uint64_t> atoms) {
  if (atoms.empty()) return {};
  auto selected = delete_by_selection(state.topology, atoms);
  if (!selected) return std::unexpected(std::move(selected.error()));
  std::optional<model::TopologyIndexMap> step = std::move(*selected);
  if (!step) {
    auto edited = delete_by_edit(state.topology, atoms);
    if (!edited) return std::unexpected(std::move(edited.error()));
    step = std::move(*edited);
  }
  // The deletion has cleared the computed properties of every atom and bond
  // (facts of the old graph); the molecule's own store is left to here.
  if (auto cleared = clear_computed_props_shared(state.properties.props); !cleared) {
    return std::unexpected(ScaffoldError::Property{std::move(cleared.error())});
  }
  model::remap_sdf_property_lists(state.properties, step->atom_new_to_old, step->bond_new_to_old);
  compose(state.mapping.atom_old_to_new, state.mapping.atom_new_to_old,
          std::move(step->atom_old_to_new), std::move(step->atom_new_to_old));
  compose(state.mapping.bond_old_to_new, state.mapping.bond_new_to_old,
          std::move(step->bond_old_to_new), std::move(step->bond_new_to_old));
  state.ring_info.reset();
  state.valence_rows.reset();
  state.sanitized_rings = false;
  return {};
}

std::shared_ptr<const RingInfo> ring_info_after_deletions(const RingInfo& source,
                                                          const model::TopologyIndexMap& mapping) {
  RingInfo info;
  init_ring_info(info, source.find_type, mapping.atom_new_to_old.size(),
                 mapping.bond_new_to_old.size());
  if (!renumbered_rows(source.atom_rings, mapping.atom_old_to_new, info.atom_rings) ||
      !renumbered_rows(source.bond_rings, mapping.bond_old_to_new, info.bond_rings) ||
      !renumbered_rows(source.atom_ring_families, mapping.atom_old_to_new,
                       info.atom_ring_families) ||
      !renumbered_rows(source.bond_ring_families, mapping.bond_old_to_new,
                       info.bond_ring_families)) {
    return nullptr;
  }
  // The memberships as adding the rings one by one builds them.
  if (info.atom_rings.size() != info.bond_rings.size()) return nullptr;
  for (std::size_t ring = 0; ring < info.atom_rings.size(); ++ring) {
    if (info.atom_rings[ring].size() != info.bond_rings[ring].size()) return nullptr;
  }
  rebuild_ring_memberships(info);
  info.relevant_cycle_count = source.relevant_cycle_count;
  return std::make_shared<const RingInfo>(std::move(info));
}

std::shared_ptr<const RingInfo> scaffold_symmetrized_rings(const RingInfo& source,
                                                           const model::TopologyIndexMap& mapping,
                                                           const model::TopologyBlock& scaffold) {
  if (!source.initialized || source.find_type != RingFindType::SymmSssr ||
      !source.relevant_cycle_count) {
    return nullptr;
  }
  const auto systems = ring_graph_component_ids(ring_graph_view(scaffold), false);
  if (!systems) return nullptr;
  RingRows atom_rings;
  RingRows bond_rings;
  RingRows atom_families;
  RingRows bond_families;
  if (!renumbered_rows(source.atom_rings, mapping.atom_old_to_new, atom_rings) ||
      !renumbered_rows(source.bond_rings, mapping.bond_old_to_new, bond_rings) ||
      !renumbered_rows(source.atom_ring_families, mapping.atom_old_to_new, atom_families) ||
      !renumbered_rows(source.bond_ring_families, mapping.bond_old_to_new, bond_families) ||
      atom_rings.size() != bond_rings.size() || atom_families.size() != bond_families.size()) {
    return nullptr;
  }
  // The system every bond of a row lies in; 0 for none or several.
  const auto system_of = [&](RingRows::Row bonds) -> std::uint64_t {
    if (bonds.empty() || bonds.front() >= systems->size()) return 0;
    const std::uint64_t system = (*systems)[bonds.front()];
    for (const std::uint64_t bond : bonds) {
      if (bond >= systems->size() || (*systems)[bond] != system) return 0;
    }
    return system;
  };
  std::uint64_t last = 0;
  for (const std::uint64_t system : *systems) last = std::max(last, system);
  // Per system: its edge count, and whether a ring and a family fall in it.
  std::vector<std::uint64_t> edges(last + 1, 0);
  std::vector<std::uint8_t> ringed(last + 1, 0);
  std::vector<std::uint8_t> family(last + 1, 0);
  for (const std::uint64_t system : *systems) ++edges[system];
  std::vector<std::pair<std::uint64_t, std::size_t>> ring_order;
  ring_order.reserve(bond_rings.size());
  for (std::size_t ring = 0; ring < bond_rings.size(); ++ring) {
    const std::uint64_t system = system_of(bond_rings[ring]);
    if (system == 0 || atom_rings[ring].size() != bond_rings[ring].size()) return nullptr;
    ringed[system] = 1;
    ring_order.emplace_back(system, ring);
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> family_order;
  family_order.reserve(bond_families.size());
  for (std::size_t f = 0; f < bond_families.size(); ++f) {
    const std::uint64_t system = system_of(bond_families[f]);
    if (system == 0) return nullptr;
    family[system] = 1;
    family_order.emplace_back(system, f);
  }
  // The search finds rings in every system of two or more edges, and only there.
  for (std::uint64_t system = 1; system <= last; ++system) {
    const bool searched = edges[system] >= 2;
    if ((ringed[system] != 0) != searched || (family[system] != 0) != searched) return nullptr;
  }
  std::ranges::stable_sort(ring_order, {}, &std::pair<std::uint64_t, std::size_t>::first);
  std::ranges::stable_sort(family_order, {}, &std::pair<std::uint64_t, std::size_t>::first);

  RingInfo info;
  init_ring_info(info, RingFindType::SymmSssr, scaffold.atoms.size(), scaffold.bonds.size());
  info.relevant_cycle_count = source.relevant_cycle_count;
  info.atom_ring_families.reserve(family_order.size(), atom_families.value_count());
  info.bond_ring_families.reserve(family_order.size(), bond_families.value_count());
  for (const auto& [system, f] : family_order) {
    info.atom_ring_families.push_back(atom_families[f]);
    info.bond_ring_families.push_back(bond_families[f]);
  }
  std::vector<std::uint64_t> ring_atoms;
  std::vector<std::uint64_t> ring_bonds;
  for (const auto& [system, ring] : ring_order) {
    ring_atoms.assign(atom_rings[ring].begin(), atom_rings[ring].end());
    ring_bonds.assign(bond_rings[ring].begin(), bond_rings[ring].end());
    if (!add_ring(info, ring_atoms, ring_bonds)) return nullptr;
  }
  return std::make_shared<const RingInfo>(std::move(info));
}

namespace {

// The scaffold's symmetrized rings, derived from its sanitised source's only
// when the stereo clean-up reads them (most scaffolds never do).
class FromSanitizedSource final : public SymmetrizedRingsSource {
 public:
  FromSanitizedSource(const RingInfo* source, const model::TopologyIndexMap* mapping)
      : source_(source), mapping_(mapping) {}

  [[nodiscard]] std::shared_ptr<const RingInfo> rings(
      const model::TopologyBlock& topology) const override {
    return scaffold_symmetrized_rings(*source_, *mapping_, topology);
  }

 private:
  const RingInfo* source_;
  const model::TopologyIndexMap* mapping_;
};

}  // namespace

bool has_stereo_marks(const model::TopologyBlock& topology) {
  const bool atoms = std::ranges::any_of(topology.atoms, [](const model::Atom& atom) {
    return atom.body.chiral_tag != model::ChiralTag::Unspecified;
  });
  const bool bonds = std::ranges::any_of(topology.bonds, [](const model::Bond& bond) {
    return bond.direction != model::BondDirection::None ||
           bond.stereo != model::BondStereo::None || !bond.stereo_atoms.empty();
  });
  return atoms || bonds || !topology.stereo_groups.empty();
}

std::expected<void, errors::StereoError> perceive_scaffold_stereo(
    model::TopologyBlock& topology, ValenceRows& rows, const RingInfo& ring_info,
    const SymmetrizedRingsSource* symmetrized) {
  // The clean perception begins by removing these codes from every atom;
  // removed here first (sharing results), they leave that step nothing to
  // do, and without stereo marks they are all the perception would change.
  if (auto removed = remove_stale_atom_codes(topology); !removed) return removed;
  if (has_stereo_marks(topology)) {
    // The scaffold keeps the rings it was given, so the perception need not
    // hand back the ones it finds for its clean-up.
    auto perceived = assign_stereochemistry_legacy_clean(
        std::move(topology), rows, ring_info, nullptr, AtropisomerCoordinates::none(),
        /*flag_possible=*/false, CleanRings::OnlyWhenRead, symmetrized);
    if (!perceived) return std::unexpected(std::move(perceived.error()));
    topology = std::move(perceived->topology);
    for (const ValenceUpdate& update : perceived->valence_updates) {
      if (update.atom >= rows.explicit_valence.size()) continue;
      rows.explicit_valence[update.atom] = update.explicit_valence;
      rows.implicit_hydrogens[update.atom] = update.implicit_hydrogens;
    }
    return {};
  }
  static constexpr std::string_view bond_codes[] = {cip_code_key};
  for (model::Bond& bond : topology.bonds) {
    if (!may_remove_any_property(bond.properties, bond_codes)) continue;
    if (auto removed = remove_bond_property(bond.properties, cip_code_key); !removed) {
      return std::unexpected(std::move(removed.error()));
    }
  }
  return {};
}

std::expected<void, ScaffoldError> finalize_scaffold_state(
    ScaffoldState& state, std::shared_ptr<const RingInfo> handed_over,
    const RingInfo* sanitized_source) {
  model::TopologyBlock& topology = state.topology;
  auto radicals = assign_radicals(topology);
  if (!radicals) return std::unexpected(ScaffoldError::Radicals{std::move(radicals.error())});
  const std::size_t counted = std::min(topology.atoms.size(), radicals->radical_electrons.size());
  for (std::size_t i = 0; i < counted; ++i) {
    topology.atoms[i].body.radical_electrons = radicals->radical_electrons[i];
  }

  const bool stale = std::ranges::any_of(topology.atoms, [](const model::Atom& atom) {
    const auto& facts = atom.body.source_valence_facts;
    return facts.explicit_valence < 0 || (facts.implicit_valence < 0 && !atom.body.no_implicit);
  });
  if (stale) {
    for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
      auto facts = calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency,
                                     model::AtomId(i), false);
      if (!facts) return std::unexpected(ScaffoldError::Valence{std::move(facts.error())});
      topology.atoms[i].body.source_valence_facts = {facts->explicit_valence,
                                                     facts->implicit_hydrogens};
    }
  }
  ValenceRows rows;
  rows.explicit_valence.reserve(topology.atoms.size());
  rows.implicit_hydrogens.reserve(topology.atoms.size());
  for (const model::Atom& atom : topology.atoms) {
    const auto& facts = atom.body.source_valence_facts;
    rows.explicit_valence.push_back(facts.explicit_valence);
    rows.implicit_hydrogens.push_back(atom.body.no_implicit ? 0 : facts.implicit_valence);
  }

  std::shared_ptr<const RingInfo> ring_info;
  if (handed_over && handed_over->initialized &&
      handed_over->find_type != RingFindType::NotSearched) {
    ring_info = std::move(handed_over);
  } else {
    auto found = find_rings_fast(ring_graph_view(topology));
    if (!found) return std::unexpected(ScaffoldError::Rings{std::move(found.error())});
    ring_info = std::make_shared<const RingInfo>(std::move(*found));
  }

  const FromSanitizedSource from_source{sanitized_source, &state.mapping};
  if (auto perceived =
          perceive_scaffold_stereo(topology, rows, *ring_info,
                                   sanitized_source != nullptr ? &from_source : nullptr);
      !perceived) {
    return std::unexpected(ScaffoldError::Stereo{std::move(perceived.error())});
  }

  if (auto stored = model::add_computed_prop_entry(state.properties.props,
                                                   model::PropertyText(stereo_keys::stereochem_done),
                                                   model::PropertyValue::int32(1));
      !stored) {
    return std::unexpected(ScaffoldError::Property{std::move(stored.error())});
  }
  state.valence_rows = std::move(rows);
  state.ring_info = std::move(ring_info);
  return {};
}

}  // namespace tarvex::core
