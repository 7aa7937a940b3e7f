#include "fingerprints/bulk.hpp"

#include "base/interrupt.hpp"
#include "base/worker_pool.hpp"
#include "errors/hydrogen_errors.hpp"

#include <algorithm>
#include <exception>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace tarvex::fingerprints {

namespace {

// A count of 0 or less asks for an automatic count from the processor count,
// which this platform does not offer.
std::optional<std::string> thread_count_problem(std::int32_t num_threads) {
  using errors::ThreadCountError;
  if (num_threads == std::numeric_limits<std::int32_t>::min()) {
    return ThreadCountError(ThreadCountError::UndefinedSignedNegation{}).message();
  }
  if (num_threads <= 0) {
    return ThreadCountError(ThreadCountError::AutomaticObservationUnavailable{"linux"}).message();
  }
  return std::nullopt;
}

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The lowest failing position of each kind and its error, shared by the
// workers. A molecule that cannot be prepared fails the call before any
// computation does, as when every molecule is prepared first.
template <class E>
class Failures {
 public:
  // Positions from here on need no computation (the pool skips those past
  // a preparation failure).
  [[nodiscard]] std::size_t compute_bound() const {
    return std::min(prepare_at_.load(std::memory_order_relaxed), compute_at_.load(std::memory_order_relaxed));
  }
  void preparation_failed(std::size_t i, E error) { record(prepare_at_, prepare_error_, i, std::move(error)); }
  void computation_failed(std::size_t i, E error) { record(compute_at_, compute_error_, i, std::move(error)); }
  std::optional<E> first() && {
    if (prepare_error_) return std::move(prepare_error_);
    return std::move(compute_error_);
  }

 private:
  void record(std::atomic<std::size_t>& at, std::optional<E>& slot, std::size_t i, E error) {
    std::lock_guard lock(mutex_);
    if (i >= at.load(std::memory_order_relaxed)) return;
    at.store(i, std::memory_order_relaxed);
    slot = std::move(error);
  }

