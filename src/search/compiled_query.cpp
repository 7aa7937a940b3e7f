/*
 * Builds, once per query graph, the tables that substructure searches read. Neighbour rows come
 * first, the degrees read from them give the matching order, and element codes and tests are
 * compiled from the graph. Recursive patterns found in the predicates go through the same function
 * and become compiled queries of their own. Where the graph allows it, a second copy with its
 * atoms renumbered rarest first is derived from those tables, permuting atom data and leaving
 * bonds in place.
 */
#include "search/compiled_query.hpp"

#include <algorithm>
#include <unordered_map>

#include "search/substruct_search.hpp"

namespace tarvex::search {

// Counts in one pass and places in a second, so row a lies between offsets[a] and offsets[a + 1]
// of one array. For three atoms with bonds 0-1 and 1-2, the counts 0, 1, 2, 1 sum to offsets 0, 1,
// 3, 4, and row 1 holds (0, bond 0) and (2, bond 1).
model::Adjacency query_neighbor_rows(const model::QueryGraph& graph) {
  const std::uint64_t atoms = graph.atoms.size();
  model::Adjacency rows;
  rows.offsets.assign(atoms + 1, 0);
  for (const model::QueryBond& bond : graph.bonds) {
    const std::uint64_t a = bond.bond.begin.value;
    const std::uint64_t b = bond.bond.end.value;
    // Both passes must skip the same bonds: one counted but not placed leaves a blank entry, one
    // placed but not counted runs into the next row.
    if (a >= atoms || b >= atoms) continue;
    ++rows.offsets[a + 1];
    ++rows.offsets[b + 1];
  }
  for (std::uint64_t i = 0; i < atoms; ++i) rows.offsets[i + 1] += rows.offsets[i];
  rows.entries.resize(rows.offsets[atoms]);
  // The next free slot of each row. It is a copy, as placing advances it while offsets must keep
  // the row starts.
  std::vector<std::uint64_t> fill(rows.offsets.begin(), rows.offsets.end() - 1);
  for (std::size_t i = 0; i < graph.bonds.size(); ++i) {
    const model::QueryBond& bond = graph.bonds[i];
    const std::uint64_t a = bond.bond.begin.value;
    const std::uint64_t b = bond.bond.end.value;
    if (a >= atoms || b >= atoms) continue;
    rows.entries[fill[a]++] = {model::AtomId(b), model::BondId(i)};
    rows.entries[fill[b]++] = {model::AtomId(a), model::BondId(i)};
  }
  return rows;
}

// Sorts by how often an atom's degree occurs. Degrees 1, 3, 1, 1, 0 give the order 1, 0, 2, 3, 4:
// degree 3 occurs once and leads, while the degree 0 atom goes last although it is just as rare.
std::vector<std::uint64_t> matching_order(std::span<const std::uint32_t> degrees) {
  std::unordered_map<std::uint32_t, std::uint32_t> frequency;
  for (std::uint32_t degree : degrees) ++frequency[degree];
  struct Key {
    bool isolated;
    std::uint32_t frequency;
    std::uint32_t degree;
    std::uint64_t atom;
  };
  std::vector<Key> keys;
  keys.reserve(degrees.size());
  for (std::size_t atom = 0; atom < degrees.size(); ++atom) {
    keys.push_back({degrees[atom] == 0, frequency[degrees[atom]], degrees[atom], atom});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.isolated != b.isolated) return !a.isolated;
    if (a.frequency != b.frequency) return a.frequency < b.frequency;
    if (a.degree != b.degree) return a.degree < b.degree;
    // The index makes the order total, so the result is repeatable although std::sort is not
    // stable.
    return a.atom < b.atom;
  });
  std::vector<std::uint64_t> order;
  order.reserve(keys.size());
  for (const Key& key : keys) order.push_back(key.atom);
  return order;
}

