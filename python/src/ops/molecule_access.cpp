// The Molecule methods that read atoms, bonds and properties, attach a user
// property to one atom, hand out the topology block and a builder, and
// assemble a molecule from detached parts. Reads return detached copies.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/values/values.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/atom_views.hpp"
#include "python/src/model/blocks.hpp"
#include "python/src/ops/builder.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/model/property_values.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {
namespace {

// Implements the Molecule methods that read data out of a molecule, plus two that set an atom
// property and one that assembles a molecule. A typical read binds its Python arguments, takes a
// shared borrow of the object, converts the arguments, looks up the value and returns a new Python
// object, all while the borrow is held. The shared_query and shared_read frames carry that
// sequence, and set_atom_property_ spells it out itself because it needs an exclusive borrow.
// Lookups differ in how they treat a bad index: some return None and others raise. The table at
// the end ties the functions to their Python names and is handed out as a span.
const ClassDescription& description() { return molecule_cell().description(); }

// Binds the arguments, takes a shared borrow of the molecule and runs
// `body(molecule, given)`, which converts the arguments and reads.
template <std::size_t N, class Body>
PyObject* shared_query(PyObject* self, const char* function, const char* const (&names)[N],
                       std::size_t required, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, Body body) {
  // Zeroed so that an optional argument the caller left out can be recognized as null;
  // molecule_atom_metadata relies on this.
  PyObject* given[N] = {};
  if (!bind_arguments({function, names, N, required}, args, nargs, kwnames, given)) return nullptr;
  // The borrow lives until this function returns, so it also covers the body and the building of
  // its result. Taking it after the binding means that a call with wrong arguments fails before
  // the object is borrowed.
  SharedBorrow borrow(self, description());
  if (!borrow.ok()) return nullptr;
  // The cast to const keeps a body from changing the molecule under a borrow that other readers
  // may share.
  return body(static_cast<const ops::Molecule&>(molecule_value(self)), given);
}

template <class Body>
PyObject* shared_read(PyObject* self, Body body) {
  // The frame for methods without arguments: the same borrow and const view as shared_query, with
  // no binding step.
  SharedBorrow borrow(self, description());
  if (!borrow.ok()) return nullptr;
  return body(static_cast<const ops::Molecule&>(molecule_value(self)));
}

Ref text_value(const model::PropertyValue& value) {
  // The text is a local string and the next line only views it, so the Python object has to be
  // made before this function returns.
  const std::string text = core::format_property_value(value);
  return to_python(std::string_view(text));
}

// ---- atoms and bonds -------------------------------------------------------------------------

PyObject* molecule_atom(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  static const char* const kNames[] = {"atom_id"};
  return shared_query(
      self, "Molecule.atom", kNames, 1, args, nargs, kwnames,
      [](const ops::Molecule& molecule, PyObject* const* given) -> PyObject* {
        auto atom = index_argument(given[0], "atom_id");
        if (!atom) return nullptr;
        const model::TopologyBlock& topology = molecule.topology();
        // Checked before the metadata is computed, so an index past the end costs no valence
        // calculation. With 5 atoms, index 4 is the last one accepted and 5 gives None.
        if (*atom >= topology.atoms.size()) Py_RETURN_NONE;
        const auto index = static_cast<std::size_t>(*atom);
        // The metadata is calculated for the whole molecule even though one entry is used, so
        // reading many atoms through this method repeats that work; molecule_atoms does it once
        // for the full list.
        auto facts = ops::atom_metadata_view(molecule, true);
        if (!facts) {
          // A failed valence calculation does not make the call fail. The atom is still returned
          // and carries the error in its view, so its other data stays readable.
          return atom_object(atom_view(topology, index,
                                       std::make_shared<const model::AtomValenceError>(
                                           std::move(facts.error()))))
              .release();
        }
        // Indexes the metadata with the atom's own index, which requires one entry per atom in
        // graph order.
        return atom_object(atom_view(topology, index, (*facts)[index])).release();
      });
}

PyObject* molecule_atoms(PyObject* self, PyObject*) {
  return shared_read(self, [](const ops::Molecule& molecule) -> PyObject* {
    // One calculation serves the whole list. Exactly one of the two trailing arguments of
    // atom_list is then non-null: the metadata on success, the shared error on failure.
    auto facts = ops::atom_metadata_view(molecule, true);
    if (!facts) {
      return atom_list(molecule.topology(), nullptr,
                       std::make_shared<const model::AtomValenceError>(std::move(facts.error())))
          .release();
    }
    // Passes a pointer to the local metadata, which is valid only during this call, so the list
    // must not keep the pointer itself.
    return atom_list(molecule.topology(), &*facts, nullptr).release();
  });
}

PyObject* molecule_atom_metadata(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  static const char* const kNames[] = {"recalculate"};
  return shared_query(
      self, "Molecule.atom_metadata", kNames, 0, args, nargs, kwnames,
      [](const ops::Molecule& molecule, PyObject* const* given) -> PyObject* {
        // The default has to agree with the signature written in the method table, which is only
        // text.
        bool recalculate = true;
        if (given[0] != nullptr) {
          auto flag = to_flag(given[0]);
          if (!flag) {
            // Runs after to_flag has failed and supplies the name of the argument at fault.
            note_argument("recalculate");
            return nullptr;
          }
          recalculate = *flag;
        }
        auto facts = ops::atom_metadata_view(molecule, recalculate);
        // Here a valence error is raised, whereas atom and atoms store it in the values they
        // return: the metadata is the whole result, so there is nothing else to hand back.
        if (!facts) {
          raise_library_error(facts.error());
          return nullptr;
        }
        return atom_metadata_list(std::move(*facts)).release();
      });
}

PyObject* molecule_bond(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  static const char* const kNames[] = {"bond_id"};
  return shared_query(self, "Molecule.bond", kNames, 1, args, nargs, kwnames,
                      [](const ops::Molecule& molecule, PyObject* const* given) -> PyObject* {
                        auto bond = index_argument(given[0], "bond_id");
                        if (!bond) return nullptr;
                        const auto& bonds = molecule.topology().bonds;
                        // The comparison is made on the full 64-bit index before the cast to
                        // size_t, so a huge index cannot be shortened into a valid one on a
                        // platform with a narrower size_t.
                        if (*bond >= bonds.size()) Py_RETURN_NONE;
                        return bond_object(bonds[static_cast<std::size_t>(*bond)]).release();
                      });
}

PyObject* molecule_bonds(PyObject* self, PyObject*) {
  return shared_read(self, [](const ops::Molecule& molecule) {
    return bond_list(molecule.topology().bonds).release();
  });
}

// ---- molecule properties -----------------------------------------------------------------

PyObject* molecule_property(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static const char* const kNames[] = {"key"};
  return shared_query(self, "Molecule.property", kNames, 1, args, nargs, kwnames,
                      [](const ops::Molecule& molecule, PyObject* const* given) -> PyObject* {
                        auto key = str_argument(given[0], "key");
                        if (!key) return nullptr;
                        const model::PropertyValue* value = molecule.properties().prop(*key);
                        // A null pointer from prop means that the key is absent, and this becomes
                        // None, not a KeyError.
                        if (value == nullptr) Py_RETURN_NONE;
                        // Molecule properties go through property_value_object, while
                        // atom_property uses plain_property_value, so the two methods need not
                        // return the same Python form for a stored value.
                        return property_value_object(*value).release();
                      });
}

PyObject* molecule_properties(PyObject* self, PyObject*) {
  return shared_read(self, [](const ops::Molecule& molecule) {
    return molecule_properties_object(molecule.properties()).release();
  });
}

// ---- atom properties -----------------------------------------------------------------------

PyObject* molecule_atom_property(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  static const char* const kNames[] = {"atom", "key"};
  return shared_query(
      self, "Molecule.atom_property", kNames, 2, args, nargs, kwnames,
      [](const ops::Molecule& molecule, PyObject* const* given) -> PyObject* {
        auto atom = index_argument(given[0], "atom");
        if (!atom) return nullptr;
        auto key = str_argument(given[1], "key");
        if (!key) return nullptr;
        const auto& atoms = molecule.topology().atoms;
        if (*atom >= atoms.size()) {
          // An index past the end is an error here, unlike in Molecule.atom. The error carries the
          // index and the atom count, and None is left to mean that the atom exists but lacks the
          // key.
          return raise_operation_error(ops::OperationError::AtomPropertyIndex{*atom, atoms.size()});
        }
        const model::PropertyValue* value =
            atoms[static_cast<std::size_t>(*atom)].body.props.get(*key);
        if (value == nullptr) Py_RETURN_NONE;
        return plain_property_value(*value).release();
      });
}

// The converted arguments shared by the copying and the in-place setter. The key is a view that
// owns no text, so the struct must be used up while the Python arguments are still alive.
struct AtomPropertyArguments {
  std::uint64_t atom;
  std::string_view key;
  model::PropertyValue value;
};

// Converts in positional order and stops at the first failure, so with several bad arguments the
// earliest one is reported. Both setters call it with their borrow already held.
std::optional<AtomPropertyArguments> atom_property_arguments(PyObject* const* given) {
  auto atom = index_argument(given[0], "atom");
  if (!atom) return std::nullopt;
  auto key = str_argument(given[1], "key");
  if (!key) return std::nullopt;
  auto value = extract_property_value(given[2]);
  if (!value) return std::nullopt;
  return AtomPropertyArguments{*atom, *key, std::move(*value)};
}

// The order must match the indices given[0] to given[2] read in atom_property_arguments.
constexpr const char* kAtomPropertyNames[] = {"atom", "key", "value"};

PyObject* molecule_with_atom_property(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  return shared_query(self, "Molecule.with_atom_property", kAtomPropertyNames, 3, args, nargs,
                      kwnames, [](const ops::Molecule& molecule, PyObject* const* given) -> PyObject* {
                        auto arguments = atom_property_arguments(given);
                        if (!arguments) return nullptr;
                        // The source is passed as const and the changed molecule comes back as a
                        // separate value, which is then wrapped in a new Python object.
                        auto result = ops::with_atom_property_op(molecule, arguments->atom,
                                                                 arguments->key, arguments->value);
                        if (!result) return raise_operation_error(result.error());
                        return molecule_object(std::move(*result)).release();
                      });
}

// Does not use shared_query, because that frame takes a shared borrow and passes the molecule as
// const, while this operation writes to it.
PyObject* molecule_set_atom_property_(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  PyObject* given[3] = {};
  if (!bind_arguments({"Molecule.set_atom_property_", kAtomPropertyNames, 3, 3}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  // Requires that no other borrow is active. It is taken before the arguments are converted, so a
  // borrow conflict is reported ahead of a bad atom, key or value.
  ExclusiveBorrow borrow(self, description());
  if (!borrow.ok()) return nullptr;
  auto arguments = atom_property_arguments(given);
  if (!arguments) return nullptr;
  auto result = ops::set_atom_property_in_place_op(molecule_value(self), arguments->atom,
                                                   arguments->key, arguments->value);
  if (!result) return raise_operation_error(result.error());
  Py_RETURN_NONE;
}

// One body for two methods. The flag picks the atom or the bond table at compile time, since the
// two rows keep their properties under different members.
template <bool Atoms>
PyObject* property_string(PyObject* self, const char* function, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"id", "key"};
  return shared_query(
      self, function, kNames, 2, args, nargs, kwnames,
      [](const ops::Molecule& molecule, PyObject* const* given) -> PyObject* {
        auto id = index_argument(given[0], "id");
        if (!id) return nullptr;
        auto key = str_argument(given[1], "key");
        if (!key) return nullptr;
        const model::TopologyBlock& topology = molecule.topology();
        // Stays null both when the id is past the end and when the key is missing, so both cases
        // end in the None return below.
        const model::PropertyValue* value = nullptr;
        if constexpr (Atoms) {
          if (*id < topology.atoms.size()) {
            value = topology.atoms[static_cast<std::size_t>(*id)].body.props.get(*key);
          }
        } else {
          if (*id < topology.bonds.size()) {
            value = topology.bonds[static_cast<std::size_t>(*id)].properties.get(*key);
          }
        }
        if (value == nullptr) Py_RETURN_NONE;
        // Gives the value as text through core::format_property_value, where atom_property returns
        // the typed value.
        return text_value(*value).release();
      });
}

PyObject* molecule_atom_property_string(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  return property_string<true>(self, "Molecule.atom_property_string", args, nargs, kwnames);
}

PyObject* molecule_bond_property_string(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  return property_string<false>(self, "Molecule.bond_property_string", args, nargs, kwnames);
}

// ---- parts ---------------------------------------------------------------------------------

PyObject* molecule_from_parts(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  // A static method, so there is no object to borrow and the first parameter is left unnamed. The
  // parts are bound and converted in one step.
  auto parts = parts_arguments("Molecule.from_parts", args, nargs, kwnames);
  if (!parts) return nullptr;
  return molecule_object(
             ops::molecule_from_parts(parts->topology, parts->coordinates, parts->properties))
      .release();
}

PyObject* molecule_topology(PyObject* self, PyObject*) {
  return shared_read(self, [](const ops::Molecule& molecule) {
    // The Python topology object is built while the borrow is still held, so no in-place method
    // can change the block halfway through.
    return topology_block_object(molecule.topology()).release();
  });
}

PyObject* molecule_to_builder(PyObject* self, PyObject*) {
  return shared_read(self, [](const ops::Molecule& molecule) {
    // The builder receives a state made from the molecule, not the Python object, so this borrow
    // ends with the call and does not last as long as the builder.
    return molecule_builder_object(ops::builder_state_from_molecule(molecule)).release();
  });
}

// There is no zero entry at the end, so a consumer must use the length of the span. Each docstring
// starts with the method name, a signature and the "--" line, the form from which CPython derives
// __text_signature__; the name in it must equal the entry's name.
const PyMethodDef kMoleculeAccessMethods[] = {
    {"atom", TARVEX_FASTCALL(molecule_atom),
     "atom($self, atom_id)\n--\n\nReturn the read-only Atom at the zero-based graph index, or None "
     "if the index is out of range."},
    {"atoms", TARVEX_NOARGS(molecule_atoms),
     "atoms($self)\n--\n\nReturn read-only atom values in graph order with recalculated valence "
     "metadata. Use atom_metadata(recalculate=False) to inspect an existing valid cache without "
     "recalculation."},
    {"atom_metadata", TARVEX_FASTCALL(molecule_atom_metadata),
     "atom_metadata($self, recalculate=True)\n--\n\nReturn atom-indexed metadata. "
     "recalculate=True requests a fresh calculation; False requires an existing valid cache and "
     "raises ValenceError if it is absent or invalid. Does not modify graph topology."},
    {"bond", TARVEX_FASTCALL(molecule_bond),
     "bond($self, bond_id)\n--\n\nReturn the read-only Bond at the zero-based graph index, or None "
     "if the index is out of range."},
    {"bonds", TARVEX_NOARGS(molecule_bonds),
     "bonds($self)\n--\n\nReturn bond rows in graph order."},
    {"property", TARVEX_FASTCALL(molecule_property),
     "property($self, key)\n--\n\nReturn the stored value for the requested property key, or None "
     "if absent."},
    {"properties", TARVEX_NOARGS(molecule_properties),
     "properties($self)\n--\n\nReturn a detached snapshot of the stored properties."},
    {"atom_property", TARVEX_FASTCALL(molecule_atom_property),
     "atom_property($self, atom, key)\n--\n\nRead typed user metadata; missing keys return None."},
    {"with_atom_property", TARVEX_FASTCALL(molecule_with_atom_property),
     "with_atom_property($self, atom, key, value)\n--\n\nReturn an independently editable "
     "molecule with one typed user property."},
    {"set_atom_property_", TARVEX_FASTCALL(molecule_set_atom_property_),
     "set_atom_property_($self, atom, key, value)\n--\n\nSet one typed user property in place; "
     "shared copies remain unchanged."},
    {"atom_property_string", TARVEX_FASTCALL(molecule_atom_property_string),
     "atom_property_string($self, id, key)\n--\n\nReturn the string projection of an atom "
     "property; invalid indices/types raise an error."},
    {"bond_property_string", TARVEX_FASTCALL(molecule_bond_property_string),
     "bond_property_string($self, id, key)\n--\n\nReturn the string projection of a bond "
     "property; invalid indices/types raise an error."},
    {"from_parts", TARVEX_FASTCALL(molecule_from_parts) | METH_STATIC,
     "from_parts(topology, coordinates, properties)\n--\n\nConstruct a value from explicit "
     "detached parts; required structural consistency is checked at the public boundary."},
    {"topology", TARVEX_NOARGS(molecule_topology),
     "topology($self)\n--\n\nReturns the immutable topology value."},
    {"to_builder", TARVEX_NOARGS(molecule_to_builder),
     "to_builder($self)\n--\n\nReturn an editable builder initialized from this molecule; "
     "building changes does not modify the source."},
};

}  // namespace

// The array has static storage, so the returned span stays valid after the call.
std::span<const PyMethodDef> molecule_access_methods() { return kMoleculeAccessMethods; }

}  // namespace tarvex::py
