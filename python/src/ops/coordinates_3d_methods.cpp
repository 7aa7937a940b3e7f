// Caller-supplied 3D conformers from Python: the Molecule methods that
// replace one stored 3D conformer's positions (by id), append a 3D
// conformer, keep one 3D conformer only, remove every 3D conformer, move one
// atom of one conformer (with AtomPositionParams choosing the conformer), and
// read stored 3D conformers back as NumPy arrays and Conformer3D values.
//
// Every storing method borrows the molecule first, then checks `params`,
// then reads the array (so an unreadable array is reported before a missing
// conformer), and only then runs its operation. Every reading method copies
// the positions it returns: an array never aliases molecule storage, so it
// outlives the molecule safely and writing into it changes nothing stored.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/model/blocks.hpp"
#include "python/src/model/coordinate_arrays.hpp"
#include "python/src/model/coordinate_input_params.hpp"
#include "python/src/ops/coordinates_3d_methods.hpp"
#include "python/src/ops/molecule_frames.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "errors/errors.hpp"
#include "ops/coordinate_input.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {
namespace {

using Conformer3DRows = ops::CoordinateRows;

// The three storing families, each with a plain and a `_with_params` form.
enum class Store3D : std::uint8_t { Replace, Append, Only };

// Picks the record type at compile time: Replace uses its own record, while Append and Only share
// one. Each helper below names its params type through this alias, so a family's record is chosen
// in one place.
template <Store3D Family>
using Store3DParams =
    std::conditional_t<Family == Store3D::Replace, ops::Replace3DCoordinatesParams,
                       ops::Coordinate3DInputParams>;

// Returns nullopt when the argument is rejected, and store_3d then returns nullptr at once.
template <Store3D Family>
std::optional<Store3DParams<Family>> read_store_3d_params(PyObject* object) {
  // The two readers yield different record types, so the choice has to be `if constexpr`: a
  // run-time `if` would compile both returns against one return type and fail for each family.
  if constexpr (Family == Store3D::Replace) {
    return replace_3d_coordinates_params_argument(object, "params");
  } else {
    return coordinate_3d_input_params_argument(object, "params");
  }
}

// Maps a family to the operation that builds a new molecule. The source is a const reference, so a
// shared borrow in the caller is enough. The final `else` stands for Only; a value added to
// Store3D would land there unless it gets its own branch here and in the sibling helpers.
template <Store3D Family>
NewResult store_3d_new(const ops::Molecule& molecule, Conformer3DRows rows,
                       const Store3DParams<Family>& params) {
  if constexpr (Family == Store3D::Replace) {
    return ops::with_3d_coordinates_op(molecule, std::move(rows), params);
  } else if constexpr (Family == Store3D::Append) {
    return ops::with_added_3d_conformer_op(molecule, std::move(rows), params);
  } else {
    return ops::with_only_3d_conformer_op(molecule, std::move(rows), params);
  }
}

// The mutating twin of store_3d_new: same families and same arguments, but it writes through a
// non-const molecule. The caller must therefore hold the exclusive borrow for the whole call.
template <Store3D Family>
InPlaceResult store_3d_in_place(ops::Molecule& molecule, Conformer3DRows rows,
                                const Store3DParams<Family>& params) {
  if constexpr (Family == Store3D::Replace) {
    return ops::set_3d_coordinates_in_place_op(molecule, std::move(rows), params);
  } else if constexpr (Family == Store3D::Append) {
    return ops::add_3d_conformer_in_place_op(molecule, std::move(rows), params);
  } else {
    return ops::set_only_3d_conformer_in_place_op(molecule, std::move(rows), params);
  }
}

// What an in-place form returns once committed: None for the replace form,
// the new conformer's position for the append form, 0 for the replace-all form.
template <Store3D Family>
PyObject* store_3d_in_place_result(std::size_t conformers_before) {
  if constexpr (Family == Store3D::Replace) {
    Py_RETURN_NONE;
  } else if constexpr (Family == Store3D::Append) {
    // Positions count from zero, so the old length is the index of the appended conformer: with
    // two conformers stored before the call, the new one sits at position 2. This is a list
    // position, not the conformer's id.
    return to_python(static_cast<std::uint64_t>(conformers_before)).release();
  } else {
    return to_python(std::uint64_t{0}).release();
  }
}

// One body behind all twelve storing methods: three families, each new or in place, each with or
// without params. The flags are template parameters, so each instantiation is a plain function
// that fits a method table entry and contains only the branches it needs.
template <Store3D Family, bool InPlace, bool WithParams>
PyObject* store_3d(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"coordinates", "params"};
  // Indexed as [family][InPlace][WithParams], so the rows must stay in the order of the Store3D
  // enumerators. Append, in place, without params reads [1][1][0], which is
  // "Molecule.add_3d_conformer_". The names here have to agree with those built by
  // TARVEX_3D_FORMS, or argument errors would name another method.
  static constexpr const char* kFunctions[3][2][2] = {
      {{"Molecule.with_3d_coordinates", "Molecule.with_3d_coordinates_with_params"},
       {"Molecule.set_3d_coordinates_", "Molecule.set_3d_coordinates_with_params_"}},
      {{"Molecule.with_added_3d_conformer", "Molecule.with_added_3d_conformer_with_params"},
       {"Molecule.add_3d_conformer_", "Molecule.add_3d_conformer_with_params_"}},
      {{"Molecule.with_only_3d_conformer", "Molecule.with_only_3d_conformer_with_params"},
       {"Molecule.set_only_3d_conformer_", "Molecule.set_only_3d_conformer_with_params_"}}};
  // The same count serves as the number of accepted and of required arguments, so nothing is
  // optional. In the plain form it is 1, which hides the "params" entry of kNames and leaves
  // given[1] null and unread.
  const std::size_t count = WithParams ? 2 : 1;
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({kFunctions[static_cast<int>(Family)][InPlace][WithParams], kNames, count,
                       count},
                      args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  using Borrow = std::conditional_t<InPlace, ExclusiveBorrow, SharedBorrow>;
  // The borrow lasts until the function returns, so it covers reading the atom count, the
  // operation and the construction of the result. The in-place forms take it exclusively because
  // they modify the molecule behind `self`.
  Borrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // Stays default-constructed in the plain form, so both forms go through the same operation and
  // differ only in the record they pass.
  Store3DParams<Family> params;
  if constexpr (WithParams) {
    auto record = read_store_3d_params<Family>(given[1]);
    if (!record) return nullptr;
    params = *record;
  }
  ops::Molecule& molecule = molecule_value(self);
  // The expected number of rows comes from the molecule itself, which is why the array can't be
  // read before the borrow has succeeded.
  auto rows = extract_coordinate_array(given[0], molecule.topology().atoms.size(), false);
  if (!rows) return nullptr;
  if constexpr (InPlace) {
    // Has to be read before the operation runs: afterwards the append form's list already includes
    // the new conformer, and the returned position would be one too high.
    const std::size_t before = molecule.coordinates().conformers_3d.size();
    InPlaceResult result = store_3d_in_place<Family>(molecule, std::move(*rows), params);
    // The error path leaves before any return value is built, so a position is reported to Python
    // only for a store that succeeded.
    if (!result) return raise_operation_error(result.error());
    return store_3d_in_place_result<Family>(before);
  } else {
    NewResult result = store_3d_new<Family>(molecule, std::move(*rows), params);
    if (!result) return raise_operation_error(result.error());
    return molecule_object(std::move(*result)).release();
  }
}

// Takes no arguments, so it skips the binding steps of store_3d and hands its operation to the
// shared new_value helper; the in-place twin below does the same through in_place.
PyObject* with_cleared_3d_conformers(PyObject* self, PyObject*) {
  return new_value(self,
                   [](const ops::Molecule& m) { return ops::with_cleared_3d_conformers_op(m); });
}
PyObject* clear_3d_conformers_(PyObject* self, PyObject*) {
  return in_place(self, [](ops::Molecule& m) { return ops::clear_3d_conformers_in_place_op(m); });
}

// The positions of one stored conformer as a new C-ordered (atoms, 3)
// float64 array; one copy, straight from the conformer's rows.
static_assert(sizeof(std::array<double, 3>) == 3 * sizeof(double));
// The assertion above guarantees that rows carry no padding, so n rows can be viewed as 3n
// consecutive doubles: two atoms give six values and an array of shape (2, 3). An empty vector has
// no front(), hence the null pointer with length zero in that case.
Ref conformer_3d_array(const model::Conformer3D& conformer) {
  const auto& rows = conformer.coordinates;
  const std::span<const double> values(rows.empty() ? nullptr : rows.front().data(),
                                       rows.size() * 3);
  return new_float64_array(rows.size(), 3, values);
}

// Looks a conformer up by id, not by list position. With stored ids 5 and 7, asking for 1 fails
// although the list has an entry at index 1.
PyObject* coordinates_3d(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"conformer_id"};
  PyObject* given = nullptr;
  // One argument is accepted and none is required, so `given` stays null when the caller omits it
  // and the id falls back to 0.
  if (!bind_arguments({"Molecule.coordinates_3d", kNames, 1, 0}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  std::uint64_t id = 0;
  if (given != nullptr) {
    const auto converted = to_u64(given);
    if (!converted) {
      note_argument("conformer_id");
      return nullptr;
    }
    id = *converted;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto& conformers = molecule_value(self).coordinates().conformers_3d;
  // A linear scan in storage order; should two conformers share an id, the first one is returned.
  for (const model::Conformer3D& conformer : conformers) {
    if (conformer.id == id) return conformer_3d_array(conformer).release();
  }
  // The error carries both the requested id and the number of stored conformers, so an empty
  // molecule can be told from a wrong id.
  raise_library_error(errors::ConformerNotFound({id, conformers.size()}));
  return nullptr;
}

PyObject* conformers_3d(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto& conformers = molecule_value(self).coordinates().conformers_3d;
  // The list starts with null slots. Returning early from the loop is still fine, because the Ref
  // releases the list and CPython skips null slots when it frees one.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(conformers.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < conformers.size(); ++i) {
    // `conformers` is a const reference, so the stored conformer can't be moved from and the
    // molecule keeps its own value.
    Ref item = create_object(conformer_3d_cell(), conformers[i]);
    if (!item) return nullptr;
    // PyList_SET_ITEM takes over the reference without adding one, so the item has to be released
    // from its Ref; otherwise it would be freed twice.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

PyObject* num_3d_conformers(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return to_python(static_cast<std::uint64_t>(molecule_value(self).coordinates().conformers_3d.size()))
      .release();
}

// ---- atom positions ------------------------------------------------------------------------


struct AtomPositionSpec {
  using Record = ops::AtomPositionParams;
  // The statics are built on the first call and live until the process ends, so every caller gets
  // a reference to the same declaration. In the doc text, the part before "--" follows CPython's
  // convention for a signature, which Python shows as __text_signature__.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        optional_u64_field<Record, &Record::conformer_id>(
         "conformer_id",
         "Stored 3D conformer identifier used by this operation; not its position in the "
         "conformer list."),
    };
    static const ParameterClass<Record> declaration{
        "AtomPositionParams",
        "AtomPositionParams(*, conformer_id=None)\n--\n\n"
        "Writable configuration for single-atom position replacement and conformer selection."
        "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.",
        fields, 0};
    return declaration;
  }
};
using AtomPositionBinding = ParameterClassBinding<AtomPositionSpec>;

// Exactly three numbers from any sequence (a NumPy array of three included).
std::optional<std::array<double, 3>> read_position(PyObject* value) {
  // Turns away values without the sequence protocol, such as a plain number or a set, before the
  // length is asked for.
  if (!PySequence_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'",
                 Py_TYPE(value)->tp_name);
    return std::nullopt;
  }
  const Py_ssize_t length = PySequence_Size(value);
  // A negative length means that PySequence_Size has already set an exception, for instance for a
  // class that has __getitem__ but no __len__, so none is raised here.
  if (length < 0) return std::nullopt;
  if (length != 3) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length 3 (got %zd)", length);
    return std::nullopt;
  }
  std::array<double, 3> point{};
  for (Py_ssize_t i = 0; i < 3; ++i) {
    // PySequence_GetItem returns a new reference; the Ref owns it, so it is dropped on the early
    // returns as well as at the end of each pass.
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    if (!item) return std::nullopt;
    // Text has a length and items too, so "abc" passes the checks above and is stopped here at its
    // first character, with an error that names the item's type.
    if (PyUnicode_Check(item.get()) || PyBytes_Check(item.get())) {
      PyErr_Format(PyExc_TypeError, "must be real number, not %s", Py_TYPE(item.get())->tp_name);
      return std::nullopt;
    }
    point[static_cast<std::size_t>(i)] = PyFloat_AsDouble(item.get());
    // PyFloat_AsDouble signals failure with -1.0, which is also a valid coordinate. Only together
    // with a pending exception does it mean an error, so the position (-1.0, 0, 0) is accepted.
    if (point[static_cast<std::size_t>(i)] == -1.0 && PyErr_Occurred()) return std::nullopt;
  }
  return point;
}

