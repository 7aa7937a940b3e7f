/*
 * Counts embedding failures under two nested locks, the process-wide one outside and the run's own
 * inside, and releases them in reverse before returning. A time-out takes the same path through a
 * temporary tracker.
 */
#include "conformers/embed_records.hpp"

namespace tarvex::conformers {

bool BreakableLock::lock() {
  mutex_.lock();
  // The flag is read with the mutex held; a broken lock is released again here, so a caller told
  // false must not unlock.
  if (broken_) {
    mutex_.unlock();
    return false;
  }
  return true;
}

void BreakableLock::unlock() { mutex_.unlock(); }

BreakableLock& process_failure_lock() {
  static BreakableLock lock;
  return lock;
}

std::expected<void, errors::EmbeddingError> record_embed_failure(bool track_failures,
                                                                 EmbedFailureTracker& tracker,
                                                                 std::size_t counter) {
  using errors::EmbeddingError;
  if (!track_failures) return {};
  BreakableLock& process = process_failure_lock();
  if (!process.lock()) {
    return std::unexpected(EmbeddingError::Input{"embedding failure mutex poisoned"});
  }
  if (!tracker.lock.lock()) {
    process.unlock();
    return std::unexpected(EmbeddingError::Input{"embedding failure progress mutex poisoned"});
  }
  const bool known = counter < tracker.counters.size();
  if (known) ++tracker.counters[counter];
  tracker.lock.unlock();
  process.unlock();
  if (!known) {
    return std::unexpected(EmbeddingError::Input{"embedding failure vector is not initialized"});
  }
  return {};
}

std::expected<void, errors::EmbeddingError> record_timeout_failure(EmbedParams& params) {
  EmbedFailureTracker tracker;
  tracker.counters = std::move(params.failures);
  auto recorded = record_embed_failure(params.track_failures, tracker,
                                       static_cast<std::size_t>(EmbedFailureCause::ExceededTimeout));
  // The list goes back before the result is returned, so the caller keeps its counters even when
  // recording failed.
  params.failures = std::move(tracker.counters);
  return recorded;
}

}  // namespace tarvex::conformers
