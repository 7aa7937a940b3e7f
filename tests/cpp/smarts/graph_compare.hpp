// Whether two query graphs describe the same pattern when the atoms of the
// second are the atoms of the first in another order: the writer lists
// atoms in the order it writes them, which need not be the order they were
// read in. Chirality is compared as the parity of the tag against the
// neighbour order, bond directions against the bond's orientation, and
// recursive patterns by their written text.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "predicate_text.hpp"
#include "smarts/query_adjacency.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::smarts::testing {

// The tree text with recursive patterns replaced by their written SMARTS.
template <class Tree>
std::string semantic_text(const Tree& tree) {
  using model::PredicateNode;
  if (tree.node == PredicateNode::Leaf) {
    if constexpr (std::is_same_v<Tree, model::AtomPredicate>) {
      if (const auto* recursive = std::get_if<model::RecursiveSmartsLeaf>(&tree.leaf)) {
        if (!recursive->query().query_graph) return "Recursive(none)";
        auto text = query_graph_to_smarts(*recursive->query().query_graph);
        return "Recursive(" + (text ? *text : "error: " + text.error().message()) + ")";
      }
      // SMARTS has no primitive for "unsaturated"; it is written as the
      // recursive pattern that says it.
      if (std::holds_alternative<model::IsUnsaturatedLeaf>(tree.leaf)) return "Recursive(*=,:,#*)";
    }
    return model::debug_string(tree.leaf);
  }
  if (tree.node == PredicateNode::Not) return "Not(" + semantic_text(tree.children.front()) + ")";
  std::string out = tree.node == PredicateNode::And ? "And([" : tree.node == PredicateNode::Or ? "Or([" : "Xor([";
  for (std::size_t i = 0; i < tree.children.size(); ++i) {
    if (i > 0) out += ", ";
    out += semantic_text(tree.children[i]);
  }
  return out + "])";
}

inline bool odd_permutation(std::vector<std::uint64_t> from, const std::vector<std::uint64_t>& to) {
  std::size_t swaps = 0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (from[i] == to[i]) continue;
    auto it = std::find(from.begin() + static_cast<std::ptrdiff_t>(i), from.end(), to[i]);
    if (it == from.end()) return false;
    std::iter_swap(from.begin() + static_cast<std::ptrdiff_t>(i), it);
    ++swaps;
  }
  return swaps % 2 == 1;
}

inline model::BondDirection flipped(model::BondDirection d) {
  if (d == model::BondDirection::EndUpRight) return model::BondDirection::EndDownRight;
  if (d == model::BondDirection::EndDownRight) return model::BondDirection::EndUpRight;
  return d;
}

inline bool is_cis_trans(model::BondStereo s) {
  return s == model::BondStereo::Cis || s == model::BondStereo::Trans;
}

// The first difference, or "" when `b` is `a` with atom i of `b` being
// atom order[i] of `a`. Properties that only the writer or the parse
// bookkeeping set are ignored.
inline std::string graph_difference(const model::QueryGraph& a, const model::QueryGraph& b,
                                    const std::vector<std::uint64_t>& order) {
  if (a.atoms.size() != b.atoms.size()) return "atom count";
  if (a.bonds.size() != b.bonds.size()) return "bond count";
  if (order.size() != a.atoms.size()) return "order length";
  const QueryAdjacency adj_a = build_query_adjacency(a);
  const QueryAdjacency adj_b = build_query_adjacency(b);
  for (std::size_t i = 0; i < b.atoms.size(); ++i) {
    const model::QueryAtom& x = a.atoms[order[i]];
    const model::QueryAtom& y = b.atoms[i];
    const std::string where = "atom " + std::to_string(i) + ": ";
    if (semantic_text(x.predicate) != semantic_text(y.predicate)) {
      return where + semantic_text(x.predicate) + " vs " + semantic_text(y.predicate);
    }
    // The fields a query row derives from its primitives depend on how an
    // expression is spelled ("C;H1" and "C&H1" test the same); the
    // predicate is what the graph says. Maps and radicals are carried as
    // such.
    if (x.body.atom_map != y.body.atom_map || x.body.radical_electrons != y.body.radical_electrons) {
      return where + "row fields";
    }
    const bool tetra_x = x.body.chiral_tag == model::ChiralTag::TetrahedralCw ||
                         x.body.chiral_tag == model::ChiralTag::TetrahedralCcw;
    if (tetra_x) {
      std::vector<std::uint64_t> nx;
      for (const QueryNeighbor& n : adj_a.row(order[i])) nx.push_back(n.atom);
      std::vector<std::uint64_t> ny;
      for (const QueryNeighbor& n : adj_b.row(i)) ny.push_back(order[n.atom]);
      const bool same_tag = x.body.chiral_tag == y.body.chiral_tag;
      const bool opposite = y.body.chiral_tag != model::ChiralTag::Unspecified && !same_tag;
      if (!same_tag && !opposite) return where + "chirality lost";
      if (same_tag == odd_permutation(nx, ny)) return where + "chirality inverted";
    } else if (x.body.chiral_tag != y.body.chiral_tag) {
      return where + "chiral tag";
    }
    for (const auto& [key, value] : x.body.props.values()) {
      if (key.view().starts_with("_")) continue;
      const model::PropertyValue* other = y.body.props.get(key.view());
      if (other == nullptr || !(*other == value)) return where + "property " + key.str();
    }
  }
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> by_ends;
  for (std::size_t k = 0; k < a.bonds.size(); ++k) {
    const auto u = a.bonds[k].bond.begin.value;
    const auto v = a.bonds[k].bond.end.value;
    by_ends[{std::min(u, v), std::max(u, v)}] = k;
  }
  for (std::size_t k = 0; k < b.bonds.size(); ++k) {
    const model::Bond& y = b.bonds[k].bond;
    const std::uint64_t u = order[y.begin.value];
    const std::uint64_t v = order[y.end.value];
    const auto found = by_ends.find({std::min(u, v), std::max(u, v)});
    const std::string where = "bond " + std::to_string(k) + ": ";
    if (found == by_ends.end()) return where + "no matching bond";
    const model::QueryBond& xrow = a.bonds[found->second];
    const model::Bond& x = xrow.bond;
    if (semantic_text(xrow.predicate) != semantic_text(b.bonds[k].predicate)) {
      return where + semantic_text(xrow.predicate) + " vs " + semantic_text(b.bonds[k].predicate);
    }
    if (x.order != y.order || x.is_aromatic != y.is_aromatic) return where + "order";
    const bool same_way = x.begin.value == u;
    const bool dative = x.order == model::BondOrder::Dative;
    if (dative && !same_way) return where + "dative turned";
    if ((same_way ? x.direction : flipped(x.direction)) != y.direction) return where + "direction";
    if (is_cis_trans(x.stereo) || is_cis_trans(y.stereo)) {
      if (!is_cis_trans(x.stereo) || !is_cis_trans(y.stereo)) return where + "stereo lost";
      if (x.stereo_atoms.size() != 2 || y.stereo_atoms.size() != 2) return where + "stereo atoms";
      const std::uint64_t ry0 = order[y.stereo_atoms[0].value];
      const std::uint64_t ry1 = order[y.stereo_atoms[1].value];
      const std::uint64_t rx0 = same_way ? x.stereo_atoms[0].value : x.stereo_atoms[1].value;
      const std::uint64_t rx1 = same_way ? x.stereo_atoms[1].value : x.stereo_atoms[0].value;
      const int changed = (ry0 != rx0 ? 1 : 0) + (ry1 != rx1 ? 1 : 0);
      if ((x.stereo == y.stereo) != (changed % 2 == 0)) return where + "cis/trans";
    } else if (x.stereo != y.stereo) {
      return where + "stereo";
    }
  }
  return {};
}

