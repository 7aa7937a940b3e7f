// Batches of molecules, in one include.
//
// - The outcomes of a batch (batch_results.hpp): every record a molecule or
//   the failure that replaced it, and the error policy that decides whether
//   failures stay in their slots or refuse the whole batch.
// - Errors (batch_errors.hpp): one failed record, and a batch refused
//   because records failed, with every record's error in input order.
//
// Records keep their input order; collecting them shares nothing and may run
// on any thread.
#pragma once

#include "batch/batch_errors.hpp"
#include "batch/batch_results.hpp"
