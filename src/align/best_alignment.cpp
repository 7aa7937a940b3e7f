// The best alignment and RMSD over every symmetric atom map, with a rigid
// fit, without one, and between every pair of conformers of one molecule.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "align/align.hpp"
#include "align/map_fit.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::align {

namespace {

std::expected<void, AlignmentError> check_thread_count(std::int32_t num_threads) {
  if (num_threads >= 1) return {};
  if (num_threads == std::numeric_limits<std::int32_t>::min()) {
    return std::unexpected(
        AlignmentError(AlignmentError::ThreadSelection{errors::ThreadCountError::UndefinedSignedNegation{}}));
  }
  return std::unexpected(AlignmentError(
      AlignmentError::ThreadSelection{errors::ThreadCountError::AutomaticObservationUnavailable{"linux"}}));
}

// Runs `work(k)` for k = 0 .. count-1 on `threads` workers, worker w taking
// k = w, w + threads, ...; false when a worker ended abnormally or could not
// be started. Workers beyond the count would have nothing to do, so at most
// `count` start: the work each one gets is the same, and a caller's
// two-billion-thread request costs nothing.
template <class Work>
bool run_strided(std::size_t count, std::int32_t threads, const Work& work) {
  const std::size_t started = std::max<std::size_t>(1, std::min(count, static_cast<std::size_t>(threads)));
  const std::size_t stride = static_cast<std::size_t>(threads);
  std::vector<std::uint8_t> failed(started, 0);
  bool all_started = true;
  {
    std::vector<std::jthread> workers;
    workers.reserve(started);
    for (std::size_t w = 0; w < started; ++w) {
      try {
        workers.emplace_back([&, w] {
          try {
            for (std::size_t k = w; k < count; k += stride) work(k);
          } catch (...) {
            failed[w] = 1;
          }
        });
      } catch (const std::system_error&) {
        all_started = false;
        break;
      }
    }
  }
  if (!all_started) return false;
  for (const std::uint8_t f : failed) {
    if (f != 0) return false;
  }
  return true;
}

struct Best {
  double msd = std::numeric_limits<double>::max();
  std::size_t map = 0;
  AlignmentTransform transform = core::identity_transform();
  bool found = false;
};

void consider(Best& best, const AtomMapFit& fit, std::size_t map) {
  if (fit.msd < best.msd) {
    best.msd = fit.msd;
    best.map = map;
    best.transform = fit.transform;
    best.found = true;
  }
}

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Whether every row lists distinct neighbours other than the atom itself
// and the rows hold each bond twice: a match between two such graphs of
// equal size is then an isomorphism.
bool simple_graph(const model::TopologyBlock& topology) {
  const model::Adjacency& adjacency = topology.adjacency;
  const std::size_t n = topology.atoms.size();
  if (adjacency.offsets.size() != n + 1 || adjacency.entries.size() != 2 * topology.bonds.size()) return false;
  // The row that last named each atom: a repeat within one row is seen in
  // one pass, however long the row.
  std::vector<std::size_t> named_by(n, n);
  for (std::size_t atom = 0; atom < n; ++atom) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor == atom || neighbor >= n || named_by[neighbor] == atom) return false;
      named_by[neighbor] = atom;
    }
  }
  return true;
}

// The same elements on the same rows (neighbours in the same order).
bool same_graph(const model::TopologyBlock& a, const model::TopologyBlock& b) {
  if (a.atoms.size() != b.atoms.size() || a.adjacency.offsets.size() != b.adjacency.offsets.size() ||
      a.adjacency.entries.size() != b.adjacency.entries.size()) {
    return false;
  }
  for (std::size_t atom = 0; atom < a.atoms.size(); ++atom) {
    if (a.atoms[atom].atomic_number != b.atoms[atom].atomic_number) return false;
  }
  for (std::size_t k = 0; k < a.adjacency.offsets.size(); ++k) {
    if (a.adjacency.offsets[k] != b.adjacency.offsets[k]) return false;
  }
  for (std::size_t k = 0; k < a.adjacency.entries.size(); ++k) {
    if (a.adjacency.entries[k].neighbor != b.adjacency.entries[k].neighbor) return false;
  }
  return true;
}

