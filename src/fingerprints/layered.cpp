/*
 * Turns a molecule or query graph into a bit fingerprint by hashing small connected sets of bonds.
 * The entry point rejects bad parameters, makes sure ring data exists, and precomputes per-atom
 * and per-bond tables so that both kinds of graph look alike afterwards. Bond sets then reach one
 * shared lambda, either straight from an enumerator or from a stored list. For each set the lambda
 * packs every bond into one integer per active layer, sorts each layer's integers and hashes them
 * to a bit position. The integers must not depend on bond direction or enumeration order, or equal
 * substructures would get different bits.
 */
#include "fingerprints/layered.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "core/rings/ring_finding.hpp"
#include "fingerprints/generator.hpp"

namespace tarvex::fingerprints {

namespace {

using PFE = PathFingerprintError;

// The aromatic flag a query atom's predicate stands for.
bool query_atom_aromatic(const model::QueryAtom& atom) {
  // Only a few predicate shapes are recognised: a single leaf, a negated leaf, and an And whose
  // first child is an atomic number. Any other shape counts as not aromatic.
  const model::AtomPredicate& p = atom.predicate;
  const auto is_aromatic_leaf = [](const model::AtomPredicate& q) -> const bool* {
    if (!q.is_leaf()) return nullptr;
    if (const auto* leaf = std::get_if<model::AtomIsAromaticLeaf>(&q.leaf)) return &leaf->value;
    return nullptr;
  };
  if (p.is_leaf()) {
    // An atomic number says nothing about aromaticity, so the flag on the atom's body decides.
    if (std::holds_alternative<model::AtomicNumberLeaf>(p.leaf)) return atom.body.is_aromatic;
    if (const auto* type = std::get_if<model::AtomTypeLeaf>(&p.leaf)) return type->aromatic;
    if (const bool* value = is_aromatic_leaf(p)) return *value;
    return false;
  }
  if (p.node == model::PredicateNode::And && p.children.size() >= 2 && p.children[0].is_leaf() &&
      std::holds_alternative<model::AtomicNumberLeaf>(p.children[0].leaf)) {
    // Only the second child is read; later children have no effect. For example, And(atomic number
    // 6, Not(aromatic = true)) gives false, and And(atomic number 6, Not(aromatic = false)) gives
    // true.
    const model::AtomPredicate& second = p.children[1];
    if (const bool* value = is_aromatic_leaf(second)) return *value;
    if (second.node == model::PredicateNode::Not && second.children.size() == 1) {
      if (const bool* value = is_aromatic_leaf(second.children[0])) return !*value;
    }
    return false;
  }
  if (p.node == model::PredicateNode::Not && p.children.size() == 1 && p.children[0].is_leaf()) {
    const model::AtomPredicate& child = p.children[0];
    if (std::holds_alternative<model::AtomicNumberLeaf>(child.leaf)) return atom.body.is_aromatic;
    // The negation is carried over to the aromatic flag: Not of an aromatic atom type reads as not
    // aromatic, whatever its element.
    if (const auto* type = std::get_if<model::AtomTypeLeaf>(&child.leaf)) return !type->aromatic;
    if (const bool* value = is_aromatic_leaf(child)) return !*value;
  }
  return false;
}

// Lookup tables for one graph. The first three are indexed by atom and the last by bond, in the
// graph's own numbering.
struct GraphTables {
  std::vector<std::uint32_t> invariant;
  std::vector<char> aromatic;
  std::vector<char> complex_atom;
  std::vector<char> complex_bond;
};

GraphTables tables_of(const PathGraph& graph) {
  const std::uint64_t n = graph_atom_count(graph);
  const std::uint64_t m = graph_bond_count(graph);
  GraphTables t;
  t.invariant.resize(n);
  t.aromatic.assign(n, 0);
  t.complex_atom.assign(n, 0);
  t.complex_bond.assign(m, 0);
  // The remainder keeps the value within seven bits, the width it gets when two of them are packed
  // into one atom type integer.
  for (std::uint64_t a = 0; a < n; ++a) t.invariant[a] = graph_atomic_number(graph, a) % 128u;
  // Molecule rule: the atom's flag or an aromatic bond at it.
  std::vector<char> carrier_aromatic(n, 0);
  for (std::uint64_t a = 0; a < n; ++a) carrier_aromatic[a] = graph_atom_aromatic(graph, a);
  for (std::uint64_t k = 0; k < m; ++k) {
    const model::Bond& bond = graph_bond(graph, k);
    if (bond.is_aromatic || bond.order == model::BondOrder::Aromatic) {
      carrier_aromatic[bond.begin.value] = 1;
      carrier_aromatic[bond.end.value] = 1;
    }
  }
  // A molecule needs only the carrier flags. Its complex_atom entries stay 0, so it never loses a
  // layer through its atoms, but a bond that carries a complex query can still switch off bond
  // orders.
  if (const auto* const* topology = std::get_if<const model::TopologyBlock*>(&graph)) {
    t.aromatic = carrier_aromatic;
    for (std::uint64_t k = 0; k < m; ++k) {
      const model::Bond& bond = (*topology)->bonds[k];
      t.complex_bond[k] = bond.query && bond_predicate_is_complex(bond.query->predicate);
    }
    return t;
  }
  const model::QueryGraph& query = *std::get<const model::QueryGraph*>(graph);
  for (std::uint64_t a = 0; a < n; ++a) {
    const model::QueryAtom& atom = query.atoms[a];
    // Carrier-derived atoms follow the same rule as molecule atoms. For the others the predicate
    // decides, so an aromatic bond at such an atom does not by itself make it aromatic.
    if (atom.predicate_origin == model::PredicateOrigin::CarrierDerived) {
      t.aromatic[a] = carrier_aromatic[a];
    } else {
      t.aromatic[a] = query_atom_aromatic(atom);
      t.complex_atom[a] = atom_predicate_is_complex_for_paths(atom.predicate, false);
    }
  }
  for (std::uint64_t k = 0; k < m; ++k) {
    const model::QueryBond& bond = query.bonds[k];
    t.complex_bond[k] = bond.predicate_origin != model::PredicateOrigin::CarrierDerived &&
                        bond_predicate_is_complex(bond.predicate);
  }
  return t;
}

}  // namespace

std::expected<LayeredFingerprintResult, PathFingerprintError> layered_fingerprint(
    const PathGraph& graph, const core::RingInfo* ring_info, const LayeredFingerprintParams& params) {
  const std::uint64_t n = graph_atom_count(graph);
  const std::uint64_t m = graph_bond_count(graph);
  if (params.min_path == 0) return std::unexpected(PFE::InvalidArguments{"minPath==0"});
  if (params.max_path < params.min_path) return std::unexpected(PFE::InvalidArguments{"maxPath<minPath"});
  if (params.fp_size == 0) return std::unexpected(PFE::InvalidArguments{"fpSize==0"});
  if (params.from_atoms) {
    for (std::uint32_t a : *params.from_atoms) {
      if (a >= n) return std::unexpected(PFE::InvalidArguments{"fromAtoms contains atom index out of range"});
    }
  }
  // A longer vector is accepted, since the counts are indexed by atom number and only the first n
  // entries are touched.
  if (params.atom_counts && params.atom_counts->size() < n) {
    return std::unexpected(PFE::InvalidArguments{"bad atomCounts size"});
  }
  if (params.set_only_bits && params.set_only_bits->n_bits != params.fp_size) {
    return std::unexpected(PFE::InvalidArguments{"bad setOnlyBits size"});
  }
  // Holds rings found here. It must live as long as the function, because ring_info is pointed at
  // it and read further down.
  std::optional<core::RingInfo> own_rings;
  if (ring_info == nullptr || !ring_info->initialized) {
    auto found = [&]() -> std::expected<core::RingInfo, errors::RingInfoError> {
      if (const auto* const* topology = std::get_if<const model::TopologyBlock*>(&graph)) {
        return core::new_sssr_ring_info(core::ring_graph_view(**topology));
      }
      const model::QueryGraph& query = *std::get<const model::QueryGraph*>(graph);
      std::vector<model::Bond> bonds;
      bonds.reserve(query.bonds.size());
      // The ring search takes plain bonds, so they are copied out in query order, which keeps bond
      // indices the same in the ring result. The view refers to these locals, so the search has to
      // run before the lambda returns.
      for (const model::QueryBond& bond : query.bonds) bonds.push_back(bond.bond);
      const model::Adjacency adjacency = model::adjacency_of_valid_topology(n, bonds);
      return core::new_sssr_ring_info(core::RingGraphView{n, bonds, &adjacency});
    }();
    if (!found) return std::unexpected(PFE::Rings{std::move(found.error())});
    own_rings = std::move(*found);
    ring_info = &*own_rings;
  }
  if (ring_info->atom_members.size() > n || ring_info->bond_members.size() > m) {
    return std::unexpected(PFE::InvalidArguments{"ring rows do not match topology"});
  }
  const GraphTables tables = tables_of(graph);
  std::vector<std::uint32_t> ring_size(m, 0);
  std::vector<char> in_ring(m, 0);
  for (std::uint64_t k = 0; k < m; ++k) {
    // Ring data may have fewer rows than there are bonds; a bond without a row counts as outside
    // any ring.
    in_ring[k] = k < ring_info->bond_members.size() && !ring_info->bond_members[k].empty();
    ring_size[k] = static_cast<std::uint32_t>(core::min_bond_ring_size(*ring_info, k));
  }
  // Branched bond sets over the whole graph are enumerated in place.
  const bool fast = params.branched_paths && !params.from_atoms;
  // On the fast route this stays an empty map, so the error check below passes and nothing is
  // stored.
  std::expected<PathMap, PathFingerprintError> paths = PathMap{};
  if (!fast) {
    paths = enumerate_fingerprint_paths(graph, params.min_path, params.max_path, false,
                                        params.branched_paths, params.from_atoms, std::nullopt);
  }
  if (!paths) return std::unexpected(std::move(paths.error()));

  LayeredFingerprintResult result;
  result.fingerprint = zero_fingerprint(params.fp_size);
  // Counting continues from the caller's numbers, in a copy; the parameters are not changed.
  if (params.atom_counts) result.atom_counts = params.atom_counts;
  // Scratch buffers shared by all calls of the lambda below, which resets them for each bond set,
  // so their capacity is reused.
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint32_t> degree;
  std::vector<std::uint32_t> shared;
  std::array<std::vector<std::uint32_t>, 6> components;
  // Handles one bond set. An empty return means carry on; an error ends the whole computation.
  const auto process = [&](std::span<const std::uint64_t> path) -> std::optional<PathFingerprintError> {
      atoms.clear();
      degree.clear();
      bool complex_bond = false;
      bool complex_atom = false;
      // Finds or adds the degree counter of an atom. The reference is valid only until the next
      // new atom is appended, so it is used at once. Degrees count bonds of this set only: bonds
      // a-b and b-c give 1, 2, 1.
      auto slot = [&](std::uint64_t atom) -> std::uint32_t& {
        for (std::size_t i = 0; i < atoms.size(); ++i) {
          if (atoms[i] == atom) return degree[i];
        }
        atoms.push_back(atom);
        degree.push_back(0);
        return degree.back();
      };
      for (std::uint64_t k : path) {
        if (k >= m) return PFE::InvalidArguments{"enumerated path contains invalid bond index"};
        const model::Bond& bond = graph_bond(graph, k);
        ++slot(bond.begin.value);
        ++slot(bond.end.value);
        complex_bond = complex_bond || tables.complex_bond[k];
        complex_atom = complex_atom || tables.complex_atom[bond.begin.value] ||
                       tables.complex_atom[bond.end.value];
      }
      const auto degree_of = [&](std::uint64_t atom) {
        for (std::size_t i = 0; i < atoms.size(); ++i) {
          if (atoms[i] == atom) return degree[i];
        }
        return 0u;
      };
      // For each bond, the number of other bonds in the set that touch it. A chain of three gives
      // 1, 2, 1, while three bonds meeting at one atom give 2, 2, 2.
      shared.assign(path.size(), 0);
      for (std::size_t i = 0; i < path.size(); ++i) {
        const model::Bond& bi = graph_bond(graph, path[i]);
        for (std::size_t j = i + 1; j < path.size(); ++j) {
          const model::Bond& bj = graph_bond(graph, path[j]);
          if (bi.begin == bj.begin || bi.begin == bj.end || bi.end == bj.begin || bi.end == bj.end) {
            ++shared[i];
            ++shared[j];
          }
        }
      }
      for (auto& c : components) c.clear();
      // Index i stands for layer bit 1 << i. Bits above 0x20 are ignored, so the default mask
      // simply enables all six.
      const bool on[6] = {(params.layers & 0x1u) != 0, (params.layers & 0x2u) != 0 && !complex_bond,
                          (params.layers & 0x4u) != 0 && !complex_atom,
                          (params.layers & 0x8u) != 0 && !complex_atom,
                          (params.layers & 0x10u) != 0 && !complex_atom,
                          (params.layers & 0x20u) != 0 && !complex_atom};
      for (std::size_t i = 0; i < path.size(); ++i) {
        const std::uint64_t k = path[i];
        const model::Bond& bond = graph_bond(graph, k);
        const std::uint64_t u = bond.begin.value;
        const std::uint64_t v = bond.end.value;
        const std::uint32_t du = degree_of(u);
        const std::uint32_t dv = degree_of(v);
        const std::uint32_t bd = shared[i] % 8;
        // Ordering the two degrees makes the result the same whichever end is stored as begin. The
        // order is settled before the remainder, so degrees 8 and 1 give dmax 0 and dmin 1.
        const std::uint32_t dmax = std::max(du, dv) % 8;
        const std::uint32_t dmin = std::min(du, dv) % 8;
        // Three bits per field. In a three-bond chain the middle bond gives 2 + 16 + 128 = 146 and
        // each end bond 1 + 16 + 64 = 81.
        if (on[0]) components[0].push_back(bd | (dmax << 3) | (dmin << 6));
        if (on[1]) {
          const std::uint32_t type = static_cast<std::uint8_t>(bond.order);
          // Single and aromatic bonds share code 1, so this layer cannot tell them apart.
          const std::uint32_t c = (bond.is_aromatic || bond.order == model::BondOrder::Single ||
                                   bond.order == model::BondOrder::Aromatic)
                                      ? 1u
                                      : type % 8;
          components[1].push_back(c | (bd << 3) | (dmax << 6) | (dmin << 9));
        }
        if (on[2]) {
          std::uint32_t i1 = tables.invariant[u];
          std::uint32_t i2 = tables.invariant[v];
          std::uint32_t d1 = du;
          std::uint32_t d2 = dv;
          // Puts the larger invariant first, with the degree as tie-break, and moves each degree
          // along with its atom. Ends 6 (degree 1) and 8 (degree 2) become 8, 6 with degrees 2, 1,
          // in either direction.
          if (i2 > i1 || (i2 == i1 && d2 > d1)) {
            std::swap(i1, i2);
            std::swap(d1, d2);
          }
          components[2].push_back(i1 | (i2 << 7) | ((d1 % 8) << 14) | ((d2 % 8) << 17) | (bd << 20));
        }
        // Only ring bonds add an entry, so a set without any leaves the list empty and sets no bit
        // for this layer.
        if (on[3] && in_ring[k]) components[3].push_back(1);
        if (on[4]) components[4].push_back(ring_size[k] % 8);
        if (on[5]) {
          const int arom = (tables.aromatic[u] ? 1 : 0) + (tables.aromatic[v] ? 1 : 0);
          const std::uint32_t a = arom == 0 ? 0u : (arom == 1 ? 1u : 3u);
          components[5].push_back(a | (bd << 5));
        }
      }
      bool counted = false;
      for (std::uint32_t s = 0; s < 6; ++s) {
        std::vector<std::uint32_t>& values = components[s];
        if (values.empty()) continue;
        // Sorting removes the enumeration order. The atom count and layer number go on afterwards
        // so that they stay last: the count separates a closed ring of six bonds (6 atoms) from an
        // open chain of six (7 atoms), and the layer number separates equal lists of different
        // layers.
        std::sort(values.begin(), values.end());
        values.push_back(static_cast<std::uint32_t>(atoms.size()));
        values.push_back(s + 1);
        std::uint32_t h = 0;
        for (std::uint32_t x : values) h = hash_combine(h, x);
        const std::uint32_t bit = h % params.fp_size;
        // A masked-out bit is skipped before counting, so a set whose bits are all masked adds
        // nothing to the atom counts.
        if (params.set_only_bits && !params.set_only_bits->test(bit)) continue;
        set_bit_unchecked(result.fingerprint, bit);
        // Each atom goes up at most once per bond set, however many layers set a bit, and also
        // when the bit was already on.
        if (result.atom_counts && !counted) {
          for (std::uint64_t a : atoms) ++(*result.atom_counts)[a];
          counted = true;
        }
      }
      return std::nullopt;
  };
  if (fast) {
    // Sets are hashed as they are found, without storing them. A failure drops the partly filled
    // result.
    if (auto failed = for_each_connected_bond_set(graph, params.min_path, params.max_path, false, std::nullopt,
                                                  process)) {
      return std::unexpected(std::move(*failed));
    }
  } else {
    for (const auto& [length, list] : *paths) {
      for (const std::vector<std::uint64_t>& path : list) {
        if (auto failed = process(path)) return std::unexpected(std::move(*failed));
      }
    }
  }
  return result;
}

}  // namespace tarvex::fingerprints
