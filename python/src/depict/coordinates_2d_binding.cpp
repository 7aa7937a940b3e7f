// 2D coordinates from Python: the parameter class Coordinate2DParams and
// the Molecule methods that generate 2D
// coordinates with the depiction engine, store caller-supplied ones, tell
// whether a 2D conformer is stored, and read the first one back as a NumPy
// array.
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "python/src/depict/coordinates_2d_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupted_calls.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/model/coordinate_arrays.hpp"
#include "python/src/model/coordinate_input_params.hpp"
#include "python/src/ops/molecule_frames.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/coords2d_op.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

using Record = ops::Coordinate2DParams;

// Appended at run time to the class docstring in `declaration()`. It is a pointer and not a
// literal, so it can't be joined by placing it next to other string literals; that is why the
// docstring there is built as a `std::string`.
constexpr const char* kClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// ---- field conversions ------------------------------------------------------------------

// None, or a dict (subclasses too) from atom index to a sequence of two
// floats; entries are kept by ascending index, a repeated index keeping the
// value met last.
bool store_coordinate_map(PyObject* value, Record& record) {
  // None empties the map, so it has the same effect as assigning an empty dict; reading the field
  // back then gives `{}`, not None.
  if (value == Py_None) {
    record.coordinate_map.clear();
    return true;
  }
  if (!PyDict_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'PyDict'",
                 Py_TYPE(value)->tp_name);
    return false;
  }
  // Entries collect in a local map and reach the record only after the last one has converted.
  // With `{0: (1, 2), 1: (3,)}` the second entry fails on its length, and the record still holds
  // its earlier map, as the class docstring promises for invalid assignments.
  depict::CoordinateMap map;
  PyObject* key = nullptr;
  PyObject* point = nullptr;
  Py_ssize_t position = 0;
  // `PyDict_Next` lends `key` and `point` as borrowed references, so neither is released here.
  while (PyDict_Next(value, &position, &key, &point)) {
    // The index is converted but not compared with an atom count: no molecule is known while a
    // parameter field is being set.
    const auto atom = to_u64(key);
    if (!atom) return false;
    // A str passes `PySequence_Check`, and one such as "12" even has length 2, so strings are
    // refused by name before the length is looked at.
    if (PyUnicode_Check(point) || !PySequence_Check(point)) {
      PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'",
                   Py_TYPE(point)->tp_name);
      return false;
    }
    const Py_ssize_t length = PySequence_Size(point);
    // A negative size means that the object's own length call failed and has already set an
    // exception; returning here keeps that exception instead of replacing it with the length
    // message below.
    if (length < 0) return false;
    if (length != 2) {
      PyErr_Format(PyExc_ValueError, "expected a sequence of length 2 (got %zd)", length);
      return false;
    }
    double xy[2];
    for (Py_ssize_t i = 0; i < 2; ++i) {
      // `PySequence_GetItem` returns a new reference, which `item` drops at the end of each turn.
      // Lists, tuples and other sequences are all read this way.
      Ref item = Ref::steal(PySequence_GetItem(point, i));
      if (!item) return false;
      xy[i] = PyFloat_AsDouble(item.get());
      // -1.0 is both a valid coordinate and the error value of `PyFloat_AsDouble`, so only a
      // pending exception tells them apart. Ints convert as well: `(1, -1)` is stored as 1.0 and
      // -1.0.
      if (xy[i] == -1.0 && PyErr_Occurred()) return false;
    }
    map[*atom] = {xy[0], xy[1]};
  }
  record.coordinate_map = std::move(map);
  return true;
}

// Builds a new dict on each read, with each point as a two-element list: a map set from `{3: (1.0,
// 2.0)}` reads back as `{3: [1.0, 2.0]}`. Changing the returned dict does not change the record;
// the field has to be assigned again. An empty Ref reports a failure.
Ref load_coordinate_map(const Record& record) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [atom, point] : record.coordinate_map) {
    Ref key = to_python(atom);
    Ref x = to_python(point.x);
    Ref y = to_python(point.y);
    Ref pair = Ref::steal(PyList_New(2));
    if (!key || !x || !y || !pair) return {};
    // `PyList_SET_ITEM` takes over the reference it is given, hence `release()`; without it x and
    // y would be dropped twice. `PyDict_SetItem` below takes references of its own, so `key` and
    // `pair` stay owned by their Refs and are dropped at the end of the turn.
    PyList_SET_ITEM(pair.get(), 0, x.release());
    PyList_SET_ITEM(pair.get(), 1, y.release());
    if (PyDict_SetItem(dict.get(), key.get(), pair.get()) < 0) return {};
  }
  return dict;
}