// One refinement round: each atom's class mixed with the sum of its
// neighbours' (a sum, so the order of the row does not count; the classes
// are mixed already, so equal sums of unequal classes are as rare as
// collisions).
void refine(const model::Adjacency& adjacency, const std::vector<std::uint64_t>& classes,
            std::vector<std::uint64_t>& next) {
  for (std::size_t atom = 0; atom < classes.size(); ++atom) {
    std::uint64_t around = 0;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, atom)) {
      around += classes[entry.neighbor.value];
    }
    next[atom] = mix(classes[atom] ^ (around * 0x5851f42d4c957f2dULL));
  }
}

std::size_t distinct_count(const std::vector<std::uint64_t>& classes, std::vector<std::uint64_t>& scratch) {
  scratch.assign(classes.begin(), classes.end());
  std::sort(scratch.begin(), scratch.end());
  return static_cast<std::size_t>(std::unique(scratch.begin(), scratch.end()) - scratch.begin());
}

// Symmetry classes of the atoms of both molecules, refined together, when a
// match of the probe in the reference must be an isomorphism of their
// graphs (as many atoms and bonds, no loops or repeated bonds). An
// isomorphism that keeps elements keeps every atom's element, degree and
// neighbourhood at each radius, so a probe atom can only pair with a
// reference atom of the same class: a candidate of another class is
// refused before its subtree is searched. Refusing only candidates that lead
// to no match, the search finds the same matches in the same order. Equal
// mixes of unequal neighbourhoods would merely refuse less.
struct SymmetryClasses {
  std::vector<std::uint64_t> probe;
  std::vector<std::uint64_t> reference;
};

std::optional<SymmetryClasses> symmetry_classes(const model::TopologyBlock& probe,
                                                const model::TopologyBlock& reference) {
  const std::size_t n = probe.atoms.size();
  if (n != reference.atoms.size() || probe.bonds.size() != reference.bonds.size() || !simple_graph(probe)) {
    return std::nullopt;
  }
  // Two copies of one molecule (the common case: conformers read apart)
  // have one set of classes.
  const bool same = &probe == &reference || same_graph(probe, reference);
  if (!same && !simple_graph(reference)) return std::nullopt;
  const auto initial = [](const model::TopologyBlock& topology) {
    std::vector<std::uint64_t> classes(topology.atoms.size());
    for (std::size_t atom = 0; atom < classes.size(); ++atom) {
      const std::uint64_t degree = topology.adjacency.offsets[atom + 1] - topology.adjacency.offsets[atom];
      classes[atom] = mix((std::uint64_t{topology.atoms[atom].atomic_number} << 32) | degree);
    }
    return classes;
  };
  SymmetryClasses out{initial(probe), same ? std::vector<std::uint64_t>{} : initial(reference)};
  std::vector<std::uint64_t> next(n);
  std::vector<std::uint64_t> scratch;
  std::size_t count = distinct_count(out.probe, scratch);
  // Rounds go on while they split classes, up to a radius that separates
  // what a drug's symmetry search needs told apart; a long chain would
  // otherwise take rounds in proportion to its length.
  constexpr std::size_t kMaxRounds = 24;
  for (std::size_t round = 0; round < std::min(n, kMaxRounds); ++round) {
    refine(probe.adjacency, out.probe, next);
    const std::size_t refined = distinct_count(next, scratch);
    if (refined == count) break;
    count = refined;
    out.probe.swap(next);
    if (!same) {
      refine(reference.adjacency, out.reference, next);
      out.reference.swap(next);
    }
  }
  if (same) out.reference = out.probe;
  return out;
}

}  // namespace

