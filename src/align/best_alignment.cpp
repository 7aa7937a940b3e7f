// The best alignment and RMSD over every symmetric atom map, with a rigid
// fit, without one, and between every pair of conformers of one molecule.
// The maps arrive block by block (map_search.hpp) and each search keeps only
// its running best, so that a call's memory does not grow with the number of
// maps it examines; the results, ties included, are those of an
// examination of every map at once.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

#include "align/align.hpp"
#include "align/map_fit.hpp"
#include "align/map_search.hpp"
#include "base/interrupt.hpp"
#include "base/worker_pool.hpp"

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

// Runs `work(k, lane)` for k = first .. first + count - 1 on `threads`
// lanes, index k going to lane k mod threads (each lane's indices in
// increasing order, whatever `first` is), the lanes on the worker pool;
// false when a lane ended abnormally or the pool's threads could not be
// started. Lanes beyond the count would have nothing to do, so at most
// `count` run: the work each one gets is the same, and a caller's
// two-billion-thread request costs nothing.
template <class Work>
bool run_strided(std::size_t first, std::size_t count, std::int32_t threads, const Work& work) {
  const std::size_t stride = static_cast<std::size_t>(threads);
  const std::size_t started = std::max<std::size_t>(1, std::min(count, stride));
  const std::size_t end = first + count;
  std::vector<std::uint8_t> failed(started, 0);
  const PoolOutcome ran = for_each_position(started, PoolOptions{threads, false}, [&](std::size_t w) {
    try {
      for (std::size_t k = first + w; k < end; k += stride) work(k, k % stride);
    } catch (...) {
      failed[w] = 1;
    }
    return true;
  });
  if (ran.stop != PoolStop::Completed) return false;
  for (const std::uint8_t f : failed) {
    if (f != 0) return false;
  }
  return true;
}

