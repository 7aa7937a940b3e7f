// AtomSpec, BondSpec and MoleculeBuilder.
#include "python/src/ops/builder.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "model/model.hpp"
#include "python/src/model/atom_views.hpp"
#include "python/src/model/blocks.hpp"
#include "python/src/model/coordinate_arrays.hpp"
#include "python/src/model/elements.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/model/substance_groups.hpp"

namespace tarvex::py {
namespace {

// One past the last BondOrder member.
constexpr std::uint64_t kBondOrderCount = model::code(model::BondOrder::Zero) + 1;

// The row an AtomSpec describes: every field of an atom row but the id.
struct AtomSpecValue {
  // Kept beside the body rather than in it, so a change made through the body cannot touch the
  // element.
  std::uint8_t atomic_number = 0;
  model::AtomProperties body;
};

// Reads the value straight out of the instance with no class check here. Call it with a method's
// or slot's own receiver, or with an argument that downcast_argument has already accepted, as
// builder_add_atom does. The reference points into the Python object and lasts no longer than that
// object.
const AtomSpecValue& atom_spec_of(PyObject* self) { return instance_value<AtomSpecValue>(self); }
const model::BondSpec& bond_spec_of(PyObject* self) {
  return instance_value<model::BondSpec>(self);
}

// An integer argument narrowed to [low, high]: the interpreter's conversion
// to 64 bits first (its own errors), then "out of range integral type
// conversion attempted" outside the field. Noted with the argument's name.
std::optional<long long> bounded_integer(PyObject* value, long long low, long long high,
                                         const char* argument) {
  // PyLong_AsLongLong returns -1 for an error and for a genuine -1, so the result alone cannot
  // tell them apart. The pending-exception test does: a charge of -1 passes, while a non-integer
  // or a number beyond 64 bits stops here with the interpreter's own exception.
  const long long number = PyLong_AsLongLong(value);
  if (number == -1 && PyErr_Occurred()) {
    note_argument(argument);
    return std::nullopt;
  }
  // Both ends are included. With the int8 limits -128 and 127, the value 127 passes and 128 raises
  // OverflowError.
  if (number < low || number > high) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    note_argument(argument);
    return std::nullopt;
  }
  // Once a value gets here, callers may narrow it to the type whose limits they passed without
  // changing it.
  return number;
}

// A bond order given as a BondOrder member, an integer code or a lower-case
// member name; raised without a note.
std::optional<model::BondOrder> bond_order_argument(PyObject* value) {
  // An empty result means the exception is already set, so callers just return nullptr.
  auto code = extract_python_enum_member(value, "BondOrder");
  if (!code) return std::nullopt;
  // The cast to unsigned lets one comparison cover both ends: a code of -1 becomes 2**64 - 1,
  // which is far above the count and is refused like a code that is too large. This check depends
  // on Zero staying the last member of BondOrder, since the count is derived from it.
  if (static_cast<std::uint64_t>(*code) >= kBondOrderCount) {
    PyErr_Format(PyExc_ValueError, "invalid BondOrder code: %lld", static_cast<long long>(*code));
    return std::nullopt;
  }
  // The cast itself checks nothing; it yields a listed order because the range test above has
  // passed.
  return static_cast<model::BondOrder>(*code);
}

// ---- AtomSpec ---------------------------------------------------------------------------

Ref new_atom_spec(PyTypeObject* type, AtomSpecValue value) {
  return create_instance(type, std::move(value));
}

// Shared end of the constructor and of AtomSpec.new, which differ in how they bind arguments and
// where they get the type. The caller supplies a type that is not null.
PyObject* atom_spec_from_element(PyTypeObject* type, PyObject* element) {
  auto number = element_argument(element, "element");
  if (!number) return nullptr;
  // The empty braces value-initialise the body, so a fresh spec carries the element and the
  // defaults of AtomProperties. The with_* methods then fill in the rest, each on a new copy.
  return new_atom_spec(type, AtomSpecValue{*number, {}}).release();
}

// The tp_new slot. The interpreter passes the class being instantiated, and the instance is made
// in that class.
PyObject* atom_spec_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* const kNames[] = {"element"};
  PyObject* given = nullptr;
  if (!bind_arguments({"AtomSpec", kNames, 1, 1}, args, kwargs, {&given, 1})) return nullptr;
  return atom_spec_from_element(type, given);
}

// A static method is given no class or receiver, so the first parameter is unused and the type has
// to come from the class cell.
PyObject* atom_spec_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"element"};
  PyObject* given = nullptr;
  if (!bind_arguments({"AtomSpec.new", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  // Creating the type can fail, and the null must not reach create_instance. The same test guards
  // the other places in these methods that use a cell.
  PyTypeObject* type = atom_spec_cell().get_or_create();
  if (type == nullptr) return nullptr;
  return atom_spec_from_element(type, given);
}

// The one `value` argument of a with_* method.
PyObject* value_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"value"};
  PyObject* given = nullptr;
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) return nullptr;
  return given;
}

