// The bulk methods of the reusable fingerprint generators: `fingerprints`,
// `sparse_fingerprints`, `counts` and `sparse_counts`, each taking a sequence
// of molecules (None allowed) and `num_threads`, and giving one result per
// position in input order.
//
// A call converts the sequence, takes a shared borrow on every Molecule
// object (an exclusively borrowed one refuses the call with no note), runs
// the engine's bulk routine (which locks the generator for the whole work and
// runs the worker threads) and converts the results: a FingerprintBatch for
// `fingerprints`, lists with None for the empty positions for the others.
// A Ctrl-C during the work raises KeyboardInterrupt.
// Kinds whose routine may run without the interpreter lock release it around
// the engine call, so other Python threads go on meanwhile; the generator's
// lock is then taken and given back without the interpreter lock.
//
// A generator class hooks its four methods with one line:
//   constexpr BulkGeneratorKind<G> kBulk{"ClassName", &state_of, BulkInterpreterLock::released};
//   const auto kBulkMethods = bulk_method_defs<kBulk, &fp::a, &fp::b, &fp::c, &fp::d>();
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "python/src/exceptions/exceptions.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {

enum class BulkInterpreterLock : std::uint8_t { released, held };

template <class Generator>
struct BulkGeneratorKind {
  const char* class_name;  // as messages print it
  const Generator& (*generator_of)(PyObject* self);
  BulkInterpreterLock lock;
};

namespace bulk_detail {

// The converted arguments of one call; the borrows and references go with it.
struct BulkInput {
  std::vector<Ref> objects;
  std::deque<SharedBorrow> borrows;
  std::vector<const ops::Molecule*> molecules;  // null for None
  std::int32_t num_threads = 1;
};

// Binds `molecules` and `num_threads`, converts them and borrows the
// molecules; false with the Python error set.
bool bind_bulk_input(const char* function, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, BulkInput& input);

// The Python form of a result list (null with the error set).
Ref bulk_results(fingerprints::BulkResults<fingerprints::Fingerprint> results);
Ref bulk_results(fingerprints::BulkResults<fingerprints::SparseBitFingerprint> results);
Ref bulk_results(fingerprints::BulkResults<fingerprints::SparseCountFingerprint32> results);
Ref bulk_results(fingerprints::BulkResults<fingerprints::SparseCountFingerprint> results);

inline constexpr const char* kMethodNames[] = {"fingerprints", "sparse_fingerprints", "counts",
                                               "sparse_counts"};
inline constexpr const char* kMethodDocs[] = {
    "fingerprints($self, molecules, *, num_threads=1)\n--\n\nGenerate fixed-width bit "
    "fingerprints for the supplied molecules in input order using this generator and the "
    "per-call parameters.",
    "sparse_fingerprints($self, molecules, *, num_threads=1)\n--\n\nGenerate sparse bit "
    "fingerprints for the supplied molecules in input order using this generator and the "
    "per-call parameters.",
    "counts($self, molecules, *, num_threads=1)\n--\n\nGenerate folded count fingerprints for "
    "the supplied molecules in input order using this generator and the per-call parameters.",
    "sparse_counts($self, molecules, *, num_threads=1)\n--\n\nGenerate sparse count "
    "fingerprints for the supplied molecules in input order using this generator and the "
    "per-call parameters.",
};

template <const auto& Kind, auto Engine, std::size_t Method>
PyObject* bulk_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const std::string function = std::string(Kind.class_name) + "." + kMethodNames[Method];
  BulkInput input;
  if (!bind_bulk_input(function.c_str(), args, nargs, kwnames, input)) return nullptr;
  const auto& generator = Kind.generator_of(self);
  const std::span<const ops::Molecule* const> molecules(input.molecules);
  decltype(Engine(generator, molecules, input.num_threads)) outcome;
  // A Ctrl-C stops the workers and fails the call.
  const InterruptWatch watch;
  if (Kind.lock == BulkInterpreterLock::released) {
    // Taken back also when a failed allocation unwinds out of the engine.
    const InterpreterReleased unlocked;
    outcome = Engine(generator, molecules, input.num_threads);
  } else {
    outcome = Engine(generator, molecules, input.num_threads);
  }
  if (watch.interrupted()) return nullptr;
  if (!outcome) {
    raise_library_error(outcome.error());
    return nullptr;
  }
  return bulk_results(std::move(*outcome)).release();
}

template <const auto& Kind, auto Engine, std::size_t Method>
PyMethodDef bulk_method_def() {
  return {kMethodNames[Method], TARVEX_FASTCALL((bulk_method<Kind, Engine, Method>)),
          kMethodDocs[Method]};
}

}  // namespace bulk_detail

// The four method rows, in the order fingerprints, sparse_fingerprints,
// counts, sparse_counts.
template <const auto& Kind, auto Fingerprints, auto SparseFingerprints, auto Counts,
          auto SparseCounts>
std::array<PyMethodDef, 4> bulk_method_defs() {
  using namespace bulk_detail;
  return {bulk_method_def<Kind, Fingerprints, 0>(), bulk_method_def<Kind, SparseFingerprints, 1>(),
          bulk_method_def<Kind, Counts, 2>(), bulk_method_def<Kind, SparseCounts, 3>()};
}

}  // namespace tarvex::py