std::expected<void, AlignmentError> check_maps(std::span<const CoordinateRow> probe,
                                               std::span<const CoordinateRow> reference,
                                               std::span<const AlignmentAtomMap> maps,
                                               const std::optional<std::vector<double>>& weights) {
  for (const AlignmentAtomMap& map : maps) {
    if (auto checked = check_alignment_map(probe.size(), reference.size(), map, weights, true); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  return {};
}

// The running best fit of one probe conformer onto one reference conformer
// over maps that arrive in blocks. Every map of a block is checked before
// any of them is fitted (the thread count after the first block's maps).
// With one thread a later map replaces the best only when strictly better;
// with T threads map k (counted over all blocks) goes to lane k mod T, each
// lane keeps its own best, and the lanes merge in order, lane 0 first, by
// the same rule: the map examined first wins a tie, as if one examination
// had held every map.
class BestOverMaps {
 public:
  BestOverMaps(std::span<const CoordinateRow> probe, std::span<const CoordinateRow> reference,
               const std::optional<std::vector<double>>& weights, bool reflect, std::uint32_t max_iterations,
               std::int32_t num_threads)
      : probe_(probe), reference_(reference), weights_(weights), reflect_(reflect),
        max_iterations_(max_iterations), threads_(num_threads) {}

  std::expected<void, AlignmentError> add(std::span<const AlignmentAtomMap> block) {
    if (block.empty()) return {};
    if (auto checked = check_maps(probe_, reference_, block, weights_); !checked) return checked;
    if (seen_ == 0) {
      if (auto threads = check_thread_count(threads_); !threads) return threads;
    }
    if (threads_ == 1) {
      for (std::size_t k = 0; k < block.size(); ++k) {
        auto fit = fit_checked_map(probe_, reference_, block[k], weights_, reflect_, max_iterations_, first_.scratch);
        if (!fit) return std::unexpected(std::move(fit.error()));
        first_.consider(*fit, k);
      }
    } else {
      // Only lanes that get a map keep a slot (run_strided starts no more).
      const std::size_t lanes = std::min(seen_ + block.size(), static_cast<std::size_t>(threads_));
      if (more_.size() + 1 < lanes) more_.resize(lanes - 1);
      const bool whole = run_strided(seen_, block.size(), threads_, [&](std::size_t k, std::size_t l) {
        Lane& lane = this->lane(l);
        if (lane.failure) return;
        const std::size_t index = k - seen_;
        auto fit = fit_checked_map(probe_, reference_, block[index], weights_, reflect_, max_iterations_,
                                   lane.scratch);
        if (!fit) {
          lane.failure = std::move(fit.error());
          return;
        }
        lane.consider(*fit, index);
      });
      if (!whole) return std::unexpected(AlignmentError(AlignmentError::WorkerTerminated{}));
    }
    // The block goes when this returns: the lanes that found their best in
    // it copy that map now, once.
    bool any = false;
    for (std::size_t l = 0; l <= more_.size(); ++l) {
      Lane& lane = this->lane(l);
      if (lane.in_block) lane.map.assign(block[lane.index].begin(), block[lane.index].end());
      lane.in_block = false;
      any = any || lane.found;
    }
    if (seen_ == 0 && !any) first_map_.assign(block.front().begin(), block.front().end());
    seen_ += block.size();
    return {};
  }

  // The winner; with no map better than the largest finite value (every
  // value NaN, say), that value, the identity and the first map.
  std::expected<AlignmentResult, AlignmentError> finish() {
    Lane* best = nullptr;
    for (std::size_t l = 0; l <= more_.size(); ++l) {
      Lane& lane = this->lane(l);
      if (lane.failure) return std::unexpected(*lane.failure);
      if (lane.found && (best == nullptr || lane.msd < best->msd)) best = &lane;
    }
    if (best == nullptr) {
      return AlignmentResult{std::sqrt(std::numeric_limits<double>::max()), core::identity_transform(),
                             std::move(first_map_)};
    }
    return AlignmentResult{std::sqrt(best->msd), best->transform, std::move(best->map)};
  }

 private:
  struct Lane {
    double msd = std::numeric_limits<double>::max();
    AlignmentTransform transform = core::identity_transform();
    AlignmentAtomMap map;   // the lane's best map, copied out of its block
    std::size_t index = 0;  // its place in the block, while the block lasts
    bool in_block = false;
    bool found = false;
    std::optional<AlignmentError> failure;
    FitScratch scratch;

    void consider(const AtomMapFit& fit, std::size_t block_index) {
      if (!(fit.msd < msd)) return;
      msd = fit.msd;
      transform = fit.transform;
      index = block_index;
      in_block = true;
      found = true;
    }
  };

  Lane& lane(std::size_t l) { return l == 0 ? first_ : more_[l - 1]; }

  std::span<const CoordinateRow> probe_;
  std::span<const CoordinateRow> reference_;
  const std::optional<std::vector<double>>& weights_;
  bool reflect_;
  std::uint32_t max_iterations_;
  std::int32_t threads_;
  // Lane 0, which one thread uses alone, and the lanes of more threads.
  Lane first_;
  std::vector<Lane> more_;
  AlignmentAtomMap first_map_;
  std::size_t seen_ = 0;
};

// The smallest mean squared deviation of one conformer pair over a block
// of maps, every map checked first; the all-conformer matrix needs only
// the value, for thousands of pairs.
std::expected<double, AlignmentError> smallest_msd(std::span<const CoordinateRow> probe,
                                                   std::span<const CoordinateRow> reference,
                                                   std::span<const AlignmentAtomMap> maps,
                                                   const std::optional<std::vector<double>>& weights,
                                                   FitScratch& scratch) {
  if (auto checked = check_maps(probe, reference, maps, weights); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  double best = std::numeric_limits<double>::max();
  for (const AlignmentAtomMap& map : maps) {
    auto fit = fit_checked_map(probe, reference, map, weights, false, 50, scratch);
    if (!fit) return std::unexpected(std::move(fit.error()));
    if (fit->msd < best) best = fit->msd;
  }
  return best;
}

}  // namespace

std::expected<AlignmentResult, AlignmentError> best_alignment_over_maps(
    std::span<const CoordinateRow> probe, std::span<const CoordinateRow> reference,
    std::span<const AlignmentAtomMap> maps, const std::optional<std::vector<double>>& weights,
    bool reflect, std::uint32_t max_iterations, std::int32_t num_threads) {
  if (maps.empty()) return std::unexpected(AlignmentError(AlignmentError::NoSubstructureMatch{}));
  BestOverMaps best(probe, reference, weights, reflect, max_iterations, num_threads);
  if (auto added = best.add(maps); !added) return std::unexpected(std::move(added.error()));
  return best.finish();
}

namespace {

AlignmentError interrupted() { return AlignmentError(AlignmentError::Interrupted{}); }

}  // namespace

std::expected<AlignmentResult, AlignmentError> best_alignment_to_reference(
    const AlignMolecule& probe, const AlignMolecule& reference, const BestAlignmentParameters& params) {
  // The map search, whose handler is in place once it runs for long, stops
  // at a Ctrl-C with the maps found so far and hands over no more: the call
  // then fails instead of giving the best of those. (A call over in moments
  // takes no handler of its own.)
  const std::uint64_t interrupts_before = interrupt_count();
  // The conformers are chosen before the maps arrive, but their errors come
  // after those of the map search, as after an enumeration of every map.
  auto probe_conformer = select_3d_conformer(probe, params.probe_conformer_id);
  std::expected<SelectedConformer, AlignmentError> reference_conformer = SelectedConformer{};
  if (probe_conformer) reference_conformer = select_3d_conformer(reference, params.reference_conformer_id);
  std::optional<BestOverMaps> best;
  if (probe_conformer && reference_conformer) {
    best.emplace(probe_conformer->rows, reference_conformer->rows, params.weights, params.reflect,
                 params.max_iterations, params.num_threads);
  }
  std::optional<AlignmentError> failure;
  auto streamed = stream_alignment_atom_maps(
      probe, reference, params.atom_maps, params.max_matches, params.symmetrize_conjugated_terminal_groups,
      params.ignore_hydrogens, [&](std::span<const AlignmentAtomMap> block) {
        if (interrupt_requested()) return false;
        if (!probe_conformer) failure = probe_conformer.error();
        else if (!reference_conformer) failure = reference_conformer.error();
        else if (auto added = best->add(block); !added) failure = std::move(added.error());
        return !failure;
      });
  if (interrupt_requested() || interrupt_count() != interrupts_before) return std::unexpected(interrupted());
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  if (failure) return std::unexpected(std::move(*failure));
  return best->finish();
}

std::expected<double, AlignmentError> coordinate_rmsd(const AlignMolecule& probe, const AlignMolecule& reference,
                                                      const CoordinateRmsdParameters& params) {
  // As for the best alignment.
  const std::uint64_t interrupts_before = interrupt_count();
  auto probe_conformer = select_3d_conformer(probe, params.probe_conformer_id);
  std::expected<SelectedConformer, AlignmentError> reference_conformer = SelectedConformer{};
  if (probe_conformer) reference_conformer = select_3d_conformer(reference, params.reference_conformer_id);
  double best = std::numeric_limits<double>::max();
  std::optional<AlignmentError> failure;
  const auto measure = [&](std::span<const AlignmentAtomMap> block) -> std::expected<void, AlignmentError> {
    if (!probe_conformer) return std::unexpected(probe_conformer.error());
    if (!reference_conformer) return std::unexpected(reference_conformer.error());
    const auto p = probe_conformer->rows;
    const auto r = reference_conformer->rows;
    for (const AlignmentAtomMap& map : block) {
      if (auto checked = check_alignment_map(p.size(), r.size(), map, params.weights, false); !checked) {
        return checked;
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
    return {};
  };
  auto streamed = stream_alignment_atom_maps(probe, reference, params.atom_maps, params.max_matches,
                                             params.symmetrize_conjugated_terminal_groups, false,
                                             [&](std::span<const AlignmentAtomMap> block) {
                                               if (interrupt_requested()) return false;
                                               if (auto done = measure(block); !done) failure = std::move(done.error());
                                               return !failure;
                                             });
  if (interrupt_requested() || interrupt_count() != interrupts_before) return std::unexpected(interrupted());
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  if (failure) return std::unexpected(std::move(*failure));
  return std::sqrt(best);
}

std::expected<std::vector<ConformerRmsd>, AlignmentError> all_conformer_best_rmsds(
    const AlignMolecule& molecule, const AllConformerRmsdParameters& params) {
  // Thousands of conformers make millions of pairs: a Ctrl-C stops the
  // evaluation between two pairs (and the map search) and fails the call.
  const InterruptScope interrupt_scope;
  if (params.atom_maps && !params.atom_maps->empty() && params.weights &&
      params.weights->size() != params.atom_maps->front().size()) {
    return std::unexpected(
        AlignmentError(AlignmentError::WeightCountMismatch{params.atom_maps->front().size(), params.weights->size()}));
  }
  const std::vector<model::Conformer3D> empty;
  const auto& conformers = molecule.coordinates != nullptr ? molecule.coordinates->conformers_3d : empty;
  const std::size_t n = conformers.size();
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) pairs.emplace_back(i, j);
  }
  // Each pair's smallest value over the blocks so far: a block replaces it
  // only when strictly smaller, as one pass over every map would. One slot
  // of eight bytes per pair: the workers' blocks of slots meet at one cache
  // line at most.
  std::vector<double> msds(pairs.size(), std::numeric_limits<double>::max());
  bool prepared = false;
  std::optional<AlignmentError> failure;
  const auto evaluate = [&](std::span<const AlignmentAtomMap> maps) -> std::expected<bool, AlignmentError> {
    if (!prepared) {
      // The checks that follow the enumeration in order: the rows, then the
      // thread count.
      prepared = true;
      for (const model::Conformer3D& conformer : conformers) {
        if (auto checked = check_finite_rows(conformer); !checked) return std::unexpected(std::move(checked.error()));
      }
      if (auto threads = check_thread_count(params.num_threads); !threads) {
        return std::unexpected(std::move(threads.error()));
      }
    }
    // No pair: further maps change nothing.
    if (pairs.empty()) return false;
    if (params.num_threads == 1) {
      FitScratch scratch;
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (interrupt_requested()) return false;
        const auto [i, j] = pairs[k];
        auto best = smallest_msd(conformers[i].coordinates, conformers[j].coordinates, maps, params.weights, scratch);
        if (!best) return std::unexpected(std::move(best.error()));
        if (*best < msds[k]) msds[k] = *best;
      }
      return true;
    }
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
    const bool whole = run_strided(0, workers, params.num_threads, [&](std::size_t w, std::size_t) {
      FitScratch scratch;
      for (std::size_t b = claim.next.fetch_add(1, std::memory_order_relaxed); b < blocks;
           b = claim.next.fetch_add(1, std::memory_order_relaxed)) {
        const std::size_t end = std::min(pairs.size(), (b + 1) * block);
        for (std::size_t k = b * block; k < end; ++k) {
          if (interrupt_requested()) return;
          const auto [i, j] = pairs[k];
          auto best = smallest_msd(conformers[i].coordinates, conformers[j].coordinates, maps, params.weights,
                                   scratch);
          if (best) {
            if (*best < msds[k]) msds[k] = *best;
          } else if (k < failures[w].pair) {
            failures[w] = {k, std::move(best.error())};
          }
        }
      }
    });
    if (!whole) return std::unexpected(AlignmentError(AlignmentError::WorkerTerminated{}));
    if (interrupt_requested()) return false;
    const Failure* first = nullptr;
    for (const Failure& f : failures) {
      if (f.error && (first == nullptr || f.pair < first->pair)) first = &f;
    }
    if (first != nullptr) return std::unexpected(*first->error);
    return true;
  };
  // The maps are enumerated once for every pair.
  auto streamed = stream_alignment_atom_maps(molecule, molecule, params.atom_maps, params.max_matches,
                                             params.symmetrize_conjugated_terminal_groups, params.ignore_hydrogens,
                                             [&](std::span<const AlignmentAtomMap> maps) {
                                               if (interrupt_requested()) return false;
                                               auto going = evaluate(maps);
                                               if (!going) failure = std::move(going.error());
                                               return going && *going;
                                             });
  if (interrupt_requested()) return std::unexpected(interrupted());
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  if (failure) return std::unexpected(std::move(*failure));
  std::vector<ConformerRmsd> out;
  out.reserve(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    out.push_back(ConformerRmsd{conformers[pairs[k].first].id, conformers[pairs[k].second].id, std::sqrt(msds[k])});
  }
  return out;
}

}  // namespace tarvex::align