// A copy of the receiver with one field changed, always of class AtomSpec.
template <class Change>
PyObject* atom_spec_with(PyObject* self, Change change) {
  // The change is made on this copy, so the receiver keeps its fields and any other Python
  // reference to it sees no difference. For example, after b = a.with_formal_charge(1), a still
  // has its old charge.
  AtomSpecValue value = atom_spec_of(self);
  // The change gets the body alone, so no with_* method can alter the atomic number. It runs
  // before the type lookup and reports no failure, which is why callers convert and check their
  // argument first.
  change(value.body);
  PyTypeObject* type = atom_spec_cell().get_or_create();
  if (type == nullptr) return nullptr;
  return new_atom_spec(type, std::move(value)).release();
}

// The same for a field of integer type T: the value must fit T, then
// `set(body, value)`.
template <class T, class Set>
PyObject* atom_spec_with_integer(PyObject* self, const char* function, PyObject* const* args,
                                 Py_ssize_t nargs, PyObject* kwnames, Set set) {
  // Binding, then range check, then copy: a bad argument is refused before any new spec is made.
  // `function` is the qualified name handed to the binder.
  PyObject* given = value_argument(function, args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  // The limits of T are passed as long long, so T must be a type whose whole range fits there. For
  // std::uint8_t they are 0 and 255, so both -1 and 256 raise OverflowError instead of wrapping to
  // 255 and 0.
  auto number = bounded_integer(given, std::numeric_limits<T>::min(),
                                std::numeric_limits<T>::max(), "value");
  if (!number) return nullptr;
  // Capturing by reference is fine because atom_spec_with calls the lambda before it returns and
  // does not keep it.
  return atom_spec_with(
      self, [&](model::AtomProperties& body) { set(body, static_cast<T>(*number)); });
}

PyObject* with_formal_charge(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  // Accepts -128 to 127, the range of the stored field. No chemical limit is applied here.
  return atom_spec_with_integer<std::int8_t>(
      self, "AtomSpec.with_formal_charge", args, nargs, kwnames,
      [](model::AtomProperties& body, std::int8_t charge) { body.formal_charge = charge; });
}

PyObject* with_explicit_hydrogens(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  // Accepts 0 to 255. A negative count is refused by the range check, not turned into a large one.
  return atom_spec_with_integer<std::uint8_t>(
      self, "AtomSpec.with_explicit_hydrogens", args, nargs, kwnames,
      [](model::AtomProperties& body, std::uint8_t count) { body.explicit_hydrogens = count; });
}

PyObject* with_atom_map(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  PyObject* given = value_argument("AtomSpec.with_atom_map", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  // Uses the unsigned conversion and its own 32-bit limit in place of bounded_integer. The result
  // has no sign, so the upper end is the one left to check.
  auto number = to_u64(given);
  if (!number) {
    note_argument("value");
    return nullptr;
  }
  // 4294967295 is the largest map number accepted. Without this test the cast below would silently
  // turn 4294967296 into 0.
  if (*number > std::numeric_limits<std::uint32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    note_argument("value");
    return nullptr;
  }
  return atom_spec_with(self, [&](model::AtomProperties& body) {
    body.atom_map = static_cast<std::uint32_t>(*number);
  });
}

PyObject* with_isotope(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  // Mass number 0 clears the isotope.
  return atom_spec_with_integer<std::uint16_t>(
      self, "AtomSpec.with_isotope", args, nargs, kwnames,
      [](model::AtomProperties& body, std::uint16_t mass) {
        // The field is optional, so clearing it is a state of its own, and this method never
        // stores a mass of 0. For example, with_isotope(13) stores 13, and with_isotope(0) on that
        // result gives a spec with no isotope. The largest mass accepted is 65535; whether the
        // element has such an isotope is not looked at here.
        if (mass == 0) {
          body.isotope.reset();
        } else {
          body.isotope = mass;
        }
      });
}

PyObject* with_no_implicit(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  PyObject* given = value_argument("AtomSpec.with_no_implicit", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  // The optional holds a bool, so test the optional itself for failure and dereference it for the
  // value. Mixing up the two would turn a plain False into an error.
  auto flag = to_flag(given);
  if (!flag) {
    note_argument("value");
    return nullptr;
  }
  return atom_spec_with(self, [&](model::AtomProperties& body) { body.no_implicit = *flag; });
}

PyObject* atom_spec_repr(PyObject* self) {
  // The lookup may find no element for the stored number, and the text then shows `*` in place of
  // a symbol. Charge, hydrogens, map number and isotope are left out, so specs that differ just in
  // those print alike; do not compare specs by their repr.
  const auto element = model::Element::from_atomic_number(atom_spec_of(self).atomic_number);
  const std::string text =
      "AtomSpec(element='" + std::string(element ? element->symbol() : "*") + "')";
  // The view refers to the local string, so the Python string has to be made before this function
  // returns.
  return to_python(std::string_view(text)).release();
}

// The part of each doc string before the `--` line is the signature that CPython takes for
// introspection, so keep it in step with the names bound in the function. The row of nulls ends
// the table and must stay last.
PyMethodDef kAtomSpecMethods[] = {
    {"new", TARVEX_FASTCALL(atom_spec_new) | METH_STATIC,
     "new(element)\n--\n\nConstruct a AtomSpec value from the supplied inputs."},
    {"with_formal_charge", TARVEX_FASTCALL(with_formal_charge),
     "with_formal_charge($self, value)\n--\n\nReturn a new AtomSpec with the requested formal "
     "charge."},
    {"with_explicit_hydrogens", TARVEX_FASTCALL(with_explicit_hydrogens),
     "with_explicit_hydrogens($self, value)\n--\n\nReturn a new AtomSpec with the requested "
     "atom-stored explicit hydrogen count."},
    {"with_atom_map", TARVEX_FASTCALL(with_atom_map),
     "with_atom_map($self, value)\n--\n\nReturn a new AtomSpec with the requested reaction "
     "atom-map number."},
    {"with_isotope", TARVEX_FASTCALL(with_isotope),
     "with_isotope($self, value)\n--\n\nReturn a new AtomSpec with the requested isotope mass "
     "number."},
    {"with_no_implicit", TARVEX_FASTCALL(with_no_implicit),
     "with_no_implicit($self, value)\n--\n\nReturn a new AtomSpec controlling whether implicit "
     "hydrogens are allowed."},
    {nullptr, nullptr, 0, nullptr},
};

// The zero slot ends the list. Py_tp_new makes AtomSpec(element) work as a call on the class, next
// to the static method AtomSpec.new.
PyType_Slot kAtomSpecSlots[] = {
    {Py_tp_new, TARVEX_SLOT(atom_spec_construct)},
    {Py_tp_repr, TARVEX_SLOT(atom_spec_repr)},
    {0, nullptr},
};

// Built by a lambda that runs at once, so the description can be const although its items are
// filled in step by step. atom_spec_cell creates its cell from it on first use.
const ClassDescription kAtomSpec = [] {
  ClassItems declared;
  declared.methods = kAtomSpecMethods;
  declared.slots = kAtomSpecSlots;
  return ClassDescription{"AtomSpec",
                          "tarvex",
                          "AtomSpec(element)\n--\n\nAtom construction specification: element, "
                          "charge, hydrogen count, isotope and map information. with_* methods "
                          "return updated specifications.",
                          instance_layout<AtomSpecValue, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- BondSpec ---------------------------------------------------------------------------

PyObject* bond_spec_from(PyTypeObject* type, PyObject* const given[3]) {
  auto begin = to_u64(given[0]);
  if (!begin) {
    note_argument("begin");
    return nullptr;
  }
  auto end = to_u64(given[1]);
  if (!end) {
    note_argument("end");
    return nullptr;
  }
  auto order = bond_order_argument(given[2]);
  // No note is added for the order, unlike for the two indices, because bond_order_argument raises
  // its errors complete.
  if (!order) return nullptr;
  model::BondSpec spec;
  spec.begin = model::AtomId(*begin);
  spec.end = model::AtomId(*end);
  spec.order = *order;
  // Nothing is created until the three conversions have succeeded, so a failure leaves no
  // half-filled object behind.
  return create_instance(type, std::move(spec)).release();
}

// Shared by the constructor and BondSpec.new so that both take the same keywords. The order must
// match the positions that bond_spec_from reads: 0 for begin, 1 for end, 2 for order.
constexpr const char* kBondSpecNames[] = {"begin", "end", "order"};

PyObject* bond_spec_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The array needs one entry per name, because the binder writes its results there. It starts out
  // null.
  PyObject* given[3] = {};
  if (!bind_arguments({"BondSpec", kBondSpecNames, 3, 3}, args, kwargs, given)) return nullptr;
  return bond_spec_from(type, given);
}

PyObject* bond_spec_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[3] = {};
  if (!bind_arguments({"BondSpec.new", kBondSpecNames, 3, 3}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // As with AtomSpec.new, a static method receives no class, so the type is taken from the cell.
  PyTypeObject* type = bond_spec_cell().get_or_create();
  if (type == nullptr) return nullptr;
  return bond_spec_from(type, given);
}

PyObject* bond_spec_repr(PyObject* self) {
  const model::BondSpec& spec = bond_spec_of(self);
  // Prints the raw index values and the name found for the order's code.
  const std::string text = "BondSpec(begin=" + std::to_string(spec.begin.value) +
                           ", end=" + std::to_string(spec.end.value) + ", order='" +
                           std::string(bond_order_name(model::code(spec.order))) + "')";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kBondSpecMethods[] = {
    {"new", TARVEX_FASTCALL(bond_spec_new) | METH_STATIC,
     "new(begin, end, order)\n--\n\nConstruct a BondSpec value from the supplied inputs."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kBondSpecSlots[] = {
    {Py_tp_new, TARVEX_SLOT(bond_spec_construct)},
    {Py_tp_repr, TARVEX_SLOT(bond_spec_repr)},
    {0, nullptr},
};

// Declared immutable, like AtomSpec: no method writes to a BondSpec after it is made, and so it is
// read without a borrow.
const ClassDescription kBondSpec = [] {
  ClassItems declared;
  declared.methods = kBondSpecMethods;
  declared.slots = kBondSpecSlots;
  return ClassDescription{"BondSpec",
                          "tarvex",
                          "BondSpec(begin, end, order)\n--\n\nBond construction specification "
                          "containing begin/end atom indices and bond order.",
                          instance_layout<model::BondSpec, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- MoleculeBuilder: the frame ------------------------------------------------------------

ops::MoleculeBuilderState& state_of(PyObject* self) {
  return instance_value<ops::MoleculeBuilderState>(self);
}

const ClassDescription& builder_description() { return molecule_builder_cell().description(); }

// Binds the arguments, takes the borrow, then runs `body(state, given)`,
// which converts the arguments and performs the method. The borrow is given
// back on every path.
template <bool Exclusive, std::size_t N, class Body>
PyObject* builder_call(PyObject* self, const char* function, const char* const (&names)[N],
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body body) {
  PyObject* given[N] = {};
  // Binding comes before the borrow, so a call with wrong arguments gets its argument error even
  // when the builder is already borrowed. Conversion comes after it, so Python code run by a
  // conversion finds the builder borrowed.
  if (!bind_arguments({function, names, N, N}, args, nargs, kwnames, given)) return nullptr;
  if constexpr (Exclusive) {
    // The borrow is a local object whose destructor gives it back. The body's result is evaluated
    // before that destructor runs, so the body may use references into the state throughout, on
    // its error returns too.
    ExclusiveBorrow borrow(self, builder_description());
    if (!borrow.ok()) return nullptr;
    return body(state_of(self), given);
  } else {
    SharedBorrow borrow(self, builder_description());
    if (!borrow.ok()) return nullptr;
    // The cast to const makes the compiler reject a body that tries to edit the state under a
    // shared borrow. A method that needs to edit must ask for the exclusive form.
    return body(static_cast<const ops::MoleculeBuilderState&>(state_of(self)), given);
  }
}

// The same for methods without arguments, under a shared borrow.
template <class Body>
PyObject* builder_read(PyObject* self, Body body) {
  // There is no binding step because these methods are registered as taking no arguments, or are
  // slots.
  SharedBorrow borrow(self, builder_description());
  if (!borrow.ok()) return nullptr;
  return body(static_cast<const ops::MoleculeBuilderState&>(state_of(self)));
}

template <class T>
PyObject* result_or_raise(std::expected<T, ops::OperationError> result) {
  // The error becomes a Python exception, and the value returned here is passed on unchanged as
  // the method's result.
  if (!result) return raise_operation_error(result.error());
  // Decided at compile time, since an expected<void> has no value to convert. Operations without a
  // result give None; the others hand their value to to_python.
  if constexpr (std::is_void_v<T>) {
    Py_RETURN_NONE;
  } else {
    return to_python(*result).release();
  }
}

// ---- MoleculeBuilder: construction and reads -----------------------------------------------

PyObject* builder_new(PyObject*, PyObject*) {
  // Takes neither class nor arguments. The instance is made by molecule_builder_object, so its
  // type comes from the cell.
  return molecule_builder_object(ops::empty_builder_state()).release();
}

PyObject* builder_from_parts(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  auto parts = parts_arguments("MoleculeBuilder.from_parts", args, nargs, kwnames);
  if (!parts) return nullptr;
  // The three parts go into the state in the order topology, coordinates, properties, which the
  // aggregate initialisation relies on. They are not compared with each other here, so coordinates
  // that do not fit the topology are not noticed at this step.
  return molecule_builder_object(
             ops::MoleculeBuilderState{parts->topology, parts->coordinates, parts->properties})
      .release();
}

PyObject* builder_atoms(PyObject* self, PyObject*) {
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    return atom_list(state.topology, nullptr, nullptr).release();
  });
}
PyObject* builder_bonds(PyObject* self, PyObject*) {
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    return bond_list(state.topology.bonds).release();
  });
}
PyObject* builder_coordinates(PyObject* self, PyObject*) {
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    return coordinate_block_object(state.coordinates).release();
  });
}
PyObject* builder_properties(PyObject* self, PyObject*) {
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    return molecule_properties_object(state.properties).release();
  });
}
PyObject* builder_substance_groups(PyObject* self, PyObject*) {
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    return substance_group_list(state.topology.substance_groups).release();
  });
}
PyObject* builder_stereo_groups(PyObject* self, PyObject*) {
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    return stereo_group_list(state.topology.stereo_groups).release();
  });
}
PyObject* builder_build(PyObject* self, PyObject*) {
  // The state is const here, so building does not use the builder up: it can be edited further and
  // built again, and each call starts from the state of that moment.
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    return molecule_object(ops::build_molecule_from_builder(state)).release();
  });
}

