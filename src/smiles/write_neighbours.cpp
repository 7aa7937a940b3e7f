/*
 * Prepares a molecule's stereochemistry for SMILES writing and cuts the molecule into components.
 * Preparation checks the stored ring stereo entries, perceives stereo over the whole topology, and
 * takes the results back in place for the chosen components. Extraction then renumbers a
 * component's atoms and bonds from zero and keeps maps back to the source rows, while stereo
 * groups are cut down separately and keep their source indices. A shared notion of light
 * components decides which components are perceived regardless of the stereo state. Failures
 * travel back through std::expected.
 */
#include "smiles/write_neighbours.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "core/stereo/potential_candidates.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/rings/ring_finding.hpp"

namespace tarvex::smiles {
namespace {

using model::ChiralTag;

// The value an atom stores under `key`, or null. The key is one of the
// library's own, and every text equal to one of those shares its static
// body, so a stored key is told apart by its address alone: the check asks
// every atom and nearly none holds the key.
const model::PropertyValue* library_key_value(const model::PropertyStore& props,
                                              const model::PropertyText& key) {
  // The scan is linear over the stored pairs and compares no characters. The returned pointer
  // points into the store, so it is valid only as long as the store is left unchanged.
  for (const auto& [stored, value] : props.pairs()) {
    if (stored.same_body(key)) return &value;
  }
  return nullptr;
}

}  // namespace

// The ring information is passed on as already validated, so the caller must supply rings that
// belong to this same topology. The core error is returned unwrapped, and turning it into a writer
// error is left to the caller.
std::expected<bool, errors::PotentialStereoError> is_potential_chiral_atom(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    const core::RingInfo* ring_info, std::size_t atom) {
  // The writer's ring information is prepared for this topology.
  bool ring_info_validated = true;
  return core::is_potential_chiral_atom(topology, valences, ring_info, ring_info_validated, atom);
}

std::expected<void, model::PropertyStoreError> set_atom_chiral_permutation(model::Atom& atom,
                                                                          std::int32_t value) {
  return atom.body.props.insert(model::PropertyText("_chiralPermutation"),
                                model::PropertyValue::int32(value));
}

// An entry is a signed, one-based atom reference: the sign is separate from the index, and zero
// could name no atom. With 5 atoms, -5 has magnitude 5 and index 4 and passes, while 6 gives index
// 5 and is refused. Atoms without the key are skipped, and the first bad entry ends the check.
std::expected<void, WriterError> check_ring_stereo_atoms(const model::TopologyBlock& topology) {
  const std::size_t atom_count = topology.atoms.size();
  static const model::PropertyText ring_stereo_atoms_key("_ringStereoAtoms");
  const model::PropertyText& key = ring_stereo_atoms_key;
  for (const model::Atom& atom : topology.atoms) {
    const model::PropertyValue* value = library_key_value(atom.body.props, key);
    if (value == nullptr) continue;
    // A value of another type under this key is an error and is not treated as absent, since its
    // entries could not be read.
    const auto* entries = value->if_int_vector();
    if (entries == nullptr) {
      return std::unexpected(writer_stereo_error(
          "`_ringStereoAtoms` is not a signed source INT_VECT value (bad_any_cast)"));
    }
    for (const std::int32_t entry : *entries) {
      if (entry == 0) {
        return std::unexpected(writer_stereo_error("`_ringStereoAtoms` cannot contain zero"));
      }
      // The most negative value has no positive counterpart: out of range.
      const std::int64_t magnitude = entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
      if (entry == std::numeric_limits<std::int32_t>::min() ||
          static_cast<std::uint64_t>(magnitude - 1) >= atom_count) {
        return std::unexpected(writer_stereo_error("`_ringStereoAtoms` index is out of range"));
      }
    }
  }
  return {};
}

std::expected<void, WriterError> prepare_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool isomeric_smiles, bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& components,
    std::vector<std::optional<ExtractedComponent>>* /*extraction_slots*/) {
  // The check comes before the isomeric test, so a malformed `_ringStereoAtoms` fails the write
  // even when no stereo is to be written. Past it, non-isomeric output leaves the topology
  // untouched.
  if (auto ok = check_ring_stereo_atoms(topology); !ok) return ok;
  if (!isomeric_smiles) return {};
  return assign_writer_stereochemistry(topology, stereo_done_state, ring_info, clean_stereo, components);
}

