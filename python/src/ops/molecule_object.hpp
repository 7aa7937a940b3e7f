// The Python class Molecule: one molecule value and a borrow counter per
// object. Methods that read or return a new molecule take a shared borrow;
// methods whose names end in an underscore take the exclusive borrow and
// replace the value in place (and leave it untouched when they fail).
//
// The class's method table is assembled from the domain files that add
// methods (perception, sanitization and hydrogens; chemistry problems;
// fragments and scaffolds; SMILES in and out; 2D coordinates; the binary
// archive and pickling).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "python/src/machinery/class_machinery.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {

ClassTypeCell& molecule_cell();

// The value held by a Molecule object.
ops::Molecule& molecule_value(PyObject* self);

// A new Molecule object holding the value, moved in or copied (no __new__
// or __init__ runs).
Ref molecule_object(ops::Molecule&& value);
Ref molecule_object(const ops::Molecule& value);
// The same with the value made in the object from its blocks (a reader's
// result), instead of moved there.
Ref molecule_object(std::shared_ptr<const ops::MoleculeBlocks>&& blocks);

// While a reader parses on the worker pool, the molecules the interpreter
// drops wait here instead of being freed one by one on its thread (each is
// a few dozen blocks, mostly built on other threads, whose freeing would
// contend with the pool as it reads on); the reader frees them on the pool
// with its next batch. Only molecules that alone hold their blocks wait,
// and no more than a bounded number: the rest are freed as usual. All of
// it runs under the interpreter lock.
class DeferredMoleculeRelease {
 public:
  DeferredMoleculeRelease() = default;
  DeferredMoleculeRelease(DeferredMoleculeRelease&& other) noexcept
      : started_(std::exchange(other.started_, false)) {}
  DeferredMoleculeRelease& operator=(DeferredMoleculeRelease&&) = delete;
  ~DeferredMoleculeRelease() { stop(); }

  // Starts deferring (once per holder).
  void start();
  // Stops; when no holder is left, the waiting molecules are freed.
  void stop();

 private:
  bool started_ = false;
};

// The molecules waiting to be freed, with the `pool_thread_tag` of each
// one's maker (0: not known), taken out (interpreter lock held).
struct DeferredMolecules {
  std::vector<ops::Molecule> molecules;
  std::vector<std::uint32_t> makers;  // by `molecules`
};
DeferredMolecules take_deferred_molecules();

// Whether a holder defers now, with room left for more molecules.
bool deferring_molecules();
// Takes `molecule` in to wait with the others, with the tag of its maker
// (0: not known), when a holder defers, room is left and it alone holds its
// blocks (one that shares them frees nothing when it goes); otherwise it is
// left to the caller. The records of a batch the interpreter drops wait
// this way too (interpreter lock held).
void defer_molecule(ops::Molecule& molecule, std::uint32_t maker);

// Work that threads of their own do without the interpreter (reading SD
// batches ahead, freeing what the caller dropped). The interpreter's exit
// waits for it and lets no more start; a fork waits for it and holds off
// new work until it is done, so that no child inherits work half done.
// `background_work_waited_for` sets those waits up on first use: without
// them no such thread may run. `begin_background_work` counts work as
// running, unless the process forked since `forks_seen` (a count of
// `background_forks`) or the interpreter exits; `end_background_work` ends
// it.
enum class BackgroundStart : std::uint8_t { Started, AfterFork, Closing };
bool background_work_waited_for();
std::uint64_t background_forks();
BackgroundStart begin_background_work(std::uint64_t forks_seen);
void end_background_work();

// A molecule a reader handed out, by its blocks, and the `pool_thread_tag`
// of the thread that made it (0: not known).
struct DroppedMolecule {
  const ops::MoleculeBlocks* blocks = nullptr;
  std::uint32_t maker = 0;
};

// Raises an operation's failure and returns null. An operation that this
// build does not provide yet (kind Unsupported) raises NotImplementedError
// with the error's text instead of OperationError.
PyObject* raise_operation_error(const ops::OperationError& error);

// The methods each domain file adds, without terminating entries.
std::span<const PyMethodDef> molecule_perception_methods();
std::span<const PyMethodDef> molecule_smiles_methods();
std::span<const PyMethodDef> molecule_cx_smiles_methods();
std::span<const PyMethodDef> molecule_random_fragment_smiles_methods();
std::span<const PyMethodDef> molecule_inchi_methods();
std::span<const PyMethodDef> molecule_molfile_methods();
std::span<const PyMethodDef> molecule_smarts_methods();
std::span<const PyMethodDef> molecule_search_methods();
std::span<const PyMethodDef> molecule_depiction_methods();
std::span<const PyMethodDef> molecule_coordinate_3d_methods();
std::span<const PyMethodDef> molecule_distance_matrix_methods();
std::span<const PyMethodDef> molecule_bounds_matrix_methods();
std::span<const PyMethodDef> molecule_embedding_methods();
std::span<const PyMethodDef> molecule_cip_methods();
std::span<const PyMethodDef> molecule_fragment_methods();
std::span<const PyMethodDef> molecule_chemistry_problem_methods();
std::span<const PyMethodDef> molecule_access_methods();
std::span<const PyMethodDef> molecule_orvane_methods();
std::span<const PyMethodDef> molecule_descriptor_methods();
std::span<const PyMethodDef> molecule_archive_methods();
std::span<const PyMethodDef> molecule_fingerprint_methods();
std::span<const PyMethodDef> molecule_torsion_methods();
std::span<const PyMethodDef> molecule_atom_pair_methods();
std::span<const PyMethodDef> molecule_path_fingerprint_methods();
std::span<const PyMethodDef> molecule_path_score_methods();
std::span<const PyMethodDef> molecule_hash_methods();
std::span<const PyMethodDef> molecule_mmff_methods();
std::span<const PyMethodDef> molecule_uff_methods();
std::span<const PyMethodDef> molecule_stereoisomer_methods();
std::span<const PyMethodDef> molecule_potential_stereo_methods();
std::span<const PyMethodDef> molecule_structure_tag_methods();
std::span<const PyMethodDef> molecule_drawing_methods();
std::span<const PyMethodDef> molecule_alignment_methods();
std::span<const PyMethodDef> molecule_reaction_methods();
std::span<const PyMethodDef> molecule_tautomer_methods();
std::span<const PyMethodDef> molecule_tautomer_enumeration_methods();

}  // namespace tarvex::py

namespace tarvex::ops {
// The release of a Molecule object's value, found by the class machinery:
// the value waits in the deferred release while a holder is started.
void release_parts(Molecule& molecule);
}  // namespace tarvex::ops