PyObject* builder_repr(PyObject* self) {
  // Even the repr takes a shared borrow, because it reads sizes that an edit could be changing. If
  // the borrow is refused, repr() raises. A builder with two atoms and one bond prints as
  // `MoleculeBuilder(num_atoms=2, num_bonds=1)`.
  return builder_read(self, [](const ops::MoleculeBuilderState& state) {
    const std::string text = "MoleculeBuilder(num_atoms=" +
                             std::to_string(state.topology.atoms.size()) +
                             ", num_bonds=" + std::to_string(state.topology.bonds.size()) + ")";
    return to_python(std::string_view(text)).release();
  });
}

// ---- MoleculeBuilder: topology edits ---------------------------------------------------------

PyObject* builder_add_atom(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static const char* const kNames[] = {"spec"};
  return builder_call<true>(
      self, "MoleculeBuilder.add_atom", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        // This check must come before atom_spec_of, which would read any object's memory as an
        // AtomSpecValue.
        if (downcast_argument(given[0], atom_spec_cell(), "spec") == nullptr) return nullptr;
        const AtomSpecValue& spec = atom_spec_of(given[0]);
        // Unlike the other edits, the result is converted directly with no error branch: once the
        // argument is an AtomSpec, adding an atom has no refusal to report.
        return to_python(ops::builder_add_atom(state, spec.atomic_number, spec.body)).release();
      });
}

