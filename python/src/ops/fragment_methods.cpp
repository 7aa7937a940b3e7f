// The fragment and scaffold methods of Molecule: the connected components
// as separate molecules, the largest of them, and the three Murcko reductions.
// Each takes a shared borrow and returns new molecules; the source is never
// changed.
#include <utility>
#include <vector>

#include "python/src/machinery/object_lists.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {
namespace {

using Single = std::expected<ops::Molecule, ops::OperationError> (*)(const ops::Molecule&);

// Run is a template parameter, so each operation gets its own function with the signature that a
// method table needs and no state to carry. It accepts just operations that take a const molecule
// and return one molecule or an error.
template <Single Run>
PyObject* new_molecule(PyObject* self, PyObject*) {
  // Declared outside the inner block so that it outlives the borrow. The block ends the borrow as
  // soon as the operation is done, before an exception is raised or a Python object is created.
  std::expected<ops::Molecule, ops::OperationError> result;
  {
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    result = Run(molecule_value(self));
  }
  if (!result) return raise_operation_error(result.error());
  return molecule_object(std::move(*result)).release();
}

// Follows new_molecule, but for an operation that returns several molecules. The result is
// independent of the source once the borrow has ended.
PyObject* fragments(PyObject* self, PyObject*) {
  std::expected<std::vector<ops::Molecule>, ops::OperationError> result;
  {
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    result = ops::fragments_op(molecule_value(self));
  }
  if (!result) return raise_operation_error(result.error());
  // Each molecule is moved out of the vector into its own Python object, so no molecule is copied,
  // and the list keeps the vector's order. An empty vector gives an empty list, not an error.
  return into_list(std::move(*result), [](ops::Molecule&& value) {
           return molecule_object(std::move(value));
         }).release();
}

const PyMethodDef kFragmentMethods[] = {
    {"fragments", TARVEX_NOARGS(fragments),
     "fragments($self)\n--\n\nReturn sanitized connected components in source order, copying "
     "conformers.\nThe source molecule is unchanged; empty input returns an empty list."},
    {"largest_fragment", TARVEX_NOARGS(new_molecule<&ops::largest_fragment_op>),
     "largest_fragment($self)\n--\n\nMost atoms, last component on ties; empty input raises "
     "OperationError."},
    {"murcko_scaffold", TARVEX_NOARGS(new_molecule<&ops::murcko_scaffold_op>),
     "murcko_scaffold($self)\n--\n\nReturn a new molecule reduced to its Murcko scaffold by "
     "pruning terminal atoms repeatedly, their bonds becoming hydrogens on the atoms that stay."},
    {"net_scaffold", TARVEX_NOARGS(new_molecule<&ops::net_scaffold_op>),
     "net_scaffold($self)\n--\n\nReturn a new molecule keeping ring and linker atoms, with every "
     "atom directly attached to them turned into a dummy atom and the rest removed."},
    {"murcko_decompose", TARVEX_NOARGS(new_molecule<&ops::murcko_decompose_op>),
     "murcko_decompose($self)\n--\n\nReturn the Murcko decomposition: rings, the shortest links "
     "between them and atoms double-bonded to them (ring-exocyclic double bonds included)."},
};

}  // namespace

// The table has no null row at its end; the span supplies the number of entries.
std::span<const PyMethodDef> molecule_fragment_methods() { return kFragmentMethods; }

}  // namespace tarvex::py
