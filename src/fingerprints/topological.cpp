#include "fingerprints/topological.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>

#include "fingerprints/generator.hpp"

namespace tarvex::fingerprints {

namespace {

using TFE = TopologicalFingerprintError;

// Bit 0: complex bond query; bits 1 and 2: complex begin and end atom queries.
std::vector<std::uint8_t> complex_bond_flags(const PathGraph& graph) {
  std::vector<std::uint8_t> flags(graph_bond_count(graph), 0);
  if (const auto* const* topology = std::get_if<const model::TopologyBlock*>(&graph)) {
    for (std::size_t k = 0; k < flags.size(); ++k) {
      const model::Bond& bond = (*topology)->bonds[k];
      if (bond.query && bond_predicate_is_complex(bond.query->predicate)) flags[k] = 1;
    }
    return flags;
  }
  const model::QueryGraph& query = *std::get<const model::QueryGraph*>(graph);
  std::vector<char> complex_atom(query.atoms.size(), 0);
  for (std::size_t a = 0; a < query.atoms.size(); ++a) {
    const model::QueryAtom& atom = query.atoms[a];
    complex_atom[a] = atom.predicate_origin != model::PredicateOrigin::CarrierDerived &&
                      atom_predicate_is_complex_for_paths(atom.predicate, false);
  }
  for (std::size_t k = 0; k < flags.size(); ++k) {
    const model::QueryBond& bond = query.bonds[k];
    std::uint8_t f = 0;
    if (bond.predicate_origin != model::PredicateOrigin::CarrierDerived &&
        bond_predicate_is_complex(bond.predicate)) {
      f |= 1;
    }
    if (complex_atom[bond.bond.begin.value]) f |= 2;
    if (complex_atom[bond.bond.end.value]) f |= 4;
    flags[k] = f;
  }
  return flags;
}

// No bond joins an atom to itself and no two bonds join the same atoms.
bool graph_is_simple(const std::vector<std::array<std::uint32_t, 2>>& ends, std::uint64_t atom_count) {
  std::vector<std::uint64_t> pairs;
  pairs.reserve(ends.size());
  for (const auto& [a, b] : ends) {
    if (a == b || a >= atom_count || b >= atom_count) return false;
    pairs.push_back((static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b));
  }
  std::sort(pairs.begin(), pairs.end());
  return std::adjacent_find(pairs.begin(), pairs.end()) == pairs.end();
}

// Every connected set of min to max usable bonds of a graph of at most
// 64 * W bonds, found as `for_each_connected_bond_set` finds them (each grown
// once from its lowest bond by the ESU scheme) with the extension and the
// bonds the set covers held as bit masks, and with the set degree of every
// atom and the set's atom count kept up to date as bonds join and leave.
// `visit(members, degrees, atom_count)` sees each set; sets hold at most 64
// bonds (max <= 64).
template <std::size_t W>
class MaskedBondSets {
 public:
  using Mask = std::array<std::uint64_t, W>;

  MaskedBondSets(const std::vector<std::array<std::uint32_t, 2>>& ends, std::vector<char> usable,
                 std::uint64_t atom_count, std::uint32_t min, std::uint32_t max)
      : ends_(ends), usable_(std::move(usable)), neighbours_(ends.size(), Mask{}), degree_(atom_count, 0), min_(min),
        max_(max) {
    std::vector<std::vector<std::uint32_t>> at_atom(atom_count);
    for (std::uint32_t k = 0; k < ends.size(); ++k) {
      if (!usable_[k]) continue;
      at_atom[ends[k][0]].push_back(k);
      at_atom[ends[k][1]].push_back(k);
    }
    for (const std::vector<std::uint32_t>& bonds : at_atom) {
      for (std::uint32_t k : bonds) {
        for (std::uint32_t other : bonds) {
          if (other != k) neighbours_[k][other >> 6] |= std::uint64_t{1} << (other & 63);
        }
      }
    }
  }