PyObject* builder_add_bond(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static const char* const kNames[] = {"spec"};
  return builder_call<true>(
      self, "MoleculeBuilder.add_bond", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        // The class check has to come first here too, because bond_spec_of does not make it.
        if (downcast_argument(given[0], bond_spec_cell(), "spec") == nullptr) return nullptr;
        // A spec is not tied to a builder, so this is where its indices first meet actual atoms. A
        // refusal from the operation is raised as an exception.
        return result_or_raise(ops::builder_add_bond(state, bond_spec_of(given[0])));
      });
}

PyObject* builder_add_substance_group(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  static const char* const kNames[] = {"group"};
  return builder_call<true>(
      self, "MoleculeBuilder.add_substance_group", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        // Null means the exception is already set. The pointer refers to a value held elsewhere,
        // so it is used during this call and not kept.
        const model::SubstanceGroup* group = substance_group_argument(given[0], "group");
        if (group == nullptr) return nullptr;
        // Does not go through result_or_raise, because the id has to become its own kind of Python
        // object and not whatever to_python makes of it.
        auto added = ops::builder_add_substance_group(state, *group);
        if (!added) return raise_operation_error(added.error());
        return substance_group_id_object(*added).release();
      });
}

PyObject* builder_add_stereo_group(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  static const char* const kNames[] = {"group"};
  return builder_call<true>(
      self, "MoleculeBuilder.add_stereo_group", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        const model::StereoGroup* group = stereo_group_argument(given[0], "group");
        if (group == nullptr) return nullptr;
        // The group's index comes back through to_python, so no special object is needed as it is
        // for a substance group.
        return result_or_raise(ops::builder_add_stereo_group(state, *group));
      });
}