// The member pointer is a template argument, so each field gets its own plain function whose
// address fits the field table, with no captured state. The record is written only after the
// conversion succeeds.
template <std::uint32_t Record::*Member>
bool store_u32(PyObject* value, Record& record) {
  const auto number = to_u32(value);
  if (!number) return false;
  record.*Member = *number;
  return true;
}

// Getter that pairs with `store_u32`; a table row must name the same member in both, or the field
// would read back another field's value.
template <std::uint32_t Record::*Member>
Ref load_u32(const Record& record) {
  return to_python(record.*Member);
}

// An int within the signed 32-bit range; the interpreter's own conversion
// errors otherwise.
bool store_seed(PyObject* value, Record& record) {
  // Accepts whatever offers `__index__`: ints, bools (True becomes 1) and integer scalars of other
  // libraries. A float such as 3.0 is refused even though its value is whole.
  if (PyFloat_Check(value) || !PyIndex_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be interpreted as an integer",
                 Py_TYPE(value)->tp_name);
    return false;
  }
  Ref index = Ref::steal(PyNumber_Index(value));
  if (!index) return false;
  int overflow = 0;
  // A value beyond 64 bits sets `overflow` and returns -1 without raising an exception, so the
  // next test lets it through and the range test catches it. A plain -1 passes both tests and is
  // stored as a valid seed.
  const long long number = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (number == -1 && PyErr_Occurred()) return false;
  // Both ends are inclusive: 2147483647 is accepted, 2147483648 raises OverflowError. After this
  // test the narrowing cast below can't change the value.
  if (overflow != 0 || number > INT32_MAX || number < INT32_MIN) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
    return false;
  }
  record.sample_seed = static_cast<std::int32_t>(number);
  return true;
}

Ref load_seed(const Record& record) { return to_python(record.sample_seed); }

// Describes the class to `ParameterClassBinding`, which works from the `Record` type and
// `declaration()`. A new setting needs a row in `fields` and an entry in the signature text of
// `doc`.
struct Coordinate2DSpec {
  using Record = ops::Coordinate2DParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The table, the docstring and the declaration are function-local statics, built once on the
    // first call and in this order. `declaration` is given `doc.c_str()`, so `doc` has to live as
    // long as it does; a local string would leave a dangling pointer.
    static const ParameterField<R> fields[] = {
        {"coordinate_map", "Fixed coordinates indexed by atom index for coordinate generation.",
         &store_coordinate_map, &load_coordinate_map},
        flag_field<R, &R::canonical_orientation>(
            "canonical_orientation", "Whether generated 2D coordinates are canonically oriented."),
        flag_field<R, &R::clear_existing_2d>(
            "clear_existing_2d",
            "Whether existing 2D conformers are cleared before storing generated coordinates."),
        {"flips_per_sample", "Number of rotatable-bond flips attempted per 2D layout sample.",
         &store_u32<&R::flips_per_sample>, &load_u32<&R::flips_per_sample>},
        {"samples", "Number of randomized 2D layout samples.", &store_u32<&R::samples>,
         &load_u32<&R::samples>},
        {"sample_seed", "Random seed for sampled 2D coordinate generation.", &store_seed,
         &load_seed},
        flag_field<R, &R::permute_degree_four>(
            "permute_degree_four",
            "Whether degree-four atom arrangements are permuted during 2D sampling."),
        flag_field<R, &R::force_orvane>(
            "force_orvane",
            "Accepted and reported for compatibility; it never changes the generated "
            "coordinates."),
        flag_field<R, &R::use_ring_templates>("use_ring_templates",
                                              "Whether ring templates are used for 2D layouts."),
        flag_field<R, &R::use_path_angle_expansion>(
            "use_path_angle_expansion",
            "Whether remaining nonbonded collisions use path-angle expansion."),
    };
    // The part before `--` is what Python shows as the text signature. Its default values are
    // plain text, not read from the record, so a changed default has to be changed here too.
    static const std::string doc =
        std::string(
            "Coordinate2DParams(coordinate_map=None, *, canonical_orientation=False, "
            "clear_existing_2d=True, flips_per_sample=0, samples=0, sample_seed=0, "
            "permute_degree_four=False, force_orvane=False, use_ring_templates=False, "
            "use_path_angle_expansion=True)\n--\n\n"
            "Writable configuration for 2D coordinate generation.") +
        kClosing;
    static const ParameterClass<R> declaration{"Coordinate2DParams", doc.c_str(), fields, 1};
    return declaration;
  }
};
using Coordinate2DBinding = ParameterClassBinding<Coordinate2DSpec>;

