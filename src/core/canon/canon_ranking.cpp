#include "core/canon/canon_ranking.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/canon/canon_refine.hpp"
#include "core/canon/stereo_group_forms.hpp"

namespace tarvex::core {

using errors::CanonicalRankError;

namespace {

// Lists each atom's stereo group members (groups numbered 1..`groups`) in
// `storage`, so that comparing two atoms of different groups reads the two
// groups instead of every atom.
void list_stereo_group_members(std::span<CanonAtom> atoms, std::uint64_t groups,
                               std::vector<std::uint32_t>& storage) {
  std::vector<std::size_t> first(groups + 2, 0);
  for (const CanonAtom& atom : atoms) {
    if (atom.stereo_group != 0) ++first[atom.stereo_group + 1];
  }
  for (std::size_t g = 1; g < first.size(); ++g) first[g] += first[g - 1];
  storage.assign(first.back(), 0);
  std::vector<std::size_t> filled(first.begin(), first.end() - 1);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const std::uint64_t g = atoms[i].stereo_group;
    if (g != 0) storage[filled[g]++] = static_cast<std::uint32_t>(i);
  }
  for (CanonAtom& atom : atoms) {
    const std::uint64_t g = atom.stereo_group;
    if (g == 0) continue;
    atom.stereo_group_members = std::span<const std::uint32_t>(storage).subspan(
        first[g], first[g + 1] - first[g]);
  }
}

// Marks every atom of a stereo group (numbered 1, 2, ... in list order)
// with the group and its kind; with a mask, only the selected atoms. With at
// least `min_free` groups a canonical writer may turn over, their members
// are marked free.
void mark_stereo_groups(std::span<CanonAtom> atoms, std::span<const model::Atom> rows,
                        const model::Adjacency& adjacency,
                        std::span<const model::StereoGroup> stereo_groups,
                        std::span<const std::uint8_t> atom_mask, std::size_t min_free,
                        std::vector<std::uint32_t>& storage) {
  // Most molecules have no group: every record keeps its blank group fields.
  if (stereo_groups.empty()) {
    storage.clear();
    return;
  }
  std::vector<std::uint64_t> invertible = invertible_stereo_groups(rows, adjacency, stereo_groups);
  if (invertible.size() < min_free) invertible.clear();
  std::uint64_t number = 0;
  for (const model::StereoGroup& group : stereo_groups) {
    const bool free = std::ranges::binary_search(invertible, number);
    ++number;
    for (const model::AtomId member : group.atoms) {
      if (member.index() >= atoms.size()) continue;
      if (!atom_mask.empty() && (member.index() >= atom_mask.size() || atom_mask[member.index()] == 0)) {
        continue;
      }
      CanonAtom& atom = atoms[member.index()];
      atom.stereo_group = number;
      atom.stereo_group_kind = static_cast<std::uint8_t>(group.kind);
      atom.free_orientation = free;
    }
  }
  list_stereo_group_members(atoms, number, storage);
}

// The atom records of a whole-molecule ranking and the rows they point
// into, kept with the thread between rankings.
struct RankRows {
  std::vector<CanonAtom> atoms;
  std::vector<std::uint32_t> neighbor_storage;
  std::vector<std::uint32_t> group_members;
  // The refined order, read into the ranks.
  std::vector<std::int32_t> order;
  void release_large_rows() {
    // A record with its holders is some hundred bytes: keep fewer of them.
    constexpr std::size_t kKeptAtoms = 4096;
    if (atoms.capacity() > kKeptAtoms) std::vector<CanonAtom>().swap(atoms);
    release_if_large(neighbor_storage, group_members, order);
  }
};

// `rank_canon_atoms` with the order in a row the caller keeps.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_records(
    const CanonRankContext& context, std::span<CanonAtom> atoms, const CanonRankOptions& options,
    std::vector<std::int32_t>& order) {
  const CanonCompareFlags flags = canon_compare_flags(options);
  if (auto ran = run_canon_refinement(context, atoms, options.break_ties, options.chirality_pass,
                                      flags, order);
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  std::vector<std::uint64_t> ranks(atoms.size(), 0);
  for (const std::int32_t atom : order) {
    // Indices are never negative; a negative one would read as the largest
    // unsigned value.
    ranks[atom] = static_cast<std::uint64_t>(static_cast<std::int64_t>(atoms[atom].index));
  }
  return ranks;
}

}  // namespace

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_canon_atoms(
    const CanonRankContext& context, std::span<CanonAtom> atoms, const CanonRankOptions& options) {
  std::vector<std::int32_t> order;
  return rank_records(context, atoms, options, order);
}

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_atoms_with_options(
    std::span<const model::StereoGroup> stereo_groups, const CanonRankOptions& options,
    const CanonRankContext& context) {
  if (context.atoms.empty()) return std::vector<std::uint64_t>{};
  const ThreadRows<RankRows> kept;
  std::vector<std::uint32_t>& neighbor_storage = kept->neighbor_storage;
  // Only the slots the records' neighbour lists fill are ever read.
  neighbor_storage.resize(2 * context.bonds.size());
  auto built = build_canon_atom_invariants_into(kept->atoms, context, std::nullopt,
                                                options.include_chirality, nullptr, nullptr,
                                                neighbor_storage);
  if (!built) return std::unexpected(std::move(built.error()));
  const std::span<CanonAtom> atoms = *built;
  std::vector<std::uint32_t>& group_members = kept->group_members;
  group_members.clear();
  if (options.include_chirality && options.include_stereo_groups) {
    // The writer tries both forms of a single group it may turn over, so
    // the ranks may read its drawn sense; beyond one, their forms are not
    // tried and the ranks must not.
    mark_stereo_groups(atoms, context.atoms, *context.adjacency, stereo_groups, {},
                       options.read_group_senses ? SIZE_MAX : 2, group_members);
  }
  return rank_records(context, atoms, options, kept->order);
}

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_molecule_atoms(
    const model::TopologyBlock& topology, const CanonRankOptions& options,
    const ValenceRows& valences, const RingInfo* ring_info) {
  if (topology.atoms.empty()) return std::vector<std::uint64_t>{};
  auto context = build_canon_atoms(topology, valences, ring_info, std::nullopt);
  if (!context) return std::unexpected(std::move(context.error()));
  return rank_atoms_with_options(topology.stereo_groups, options, *context);
}

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_fragment_atoms(
    const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask,
    std::span<const std::uint8_t> bond_mask,
    const std::optional<std::vector<std::string>>& atom_symbols,
    const std::optional<std::vector<std::string>>& bond_symbols, const CanonRankOptions& options,
    const ValenceRows& valences, const RingInfo* ring_info) {
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  if (atom_mask.size() != n) {
    return std::unexpected(CanonicalRankError::AtomMaskLength{n, atom_mask.size()});
  }
  if (bond_mask.size() != m) {
    return std::unexpected(CanonicalRankError::BondMaskLength{m, bond_mask.size()});
  }
  if (atom_symbols && atom_symbols->size() != n) {
    return std::unexpected(CanonicalRankError::AtomSymbolLength{n, atom_symbols->size()});
  }
  if (bond_symbols && bond_symbols->size() != m) {
    return std::unexpected(CanonicalRankError::BondSymbolLength{m, bond_symbols->size()});
  }
  if (n == 0) return std::vector<std::uint64_t>{};
  auto context = build_canon_atoms(topology, valences, ring_info, atom_mask);
  if (!context) return std::unexpected(std::move(context.error()));
  // Kekulization ranks every drawn or written molecule: the records and
  // their rows stay with the thread, as for whole-molecule ranking.
  const ThreadRows<RankRows> kept;
  std::vector<std::uint32_t>& neighbor_storage = kept->neighbor_storage;
  neighbor_storage.resize(2 * m);
  auto built = build_canon_atom_invariants_into(
      kept->atoms, *context, CanonSelection{atom_mask, bond_mask}, options.include_chirality,
      atom_symbols ? &*atom_symbols : nullptr, bond_symbols ? &*bond_symbols : nullptr,
      neighbor_storage);
  if (!built) return std::unexpected(std::move(built.error()));
  const std::span<CanonAtom> atoms = *built;
  // The fragment's own members of its stereo groups are ranked as the
  // whole-molecule writer ranks them, so that with several groups their
  // drawn senses do not steer the ranks their forms are then chosen from.
  std::vector<std::uint32_t>& group_members = kept->group_members;
  group_members.clear();
  if (options.include_chirality && options.include_stereo_groups) {
    mark_stereo_groups(atoms, topology.atoms, topology.adjacency, topology.stereo_groups, atom_mask,
                       options.read_group_senses ? SIZE_MAX : 2, group_members);
  }
  CanonRankOptions fragment_options = options;
  fragment_options.use_non_stereo_ranks = false;
  fragment_options.ring_stereo_gate = false;
  return rank_records(*context, atoms, fragment_options, kept->order);
}

}  // namespace tarvex::core
