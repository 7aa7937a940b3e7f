#include "fingerprints/bulk.hpp"

#include "errors/hydrogen_errors.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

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

// Workers beyond the last position would have nothing to do, and results do
// not depend on the worker count, so no more are started than there are
// positions, nor more than a machine can run usefully: a huge requested count
// costs nothing.
constexpr std::size_t kMaxWorkers = 256;

template <class T, class E>
using ItemResult = std::expected<std::optional<T>, E>;

// Computes every position with `compute(index)`, on this thread or on T
// workers striding over the positions; returns the results in input order or
// the first failing position's error. `spawn_error` and `panic` build the
// kind's worker errors.
template <class T, class E, class Compute, class SpawnError, class Panic>
std::expected<BulkResults<T>, E> run_positions(std::size_t count, std::int32_t num_threads, Compute&& compute,
                                               SpawnError&& spawn_error, Panic&& panic) {
  BulkResults<T> out;
  out.reserve(count);
  if (num_threads == 1) {
    for (std::size_t i = 0; i < count; ++i) {
      ItemResult<T, E> item = compute(i);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  const auto workers = std::max<std::size_t>(
      1, std::min({static_cast<std::size_t>(num_threads), count, kMaxWorkers}));
  std::vector<std::vector<ItemResult<T, E>>> shares(workers);
  std::vector<char> panicked(workers, 0);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  std::optional<std::string> spawn_failure;
  for (std::size_t t = 0; t < workers; ++t) {
    try {
      threads.emplace_back([&, t] {
        try {
          std::vector<ItemResult<T, E>>& share = shares[t];
          share.reserve(t < count ? (count - t + workers - 1) / workers : 0);
          for (std::size_t i = t; i < count; i += workers) share.push_back(compute(i));
        } catch (...) {
          panicked[t] = 1;
        }
      });
    } catch (const std::system_error& error) {
      spawn_failure = error.what();
      break;
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (spawn_failure) return std::unexpected(spawn_error(*spawn_failure));
  for (char p : panicked) {
    if (p) return std::unexpected(panic(false));
  }
  std::vector<std::size_t> next(workers, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t t = i % workers;
    if (next[t] >= shares[t].size()) return std::unexpected(panic(true));
    ItemResult<T, E>& item = shares[t][next[t]++];
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

template <class T, class Form>
std::expected<BulkResults<T>, FingerprintCallError> morgan_bulk(const MorganGenerator& generator,
                                                                std::span<const ops::Molecule* const> molecules,
                                                                std::int32_t num_threads, Form form) {
  using Result = std::expected<BulkResults<T>, FingerprintCallError>;
  std::optional<Result> outcome = with_generator_lock(*generator, [&](const MorganSettings& settings) -> Result {
    const FingerprintCallParams call;
    std::vector<std::optional<PreparedMolecule>> prepared(molecules.size());
    for (std::size_t i = 0; i < molecules.size(); ++i) {
      if (molecules[i] == nullptr) continue;
      auto made = prepare_molecule_for_morgan(*molecules[i], settings, call);
      if (!made) return std::unexpected(FingerprintCallError::MorganPreparation{std::move(made.error())});
      prepared[i] = std::move(*made);
    }
    if (auto problem = thread_count_problem(num_threads)) {
      return std::unexpected(FingerprintCallError::MorganGeneration{
          MorganError::Worker{FingerprintWorkerError::ThreadCount{*problem}}});
    }
    return run_positions<T, FingerprintCallError>(
        molecules.size(), num_threads,
        [&](std::size_t i) -> ItemResult<T, FingerprintCallError> {
          if (!prepared[i]) return std::optional<T>();
          auto value = form(prepared[i]->view, settings.arguments, call, nullptr);
          if (!value) return std::unexpected(FingerprintCallError::MorganGeneration{std::move(value.error())});
          return std::optional<T>(std::move(*value));
        },
        [](const std::string& what) {
          return FingerprintCallError::MorganGeneration{
              MorganError::Worker{FingerprintWorkerError::ThreadSpawn{what}}};
        },
        [](bool protocol) {
          return protocol ? FingerprintCallError::MorganGeneration{MorganError::Worker{FingerprintWorkerError::Protocol{}}}
                          : FingerprintCallError::MorganGeneration{MorganError::Worker{FingerprintWorkerError::Panic{}}};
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
  using TTE = TopologicalTorsionError;
  std::vector<std::optional<PreparedMolecule>> prepared(molecules.size());
  for (std::size_t i = 0; i < molecules.size(); ++i) {
    if (molecules[i] == nullptr) continue;
    auto made = prepare_molecule_for_torsion(*molecules[i]);
    if (!made) return std::unexpected(FingerprintCallError::TorsionPreparation{std::move(made.error())});
    prepared[i] = std::move(*made);
  }
  std::optional<Result> outcome =
      with_generator_lock(*generator, [&](const TopologicalTorsionGeneratorSettings& settings) -> Result {
        if (auto problem = thread_count_problem(num_threads)) {
          return std::unexpected(FingerprintCallError::TorsionGeneration{TTE::ThreadCount{*problem}});
        }
        const TopologicalTorsionCallParams call;
        const TorsionInvariantOptions invariants = torsion_invariant_options(settings);
        return run_positions<T, FingerprintCallError>(
            molecules.size(), num_threads,
            [&](std::size_t i) -> ItemResult<T, FingerprintCallError> {
              if (!prepared[i]) return std::optional<T>();
              auto value = form(prepared[i]->view, settings.settings, invariants, call, nullptr);
              if (!value) return std::unexpected(FingerprintCallError::TorsionGeneration{std::move(value.error())});
              return std::optional<T>(std::move(*value));
            },
            [](const std::string& what) { return FingerprintCallError::TorsionGeneration{TTE::ThreadSpawn{what}}; },
            [](bool protocol) {
              return protocol ? FingerprintCallError::TorsionGeneration{TTE::WorkerProtocol{}}
                              : FingerprintCallError::TorsionGeneration{TTE::WorkerPanic{}};
            });
      });
  if (outcome) return std::move(*outcome);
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