  std::mutex mutex_;
  std::atomic<std::size_t> prepare_at_{kNone};
  std::atomic<std::size_t> compute_at_{kNone};
  std::optional<E> prepare_error_;
  std::optional<E> compute_error_;
};

// The first molecule, in input order, that cannot be prepared.
template <class E, class Prepare>
std::optional<E> first_preparation_failure(std::size_t count, Prepare&& prepare) {
  for (std::size_t i = 0; i < count; ++i) {
    auto made = prepare(i);
    if (!made) return std::move(made.error());
  }
  return std::nullopt;
}

// Computes every position on the worker pool: `prepare(i)` gives the
// prepared molecule (absent for an empty position) or the preparation error,
// `compute` the result from it. A preparation failure stops the pool, which
// then skips later positions; a computation failure does not, since a later
// molecule that cannot be prepared still comes first, but positions past it
// are prepared without being computed. The results come back in input order,
// else the first failure as `Failures` orders them. `spawn_error`, `panic`
// and `interrupted` build the kind's worker errors. A call over millions of
// molecules (or over large ones) runs for seconds: every position polls the
// interrupt flag first, the pool stops handing out chunks once it is set,
// and a Ctrl-C fails the call, whose results are then incomplete.
template <class T, class E, class Prepare, class Compute, class SpawnError, class Panic, class Interrupted>
std::expected<BulkResults<T>, E> run_positions(std::size_t count, std::int32_t num_threads, Prepare&& prepare,
                                               Compute&& compute, SpawnError&& spawn_error, Panic&& panic,
                                               Interrupted&& interrupted) {
  BulkResults<T> out(count);
  Failures<E> failures;
  const InterruptScope interrupt_scope;
  const PoolOptions options{.n_jobs = num_threads, .interruptible = true};
  // A failed allocation is not a fault of the worker: it stops the run and is
  // thrown again on the calling thread once the pool has finished, as it
  // would have been without workers.
  std::mutex allocation_lock;
  std::exception_ptr allocation_failure;
  const auto allocation_failed = [&] {
    const std::lock_guard guard(allocation_lock);
    if (!allocation_failure) allocation_failure = std::current_exception();
    return false;
  };
  const PoolOutcome outcome = for_each_position(count, options, [&](std::size_t i) {
    if (interrupt_requested()) return true;
    try {
      auto made = prepare(i);
      if (!made) {
        failures.preparation_failed(i, std::move(made.error()));
        return false;
      }
      if (!*made || i >= failures.compute_bound()) return true;
      auto value = compute(**made);
      if (!value) {
        failures.computation_failed(i, std::move(value.error()));
        return true;
      }
      out[i].emplace(std::move(*value));
      return true;
    } catch (const std::bad_alloc&) {
      return allocation_failed();
    } catch (const std::length_error&) {
      return allocation_failed();
    }
  });
  if (allocation_failure) std::rethrow_exception(allocation_failure);
  if (outcome.stop == PoolStop::SpawnFailed) return std::unexpected(spawn_error(outcome.spawn_reason));
  if (outcome.stop == PoolStop::Panicked) return std::unexpected(panic());
  // The positions an interrupt skipped may hide an earlier failure: the
  // interrupt is the call's outcome.
  if (outcome.stop == PoolStop::Interrupted || interrupt_requested()) return std::unexpected(interrupted());
  if (std::optional<E> failed = std::move(failures).first()) return std::unexpected(std::move(*failed));
  return out;
}

template <class T, class Form>
std::expected<BulkResults<T>, FingerprintCallError> morgan_bulk(const MorganGenerator& generator,
                                                                std::span<const ops::Molecule* const> molecules,
                                                                std::int32_t num_threads, Form form) {
  using Result = std::expected<BulkResults<T>, FingerprintCallError>;
  using Prepared = std::expected<std::optional<PreparedMolecule>, FingerprintCallError>;
  std::optional<Result> outcome = with_generator_lock(*generator, [&](const MorganSettings& settings) -> Result {
    const FingerprintCallParams call;
    const auto prepare = [&](std::size_t i) -> Prepared {
      if (molecules[i] == nullptr) return std::nullopt;
      auto made = prepare_molecule_for_morgan(*molecules[i], settings, call);
      if (!made) return std::unexpected(FingerprintCallError::MorganPreparation{std::move(made.error())});
      return std::move(*made);
    };
    if (auto problem = thread_count_problem(num_threads)) {
      if (auto failed = first_preparation_failure<FingerprintCallError>(molecules.size(), prepare)) {
        return std::unexpected(std::move(*failed));
      }
      return std::unexpected(FingerprintCallError::MorganGeneration{
          MorganError::Worker{FingerprintWorkerError::ThreadCount{*problem}}});
    }
    return run_positions<T, FingerprintCallError>(
        molecules.size(), num_threads, prepare,
        [&](const PreparedMolecule& prepared) -> std::expected<T, FingerprintCallError> {
          auto value = form(prepared.view, settings.arguments, call, nullptr);
          if (!value) return std::unexpected(FingerprintCallError::MorganGeneration{std::move(value.error())});
          return std::move(*value);
        },
        [](const std::string& what) {
          return FingerprintCallError::MorganGeneration{
              MorganError::Worker{FingerprintWorkerError::ThreadSpawn{what}}};
        },
        [] { return FingerprintCallError::MorganGeneration{MorganError::Worker{FingerprintWorkerError::Panic{}}}; },
        [] {
          return FingerprintCallError::MorganGeneration{
              MorganError::Worker{FingerprintWorkerError::Interrupted{}}};
        });
  });
  if (outcome) return std::move(*outcome);
  for (const ops::Molecule* molecule : molecules) {
    if (molecule == nullptr) continue;
    if (auto made = prepare_molecule(*molecule, true); !made) {
      return std::unexpected(FingerprintCallError::MorganPreparation{std::move(made.error())});
    }
  }
  return std::unexpected(FingerprintCallError::MorganGeneration{MorganError::StatePoisoned{}});
}

template <class T, class Form>
std::expected<BulkResults<T>, FingerprintCallError> torsion_bulk(const TopologicalTorsionGenerator& generator,
                                                                 std::span<const ops::Molecule* const> molecules,
                                                                 std::int32_t num_threads, Form form) {
  using Result = std::expected<BulkResults<T>, FingerprintCallError>;
  using Prepared = std::expected<std::optional<PreparedMolecule>, FingerprintCallError>;
  using TTE = TopologicalTorsionError;
  // Preparation needs nothing of the generator: a failure to prepare comes
  // before the generator's own refusals.
  const auto prepare = [&](std::size_t i) -> Prepared {
    if (molecules[i] == nullptr) return std::nullopt;
    auto made = prepare_molecule_for_torsion(*molecules[i]);
    if (!made) return std::unexpected(FingerprintCallError::TorsionPreparation{std::move(made.error())});
    return std::move(*made);
  };
  std::optional<Result> outcome =
      with_generator_lock(*generator, [&](const TopologicalTorsionGeneratorSettings& settings) -> Result {
        if (auto problem = thread_count_problem(num_threads)) {
          if (auto failed = first_preparation_failure<FingerprintCallError>(molecules.size(), prepare)) {
            return std::unexpected(std::move(*failed));
          }
          return std::unexpected(FingerprintCallError::TorsionGeneration{TTE::ThreadCount{*problem}});
        }
        const TopologicalTorsionCallParams call;
        const TorsionInvariantOptions invariants = torsion_invariant_options(settings);
        return run_positions<T, FingerprintCallError>(
            molecules.size(), num_threads, prepare,
            [&](const PreparedMolecule& prepared) -> std::expected<T, FingerprintCallError> {
              auto value = form(prepared.view, settings.settings, invariants, call, nullptr);
              if (!value) return std::unexpected(FingerprintCallError::TorsionGeneration{std::move(value.error())});
              return std::move(*value);
            },
            [](const std::string& what) { return FingerprintCallError::TorsionGeneration{TTE::ThreadSpawn{what}}; },
            [] { return FingerprintCallError::TorsionGeneration{TTE::WorkerPanic{}}; },
            [] { return FingerprintCallError::TorsionGeneration{TTE::WorkerInterrupted{}}; });
      });
  if (outcome) return std::move(*outcome);
  if (auto failed = first_preparation_failure<FingerprintCallError>(molecules.size(), prepare)) {
    return std::unexpected(std::move(*failed));
  }
  return std::unexpected(FingerprintCallError::TorsionGeneration{TTE::StatePoisoned{}});
}

}  // namespace

