// The static readers of BioStructure and Protein: PDB, mmCIF and any
// supported text, and files by path (str or os.PathLike, "~" expanded) with
// the format taken from the suffix, the content or the caller; and
// `input_format`. A Protein reader reads exactly as the BioStructure reader
// of the same name, then keeps the protein view. Every failure is the
// reader's typed error (for Protein a ProteinReadError whose cause is that
// error); nothing is changed by a failed read.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/bio/bio_params.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupted_calls.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

// Stands in for a file name where text is parsed without one: in the PDB text readers of
// BioStructure and in from_text of both classes. from_text_with_params takes the name from its
// options.
constexpr std::string_view kReadTextSource = "<string>";

// Turns a library result into what a method returns: a new reference to a BioStructure, or null
// with the typed error raised. The structure is moved out of `read`, not copied.
template <class T, class E>
PyObject* structure_result(std::expected<T, E> read) {
  if (!read) {
    raise_library_error(read.error());
    return nullptr;
  }
  return bio_structure_object(std::move(*read)).release();
}

const char* const kReadText[] = {"text"};
const char* const kReadTextParams[] = {"text", "params"};
const char* const kReadPath[] = {"path"};
const char* const kReadPathFormat[] = {"path", "format"};

// The new object of the class a reader was called on: a BioStructure, or a
// Protein holding the protein view of what was read.
enum class Reader { Structure, Protein };

// Picks the name used in argument errors at compile time, so one template can serve both classes
// and still report the method the caller used.
template <Reader R>
constexpr const char* reader_name(const char* structure, const char* protein) {
  return R == Reader::Structure ? structure : protein;
}

// Keeps only the `structure` member of the protein that was read. A Protein object therefore holds
// a plain structure, which is why its methods can reach it through StructureHandle just as
// BioStructure's do.
template <class E>
PyObject* protein_result(std::expected<bio::Protein, E> read) {
  if (!read) {
    raise_library_error(read.error());
    return nullptr;
  }
  return protein_object(std::move(read->structure)).release();
}

// The readers are registered with METH_STATIC, so the first parameter carries no instance and
// stays unnamed. With no `self` there is nothing to borrow, and each success builds a new object.
template <Reader R>
PyObject* from_pdb(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({reader_name<R>("BioStructure.from_pdb", "Protein.from_pdb"), kReadText, 1, 1}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  // The Protein instantiation leaves here; the next line is the BioStructure path. Both helpers
  // return PyObject*, so the two paths share one signature.
  if constexpr (R == Reader::Protein) return protein_result(bio::protein_from_pdb_text(*text));
  return structure_result(bio::read_pdb(*text, kReadTextSource));
}

template <Reader R>
PyObject* from_pdb_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments({reader_name<R>("BioStructure.from_pdb_with_params", "Protein.from_pdb_with_params"),
                       kReadTextParams, 2, 2},
                      args, nargs, kwnames, given)) {
    return nullptr;
  }
  // The text is checked before the options, so when both arguments are wrong the error is about
  // `text`.
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  const auto params = parameter_record_argument<BioPdbReadRecord>(given[1], bio_pdb_read_params_cell(), "params");
  if (!params) return nullptr;
  // The record held by the Python options object is not the type the library takes; it is
  // translated here once and then passed to whichever reader applies.
  const bio::BioPdbReadParams options = library_pdb_read_params(*params);
  if constexpr (R == Reader::Protein) return protein_result(bio::protein_from_pdb_text(*text, options));
  return structure_result(bio::read_pdb(*text, kReadTextSource, options));
}

template <Reader R>
PyObject* from_mmcif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({reader_name<R>("BioStructure.from_mmcif", "Protein.from_mmcif"), kReadText, 1, 1}, args,
                      nargs, kwnames, given)) {
    return nullptr;
  }
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  if constexpr (R == Reader::Protein) return protein_result(bio::protein_from_mmcif_text(*text));
  return structure_result(bio::read_mmcif_text(*text));
}

