// The MOL and SD methods of Molecule: from_mol, from_sdf, read_mol,
// read_sdf, to_mol, to_sdf, to_sdf_2d, to_sdf_3d, write_mol, write_sdf and
// write_sdf_files, each with its _with_params form.
#include <optional>
#include <string>
#include <string_view>

#include "base/base.hpp"
#include "molfile/file_errors.hpp"
#include "molfile/molfile.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupted_calls.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/molfile_op.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

using molfile::MolBlockWriteParams;

// Sets the Python exception for a library error and returns null, the pair CPython expects from a
// failed call. Returning the pointer lets the functions below write return raise(...) in one
// statement. The error type is a template parameter because readers, writers and the blank-name
// check in write_files bring different error classes.
template <class Error>
PyObject* raise(const Error& error) {
  raise_library_error(error);
  return nullptr;
}

// Common end of the readers: a failed result goes to raise, a good one becomes a Molecule object.
// The result is taken by value so that the molecule can be moved out of it instead of copied, and
// release() passes ownership of the new reference to the interpreter.
PyObject* molecule_result(auto made) {
  if (!made) return raise(made.error());
  return molecule_object(std::move(*made)).release();
}

// ---- reading ---------------------------------------------------------------------------

enum class Source : std::uint8_t { MolText, SdfText, MolFile, SdfFile };

// Shared body of the eight MOL and SDF readers. The source decides both how the argument is
// converted and which ops reader runs. The record is a plain C++ value by now, so no parameter
// object is touched here.
PyObject* read_with(Source source, PyObject* given, const SdfReadRecord& record) {
  const molfile::SdfParseOptions options = parse_options(record);
  // MolText and SdfText take the same route through molecule_from_record_text. The methods
  // from_mol and from_sdf therefore differ in the function name given to bind_arguments, not in
  // how the text is parsed.
  if (source == Source::MolText || source == Source::SdfText) {
    auto text = str_argument(given, "text");
    if (!text) return nullptr;
    return molecule_result(ops::molecule_from_record_text(*text, options));
  }
  auto path = path_argument(given, "path", PathForm::str);
  if (!path) return nullptr;
  // File reads run inside read_unless_interrupted, text parsing above does not. The lambda
  // captures path and options by reference, so it has to finish before this function returns. It
  // yields the same kind of result as the text branch: a new reference, or null with the exception
  // set.
  return read_unless_interrupted([&] {
    if (source == Source::MolFile) return molecule_result(ops::read_mol_file(*path, options));
    return molecule_result(ops::read_first_sdf_molecule(*path, options));
  });
}

// The source is a template parameter, so each reader is a separate function whose address fits a
// method table row. The unnamed first parameter is self, which CPython passes as null to a static
// method.
template <Source S>
PyObject* read_plain(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kText[] = {"text"};
  static const char* const kPath[] = {"path"};
  // Indexed by the numeric value of S, so the names must keep the order of the enumerators of
  // Source. MolFile has the value 2 and picks "Molecule.read_mol"; an enumerator inserted before
  // it would shift the later names.
  static constexpr const char* kFunctions[] = {"Molecule.from_mol", "Molecule.from_sdf",
                                               "Molecule.read_mol", "Molecule.read_sdf"};
  const bool text = S == Source::MolText || S == Source::SdfText;
  PyObject* given = nullptr;
  // The two counts are the number of accepted names and how many of them are required; both are 1,
  // so the argument cannot be left out. The braces around &given make a span of one element,
  // through which the bound argument comes back as a borrowed pointer.
  if (!bind_arguments({kFunctions[static_cast<int>(S)], text ? kText : kPath, 1, 1}, args, nargs,
                      kwnames, {&given, 1})) {
    return nullptr;
  }
  // A default record means sanitizing, hydrogen removal, strict parsing and property lists are on,
  // attachment points are not expanded, and the coordinate mode is 0.
  return read_with(S, given, SdfReadRecord{});
}

