#include "smiles/ring_stereo_mirror.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace tarvex::smiles {
namespace {

using model::ChiralTag;

constexpr std::size_t kUnmapped = std::numeric_limits<std::size_t>::max();
// Small ring systems need a few dozen steps; a highly symmetric large
// component may need more than is worth spending on one write.
constexpr std::size_t kStepBudget = 20000;

bool tetrahedral(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

// Atoms of the component holding `start`, in breadth-first order, with the
// atom each was reached from (itself for the start) written into `parent`,
// whose entries are all unset on entry.
std::vector<std::size_t> component_order(const model::TopologyBlock& topology, std::size_t start,
                                         std::vector<std::size_t>& parent) {
  std::vector<std::size_t> order{start};
  parent[start] = start;
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, order[i])) {
      const std::size_t n = entry.neighbor.index();
      if (n < parent.size() && parent[n] == kUnmapped) {
        parent[n] = order[i];
        order.push_back(n);
      }
    }
  }
  return order;
}

// Classes of atoms that no symmetry can tell apart, refined from local
// invariants by neighbour classes until their number stops growing. A class
// is the rank of its key among the distinct keys; the keys of all atoms sit
// in one row, so a round of refinement sorts atom positions instead of
// building a map of keys, each a vector of its own. The classes of `atoms`
// are written into `classes`; no other entry is written or read.
void symmetry_classes(const model::TopologyBlock& topology, const core::ValenceRows& valences,
                      std::span<const ChiralTag> tags, std::span<const std::size_t> atoms,
                      std::vector<std::size_t>& classes) {
  const std::size_t count_of_atoms = atoms.size();
  // The key of atoms[i] is keys[starts[i]..starts[i + 1]).
  std::vector<std::int64_t> keys;
  std::vector<std::size_t> starts;
  keys.reserve(7 * count_of_atoms);
  starts.reserve(count_of_atoms + 1);
  for (const std::size_t a : atoms) {
    const model::Atom& atom = topology.atoms[a];
    const bool counted = !atom.body.no_implicit && a < valences.implicit_hydrogens.size();
    const std::int64_t implicit = counted ? valences.implicit_hydrogens[a] : 0;
    const ChiralTag tag = tags[a];
    const std::int64_t stereo = tetrahedral(tag) ? 1 : 2 + static_cast<std::int64_t>(tag);
    starts.push_back(keys.size());
    keys.insert(keys.end(),
                {atom.atomic_number, atom.body.isotope.value_or(0), atom.body.formal_charge,
                 static_cast<std::int64_t>(model::adjacency_neighbors(topology.adjacency, a).size()),
                 atom.body.explicit_hydrogens + implicit, stereo, atom.body.is_aromatic});
  }
  starts.push_back(keys.size());
  std::vector<std::int64_t> next_keys;
  std::vector<std::size_t> next_starts;
  std::vector<std::size_t> by_key(count_of_atoms);
  std::vector<std::pair<std::size_t, std::int64_t>> around;
  std::size_t count = 0;
  while (true) {
    const auto key_of = [&](std::size_t i) {
      return std::span<const std::int64_t>(keys.data() + starts[i], starts[i + 1] - starts[i]);
    };
    for (std::size_t i = 0; i < count_of_atoms; ++i) by_key[i] = i;
    std::sort(by_key.begin(), by_key.end(), [&](std::size_t i, std::size_t j) {
      const auto x = key_of(i);
      const auto y = key_of(j);
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
    std::size_t distinct = 0;
    for (std::size_t k = 0; k < count_of_atoms; ++k) {
      if (k == 0 || !std::ranges::equal(key_of(by_key[k - 1]), key_of(by_key[k]))) ++distinct;
      classes[atoms[by_key[k]]] = distinct - 1;
    }
    if (distinct == count) return;
    count = distinct;
    next_keys.clear();
    next_starts.clear();
    for (const std::size_t a : atoms) {
      around.clear();
      for (const auto& entry : model::adjacency_neighbors(topology.adjacency, a)) {
        around.emplace_back(classes[entry.neighbor.index()],
                            model::code(topology.bonds[entry.bond.index()].order));
      }
      std::sort(around.begin(), around.end());
      next_starts.push_back(next_keys.size());
      next_keys.push_back(static_cast<std::int64_t>(classes[a]));
      for (const auto& [c, order] : around) {
        next_keys.push_back(static_cast<std::int64_t>(c));
        next_keys.push_back(order);
      }
    }
    next_starts.push_back(next_keys.size());
    keys.swap(next_keys);
    starts.swap(next_starts);
  }
}

struct MirrorSearch {
  const model::TopologyBlock& topology;
  std::span<const ChiralTag> tags;
  std::vector<std::uint8_t>& inverted;
  std::vector<std::size_t>& classes;
  std::vector<std::size_t> order;
  std::vector<std::size_t>& parent;
  std::vector<std::size_t>& image;
  std::vector<std::uint8_t>& used;
  std::size_t steps = 0;

  std::span<const model::AdjacencyEntry> row(std::size_t a) const {
    return model::adjacency_neighbors(topology.adjacency, a);
  }

  // Every mapped neighbour of x has its image bonded to y by a bond of the
  // same order.
  bool bonds_agree(std::size_t x, std::size_t y) const {
    for (const auto& entry : row(x)) {
      const std::size_t z = image[entry.neighbor.index()];
      if (z == kUnmapped) continue;
      const auto order = topology.bonds[entry.bond.index()].order;
      const auto target = row(y);
      if (std::none_of(target.begin(), target.end(), [&](const model::AdjacencyEntry& other) {
            return other.neighbor.index() == z && topology.bonds[other.bond.index()].order == order;
          })) {
        return false;
      }
    }
    return true;
  }

  // A tetrahedral atom whose neighbours are all mapped keeps its sense under
  // the map, its image read with the group inverted.
  bool sense_kept(std::size_t w) const {
    if (image[w] == kUnmapped || !tetrahedral(tags[w])) return true;
    const std::size_t v = image[w];
    const auto from = row(w);
    const auto to = row(v);
    if (from.size() != to.size() || from.size() > 4) return true;
    std::array<std::size_t, 4> positions{};
    for (std::size_t i = 0; i < from.size(); ++i) {
      const std::size_t z = image[from[i].neighbor.index()];
      if (z == kUnmapped) return true;
      const auto at = std::find_if(to.begin(), to.end(), [&](const model::AdjacencyEntry& e) {
        return e.neighbor.index() == z;
      });
      positions[i] = static_cast<std::size_t>(at - to.begin());
    }
    bool odd = false;
    for (std::size_t i = 0; i < from.size(); ++i) {
      for (std::size_t j = i + 1; j < from.size(); ++j) odd ^= positions[i] > positions[j];
    }
    const bool sense_w = tags[w] == ChiralTag::TetrahedralCcw;
    const bool sense_v = (tags[v] == ChiralTag::TetrahedralCcw) != (inverted[v] != 0);
    return sense_v == (sense_w != odd);
  }

  bool senses_kept_around(std::size_t x) const {
    if (!sense_kept(x)) return false;
    for (const auto& entry : row(x)) {
      if (!sense_kept(entry.neighbor.index())) return false;
    }
    return true;
  }

  bool try_image(std::size_t k, std::size_t x, std::size_t y) {
    if (used[y] != 0 || classes[y] != classes[x] || !bonds_agree(x, y)) return false;
    image[x] = y;
    used[y] = 1;
    if (senses_kept_around(x) && extend(k + 1)) return true;
    image[x] = kUnmapped;
    used[y] = 0;
    return false;
  }

  // Maps order[k..]; true when a complete map is found or the budget runs out.
  bool extend(std::size_t k) {
    if (++steps > kStepBudget || k == order.size()) return true;
    const std::size_t x = order[k];
    if (k == 0) {
      for (const std::size_t y : order) {
        if (try_image(k, x, y)) return true;
      }
      return false;
    }
    for (const auto& entry : row(image[parent[x]])) {
      if (try_image(k, x, entry.neighbor.index())) return true;
    }
    return false;
  }
};

}  // namespace

bool ring_stereo_group_is_invertible(const model::TopologyBlock& topology,
                                     const core::ValenceRows& valences,
                                     std::span<const ChiralTag> tags,
                                     std::span<const std::uint64_t> group, MirrorRows* rows) {
  const std::size_t atom_count = topology.atoms.size();
  if (group.empty() || tags.size() != atom_count) return true;
  for (const std::uint64_t a : group) {
    if (a >= atom_count) return true;
  }
  MirrorRows own;
  MirrorRows& kept = rows != nullptr ? *rows : own;
  if (kept.parent.size() != atom_count) {
    kept.parent.assign(atom_count, kUnmapped);
    kept.classes.assign(atom_count, kUnmapped);
    kept.image.assign(atom_count, kUnmapped);
    kept.used.assign(atom_count, 0);
    kept.inverted.assign(atom_count, 0);
  }
  std::vector<std::size_t> order = component_order(topology, group.front(), kept.parent);
  // Every entry the search wrote is unset again when it ends: those of the
  // component's atoms and of the group.
  struct Unset {
    MirrorRows& rows;
    const std::vector<std::size_t>& order;
    std::span<const std::uint64_t> group;
    ~Unset() {
      for (const std::size_t a : order) {
        rows.parent[a] = rows.classes[a] = rows.image[a] = kUnmapped;
        rows.used[a] = 0;
      }
      for (const std::uint64_t a : group) rows.inverted[a] = 0;
    }
  } const unset{kept, order, group};
  symmetry_classes(topology, valences, tags, order, kept.classes);
  MirrorSearch search{topology, tags,   kept.inverted, kept.classes, order,
                      kept.parent, kept.image, kept.used};
  for (const std::uint64_t a : group) search.inverted[a] = 1;
  return search.extend(0);
}

}  // namespace tarvex::smiles
