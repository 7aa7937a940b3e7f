// SMARTS out from Python: SmartsWriteParams and the Molecule methods
// to_smarts, to_smarts_with_params, to_cx_smarts and to_cx_smarts_with_params.
#include "python/src/smarts/smarts_binding.hpp"

#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "smarts/smarts.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

// Appended to the class doc string in WriteSpec::declaration().
constexpr const char* kClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// Setter for rooted_at_atom. None clears the root, which is different from 0, the first atom. The
// index is not compared with an atom count here, as the record belongs to no molecule.
bool store_root(PyObject* value, smarts::SmartsWriteParams& record) {
  if (value == Py_None) {
    record.rooted_at_atom.reset();
    return true;
  }
  auto atom = to_u64(value);
  // Returns before the record is touched, which keeps the documented promise that an invalid
  // assignment leaves the previous value unchanged.
  if (!atom) return false;
  record.rooted_at_atom = *atom;
  return true;
}

// Passes the optional itself, so an unset root is never dereferenced.
Ref load_root(const smarts::SmartsWriteParams& record) { return to_python(record.rooted_at_atom); }

// Builds the debug text by hand, so a field added to the record must be added here too. The flags
// print as lowercase true and false, not in Python's spelling.
std::string write_debug_form(const smarts::SmartsWriteParams& p) {
  auto flag = [](bool value) { return value ? "true" : "false"; };
  std::string out = "SmartsWriteParams { include_atom_maps: ";
  out += flag(p.include_atom_maps);
  out += ", isomeric_smiles: ";
  out += flag(p.isomeric_smiles);
  out += ", include_dative_bonds: ";
  out += flag(p.include_dative_bonds);
  out += ", rooted_at_atom: ";
  // The value is read only when the optional is set: a root of 5 prints as Some(5), an unset one
  // as None.
  out += p.rooted_at_atom ? "Some(" + std::to_string(*p.rooted_at_atom) + ")" : "None";
  out += " }";
  return out;
}

struct WriteSpec {
  using Record = smarts::SmartsWriteParams;
  // Describes the class to ParameterClassBinding. The three flags get their accessors from a
  // member pointer, while rooted_at_atom needs its own pair because it also accepts None.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::include_atom_maps>(
            "include_atom_maps", "Whether atom-map numbers are included in SMARTS output."),
        flag_field<R, &R::isomeric_smiles>(
            "isomeric_smiles",
            "Whether isotope and stereochemical information is included in the output notation."),
        flag_field<R, &R::include_dative_bonds>(
            "include_dative_bonds",
            "Whether dative bonds are included in the requested graph operation/output."),
        {"rooted_at_atom",
         "Atom index at which output traversal starts, or None for the default traversal.",
         &store_root, &load_root},
    };
    // The declaration below keeps only the pointer from doc.c_str(), so this string must be
    // static, must be built first and must not change afterwards. CPython takes the part before
    // the "--" line as the call signature.
    static const std::string doc =
        std::string(
            "SmartsWriteParams(*, include_atom_maps=True, isomeric_smiles=True, "
            "include_dative_bonds=True, rooted_at_atom=None)"
            "\n--\n\nWritable configuration for SMARTS query serialization.") +
        kClosing;
    static const ParameterClass<Record> declaration{"SmartsWriteParams", doc.c_str(), fields, 0,
                                                    nullptr, 0, &write_debug_form};
    return declaration;
  }
};
using WriteBinding = ParameterClassBinding<WriteSpec>;

// Writer failures reach Python as SmartsWriteError with the variant's name
// as kind.
PyObject* write_text(const ops::Molecule& molecule, const smarts::SmartsWriteParams& params,
                     bool cx) {
  // The one place where all four methods meet: they differ only in the parameters they bring and
  // in cx, which asks for the CX form of the text.
  auto written = smarts::molecule_to_smarts(molecule.topology(), molecule.coordinates(),
                                            molecule.properties(), params, cx);
  if (!written) {
    raise_library_error(written.error());
    return nullptr;
  }
  // The writer's bytes are checked as UTF-8 before they become a Python string; a failed decode
  // returns null with no text.
  auto text = decode_utf8_via_python(*written);
  if (!text) return nullptr;
  return to_python(std::string_view(*text)).release();
}

PyObject* plain(PyObject* self, bool cx) {
  // The borrow lasts until write_text has returned, so the molecule cannot be changed while the
  // writer holds references into it.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return write_text(molecule_value(self), smarts::SmartsWriteParams{}, cx);
}

// Shared body of the two methods that take params; name is the label given to bind_arguments, and
// cx is passed on to the writer.
PyObject* with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      const char* name, bool cx) {
  static const char* const kNames[] = {"params"};
  PyObject* params = nullptr;
  if (!bind_arguments({name, kNames, 1, 1}, args, nargs, kwnames, {&params, 1})) return nullptr;
  // The molecule is borrowed before the parameters are read and stays borrowed to the end. Each
  // failed step returns at once, and the borrow releases itself.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The record is a copy, so the writer works on values that later changes to the Python object
  // cannot reach.
  auto record = WriteBinding::read_argument(params, "params");
  if (!record) return nullptr;
  return write_text(molecule_value(self), *record, cx);
}

PyObject* to_smarts(PyObject* self, PyObject*) { return plain(self, false); }
PyObject* to_cx_smarts(PyObject* self, PyObject*) { return plain(self, true); }

PyObject* to_smarts_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return with_params(self, args, nargs, kwnames, "Molecule.to_smarts_with_params", false);
}

PyObject* to_cx_smarts_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  return with_params(self, args, nargs, kwnames, "Molecule.to_cx_smarts_with_params", true);
}

const PyMethodDef kMethods[] = {
    {"to_smarts", TARVEX_NOARGS(to_smarts),
     "to_smarts($self)\n--\n\nReturn SMARTS text describing this graph using the selected query "
     "writer options."},
    {"to_smarts_with_params", TARVEX_FASTCALL(to_smarts_with_params),
     "to_smarts_with_params($self, params)\n--\n\nReturn SMARTS text describing this graph using "
     "the selected query writer options. Uses the supplied configuration object."},
    {"to_cx_smarts", TARVEX_NOARGS(to_cx_smarts),
     "to_cx_smarts($self)\n--\n\nReturn SMARTS text with supported CX annotations."},
    {"to_cx_smarts_with_params", TARVEX_FASTCALL(to_cx_smarts_with_params),
     "to_cx_smarts_with_params($self, params)\n--\n\nReturn SMARTS text with supported CX "
     "annotations. Uses the supplied configuration object."},
};

}  // namespace

// Gives code outside this file access to the class, whose binding type is local to the unnamed
// namespace.
ClassTypeCell& smarts_write_params_cell() { return WriteBinding::cell(); }

std::optional<smarts::SmartsWriteParams> read_smarts_write_params(PyObject* object,
                                                                  const char* argument) {
  return WriteBinding::read_argument(object, argument);
}

// The span carries the row count, so kMethods needs no closing null row.
std::span<const PyMethodDef> molecule_smarts_methods() { return kMethods; }

}  // namespace tarvex::py