// Shared by from_text, which passes the fixed source name and the Unknown format, and
// from_text_with_params, which passes both from its options. Only the reader called differs
// between the two classes.
template <Reader R>
PyObject* read_text(std::string_view text, std::string_view source_name, bio::BioCoordinateFormat format) {
  if constexpr (R == Reader::Protein) return protein_result(bio::protein_from_text(text, source_name, format));
  return structure_result(bio::read_structure_text(text, source_name, format));
}

template <Reader R>
PyObject* from_text(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({reader_name<R>("BioStructure.from_text", "Protein.from_text"), kReadText, 1, 1}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  return read_text<R>(*text, kReadTextSource, bio::BioCoordinateFormat::Unknown);
}

template <Reader R>
PyObject* from_text_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments({reader_name<R>("BioStructure.from_text_with_params", "Protein.from_text_with_params"),
                       kReadTextParams, 2, 2},
                      args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  const auto params = parameter_record_argument<BioReadRecord>(given[1], bio_read_params_cell(), "params");
  if (!params) return nullptr;
  // The options record holds the format as a number, hence the cast to the library's enum.
  return read_text<R>(*text, params->source_name, static_cast<bio::BioCoordinateFormat>(params->format));
}

// Common end of read and read_with_format; `path` must already be expanded. The function handed to
// read_unless_interrupted builds the finished Python object or raises the error itself, so its
// result is passed straight on.
template <Reader R>
PyObject* read_file(std::string_view path, std::uint8_t code) {
  const auto format = static_cast<bio::BioCoordinateFormat>(code);
  return read_unless_interrupted([&] {
    if constexpr (R == Reader::Protein) return protein_result(bio::protein_from_file(path, format));
    return structure_result(bio::read_structure_file(path, format));
  });
}

template <Reader R>
PyObject* read(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({reader_name<R>("BioStructure.read", "Protein.read"), kReadPath, 1, 1}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  // Paths are handled in two steps: first the argument becomes a str object, then `~` is expanded.
  // For example, a Path("~/a.cif") first gives the str "~/a.cif", and the second step puts the
  // user's home directory in place of `~`.
  Ref path_object = bio_fspath_argument(given[0]);
  if (!path_object) return nullptr;
  const auto path = bio_expand_path(path_object.get());
  if (!path) return nullptr;
  // Code 0 is the entry the name table below calls "Unknown": the caller has named no format, so
  // the reader has to find it.
  return read_file<R>(*path, 0);
}

template <Reader R>
PyObject* read_with_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments({reader_name<R>("BioStructure.read_with_format", "Protein.read_with_format"), kReadPathFormat,
                       2, 2},
                      args, nargs, kwnames, given)) {
    return nullptr;
  }
  // The order of the steps decides which error is seen. A path of the wrong type is reported
  // before a bad format, and a path that cannot be expanded is reported before a format code that
  // is out of range.
  Ref path_object = bio_fspath_argument(given[0]);
  if (!path_object) return nullptr;
  const auto code = bio_format_code(given[1]);
  if (!code) {
    note_argument("format");
    return nullptr;
  }
  const auto path = bio_expand_path(path_object.get());
  if (!path) return nullptr;
  // Has to come before read_file, which casts the code to the enum without looking at it. The
  // check raises its own error, so only null is returned here.
  if (!check_bio_format_code(*code)) return nullptr;
  return read_file<R>(*path, *code);
}

// Indexed by the numeric value of the format, so the order must follow the library's enum. For
// example, value 3 gives "Mmcif".
constexpr const char* kInputFormatNames[] = {"Unknown", "Detect", "Pdb", "Mmcif", "Mmjson", "ChemComp"};

// The borrow is held until the name has been made, because the format is read from the structure
// in place.
PyObject* input_format(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, bio_structure_cell().description());
  if (!borrow.ok()) return nullptr;
  return bio_input_format_name(*instance_value<StructureHandle>(self)).release();
}