  template <class Visit>
  std::optional<TopologicalFingerprintError> run(Visit& visit) {
    for (std::uint32_t root = 0; root < ends_.size(); ++root) {
      if (!usable_[root]) continue;
      for (std::size_t i = 0; i < W; ++i) {
        const std::size_t first = root >> 6;
        above_[i] = i < first ? 0 : i > first ? ~std::uint64_t{0} : ~std::uint64_t{0} << (root & 63) << 1;
      }
      push(root);
      if (min_ <= 1) {
        if (auto failed = visit(members(), degree_, atoms_)) return failed;
      }
      if (max_ > 1) {
        Mask ext;
        Mask covered = neighbours_[root];
        covered[root >> 6] |= std::uint64_t{1} << (root & 63);
        for (std::size_t i = 0; i < W; ++i) ext[i] = neighbours_[root][i] & above_[i];
        if (auto failed = extend(ext, covered, visit)) return failed;
      }
      pop(root);
    }
    return std::nullopt;
  }

 private:
  template <class Visit>
  std::optional<TopologicalFingerprintError> extend(Mask ext, const Mask& covered, Visit& visit) {
    for (std::size_t word = 0; word < W; ++word) {
      while (ext[word] != 0) {
        const auto w = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(ext[word])));
        ext[word] &= ext[word] - 1;
        push(w);
        if (size_ >= min_) {
          if (auto failed = visit(members(), degree_, atoms_)) return failed;
        }
        if (size_ < max_) {
          // What remains of the extension, plus the neighbours of w above the
          // root that no member covers yet.
          Mask next;
          Mask next_covered;
          const Mask& around = neighbours_[w];
          for (std::size_t i = 0; i < W; ++i) {
            next[i] = ext[i] | (around[i] & ~covered[i] & above_[i]);
            next_covered[i] = covered[i] | around[i];
          }
          if (auto failed = extend(next, next_covered, visit)) return failed;
        }
        pop(w);
      }
    }
    return std::nullopt;
  }

  std::span<const std::uint64_t> members() const { return {members_.data(), size_}; }
  void push(std::uint32_t bond) {
    members_[size_++] = bond;
    atoms_ += degree_[ends_[bond][0]]++ == 0;
    atoms_ += degree_[ends_[bond][1]]++ == 0;
  }
  void pop(std::uint32_t bond) {
    --size_;
    atoms_ -= --degree_[ends_[bond][0]] == 0;
    atoms_ -= --degree_[ends_[bond][1]] == 0;
  }

  const std::vector<std::array<std::uint32_t, 2>>& ends_;
  std::vector<char> usable_;
  std::vector<Mask> neighbours_;
  std::vector<std::uint32_t> degree_;
  std::array<std::uint64_t, 64> members_{};
  std::size_t size_ = 0;
  std::uint32_t atoms_ = 0;
  Mask above_{};
  std::uint32_t min_;
  std::uint32_t max_;
};

}  // namespace

std::expected<Fingerprint, FingerprintValueError> fold_fingerprint_in_half(const Fingerprint& fp) {
  if (fp.n_bits <= 2) return std::unexpected(FingerprintValueError::InvalidFoldFactor{2, fp.n_bits});
  const std::uint32_t m = fp.n_bits / 2;
  Fingerprint out = zero_fingerprint(m);
  for (std::uint32_t bit : fingerprint_on_bits(fp)) set_bit_unchecked(out, bit % m);
  return out;
}

