// What every component shares, in one include.
//
// - Errors: `tarvex::Error`, the interface every library error type
//   implements and the only way the binding reads errors (message, kind,
//   fields, source chain); the machinery error types are declared with
//   (error_type.hpp; a .cpp that defines one adds "base/error_type_impl.hpp");
//   `TextError`, the text form of the errors of layers not built yet.
// - The keyboard interrupt of long computations: a scope that catches Ctrl-C
//   into a process-wide flag, which computations poll between steps and then
//   stop with what they have; an interrupt is not an error.
// - The worker pool: a task run over the positions of an input on several
//   threads, results in input order whatever the thread count, the first
//   error in input order, interruptible.
// - A thread's share of thread-local storage, made before work that may run
//   out of memory: the C library ends the process when a thread's first use
//   of it finds no memory.
// - UTF-8 checks of texts that come from outside (archives, files, library
//   buffers), and their lossy repair.
// - Files that readers and writers open by path: opened without waiting (a
//   FIFO nobody writes to reads as empty at once, one nobody reads from is
//   refused at once); a reader refuses a folder, socket or device, and a
//   FIFO when it reads at offsets.
// - Working rows leased to a computation by its thread between calls.
//
// Nothing here knows of molecules. Every function may be called from any
// thread; the worker pool's kept pools and the interrupt flag are the only
// process-wide state.
#pragma once

#include "base/error.hpp"
#include "base/error_type.hpp"
#include "base/input_files.hpp"
#include "base/interrupt.hpp"
#include "base/output_files.hpp"
#include "base/text_error.hpp"
#include "base/thread_rows.hpp"
#include "base/thread_storage.hpp"
#include "base/utf8.hpp"
#include "base/worker_pool.hpp"
