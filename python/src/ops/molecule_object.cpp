/*
 * Builds the Python type Molecule and keeps two pieces of process-wide state that govern when its
 * values are freed and when threads may work without the interpreter. Methods gathered from the
 * domain files join the core ones in one table, from which the type cell makes the class that the
 * `molecule_object` overloads instantiate. Values being released pass through `release_parts` into
 * a waiting list that gathers molecules while a `DeferredMoleculeRelease` is started, and
 * `take_deferred_molecules` empties it. Separately, background work must be bracketed by
 * `begin_background_work` and `end_background_work`, whose count the exit and fork handlers wait
 * on.
 */
#include "python/src/ops/molecule_object.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>

#include "base/base.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

// Takes no borrow itself, so callers must have one before they use the reference.
const ops::Molecule& held(PyObject* self) { return instance_value<ops::Molecule>(self); }

PyObject* molecule_new(PyObject*, PyObject*) { return molecule_object(ops::Molecule()).release(); }

// The reads below take a shared borrow; they copy nothing.
template <class Read>
PyObject* with_shared(PyObject* self, Read read) {
  // The borrow has to outlive the call to `read`, which gets a reference into the object rather
  // than a copy. It ends when this function returns, after the Python result has been built.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return read(held(self)).release();
}

PyObject* num_atoms(PyObject* self, PyObject*) {
  return with_shared(self, [](const ops::Molecule& m) {
    return to_python(static_cast<std::uint64_t>(m.topology().atoms.size()));
  });
}

PyObject* num_bonds(PyObject* self, PyObject*) {
  return with_shared(self, [](const ops::Molecule& m) {
    return to_python(static_cast<std::uint64_t>(m.topology().bonds.size()));
  });
}

// Doesn't go through `with_shared` because a length slot reports failure as -1, not as a null
// object.
Py_ssize_t length(PyObject* self) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return -1;
  return static_cast<Py_ssize_t>(held(self).topology().atoms.size());
}

// With 3 atoms and 2 bonds the text is `Molecule(num_atoms=3, num_bonds=2)`.
PyObject* representation(PyObject* self) {
  return with_shared(self, [](const ops::Molecule& m) {
    const std::string text = "Molecule(num_atoms=" + std::to_string(m.topology().atoms.size()) +
                             ", num_bonds=" + std::to_string(m.topology().bonds.size()) + ")";
    return to_python(std::string_view(text));
  });
}

// Has no terminating entry, because `molecule_class_description` appends the domain methods after
// these and only then closes the table.
PyMethodDef kCoreMethods[] = {
    {"new", TARVEX_NOARGS(molecule_new) | METH_STATIC,
     "new()\n--\n\nConstruct a Molecule value from the supplied inputs."},
    {"num_atoms", TARVEX_NOARGS(num_atoms),
     "num_atoms($self)\n--\n\nNumber of atoms in the graph or selected structure."},
    {"num_bonds", TARVEX_NOARGS(num_bonds),
     "num_bonds($self)\n--\n\nNumber of bonds in the graph."},
};

// The zero entry ends the array. Python takes truth from the length when a type has no bool slot
// of its own.
PyType_Slot kSlots[] = {
    {Py_sq_length, TARVEX_SLOT(length)},
    {Py_tp_repr, TARVEX_SLOT(representation)},
    {0, nullptr},
};

const ClassDescription& molecule_class_description() {
  static const ClassDescription kDescription = [] {
    // Allocated and never deleted: CPython's method descriptors keep pointers to their
    // `PyMethodDef` entries, so the table must live as long as the type.
    auto* methods = new std::vector<PyMethodDef>(std::begin(kCoreMethods), std::end(kCoreMethods));
    for (const PyMethodDef& m : molecule_perception_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_chemistry_problem_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_fragment_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_smiles_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_cx_smiles_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_random_fragment_smiles_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_inchi_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_molfile_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_smarts_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_search_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_depiction_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_coordinate_3d_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_distance_matrix_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_bounds_matrix_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_embedding_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_access_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_orvane_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_descriptor_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_archive_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_fingerprint_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_torsion_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_atom_pair_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_path_fingerprint_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_path_score_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_hash_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_cip_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_potential_stereo_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_structure_tag_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_mmff_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_uff_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_stereoisomer_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_drawing_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_alignment_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_reaction_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_tautomer_methods()) methods->push_back(m);
    for (const PyMethodDef& m : molecule_tautomer_enumeration_methods()) methods->push_back(m);
    // The null entry marks the end of the table and must come last. One in the middle would hide
    // every method after it, which is why the domain spans carry none.
    methods->push_back({nullptr, nullptr, 0, nullptr});
    ClassItems declared;
    // Taken only after the last `push_back`, since growth of the vector may move its entries and
    // leave an earlier pointer dangling.
    declared.methods = methods->data();
    declared.slots = kSlots;
    return ClassDescription{
        "Molecule",
        "tarvex",
        "Owned molecular graph with properties and separate 2D/3D conformers.\n\nQueries do not "
        "change the graph. Value transformations return a new molecule;\nmethods ending in an "
        "underscore modify this object in place with copy-on-write\nisolation from other "
        "molecules.",
        instance_layout<ops::Molecule, InstanceKind::mutable_value>(),
        false,
        declared,
        ClassItems{}};
  }();
  return kDescription;
}

}  // namespace