// Which components the preparation perceives. One component is perceived
// only when stereo was never done. Of several, the light ones (single atoms,
// and components without stereo or groups when there are at least four) are
// always perceived, the others unless `_StereochemDone` is present without
// being recorded as computed (state 0).
std::vector<std::uint8_t> components_to_prepare(const model::TopologyBlock& topology,
                                                std::uint8_t stereo_done_state,
                                                const std::vector<std::vector<std::uint64_t>>& components) {
  std::vector<std::uint8_t> prepare(components.size(), 0);
  // A lone component follows a stricter rule than several do: only state 2 has it perceived, so
  // state 1 is enough to keep its stored stereo, whereas with several components state 1 still has
  // all of them perceived.
  if (components.size() == 1) {
    prepare[0] = stereo_done_state == 2 ? 1 : 0;
    return prepare;
  }
  const std::vector<std::uint8_t> light = simple_components(topology, components);
  for (std::size_t c = 0; c < components.size(); ++c) {
    // With state 0 and two components, one a single atom and one of 20 atoms, the result is 1 and
    // 0: the single atom is light, the other keeps the stereo it holds. With state 1 or 2 both
    // would be 1.
    prepare[c] = (light[c] != 0 || stereo_done_state != 0) ? 1 : 0;
  }
  return prepare;
}

// Edits the topology in place, but only after valences, rings and perception have all succeeded,
// so on a returned error the caller's rows are as they were. The component lists must cover the
// topology's current atoms, since their indices select the rows that are replaced.
std::expected<void, WriterError> assign_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& components) {
  const std::vector<std::uint8_t> prepare =
      components_to_prepare(topology, stereo_done_state, components);
  // With nothing to prepare, the valence and ring work is skipped, and so are the errors it could
  // return.
  if (std::ranges::none_of(prepare, [](std::uint8_t p) { return p != 0; })) return {};
  auto valences = core::assign_valences_lenient(topology);
  if (!valences) return std::unexpected(writer_valence_error(valences.error().message()));
  // Holds rings found here when the caller's are null or not initialized. It is declared outside
  // the block because `ring_info` is then pointed at it and must stay valid through the perception
  // call.
  std::optional<core::RingInfo> fast;
  if (ring_info == nullptr || !ring_info->initialized) {
    auto found = core::find_rings_fast(core::ring_graph_view(topology));
    if (!found) return std::unexpected(writer_stereo_error(found.error().message()));
    fast = std::move(*found);
    ring_info = &*fast;
  }
  // Components share no atom or bond, so perceiving the whole copy gives
  // each component what perceiving it alone would; only the atoms and bonds
  // of the components to prepare are taken over, and the groups stay as
  // they were.
  auto perceived =
      core::assign_stereochemistry_legacy_topology(topology, *valences, *ring_info, clean_stereo, false);
  if (!perceived) {
    return std::unexpected(SmilesError(SmilesError::WriterLegacyStereo{perceived.error()}));
  }
  // Flags by atom let both loops below run over the rows once, whatever the number of components.
  std::vector<std::uint8_t> atom_taken(topology.atoms.size(), 0);
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (prepare[c] == 0) continue;
    for (const std::uint64_t a : components[c]) {
      if (a < atom_taken.size()) atom_taken[a] = 1;
    }
  }
  // Rows are matched by position, so this relies on perception keeping the order of atoms and
  // bonds.
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    if (atom_taken[a] != 0) topology.atoms[a] = std::move(perceived->atoms[a]);
  }
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    // Testing one end is enough: a bond's two ends lie in the same component, so both are flagged
    // or neither is.
    if (atom_taken[topology.bonds[b].begin.index()] != 0) {
      topology.bonds[b] = std::move(perceived->bonds[b]);
    }
  }
  return {};
}