std::expected<BulkResults<Fingerprint>, FingerprintCallError> morgan_fingerprints(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads) {
  return morgan_bulk<Fingerprint>(generator, molecules, num_threads, &morgan_bit_fingerprint);
}
std::expected<BulkResults<SparseBitFingerprint>, FingerprintCallError> morgan_sparse_fingerprints(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads) {
  return morgan_bulk<SparseBitFingerprint>(generator, molecules, num_threads, &morgan_sparse_fingerprint);
}
std::expected<BulkResults<SparseCountFingerprint32>, FingerprintCallError> morgan_counts(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads) {
  return morgan_bulk<SparseCountFingerprint32>(generator, molecules, num_threads, &morgan_count_fingerprint);
}
std::expected<BulkResults<SparseCountFingerprint>, FingerprintCallError> morgan_sparse_counts(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads) {
  return morgan_bulk<SparseCountFingerprint>(generator, molecules, num_threads, &morgan_sparse_count_fingerprint);
}

std::expected<BulkResults<Fingerprint>, FingerprintCallError> torsion_fingerprints(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads) {
  return torsion_bulk<Fingerprint>(generator, molecules, num_threads, &tt_generator_fingerprint);
}
std::expected<BulkResults<SparseBitFingerprint>, FingerprintCallError> torsion_sparse_fingerprints(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads) {
  return torsion_bulk<SparseBitFingerprint>(generator, molecules, num_threads, &tt_generator_sparse_fingerprint);
}
std::expected<BulkResults<SparseCountFingerprint32>, FingerprintCallError> torsion_counts(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads) {
  return torsion_bulk<SparseCountFingerprint32>(generator, molecules, num_threads, &tt_generator_counts);
}
std::expected<BulkResults<SparseCountFingerprint>, FingerprintCallError> torsion_sparse_counts(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads) {
  return torsion_bulk<SparseCountFingerprint>(generator, molecules, num_threads, &tt_generator_sparse_counts);
}

}  // namespace tarvex::fingerprints
