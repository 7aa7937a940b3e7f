#include "python/src/ops/molecule_object.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "base/base.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

const ops::Molecule& held(PyObject* self) { return instance_value<ops::Molecule>(self); }

PyObject* molecule_new(PyObject*, PyObject*) { return molecule_object(ops::Molecule()).release(); }

// The reads below take a shared borrow; they copy nothing.
template <class Read>
PyObject* with_shared(PyObject* self, Read read) {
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

Py_ssize_t length(PyObject* self) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return -1;
  return static_cast<Py_ssize_t>(held(self).topology().atoms.size());
}

PyObject* representation(PyObject* self) {
  return with_shared(self, [](const ops::Molecule& m) {
    const std::string text = "Molecule(num_atoms=" + std::to_string(m.topology().atoms.size()) +
                             ", num_bonds=" + std::to_string(m.topology().bonds.size()) + ")";
    return to_python(std::string_view(text));
  });
}

PyMethodDef kCoreMethods[] = {
    {"new", &molecule_new, METH_NOARGS | METH_STATIC,
     "new()\n--\n\nConstruct a Molecule value from the supplied inputs."},
    {"num_atoms", &num_atoms, METH_NOARGS,
     "num_atoms($self)\n--\n\nNumber of atoms in the graph or selected structure."},
    {"num_bonds", &num_bonds, METH_NOARGS, "num_bonds($self)\n--\n\nNumber of bonds in the graph."},
};

PyType_Slot kSlots[] = {
    {Py_sq_length, reinterpret_cast<void*>(&length)},
    {Py_tp_repr, reinterpret_cast<void*>(&representation)},
    {0, nullptr},
};

