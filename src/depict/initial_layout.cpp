/*
 * Collects the seed fragments in one list, then repeatedly takes one out, grows it until it has no
 * attach points and puts it back marked done. initial_fragment_layout owns the list and the
 * per-atom unembedded flags, and grow_fragment changes both as it places free atoms or merges
 * other fragments. The cursor passed between them is the slot the removed fragment returns to, so
 * it has to follow removals in front of it. A single-atom seed is made when largest_unfinished
 * finds nothing, which keeps the shaped seeds ahead of plain ones. Both loops poll the interrupt
 * flag, but the outer one turns it into an error.
 */
#include "depict/initial_layout.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "base/interrupt.hpp"
#include "depict/depiction_rank.hpp"
#include "depict/fragment_merge.hpp"
#include "depict/ring_system_layout.hpp"
#include "depict/ring_templates.hpp"
#include "depict/stereo_seeds.hpp"

namespace tarvex::depict {

namespace {

using errors::Coordinate2DError;

Coordinate2DError initial_fragment_error(DepictError error) {
  return Coordinate2DError(Coordinate2DError::Fragment{std::move(error)});
}

bool is_non_tetrahedral(model::ChiralTag tag) {
  return tag == model::ChiralTag::SquarePlanar || tag == model::ChiralTag::TrigonalBipyramidal ||
         tag == model::ChiralTag::Octahedral;
}

// The atoms in the order new components are seeded from: ascending seed key
// R * N + index (wrapping signed 32-bit), lower index first on equal keys.
std::vector<std::uint64_t> seed_order(const std::vector<std::int32_t>& ranks) {
  const std::uint64_t n = ranks.size();
  std::vector<std::int32_t> keys(n);
  const auto n32 = static_cast<std::uint32_t>(n);
  for (std::uint64_t a = 0; a < n; ++a) {
    // The sum is formed in unsigned arithmetic because signed overflow would be undefined. With 10
    // atoms, rank 603 at index 4 gives 6034. With 30000 atoms, rank 100000 at index 0 gives
    // 3000000000, which wraps to -1294967296 and sorts ahead of the positive keys.
    keys[a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ranks[a]) * n32 +
                                        static_cast<std::uint32_t>(a));
  }
  std::vector<std::uint64_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Wrapping can make two keys equal. The order starts as 0, 1, 2 and so on, and a stable sort
  // keeps it for such atoms, so the seeding order is reproducible.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
  return order;
}

// The unfinished fragment to grow next: the largest, the earliest on ties.
std::optional<std::size_t> largest_unfinished(const std::vector<EmbeddedFragment>& fragments) {
  // Staying empty means that every fragment is done or the list is empty, which tells the caller
  // to seed a new atom.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    if (fragments[i].done) continue;
    if (!best || fragments[i].atoms.size() > fragments[*best].atoms.size()) best = i;
  }
  return best;
}