// Variant of read_plain with a required params argument. It ends in the same read_with, so the two
// forms can differ in the options but not in the reading itself.
template <Source S>
PyObject* read_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static const char* const kText[] = {"text", "params"};
  static const char* const kPath[] = {"path", "params"};
  // Same indexing rule as in read_plain: SdfText has the value 1 and picks
  // "Molecule.from_sdf_with_params".
  static constexpr const char* kFunctions[] = {
      "Molecule.from_mol_with_params", "Molecule.from_sdf_with_params",
      "Molecule.read_mol_with_params", "Molecule.read_sdf_with_params"};
  const bool text = S == Source::MolText || S == Source::SdfText;
  PyObject* given[2] = {nullptr, nullptr};
  // Both arguments are required, so neither entry of given is null once binding succeeds. The type
  // check on given[0] below depends on that.
  if (!bind_arguments({kFunctions[static_cast<int>(S)], text ? kText : kPath, 2, 2}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  // A first argument that is not a str is handed on before params is looked at, so str_argument or
  // path_argument judges it first. The default record merely fills the parameter of read_with.
  if (!PyUnicode_Check(given[0])) return read_with(S, given[0], SdfReadRecord{});
  auto record = sdf_read_params_argument(given[1], "params");
  if (!record) return nullptr;
  return read_with(S, given[0], *record);
}

// ---- writing -------------------------------------------------------------------------

enum class Output : std::uint8_t { Mol, Sdf, Sdf2D, Sdf3D };

// Turns a molecule into text for the four to_ methods and their _with_params forms. The molecule
// is a reference into the Python object, so the caller must hold its borrow until this returns.
PyObject* text_of(const ops::Molecule& molecule, Output output,
                  const MolBlockWriteParams& params) {
  // Starts out as a success holding an empty string. The four cases match the four enumerators of
  // Output, so it is overwritten before it is read; a new enumerator without a case would leave
  // that empty text in place.
  std::expected<std::string, errors::MolWriteError> written;
  switch (output) {
    case Output::Mol: written = ops::molecule_to_mol_block(molecule, params); break;
    case Output::Sdf: written = ops::molecule_to_sdf_record(molecule, params); break;
    case Output::Sdf2D: written = ops::molecule_to_sdf_2d_record(molecule, params); break;
    case Output::Sdf3D: written = ops::molecule_to_sdf_3d_record(molecule, params); break;
  }
  // Written text is nearly always ASCII: it becomes a str as it stands.
  if (written && is_ascii(*written)) return ascii_to_python(*written).release();
  // Reached when the writer failed or when its text has bytes outside ASCII. Both go through
  // checked_output, so a writer failure needs no branch of its own. The result is moved in and
  // must not be read afterwards. The label is "MOL" for Output::Mol and "SDF" for the other three
  // outputs.
  auto checked = ops::checked_output(std::move(written), output == Output::Mol ? "MOL" : "SDF");
  if (!checked) return raise(checked.error());
  return to_python(std::string_view(*checked)).release();
}

template <Output O>
PyObject* to_plain(PyObject* self, PyObject*) {
  // The borrow is tested before molecule_value reaches into self. As a local object it lasts until
  // text_of has finished with the reference.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return text_of(molecule_value(self), O, MolBlockWriteParams{});
}

template <Output O>
PyObject* to_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  // Indexed by the numeric value of O, in the order of Output: Sdf2D has the value 2 and picks
  // "Molecule.to_sdf_2d_with_params".
  static constexpr const char* kFunctions[] = {
      "Molecule.to_mol_with_params", "Molecule.to_sdf_with_params",
      "Molecule.to_sdf_2d_with_params", "Molecule.to_sdf_3d_with_params"};
  PyObject* params = nullptr;
  if (!bind_arguments({kFunctions[static_cast<int>(O)], kNames, 1, 1}, args, nargs, kwnames,
                      {&params, 1})) {
    return nullptr;
  }
  // Binding comes before the borrow and the conversion of params after it. A wrong argument list
  // is thus reported first, then a refused borrow, then a bad params object.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto record = mol_block_write_params_argument(params, "params");
  if (!record) return nullptr;
  return text_of(molecule_value(self), O, *record);
}