PyObject* builder_set_atom_formal_charge(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  static const char* const kNames[] = {"atom", "charge"};
  return builder_call<true>(
      self, "MoleculeBuilder.set_atom_formal_charge", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        // Both arguments are converted before the state is touched, so a bad charge leaves the
        // builder as it was. The atom is converted first, and its error wins when both are bad.
        auto atom = index_argument(given[0], "atom");
        if (!atom) return nullptr;
        auto charge = bounded_integer(given[1], std::numeric_limits<std::int8_t>::min(),
                                      std::numeric_limits<std::int8_t>::max(), "charge");
        if (!charge) return nullptr;
        // The cast loses nothing, because bounded_integer has already limited the charge to -128
        // through 127.
        return result_or_raise(
            ops::builder_set_atom_formal_charge(state, *atom, static_cast<std::int8_t>(*charge)));
      });
}

PyObject* builder_set_bond_order(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  static const char* const kNames[] = {"bond", "order"};
  return builder_call<true>(
      self, "MoleculeBuilder.set_bond_order", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        auto bond = index_argument(given[0], "bond");
        if (!bond) return nullptr;
        // Takes the same forms of order as BondSpec does, since both go through
        // bond_order_argument.
        auto order = bond_order_argument(given[1]);
        if (!order) return nullptr;
        return result_or_raise(ops::builder_set_bond_order(state, *bond, *order));
      });
}

PyObject* builder_remove_bond_between_atoms(PyObject* self, PyObject* const* args,
                                            Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"begin_atom", "end_atom"};
  return builder_call<true>(
      self, "MoleculeBuilder.remove_bond_between_atoms", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        // Neither index is compared with the atom count here; index_argument does not see the
        // state, so that is left to the operation.
        auto begin = index_argument(given[0], "begin_atom");
        if (!begin) return nullptr;
        auto end = index_argument(given[1], "end_atom");
        if (!end) return nullptr;
        return result_or_raise(ops::builder_remove_bond_between_atoms(state, *begin, *end));
      });
}

// ---- MoleculeBuilder: adjacency queries ------------------------------------------------------

PyObject* builder_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"atom_id"};
  return builder_call<false>(
      self, "MoleculeBuilder.degree", kNames, args, nargs, kwnames,
      [](const ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        auto atom = index_argument(given[0], "atom_id");
        if (!atom) return nullptr;
        // The atom index is judged by the operation, which has the state; its refusal becomes an
        // exception and its count a Python integer.
        return result_or_raise(ops::builder_degree(state, *atom));
      });
}

PyObject* builder_neighbor_bonds(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  static const char* const kNames[] = {"atom_id"};
  return builder_call<false>(
      self, "MoleculeBuilder.neighbor_bonds", kNames, args, nargs, kwnames,
      [](const ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        auto atom = index_argument(given[0], "atom_id");
        if (!atom) return nullptr;
        // The error is handled by hand because the indices are turned into a list by
        // u64_list_object. Test the result before dereferencing it.
        auto bonds = ops::builder_neighbor_bonds(state, *atom);
        if (!bonds) return raise_operation_error(bonds.error());
        return u64_list_object(*bonds).release();
      });
}

