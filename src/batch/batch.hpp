// Batches of molecules: one operation over every record of a batch on a
// cached worker pool, results in input order.
//
// - The batch value (batch_results.hpp): records in input order, each a
//   molecule or the failure record that replaced it (its index, operation,
//   message and the error behind it), with the batch's own worker count,
//   progress-bar setting and error mode. A failed record keeps its slot.
// - The run frame (batch_run.hpp): settings resolved against the batch
//   (the call's, else the batch's; one worker and no bar when neither says),
//   an optional progress bar on standard error drawn only on a terminal
//   (progress_bar.hpp), the cached pool of the resolved thread count (one
//   per count, kept between calls), and the ordered map of the items.
// - Error modes: under Raise a call that ends with any failure record fails
//   with every failure record in input order; under Keep they stay in their
//   slots. A failure of the whole call (a worker count of 0, a pool that
//   cannot start, a step that threw) is one failure record in a
//   `BatchFailure`, whatever the mode; so is a run that a Ctrl-C stopped,
//   its failure marked `interrupted`.
// - Molecule operations over a batch (batch_ops.hpp): hydrogens added or
//   removed, 2D coordinates, sanitizing, kekulizing, and a batch from SMILES
//   texts.
// - SD reading (batch_sdf_read.hpp): a whole file (forward, or indexed on
//   the pool with a bar), SD text cut into records and parsed on the pool,
//   and the batch iterators of a forward reader and of an indexed dataset.
// - Fingerprints (batch_fingerprints.hpp): every fingerprint kind per record,
//   with empty slots for earlier failures and any new failure failing the
//   call; Morgan and atom pair also with their metadata per record.
// - Outputs (batch_outputs.hpp): the SMILES text, SVG drawing or bounds
//   matrix of every record, empty slots for earlier failures.
// - Exports (batch_export.hpp): SD records into one file or one file per
//   record under validated output names, with count reports as JSON or CSV.
// - Errors (batch_errors.hpp): one failed record, and a whole call refused.
//
// Results never depend on the worker count. A batch is a value: every
// operation returns a new batch and leaves its input unchanged, so one batch
// may be read from several threads at once.
#pragma once

#include "batch/batch_errors.hpp"
#include "batch/batch_export.hpp"
#include "batch/batch_fingerprints.hpp"
#include "batch/batch_ops.hpp"
#include "batch/batch_outputs.hpp"
#include "batch/batch_results.hpp"
#include "batch/batch_run.hpp"
#include "batch/batch_sdf_read.hpp"
#include "batch/progress_bar.hpp"