// A free function over the binding's reader, so that its address can be passed as a template
// argument to the `_with_params` helpers below; the exported `coordinate_2d_params_argument` goes
// through it too.
std::optional<Record> params_argument_record(PyObject* object, const char* argument) {
  return Coordinate2DBinding::read_argument(object, argument);
}

// ---- caller-supplied coordinates ----------------------------------------------------------

// The coordinates argument (and the params object of the _with_params forms)
// read, then the rows stored on a new molecule or in place.
template <bool InPlace, bool WithParams>
PyObject* store_rows(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"coordinates", "params"};
  // Indexed by the two template flags as 0 or 1: `store_rows<true, false>` takes `[1][0]`,
  // "Molecule.set_2d_coordinates_". The rows must keep this order, or argument errors would name
  // the wrong method.
  static constexpr const char* kFunctions[2][2] = {
      {"Molecule.with_2d_coordinate_block", "Molecule.with_2d_coordinate_block_with_params"},
      {"Molecule.set_2d_coordinates_", "Molecule.set_2d_coordinates_with_params_"}};
  const std::size_t count = WithParams ? 2 : 1;
  PyObject* given[2] = {nullptr, nullptr};
  // `count` is passed twice, as the number of arguments and as the number required, so none is
  // optional. In the forms without params only the first slot of `given` is offered.
  if (!bind_arguments({kFunctions[InPlace][WithParams], kNames, count, count}, args, nargs,
                      kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  ops::Coordinate2DInputParams params;
  // The params object is read before the molecule is borrowed and before the coordinates are
  // looked at, so when both arguments are bad, the params error is the one raised. The forms
  // without params run with a default-constructed record.
  if constexpr (WithParams) {
    auto record = coordinate_2d_input_params_argument(given[1], "params");
    if (!record) return nullptr;
    params = *record;
  }
  if constexpr (InPlace) {
    // The borrow comes before the coordinates are read because their extraction needs the atom
    // count, and it is held until the operation returns, so the count and the stored rows belong
    // to the same state of the molecule.
    ExclusiveBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    ops::Molecule& molecule = molecule_value(self);
    auto rows = extract_coordinate_array(given[0], molecule.topology().atoms.size(), true);
    if (!rows) return nullptr;
    InPlaceResult result = ops::set_2d_coordinates_in_place_op(molecule, std::move(*rows), params);
    if (!result) return raise_operation_error(result.error());
    Py_RETURN_NONE;
  } else {
    // Same order as the in-place branch, but a shared borrow is enough because the molecule is
    // only read; the result goes out as a new Python object.
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    const ops::Molecule& molecule = molecule_value(self);
    auto rows = extract_coordinate_array(given[0], molecule.topology().atoms.size(), true);
    if (!rows) return nullptr;
    NewResult result = ops::with_2d_coordinate_block_op(molecule, std::move(*rows), params);
    if (!result) return raise_operation_error(result.error());
    return molecule_object(std::move(*result)).release();
  }
}

// ---- Molecule methods ---------------------------------------------------------------------

// A Ctrl-C during the layout of a large molecule fails it (the molecule
// unchanged) and raises KeyboardInterrupt.
PyObject* with_2d_coordinates(PyObject* self, PyObject*) {
  return unless_interrupted([&] {
    return new_value(self, [](const ops::Molecule& m) { return ops::with_2d_coordinates_op(m); });
  });
}
PyObject* add_2d_coordinates_(PyObject* self, PyObject*) {
  return unless_interrupted([&] {
    return in_place(self, [](ops::Molecule& m) { return ops::add_2d_coordinates_in_place_op(m); });
  });
}
PyObject* with_2d_coordinates_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                          PyObject* kw) {
  // The argument handling takes place inside the interruption wrapper too, since the helper
  // receives the raw arguments and converts them with `params_argument_record`.
  return unless_interrupted([&] {
    return new_value_with_params<Record, &params_argument_record>(
        "Molecule.with_2d_coordinates_with_params", self, args, n, kw,
        [](const ops::Molecule& m, const Record& p) { return ops::with_2d_coordinates_op(m, p); });
  });
}
PyObject* add_2d_coordinates_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                          PyObject* kw) {
  return unless_interrupted([&] {
    return in_place_with_params<Record, &params_argument_record>(
        "Molecule.add_2d_coordinates_with_params_", self, args, n, kw,
        [](ops::Molecule& m, const Record& p) { return ops::add_2d_coordinates_in_place_op(m, p); });
  });
}