PyObject* builder_bond_between_atoms(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  static const char* const kNames[] = {"begin_atom", "end_atom"};
  return builder_call<false>(
      self, "MoleculeBuilder.bond_between_atoms", kNames, args, nargs, kwnames,
      [](const ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        auto begin = index_argument(given[0], "begin_atom");
        if (!begin) return nullptr;
        auto end = index_argument(given[1], "end_atom");
        if (!end) return nullptr;
        // Two outcomes must be kept apart: an error in the result is raised, while a successful
        // result without a bond is converted and reaches Python as None. Callers in Python should
        // test for None and not for falsehood, because bond index 0 is a valid answer.
        auto bond = ops::builder_bond_between_atoms(state, *begin, *end);
        if (!bond) return raise_operation_error(bond.error());
        return to_python(*bond).release();
      });
}

// ---- MoleculeBuilder: names and properties ----------------------------------------------------

// A new builder: a copy of the state changed by `change`.
template <class Change>
PyObject* builder_copy_with(const ops::MoleculeBuilderState& state, Change change) {
  // The whole state is copied, topology and coordinates included, so a chain of with_* calls pays
  // for one copy per call. In return the receiver needs just a shared borrow and stays unchanged.
  ops::MoleculeBuilderState copy = state;
  // A change that returns false must have set a Python exception first, because the null returned
  // here carries no error of its own. The copy is then dropped and no new builder appears.
  if (!change(copy)) return nullptr;
  return molecule_builder_object(std::move(copy)).release();
}

PyObject* builder_with_name(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static const char* const kNames[] = {"name"};
  return builder_call<false>(
      self, "MoleculeBuilder.with_name", kNames, args, nargs, kwnames,
      [](const ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        auto name = str_argument(given[0], "name");
        if (!name) return nullptr;
        return builder_copy_with(state, [&](ops::MoleculeBuilderState& copy) {
          // Overwrites any earlier name and leaves the other properties alone. It returns true
          // because nothing in it can be refused.
          copy.properties.name = model::PropertyText(*name);
          return true;
        });
      });
}

PyObject* builder_with_property(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"key", "value"};
  return builder_call<false>(
      self, "MoleculeBuilder.with_property", kNames, args, nargs, kwnames,
      [](const ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        auto key = str_argument(given[0], "key");
        if (!key) return nullptr;
        auto value = str_argument(given[1], "value");
        if (!value) return nullptr;
        return builder_copy_with(state, [&](ops::MoleculeBuilderState& copy) {
          // The operation can refuse the pair. The exception is raised here, and the false that
          // follows makes builder_copy_with give up, so a refused property never yields a builder.
          auto stored = ops::builder_set_property(copy, *key, *value);
          if (!stored) raise_operation_error(stored.error());
          return stored.has_value();
        });
      });
}

PyObject* builder_with_sdf_data_field(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  static const char* const kNames[] = {"key", "value"};
  return builder_call<false>(
      self, "MoleculeBuilder.with_sdf_data_field", kNames, args, nargs, kwnames,
      [](const ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        auto key = str_argument(given[0], "key");
        if (!key) return nullptr;
        auto value = str_argument(given[1], "value");
        if (!value) return nullptr;
        return builder_copy_with(state, [&](ops::MoleculeBuilderState& copy) {
          // Appends without looking for the key, so fields keep the order of the calls and a
          // repeated key gives a second entry. Calling it with key `A` twice stores two `A`
          // fields, and neither replaces the other.
          copy.properties.sdf_data_fields.emplace_back(model::PropertyText(*key),
                                                       model::PropertyText(*value));
          return true;
        });
      });
}

PyObject* builder_with_properties(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static const char* const kNames[] = {"properties"};
  return builder_call<false>(
      self, "MoleculeBuilder.with_properties", kNames, args, nargs, kwnames,
      [](const ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        const model::MoleculeProperties* properties =
            molecule_properties_argument(given[0], "properties");
        if (properties == nullptr) return nullptr;
        return builder_copy_with(state, [&](ops::MoleculeBuilderState& copy) {
          // Replaces the whole block and merges nothing, so a name or SD data fields set earlier
          // in a chain are lost. Call with_properties before with_name and with_sdf_data_field if
          // their effects are to remain.
          copy.properties = *properties;
          return true;
        });
      });
}

// ---- MoleculeBuilder: coordinates ---------------------------------------------------------------

PyObject* builder_set_2d_coordinates(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  static const char* const kNames[] = {"coordinates"};
  return builder_call<true>(
      self, "MoleculeBuilder.set_2d_coordinates", kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        // The atom count is read under the exclusive borrow, so it cannot be changed through the
        // builder between this check and the store. Atoms must therefore be added before their
        // coordinates are set.
        auto rows = extract_coordinate_array(given[0], state.topology.atoms.size(), true);
        if (!rows) return nullptr;
        auto stored = ops::builder_set_2d_coordinates(state, *rows);
        if (!stored) {
          // The error is a variant. The generic lambda passes whichever alternative it holds to
          // raise_library_error, so that the matching exception is chosen by type.
          std::visit([](const auto& error) { raise_library_error(error); }, stored.error());
          return nullptr;
        }
        Py_RETURN_NONE;
      });
}