// Shared body of the four MOL and SDF file writers. Sdf is fixed at compile time and with_params
// at run time, so two instantiations serve four table rows. Binding, borrow, path and params are
// settled in that order before the ops writer is called, so a bad argument returns before any
// output is attempted.
template <bool Sdf>
PyObject* write_file(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     bool with_params) {
  static const char* const kNames[] = {"path", "params"};
  const char* function = Sdf ? (with_params ? "Molecule.write_sdf_with_params" : "Molecule.write_sdf")
                             : (with_params ? "Molecule.write_mol_with_params" : "Molecule.write_mol");
  // Limits both the names offered and the span filled. With a count of 1, "params" is not among
  // the accepted names and given[1] stays null, which is why it is read under with_params alone.
  const std::size_t count = with_params ? 2 : 1;
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({function, kNames, count, count}, args, nargs, kwnames,
                      std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto path = path_argument(given[0], "path", PathForm::str);
  if (!path) return nullptr;
  MolBlockWriteParams params;
  if (with_params) {
    auto record = mol_block_write_params_argument(given[1], "params");
    if (!record) return nullptr;
    params = *record;
  }
  // An ordinary conditional, so both calls are compiled in both instantiations and the two writers
  // must give results with a common type. One of them runs.
  auto done = Sdf ? ops::write_sdf_file(molecule_value(self), *path, params)
                  : ops::write_mol_file(molecule_value(self), *path, params);
  if (!done) return raise(done.error());
  Py_RETURN_NONE;
}

// Adapter that turns the compile-time WithParams into the run-time argument of write_file, leaving
// the four-parameter signature that the method table needs.
template <bool Sdf, bool WithParams>
PyObject* write_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return write_file<Sdf>(self, args, nargs, kwnames, WithParams);
}