std::expected<TopologicalFingerprintResult, TopologicalFingerprintError> topological_path_fingerprint(
    const PathGraph& graph, const TopologicalFingerprintParams& params, bool atom_bits,
    bool bit_info) {
  if (params.min_path == 0) return std::unexpected(TFE::InvalidArguments{"minPath==0"});
  if (params.max_path < params.min_path) return std::unexpected(TFE::InvalidArguments{"maxPath<minPath"});
  if (params.fp_size == 0) return std::unexpected(TFE::InvalidArguments{"fpSize==0"});
  if (params.num_bits_per_feature == 0) return std::unexpected(TFE::InvalidArguments{"nBitsPerHash==0"});
  if (!std::isfinite(params.target_density) || (params.target_density < 0.0)) {
    return std::unexpected(TFE::InvalidArguments{"tgtDensity must be finite and non-negative"});
  }
  const std::uint64_t n = graph_atom_count(graph);
  const std::uint64_t bond_count = graph_bond_count(graph);
  std::vector<std::uint32_t> invariants(n);
  if (params.atom_invariants) {
    if (params.atom_invariants->size() < n) {
      return std::unexpected(TFE::InvalidArguments{"bad atomInvariants size"});
    }
    std::copy_n(params.atom_invariants->begin(), n, invariants.begin());
  } else {
    for (std::uint64_t a = 0; a < n; ++a) {
      invariants[a] = static_cast<std::uint8_t>((graph_atomic_number(graph, a) << 1) |
                                                (graph_atom_aromatic(graph, a) ? 1 : 0));
    }
  }
  std::optional<std::vector<std::uint8_t>> ignore;
  if (params.ignore_atoms) {
    ignore.emplace(n, 0);
    for (std::uint32_t a : *params.ignore_atoms) {
      if (a >= n) return std::unexpected(TFE::InvalidArguments{"ignoreAtoms atom out of range"});
      (*ignore)[a] = 1;
    }
  }
  const std::vector<std::uint8_t> complex = complex_bond_flags(graph);
  // Branched bond sets over the whole graph are enumerated in place, without
  // building the path lists; rooted and linear enumerations build them.
  const bool fast = params.branched_paths && !params.from_atoms;
  std::expected<PathMap, PathFingerprintError> paths = PathMap{};
  if (!fast) {
    paths = enumerate_fingerprint_paths(graph, params.min_path, params.max_path, params.use_hs,
                                        params.branched_paths, params.from_atoms, ignore);
  }
  if (!paths) return std::unexpected(TFE::Paths{std::move(paths.error())});

  TopologicalFingerprintResult result;
  Fingerprint fp = zero_fingerprint(params.fp_size);
  if (atom_bits) result.atom_bits.emplace(n);
  if (bit_info) result.bit_info.emplace();
  std::optional<FeatureRng> rng;
  if (params.num_bits_per_feature != 1) rng.emplace();
  // Bond ends and hashed bond values, read once.
  std::vector<std::array<std::uint32_t, 2>> ends(bond_count);
  std::vector<std::uint32_t> bond_values(bond_count, 1);
  for (std::uint64_t k = 0; k < bond_count; ++k) {
    const model::Bond& bond = graph_bond(graph, k);
    ends[k] = {static_cast<std::uint32_t>(bond.begin.value), static_cast<std::uint32_t>(bond.end.value)};
    if (params.use_bond_order) bond_values[k] = bond.is_aromatic ? 12u : static_cast<std::uint8_t>(bond.order);
  }
  std::vector<std::uint32_t> path_atoms;
  std::vector<std::uint32_t> degrees;
  std::vector<std::uint32_t> neighbour_counts;
  std::vector<std::uint32_t> hashes;
  std::uint64_t settings = 0;
  // One kept path: its hash and the bits it sets.
  const auto process = [&](std::span<const std::uint64_t> path) -> std::optional<TFE> {
      path_atoms.clear();
      degrees.clear();
      bool dropped = false;
      const auto slot_of = [&](std::uint32_t atom) -> std::size_t {
        for (std::size_t i = 0; i < path_atoms.size(); ++i) {
          if (path_atoms[i] == atom) return i;
        }
        path_atoms.push_back(atom);
        degrees.push_back(0);
        return path_atoms.size() - 1;
      };
      // Per bond, the slots of its two atoms.
      std::array<std::array<std::size_t, 2>, 64> slots;  // filled before read
      if (path.size() > slots.size()) return TFE::InvalidArguments{"path too long"};
      for (std::size_t i = 0; i < path.size(); ++i) {
        const std::uint64_t k = path[i];
        if (k >= bond_count) return TFE::InvalidArguments{"bond not in cache"};
        slots[i][0] = slot_of(ends[k][0]);
        ++degrees[slots[i][0]];
        slots[i][1] = slot_of(ends[k][1]);
        ++degrees[slots[i][1]];
        if (complex[k] != 0) {
          dropped = true;
          break;
        }
      }
      if (dropped) return std::nullopt;
      neighbour_counts.assign(path.size(), 0);
      for (std::size_t i = 0; i < path.size(); ++i) {
        for (std::size_t j = i + 1; j < path.size(); ++j) {
          if (slots[i][0] == slots[j][0] || slots[i][0] == slots[j][1] || slots[i][1] == slots[j][0] ||
              slots[i][1] == slots[j][1]) {
            ++neighbour_counts[i];
            ++neighbour_counts[j];
          }
        }
      }
      hashes.clear();
      for (std::size_t i = 0; i < path.size(); ++i) {
        std::size_t first = slots[i][0];
        std::size_t second = slots[i][1];
        const std::uint32_t inv1 = invariants[path_atoms[first]];
        const std::uint32_t inv2 = invariants[path_atoms[second]];
        if (inv2 > inv1 || (inv2 == inv1 && degrees[second] > degrees[first])) std::swap(first, second);
        std::uint32_t h = neighbour_counts[i];
        h = hash_combine(h, bond_values[path[i]]);
        h = hash_combine(h, invariants[path_atoms[first]]);
        h = hash_combine(h, degrees[first]);
        h = hash_combine(h, invariants[path_atoms[second]]);
        h = hash_combine(h, degrees[second]);
        hashes.push_back(h);
      }
      std::uint32_t path_hash = hashes.front();
      if (path.size() > 1) {
        std::sort(hashes.begin(), hashes.end());
        hashes.push_back(static_cast<std::uint32_t>(path_atoms.size()));
        path_hash = 0;
        for (std::uint32_t h : hashes) path_hash = hash_combine(path_hash, h);
      }
      auto set_one = [&](std::uint32_t bit) {
        ++settings;
        set_bit_unchecked(fp, bit);
        if (result.bit_info) {
          auto& entry = (*result.bit_info)[bit];
          std::vector<std::int32_t> bonds;
          bonds.reserve(path.size());
          for (std::uint64_t k : path) bonds.push_back(static_cast<std::int32_t>(k));
          entry.push_back(std::move(bonds));
        }
        if (result.atom_bits) {
          std::vector<std::uint32_t> sorted = path_atoms;
          std::sort(sorted.begin(), sorted.end());
          for (std::uint32_t atom : sorted) {
            auto& row = (*result.atom_bits)[atom];
            if (std::find(row.begin(), row.end(), bit) == row.end()) row.push_back(bit);
          }
        }
      };
      set_one(path_hash % params.fp_size);
      if (params.num_bits_per_feature > 1) {
        rng->seed(path_hash);
        for (std::uint32_t k = 1; k < params.num_bits_per_feature; ++k) {
          set_one((rng->next() >> 1) % params.fp_size);
        }
      }
      if (settings > 0x7fffffffu) {
        return TFE::Value{FingerprintValueError::UndefinedArithmetic{
            "the count increment of a path fingerprint bit"}};
      }
      return std::nullopt;
  };
  // Without per-bit outputs the hash of a bond set reads the degrees of its
  // atoms from one counter per atom instead of building the set's atom list:
  // in a graph without loops or repeated bonds a bond's neighbours in the set
  // are the other set bonds at its two ends, and the hash does not depend on
  // the order of the atoms. Equal to `process` bit for bit.
  const bool counters = !atom_bits && !bit_info && graph_is_simple(ends, n);
  std::vector<std::uint32_t> set_degree(counters ? n : 0, 0);
  // A bond's hash in a set depends only on the set degrees of its ends:
  // tabled for degrees up to 4.
  const auto bond_hash = [&](std::uint64_t k, std::uint32_t d1, std::uint32_t d2) {
    std::uint32_t inv1 = invariants[ends[k][0]];
    std::uint32_t inv2 = invariants[ends[k][1]];
    std::uint32_t deg1 = d1;
    std::uint32_t deg2 = d2;
    if (inv2 > inv1 || (inv2 == inv1 && d2 > d1)) {
      std::swap(inv1, inv2);
      std::swap(deg1, deg2);
    }
    std::uint32_t h = d1 + d2 - 2;
    h = hash_combine(h, bond_values[k]);
    h = hash_combine(h, inv1);
    h = hash_combine(h, deg1);
    h = hash_combine(h, inv2);
    h = hash_combine(h, deg2);
    return h;
  };
  constexpr std::uint32_t kTabledDegree = 4;
  constexpr std::uint64_t kTableRow = kTabledDegree * kTabledDegree;
  std::vector<std::uint32_t> bond_hash_table(counters ? bond_count * kTableRow : 0);
  for (std::uint64_t k = 0; k < bond_count && counters; ++k) {
    for (std::uint32_t d1 = 1; d1 <= kTabledDegree; ++d1) {
      for (std::uint32_t d2 = 1; d2 <= kTabledDegree; ++d2) {
        bond_hash_table[k * kTableRow + (d1 - 1) * kTabledDegree + (d2 - 1)] = bond_hash(k, d1, d2);
      }
    }
  }
  // The hash of a set of at most 64 bonds from the set degrees of its atoms
  // and its atom count.
  const auto counted_bond_hash = [&](std::uint64_t k, const std::vector<std::uint32_t>& degree) {
    const std::uint32_t d1 = degree[ends[k][0]];
    const std::uint32_t d2 = degree[ends[k][1]];
    return d1 <= kTabledDegree && d2 <= kTabledDegree
               ? bond_hash_table[k * kTableRow + (d1 - 1) * kTabledDegree + (d2 - 1)]
               : bond_hash(k, d1, d2);
  };
  const auto counted_hash = [&](std::span<const std::uint64_t> path, const std::vector<std::uint32_t>& degree,
                                std::uint32_t atom_count) {
    if (path.size() == 1) return counted_bond_hash(path[0], degree);
    std::array<std::uint32_t, 65> bond_hashes;  // the first count+1 are written before read
    std::size_t count = path.size();
    if (count <= 8) {
      // Sorted by a fixed network of compare-exchanges, free of branches the
      // data could mispredict; the padding sorts behind the hashes.
      std::array<std::uint32_t, 8> lanes;
      lanes.fill(~std::uint32_t{0});
      for (std::size_t i = 0; i < count; ++i) lanes[i] = counted_bond_hash(path[i], degree);
      static constexpr std::array<std::array<std::uint8_t, 2>, 19> kNetwork{{
          {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {2, 3},
          {4, 5}, {6, 7}, {2, 4}, {3, 5}, {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}}};
      for (const auto& [i, j] : kNetwork) {
        const std::uint32_t low = std::min(lanes[i], lanes[j]);
        lanes[j] = std::max(lanes[i], lanes[j]);
        lanes[i] = low;
      }
      std::copy_n(lanes.begin(), count, bond_hashes.begin());
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t h = counted_bond_hash(path[i], degree);
        // Insertion into the sorted prefix.
        std::size_t at = i;
        while (at > 0 && bond_hashes[at - 1] > h) {
          bond_hashes[at] = bond_hashes[at - 1];
          --at;
        }
        bond_hashes[at] = h;
      }
    }
    bond_hashes[count++] = atom_count;
    std::uint32_t path_hash = 0;
    for (std::size_t i = 0; i < count; ++i) path_hash = hash_combine(path_hash, bond_hashes[i]);
    return path_hash;
  };
  constexpr std::uint64_t kSeen = std::uint64_t{1} << 32;
  std::array<std::uint64_t, 1024> seen_hashes{};
  // The bits of one kept set.
  const auto emit = [&](std::uint32_t path_hash) -> std::optional<TFE> {
    settings += params.num_bits_per_feature;
    if (settings > 0x7fffffffu) {
      return TFE::Value{FingerprintValueError::UndefinedArithmetic{
          "the count increment of a path fingerprint bit"}};
    }
    // Many sets of a molecule share a hash: their bits are set already.
    std::uint64_t& slot = seen_hashes[path_hash % seen_hashes.size()];
    if (slot == (std::uint64_t{path_hash} | kSeen)) return std::nullopt;
    slot = std::uint64_t{path_hash} | kSeen;
    set_bit_unchecked(fp, path_hash % params.fp_size);
    if (params.num_bits_per_feature > 1) {
      rng->seed(path_hash);
      for (std::uint32_t k = 1; k < params.num_bits_per_feature; ++k) {
        set_bit_unchecked(fp, (rng->next() >> 1) % params.fp_size);
      }
    }
    return std::nullopt;
  };
  const auto process_counted = [&](std::span<const std::uint64_t> path) -> std::optional<TFE> {
    if (path.size() > 64) return TFE::InvalidArguments{"path too long"};
    for (std::uint64_t k : path) {
      if (k >= bond_count) return TFE::InvalidArguments{"bond not in cache"};
      if (complex[k] != 0) return std::nullopt;
    }
    std::uint32_t atom_count = 0;
    for (std::uint64_t k : path) {
      atom_count += set_degree[ends[k][0]]++ == 0;
      atom_count += set_degree[ends[k][1]]++ == 0;
    }
    const std::uint32_t path_hash = counted_hash(path, set_degree, atom_count);
    for (std::uint64_t k : path) {
      set_degree[ends[k][0]] = 0;
      set_degree[ends[k][1]] = 0;
    }
    return emit(path_hash);
  };
  const auto visit_masked = [&](std::span<const std::uint64_t> path, const std::vector<std::uint32_t>& degree,
                                std::uint32_t atom_count) -> std::optional<TFE> {
    return emit(counted_hash(path, degree, atom_count));
  };
  // Sets of complex bonds are dropped whole, so the kept sets are the
  // connected sets of the other bonds.
  const auto usable_bonds = [&] {
    std::vector<char> usable(bond_count, 1);
    for (std::uint64_t k = 0; k < bond_count; ++k) {
      if (complex[k] != 0) usable[k] = 0;
      for (std::uint32_t a : ends[k]) {
        if (!params.use_hs && graph_atomic_number(graph, a) == 1) usable[k] = 0;
        if (ignore && (*ignore)[a] == 1) usable[k] = 0;
      }
    }
    return usable;
  };
  std::optional<TFE> failed;
  if (fast && counters && params.max_path <= 64 && bond_count <= 64) {
    failed = MaskedBondSets<1>(ends, usable_bonds(), n, params.min_path, params.max_path).run(visit_masked);
  } else if (fast && counters && params.max_path <= 64 && bond_count <= 128) {
    failed = MaskedBondSets<2>(ends, usable_bonds(), n, params.min_path, params.max_path).run(visit_masked);
  } else if (fast && counters && params.max_path <= 64 && bond_count <= 256) {
    failed = MaskedBondSets<4>(ends, usable_bonds(), n, params.min_path, params.max_path).run(visit_masked);
  } else if (fast && counters) {
    failed = for_each_connected_bond_set(graph, params.min_path, params.max_path, params.use_hs, ignore,
                                         process_counted);
  } else if (fast) {
    failed = for_each_connected_bond_set(graph, params.min_path, params.max_path, params.use_hs, ignore, process);
  } else {
    for (const auto& [length, list] : *paths) {
      for (const std::vector<std::uint64_t>& path : list) {
        if ((failed = process(path))) break;
      }
      if (failed) break;
    }
  }
  if (failed) return std::unexpected(std::move(*failed));
  if (params.target_density > 0.0) {
    while (static_cast<double>(fp.on_count) / fp.n_bits < params.target_density) {
      if (static_cast<std::uint64_t>(fp.n_bits) < 2ull * params.min_size) break;
      auto folded = fold_fingerprint_in_half(fp);
      if (!folded) return std::unexpected(TFE::Value{std::move(folded.error())});
      fp = std::move(*folded);
    }
  }
  result.fingerprint = std::move(fp);
  return result;
}

}  // namespace tarvex::fingerprints