// The body of the four atom-position methods, built like store_3d. Arguments are converted in the
// order atom, position, params, so when several are invalid the leftmost one is reported.
template <bool InPlace, bool WithParams>
PyObject* atom_position(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  static const char* const kNames[] = {"atom", "position", "params"};
  static constexpr const char* kFunctions[2][2] = {
      {"Molecule.with_atom_position", "Molecule.with_atom_position_with_params"},
      {"Molecule.set_atom_position_", "Molecule.set_atom_position_with_params_"}};
  const std::size_t count = WithParams ? 3 : 2;
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  if (!bind_arguments({kFunctions[InPlace][WithParams], kNames, count, count}, args, nargs,
                      kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  using Borrow = std::conditional_t<InPlace, ExclusiveBorrow, SharedBorrow>;
  Borrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto atom = to_u64(given[0]);
  if (!atom) {
    // Runs after the conversion has failed, so that the error tells the caller which of the
    // arguments was meant; the position branch below does the same.
    note_argument("atom");
    return nullptr;
  }
  const auto position = read_position(given[1]);
  if (!position) {
    note_argument("position");
    return nullptr;
  }
  // Without params the default-constructed record goes to the operation, the same one the
  // `_with_params` form uses.
  ops::AtomPositionParams params;
  if constexpr (WithParams) {
    auto record = AtomPositionBinding::read_argument(given[2], "params");
    if (!record) return nullptr;
    params = *record;
  }
  // Both operations receive the same atom, position and params. The in-place form returns None,
  // while the other form wraps the molecule it gets back in a new Python object.
  if constexpr (InPlace) {
    InPlaceResult result =
        ops::set_atom_position_in_place_op(molecule_value(self), *atom, *position, params);
    if (!result) return raise_operation_error(result.error());
    Py_RETURN_NONE;
  } else {
    NewResult result = ops::with_atom_position_op(molecule_value(self), *atom, *position, params);
    if (!result) return raise_operation_error(result.error());
    return molecule_object(std::move(*result)).release();
  }
}

// `phrase` is inserted after a colon and before a full stop, so it must be a lower-case fragment
// without closing punctuation. `name` and `args` have to be string literals, since the text is
// joined by literal concatenation.
#define TARVEX_3D_NEW_DOC(name, args, phrase)                                                   \
  name "(" args ")\n--\n\nApply to a new molecule and return the result: " phrase ". The source " \
       "molecule is unchanged."
#define TARVEX_3D_IN_PLACE_DOC(name, args, phrase)                                       \
  name "(" args ")\n--\n\nIn place, " phrase ". Copy-on-write isolates other molecule " \
       "values; errors do not commit partial changes."
// Expands to the four table entries of one family. The doubled parentheses around store_3d<...>
// keep the preprocessor from splitting the template arguments at their commas. Names come from
// joined literals: "set_3d_coordinates" yields "set_3d_coordinates_" and
// "set_3d_coordinates_with_params_".
#define TARVEX_3D_FORMS(family, stem_new, stem_in_place, phrase)                                 \
  {stem_new, TARVEX_FASTCALL((store_3d<family, false, false>)),                                  \
   TARVEX_3D_NEW_DOC(stem_new, "$self, coordinates", phrase)},                                   \
      {stem_new "_with_params", TARVEX_FASTCALL((store_3d<family, false, true>)),                \
       TARVEX_3D_NEW_DOC(stem_new "_with_params", "$self, coordinates, params", phrase)},        \
      {stem_in_place "_", TARVEX_FASTCALL((store_3d<family, true, false>)),                      \
       TARVEX_3D_IN_PLACE_DOC(stem_in_place "_", "$self, coordinates", phrase)},                 \
      {stem_in_place "_with_params_", TARVEX_FASTCALL((store_3d<family, true, true>)),           \
       TARVEX_3D_IN_PLACE_DOC(stem_in_place "_with_params_", "$self, coordinates, params", phrase)}

#define ATOM_POSITION "replace the position of one atom in the selected stored conformer"
// Complete sentences, unlike ATOM_POSITION: the in-place entries put this text straight after the
// signature instead of passing it through a doc macro.
#define SET_ATOM_POSITION                                                                      \
  "Replace the requested atom position in place using the selected stored conformer; invalid " \
  "input raises an error before commit."

// Has no null entry at the end because the table is handed out as a span, which carries its
// length. A terminating row would be counted as a method.
const PyMethodDef kCoordinate3DMethods[] = {
    TARVEX_3D_FORMS(Store3D::Replace, "with_3d_coordinates", "set_3d_coordinates",
                    "replace coordinates of the selected stored 3D conformer"),
    TARVEX_3D_FORMS(Store3D::Append, "with_added_3d_conformer", "add_3d_conformer",
                    "append a conformer using caller-supplied atom-ordered 3D coordinates"),
    TARVEX_3D_FORMS(Store3D::Only, "with_only_3d_conformer", "set_only_3d_conformer",
                    "replace the 3D conformer collection with one caller-supplied conformer"),
    {"with_cleared_3d_conformers", TARVEX_NOARGS(with_cleared_3d_conformers),
     TARVEX_3D_NEW_DOC("with_cleared_3d_conformers", "$self",
                       "remove all stored 3D conformers while retaining the separate 2D state")},
    {"clear_3d_conformers_", TARVEX_NOARGS(clear_3d_conformers_),
     TARVEX_3D_IN_PLACE_DOC("clear_3d_conformers_", "$self",
                            "remove all stored 3D conformers while retaining the separate 2D "
                            "state")},
    {"coordinates_3d", TARVEX_FASTCALL(coordinates_3d),
     "coordinates_3d($self, conformer_id=0)\n--\n\nReturn an independent float64 NumPy array of "
     "shape (num_atoms, 3) for the exact stored conformer ID. Missing or ambiguous selection "
     "raises Coordinate3DReadError."},
    {"conformers_3d", TARVEX_NOARGS(conformers_3d),
     "conformers_3d($self)\n--\n\nReturn stored 3D conformer values in storage order, preserving "
     "each conformer ID."},
    {"with_atom_position", TARVEX_FASTCALL((atom_position<false, false>)),
     TARVEX_3D_NEW_DOC("with_atom_position", "$self, atom, position", ATOM_POSITION)},
    {"with_atom_position_with_params", TARVEX_FASTCALL((atom_position<false, true>)),
     TARVEX_3D_NEW_DOC("with_atom_position_with_params", "$self, atom, position, params",
                       ATOM_POSITION)},
    {"set_atom_position_", TARVEX_FASTCALL((atom_position<true, false>)),
     "set_atom_position_($self, atom, position)\n--\n\n" SET_ATOM_POSITION},
    {"set_atom_position_with_params_", TARVEX_FASTCALL((atom_position<true, true>)),
     "set_atom_position_with_params_($self, atom, position, params)\n--\n\n" SET_ATOM_POSITION},
    {"num_3d_conformers", TARVEX_NOARGS(num_3d_conformers),
     "num_3d_conformers($self)\n--\n\nReturn the number of stored 3D conformers; 2D conformers "
     "are not included."},
};

}  // namespace

// The span covers the whole static array, so the entries stay valid for as long as the process
// runs.
std::span<const PyMethodDef> molecule_coordinate_3d_methods() { return kCoordinate3DMethods; }
ClassTypeCell& atom_position_params_cell() { return AtomPositionBinding::cell(); }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef TARVEX_3D_NEW_DOC
#undef TARVEX_3D_IN_PLACE_DOC
#undef TARVEX_3D_FORMS
#undef ATOM_POSITION
#undef SET_ATOM_POSITION