namespace {

// How common an element code is among the atoms of drug-like molecules
// (rough shares, per thousand atoms); unlisted codes count 2.
std::uint32_t code_frequency(std::uint32_t code) {
  switch (code) {
    case 2 * 6: return 400;       // aliphatic carbon
    case 2 * 6 + 1: return 300;   // aromatic carbon
    case 2 * 8: return 90;        // aliphatic oxygen
    case 2 * 7: return 50;        // aliphatic nitrogen
    case 2 * 7 + 1: return 30;    // aromatic nitrogen
    case 2 * 1: return 20;        // hydrogen
    case 2 * 9: return 10;
    case 2 * 16: return 10;
    case 2 * 17: return 8;
    case 2 * 8 + 1: return 4;
    case 2 * 16 + 1: return 4;
    default: return 2;
  }
}

// Sums the weights of the admitted codes. Both carbon codes give 400 + 300 = 700; an atom
// admitting all 512 gets 926 from the eleven listed codes and 2 from each of the other 501, 1928
// in total, and ranks as most common. Admitting no code gives 0, the rarest.
std::uint64_t admitted_frequency(const ElementCodes& codes) {
  std::uint64_t total = 0;
  for (std::uint32_t code = 0; code < 512; ++code) {
    if (codes.has(code)) total += code_frequency(code);
  }
  return total;
}

// The number of leaf tests under And nodes from the root: more tests, fewer
// atoms that pass them.
std::uint32_t conjunct_count(const model::AtomPredicate& node) {
  if (node.node == model::PredicateNode::Leaf) return 1;
  // Or, Not and Xor subtrees count 0, as their leaves need not all hold: an And of two leaves and
  // an Or counts 2.
  if (node.node != model::PredicateNode::And) return 0;
  std::uint32_t count = 0;
  for (const auto& child : node.children) count += conjunct_count(child);
  return count;
}

// The graphs of the recursive leaves of a tree, each once, in tree order.
void recursive_graphs(const model::AtomPredicate& node,
                      std::vector<const model::QueryGraph*>& graphs) {
  if (node.node != model::PredicateNode::Leaf) {
    for (const auto& child : node.children) recursive_graphs(child, graphs);
    return;
  }
  const auto* leaf = std::get_if<model::RecursiveSmartsLeaf>(&node.leaf);
  if (leaf == nullptr) return;
  const model::QueryGraph* graph = leaf->query().query_graph.get();
  // Patterns are told apart by address, the key compiled_pattern looks up, so two equal graphs at
  // different addresses are both listed.
  if (graph != nullptr && std::find(graphs.begin(), graphs.end(), graph) == graphs.end()) {
    graphs.push_back(graph);
  }
}

// Unlike recursive_graphs, this does not look behind the leaf, so a recursive leaf with a null
// graph still answers true.
bool holds_recursion(const model::AtomPredicate& node) {
  if (node.node != model::PredicateNode::Leaf) {
    for (const auto& child : node.children) {
      if (holds_recursion(child)) return true;
    }
    return false;
  }
  return std::holds_alternative<model::RecursiveSmartsLeaf>(node.leaf);
}

}  // namespace

// Compares addresses, so graph must be the very object that was listed, not an equal copy. The
// result is owned by the pattern's shared pointer.
const CompiledQuery* compiled_pattern(std::span<const CompiledPattern> patterns,
                                      const model::QueryGraph* graph) {
  for (const CompiledPattern& pattern : patterns) {
    if (pattern.graph == graph) return pattern.compiled.get();
  }
  return nullptr;
}

