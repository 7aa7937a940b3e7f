// The static readers of BioStructure: PDB, mmCIF and any supported text, and
// files by path (str or os.PathLike, "~" expanded) with the format taken
// from the suffix, the content or the caller; and `input_format`. Every
// failure is the reader's typed error; nothing is changed by a failed read.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/bio/bio_params.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

constexpr std::string_view kReadTextSource = "<string>";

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

// The record of a `params` argument of class `cell`, copied under a shared
// borrow; nothing with the error noted for 'params'.
template <class Record>
std::optional<Record> params_argument(PyObject* value, ClassTypeCell& cell) {
  PyObject* params = downcast_argument(value, cell, "params");
  if (params == nullptr) return std::nullopt;
  SharedBorrow borrow(params, cell.description());
  if (!borrow.ok()) {
    note_argument("params");
    return std::nullopt;
  }
  return parameter_record<Record>(params);
}

PyObject* from_pdb(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.from_pdb", kReadText, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  return structure_result(bio::read_pdb(*text, kReadTextSource));
}

PyObject* from_pdb_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments({"BioStructure.from_pdb_with_params", kReadTextParams, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  const auto params = params_argument<BioPdbReadRecord>(given[1], bio_pdb_read_params_cell());
  if (!params) return nullptr;
  return structure_result(bio::read_pdb(*text, kReadTextSource, library_pdb_read_params(*params)));
}

PyObject* from_mmcif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.from_mmcif", kReadText, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  return structure_result(bio::read_mmcif_text(*text));
}

PyObject* from_text(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.from_text", kReadText, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  return structure_result(bio::read_structure_text(*text, kReadTextSource, bio::BioCoordinateFormat::Unknown));
}

PyObject* from_text_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments({"BioStructure.from_text_with_params", kReadTextParams, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  const auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  const auto params = params_argument<BioReadRecord>(given[1], bio_read_params_cell());
  if (!params) return nullptr;
  return structure_result(bio::read_structure_text(*text, params->source_name,
                                                   static_cast<bio::BioCoordinateFormat>(params->format)));
}

PyObject* read_file(std::string_view path, std::uint8_t code) {
  return structure_result(bio::read_structure_file(path, static_cast<bio::BioCoordinateFormat>(code)));
}

PyObject* read(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.read", kReadPath, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  Ref path_object = bio_fspath_argument(given[0]);
  if (!path_object) return nullptr;
  const auto path = bio_expand_path(path_object.get());
  if (!path) return nullptr;
  return read_file(*path, 0);
}

PyObject* read_with_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments({"BioStructure.read_with_format", kReadPathFormat, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  Ref path_object = bio_fspath_argument(given[0]);
  if (!path_object) return nullptr;
  const auto code = bio_format_code(given[1]);
  if (!code) {
    note_argument("format");
    return nullptr;
  }
  const auto path = bio_expand_path(path_object.get());
  if (!path) return nullptr;
  if (!check_bio_format_code(*code)) return nullptr;
  return read_file(*path, *code);
}

constexpr const char* kInputFormatNames[] = {"Unknown", "Detect", "Pdb", "Mmcif", "Mmjson", "ChemComp"};

PyObject* input_format(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, bio_structure_cell().description());
  if (!borrow.ok()) return nullptr;
  return bio_input_format_name(*instance_value<StructureHandle>(self)).release();
}

#define TARVEX_PDB_DOC                                                                                   \
  "Parse PDB text into a structural object, preserving hierarchy, coordinates and supported source " \
  "metadata; this argument is text, not a file path."
#define TARVEX_TEXT_DOC "Parse structural text using the requested BioReadParams input format."

PyMethodDef kReadingMethods[] = {
    {"from_pdb", TARVEX_FASTCALL(from_pdb) | METH_STATIC, "from_pdb(text)\n--\n\n" TARVEX_PDB_DOC},
    {"from_pdb_with_params", TARVEX_FASTCALL(from_pdb_with_params) | METH_STATIC,
     "from_pdb_with_params(text, params)\n--\n\n" TARVEX_PDB_DOC " Uses the supplied configuration object."},
    {"from_mmcif", TARVEX_FASTCALL(from_mmcif) | METH_STATIC,
     "from_mmcif(text)\n--\n\nParse mmCIF text into a structural object, preserving hierarchy, coordinates "
     "and supported metadata; this argument is text, not a file path."},
    {"from_text", TARVEX_FASTCALL(from_text) | METH_STATIC, "from_text(text)\n--\n\n" TARVEX_TEXT_DOC},
    {"from_text_with_params", TARVEX_FASTCALL(from_text_with_params) | METH_STATIC,
     "from_text_with_params(text, params)\n--\n\n" TARVEX_TEXT_DOC " Uses the supplied configuration object."},
    {"read", TARVEX_FASTCALL(read) | METH_STATIC,
     "read(path)\n--\n\nRead a PDB/mmCIF file from a filesystem path, selecting its format through the "
     "read options."},
    {"read_with_format", TARVEX_FASTCALL(read_with_format) | METH_STATIC,
     "read_with_format(path, format)\n--\n\nRead a structural file from a filesystem path using an explicit "
     "input format."},
    {"input_format", TARVEX_NOARGS(input_format),
     "input_format($self)\n--\n\nDetected/declared structural input format."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

Ref bio_input_format_name(const bio::BioStructure& structure) {
  const auto code = static_cast<std::size_t>(structure.input_format());
  return Ref::steal(
      PyUnicode_FromString(code < std::size(kInputFormatNames) ? kInputFormatNames[code] : "Unknown"));
}

Ref bio_fspath_argument(PyObject* value) {
  Ref path = Ref::steal(PyOS_FSPath(value));
  if (path && !PyUnicode_Check(path.get())) {
    raise_type_mismatch(path.get(), "str");
    path = Ref{};
  }
  if (!path) note_argument("path");
  return path;
}

std::optional<std::string> bio_expand_path(PyObject* path) {
  const auto text = str_argument(path, "path");
  if (!text) return std::nullopt;
  const auto expanded = expand_user_path(std::filesystem::path(std::string(*text)));
  if (!expanded) return std::nullopt;
  return expanded->string();
}

PyMethodDef* bio_structure_reading_methods() { return kReadingMethods; }

}  // namespace tarvex::py