std::expected<std::vector<AlignmentAtomMap>, AlignmentError> enumerate_alignment_atom_maps(
    const AlignMolecule& probe, const AlignMolecule& reference,
    const std::optional<std::vector<AlignmentAtomMap>>& atom_maps, std::uint32_t max_matches,
    bool symmetrize, bool ignore_hydrogens) {
  if (atom_maps && !atom_maps->empty()) return *atom_maps;
  auto query = query_graph_from_molecule(*probe.topology);
  if (!query) return std::unexpected(std::move(query.error()));
  if (symmetrize) {
    auto loosened = symmetrize_terminal_groups(std::move(*query), probe);
    if (!loosened) return std::unexpected(std::move(loosened.error()));
    query = std::move(loosened);
  }
  const model::TopologyBlock& pt = *probe.topology;
  std::vector<std::uint8_t> kept(pt.atoms.size(), 1);
  if (ignore_hydrogens) {
    for (std::size_t i = 0; i < pt.atoms.size(); ++i) kept[i] = pt.atoms[i].atomic_number == 1 ? 0 : 1;
  }
  const auto kept_count = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 1));
  // Highly symmetric molecules have millions of matches: each is taken as a
  // compact map the moment the matcher finds it (the matcher keeps none),
  // and the search is called off at the limit.
  std::vector<AlignmentAtomMap> maps;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t limit = max_matches;
  auto collect = std::make_shared<const search::ExtraFinalCheck>(
      [&](const search::MatchTarget&, std::span<const std::uint64_t> target_atoms) {
        if (cancel->load(std::memory_order_relaxed)) return false;
        AlignmentAtomMap map;
        map.reserve(kept_count);
        for (std::uint64_t i = 0; i < target_atoms.size(); ++i) {
          if (kept[i] != 0) map.emplace_back(i, target_atoms[i]);
        }
        maps.push_back(std::move(map));
        if (limit != 0 && maps.size() >= limit) cancel->store(true, std::memory_order_relaxed);
        return false;
      });
  search::SubstructMatchParams params;
  params.max_matches = max_matches;
  params.uniquify = false;
  params.recursion_possible = true;
  params.max_recursive_matches = 1000;
  params.num_threads = 1;
  params.extra_final_check = collect;
  const std::optional<SymmetryClasses> classes = symmetry_classes(pt, *reference.topology);
  if (classes) {
    params.extra_atom_check = std::make_shared<const search::ExtraAtomCheck>(
        [&](const model::QueryGraph&, std::size_t query_atom, std::size_t, const search::MatchTarget&,
            std::size_t target_atom) { return classes->probe[query_atom] == classes->reference[target_atom]; });
  }
  params.cancel = cancel;
  const search::MatchTarget target =
      search::match_target_of(*reference.topology, reference.coordinates, reference.ring_info);
  auto found = search::find_substruct_matches(target, *query, params);
  if (!found && !cancel->load()) {
    return std::unexpected(AlignmentError(AlignmentError::Matching{std::move(found.error())}));
  }
  if (maps.empty()) return std::unexpected(AlignmentError(AlignmentError::NoSubstructureMatch{}));
  return maps;
}