// Grows the order greedily from the rarest atom. For a chain O-C-C-N of aliphatic atoms 0 to 3 the
// weights are 90, 400, 400, 50: atom 3 starts, and atom 2 follows although atom 0 is rarer,
// because only neighbours of taken atoms compete. The result is 3, 2, 1, 0. codes needs an entry
// for each atom.
std::vector<std::uint64_t> screening_order(const model::QueryGraph& graph,
                                           const model::Adjacency& rows,
                                           std::span<const ElementCodes> codes) {
  const std::size_t n = graph.atoms.size();
  std::vector<std::uint64_t> frequency(n);
  std::vector<std::uint32_t> tests(n);
  for (std::size_t a = 0; a < n; ++a) {
    frequency[a] = admitted_frequency(codes[a]);
    tests[a] = conjunct_count(graph.atoms[a].predicate);
  }
  std::vector<std::size_t> degree(n);
  for (std::size_t a = 0; a < n; ++a) degree[a] = model::adjacency_neighbors(rows, a).size();
  std::vector<bool> taken(n, false);
  std::vector<bool> frontier(n, false);
  std::vector<std::uint64_t> order;
  order.reserve(n);
  // Rarer first; among equals the atom with more tests, then of higher
  // degree, then of lower index.
  auto better = [&](std::uint64_t a, std::uint64_t b) {
    if (frequency[a] != frequency[b]) return frequency[a] < frequency[b];
    if (tests[a] != tests[b]) return tests[a] > tests[b];
    if (degree[a] != degree[b]) return degree[a] > degree[b];
    return a < b;
  };
  // Two heaps with the best atom on top: the frontier, and every atom for
  // when the frontier runs dry (a new component). Taken atoms are dropped
  // when they surface, so a pick costs a logarithm, not a pass over all.
  auto worse = [&](std::uint64_t a, std::uint64_t b) { return better(b, a); };
  std::vector<std::uint64_t> frontier_heap;
  std::vector<std::uint64_t> all_heap(n);
  for (std::size_t a = 0; a < n; ++a) all_heap[a] = a;
  std::make_heap(all_heap.begin(), all_heap.end(), worse);
  // Returns n, which is no atom's index, when the heap holds no untaken atom.
  auto pop_best = [&](std::vector<std::uint64_t>& heap) -> std::uint64_t {
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), worse);
      const std::uint64_t top = heap.back();
      heap.pop_back();
      if (!taken[top]) return top;
    }
    return n;
  };
  while (order.size() < n) {
    std::uint64_t next = pop_best(frontier_heap);
    // This cannot yield n: all_heap starts with each atom and loses one only once it is taken, so
    // an untaken atom remains while the order is incomplete.
    if (next == n) next = pop_best(all_heap);
    taken[next] = true;
    order.push_back(next);
    for (const auto& entry : model::adjacency_neighbors(rows, next)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      // The flag lets an atom into the heap once, however many of its neighbours are taken. A bond
      // from an atom to itself adds nothing, as next is already marked taken.
      if (frontier[neighbor] || taken[neighbor]) continue;
      frontier[neighbor] = true;
      frontier_heap.push_back(neighbor);
      std::push_heap(frontier_heap.begin(), frontier_heap.end(), worse);
    }
  }
  return order;
}