// N is the number of coordinates per point, 2 or 3. It selects the point type at compile time, and
// `function` supplies the name that goes with it.
template <std::size_t N>
PyObject* builder_add_conformer(PyObject* self, const char* function, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"coordinates"};
  return builder_call<true>(
      self, function, kNames, args, nargs, kwnames,
      [](ops::MoleculeBuilderState& state, PyObject* const* given) -> PyObject* {
        // No more rows than atoms are read: a longer input is refused by its
        // length, whatever it would cost to copy (a broadcast view of 2**40
        // rows costs nothing to make).
        const std::size_t atoms = state.topology.atoms.size();
        // The atom count is passed as the reading limit. The size of the result is still compared
        // with it below, because a result above the limit is how a longer input shows itself.
        auto points = float_point_list<N>(given[0], atoms);
        if (!points) {
          note_argument("coordinates");
          return nullptr;
        }
        // Only an excess of rows is handled here. An input with fewer rows than atoms goes on to
        // builder_add_conformer, along with one that has exactly as many.
        if (points->size() > atoms) {
          // Reports the length the input claims, if it has one, or else the number of rows read.
          // With 3 atoms, 4 points read and a claimed length of 10, rows is 10; with no claimed
          // length it is 4. Taking the larger of the two also keeps rows above the atom count, and
          // the dereference of the refusal below relies on there being a refusal for that count.
          const std::size_t rows = std::max(told_length(given[0]).value_or(0), points->size());
          // The refusal is wrapped in an expected that holds no value, just to reach the raising
          // branch of result_or_raise. The std::uint64_t is never produced.
          return result_or_raise(std::expected<std::uint64_t, ops::OperationError>(std::unexpected(
              *ops::builder_conformer_row_count_refusal(state, N == 3, rows))));
        }
        ops::BuilderConformerRows rows;
        // builder_add_conformer is not told N, so the type stored in rows has to say whether the
        // points are 2D or 3D. Points of two coordinates are assigned as they are, and points of
        // three are wrapped in BuilderPoints3D.
        if constexpr (N == 2) {
          rows = std::move(*points);
        } else {
          rows = ops::BuilderPoints3D(std::move(*points));
        }
        // The points are moved, since nothing after this call needs them. The new conformer's id
        // is returned to Python.
        return result_or_raise(ops::builder_add_conformer(state, std::move(rows)));
      });
}

PyObject* builder_add_2d_conformer(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  return builder_add_conformer<2>(self, "MoleculeBuilder.add_2d_conformer", args, nargs, kwnames);
}

PyObject* builder_add_3d_conformer(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  return builder_add_conformer<3>(self, "MoleculeBuilder.add_3d_conformer", args, nargs, kwnames);
}

