/*
 * Turns a list of atoms into canonical ranks, either by ranking the topology in place or by
 * building a smaller topology with new indices and ranking that. On the copying path the atom map
 * is filled first, because the atoms, bonds and stereo groups are all renumbered through it. The
 * bond map is filled while bonds are copied, so the stereo groups must come after them. Both maps
 * must be empty again when a call ends, since the next call reads a set entry as membership of its
 * own component.
 */
#include "core/canon/canon_component.hpp"

#include <algorithm>
#include <utility>

#include "core/rings/ring_finding.hpp"
#include "model/commit.hpp"

namespace tarvex::core {

using errors::CanonicalRankError;

// The last byte carries two flags: 1 sets include_stereo_groups alone, while 2 or 3 also sets
// read_group_senses. The other bytes are masked, so a value of 2 there reads as false.
CanonRankOptions component_rank_options(const CanonComponentOptionBytes& option_bytes) {
  CanonRankOptions options;
  options.break_ties = (option_bytes[0] & 1) != 0;
  options.include_chirality = (option_bytes[1] & 1) != 0;
  options.include_isotopes = (option_bytes[2] & 1) != 0;
  options.include_atom_maps = (option_bytes[3] & 1) != 0;
  options.include_chiral_presence = (option_bytes[4] & 1) != 0;
  options.include_stereo_groups = option_bytes[5] != 0;
  options.read_group_senses = (option_bytes[5] & 2) != 0;
  options.use_non_stereo_ranks = false;
  options.chirality_pass = true;
  options.ring_stereo_gate = true;
  return options;
}

std::expected<std::optional<model::StereoGroup>, CanonRankError> map_component_stereo_group(
    const model::StereoGroup& group, model::IndexMapView atom_map, model::IndexMapView bond_map) {
  std::vector<model::AtomId> atoms;
  for (const model::AtomId atom : group.atoms) {
    // An index beyond the map counts as not kept, so the size test must come before the lookup.
    if (atom.index() < atom_map.size() && atom_map[atom.index()]) {
      atoms.emplace_back(*atom_map[atom.index()]);
    }
  }
  std::vector<model::BondId> bonds;
  for (const model::BondId bond : group.bonds) {
    if (bond.index() < bond_map.size() && bond_map[bond.index()]) {
      bonds.emplace_back(*bond_map[bond.index()]);
    }
  }
  // Either list losing all its members drops the group, even if the other kept some. A group that
  // listed nothing to begin with passes through.
  if ((!group.atoms.empty() && atoms.empty()) || (!group.bonds.empty() && bonds.empty())) {
    return std::optional<model::StereoGroup>{};
  }
  auto made = model::new_stereo_group(group.kind, std::move(atoms), std::move(bonds));
  if (!made) return std::unexpected(CanonicalRankError::StereoGroup{std::move(made.error())});
  // The constructor call takes only the kind and members, so both ids are carried over by hand.
  made->id = group.id;
  made->write_id = group.write_id;
  return std::optional<model::StereoGroup>(std::move(*made));
}

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_component_atoms(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> component_atoms,
    const CanonComponentOptionBytes& option_bytes, const ValenceRows& valences,
    const RingInfo* ring_info) {
  // The maps and group index last for this one call. To rank several components of one topology,
  // keep a single ComponentRanker instead.
  ComponentRanker ranker(topology, valences);
  return ranker.rank(component_atoms, option_bytes, ring_info);
}

void ComponentRanker::index_stereo_groups() {
  groups_indexed_ = true;
  const std::uint64_t n = topology_.atoms.size();
  const std::uint64_t m = topology_.bonds.size();
  const auto& groups = topology_.stereo_groups;
  // Each placing atom of each group, counted, then laid out as rows.
  const auto for_each_placing_atom = [&](auto&& visit) {
    for (std::uint64_t g = 0; g < groups.size(); ++g) {
      const model::StereoGroup& group = groups[g];
      // A group that lists atoms is dropped once none of them is kept, so its bonds need no
      // entries here.
      if (!group.atoms.empty()) {
        for (const model::AtomId atom : group.atoms) {
          if (atom.value < n) visit(atom.value, g);
        }
        continue;
      }
      for (const model::BondId bond : group.bonds) {
        // A bond is kept only with both ends in the component, so looking it up by its begin atom
        // alone cannot miss it.
        if (bond.value < m && topology_.bonds[bond.value].begin.value < n) {
          visit(topology_.bonds[bond.value].begin.value, g);
        }
      }
    }
  };
  group_offsets_.assign(n + 1, 0);
  // Counts go one slot higher so that the running sum yields row starts. Counts of 2, 0 and 1 for
  // three atoms become offsets 0, 2, 2, 3: atom 0 owns entries 0 and 1, atom 1 none, atom 2 entry
  // 2.
  for_each_placing_atom([&](std::uint64_t atom, std::uint64_t) { ++group_offsets_[atom + 1]; });
  for (std::uint64_t a = 0; a < n; ++a) group_offsets_[a + 1] += group_offsets_[a];
  group_entries_.resize(group_offsets_[n]);
  // A separate write cursor per atom leaves the offsets intact. Groups are visited in ascending
  // order, so each row comes out ascending, though a group may repeat in it when several of its
  // bonds begin at one atom.
  std::vector<std::uint64_t> fill(group_offsets_.begin(), group_offsets_.end() - 1);
  for_each_placing_atom(
      [&](std::uint64_t atom, std::uint64_t g) { group_entries_[fill[atom]++] = g; });
  for (std::uint64_t g = 0; g < groups.size(); ++g) {
    if (groups[g].atoms.empty() && groups[g].bonds.empty()) memberless_groups_.push_back(g);
  }
}

std::expected<std::vector<std::uint64_t>, CanonRankError> ComponentRanker::rank(
    std::span<const std::uint64_t> component_atoms, const CanonComponentOptionBytes& option_bytes,
    const RingInfo* ring_info) {
  const model::TopologyBlock& topology = topology_;
  const ValenceRows& valences = valences_;
  const std::uint64_t n = topology.atoms.size();
  if (valences.explicit_valence.size() != n || valences.implicit_hydrogens.size() != n) {
    return std::unexpected(CanonicalRankError::PreparedValenceLength{
        n, valences.explicit_valence.size(), valences.implicit_hydrogens.size()});
  }
  const CanonRankOptions options = component_rank_options(option_bytes);
  bool whole = component_atoms.size() == n;
  // Stops at the first mismatch. A full list in another order is therefore copied, which keeps the
  // result in list order.
  for (std::uint64_t p = 0; whole && p < n; ++p) whole = component_atoms[p] == p;
  if (whole) return rank_molecule_atoms(topology, options, valences, ring_info);

  // The maps hold entries for this component only, cleared on every way out.
  atom_map_.resize(n);
  bond_map_.resize(topology.bonds.size());
  std::vector<std::uint64_t> mapped_atoms;
  std::vector<std::uint64_t> mapped_bonds;
  // Declared after the two lists, so it is destroyed before them and still sees every entry they
  // gathered, including on an early error return.
  struct ClearMaps {
    ComponentRanker& ranker;
    const std::vector<std::uint64_t>& atoms;
    const std::vector<std::uint64_t>& bonds;
    ~ClearMaps() {
      for (const std::uint64_t a : atoms) ranker.atom_map_[a].reset();
      for (const std::uint64_t b : bonds) ranker.bond_map_[b].reset();
    }
  } const clear{*this, mapped_atoms, mapped_bonds};

  mapped_atoms.reserve(component_atoms.size());
  for (std::uint64_t p = 0; p < component_atoms.size(); ++p) {
    const std::uint64_t index = component_atoms[p];
    if (index >= n) {
      return std::unexpected(CanonicalRankError::ComponentAtomOutOfRange{index, n});
    }
    // Relies on the map being empty at the start of the call: a set entry can only come from an
    // earlier position in this list.
    if (atom_map_[index]) return std::unexpected(CanonicalRankError::DuplicateComponentAtom{index});
    // For the list {5, 2}, atom 5 maps to 0 and atom 2 to 1.
    atom_map_[index] = p;
    mapped_atoms.push_back(index);
  }
  model::TopologyBlock copy;
  copy.atoms.reserve(component_atoms.size());
  ValenceRows component_valences;
  // A second pass, because an atom's template attachments may refer to atoms later in the list,
  // which must already be mapped.
  for (std::uint64_t p = 0; p < component_atoms.size(); ++p) {
    const std::uint64_t index = component_atoms[p];
    model::Atom atom = topology.atoms[index];
    atom.id = model::AtomId(p);
    if (auto remapped = model::remap_template_attachment_order(atom, atom_map_); !remapped) {
      return std::unexpected(CanonicalRankError::TemplateAttachmentRemap{
          topology.atoms[index].id, std::move(remapped.error())});
    }
    copy.atoms.push_back(std::move(atom));
    component_valences.explicit_valence.push_back(valences.explicit_valence[index]);
    component_valences.implicit_hydrogens.push_back(valences.implicit_hydrogens[index]);
  }
  // The bonds with both ends in the component, in their order in the
  // topology: those of the component's adjacency rows.
  std::vector<std::uint64_t> candidate_bonds;
  for (const std::uint64_t a : component_atoms) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
      candidate_bonds.push_back(entry.bond.value);
    }
  }
  std::ranges::sort(candidate_bonds);
  // A bond inside the component is found from both of its ends, so each would otherwise be copied
  // twice.
  candidate_bonds.erase(std::unique(candidate_bonds.begin(), candidate_bonds.end()),
                        candidate_bonds.end());
  for (const std::uint64_t b : candidate_bonds) {
    if (b >= topology.bonds.size()) continue;
    const model::Bond& source = topology.bonds[b];
    const std::uint64_t begin = source.begin.value;
    const std::uint64_t end = source.end.value;
    if (begin >= n || end >= n || !atom_map_[begin] || !atom_map_[end]) continue;
    model::Bond bond = source;
    bond.id = model::BondId(copy.bonds.size());
    bond.begin = model::AtomId(*atom_map_[begin]);
    bond.end = model::AtomId(*atom_map_[end]);
    // The reference atoms still hold old indices. They are restored only when both are in the
    // component, otherwise the list stays empty.
    bond.stereo_atoms.clear();
    if (source.stereo_atoms.size() == 2) {
      const std::uint64_t first = source.stereo_atoms[0].value;
      const std::uint64_t second = source.stereo_atoms[1].value;
      if (first < n && second < n && atom_map_[first] && atom_map_[second]) {
        bond.stereo_atoms = {model::AtomId(*atom_map_[first]), model::AtomId(*atom_map_[second])};
      }
    }
    // Read before the push, so the size is the index the bond is about to get.
    bond_map_[b] = copy.bonds.size();
    mapped_bonds.push_back(b);
    copy.bonds.push_back(std::move(bond));
  }
  if (!topology.stereo_groups.empty()) {
    if (!groups_indexed_) index_stereo_groups();
    // Only these groups can keep a member in the component; every other one
    // would be dropped.
    std::vector<std::uint64_t> candidate_groups = memberless_groups_;
    for (const std::uint64_t a : component_atoms) {
      candidate_groups.insert(candidate_groups.end(), group_entries_.begin() + group_offsets_[a],
                              group_entries_.begin() + group_offsets_[a + 1]);
    }
    // Restores the topology's group order, which matters because ranking numbers the groups by
    // position, and brings repeats together for removal.
    std::ranges::sort(candidate_groups);
    candidate_groups.erase(std::unique(candidate_groups.begin(), candidate_groups.end()),
                           candidate_groups.end());
    for (const std::uint64_t g : candidate_groups) {
      auto mapped = map_component_stereo_group(topology.stereo_groups[g], atom_map_, bond_map_);
      if (!mapped) return std::unexpected(std::move(mapped.error()));
      // A candidate can still come back empty, for instance when its only bond begins in the
      // component but ends outside it.
      if (*mapped) copy.stereo_groups.push_back(std::move(**mapped));
    }
  }
  copy.adjacency = model::adjacency_of_valid_topology(copy.atoms.size(), copy.bonds);
  // The caller's ring information uses the old indices, so it cannot serve the copy.
  auto rings = find_rings_fast(ring_graph_view(copy));
  if (!rings) return std::unexpected(CanonicalRankError::RingFinding{std::move(rings.error())});
  // Copy atom p is component_atoms[p], so the ranks already stand in list order and need no
  // mapping back.
  return rank_molecule_atoms(copy, options, component_valences, &*rings);
}

}  // namespace tarvex::core