namespace {

// The tests of the query's atoms and bonds carry over: an atom's test reads
// the atom's own row and predicate, never its index, and bonds keep their
// order.
std::shared_ptr<const ScreeningQuery> screening_query(const model::QueryGraph& graph,
                                                      const model::Adjacency& rows,
                                                      std::span<const ElementCodes> codes,
                                                      std::span<const AtomTest> atom_tests,
                                                      std::span<const BondTest> bond_tests) {
  if (graph.atoms.empty() || !graph.stereo_groups.empty()) return nullptr;
  for (const model::QueryBond& bond : graph.bonds) {
    // The renumbering looks up both ends in new_index without a check, so each must be a valid
    // atom.
    if (bond.bond.begin.value >= graph.atoms.size() || bond.bond.end.value >= graph.atoms.size()) {
      return nullptr;
    }
  }
  const std::vector<std::uint64_t> order = screening_order(graph, rows, codes);
  // The inverse of order, from old index to new: the order 2, 0, 1 gives 1, 2, 0.
  std::vector<std::uint64_t> new_index(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) new_index[order[i]] = i;
  auto screening = std::make_shared<ScreeningQuery>();
  model::QueryGraph& copy = screening->graph;
  copy.props = graph.props;
  copy.atoms.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    model::QueryAtom atom = graph.atoms[order[i]];
    atom.id = model::AtomId(i);
    // Attachment targets follow the renumbering.
    if (atom.body.template_attachment_order) {
      for (auto& entry : atom.body.template_attachment_order->entries) {
        if (entry.target.value < new_index.size()) {
          entry.target = model::AtomId(new_index[entry.target.value]);
        }
      }
    }
    copy.atoms.push_back(std::move(atom));
    screening->atom_codes.push_back(codes[order[i]]);
  }
  // Bonds keep their order, so each atom's row keeps the order its chiral
  // tag refers to.
  copy.bonds = graph.bonds;
  for (model::QueryBond& bond : copy.bonds) {
    bond.bond.begin = model::AtomId(new_index[bond.bond.begin.value]);
    bond.bond.end = model::AtomId(new_index[bond.bond.end.value]);
    for (model::AtomId& atom : bond.bond.stereo_atoms) {
      // An index outside the atoms has no new number and is kept as it is.
      if (atom.value < new_index.size()) atom = model::AtomId(new_index[atom.value]);
    }
  }
  // The old rows cannot be reused: they hold old atom indices both as positions and as neighbours.
  screening->rows = query_neighbor_rows(copy);
  screening->code_demands = code_demands(screening->atom_codes);
  screening->atom_tests.reserve(order.size());
  // order gives the old index for each new one, so the tests land in the new numbering. Bond tests
  // are copied straight, as bond positions have not changed.
  for (const std::uint64_t atom : order) screening->atom_tests.push_back(atom_tests[atom]);
  screening->bond_tests.assign(bond_tests.begin(), bond_tests.end());
  screening->plan = screen_plan(screening->rows, screening->atom_tests, screening->bond_tests);
  return screening;
}

}  // namespace

CompiledQuery compile_query_graph(model::QueryGraph graph) {
  CompiledQuery compiled;
  compiled.atom_count = graph.atoms.size();
  compiled.bond_count = graph.bonds.size();
  compiled.bond_ends.reserve(graph.bonds.size());
  for (const model::QueryBond& bond : graph.bonds) {
    // Bonds with an end outside the atoms are kept here, so positions match graph.bonds, although
    // the rows leave them out.
    compiled.bond_ends.emplace_back(bond.bond.begin.value, bond.bond.end.value);
  }
  compiled.neighbor_rows = query_neighbor_rows(graph);
  std::vector<std::uint32_t> degrees(compiled.atom_count);
  for (std::uint64_t atom = 0; atom < compiled.atom_count; ++atom) {
    degrees[atom] = static_cast<std::uint32_t>(compiled.row(atom).size());
  }
  compiled.atom_order = matching_order(degrees);
  compiled.atom_codes = query_atom_codes(graph);
  compiled.code_demands = code_demands(compiled.atom_codes);
  compiled.atom_tests = compile_atom_tests(graph);
  compiled.bond_tests = compile_bond_tests(graph);
  if (auto supported = check_query_graph_supported(graph); !supported) {
    compiled.unsupported.emplace(std::move(supported.error()));
  }
  std::vector<const model::QueryGraph*> patterns;
  for (const model::QueryAtom& atom : graph.atoms) {
    // Looks at atoms of either origin, so has_recursion can be true while recursive_patterns stays
    // empty.
    compiled.has_recursion = compiled.has_recursion || holds_recursion(atom.predicate);
    // The searches skip the predicates of atoms made from concrete atoms.
    if (atom.predicate_origin != model::PredicateOrigin::CarrierDerived) {
      recursive_graphs(atom.predicate, patterns);
    }
  }
  for (const model::QueryGraph* pattern : patterns) {
    // The pattern's graph is copied into its own compiled query, but the key remains the address
    // of the original.
    compiled.recursive_patterns.push_back(
        {pattern, std::make_shared<const CompiledQuery>(compile_query_graph(*pattern))});
  }
  compiled.screening = screening_query(graph, compiled.neighbor_rows, compiled.atom_codes,
                                       compiled.atom_tests, compiled.bond_tests);
  // Moved last, because the steps above still read graph.
  compiled.query = std::move(graph);
  return compiled;
}

}  // namespace tarvex::search