// The prefix tells how a method treats its receiver: add_*, set_* and remove_* edit it in place
// under an exclusive borrow, while with_* leave it alone and return a new builder. A Python caller
// who ignores the result of a with_* call has changed nothing. Keep new entries to this split, and
// keep the null row last.
PyMethodDef kBuilderMethods[] = {
    {"new", TARVEX_NOARGS(builder_new) | METH_STATIC,
     "new()\n--\n\nConstruct a MoleculeBuilder value from the supplied inputs."},
    {"from_parts", TARVEX_FASTCALL(builder_from_parts) | METH_STATIC,
     "from_parts(topology, coordinates, properties)\n--\n\nConstruct a builder from explicit "
     "detached parts."},
    {"atoms", TARVEX_NOARGS(builder_atoms),
     "atoms($self)\n--\n\nReturn atom rows in stored graph/hierarchy order."},
    {"bonds", TARVEX_NOARGS(builder_bonds), "bonds($self)\n--\n\nReturn bond rows in graph order."},
    {"coordinates", TARVEX_NOARGS(builder_coordinates),
     "coordinates($self)\n--\n\nReturn the builder coordinate block, keeping 2D and 3D storage "
     "separate."},
    {"properties", TARVEX_NOARGS(builder_properties),
     "properties($self)\n--\n\nReturn a detached snapshot of the stored properties."},
    {"substance_groups", TARVEX_NOARGS(builder_substance_groups),
     "substance_groups($self)\n--\n\nSubstance-group annotations referencing graph atoms and "
     "bonds."},
    {"stereo_groups", TARVEX_NOARGS(builder_stereo_groups),
     "stereo_groups($self)\n--\n\nEnhanced stereochemistry groups referencing graph atoms."},
    {"build", TARVEX_NOARGS(builder_build),
     "build($self)\n--\n\nConstruct and validate an owned Molecule from the builder state; "
     "invalid graph or coordinate parts raise OperationError."},
    {"add_atom", TARVEX_FASTCALL(builder_add_atom),
     "add_atom($self, spec)\n--\n\nAppend an atom and return its index."},
    {"add_bond", TARVEX_FASTCALL(builder_add_bond),
     "add_bond($self, spec)\n--\n\nAppend a bond between existing atoms and return its index."},
    {"add_substance_group", TARVEX_FASTCALL(builder_add_substance_group),
     "add_substance_group($self, group)\n--\n\nAppend a substance group whose id is its position "
     "and return that id."},
    {"add_stereo_group", TARVEX_FASTCALL(builder_add_stereo_group),
     "add_stereo_group($self, group)\n--\n\nAppend an enhanced stereochemistry group and return "
     "its index."},
    {"set_atom_formal_charge", TARVEX_FASTCALL(builder_set_atom_formal_charge),
     "set_atom_formal_charge($self, atom, charge)\n--\n\nSet one atom's formal charge; nothing "
     "else changes."},
    {"set_bond_order", TARVEX_FASTCALL(builder_set_bond_order),
     "set_bond_order($self, bond, order)\n--\n\nSet one bond's order; aromatic flags are left "
     "as they are."},
    {"remove_bond_between_atoms", TARVEX_FASTCALL(builder_remove_bond_between_atoms),
     "remove_bond_between_atoms($self, begin_atom, end_atom)\n--\n\nRemove the bond joining two "
     "atoms; return whether there was one."},
    {"degree", TARVEX_FASTCALL(builder_degree),
     "degree($self, atom_id)\n--\n\nNumber of bonds of the atom."},
    {"neighbor_bonds", TARVEX_FASTCALL(builder_neighbor_bonds),
     "neighbor_bonds($self, atom_id)\n--\n\nIndices of the bonds of the atom, in bond order."},
    {"bond_between_atoms", TARVEX_FASTCALL(builder_bond_between_atoms),
     "bond_between_atoms($self, begin_atom, end_atom)\n--\n\nIndex of the bond joining two atoms, "
     "or None."},
    {"with_name", TARVEX_FASTCALL(builder_with_name),
     "with_name($self, name)\n--\n\nReturn a new builder with the molecule name set."},
    {"with_property", TARVEX_FASTCALL(builder_with_property),
     "with_property($self, key, value)\n--\n\nReturn a new builder with one string property "
     "set."},
    {"with_sdf_data_field", TARVEX_FASTCALL(builder_with_sdf_data_field),
     "with_sdf_data_field($self, key, value)\n--\n\nReturn a new builder with one SD data field "
     "appended."},
    {"with_properties", TARVEX_FASTCALL(builder_with_properties),
     "with_properties($self, properties)\n--\n\nReturn a new builder whose properties are a copy "
     "of the given ones."},
    {"set_2d_coordinates", TARVEX_FASTCALL(builder_set_2d_coordinates),
     "set_2d_coordinates($self, coordinates)\n--\n\nReplace every 2D conformer by one read from "
     "an array of shape (num_atoms, 2)."},
    {"add_2d_conformer", TARVEX_FASTCALL(builder_add_2d_conformer),
     "add_2d_conformer($self, coordinates)\n--\n\nAppend a 2D conformer of (x, y) pairs and "
     "return its id."},
    {"add_3d_conformer", TARVEX_FASTCALL(builder_add_3d_conformer),
     "add_3d_conformer($self, coordinates)\n--\n\nAppend a 3D conformer of (x, y, z) triples and "
     "return its id."},
    {nullptr, nullptr, 0, nullptr},
};

// There is no Py_tp_new entry, unlike in the two spec classes. Builders are made by the static
// methods new and from_parts, by with_*, or from C++ through molecule_builder_object.
PyType_Slot kBuilderSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(builder_repr)},
    {0, nullptr},
};

// Declared mutable_value, since the add_*, set_* and remove_* methods change an instance after it
// is made. This is why access to a builder's state goes through a borrow, while the immutable
// specs are read directly.
const ClassDescription kMoleculeBuilder = [] {
  ClassItems declared;
  declared.methods = kBuilderMethods;
  declared.slots = kBuilderSlots;
  return ClassDescription{
      "MoleculeBuilder",
      "tarvex",
      "Editable molecular construction state.\n\nAdd atoms/bonds and set coordinates or "
      "properties, then call build() to validate\nand obtain a Molecule. Editing a builder created "
      "from a molecule does not change\nthe source molecule.",
      instance_layout<ops::MoleculeBuilderState, InstanceKind::mutable_value>(),
      false,
      declared,
      ClassItems{}};
}();

}  // namespace

// The cell is a function-local static: it is constructed on the first call, and later calls return
// the same one. Its type object is made later still, when get_or_create is first called.
ClassTypeCell& atom_spec_cell() {
  static ClassTypeCell cell(kAtomSpec);
  return cell;
}
ClassTypeCell& bond_spec_cell() {
  static ClassTypeCell cell(kBondSpec);
  return cell;
}
// Serves creation and borrowing alike: molecule_builder_object takes the type from this cell, and
// builder_description takes the description that the borrows are checked against.
ClassTypeCell& molecule_builder_cell() {
  static ClassTypeCell cell(kMoleculeBuilder);
  return cell;
}

// Takes the state by value, so the caller decides between copying and moving: builder_copy_with
// moves its finished copy in. An empty Ref means the type could not be created, and callers that
// release it hand the resulting null back to the interpreter.
Ref molecule_builder_object(ops::MoleculeBuilderState state) {
  PyTypeObject* type = molecule_builder_cell().get_or_create();
  if (type == nullptr) return {};
  return create_instance(type, std::move(state));
}

}  // namespace tarvex::py