// Answers for a single component and scans all the topology's bonds and groups to do so. Calling
// it for each component repeats those scans, which simple_components avoids by handling all
// components in one pass.
bool component_has_stereo_or_sgroups(const model::TopologyBlock& topology,
                                     std::span<const std::uint64_t> atoms) {
  std::vector<std::uint8_t> in_component(topology.atoms.size(), 0);
  for (const std::uint64_t a : atoms) {
    if (a < in_component.size()) in_component[a] = 1;
  }
  const auto inside = [&](model::AtomId a) {
    return a.index() < in_component.size() && in_component[a.index()] != 0;
  };
  for (const std::uint64_t a : atoms) {
    if (a >= topology.atoms.size()) continue;
    const ChiralTag tag = topology.atoms[a].body.chiral_tag;
    // An atom tagged Other does not count as stereo here, just as an untagged one does not.
    if (tag != ChiralTag::Unspecified && tag != ChiralTag::Other) return true;
  }
  for (const model::Bond& bond : topology.bonds) {
    // Only stereo codes above Any count, so a bond marked Any does not by itself keep a component
    // from being light. Both ends must be inside for the bond to belong to the component.
    if (inside(bond.begin) && inside(bond.end) &&
        model::code(bond.stereo) > model::code(model::BondStereo::Any)) {
      return true;
    }
  }
  // One atom inside is enough, whether it is a member or a parent atom, so a group that spans
  // components marks each one it touches.
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    if (std::ranges::any_of(group.atoms, inside) || std::ranges::any_of(group.parent_atoms, inside)) {
      return true;
    }
  }
  for (const model::StereoGroup& group : topology.stereo_groups) {
    if (std::ranges::any_of(group.atoms, inside)) return true;
    for (const model::BondId b : group.bonds) {
      if (b.index() < topology.bonds.size() && inside(topology.bonds[b.index()].begin) &&
          inside(topology.bonds[b.index()].end)) {
        return true;
      }
    }
  }
  return false;
}

// The rule depends on the number of components: a lone one is not light, even if it is a single
// atom. With two or three, only single atoms are light; from four on, so is a component without
// stereo or groups. simple_components must give the same answers, so a change to the rule belongs
// in both.
bool is_simple_component(const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
                         std::size_t component_count) {
  if (component_count <= 1) return false;
  if (atoms.size() == 1) return true;
  if (component_count >= 4) return !component_has_stereo_or_sgroups(topology, atoms);
  return false;
}

std::vector<std::uint8_t> simple_components(const model::TopologyBlock& topology,
                                            const std::vector<std::vector<std::uint64_t>>& components) {
  const std::size_t count = components.size();
  std::vector<std::uint8_t> simple(count, 0);
  if (count <= 1) return simple;
  // component_has_stereo_or_sgroups of every component, each atom, bond and
  // group read once and charged to the component it lies in.
  std::vector<std::uint8_t> has(count, 0);
  // Below four components the flags in `has` are not read, so the scan that fills them is skipped.
  if (count >= 4) {
    const std::size_t n = topology.atoms.size();
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> component_of(n, kNone);
    for (std::size_t c = 0; c < count; ++c) {
      for (const std::uint64_t a : components[c]) {
        if (a >= n) continue;
        component_of[a] = c;
        const ChiralTag tag = topology.atoms[a].body.chiral_tag;
        if (tag != ChiralTag::Unspecified && tag != ChiralTag::Other) has[c] = 1;
      }
    }
    // Atoms outside the topology or in no listed component map to kNone, which `mark` ignores. A
    // bond with both ends unplaced therefore compares equal and still marks nothing.
    const auto of = [&](model::AtomId a) { return a.index() < n ? component_of[a.index()] : kNone; };
    const auto mark = [&](std::size_t c) {
      if (c != kNone) has[c] = 1;
    };
    // A bond lies in a component when both its ends do.
    const auto bond_component = [&](const model::Bond& bond) {
      const std::size_t c = of(bond.begin);
      return c == of(bond.end) ? c : kNone;
    };
    for (const model::Bond& bond : topology.bonds) {
      if (model::code(bond.stereo) > model::code(model::BondStereo::Any)) mark(bond_component(bond));
    }
    for (const model::SubstanceGroup& group : topology.substance_groups) {
      for (const model::AtomId a : group.atoms) mark(of(a));
      for (const model::AtomId a : group.parent_atoms) mark(of(a));
    }
    for (const model::StereoGroup& group : topology.stereo_groups) {
      for (const model::AtomId a : group.atoms) mark(of(a));
      for (const model::BondId b : group.bonds) {
        if (b.index() < topology.bonds.size()) mark(bond_component(topology.bonds[b.index()]));
      }
    }
  }
  for (std::size_t c = 0; c < count; ++c) {
    // The conditional applies to the whole `||` expression. For four components of sizes 1, 6, 6
    // and 6 where the second holds a chiral atom, the result is 1, 0, 1, 1; for three of sizes 1,
    // 6 and 6 without stereo it is 1, 0, 0.
    simple[c] = components[c].size() == 1 || (count >= 4 && has[c] == 0) ? 1 : 0;
  }
  return simple;
}