// Grows `grown` from its attach points until it has none, absorbing the
// fragments it reaches.
std::expected<void, DepictError> grow_fragment(EmbeddedFragment& grown,
                                               std::vector<EmbeddedFragment>& fragments,
                                               std::size_t& cursor,
                                               std::vector<bool>& unembedded) {
  // The seeds are built independently of each other and may share atoms, so overlaps are settled
  // before the first attach point is used.
  if (auto done = absorb_overlapping_fragments(grown, fragments, cursor); !done) return done;
  // Overlaps with other fragments can only appear through a merge: atoms
  // placed from the unembedded list belong to no other fragment.
  bool merged = false;
  // The anchor's pending neighbours as they stood before placing any: the
  // record changes as they are placed. One list serves every anchor.
  std::vector<std::uint64_t> pending;
  while (!grown.attach_points.empty()) {
    // Each merge weighs the crowding of both fragments: growing a molecule
    // of tens of thousands of atoms takes seconds. After a Ctrl-C the
    // growth stops here, and the caller fails the layout.
    if (interrupt_requested()) return {};
    const std::uint64_t anchor = grown.attach_points.front();
    auto record = embedded(grown, anchor);
    if (!record) return std::unexpected(std::move(record.error()));
    // An attach point must still have a neighbour to place. An empty list is an error, not a point
    // to skip, so code that uses up an atom's pending list also has to take the atom off the
    // attach points.
    if ((*record)->pending.empty()) {
      return std::unexpected(DepictError(DepictError::EmptyAttachment{anchor}));
    }
    pending.assign((*record)->pending.begin(), (*record)->pending.end());
    for (const std::uint64_t neighbour : pending) {
      if (unembedded[neighbour]) {
        if (auto done = embed_neighbour(grown, neighbour, anchor); !done) return done;
        unembedded[neighbour] = false;
        continue;
      }
      // The list size stands for "not found". The fragment being grown was taken out of the list
      // by the caller, so this search cannot return it.
      std::size_t holder = fragments.size();
      for (std::size_t i = 0; i < fragments.size(); ++i) {
        const EmbeddedFragment& candidate = fragments[i];
        if (!candidate.done && !candidate.atoms.empty() && candidate.holds(neighbour)) {
          holder = i;
          break;
        }
      }
      // No other unfinished fragment holds the neighbour. This can happen when an earlier merge
      // for the same anchor already brought it into the grown fragment.
      if (holder == fragments.size()) continue;
      EmbeddedFragment& other = fragments[holder];
      // Atom indices name the same atoms in both fragments only if both point at the same topology
      // object, so the pointers are compared.
      if (other.topology != grown.topology) {
        return std::unexpected(DepictError(DepictError::MismatchedTopology{}));
      }
      // Each fragment places the far end of the connecting bond, so that both hold the anchor and
      // the neighbour. These two shared atoms are what the merge lines up, so both placements must
      // come before it.
      if (auto done = embed_neighbour(grown, neighbour, anchor); !done) return done;
      if (auto done = embed_neighbour(other, anchor, neighbour); !done) return done;
      std::vector<std::uint64_t> common{anchor, neighbour};
      if (auto done = merge_fragments(grown, other, common); !done) return done;
      auto joined = embedded(grown, neighbour);
      if (!joined) return std::unexpected(std::move(joined.error()));
      // The merge may leave the neighbour with nothing to place. If it stayed among the attach
      // points, its later turn would end in the EmptyAttachment error above.
      if ((*joined)->pending.empty()) std::erase(grown.attach_points, neighbour);
      // Removing an entry before the cursor shifts the return slot down by one: with cursor 2 and
      // holder 0, the grown fragment goes back at 1. A holder at or after the cursor leaves it
      // unchanged.
      if (holder < cursor) --cursor;
      fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(holder));
      merged = true;
    }
    // The anchor leaves the queue once all its neighbours are handled. This relies on it still
    // being first, so nothing in the loop above may put another attach point in front of it.
    grown.attach_points.erase(grown.attach_points.begin());
    auto done_anchor = embedded(grown, anchor);
    if (!done_anchor) return std::unexpected(std::move(done_anchor.error()));
    (*done_anchor)->pending.clear();
    if (merged) {
      if (auto done = absorb_overlapping_fragments(grown, fragments, cursor); !done) return done;
      merged = false;
    }
  }
  return {};
}

}  // namespace

