// The bar and the end of a batch run of the binding.
#include "python/src/batch/batch_runs.hpp"

namespace tarvex::py::batch_run_detail {

std::unique_ptr<batch::ProgressBar> progress_bar_for(bool shown, std::string_view label,
                                                     std::size_t total) {
  if (!shown) return nullptr;
  return std::make_unique<batch::ProgressBar>(total, label,
                                              batch::progress_target_from_environment());
}

RunInterruptScope::RunInterruptScope() : scope_(new InterruptScope()) {}
RunInterruptScope::~RunInterruptScope() { delete static_cast<InterruptScope*>(scope_); }

bool finish_run(const PoolOutcome& outcome, const InterruptWatch& watch) {
  switch (outcome.stop) {
    case PoolStop::Completed:
      return !watch.interrupted();
    case PoolStop::Interrupted:
      break;
    case PoolStop::Panicked:
      PyErr_SetString(PyExc_RuntimeError, "a batch worker failed while processing a record");
      return false;
    case PoolStop::SpawnFailed:
      // A pool that cannot be had fails the call as a bad worker count.
      raise_batch_argument("n_jobs", outcome.spawn_failure);
      return false;
  }
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  return false;
}

}  // namespace tarvex::py::batch_run_detail