// The graph-level parts a CX block carries: conformers, stereo groups,
// substance groups and link nodes, with atoms mapped through `order`.
inline std::string cx_difference(const model::QueryGraph& a, const model::QueryGraph& b,
                                 const std::vector<std::uint64_t>& order) {
  const auto& ca = a.conformers;
  const auto& cb = b.conformers;
  if (ca.conformers_2d.size() + ca.conformers_3d.size() !=
      cb.conformers_2d.size() + cb.conformers_3d.size()) {
    return "conformer count";
  }
  auto rows_3d = [](const model::CoordinateBlock& block) {
    std::vector<std::array<double, 3>> rows;
    if (!block.conformers_3d.empty()) return block.conformers_3d.front().coordinates;
    if (!block.conformers_2d.empty()) {
      for (const auto& r : block.conformers_2d.front().coordinates) rows.push_back({r[0], r[1], 0.0});
    }
    return rows;
  };
  const auto ra = rows_3d(ca);
  const auto rb = rows_3d(cb);
  if (ra.size() != rb.size()) return "coordinate rows";
  for (std::size_t i = 0; i < rb.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (std::abs(ra[order[i]][k] - rb[i][k]) > 1e-4) return "coordinate of atom " + std::to_string(i);
    }
  }
  if (a.stereo_groups.size() != b.stereo_groups.size()) return "stereo group count";
  for (std::size_t g = 0; g < b.stereo_groups.size(); ++g) {
    std::vector<std::uint64_t> xa;
    for (const auto atom : a.stereo_groups[g].atoms) xa.push_back(atom.value);
    std::vector<std::uint64_t> xb;
    for (const auto atom : b.stereo_groups[g].atoms) xb.push_back(order[atom.value]);
    std::sort(xa.begin(), xa.end());
    std::sort(xb.begin(), xb.end());
    if (xa != xb || a.stereo_groups[g].kind != b.stereo_groups[g].kind) return "stereo group " + std::to_string(g);
  }
  if (a.substance_groups.size() != b.substance_groups.size()) return "substance group count";
  for (std::size_t g = 0; g < b.substance_groups.size(); ++g) {
    std::vector<std::uint64_t> xa;
    for (const auto atom : a.substance_groups[g].atoms) xa.push_back(atom.value);
    std::vector<std::uint64_t> xb;
    for (const auto atom : b.substance_groups[g].atoms) xb.push_back(order[atom.value]);
    std::sort(xa.begin(), xa.end());
    std::sort(xb.begin(), xb.end());
    if (xa != xb || !(a.substance_groups[g].kind == b.substance_groups[g].kind)) {
      return "substance group " + std::to_string(g);
    }
  }
  if (a.props.contains("_molLinkNodes") != b.props.contains("_molLinkNodes")) return "link nodes";
  return {};
}

}  // namespace tarvex::smarts::testing