std::expected<std::vector<EmbeddedFragment>, Coordinate2DError> initial_fragment_layout(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap& coordinate_map, bool use_ring_templates, RankCache* ranks) {
  const std::uint64_t n = topology.atoms.size();
  std::vector<std::int32_t> element_ranks(n);
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    element_ranks[atom] = element_degree_rank(topology, atom);
  }
  // Every entry is checked, even when the map is too small to make a fixed fragment, because the
  // map is also handed to the ring system builder.
  for (const auto& [atom, point] : coordinate_map) {
    if (atom >= n) return std::unexpected(initial_fragment_error(atom_out_of_range(atom, n)));
  }

  std::vector<EmbeddedFragment> fragments;
  const bool has_fixed = coordinate_map.size() >= 2;
  if (has_fixed) {
    auto fixed = fragment_from_coordinate_map(topology, ring_info, coordinate_map, ranks);
    if (!fixed) return std::unexpected(initial_fragment_error(std::move(fixed.error())));
    // The fixed fragment must be pushed first: the growth loop finds it at index 0 on its first
    // pass.
    fragments.push_back(std::move(*fixed));
  }
  static const RingTemplateLibrary kNoTemplates;
  const RingTemplateLibrary* templates = &kNoTemplates;
  if (use_ring_templates) {
    auto loaded = load_ring_templates();
    if (!loaded) {
      return std::unexpected(
          Coordinate2DError(Coordinate2DError::TemplateLoading{std::move(loaded.error())}));
    }
    templates = *loaded;
  }
  auto systems = build_ring_system_fragments(topology, ring_info, coordinate_map,
                                             use_ring_templates, *templates, ranks);
  if (!systems) return std::unexpected(initial_fragment_error(std::move(systems.error())));
  for (EmbeddedFragment& system : *systems) fragments.push_back(std::move(system));
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    if (!is_non_tetrahedral(topology.atoms[atom].body.chiral_tag)) continue;
    auto seed = seed_non_tetrahedral_centre(topology, ring_info, atom, element_ranks, ranks);
    if (!seed) return std::unexpected(initial_fragment_error(std::move(seed.error())));
    fragments.push_back(std::move(*seed));
  }
  for (std::uint64_t bond = 0; bond < topology.bonds.size(); ++bond) {
    auto seed = seed_stereo_double_bond(topology, ring_info, bond, ranks);
    if (!seed) return std::unexpected(initial_fragment_error(std::move(seed.error())));
    if (*seed) fragments.push_back(std::move(**seed));
  }

  // An atom in any seed counts as embedded, even if several seeds hold it. Growth then reaches it
  // through a merge and does not place it a second time.
  std::vector<bool> unembedded(n, true);
  for (const EmbeddedFragment& fragment : fragments) {
    for (const auto& [atom, record] : fragment.atoms) unembedded[atom] = false;
  }
  const std::vector<std::uint64_t> seeds = seed_order(element_ranks);
  std::size_t next_seed = 0;
  bool first_pass = true;
  while (true) {
    if (interrupt_requested()) {
      return std::unexpected(Coordinate2DError(Coordinate2DError::Interrupted{}));
    }
    // The fixed fragment goes first whatever its size. From the second pass on, size decides.
    std::optional<std::size_t> start =
        (first_pass && has_fixed) ? std::optional<std::size_t>(0) : largest_unfinished(fragments);
    first_pass = false;
    if (!start) {
      while (next_seed < seeds.size() && !unembedded[seeds[next_seed]]) ++next_seed;
      // The flags only change from true to false, so atoms passed over never need another look and
      // next_seed can keep moving forward over the whole run.
      if (next_seed == seeds.size()) return fragments;
      const std::uint64_t atom = seeds[next_seed];
      EmbeddedFragment seeded = empty_fragment(topology, ring_info, ranks);
      EmbeddedAtom record;
      // The normal must not be zero: embed_neighbour turns it to get the direction of the first
      // neighbour and fails on a vector of no length.
      record.normal = {1.0, 0.0};
      record.clockwise = true;
      seeded.atoms.emplace(atom, std::move(record));
      if (auto done = update_pending_neighbours(seeded, atom); !done) {
        return std::unexpected(initial_fragment_error(std::move(done.error())));
      }
      unembedded[atom] = false;
      fragments.push_back(std::move(seeded));
      start = fragments.size() - 1;
    }
    std::size_t cursor = *start;
    EmbeddedFragment grown = std::move(fragments[cursor]);
    fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(cursor));
    // Marked done before growing, so that it is not picked again once back in the list. Each round
    // therefore finishes one fragment, which is what ends the loop.
    grown.done = true;
    // An interrupted growth also returns success, with the fragment half grown. It is put back,
    // and the check at the top of the loop then fails the layout before the list can be returned.
    if (auto done = grow_fragment(grown, fragments, cursor, unembedded); !done) {
      return std::unexpected(initial_fragment_error(std::move(done.error())));
    }
    fragments.insert(fragments.begin() + static_cast<std::ptrdiff_t>(cursor), std::move(grown));
  }
}

}  // namespace tarvex::depict
