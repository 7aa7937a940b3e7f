#include "fingerprints/topological.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>

#include "base/thread_rows.hpp"
#include "fingerprints/bond_set_hashes.hpp"
#include "fingerprints/generator.hpp"

namespace tarvex::fingerprints {

namespace {

using TFE = TopologicalFingerprintError;

// Bit 0: complex bond query; bits 1 and 2: complex begin and end atom queries.
void complex_bond_flags(const PathGraph& graph, std::vector<std::uint8_t>& flags) {
  flags.assign(graph_bond_count(graph), 0);
  if (const auto* const* topology = std::get_if<const model::TopologyBlock*>(&graph)) {
    for (std::size_t k = 0; k < flags.size(); ++k) {
      const model::Bond& bond = (*topology)->bonds[k];
      if (bond.query && bond_predicate_is_complex(bond.query->predicate)) flags[k] = 1;
    }
    return;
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
}

// The rows of a call, kept with the thread between calls.
struct PathScratch {
  std::vector<std::uint32_t> invariants;
  std::vector<std::uint8_t> complex;
  std::vector<std::array<std::uint32_t, 2>> ends;
  std::vector<std::uint32_t> bond_values;
  std::vector<char> usable;
  std::vector<std::uint64_t> atom_pairs;
  BondSetHashes sets;
  std::vector<std::uint32_t> second_bits;

  void release_large_rows() {
    release_if_large(invariants);
    release_if_large(complex);
    release_if_large(ends);
    release_if_large(bond_values);
    release_if_large(usable);
    release_if_large(atom_pairs);
    release_if_large(sets.hashes);
    release_if_large(second_bits);
  }
};

// No bond joins an atom to itself and no two bonds join the same atoms.
bool graph_is_simple(std::span<const std::array<std::uint32_t, 2>> ends, std::uint64_t atom_count,
                     std::vector<std::uint64_t>& pairs) {
  pairs.clear();
  for (const auto& [a, b] : ends) {
    if (a == b || a >= atom_count || b >= atom_count) return false;
    pairs.push_back((static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b));
  }
  std::sort(pairs.begin(), pairs.end());
  return std::adjacent_find(pairs.begin(), pairs.end()) == pairs.end();
}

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
  // Every path sets one bit per hash, so the bits per path drive the work as
  // they do in the environment-based generators, under the same limit.
  static_assert(kMaxBitsPerFeature == 1024, "the text names the limit");
  if (params.num_bits_per_feature > kMaxBitsPerFeature) {
    return std::unexpected(TFE::InvalidArguments{"nBitsPerHash>1024"});
  }
  if (!std::isfinite(params.target_density) || (params.target_density < 0.0)) {
    return std::unexpected(TFE::InvalidArguments{"tgtDensity must be finite and non-negative"});
  }
  const std::uint64_t n = graph_atom_count(graph);
  const std::uint64_t bond_count = graph_bond_count(graph);
  const ThreadRows<PathScratch> rows;
  PathScratch& scratch = *rows;
  std::vector<std::uint32_t>& invariants = scratch.invariants;
  invariants.resize(n);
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
  std::vector<std::uint8_t>& complex = scratch.complex;
  complex_bond_flags(graph, complex);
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
  std::vector<std::array<std::uint32_t, 2>>& ends = scratch.ends;
  ends.resize(bond_count);
  std::vector<std::uint32_t>& bond_values = scratch.bond_values;
  bond_values.assign(bond_count, 1);
  for (std::uint64_t k = 0; k < bond_count; ++k) {
    const model::Bond& bond = graph_bond(graph, k);
    ends[k] = {static_cast<std::uint32_t>(bond.begin.value), static_cast<std::uint32_t>(bond.end.value)};
    if (params.use_bond_order) bond_values[k] = bond.is_aromatic ? 12u : static_cast<std::uint8_t>(bond.order);
  }
  // A bit counter would pass 2^31 - 1.
  const auto count_overflow = [] {
    return TFE::Value{FingerprintValueError::UndefinedArithmetic{"the count increment of a path fingerprint bit"}};
  };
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
      if (settings > 0x7fffffffu) return count_overflow();
      return std::nullopt;
  };
  // Without per-bit outputs the hash of a bond set reads the degrees of its
  // atoms from one counter per atom instead of building the set's atom list:
  // in a graph without loops or repeated bonds a bond's neighbours in the set
  // are the other set bonds at its two ends, and the hash does not depend on
  // the order of the atoms. Equal to `process` bit for bit.
  const bool counters = !atom_bits && !bit_info && graph_is_simple(ends, n, scratch.atom_pairs);
  // Sets of complex bonds are dropped whole, so the kept sets are the
  // connected sets of the other bonds.
  std::vector<char>& usable = scratch.usable;
  usable.assign(counters ? bond_count : 0, 1);
  for (std::uint64_t k = 0; k < usable.size(); ++k) {
    if (complex[k] != 0) usable[k] = 0;
    for (std::uint32_t a : ends[k]) {
      if (!params.use_hs && graph_atomic_number(graph, a) == 1) usable[k] = 0;
      if (ignore && (*ignore)[a] == 1) usable[k] = 0;
    }
  }
  const BondSetGraph set_graph{ends, usable, bond_values, invariants};
  // Per atom its set degree, and recent hashes, for the enumeration that
  // lists each set; sized when it runs.
  std::vector<std::uint32_t> set_degree;
  std::vector<std::uint64_t> seen_hashes;
  // The hash of a set from the set degrees of its atoms and its atom count.
  const auto counted_hash = [&](std::span<const std::uint64_t> path, std::uint32_t atom_count) {
    const auto bond_hash = [&](std::uint64_t k) {
      return bond_hash_in_set(set_graph, k, set_degree[ends[k][0]], set_degree[ends[k][1]]);
    };
    if (path.size() == 1) return bond_hash(path[0]);
    std::array<std::uint32_t, 64> bond_hashes;  // the first path.size() are written before read
    for (std::size_t i = 0; i < path.size(); ++i) bond_hashes[i] = bond_hash(path[i]);
    std::sort(bond_hashes.begin(), bond_hashes.begin() + static_cast<std::ptrdiff_t>(path.size()));
    std::uint32_t path_hash = 0;
    for (std::size_t i = 0; i < path.size(); ++i) path_hash = hash_combine(path_hash, bond_hashes[i]);
    return hash_combine(path_hash, atom_count);
  };
  // The bits of one hash; the second from the seed directly. A width that
  // is a power of two reduces by a mask rather than a division.
  const std::uint32_t mask = std::has_single_bit(params.fp_size) ? params.fp_size - 1 : 0;
  const auto reduce = [&](std::uint32_t h) { return mask != 0 ? h & mask : h % params.fp_size; };
  // The set bits are counted once at the end.
  const auto set_bit = [&](std::uint32_t bit) { fp.words[bit >> 6] |= std::uint64_t{1} << (bit & 63); };
  const auto set_bits = [&](std::uint32_t path_hash) {
    set_bit(reduce(path_hash));
    if (params.num_bits_per_feature == 2) {
      set_bit(reduce(FeatureRng::first_output(path_hash) >> 1));
    } else if (params.num_bits_per_feature > 2) {
      rng->seed(path_hash);
      for (std::uint32_t k = 1; k < params.num_bits_per_feature; ++k) set_bit(reduce(rng->next() >> 1));
    }
  };
  constexpr std::uint64_t kSeen = std::uint64_t{1} << 32;
  const auto process_counted = [&](std::span<const std::uint64_t> path) -> std::optional<TFE> {
    if (path.size() > 64) return TFE::InvalidArguments{"path too long"};
    for (std::uint64_t k : path) {
      if (k >= bond_count) return TFE::InvalidArguments{"bond not in cache"};
      if (complex[k] != 0) return std::nullopt;
    }
    settings += params.num_bits_per_feature;
    if (settings > 0x7fffffffu) return count_overflow();
    std::uint32_t atom_count = 0;
    for (std::uint64_t k : path) {
      atom_count += set_degree[ends[k][0]]++ == 0;
      atom_count += set_degree[ends[k][1]]++ == 0;
    }
    const std::uint32_t path_hash = counted_hash(path, atom_count);
    for (std::uint64_t k : path) {
      set_degree[ends[k][0]] = 0;
      set_degree[ends[k][1]] = 0;
    }
    // Many sets of a molecule share a hash: their bits are set already.
    std::uint64_t& slot = seen_hashes[path_hash % seen_hashes.size()];
    if (slot != (std::uint64_t{path_hash} | kSeen)) {
      slot = std::uint64_t{path_hash} | kSeen;
      set_bits(path_hash);
    }
    return std::nullopt;
  };
  std::optional<TFE> failed;
  // The most sets whose bit settings the counter holds.
  const std::uint64_t most_sets = 0x7fffffffu / params.num_bits_per_feature;
  if (fast && counters &&
      hash_connected_bond_sets(set_graph, params.min_path, params.max_path, most_sets + 1, scratch.sets)) {
    if (scratch.sets.set_count > most_sets) return std::unexpected(count_overflow());
    const std::span<const std::uint32_t> hashes = scratch.sets.list();
    if (params.num_bits_per_feature == 2) {
      // The second bits of the whole list first, in a loop that runs in
      // vector lanes.
      std::vector<std::uint32_t>& seconds = scratch.second_bits;
      seconds.resize(hashes.size());
      for (std::size_t i = 0; i < hashes.size(); ++i) seconds[i] = FeatureRng::first_output(hashes[i]) >> 1;
      for (std::size_t i = 0; i < hashes.size(); ++i) {
        set_bit(reduce(hashes[i]));
        set_bit(reduce(seconds[i]));
      }
    } else {
      for (std::uint32_t path_hash : hashes) set_bits(path_hash);
    }
  } else if (fast && counters) {
    set_degree.assign(n, 0);
    seen_hashes.assign(1024, 0);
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
  fp.on_count = 0;
  for (std::uint64_t word : fp.words) fp.on_count += static_cast<std::uint32_t>(std::popcount(word));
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