namespace {

// The body of component_stereo_groups for one group, `inside` telling the
// component's atoms; false when the group does not survive.
std::expected<bool, WriterError> restrict_group(const model::TopologyBlock& topology,
                                                const model::StereoGroup& group, bool simple,
                                                const auto& inside,
                                                std::vector<model::StereoGroup>& out) {
  // Starting from a copy carries over the group's other fields; only the member lists are rebuilt,
  // in their stored order and with source indices.
  model::StereoGroup kept = group;
  kept.atoms.clear();
  kept.bonds.clear();
  for (const model::AtomId a : group.atoms) {
    if (inside(a)) kept.atoms.push_back(a);
  }
  for (const model::BondId b : group.bonds) {
    if (b.index() < topology.bonds.size() && inside(topology.bonds[b.index()].begin) &&
        inside(topology.bonds[b.index()].end)) {
      kept.bonds.push_back(b);
    }
  }
  // A group without members survives a full extraction; a light one keeps
  // a group unless one of its member lists lost every entry.
  const bool had_atoms = !group.atoms.empty();
  const bool had_bonds = !group.bonds.empty();
  // Take a group with atoms 3 and 4 and bond 7, and a component that holds atom 3 but not the
  // bond. A full extraction keeps the group with atom 3 alone, while a light one drops it because
  // its bond list became empty.
  const bool survives =
      simple ? !((had_atoms && kept.atoms.empty()) || (had_bonds && kept.bonds.empty()))
             : ((!had_atoms && !had_bonds) || !kept.atoms.empty() || !kept.bonds.empty());
  if (!survives) return false;
  // The call serves as a check of the remaining members; its result is not used further, and the
  // copy made above is what gets stored.
  auto checked = model::new_stereo_group(kept.kind, kept.atoms, kept.bonds);
  if (!checked) return std::unexpected(stereo_group_error(checked.error()));
  out.push_back(std::move(kept));
  return true;
}

}  // namespace

// Builds an index from component to groups, so that asking for one component's groups need not
// scan them all. Each component owns the slice of `entries_` between two neighbouring offsets. The
// index stores positions in `groups`, so later calls must pass the same groups in the same order.
ComponentStereoGroups::ComponentStereoGroups(const model::TopologyBlock& topology,
                                             std::span<const model::StereoGroup> groups,
                                             const std::vector<std::vector<std::uint64_t>>& components) {
  const std::size_t n = topology.atoms.size();
  const std::uint64_t none = components.size();
  component_of_.assign(n, none);
  for (std::uint64_t c = 0; c < components.size(); ++c) {
    for (const std::uint64_t a : components[c]) {
      if (a < n) component_of_[a] = c;
    }
  }
  const auto of = [&](model::AtomId a) { return a.index() < n ? component_of_[a.index()] : none; };
  // The components each group has a member in: an atom there, or a bond
  // with both ends there.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> placed;  // (component, group)
  std::vector<std::uint64_t> seen;
  for (std::uint64_t g = 0; g < groups.size(); ++g) {
    const model::StereoGroup& group = groups[g];
    // A group without members lies in no component, yet it can survive in each of them, so it is
    // kept in a list of its own.
    if (group.atoms.empty() && group.bonds.empty()) {
      memberless_.push_back(g);
      continue;
    }
    seen.clear();
    for (const model::AtomId a : group.atoms) seen.push_back(of(a));
    for (const model::BondId b : group.bonds) {
      if (b.index() >= topology.bonds.size()) continue;
      const model::Bond& bond = topology.bonds[b.index()];
      if (of(bond.begin) == of(bond.end)) seen.push_back(of(bond.begin));
    }
    // Sorting and removing repeats places a group once per component, however many members it has
    // there. Without this the group would be written out several times for one component.
    std::ranges::sort(seen);
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (const std::uint64_t c : seen) {
      if (c != none) placed.emplace_back(c, g);
    }
  }
  // Counts are stored one place ahead and then summed, so offsets_[c] becomes the start of row c.
  // With three components and placed pairs (0,0), (2,0) and (0,1), the counts are 0, 2, 0, 1, the
  // offsets 0, 2, 2, 3 and the entries 0, 1, 0. Component 1 has an empty row.
  offsets_.assign(components.size() + 1, 0);
  for (const auto& [c, g] : placed) ++offsets_[c + 1];
  for (std::size_t c = 0; c < components.size(); ++c) offsets_[c + 1] += offsets_[c];
  entries_.resize(placed.size());
  std::vector<std::uint64_t> fill(offsets_.begin(), offsets_.end() - 1);
  // `placed` runs through the groups in order, so each row is ascending.
  for (const auto& [c, g] : placed) entries_[fill[c]++] = g;
}