// Writes an SD file into a directory, under a given name or with none supplied. Unlike write_file,
// which returns None, it hands the value reported by the ops writer back to Python.
PyObject* write_files(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      bool with_params) {
  static const char* const kNames[] = {"directory", "file_name", "params"};
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  const std::size_t count = with_params ? 3 : 2;
  // The plain form accepts two names but requires one, so file_name may be missing and its entry
  // stays null. The _with_params form requires all three, and its caller passes None to give no
  // name.
  if (!bind_arguments({with_params ? "Molecule.write_sdf_files_with_params"
                                   : "Molecule.write_sdf_files",
                       kNames, count, with_params ? 3u : 1u},
                      args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto directory = path_argument(given[0], "directory", PathForm::str);
  if (!directory) return nullptr;
  // Empty here means that no name was given, and it reaches the writer in that state. Inside the
  // branch below an empty optional has another meaning, a failed conversion, so it is tested there
  // at once.
  std::optional<std::string> file_name;
  if (given[1] != nullptr && given[1] != Py_None) {
    file_name = path_argument(given[1], "file_name", PathForm::str);
    if (!file_name) return nullptr;
    // Blank in Python's own sense of white space, Unicode included.
    Ref stripped = call_method(given[1], "strip", {});
    if (!stripped) return nullptr;
    // The stripped copy serves this test alone. A name of two spaces strips to length 0 and is
    // refused, while " a " passes and goes to the writer with its spaces kept.
    if (PyUnicode_GetLength(stripped.get()) == 0) {
      // The error is built by hand but raised by the same route as those from the ops calls, so it
      // arrives in Python as a MolecularIoError too.
      return raise(errors::MolecularIoError(
          errors::MolecularIoError::Parameter{"file_name", "file_name cannot be empty"}));
    }
  }
  MolBlockWriteParams params;
  if (with_params) {
    auto record = mol_block_write_params_argument(given[2], "params");
    if (!record) return nullptr;
    params = *record;
  }
  auto written =
      ops::write_sdf_file_in_directory(molecule_value(self), *directory, file_name, params);
  if (!written) return raise(written.error());
  return to_python(*written).release();
}

template <bool WithParams>
PyObject* write_files_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return write_files(self, args, nargs, kwnames, WithParams);
}

// ---- mol2 ------------------------------------------------------------------------------

template <bool File, bool WithParams>
PyObject* mol2_read(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // These arrays hold both names even for the forms without params; count below decides how many
  // of them are offered.
  static const char* const kText[] = {"text", "params"};
  static const char* const kPath[] = {"path", "params"};
  const char* function = File ? (WithParams ? "Molecule.read_mol2_with_params" : "Molecule.read_mol2")
                              : (WithParams ? "Molecule.from_mol2_with_params" : "Molecule.from_mol2");
  const std::size_t count = WithParams ? 2 : 1;
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({function, File ? kPath : kText, count, count}, args, nargs, kwnames,
                      std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  // Both are declared here because the branches of the if constexpr are scopes of their own and
  // the call at the end needs the value. text is a view that owns no characters, so it relies on
  // the caller keeping the argument alive during the call.
  std::optional<std::string> path;
  std::optional<std::string_view> text;
  if constexpr (File) {
    path = path_argument(given[0], "path", PathForm::str);
    if (!path) return nullptr;
  } else {
    text = str_argument(given[0], "text");
    if (!text) return nullptr;
  }
  // Keeps its defaults without params. With params it is replaced by the converted record, after
  // the path or text has been accepted, so a fault in the first argument is reported first.
  molfile::Mol2ReadParams params;
  if constexpr (WithParams) {
    auto record = mol2_read_params_argument(given[1], "params");
    if (!record) return nullptr;
    params = *record;
  }
  if constexpr (File) {
    // As in read_with, the file form alone runs inside read_unless_interrupted, and its lambda
    // refers to locals of this function.
    return read_unless_interrupted([&] { return molecule_result(ops::read_mol2_file(*path, params)); });
  } else {
    return molecule_result(ops::molecule_from_mol2_text(*text, params));
  }
}

// ---- XYZ -------------------------------------------------------------------------------

template <bool File>
PyObject* xyz_read(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kText[] = {"text"};
  static const char* const kPath[] = {"path"};
  PyObject* given = nullptr;
  // Both counts are 1 and there is no _with_params form: XYZ reading takes no options.
  if (!bind_arguments({File ? "Molecule.read_xyz" : "Molecule.from_xyz_block", File ? kPath : kText,
                       1, 1},
                      args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  if constexpr (File) {
    auto path = path_argument(given, "path", PathForm::str);
    if (!path) return nullptr;
    return read_unless_interrupted([&] { return molecule_result(ops::read_xyz_file(*path)); });
  } else {
    auto text = str_argument(given, "text");
    if (!text) return nullptr;
    return molecule_result(ops::molecule_from_xyz_text(*text));
  }
}

// Shared end of to_xyz and to_xyz_with_params, called while they hold the borrow on the molecule.
// Unlike text_of it has no separate ASCII path and converts the text directly.
PyObject* xyz_text(const ops::Molecule& molecule, const molfile::XyzWriteParams& params) {
  auto text = ops::molecule_to_xyz(molecule, params);
  if (!text) return raise(text.error());
  return to_python(std::string_view(*text)).release();
}

PyObject* to_xyz(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return xyz_text(molecule_value(self), molfile::XyzWriteParams{});
}

PyObject* to_xyz_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  if (!bind_arguments({"Molecule.to_xyz_with_params", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  // Same order as in to_with_params: arguments bound, molecule borrowed, params converted, and
  // then the text is made.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = xyz_write_params_argument(given, "params");
  if (!params) return nullptr;
  return xyz_text(molecule_value(self), *params);
}

template <bool WithParams>
PyObject* write_xyz(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path", "params"};
  // Without params a single name is offered and given[1] stays null; the if constexpr below
  // removes the code that would read it.
  const std::size_t count = WithParams ? 2 : 1;
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({WithParams ? "Molecule.write_xyz_with_params" : "Molecule.write_xyz",
                       kNames, count, count},
                      args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto path = path_argument(given[0], "path", PathForm::str);
  if (!path) return nullptr;
  molfile::XyzWriteParams params;
  if constexpr (WithParams) {
    auto record = xyz_write_params_argument(given[1], "params");
    if (!record) return nullptr;
    params = *record;
  }
  // The molecule is still borrowed here, and path and params are already converted, so an error
  // from this point on comes from the writer.
  auto done = ops::write_xyz_file(molecule_value(self), *path, params);
  if (!done) return raise(done.error());
  Py_RETURN_NONE;
}

// The line with two dashes is CPython's mark between a signature and the help text: the part
// before it becomes __text_signature__ and is cut from __doc__. For that the signature must begin
// with the method's own name and an opening parenthesis. $self marks the bound instance, so the
// static methods leave it out.
#define TARVEX_DOC(signature, text) signature "\n--\n\n" text
// Adds one closing sentence to the text. Its leading space separates it from the sentence before,
// so the text argument should end with its full stop.
#define TARVEX_DOC_P(signature, text) \
  signature "\n--\n\n" text " Uses the supplied configuration object."

// Rows for the Molecule class, which is assembled elsewhere. The readers carry METH_STATIC because
// they make a new object; the writers take self. There is no null row at the end, since the table
// leaves this unit as a span that knows its length.
const PyMethodDef kMethods[] = {
    {"from_mol", TARVEX_FASTCALL(read_plain<Source::MolText>) | METH_STATIC,
     TARVEX_DOC("from_mol(text)",
                "Parse a MOL text block into a Molecule with the selected coordinate policy.")},
    {"from_mol_with_params", TARVEX_FASTCALL(read_with_params<Source::MolText>) | METH_STATIC,
     TARVEX_DOC_P("from_mol_with_params(text, params)",
                  "Parse a MOL text block into a Molecule with the selected coordinate policy.")},
    {"from_sdf", TARVEX_FASTCALL(read_plain<Source::SdfText>) | METH_STATIC,
     TARVEX_DOC("from_sdf(text)",
                "Parse an SDF text record into a Molecule with the selected coordinate policy; "
                "use SdfRecord when the record may contain a query graph.")},
    {"from_sdf_with_params", TARVEX_FASTCALL(read_with_params<Source::SdfText>) | METH_STATIC,
     TARVEX_DOC_P("from_sdf_with_params(text, params)",
                  "Parse an SDF text record into a Molecule with the selected coordinate policy; "
                  "use SdfRecord when the record may contain a query graph.")},
    {"read_mol", TARVEX_FASTCALL(read_plain<Source::MolFile>) | METH_STATIC,
     TARVEX_DOC("read_mol(path)", "Read a MOL file from a filesystem path and return a new "
                                  "Molecule; use from_* for in-memory text.")},
    {"read_mol_with_params", TARVEX_FASTCALL(read_with_params<Source::MolFile>) | METH_STATIC,
     TARVEX_DOC("read_mol_with_params(path, params)",
                "Read a MOL file from a filesystem path and return a new Molecule; use from_* for "
                "in-memory text.")},
    {"read_sdf", TARVEX_FASTCALL(read_plain<Source::SdfFile>) | METH_STATIC,
     TARVEX_DOC("read_sdf(path)", "Read a SDF file from a filesystem path and return a new "
                                  "Molecule; use from_* for in-memory text.")},
    {"read_sdf_with_params", TARVEX_FASTCALL(read_with_params<Source::SdfFile>) | METH_STATIC,
     TARVEX_DOC("read_sdf_with_params(path, params)",
                "Read a SDF file from a filesystem path and return a new Molecule; use from_* for "
                "in-memory text.")},
    {"to_mol", TARVEX_NOARGS(to_plain<Output::Mol>),
     TARVEX_DOC("to_mol($self)",
                "Return a MOL text block using the selected writer options; does not write a file "
                "or install generated drawing coordinates on this object.")},
    {"to_mol_with_params", TARVEX_FASTCALL(to_with_params<Output::Mol>),
     TARVEX_DOC_P("to_mol_with_params($self, params)",
                  "Return a MOL text block using the selected writer options; does not write a "
                  "file or install generated drawing coordinates on this object.")},
    {"to_sdf", TARVEX_NOARGS(to_plain<Output::Sdf>),
     TARVEX_DOC("to_sdf($self)",
                "Return an SDF text record using the selected writer options; does not write a "
                "file.")},
    {"to_sdf_with_params", TARVEX_FASTCALL(to_with_params<Output::Sdf>),
     TARVEX_DOC_P("to_sdf_with_params($self, params)",
                  "Return an SDF text record using the selected writer options; does not write a "
                  "file.")},
    {"to_sdf_2d", TARVEX_NOARGS(to_plain<Output::Sdf2D>),
     TARVEX_DOC("to_sdf_2d($self)",
                "Return SDF text with 2D coordinates. When needed and enabled, generate temporary "
                "2D coordinates for export without installing them on the source molecule.")},
    {"to_sdf_2d_with_params", TARVEX_FASTCALL(to_with_params<Output::Sdf2D>),
     TARVEX_DOC_P("to_sdf_2d_with_params($self, params)",
                  "Return SDF text with 2D coordinates. When needed and enabled, generate "
                  "temporary 2D coordinates for export without installing them on the source "
                  "molecule.")},
    {"to_sdf_3d", TARVEX_NOARGS(to_plain<Output::Sdf3D>),
     TARVEX_DOC("to_sdf_3d($self)",
                "Return SDF text for the selected stored 3D conformer; does not fall back to 2D "
                "coordinates.")},
    {"to_sdf_3d_with_params", TARVEX_FASTCALL(to_with_params<Output::Sdf3D>),
     TARVEX_DOC_P("to_sdf_3d_with_params($self, params)",
                  "Return SDF text for the selected stored 3D conformer; does not fall back to 2D "
                  "coordinates.")},
    {"write_mol", TARVEX_FASTCALL(write_entry<false, false>),
     TARVEX_DOC("write_mol($self, path)",
                "Write MOL output to the supplied filesystem path/directory using the selected "
                "options. This writes files rather than returning serialized text.")},
    {"write_mol_with_params", TARVEX_FASTCALL(write_entry<false, true>),
     TARVEX_DOC("write_mol_with_params($self, path, params)",
                "Write MOL output to the supplied filesystem path/directory using the selected "
                "options. This writes files rather than returning serialized text.")},
    {"write_sdf", TARVEX_FASTCALL(write_entry<true, false>),
     TARVEX_DOC("write_sdf($self, path)",
                "Write SDF output to the supplied filesystem path/directory using the selected "
                "options. This writes files rather than returning serialized text.")},
    {"write_sdf_with_params", TARVEX_FASTCALL(write_entry<true, true>),
     TARVEX_DOC("write_sdf_with_params($self, path, params)",
                "Write SDF output to the supplied filesystem path/directory using the selected "
                "options. This writes files rather than returning serialized text.")},
    {"write_sdf_files", TARVEX_FASTCALL(write_files_entry<false>),
     TARVEX_DOC("write_sdf_files($self, directory, file_name=None)",
                "Write SDF FILES output to the supplied filesystem path/directory using the "
                "selected options. This writes files rather than returning serialized text.")},
    {"write_sdf_files_with_params", TARVEX_FASTCALL(write_files_entry<true>),
     TARVEX_DOC("write_sdf_files_with_params($self, directory, file_name, params)",
                "Write SDF FILES output to the supplied filesystem path/directory using the "
                "selected options. This writes files rather than returning serialized text.")},
    {"from_mol2", TARVEX_FASTCALL(mol2_read<false, false>) | METH_STATIC,
     TARVEX_DOC("from_mol2(text)",
                "Parse a Tripos MOL2 text block into a new Molecule using the read options.")},
    {"from_mol2_with_params", TARVEX_FASTCALL(mol2_read<false, true>) | METH_STATIC,
     TARVEX_DOC_P("from_mol2_with_params(text, params)",
                  "Parse a Tripos MOL2 text block into a new Molecule using the read options.")},
    {"read_mol2", TARVEX_FASTCALL(mol2_read<true, false>) | METH_STATIC,
     TARVEX_DOC("read_mol2(path)", "Read a MOL2 file from a filesystem path and return a new "
                                   "Molecule; use from_* for in-memory text.")},
    {"read_mol2_with_params", TARVEX_FASTCALL(mol2_read<true, true>) | METH_STATIC,
     TARVEX_DOC("read_mol2_with_params(path, params)",
                "Read a MOL2 file from a filesystem path and return a new Molecule; use from_* for "
                "in-memory text.")},
    {"from_xyz_block", TARVEX_FASTCALL(xyz_read<false>) | METH_STATIC,
     TARVEX_DOC("from_xyz_block(text)",
                "Parse XYZ without inferring bonds; preserve raw source coordinate values.")},
    {"read_xyz", TARVEX_FASTCALL(xyz_read<true>) | METH_STATIC,
     TARVEX_DOC("read_xyz(path)", "Read a XYZ file from a filesystem path and return a new "
                                  "Molecule; use from_* for in-memory text.")},
    {"to_xyz", TARVEX_NOARGS(to_xyz),
     TARVEX_DOC("to_xyz($self)", "Return XYZ text for the selected stored 3D conformer; missing "
                                 "or ambiguous coordinates raise an error.")},
    {"to_xyz_with_params", TARVEX_FASTCALL(to_xyz_with_params),
     TARVEX_DOC_P("to_xyz_with_params($self, params)",
                  "Return XYZ text for the selected stored 3D conformer; missing or ambiguous "
                  "coordinates raise an error.")},
    {"write_xyz", TARVEX_FASTCALL(write_xyz<false>),
     TARVEX_DOC("write_xyz($self, path)",
                "Write XYZ output to the supplied filesystem path/directory using the selected "
                "options. This writes files rather than returning serialized text.")},
    {"write_xyz_with_params", TARVEX_FASTCALL(write_xyz<true>),
     TARVEX_DOC("write_xyz_with_params($self, path, params)",
                "Write XYZ output to the supplied filesystem path/directory using the selected "
                "options. This writes files rather than returning serialized text.")},
};

}  // namespace

// The span refers to a constant with static storage, so it stays valid after the call and nothing
// has to be freed.
std::span<const PyMethodDef> molecule_molfile_methods() { return kMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef TARVEX_DOC
#undef TARVEX_DOC_P
