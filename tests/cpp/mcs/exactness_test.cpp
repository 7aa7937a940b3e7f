// The search against a brute force on small random graphs: every connected
// bond subset of one graph is tried for an embedding in the other, and the
// largest (bonds, then atoms) must have the size the search reports.
#include <algorithm>
#include <random>

#include "mcs_support.hpp"

namespace tarvex::mcs {
namespace {

// Draws pairs of small random graphs, hands them to find_mcs as topology blocks and works out the
// expected size by trying bond subsets. Entry i of edges and orders describes the same bond, and
// that index is also its bond id and its bit in a subset. The brute force drops subsets that are
// too small or not connected before it starts the backtracking embedding search.
struct RandomGraph {
  std::vector<std::uint8_t> elements;
  std::vector<std::array<std::uint64_t, 2>> edges;
  std::vector<model::BondOrder> orders;
};

// The graph is connected by construction, since every atom after the first is bonded to an earlier
// one. The extra edges are attempts: a loop or a repeated pair is dropped, so 12 atoms and 4
// extras give 11 to 15 bonds.
RandomGraph random_graph(std::mt19937& rng, std::size_t atoms, std::size_t extra_edges) {
  static constexpr std::uint8_t kElements[] = {6, 6, 6, 7, 8};
  RandomGraph g;
  for (std::size_t i = 0; i < atoms; ++i) g.elements.push_back(kElements[rng() % 5]);
  const auto has_edge = [&](std::uint64_t a, std::uint64_t b) {
    return std::any_of(g.edges.begin(), g.edges.end(), [&](const auto& e) {
      return (e[0] == a && e[1] == b) || (e[0] == b && e[1] == a);
    });
  };
  const auto add = [&](std::uint64_t a, std::uint64_t b) {
    g.edges.push_back({a, b});
    g.orders.push_back(rng() % 6 == 0 ? model::BondOrder::Double : model::BondOrder::Single);
  };
  for (std::uint64_t i = 1; i < atoms; ++i) add(rng() % i, i);
  for (std::size_t k = 0; k < extra_edges && atoms > 2; ++k) {
    const std::uint64_t a = rng() % atoms;
    const std::uint64_t b = rng() % atoms;
    if (a != b && !has_edge(a, b)) add(a, b);
  }
  return g;
}

model::TopologyBlock topology_of(const RandomGraph& g) {
  std::vector<model::Atom> atoms;
  for (std::size_t i = 0; i < g.elements.size(); ++i) {
    model::Atom atom;
    atom.id = model::AtomId{i};
    atom.atomic_number = g.elements[i];
    atoms.push_back(atom);
  }
  std::vector<model::Bond> bonds;
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    model::Bond bond;
    bond.id = model::BondId{i};
    bond.begin = model::AtomId{g.edges[i][0]};
    bond.end = model::AtomId{g.edges[i][1]};
    bond.order = g.orders[i];
    bonds.push_back(bond);
  }
  auto block = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(block.has_value());
  return block ? std::move(*block) : model::TopologyBlock{};
}

// Whether the bonds `subset` of `a` (with their atoms) embed in `b`: a
// plain backtracking over injective atom maps that keep elements, and map
// each chosen bond onto a bond of the same order.
class SubgraphEmbedding {
 public:
  // Bit e of the subset selects edge e, and each end atom is listed once. With edges 0-1, 0-2 and
  // 1-3, subset 5 (binary 101) takes edges 0 and 2 and the atoms 0, 1, 3.
  SubgraphEmbedding(const RandomGraph& a, const RandomGraph& b, std::uint64_t subset)
      : a_(a), b_(b) {
    for (std::size_t e = 0; e < a.edges.size(); ++e) {
      if (((subset >> e) & 1U) == 0) continue;
      chosen_.push_back(e);
      for (const std::uint64_t end : a.edges[e]) {
        if (std::find(atoms_.begin(), atoms_.end(), end) == atoms_.end()) atoms_.push_back(end);
      }
    }
  }
  [[nodiscard]] std::size_t atom_count() const { return atoms_.size(); }
  bool exists() {
    // The image is indexed by atoms of a, with -1 for one not yet placed; the used flags are
    // indexed by atoms of b and keep the map injective.
    image_.assign(a_.elements.size(), -1);
    used_.assign(b_.elements.size(), false);
    return place(0);
  }