ClassTypeCell& molecule_cell() {
  static ClassTypeCell cell(molecule_class_description());
  return cell;
}

namespace {

// Guarded by the interpreter lock.
struct DeferredState {
  // Number of started `DeferredMoleculeRelease` objects. Molecules are accepted only while it is
  // above zero.
  std::size_t holders = 0;
  // Kept the same length as `makers`: entry i of one belongs to entry i of the other.
  std::vector<ops::Molecule> waiting;
  std::vector<std::uint32_t> makers;  // by `waiting`
};

// Never destroyed, so no static destructor frees waiting molecules while the process ends.
DeferredState& deferred_molecules() {
  static auto* deferred = new DeferredState();
  return *deferred;
}

// Background work: what the threads of their own do without the
// interpreter. The interpreter's exit waits for it and lets no more start,
// so that none runs on into the teardown of the process; a fork waits for
// it too and holds the lock until it is done, so that no child inherits
// work half done and none starts while the process forks.
struct BackgroundCount {
  // Guards `running` and `closing`, and stays locked across a fork.
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = 0;
  // Goes from false to true once, at exit, and is never reset.
  bool closing = false;
};

std::atomic<std::uint64_t>& fork_count() {
  static std::atomic<std::uint64_t> forks{0};
  return forks;
}

// Never destroyed, so the mutex and condition variable stay usable by threads during process exit.
BackgroundCount& background_count() {
  static auto* count = new BackgroundCount();
  return *count;
}

void wait_for_background_at_exit() {
  BackgroundCount& count = background_count();
  std::unique_lock lock(count.mutex);
  // Set before the wait, because waiting gives up the mutex: work asking to begin in that gap is
  // then refused and cannot raise `running` again.
  count.closing = true;
  count.finished.wait(lock, [&] { return count.running == 0; });
}

void hold_background_for_fork() {
  BackgroundCount& count = background_count();
  std::unique_lock lock(count.mutex);
  count.finished.wait(lock, [&] { return count.running == 0; });
  // Raised before the process splits, so parent and child both see the new count. If a thread
  // noted 0 and a fork makes it 1, `begin_background_work(0)` answers `AfterFork` on either side.
  fork_count().fetch_add(1);
  // Held across the fork; released by `release_background_after_fork` in
  // the parent and in the child.
  lock.release();
}

// Pairs with the `lock.release()` in the prepare handler. The forking thread owns the mutex, and
// in the child its copy is the thread that unlocks it.
void release_background_after_fork() { background_count().mutex.unlock(); }

// Past this many waiting molecules (a few batches' worth) a dropped
// molecule is freed at once: a reader that is not stepped on keeps no more
// than that alive.
constexpr std::size_t kMaxDeferredMolecules = 8192;

}  // namespace

void DeferredMoleculeRelease::start() {
  // Makes a repeated call harmless: each object counts at most once in `holders`.
  if (started_) return;
  started_ = true;
  ++deferred_molecules().holders;
}

void DeferredMoleculeRelease::stop() {
  if (!started_) return;
  started_ = false;
  DeferredState& deferred = deferred_molecules();
  // With two holders, the first stop lowers the count to 1 and keeps the list; the second reaches
  // 0 and frees it. Swapping with empty vectors gives back their capacity too, which `clear` would
  // not.
  if (--deferred.holders == 0) {
    std::vector<ops::Molecule>().swap(deferred.waiting);
    std::vector<std::uint32_t>().swap(deferred.makers);
  }
}