// Gives what component_stereo_groups gives for the same groups and component: a group with members
// but none in this component fails both survival rules, so leaving it out of the candidates
// changes nothing. `component` must be less than the number of components the index was built
// from, since the offset after it is read too.
std::expected<std::vector<model::StereoGroup>, WriterError> ComponentStereoGroups::of(
    const model::TopologyBlock& topology, std::span<const model::StereoGroup> groups,
    std::size_t component, bool simple) const {
  const auto inside = [&](model::AtomId a) {
    return a.index() < component_of_.size() && component_of_[a.index()] == component;
  };
  const auto row = [&](std::size_t at) {
    return entries_.begin() + static_cast<std::ptrdiff_t>(offsets_[at]);
  };
  std::vector<std::uint64_t> candidates(row(component), row(component + 1));
  if (!memberless_.empty()) {
    candidates.insert(candidates.end(), memberless_.begin(), memberless_.end());
    // The memberless groups were appended at the end; sorting puts all candidates back in the
    // order of `groups`, which the output follows.
    std::ranges::sort(candidates);
  }
  std::vector<model::StereoGroup> out;
  for (const std::uint64_t g : candidates) {
    if (auto kept = restrict_group(topology, groups[g], simple, inside, out); !kept) {
      return std::unexpected(std::move(kept.error()));
    }
  }
  return out;
}

// The form without an index: it tests every group of the topology against one atom list, which
// suits a single call.
std::expected<std::vector<model::StereoGroup>, WriterError> component_stereo_groups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms, bool simple) {
  std::vector<std::uint8_t> in_component(topology.atoms.size(), 0);
  for (const std::uint64_t a : atoms) {
    if (a < in_component.size()) in_component[a] = 1;
  }
  const auto inside = [&](model::AtomId a) {
    return a.index() < in_component.size() && in_component[a.index()] != 0;
  };
  std::vector<model::StereoGroup> out;
  for (const model::StereoGroup& group : topology.stereo_groups) {
    if (auto kept = restrict_group(topology, group, simple, inside, out); !kept) {
      return std::unexpected(std::move(kept.error()));
    }
  }
  return out;
}

