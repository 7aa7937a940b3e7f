// BioStructure as PDB or mmCIF text, returned as a str or written whole to a
// file ("~" expanded; the file is created or replaced). The text is
// formatted in memory first, so a failed format leaves the file untouched.
#include <optional>
#include <string>
#include <utility>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/bio/bio_params.hpp"
#include "python/src/bio/bio_registration.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

const char* const kWriteParams[] = {"params"};
const char* const kWritePath[] = {"path"};
// The order fixes the slots in write_file: given[0] is the path and given[1] the options.
const char* const kWritePathParams[] = {"path", "params"};

// Gives to_text and write_file all they need to know about one format: its options record, method
// names, options class and two library calls. MmcifFormat must offer the same members with the
// same signatures, since the templates use either one blindly.
struct PdbFormat {
  using Record = bio::BioPdbWriteParams;
  // The method names for argument errors: to, to_with_params, write, write_with_params.
  static constexpr const char* names[] = {"BioStructure.to_pdb", "BioStructure.to_pdb_with_params",
                                          "BioStructure.write_pdb", "BioStructure.write_pdb_with_params"};
  static ClassTypeCell& cell() { return bio_pdb_write_params_cell(); }
  static auto text(const bio::BioStructure& s, const Record& p) { return bio::format_pdb(s, p); }
  // The library's PDB writer takes the path before the options and its mmCIF writer takes it after
  // them. These wrappers give both the same order, so write_file can call either.
  static auto file(const bio::BioStructure& s, const Record& p, const std::string& path) {
    return bio::write_pdb_file(s, path, p);
  }
};

struct MmcifFormat {
  using Record = bio::BioMmcifWriteParams;
  // Same index order as in PdbFormat: 0 and 1 are used by to_text, 2 and 3 by write_file.
  static constexpr const char* names[] = {"BioStructure.to_mmcif", "BioStructure.to_mmcif_with_params",
                                          "BioStructure.write_mmcif", "BioStructure.write_mmcif_with_params"};
  static ClassTypeCell& cell() { return bio_mmcif_write_params_cell(); }
  static auto text(const bio::BioStructure& s, const Record& p) { return bio::write_mmcif(s, p); }
  static auto file(const bio::BioStructure& s, const Record& p, const std::string& path) {
    return bio::write_mmcif_file(s, p, path);
  }
};

// to_pdb / to_mmcif (WithParams false) and their _with_params forms.
template <class Format, bool WithParams>
PyObject* to_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Held until the method returns, because the structure is formatted in place through the handle.
  SharedBorrow borrow(self, bio_structure_cell().description());
  if (!borrow.ok()) return nullptr;
  typename Format::Record params{};
  // The form without options starts from the default record and still binds its arguments against
  // an empty list of names, so that a stray argument is reported under the method's own name
  // instead of being ignored.
  if constexpr (WithParams) {
    PyObject* given[1] = {};
    if (!bind_arguments({Format::names[1], kWriteParams, 1, 1}, args, nargs, kwnames, given)) {
      return nullptr;
    }
    auto record = parameter_record_argument<typename Format::Record>(given[0], Format::cell(), "params");
    if (!record) return nullptr;
    params = std::move(*record);
  } else if (!bind_arguments({Format::names[0], {}, 0, 0}, args, nargs, kwnames, {})) {
    return nullptr;
  }
  // Yields either the whole text or an error, so a Python str is made only from a complete result.
  auto text = Format::text(*instance_value<StructureHandle>(self), params);
  if (!text) {
    raise_library_error(text.error());
    return nullptr;
  }
  return to_python(std::string_view(*text)).release();
}