// Looks at the list of 2D conformers alone, so a molecule with only 3D conformers gives False. It
// is False exactly when `coordinates_2d` returns None.
PyObject* has_2d_coordinates(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return to_python(!molecule_value(self).coordinates().conformers_2d.empty()).release();
}

LazyImport numpy_empty("numpy", "empty", false);

// The first stored 2D conformer as a new float64 array of shape (points, 2),
// or None; the array owns a copy.
PyObject* coordinates_2d(PyObject* self, PyObject*) {
  std::vector<std::array<double, 2>> points;
  {
    // The borrow lasts only for this block. The numpy calls further down can run Python code, and
    // by then the molecule is no longer held; `points` is a copy and stays valid whatever happens
    // to the molecule.
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    const auto& conformers = molecule_value(self).coordinates().conformers_2d;
    if (conformers.empty()) Py_RETURN_NONE;
    points = conformers.front().coordinates;
  }
  PyObject* empty = numpy_empty.get();
  if (empty == nullptr) return nullptr;
  // The format gives a tuple within a tuple: the outer one is the argument tuple of the call, the
  // inner one the shape, so 5 points make `((5, 2),)`. `n` reads a `Py_ssize_t` from the variable
  // arguments, hence the cast even on the constant 2.
  Ref shape = Ref::steal(Py_BuildValue("((nn))", static_cast<Py_ssize_t>(points.size()),
                                       static_cast<Py_ssize_t>(2)));
  if (!shape) return nullptr;
  Ref array = Ref::steal(PyObject_Call(empty, shape.get(), nullptr));
  if (!array) return nullptr;
  Py_buffer view;
  // Contiguous C order lets the rows be copied in one block, and the format is requested because
  // the element type is checked next.
  if (PyObject_GetBuffer(array.get(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) <
      0) {
    return nullptr;
  }
  // The copy below trusts the buffer's size and type, so both are checked first: for 5 points the
  // length must be 5 * 2 * 8 = 80 bytes of format "d".
  const bool doubles = view.itemsize == sizeof(double) && view.format != nullptr &&
                       std::strcmp(view.format, "d") == 0 &&
                       view.len == static_cast<Py_ssize_t>(points.size() * 2 * sizeof(double));
  // The points lie in memory as x0, y0, x1, y1 and so on, which is the row order of the array.
  // With no points `data()` may be null, which `memcpy` must not be given even for zero bytes; the
  // result is then an array of shape (0, 2).
  if (doubles && !points.empty()) std::memcpy(view.buf, points.data(), view.len);
  // Released before the type check can return, so that both ways out give the buffer back.
  PyBuffer_Release(&view);
  if (!doubles) {
    PyErr_SetString(PyExc_TypeError, "numpy.empty did not give a float64 array");
    return nullptr;
  }
  return array.release();
}

// Both macros join string literals at compile time, so `name`, `args` and `phrase` must be
// literals or macros that expand to them. `name` has to repeat the method's name in the table,
// because Python takes the text signature only from a docstring that starts with it.
#define TARVEX_NEW_DOC(name, args, phrase)                                                      \
  name "(" args ")\n--\n\nApply to a new molecule and return the result: " phrase ". The source " \
       "molecule is unchanged."
#define TARVEX_IN_PLACE_DOC(name, args, phrase)                                          \
  name "(" args ")\n--\n\nIn place, " phrase ". Copy-on-write isolates other molecule " \
       "values; errors do not commit partial changes."
#define GENERATE "generate and store 2D drawing coordinates"

// There is no null row at the end: the table leaves this file as a span, which carries its length.
// The four `store_rows` rows must pair each name with the flags that `kFunctions` lists for it.
const PyMethodDef kMethods[] = {
    {"with_2d_coordinates", TARVEX_NOARGS(with_2d_coordinates),
     TARVEX_NEW_DOC("with_2d_coordinates", "$self", GENERATE)},
    {"with_2d_coordinates_with_params", TARVEX_FASTCALL(with_2d_coordinates_with_params),
     TARVEX_NEW_DOC("with_2d_coordinates_with_params", "$self, params", GENERATE)},
    {"add_2d_coordinates_", TARVEX_NOARGS(add_2d_coordinates_),
     TARVEX_IN_PLACE_DOC("add_2d_coordinates_", "$self", GENERATE)},
    {"add_2d_coordinates_with_params_", TARVEX_FASTCALL(add_2d_coordinates_with_params_),
     TARVEX_IN_PLACE_DOC("add_2d_coordinates_with_params_", "$self, params", GENERATE)},
    {"with_2d_coordinate_block", TARVEX_FASTCALL(store_rows<false, false>),
     "with_2d_coordinate_block($self, coordinates)\n--\n\nApply to a new molecule and return "
     "the result: store caller-supplied 2D coordinates as the only 2D conformer. The source "
     "molecule is unchanged."},
    {"with_2d_coordinate_block_with_params", TARVEX_FASTCALL(store_rows<false, true>),
     "with_2d_coordinate_block_with_params($self, coordinates, params)\n--\n\nApply to a new "
     "molecule and return the result: store caller-supplied 2D coordinates as the only 2D "
     "conformer. The source molecule is unchanged. Uses the supplied configuration object."},
    {"set_2d_coordinates_", TARVEX_FASTCALL(store_rows<true, false>),
     "set_2d_coordinates_($self, coordinates)\n--\n\nIn place, store caller-supplied 2D "
     "coordinates as the only 2D conformer. Copy-on-write isolates other molecule values; "
     "errors do not commit partial changes."},
    {"set_2d_coordinates_with_params_", TARVEX_FASTCALL(store_rows<true, true>),
     "set_2d_coordinates_with_params_($self, coordinates, params)\n--\n\nIn place, store "
     "caller-supplied 2D coordinates as the only 2D conformer. Copy-on-write isolates other "
     "molecule values; errors do not commit partial changes. Uses the supplied configuration "
     "object."},
    {"has_2d_coordinates", TARVEX_NOARGS(has_2d_coordinates),
     "has_2d_coordinates($self)\n--\n\nReturn whether a 2D conformer is stored; do not generate "
     "coordinates or use a 3D fallback."},
    {"coordinates_2d", TARVEX_NOARGS(coordinates_2d),
     "coordinates_2d($self)\n--\n\nReturn an independent float64 NumPy array of shape "
     "(num_atoms, 2), or None when no 2D conformer is stored. Never generates coordinates or "
     "falls back to 3D."},
};

#undef GENERATE

}  // namespace

ClassTypeCell& coordinate_2d_params_cell() { return Coordinate2DBinding::cell(); }

// The way in for other files, since `params_argument_record` is local to this one.
std::optional<ops::Coordinate2DParams> coordinate_2d_params_argument(PyObject* object,
                                                                     const char* argument) {
  return params_argument_record(object, argument);
}

// The span points into the static table, so it stays valid for the life of the program.
std::span<const PyMethodDef> molecule_depiction_methods() { return kMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef TARVEX_NEW_DOC
#undef TARVEX_IN_PLACE_DOC