DeferredMolecules take_deferred_molecules() {
  DeferredState& deferred = deferred_molecules();
  // Both vectors leave together, so their indices still match, and the shared lists are empty for
  // what is dropped next. Holders stay counted.
  return DeferredMolecules{std::exchange(deferred.waiting, {}), std::exchange(deferred.makers, {})};
}

bool deferring_molecules() {
  const DeferredState& deferred = deferred_molecules();
  // With a holder started, 8191 waiting molecules leave room for one more; at 8192 the answer is
  // false.
  return deferred.holders != 0 && deferred.waiting.size() < kMaxDeferredMolecules;
}

void defer_molecule(ops::Molecule& molecule, std::uint32_t maker) {
  if (!deferring_molecules()) return;
  // A molecule without blocks has nothing to free, and one whose blocks are shared would only drop
  // a reference.
  if (molecule.blocks() == nullptr || molecule.blocks().use_count() != 1) return;
  DeferredState& deferred = deferred_molecules();
  try {
    // The tag goes in first, so that a failure here leaves the molecule untouched and both lists
    // equal in length.
    deferred.makers.push_back(maker);
  } catch (const std::bad_alloc&) {
    return;  // left in place, it is freed as usual
  }
  try {
    deferred.waiting.push_back(std::move(molecule));
  } catch (const std::bad_alloc&) {
    // Takes the tag back out to keep the two lists in step.
    deferred.makers.pop_back();
    return;
  }
  // A move shares the blocks: the molecule left behind lets go of them at
  // once, so that the one waiting is their last holder.
  molecule = ops::Molecule(std::shared_ptr<const ops::MoleculeBlocks>());
}

bool background_work_waited_for() {
  // The handlers are registered once, on the first call, and the outcome is kept: a failed
  // registration is not tried again. The same release function serves the parent and the child.
  static const bool waited_for =
      Py_AtExit(&wait_for_background_at_exit) == 0 &&
      ::pthread_atfork(&hold_background_for_fork, &release_background_after_fork,
                       &release_background_after_fork) == 0;
  return waited_for;
}

std::uint64_t background_forks() { return fork_count().load(); }

// Only a `Started` result adds to the count, and it needs exactly one `end_background_work`.
// Ending refused work would make the unsigned count wrap at zero.
BackgroundStart begin_background_work(std::uint64_t forks_seen) {
  BackgroundCount& count = background_count();
  const std::lock_guard lock(count.mutex);
  if (count.closing) return BackgroundStart::Closing;
  // Compared under the mutex that the fork handler holds, so no fork can come between this check
  // and the increment.
  if (fork_count().load() != forks_seen) return BackgroundStart::AfterFork;
  ++count.running;
  return BackgroundStart::Started;
}

void end_background_work() {
  BackgroundCount& count = background_count();
  const std::lock_guard lock(count.mutex);
  --count.running;
  // Wakes every waiter, as an exit and a fork may both be waiting; each rechecks that `running` is
  // 0.
  count.finished.notify_all();
}

// Gives mutable access without taking a borrow, so the caller must hold the one that suits its
// use.
ops::Molecule& molecule_value(PyObject* self) { return instance_value<ops::Molecule>(self); }

Ref molecule_object(ops::Molecule&& value) {
  PyTypeObject* type = molecule_cell().get_or_create();
  // Checked before the move, so `value` is still intact when the type cannot be made.
  if (type == nullptr) return {};
  return create_instance(type, std::move(value));
}

Ref molecule_object(std::shared_ptr<const ops::MoleculeBlocks>&& blocks) {
  return emplace_instance<ops::Molecule>(molecule_cell().get_or_create(), std::move(blocks));
}

Ref molecule_object(const ops::Molecule& value) {
  PyTypeObject* type = molecule_cell().get_or_create();
  if (type == nullptr) return {};
  return create_instance(type, value);
}

// Always returns null, so a method can return this call directly as its own failure.
PyObject* raise_operation_error(const ops::OperationError& error) {
  if (error.variant_name() == "Unsupported") {
    const std::string message = error.message();
    PyErr_SetString(PyExc_NotImplementedError, message.c_str());
    return nullptr;
  }
  raise_library_error(error);
  return nullptr;
}

}  // namespace tarvex::py

namespace tarvex::ops {

// Passes 0 because the maker is not known here. A molecule that is not accepted keeps its blocks,
// and its owner frees them as usual.
void release_parts(Molecule& molecule) { py::defer_molecule(molecule, 0); }

}  // namespace tarvex::ops