// `atom_rows` is an optional scratch table from source atom to new row, reused between calls to
// avoid allocating one per component. It must have an entry for each topology atom and be empty on
// entry. Stereo groups are not copied here; component_stereo_groups gives them in source indices,
// to be mapped by the caller.
std::expected<ExtractedComponent, WriterError> extract_component_full(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
    std::vector<std::optional<std::uint64_t>>* atom_rows) {
  ExtractedComponent out;
  std::vector<std::optional<std::uint64_t>> own_rows;
  if (atom_rows == nullptr) own_rows.resize(topology.atoms.size());
  std::vector<std::optional<std::uint64_t>>& atom_new = atom_rows != nullptr ? *atom_rows : own_rows;
  // Empties the used entries on each way out, including the error returns, at a cost that follows
  // the component and not the molecule. An entry left behind would make an atom of an earlier
  // component look like part of the next one.
  struct Clear {
    std::vector<std::optional<std::uint64_t>>& rows;
    std::span<const std::uint64_t> atoms;
    ~Clear() {
      for (const std::uint64_t a : atoms) {
        if (a < rows.size()) rows[a].reset();
      }
    }
  } const clear{atom_new, atoms};
  std::vector<model::Atom> atom_rows_out;
  for (const std::uint64_t a : atoms) {
    if (a >= topology.atoms.size()) {
      return std::unexpected(traversal_state_index_error("atom", a, topology.atoms.size()));
    }
    // The new index is the atom's position in the list. For atoms 4, 7 and 9, atom 7 becomes row
    // 1, and `atom_map` reads 4, 7, 9 to lead back.
    atom_new[a] = atom_rows_out.size();
    model::Atom row = topology.atoms[a];
    row.id = model::AtomId(atom_rows_out.size());
    row.body.template_attachment_order.reset();
    atom_rows_out.push_back(std::move(row));
    out.atom_map.push_back(a);
  }
  // The bonds with both ends in the component, in their order: those of
  // the component's adjacency rows.
  std::vector<std::uint64_t> candidates;
  for (const std::uint64_t a : atoms) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
      candidates.push_back(entry.bond.index());
    }
  }
  // A bond inside the component is met from both of its ends, so it appears twice. Sorting
  // restores the source bond order, which adjacency order need not follow, and makes the repeats
  // adjacent for removal.
  std::ranges::sort(candidates);
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<model::Bond> bond_rows;
  for (const std::uint64_t b : candidates) {
    if (b >= topology.bonds.size()) continue;
    const model::Bond& source = topology.bonds[b];
    const auto begin = atom_new[source.begin.index()];
    const auto end = atom_new[source.end.index()];
    if (!begin || !end) continue;
    model::Bond row = source;
    row.id = model::BondId(bond_rows.size());
    row.begin = model::AtomId(*begin);
    row.end = model::AtomId(*end);
    row.stereo_atoms.clear();
    for (const model::AtomId s : source.stereo_atoms) {
      if (const auto mapped = atom_new[s.index()]) row.stereo_atoms.push_back(model::AtomId(*mapped));
    }
    // Stereo atoms outside the component were dropped above. A stereo kind that needs its two
    // reference atoms means nothing with fewer, so the bond falls back to None and loses any atom
    // that was left.
    if (model::needs_stereo_atoms(row.stereo) && row.stereo_atoms.size() != 2) {
      row.stereo = model::BondStereo::None;
      row.stereo_atoms.clear();
    }
    bond_rows.push_back(std::move(row));
    // Pushed together with the row, so that entry i of the map is the source index of new bond i
    // even when candidates were skipped.
    out.bond_map.push_back(b);
  }
  auto block = model::topology_from_rows(std::move(atom_rows_out), std::move(bond_rows), {}, {});
  if (!block) return std::unexpected(writer_stereo_error(block.error().message()));
  out.topology = std::move(*block);
  return out;
}

// Turns an error known only by its kind name and text back into a typed writer error. It matches
// exact wording, so a change to those messages elsewhere would send them to the fallback at the
// end.
WriterError smiles_error_from_foreign(const TextError& error) {
  const std::string message = error.message();
  if (error.variant_name() == "StereoGroup") {
    if (message == "Duplicate bond in StereoGroup") {
      return stereo_group_error(model::StereoGroupMemberError(model::StereoGroupMemberError::DuplicateBond{}));
    }
    // Any other StereoGroup text is taken as a duplicate atom; only the exact bond message is told
    // apart.
    return stereo_group_error(model::StereoGroupMemberError(model::StereoGroupMemberError::DuplicateAtom{}));
  }
  const std::string prefix = "invalid detached model: ";
  if (error.variant_name() == "Model" && message.starts_with(prefix)) {
    // The prefix is cut off and only the detail is kept: "invalid detached model: bad row" becomes
    // a model error with the text "bad row".
    return model_error(message.substr(prefix.size()));
  }
  const std::string stereo_prefix = "SMILES writer stereochemistry preparation failed: ";
  // This test reads the text alone, whatever the kind name. A message that matches nothing becomes
  // a model error with its full text, so no detail is lost.
  if (message.starts_with(stereo_prefix)) return writer_stereo_error(message.substr(stereo_prefix.size()));
  return model_error(message);
}

}  // namespace tarvex::smiles