namespace {

// The best fit over the maps without copying the winning map: the
// all-conformer matrix needs only its RMSD, for thousands of pairs.
std::expected<Best, AlignmentError> best_fit_over_maps(std::span<const CoordinateRow> probe,
                                                       std::span<const CoordinateRow> reference,
                                                       std::span<const AlignmentAtomMap> maps,
                                                       const std::optional<std::vector<double>>& weights,
                                                       bool reflect, std::uint32_t max_iterations,
                                                       std::int32_t num_threads, FitScratch& scratch) {
  if (maps.empty()) return std::unexpected(AlignmentError(AlignmentError::NoSubstructureMatch{}));
  // Every map is checked once here, so the fits below skip the checks.
  for (const AlignmentAtomMap& map : maps) {
    if (auto checked = check_alignment_map(probe.size(), reference.size(), map, weights, true); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  if (auto threads = check_thread_count(num_threads); !threads) return std::unexpected(std::move(threads.error()));
  Best best;
  if (num_threads == 1) {
    for (std::size_t k = 0; k < maps.size(); ++k) {
      auto fit = fit_checked_map(probe, reference, maps[k], weights, reflect, max_iterations, scratch);
      if (!fit) return std::unexpected(std::move(fit.error()));
      consider(best, *fit, k);
    }
  } else {
    // Each worker keeps its own best; merging worker by worker, worker 0
    // first, with strict improvement only, keeps the result that the
    // examination in that order meets first.
    // Only workers that get a map keep a slot (run_strided starts no more).
    const std::size_t workers = std::min(maps.size(), static_cast<std::size_t>(num_threads));
    std::vector<Best> bests(workers);
    std::vector<std::optional<AlignmentError>> failures(workers);
    std::vector<FitScratch> scratches(workers);
    const bool whole = run_strided(maps.size(), num_threads, [&](std::size_t k) {
      const std::size_t w = k % static_cast<std::size_t>(num_threads);
      if (failures[w]) return;
      auto fit = fit_checked_map(probe, reference, maps[k], weights, reflect, max_iterations, scratches[w]);
      if (!fit) {
        failures[w] = std::move(fit.error());
        return;
      }
      consider(bests[w], *fit, k);
    });
    if (!whole) return std::unexpected(AlignmentError(AlignmentError::WorkerTerminated{}));
    for (std::size_t w = 0; w < bests.size(); ++w) {
      if (failures[w]) return std::unexpected(std::move(*failures[w]));
      if (bests[w].found && bests[w].msd < best.msd) best = bests[w];
    }
  }
  return best;
}

}  // namespace

std::expected<AlignmentResult, AlignmentError> best_alignment_over_maps(
    std::span<const CoordinateRow> probe, std::span<const CoordinateRow> reference,
    std::span<const AlignmentAtomMap> maps, const std::optional<std::vector<double>>& weights,
    bool reflect, std::uint32_t max_iterations, std::int32_t num_threads) {
  FitScratch scratch;
  auto best = best_fit_over_maps(probe, reference, maps, weights, reflect, max_iterations, num_threads, scratch);
  if (!best) return std::unexpected(std::move(best.error()));
  return AlignmentResult{std::sqrt(best->msd), best->transform, maps[best->map]};
}

std::expected<AlignmentResult, AlignmentError> best_alignment_to_reference(
    const AlignMolecule& probe, const AlignMolecule& reference, const BestAlignmentParameters& params) {
  auto maps = enumerate_alignment_atom_maps(probe, reference, params.atom_maps, params.max_matches,
                                            params.symmetrize_conjugated_terminal_groups, params.ignore_hydrogens);
  if (!maps) return std::unexpected(std::move(maps.error()));
  auto probe_conformer = select_3d_conformer(probe, params.probe_conformer_id);
  if (!probe_conformer) return std::unexpected(std::move(probe_conformer.error()));
  auto reference_conformer = select_3d_conformer(reference, params.reference_conformer_id);
  if (!reference_conformer) return std::unexpected(std::move(reference_conformer.error()));
  return best_alignment_over_maps(probe_conformer->rows, reference_conformer->rows, *maps, params.weights,
                                  params.reflect, params.max_iterations, params.num_threads);
}

std::expected<double, AlignmentError> coordinate_rmsd(const AlignMolecule& probe, const AlignMolecule& reference,
                                                      const CoordinateRmsdParameters& params) {
  auto maps = enumerate_alignment_atom_maps(probe, reference, params.atom_maps, params.max_matches,
                                            params.symmetrize_conjugated_terminal_groups, false);
  if (!maps) return std::unexpected(std::move(maps.error()));
  auto probe_conformer = select_3d_conformer(probe, params.probe_conformer_id);
  if (!probe_conformer) return std::unexpected(std::move(probe_conformer.error()));
  auto reference_conformer = select_3d_conformer(reference, params.reference_conformer_id);
  if (!reference_conformer) return std::unexpected(std::move(reference_conformer.error()));
  const auto p = probe_conformer->rows;
  const auto r = reference_conformer->rows;
  double best = std::numeric_limits<double>::max();
  for (const AlignmentAtomMap& map : *maps) {
    if (auto checked = check_alignment_map(p.size(), r.size(), map, params.weights, false); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < map.size(); ++k) {
      const CoordinateRow& a = p[map[k].first];
      const CoordinateRow& b = r[map[k].second];
      const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
      sum += (params.weights ? (*params.weights)[k] : 1.0) * (dx * dx + dy * dy + dz * dz);
    }
    const double msd = sum / static_cast<double>(map.size());
    if (msd < best) best = msd;
  }
  return std::sqrt(best);
}

std::expected<std::vector<ConformerRmsd>, AlignmentError> all_conformer_best_rmsds(
    const AlignMolecule& molecule, const AllConformerRmsdParameters& params) {
  if (params.atom_maps && !params.atom_maps->empty() && params.weights &&
      params.weights->size() != params.atom_maps->front().size()) {
    return std::unexpected(
        AlignmentError(AlignmentError::WeightCountMismatch{params.atom_maps->front().size(), params.weights->size()}));
  }
  auto maps = enumerate_alignment_atom_maps(molecule, molecule, params.atom_maps, params.max_matches,
                                            params.symmetrize_conjugated_terminal_groups, params.ignore_hydrogens);
  if (!maps) return std::unexpected(std::move(maps.error()));
  const std::vector<model::Conformer3D> empty;
  const auto& conformers = molecule.coordinates != nullptr ? molecule.coordinates->conformers_3d : empty;
  const std::size_t n = conformers.size();
  for (const model::Conformer3D& conformer : conformers) {
    if (auto checked = check_finite_rows(conformer); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) pairs.emplace_back(i, j);
  }
  if (auto threads = check_thread_count(params.num_threads); !threads) {
    return std::unexpected(std::move(threads.error()));
  }
  if (pairs.empty()) return std::vector<ConformerRmsd>{};
  // One slot of eight bytes per pair: the workers' blocks of slots meet at
  // one cache line at most.
  std::vector<double> msds(pairs.size(), 0.0);
  if (params.num_threads == 1) {
    FitScratch scratch;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const auto [i, j] = pairs[k];
      auto best = best_fit_over_maps(conformers[i].coordinates, conformers[j].coordinates, *maps, params.weights,
                                     false, 50, 1, scratch);
      if (!best) return std::unexpected(std::move(best.error()));
      msds[k] = best->msd;
    }
  } else {
    // The pairs cost alike, but workers start one after another and may
    // lose their core to another process: they take blocks of consecutive
    // pairs as they finish the last, so that the call ends at most one
    // block after its first worker runs dry. About 32 blocks a worker keep
    // that tail to a few per cent of the call (8 blocks left an eighth of
    // a worker's share to chance); a block of a drug's pairs still takes
    // far longer than the claim, which touches one counter on a line of
    // its own.
    const std::size_t workers = std::min(pairs.size(), static_cast<std::size_t>(params.num_threads));
    const std::size_t block = std::max<std::size_t>(1, pairs.size() / (workers * 32));
    const std::size_t blocks = (pairs.size() + block - 1) / block;
    struct alignas(64) Claim {
      std::atomic<std::size_t> next{0};
    };
    Claim claim;
    // Each worker's first failure in pair order; the call reports the
    // first over all workers.
    struct alignas(64) Failure {
      std::size_t pair = std::numeric_limits<std::size_t>::max();
      std::optional<AlignmentError> error;
    };
    std::vector<Failure> failures(workers);
    const bool whole = run_strided(workers, params.num_threads, [&](std::size_t w) {
      FitScratch scratch;
      for (std::size_t b = claim.next.fetch_add(1, std::memory_order_relaxed); b < blocks;
           b = claim.next.fetch_add(1, std::memory_order_relaxed)) {
        const std::size_t end = std::min(pairs.size(), (b + 1) * block);
        for (std::size_t k = b * block; k < end; ++k) {
          const auto [i, j] = pairs[k];
          auto best = best_fit_over_maps(conformers[i].coordinates, conformers[j].coordinates, *maps,
                                         params.weights, false, 50, 1, scratch);
          if (best) {
            msds[k] = best->msd;
          } else if (k < failures[w].pair) {
            failures[w] = {k, std::move(best.error())};
          }
        }
      }
    });
    if (!whole) return std::unexpected(AlignmentError(AlignmentError::WorkerTerminated{}));
    const Failure* first = nullptr;
    for (const Failure& failure : failures) {
      if (failure.error && (first == nullptr || failure.pair < first->pair)) first = &failure;
    }
    if (first != nullptr) return std::unexpected(*first->error);
  }
  std::vector<ConformerRmsd> out;
  out.reserve(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    out.push_back(ConformerRmsd{conformers[pairs[k].first].id, conformers[pairs[k].second].id, std::sqrt(msds[k])});
  }
  return out;
}

}  // namespace tarvex::align