const ClassDescription& molecule_class_description() {
  static const ClassDescription kDescription = [] {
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
    methods->push_back({nullptr, nullptr, 0, nullptr});
    ClassItems declared;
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
struct DeferredMolecules {
  std::size_t holders = 0;
  std::vector<ops::Molecule> waiting;
};

DeferredMolecules& deferred_molecules() {
  static auto* deferred = new DeferredMolecules();
  return *deferred;
}

// Background work: what the threads of their own do without the
// interpreter. The interpreter's exit waits for it and lets no more start,
// so that none runs on into the teardown of the process; a fork waits for
// it too and holds the lock until it is done, so that no child inherits
// work half done and none starts while the process forks.
struct BackgroundCount {
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = 0;
  bool closing = false;
};

std::atomic<std::uint64_t>& fork_count() {
  static std::atomic<std::uint64_t> forks{0};
  return forks;
}

BackgroundCount& background_count() {
  static auto* count = new BackgroundCount();
  return *count;
}

void wait_for_background_at_exit() {
  BackgroundCount& count = background_count();
  std::unique_lock lock(count.mutex);
  count.closing = true;
  count.finished.wait(lock, [&] { return count.running == 0; });
}

void hold_background_for_fork() {
  BackgroundCount& count = background_count();
  std::unique_lock lock(count.mutex);
  count.finished.wait(lock, [&] { return count.running == 0; });
  fork_count().fetch_add(1);
  // Held across the fork; released by `release_background_after_fork` in
  // the parent and in the child.
  lock.release();
}

void release_background_after_fork() { background_count().mutex.unlock(); }

// A reader's last batches, each a group of molecules waited for as they
// are dropped.
struct DroppedGroup {
  std::vector<const ops::MoleculeBlocks*> blocks;  // sorted
  std::vector<std::uint32_t> makers;               // by `blocks`
  std::vector<bool> seen;
  std::size_t left = 0;  // listed molecules not released yet
  std::int32_t jobs = 1;
  std::vector<ops::Molecule> waiting;
  std::vector<std::uint32_t> waiting_makers;
};

// The groups waited for: a batch before the last and the last.
constexpr std::size_t kDroppedGroups = 2;

std::vector<DroppedGroup>& dropped_groups() {
  static auto* groups = new std::vector<DroppedGroup>();
  return *groups;
}

// Frees a group's molecules on the pool, each on the thread that made it:
// the memory then goes back to that thread's own heap instead of all
// threads contending for every heap.
void release_group(std::vector<ops::Molecule>& left, const std::vector<std::uint32_t>& makers,
                   std::int32_t jobs) {
  release_by_maker(makers, jobs, [&](std::size_t i) {
    left[i] = ops::Molecule(std::shared_ptr<const ops::MoleculeBlocks>());
  });
  left = {};
}

// Frees what a group holds on a thread of its own (counted as background
// work), so that the caller, who dropped the last batch it read, does not
// wait for it; where no thread can be started, on the pool with the
// interpreter lock released, as a batch's release does.
void free_dropped_group(DroppedGroup&& group) {
  std::vector<ops::Molecule> left = std::move(group.waiting);
  std::vector<std::uint32_t> makers = std::move(group.waiting_makers);
  const std::int32_t jobs = group.jobs;
  if (left.empty() || jobs <= 1 || _Py_IsFinalizing()) return;
  if (background_work_waited_for() &&
      begin_background_work(background_forks()) == BackgroundStart::Started) {
    // The thread takes the job over only once it is running.
    struct Job {
      std::vector<ops::Molecule> left;
      std::vector<std::uint32_t> makers;
    };
    std::unique_ptr<Job> job;
    try {
      job = std::make_unique<Job>();
      job->left.swap(left);
      job->makers.swap(makers);
      Job* taken = job.get();
      std::thread([taken, jobs] {
        const std::unique_ptr<Job> owned(taken);
        release_group(owned->left, owned->makers, jobs);
        end_background_work();
      }).detach();
      job.release();
      return;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (job) {
      left.swap(job->left);
      makers.swap(job->makers);
    }
    end_background_work();
  }
  Py_BEGIN_ALLOW_THREADS
  release_group(left, makers, jobs);
  Py_END_ALLOW_THREADS
}

// Ends group `g` (taken out first: freeing releases the interpreter lock).
void end_dropped_group(std::size_t g) {
  std::vector<DroppedGroup>& groups = dropped_groups();
  DroppedGroup group = std::move(groups[g]);
  groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
  free_dropped_group(std::move(group));
}

void end_dropped_groups() {
  while (!dropped_groups().empty()) end_dropped_group(0);
}

// Whether a group keeps `molecule` (a listed one, or a copy of one). A
// group is over once every listed molecule went, or when another molecule
// goes after some of them (the rest are being kept).
bool kept_by_dropped_group(ops::Molecule& molecule) {
  std::vector<DroppedGroup>& groups = dropped_groups();
  if (groups.empty()) return false;
  const ops::MoleculeBlocks* blocks = molecule.blocks().get();
  std::size_t g = 0;
  std::size_t at = 0;
  while (true) {
    if (g == groups.size()) return false;
    DroppedGroup& group = groups[g];
    const auto found = std::lower_bound(group.blocks.begin(), group.blocks.end(), blocks);
    if (blocks != nullptr && found != group.blocks.end() && *found == blocks) {
      at = static_cast<std::size_t>(found - group.blocks.begin());
      break;
    }
    if (group.left < group.blocks.size()) {
      end_dropped_group(g);
      continue;
    }
    ++g;
  }
  DroppedGroup& group = groups[g];
  if (!group.seen[at]) {
    group.seen[at] = true;
    --group.left;
  }
  // A copy sharing the blocks frees nothing when it goes.
  if (molecule.blocks().use_count() == 1) {
    try {
      group.waiting_makers.reserve(group.blocks.size());
      group.waiting.reserve(group.blocks.size());
      group.waiting_makers.push_back(group.makers[at]);
      group.waiting.push_back(std::move(molecule));
    } catch (const std::bad_alloc&) {
      if (group.waiting_makers.size() > group.waiting.size()) group.waiting_makers.pop_back();
    }
  }
  if (group.left == 0) end_dropped_group(g);
  return true;
}

// Past this many waiting molecules (a few batches' worth) a dropped
// molecule is freed at once: a reader that is not stepped on keeps no more
// than that alive.
constexpr std::size_t kMaxDeferredMolecules = 8192;

}  // namespace

void DeferredMoleculeRelease::start() {
  if (started_) return;
  started_ = true;
  end_dropped_groups();
  ++deferred_molecules().holders;
}

void DeferredMoleculeRelease::stop() {
  if (!started_) return;
  started_ = false;
  DeferredMolecules& deferred = deferred_molecules();
  if (--deferred.holders == 0) std::vector<ops::Molecule>().swap(deferred.waiting);
}

std::vector<ops::Molecule> take_deferred_molecules() {
  return std::exchange(deferred_molecules().waiting, {});
}

bool background_work_waited_for() {
  static const bool waited_for =
      Py_AtExit(&wait_for_background_at_exit) == 0 &&
      ::pthread_atfork(&hold_background_for_fork, &release_background_after_fork,
                       &release_background_after_fork) == 0;
  return waited_for;
}

std::uint64_t background_forks() { return fork_count().load(); }

BackgroundStart begin_background_work(std::uint64_t forks_seen) {
  BackgroundCount& count = background_count();
  const std::lock_guard lock(count.mutex);
  if (count.closing) return BackgroundStart::Closing;
  if (fork_count().load() != forks_seen) return BackgroundStart::AfterFork;
  ++count.running;
  return BackgroundStart::Started;
}

void end_background_work() {
  BackgroundCount& count = background_count();
  const std::lock_guard lock(count.mutex);
  --count.running;
  count.finished.notify_all();
}

void free_on_pool_when_dropped(std::span<const DroppedMolecule> molecules, std::int32_t n_jobs) {
  std::vector<DroppedGroup>& groups = dropped_groups();
  if (groups.size() >= kDroppedGroups) end_dropped_group(0);
  if (molecules.empty() || n_jobs <= 1) return;
  try {
    std::vector<DroppedMolecule> sorted(molecules.begin(), molecules.end());
    std::erase_if(sorted, [](const DroppedMolecule& m) { return m.blocks == nullptr; });
    std::sort(sorted.begin(), sorted.end(),
              [](const DroppedMolecule& a, const DroppedMolecule& b) { return a.blocks < b.blocks; });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const DroppedMolecule& a, const DroppedMolecule& b) {
                               return a.blocks == b.blocks;
                             }),
                 sorted.end());
    if (sorted.empty()) return;
    DroppedGroup group;
    group.blocks.reserve(sorted.size());
    group.makers.reserve(sorted.size());
    for (const DroppedMolecule& m : sorted) {
      group.blocks.push_back(m.blocks);
      group.makers.push_back(m.maker);
    }
    group.seen.assign(sorted.size(), false);
    group.left = sorted.size();
    group.jobs = n_jobs;
    groups.push_back(std::move(group));
  } catch (const std::bad_alloc&) {
  }
}

ops::Molecule& molecule_value(PyObject* self) { return instance_value<ops::Molecule>(self); }

Ref molecule_object(ops::Molecule&& value) {
  PyTypeObject* type = molecule_cell().get_or_create();
  if (type == nullptr) return {};
  return create_instance(type, std::move(value));
}

Ref molecule_object(const ops::Molecule& value) {
  PyTypeObject* type = molecule_cell().get_or_create();
  if (type == nullptr) return {};
  return create_instance(type, value);
}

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

void release_parts(Molecule& molecule) {
  if (py::kept_by_dropped_group(molecule)) return;
  py::DeferredMolecules& deferred = py::deferred_molecules();
  if (deferred.holders == 0 || deferred.waiting.size() >= py::kMaxDeferredMolecules) return;
  // A molecule sharing its blocks frees nothing when it goes.
  if (molecule.blocks() == nullptr || molecule.blocks().use_count() != 1) return;
  try {
    deferred.waiting.push_back(std::move(molecule));
  } catch (const std::bad_alloc&) {
    // Left in place, it is freed as usual.
  }
}

}  // namespace tarvex::ops
