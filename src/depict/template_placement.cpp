/*
 * Finds a drawn template whose graph matches a ring system and copies its coordinates onto atoms
 * the fragment does not hold yet. Templates of the right size are first narrowed by bond count and
 * by a histogram of neighbour counts, which is cheaper than the backtracking search that follows.
 * A match is inverted into a table from molecule atom to template atom, which the double-bond
 * check reads. The first template to pass every test is used; if none does, the fragment is left
 * unchanged.
 */
#include "depict/template_placement.hpp"

#include <algorithm>
#include <array>

#include "depict/depiction_rank.hpp"
#include "depict/neighbour_placement.hpp"

namespace tarvex::depict {

namespace {

// Search steps after which a template counts as not matching.
constexpr std::uint64_t kMatchStepLimit = 200000;

using Profile = std::array<std::uint64_t, 5>;

// Degrees 0 to 3 have their own slots and everything from 4 up shares the last, so 4 and 6 look
// alike here. The search compares exact degrees later.
std::uint64_t profile_slot(std::uint64_t degree) { return std::min<std::uint64_t>(degree, 4); }

// The order template atoms are matched in: breadth first from atom 0 (and
// from the next unvisited atom for further components), each with an earlier
// neighbour as its parent when it has one.
struct MatchOrder {
  // Position in this list is the search depth, while parent is indexed by template atom.
  std::vector<std::uint32_t> atoms;
  std::vector<std::optional<std::uint32_t>> parent;
};

// A parent always comes before its children, so its image is known when they are matched. For a
// four-ring with bonds 0-1, 1-2, 2-3 and 3-0 the order is 0, 1, 3, 2, and atom 2 has parent 1.
MatchOrder match_order(const TemplateQuery& query) {
  const std::size_t k = query.atom_count();
  MatchOrder order;
  order.parent.assign(k, std::nullopt);
  std::vector<bool> seen(k, false);
  for (std::uint32_t root = 0; root < k; ++root) {
    if (seen[root]) continue;
    seen[root] = true;
    const std::size_t start = order.atoms.size();
    order.atoms.push_back(root);
    for (std::size_t head = start; head < order.atoms.size(); ++head) {
      const std::uint32_t atom = order.atoms[head];
      for (const std::uint32_t w : query.neighbours[atom]) {
        if (seen[w]) continue;
        seen[w] = true;
        order.parent[w] = atom;
        order.atoms.push_back(w);
      }
    }
  }
  return order;
}

// Whether the template's picture keeps every cis/trans double bond of the
// molecule: each must lie in the system, with reference atoms (or a
// substitute neighbour) inside it drawn on the sides its configuration asks.
bool keeps_double_bond_stereo(const model::TopologyBlock& topology, const TemplateQuery& query,
                              const std::vector<std::int64_t>& template_of) {
  auto matched = [&](std::uint64_t atom) { return template_of[atom] >= 0; };
  for (const model::Bond& bond : topology.bonds) {
    // The comparison uses the enumerator's number, so reordering BondStereo would change which
    // bonds are checked.
    const auto code = static_cast<std::uint64_t>(bond.stereo);
    if (bond.order != model::BondOrder::Double || code <= 1 || bond.stereo_atoms.size() != 2) {
      continue;
    }
    const std::uint64_t b = bond.begin.value;
    const std::uint64_t e = bond.end.value;
    if (!matched(b) || !matched(e)) return false;
    // The reference on one side: its stereo atom, else another neighbour.
    auto reference = [&](std::uint64_t end, std::uint64_t far,
                         std::uint64_t stereo) -> std::optional<std::pair<std::uint64_t, bool>> {
      if (stereo < template_of.size() && matched(stereo)) return std::pair{stereo, false};
      const auto row = model::adjacency_neighbors(topology.adjacency, end);
      // A substitute needs a third neighbour besides the far end and the stereo atom. The flag
      // returned as true records that it stands on the opposite side from the stereo atom.
      if (row.size() >= 3) {
        for (const model::AdjacencyEntry& entry : row) {
          const std::uint64_t w = entry.neighbor.value;
          if (w == far || w == stereo) continue;
          if (matched(w)) return std::pair{w, true};
          break;
        }
      }
      return std::nullopt;
    };
    const auto rb = reference(b, e, bond.stereo_atoms[0].value);
    if (!rb) return false;
    const auto re = reference(e, b, bond.stereo_atoms[1].value);
    if (!re) return false;
    // One substitute swaps the expected side and two cancel out. A trans bond with one substitute
    // must therefore show its two references on the same side.
    const bool parity = rb->second != re->second;
    const Point2D pb = query.coordinates[static_cast<std::size_t>(template_of[b])];
    const Point2D pe = query.coordinates[static_cast<std::size_t>(template_of[e])];
    const Point2D prb = query.coordinates[static_cast<std::size_t>(template_of[rb->first])];
    const Point2D pre = query.coordinates[static_cast<std::size_t>(template_of[re->first])];
    const Point2D axis = pe - pb;
    // Cross products of equal sign put both references on one side of the bond; a reference lying
    // on the bond's line gives zero and counts as not the same side.
    const bool same = cross(axis, pre - pb) * cross(axis, prb - pb) > 0.0;
    const bool cis = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
    if (same != (cis != parity)) return false;
  }
  return true;
}

}  // namespace

// Keeps atoms in the order first met: rings 1-2-3 and 3-2-4 give 1, 2, 3, 4.
std::vector<std::uint64_t> ring_system_atoms(std::span<const std::vector<std::uint64_t>> rings) {
  std::vector<std::uint64_t> atoms;
  for (const auto& ring : rings) {
    for (const std::uint64_t atom : ring) {
      if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
  }
  return atoms;
}

std::vector<std::uint64_t> ring_system_atoms(const core::RingInfo& rings,
                                             std::span<const std::uint64_t> ring_indices) {
  std::vector<std::uint64_t> atoms;
  // One mark per atom up to the highest one listed, sized before marking.
  std::size_t highest = 0;
  std::size_t entries = 0;
  for (const std::uint64_t ring : ring_indices) {
    for (const std::uint64_t atom : rings.atom_rings[ring]) highest = std::max<std::size_t>(highest, atom);
    entries += rings.atom_rings[ring].size();
  }
  // With no atoms listed, highest is still 0 and says nothing about a real atom, so the result is
  // returned empty here.
  if (entries == 0) return atoms;
  std::vector<char> seen(highest + 1, 0);
  atoms.reserve(entries);
  for (const std::uint64_t ring : ring_indices) {
    for (const std::uint64_t atom : rings.atom_rings[ring]) {
      if (seen[atom] != 0) continue;
      seen[atom] = 1;
      atoms.push_back(atom);
    }
  }
  return atoms;
}

// Entry t of the result is the molecule atom matched to template atom t. The system atoms must be
// distinct, and in_system must mark exactly those atoms, because any other marked neighbour would
// have local index -1.
std::optional<std::vector<std::uint64_t>> match_ring_template(
    const TemplateQuery& query, const model::TopologyBlock& topology,
    std::span<const std::uint64_t> system_atoms, const std::vector<bool>& in_system) {
  const std::size_t k = query.atom_count();
  if (k != system_atoms.size()) return std::nullopt;
  // The system as a small local graph.
  std::vector<std::int64_t> local(topology.atoms.size(), -1);
  for (std::size_t i = 0; i < k; ++i) local[system_atoms[i]] = static_cast<std::int64_t>(i);
  std::vector<std::vector<std::uint32_t>> adjacent(k);
  std::vector<bool> bonded(k * k, false);
  std::vector<std::uint64_t> total_degree(k);
  for (std::size_t i = 0; i < k; ++i) {
    const auto row = model::adjacency_neighbors(topology.adjacency, system_atoms[i]);
    // Counts connections outside the system too, as required_degree needs: a ring atom with two
    // ring neighbours and a substituent has 3 and cannot match a required 2.
    total_degree[i] = row.size();
    for (const model::AdjacencyEntry& entry : row) {
      if (!in_system[entry.neighbor.value]) continue;
      const auto j = static_cast<std::uint32_t>(local[entry.neighbor.value]);
      adjacent[i].push_back(j);
      bonded[i * k + j] = true;
    }
  }
  const MatchOrder order = match_order(query);
  std::vector<std::int64_t> image(k, -1);
  std::vector<bool> used(k, false);
  // Checks bonds to neighbours that already have an image. As degrees inside the system must also
  // be equal, a complete assignment leaves no system bond without a template bond.
  auto fits = [&](std::uint32_t t, std::uint32_t m) {
    if (used[m] || adjacent[m].size() != query.neighbours[t].size()) return false;
    if (query.required_degree[t] && total_degree[m] != *query.required_degree[t]) return false;
    for (const std::uint32_t u : query.neighbours[t]) {
      if (image[u] >= 0 && !bonded[m * k + static_cast<std::size_t>(image[u])]) return false;
    }
    return true;
  };
  // Depth-first over the order; per depth the index of the next candidate.
  std::vector<std::size_t> next(k, 0);
  std::size_t depth = 0;
  std::uint64_t steps = 0;
  while (true) {
    if (depth == k) {
      std::vector<std::uint64_t> match(k);
      for (std::size_t t = 0; t < k; ++t) match[t] = system_atoms[static_cast<std::size_t>(image[t])];
      return match;
    }
    const std::uint32_t t = order.atoms[depth];
    const auto& parent = order.parent[t];
    // A child is tried just on the neighbours of its parent's image, while a root has to try all k
    // atoms.
    const std::size_t pool =
        parent ? adjacent[static_cast<std::size_t>(image[*parent])].size() : k;
    bool advanced = false;
    while (next[depth] < pool) {
      // Rejected candidates count as steps too, and the total is not reset on backtracking.
      if (++steps > kMatchStepLimit) return std::nullopt;
      const std::size_t c = next[depth]++;
      const auto m = parent ? adjacent[static_cast<std::size_t>(image[*parent])][c]
                            : static_cast<std::uint32_t>(c);
      if (!fits(t, m)) continue;
      image[t] = m;
      used[m] = true;
      ++depth;
      // A deeper level starts over from its first candidate, since the index left by an earlier
      // branch would skip some. At depth k there is no entry to reset.
      if (depth < k) next[depth] = 0;
      advanced = true;
      break;
    }
    if (advanced) continue;
    if (depth == 0) return std::nullopt;
    --depth;
    const std::uint32_t back = order.atoms[depth];
    // Frees the last assigned atom. Its level's next index has already moved on, so the loop
    // resumes with the following candidate.
    used[static_cast<std::size_t>(image[back])] = false;
    image[back] = -1;
  }
}

// Returns true once a template is placed and false when none fits. With no template of this size
// it returns false before looking at the atoms.
std::expected<bool, DepictError> place_ring_system_from_template(
    EmbeddedFragment& fragment, std::span<const std::uint64_t> system_atoms,
    const RingTemplateLibrary& templates) {
  const auto entry = templates.find(system_atoms.size());
  if (entry == templates.end()) return false;
  const model::TopologyBlock& topology = *fragment.topology;
  const std::uint64_t n = topology.atoms.size();
  std::vector<bool> in_system(n, false);
  for (const std::uint64_t atom : system_atoms) {
    if (atom >= n) return std::unexpected(atom_out_of_range(atom, n));
    in_system[atom] = true;
  }
  std::uint64_t bond_count = 0;
  for (const model::Bond& bond : topology.bonds) {
    if (in_system[bond.begin.value] && in_system[bond.end.value]) ++bond_count;
  }
  Profile profile{};
  for (const std::uint64_t atom : system_atoms) {
    std::uint64_t inside = 0;
    for (const model::AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (in_system[e.neighbor.value]) ++inside;
    }
    // Two fused six-rings give 8 atoms in slot 2 and 2 atoms in slot 3.
    ++profile[profile_slot(inside)];
  }

  for (const RingTemplate& candidate : entry->second) {
    const TemplateQuery& query = candidate.query;
    if (query.bonds.size() != bond_count) continue;
    Profile own{};
    for (const auto& row : query.neighbours) ++own[profile_slot(row.size())];
    if (own != profile) continue;
    const auto match = match_ring_template(query, topology, system_atoms, in_system);
    if (!match) continue;
    std::vector<std::int64_t> template_of(n, -1);
    for (std::size_t t = 0; t < match->size(); ++t) {
      template_of[(*match)[t]] = static_cast<std::int64_t>(t);
    }
    if (!keeps_double_bond_stereo(topology, query, template_of)) continue;
    for (std::size_t t = 0; t < match->size(); ++t) {
      const std::uint64_t atom = (*match)[t];
      // An atom already in the fragment keeps its record and position.
      if (fragment.holds(atom)) continue;
      EmbeddedAtom record;
      record.position = query.coordinates[t];
      record.fixed = true;
      fragment.atoms.emplace(atom, std::move(record));
    }
    // Both steps work on the fragment's atoms, so they follow the whole copy; if either fails, the
    // atoms added above remain in the fragment.
    if (auto done = rebuild_attach_points(fragment); !done) return std::unexpected(done.error());
    if (auto done = init_attach_geometry(fragment); !done) return std::unexpected(done.error());
    return true;
  }
  return false;
}

}  // namespace tarvex::depict