 private:
  std::optional<model::BondOrder> order_in_b(std::uint64_t x, std::uint64_t y) const {
    for (std::size_t e = 0; e < b_.edges.size(); ++e) {
      if ((b_.edges[e][0] == x && b_.edges[e][1] == y) || (b_.edges[e][0] == y && b_.edges[e][1] == x)) {
        return b_.orders[e];
      }
    }
    return std::nullopt;
  }
  // A bond with an unplaced end is passed over for now and tested once that end is placed, so a
  // full map has had every chosen bond checked. Bonds of b between mapped atoms that match no
  // chosen bond are allowed.
  bool consistent() const {
    for (const std::size_t e : chosen_) {
      const std::int64_t x = image_[a_.edges[e][0]];
      const std::int64_t y = image_[a_.edges[e][1]];
      if (x < 0 || y < 0) continue;
      auto order = order_in_b(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
      if (!order || *order != a_.orders[e]) return false;
    }
    return true;
  }
  bool place(std::size_t k) {
    if (k == atoms_.size()) return true;
    const std::uint64_t atom = atoms_[k];
    for (std::uint64_t t = 0; t < b_.elements.size(); ++t) {
      if (used_[t] || b_.elements[t] != a_.elements[atom]) continue;
      image_[atom] = static_cast<std::int64_t>(t);
      used_[t] = true;
      // The test after each placement cuts a branch early. If it or a deeper placement fails, both
      // marks are undone before the next candidate is tried.
      if (consistent() && place(k + 1)) return true;
      used_[t] = false;
      image_[atom] = -1;
    }
    return false;
  }

  // Held by reference, so both graphs must outlive this object.
  const RandomGraph& a_;
  const RandomGraph& b_;
  std::vector<std::size_t> chosen_;
  std::vector<std::uint64_t> atoms_;
  std::vector<std::int64_t> image_;
  std::vector<bool> used_;
};

// The subset must be non-empty, as growth starts from its first edge. Passes repeat because an
// edge may touch only what a later one adds: from 0-1, with 2-3 listed before 1-2, the first pass
// takes 1-2 and the second 2-3.
bool edges_connected(const RandomGraph& g, std::uint64_t subset) {
  std::vector<std::size_t> chosen;
  for (std::size_t e = 0; e < g.edges.size(); ++e) {
    if ((subset >> e) & 1U) chosen.push_back(e);
  }
  std::vector<std::uint64_t> reached = {g.edges[chosen.front()][0], g.edges[chosen.front()][1]};
  std::vector<bool> taken(g.edges.size(), false);
  taken[chosen.front()] = true;
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::size_t e : chosen) {
      if (taken[e]) continue;
      const bool touches = std::find(reached.begin(), reached.end(), g.edges[e][0]) != reached.end() ||
                           std::find(reached.begin(), reached.end(), g.edges[e][1]) != reached.end();
      if (!touches) continue;
      taken[e] = true;
      grew = true;
      reached.push_back(g.edges[e][0]);
      reached.push_back(g.edges[e][1]);
    }
  }
  return std::all_of(chosen.begin(), chosen.end(), [&](std::size_t e) { return taken[e]; });
}

// (bonds, atoms) of the largest common connected substructure.
std::pair<std::uint64_t, std::uint64_t> brute_force_mcs(const RandomGraph& a, const RandomGraph& b) {
  std::pair<std::uint64_t, std::uint64_t> best{0, 0};
  for (std::uint8_t element : a.elements) {
    // With no bond in common, one shared element still gives a result of a single atom.
    if (std::find(b.elements.begin(), b.elements.end(), element) != b.elements.end()) best = {0, 1};
  }
  // The shift needs fewer than 64 edges. The test's graphs have at most 15, hence at most 32768
  // subsets.
  const std::uint64_t subsets = std::uint64_t{1} << a.edges.size();
  for (std::uint64_t subset = 1; subset < subsets; ++subset) {
    const auto bonds = static_cast<std::uint64_t>(std::popcount(subset));
    // An equal bond count goes on, because atoms break the tie: three bonds span 3 atoms as a
    // triangle but 4 as a chain.
    if (bonds < best.first) continue;
    if (!edges_connected(a, subset)) continue;
    SubgraphEmbedding embedding(a, b, subset);
    const std::pair<std::uint64_t, std::uint64_t> size{bonds, embedding.atom_count()};
    if (size <= best) continue;
    if (embedding.exists()) best = size;
  }
  return best;
}

TEST(McsExactness, RandomGraphPairsMatchTheBruteForce) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 400; ++round) {
    const RandomGraph a = random_graph(rng, 2 + rng() % 11, rng() % 5);
    const RandomGraph b = random_graph(rng, 2 + rng() % 11, rng() % 5);
    const model::TopologyBlock ta = topology_of(a);
    const model::TopologyBlock tb = topology_of(b);
    // The views point into ta and tb, which must stay alive through the search.
    const std::vector<McsInputView> views = {McsInputView{&ta, nullptr, nullptr, std::nullopt},
                                             McsInputView{&tb, nullptr, nullptr, std::nullopt}};
    auto found = find_mcs(views, McsParameters{});
    ASSERT_TRUE(found.has_value()) << found.error().message();
    // The brute force walks the subsets of the graph with fewer bonds.
    const bool a_first = a.edges.size() <= b.edges.size();
    // The size of the common part is the same from either side, so the swap only saves work:
    // walking 9 bonds instead of 15 means 512 subsets, not 32768.
    const auto expected = a_first ? brute_force_mcs(a, b) : brute_force_mcs(b, a);
    EXPECT_EQ(found->bond_count, expected.first) << "round " << round;
    EXPECT_EQ(found->atom_count, expected.second) << "round " << round;
    EXPECT_TRUE(found->completed);
    // A query is expected even for a single shared atom without bonds, and is absent only when the
    // graphs share no element.
    EXPECT_EQ(found->query.has_value(), expected.second > 0) << "round " << round;
  }
}

}  // namespace
}  // namespace tarvex::mcs