template <class Format, bool WithParams>
PyObject* write_file(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  SharedBorrow borrow(self, bio_structure_cell().description());
  if (!borrow.ok()) return nullptr;
  PyObject* given[2] = {};
  // Names 3 and 2 are the forms with and without options. The counts go with the name: two
  // required arguments or one.
  const ArgumentNames names = WithParams ? ArgumentNames{Format::names[3], kWritePathParams, 2, 2}
                                         : ArgumentNames{Format::names[2], kWritePath, 1, 1};
  // The span is cut to the number of names, so the plain form offers one slot and given[1] stays
  // null, never to be read.
  if (!bind_arguments(names, args, nargs, kwnames, std::span<PyObject*>(given, WithParams ? 2 : 1))) {
    return nullptr;
  }
  // The path is turned into a str first but expanded only after the options are accepted. Wrong
  // options are therefore reported before a failed expansion, and no file is touched in either
  // case.
  Ref path_object = bio_fspath_argument(given[0]);
  if (!path_object) return nullptr;
  typename Format::Record params{};
  if constexpr (WithParams) {
    auto record = parameter_record_argument<typename Format::Record>(given[1], Format::cell(), "params");
    if (!record) return nullptr;
    params = std::move(*record);
  }
  const auto path = bio_expand_path(path_object.get());
  if (!path) return nullptr;
  // Both formats return a result that is only tested for success: failure becomes the library's
  // typed error, and success returns None.
  auto written = Format::file(*instance_value<StructureHandle>(self), params, *path);
  if (!written) {
    raise_library_error(written.error());
    return nullptr;
  }
  Py_RETURN_NONE;
}

#define TARVEX_TO_PDB_DOC "Return PDB text using the selected formatting options; does not write a file."
#define TARVEX_TO_MMCIF_DOC \
  "Return mmCIF text using the selected category/formatting options; does not write a file."
// `format` has to be a string literal, because the text is joined from adjacent literals: "PDB"
// gives "Write PDB output to ...".
#define TARVEX_WRITE_DOC(format)                                                                     \
  "Write " format " output to the supplied filesystem path/directory using the selected options. " \
  "This writes files rather than returning serialized text."
#define TARVEX_WITH_PARAMS " Uses the supplied configuration object."

PyMethodDef kWritingMethods[] = {
    {"to_pdb", TARVEX_FASTCALL(to_text<PdbFormat, false>), "to_pdb($self)\n--\n\n" TARVEX_TO_PDB_DOC},
    {"to_pdb_with_params", TARVEX_FASTCALL(to_text<PdbFormat, true>),
     "to_pdb_with_params($self, params)\n--\n\n" TARVEX_TO_PDB_DOC TARVEX_WITH_PARAMS},
    {"write_pdb", TARVEX_FASTCALL(write_file<PdbFormat, false>),
     "write_pdb($self, path)\n--\n\n" TARVEX_WRITE_DOC("PDB")},
    {"write_pdb_with_params", TARVEX_FASTCALL(write_file<PdbFormat, true>),
     "write_pdb_with_params($self, path, params)\n--\n\n" TARVEX_WRITE_DOC("PDB")},
    {"to_mmcif", TARVEX_FASTCALL(to_text<MmcifFormat, false>), "to_mmcif($self)\n--\n\n" TARVEX_TO_MMCIF_DOC},
    {"to_mmcif_with_params", TARVEX_FASTCALL(to_text<MmcifFormat, true>),
     "to_mmcif_with_params($self, params)\n--\n\n" TARVEX_TO_MMCIF_DOC TARVEX_WITH_PARAMS},
    {"write_mmcif", TARVEX_FASTCALL(write_file<MmcifFormat, false>),
     "write_mmcif($self, path)\n--\n\n" TARVEX_WRITE_DOC("MMCIF")},
    {"write_mmcif_with_params", TARVEX_FASTCALL(write_file<MmcifFormat, true>),
     "write_mmcif_with_params($self, path, params)\n--\n\n" TARVEX_WRITE_DOC("MMCIF")},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The table is static, so the pointers CPython keeps into it stay valid.
PyMethodDef* bio_structure_writing_methods() { return kWritingMethods; }

}  // namespace tarvex::py