// Shared by the plain and the _with_params reader, whose table row appends a sentence about the
// configuration object by joining adjacent string literals.
#define TARVEX_PDB_DOC                                                                                   \
  "Parse PDB text into a structural object, preserving hierarchy, coordinates and supported source " \
  "metadata; this argument is text, not a file path."
#define TARVEX_TEXT_DOC "Parse structural text using the requested BioReadParams input format."

// The readers of one class; BioStructure adds `input_format`, which Protein
// takes from its conversion methods.
#define TARVEX_READING_METHODS(R)                                                                          \
  {"from_pdb", TARVEX_FASTCALL(from_pdb<R>) | METH_STATIC, "from_pdb(text)\n--\n\n" TARVEX_PDB_DOC},       \
      {"from_pdb_with_params", TARVEX_FASTCALL(from_pdb_with_params<R>) | METH_STATIC,                     \
       "from_pdb_with_params(text, params)\n--\n\n" TARVEX_PDB_DOC " Uses the supplied configuration object."}, \
      {"from_mmcif", TARVEX_FASTCALL(from_mmcif<R>) | METH_STATIC,                                         \
       "from_mmcif(text)\n--\n\nParse mmCIF text into a structural object, preserving hierarchy, coordinates " \
       "and supported metadata; this argument is text, not a file path."},                                 \
      {"from_text", TARVEX_FASTCALL(from_text<R>) | METH_STATIC, "from_text(text)\n--\n\n" TARVEX_TEXT_DOC}, \
      {"from_text_with_params", TARVEX_FASTCALL(from_text_with_params<R>) | METH_STATIC,                   \
       "from_text_with_params(text, params)\n--\n\n" TARVEX_TEXT_DOC " Uses the supplied configuration object."}, \
      {"read", TARVEX_FASTCALL(read<R>) | METH_STATIC,                                                     \
       "read(path)\n--\n\nRead a PDB/mmCIF file from a filesystem path, selecting its format through the " \
       "read options."},                                                                                   \
      {"read_with_format", TARVEX_FASTCALL(read_with_format<R>) | METH_STATIC,                             \
       "read_with_format(path, format)\n--\n\nRead a structural file from a filesystem path using an explicit " \
       "input format."}

PyMethodDef kReadingMethods[] = {
    TARVEX_READING_METHODS(Reader::Structure),
    {"input_format", TARVEX_NOARGS(input_format),
     "input_format($self)\n--\n\nDetected/declared structural input format."},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kProteinReadingMethods[] = {
    TARVEX_READING_METHODS(Reader::Protein),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// A value past the end of the table gives "Unknown" instead of reading outside it: with six names,
// 5 gives "ChemComp" and 6 gives "Unknown". The Ref is empty, with a Python error pending, if the
// string cannot be created.
Ref bio_input_format_name(const bio::BioStructure& structure) {
  const auto code = static_cast<std::size_t>(structure.input_format());
  return Ref::steal(
      PyUnicode_FromString(code < std::size(kInputFormatNames) ? kInputFormatNames[code] : "Unknown"));
}

// Accepts a str or an os.PathLike and returns it as a str object, or an empty Ref with the error
// raised. Kept apart from the expansion so that callers can check their other arguments between
// the two steps.
Ref bio_fspath_argument(PyObject* value) {
  const auto path = path_argument(value, "path", PathForm::path_like);
  if (!path) return {};
  return to_python(std::string_view(*path));
}

// Expects the str object made by bio_fspath_argument. The result is an owned std::string, so it
// does not depend on the Python object staying alive. An empty optional means that a Python error
// is pending.
std::optional<std::string> bio_expand_path(PyObject* path) {
  const auto text = str_argument(path, "path");
  if (!text) return std::nullopt;
  const auto expanded = expand_user_path(*text);
  if (!expanded) return std::nullopt;
  return expanded->string();
}

// Both tables are static and stay valid for the life of the process, as CPython keeps pointers
// into them.
PyMethodDef* bio_structure_reading_methods() { return kReadingMethods; }
PyMethodDef* protein_reading_methods() { return kProteinReadingMethods; }

}  // namespace tarvex::py
