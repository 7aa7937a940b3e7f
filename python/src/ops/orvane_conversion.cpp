// Molecule.from_orvane: molecules of the Orvane Python package, read through
// their own accessor methods.
//
// The conversion calls the accessors by name, in a fixed order, and reads
// each result as a number, a flag or a sequence checked against the ranges
// of the molecule model; any object that answers the calls converts. Every
// failure of a call or of a reading becomes a ValueError that names the
// accessor; the Python exception behind it is consumed, not chained. Only
// atoms, bonds and 3D conformers are read: properties, names, groups, 2D
// conformers and perceived state of the source do not reach the molecule.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "model/model.hpp"
#include "python/src/ops/chemistry_params.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {
namespace {

// Rows reserved up front at most: the counts come from the source object.
constexpr std::uint64_t kReserveLimit = 1 << 16;

// ---- calls and readings ---------------------------------------------------------------------

Ref call_orvane_method_with_index(PyObject* object, const char* method, std::uint64_t index) {
  // An empty Ref from this function means that a Python exception is set, whether the index
  // conversion or the call failed.
  Ref argument = to_python(index);
  if (!argument) return {};
  Ref result = call_method(object, method, {argument.get()});
  // One test covers two exits: a good result is returned, and for an exception that must stop the
  // program the empty result is returned with that exception left in place, not turned into a
  // ValueError.
  if (result || exception_stops_program()) return result;
  // The text has to be taken before PyErr_Format, which replaces the pending exception.
  const std::string text = take_exception_text();
  PyErr_Format(PyExc_ValueError, "from_orvane failed calling %s: %s", method, text.c_str());
  return {};
}

std::optional<double> read_orvane_coordinate(PyObject* point, const char* axis) {
  Ref value = Ref::steal(PyObject_GetAttrString(point, axis));
  // Starting at the error value of PyFloat_AsDouble is harmless when the attribute lookup fails,
  // because the test below looks at the empty value first.
  double number = -1.0;
  if (value) number = PyFloat_AsDouble(value.get());
  // PyFloat_AsDouble reports failure as -1.0, which is also a possible coordinate. PyErr_Occurred
  // tells the two apart, so a point at x = -1.0 is accepted.
  if (!value || (number == -1.0 && PyErr_Occurred())) {
    if (exception_stops_program()) return std::nullopt;
    const std::string text = take_exception_text();
    PyErr_Format(PyExc_ValueError, "from_orvane failed reading coordinate %s: %s", axis,
                 text.c_str());
    return std::nullopt;
  }
  return number;
}

// Replaces the conversion's exception by the reading error of the method.
std::nullopt_t extraction_failed(const char* method) {
  // Returning nullopt_t lets readers with different optional types write the failure as a single
  // return statement. An exception that stops the program passes through unchanged.
  if (exception_stops_program()) return std::nullopt;
  const std::string text = take_exception_text();
  PyErr_Format(PyExc_ValueError, "from_orvane failed extracting result from %s: %s", method,
               text.c_str());
  return std::nullopt;
}

// A signed integer in [low, high]: the interpreter's 64-bit conversion first.
std::optional<long long> read_integer(PyObject* value, const char* method, long long low,
                                      long long high) {
  // The value -1 is both a valid result and the error marker, hence the second test. A formal
  // charge of -1 gets past it because no exception is pending.
  const long long number = PyLong_AsLongLong(value);
  if (number == -1 && PyErr_Occurred()) return extraction_failed(method);
  if (number < low || number > high) {
    // This exception exists just long enough for extraction_failed to take its text. A formal
    // charge of 200, read with the range -128 to 127, ends as a ValueError naming GetFormalCharge
    // with this message at its end.
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return extraction_failed(method);
  }
  return number;
}

// An index or count: a non-negative machine word.
std::optional<std::uint64_t> read_index(PyObject* value, const char* method) {
  // On failure the conversion's exception is pending, and extraction_failed rewrites it with the
  // accessor's name.
  auto number = to_u64(value);
  if (!number) return extraction_failed(method);
  return number;
}

std::optional<bool> read_bool(PyObject* value, const char* method) {
  auto flag = to_flag(value);
  if (!flag) return extraction_failed(method);
  return flag;
}

// Calls a method without arguments and reads its result.
template <class Read>
auto read_method(PyObject* object, const char* method, Read read)
    -> decltype(read(static_cast<PyObject*>(nullptr), method)) {
  // The Ref keeps the returned object alive while the reader works on it; the readers hand back
  // plain C++ values, so nothing refers to it afterwards. An empty result means the call's error
  // is already set.
  Ref result = call_orvane_method(object, method);
  if (!result) return std::nullopt;
  return read(result.get(), method);
}

auto integer_in(long long low, long long high) {
  // The bounds are captured by value because the lambda outlives this function's parameters.
  return [=](PyObject* value, const char* method) {
    return read_integer(value, method, low, high);
  };
}

// ---- rows ---------------------------------------------------------------------------------

std::nullopt_t unsupported_code(const char* method, long long code) {
  // Used for numbers that converted well but lie outside the codes accepted for an enum, so the
  // message can show the code itself.
  PyErr_Format(PyExc_ValueError, "from_orvane unsupported %s code %lld", method, code);
  return std::nullopt;
}

// The atom with index `index`, or nothing with the error set.
std::optional<model::Atom> read_atom(PyObject* molecule, std::uint64_t index) {
  // The fields are read one accessor at a time and the first failure ends the row, so a partly
  // filled atom is not returned.
  Ref atom = call_orvane_method_with_index(molecule, "GetAtomWithIdx", index);
  if (!atom) return std::nullopt;
  PyObject* a = atom.get();
  model::Atom row;
  // The id equals the atom's position in the source, and from_orvane appends rows in that same
  // order.
  row.id = model::AtomId(index);
  // The number is checked in two steps with different messages. 300 fails the byte range as an
  // extraction error, while 119 to 255 pass it and are refused below with the atom's index.
  auto atomic_number = read_method(a, "GetAtomicNum", integer_in(0, 255));
  if (!atomic_number) return std::nullopt;
  if (*atomic_number > 118) {
    PyErr_Format(PyExc_ValueError, "from_orvane atom %llu unsupported atomic number %lld",
                 static_cast<unsigned long long>(index), *atomic_number);
    return std::nullopt;
  }
  row.atomic_number = static_cast<std::uint8_t>(*atomic_number);
  auto charge = read_method(a, "GetFormalCharge", integer_in(-128, 127));
  if (!charge) return std::nullopt;
  row.body.formal_charge = static_cast<std::int8_t>(*charge);
  auto hydrogens = read_method(a, "GetNumExplicitHs", integer_in(0, 255));
  if (!hydrogens) return std::nullopt;
  row.body.explicit_hydrogens = static_cast<std::uint8_t>(*hydrogens);
  auto no_implicit = read_method(a, "GetNoImplicit", &read_bool);
  if (!no_implicit) return std::nullopt;
  row.body.no_implicit = *no_implicit;
  // Passing the full 64-bit range turns off the range check of read_integer. A strange enum code
  // then reaches the test below and is reported by value: 9 gives "unsupported GetChiralTag code
  // 9".
  constexpr long long kMin = std::numeric_limits<long long>::min();
  constexpr long long kMax = std::numeric_limits<long long>::max();
  auto chiral_tag = read_method(a, "GetChiralTag", integer_in(kMin, kMax));
  if (!chiral_tag) return std::nullopt;
  if (*chiral_tag < 0 || *chiral_tag > 8) return unsupported_code("GetChiralTag", *chiral_tag);
  // The cast keeps the number, so the conversion relies on the source and model::ChiralTag using
  // the same codes from 0 to 8. The bound in the test above has to move with the enum.
  row.body.chiral_tag = static_cast<model::ChiralTag>(*chiral_tag);
  auto aromatic = read_method(a, "GetIsAromatic", &read_bool);
  if (!aromatic) return std::nullopt;
  row.body.is_aromatic = *aromatic;
  auto radicals = read_method(a, "GetNumRadicalElectrons", integer_in(0, 255));
  if (!radicals) return std::nullopt;
  row.body.radical_electrons = static_cast<std::uint8_t>(*radicals);
  auto hybridization = read_method(a, "GetHybridization", integer_in(kMin, kMax));
  if (!hybridization) return std::nullopt;
  if (*hybridization < 0 || *hybridization > 8) {
    return unsupported_code("GetHybridization", *hybridization);
  }
  // Same reliance on equal numbering as for the chiral tag, again with codes 0 to 8.
  row.body.hybridization = static_cast<model::Hybridization>(*hybridization);
  auto isotope = read_method(a, "GetIsotope", integer_in(0, 65535));
  if (!isotope) return std::nullopt;
  // Zero is not stored; the field keeps the value a fresh model::Atom gave it. The range read
  // above is that of the 16-bit target, so the cast loses nothing.
  if (*isotope != 0) row.body.isotope = static_cast<std::uint16_t>(*isotope);
  // 4294967295 is the largest 32-bit unsigned value, which makes the narrowing cast below exact.
  // As with the isotope, a zero leaves the field untouched.
  auto atom_map = read_method(a, "GetAtomMapNum", integer_in(0, 4294967295LL));
  if (!atom_map) return std::nullopt;
  if (*atom_map != 0) row.body.atom_map = static_cast<std::uint32_t>(*atom_map);
  return row;
}

std::optional<model::Bond> read_bond(PyObject* molecule, std::uint64_t index,
                                     std::uint64_t atom_count) {
  // Needs the atom count read earlier by from_orvane, because both ends are checked against it
  // before any id is made from them.
  Ref bond = call_orvane_method_with_index(molecule, "GetBondWithIdx", index);
  if (!bond) return std::nullopt;
  PyObject* b = bond.get();
  auto begin = read_method(b, "GetBeginAtomIdx", &read_index);
  if (!begin) return std::nullopt;
  auto end = read_method(b, "GetEndAtomIdx", &read_index);
  if (!end) return std::nullopt;
  // Valid indices run from 0 to atom_count - 1: with three atoms, a bond 0-3 is refused and 0-2 is
  // accepted.
  if (*begin >= atom_count || *end >= atom_count) {
    PyErr_Format(PyExc_ValueError, "from_orvane bond %llu atom index out of range: %llu-%llu",
                 static_cast<unsigned long long>(index), static_cast<unsigned long long>(*begin),
                 static_cast<unsigned long long>(*end));
    return std::nullopt;
  }
  constexpr long long kMin = std::numeric_limits<long long>::min();
  constexpr long long kMax = std::numeric_limits<long long>::max();
  model::BondSpec spec;
  spec.begin = model::AtomId(*begin);
  spec.end = model::AtomId(*end);
  // Type, direction and stereo use the full range for the same reason as the atom enums: a number
  // outside the accepted codes is reported as an unsupported code with its value.
  auto order = read_method(b, "GetBondType", integer_in(kMin, kMax));
  if (!order) return std::nullopt;
  if (*order < 0 || *order > 21) return unsupported_code("GetBondType", *order);
  // The casts here and below keep the source's number, so the limits 21, 6 and 7 belong to the
  // numbering of the three model enums.
  spec.order = static_cast<model::BondOrder>(*order);
  auto aromatic = read_method(b, "GetIsAromatic", &read_bool);
  if (!aromatic) return std::nullopt;
  spec.is_aromatic = *aromatic;
  auto direction = read_method(b, "GetBondDir", integer_in(kMin, kMax));
  if (!direction) return std::nullopt;
  if (*direction < 0 || *direction > 6) {
    return unsupported_code("GetBondDir", *direction);
  }
  spec.direction = static_cast<model::BondDirection>(*direction);
  auto stereo = read_method(b, "GetStereo", integer_in(kMin, kMax));
  if (!stereo) return std::nullopt;
  if (*stereo < 0 || *stereo > 7) return unsupported_code("GetStereo", *stereo);
  spec.stereo = static_cast<model::BondStereo>(*stereo);
  auto stereo_atoms = read_method(b, "GetStereoAtoms", [](PyObject* value,
                                                          const char* method)
                                                           -> std::optional<std::vector<std::uint64_t>> {
    // The list conversion reports its own error, which is then rewritten to name the accessor, as
    // in the other readers.
    auto atoms = to_u64_list(value);
    if (!atoms) return extraction_failed(method);
    return atoms;
  });
  if (!stereo_atoms) return std::nullopt;
  // An empty list is the ordinary case and passes. One entry, or three or more, cannot describe a
  // pair and is refused.
  if (!stereo_atoms->empty() && stereo_atoms->size() != 2) {
    PyErr_Format(PyExc_ValueError, "from_orvane bond %llu requires zero or two stereo atoms",
                 static_cast<unsigned long long>(index));
    return std::nullopt;
  }
  for (const std::uint64_t atom : *stereo_atoms) spec.stereo_atoms.emplace_back(atom);
  // The bond's position in the source becomes its id, matching the order in which the caller
  // appends the rows.
  return model::bond_row_from_spec(std::move(spec), model::BondId(index));
}

// The 3D conformers of the source, in iteration order.
bool read_conformers(PyObject* molecule, ops::BuilderConformerTable& table) {
  // Returns false with an exception set on failure. The caller drops the table in that case, so
  // conformers added before the failure go no further.
  Ref conformers = call_orvane_method(molecule, "GetConformers");
  if (!conformers) return false;
  Ref iterator = Ref::steal(PyObject_GetIter(conformers.get()));
  if (!iterator) return false;
  while (Ref conformer = Ref::steal(PyIter_Next(iterator.get()))) {
    auto is_3d = read_method(conformer.get(), "Is3D", &read_bool);
    if (!is_3d) return false;
    // Skipped before any position is read, so a 2D conformer costs a single accessor call and adds
    // nothing to the table.
    if (!*is_3d) continue;
    ops::BuilderPoints3D points;
    points.reserve(static_cast<std::size_t>(std::min(table.atom_count, kReserveLimit)));
    // One position is requested for each atom index, which gives the conformer exactly atom_count
    // points in atom order.
    for (std::uint64_t k = 0; k < table.atom_count; ++k) {
      Ref point = call_orvane_method_with_index(conformer.get(), "GetAtomPosition", k);
      if (!point) return false;
      std::array<double, 3> position{};
      const char* const kAxes[] = {"x", "y", "z"};
      for (std::size_t axis = 0; axis < 3; ++axis) {
        auto value = read_orvane_coordinate(point.get(), kAxes[axis]);
        if (!value) return false;
        position[axis] = *value;
      }
      points.push_back(position);
    }
    // The points are moved into the table, and a refusal by the builder is raised as an operation
    // error instead of a ValueError.
    auto added = ops::add_conformer_to_builder(table, std::move(points));
    if (!added) {
      raise_operation_error(added.error());
      return false;
    }
  }
  // PyIter_Next returns null both at the end and on an error, so the loop's exit alone does not
  // prove success.
  return !PyErr_Occurred();
}

// ---- the method -----------------------------------------------------------------------------

enum class Preparation { valence, sanitize, none };

// Works in stages: arguments, package check, counts, atoms, bonds, topology, conformers, then the
// chosen preparation. The Python object is created last, so a failure at an earlier stage leaves
// nothing to undo beyond local values.
PyObject* from_orvane(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"rdmol", "sanitize"};
  PyObject* given[2] = {};
  // Two names are accepted and one is required, so given[1] stays null when sanitize is omitted.
  if (!bind_arguments({"Molecule.from_orvane", kNames, 2, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  PyObject* source = given[0];
  Preparation preparation = Preparation::valence;
  // Omitted and None both keep the valence default; True and False select the other two modes.
  // False is therefore not the same as leaving the argument out.
  if (given[1] != nullptr && given[1] != Py_None) {
    auto flag = to_flag(given[1]);
    if (!flag) {
      note_argument("sanitize");
      return nullptr;
    }
    preparation = *flag ? Preparation::sanitize : Preparation::none;
  }
  {
    // The package must be present; nothing of it is used.
    Ref package = Ref::steal(PyImport_ImportModule("orvane.Chem"));
    // An import failure becomes a ValueError that carries the import's text, except for exceptions
    // that stop the program.
    if (!package) {
      if (exception_stops_program()) return nullptr;
      const std::string text = take_exception_text();
      PyErr_Format(PyExc_ValueError,
                   "Molecule.from_orvane requires orvane to be installed and importable: %s",
                   text.c_str());
      return nullptr;
    }
  }
  // Both counts are read once, up front, and drive the loops below; a later change in the source's
  // own counts is not noticed.
  auto atom_count = read_method(source, "GetNumAtoms", &read_index);
  if (!atom_count) return nullptr;
  auto bond_count = read_method(source, "GetNumBonds", &read_index);
  if (!bond_count) return nullptr;

  std::vector<model::Atom> atoms;
  // Caps the first allocation at 65536 rows. A source that claims a billion atoms does not cause a
  // matching allocation; the vector grows as rows are really read.
  atoms.reserve(static_cast<std::size_t>(std::min(*atom_count, kReserveLimit)));
  for (std::uint64_t i = 0; i < *atom_count; ++i) {
    auto atom = read_atom(source, i);
    if (!atom) return nullptr;
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(static_cast<std::size_t>(std::min(*bond_count, kReserveLimit)));
  for (std::uint64_t j = 0; j < *bond_count; ++j) {
    auto bond = read_bond(source, j, *atom_count);
    if (!bond) return nullptr;
    bonds.push_back(std::move(*bond));
  }
  // The rows are moved in, so atoms and bonds must not be used after this call.
  auto topology = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) {
    return raise_operation_error(
        ops::OperationError::InvalidTopology{std::move(topology.error())});
  }
  ops::BuilderConformerTable table;
  // Has to be set before read_conformers, which takes both its reservation and its number of
  // points per conformer from this field.
  table.atom_count = *atom_count;
  if (!read_conformers(source, table)) return nullptr;

  // The conformer lists and their source order move together from the builder table into the
  // molecule's coordinate block.
  model::CoordinateBlock coordinates;
  coordinates.conformers_3d = std::move(table.conformers_3d);
  coordinates.conformers_2d = std::move(table.conformers_2d);
  coordinates.source_conformer_order = std::move(table.source_conformer_order);
  ops::Molecule molecule =
      ops::molecule_from_parts(std::move(*topology), std::move(coordinates), {});
  // Each preparing case works on the assembled molecule and replaces it by the prepared one; on
  // failure the assembled molecule is discarded and the error raised.
  switch (preparation) {
    case Preparation::valence: {
      auto prepared = ops::with_assigned_valence_op(molecule, ops::ValenceParams{true});
      if (!prepared) return raise_operation_error(prepared.error());
      molecule = std::move(*prepared);
      break;
    }
    case Preparation::sanitize: {
      auto prepared = ops::sanitize_op(molecule, core::SanitizeOperations{kSanitizeAll});
      if (!prepared) return raise_operation_error(prepared.error());
      molecule = std::move(*prepared);
      break;
    }
    case Preparation::none:
      break;
  }
  // release hands the new reference to the interpreter.
  return molecule_object(std::move(molecule)).release();
}

// The method is static, so the first parameter of from_orvane is unused. The table needs no
// terminating null row because it is handed out as a span, which carries its length.
const PyMethodDef kOrvaneConversionMethods[] = {
    {"from_orvane", TARVEX_FASTCALL(from_orvane) | METH_STATIC,
     "from_orvane(rdmol, sanitize=None)\n--\n\nCopy Orvane graph fields and 3D conformers, as in "
     "tarvex 0.3.0.\nNone prepares valence only; True sanitizes; False leaves caches unset."},
};

}  // namespace

std::span<const PyMethodDef> molecule_orvane_methods() { return kOrvaneConversionMethods; }

}  // namespace tarvex::py
