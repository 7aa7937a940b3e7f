// The binary archive of a Molecule from Python: to_binary, from_binary, the
// module function _molecule_from_binary, and __reduce__ / __reduce_ex__,
// through which pickle and copy rebuild a molecule from its archive bytes.
// The archive format and its checks belong to the archive component; here the
// bytes cross the boundary and failures become PickleError.
#include "python/src/archive/archive_binding.hpp"

#include <span>

#include "archive/archive.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

// Makes the bytes object straight from the finished archive.
class BytesSink final : public archive::ArchiveSink {
 public:
  void take(std::span<const std::uint8_t> bytes) override {
    made = Ref::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<Py_ssize_t>(bytes.size())));
  }
  Ref made;
};

// A new bytes object with the molecule's archive, or null with PickleError
// (or the interpreter's MemoryError) raised. The caller holds a shared
// borrow of the molecule.
Ref archive_bytes(const ops::Molecule& molecule) {
  BytesSink sink;
  if (auto written = archive::encode_molecule_archive(archive::archive_view(molecule), sink);
      !written) {
    raise_library_error(written.error());
    return {};
  }
  return std::move(sink.made);
}

// A new Molecule from the content of a bytes object (or of a subclass);
// any other type is the conversion TypeError.
PyObject* molecule_from_bytes(PyObject* data) {
  if (!PyBytes_Check(data)) {
    raise_type_mismatch(data, "bytes");
    note_argument("data");
    return nullptr;
  }
  const auto* start = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(data));
  const auto size = static_cast<std::size_t>(PyBytes_GET_SIZE(data));
  auto molecule = archive::molecule_from_archive(std::span<const std::uint8_t>(start, size));
  if (!molecule) {
    raise_library_error(molecule.error());
    return nullptr;
  }
  return molecule_object(std::move(*molecule)).release();
}

PyObject* from_binary_entry(const char* function, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static const char* const kNames[] = {"data"};
  PyObject* given = nullptr;
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  return molecule_from_bytes(given);
}

PyObject* from_binary(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return from_binary_entry("Molecule.from_binary", args, nargs, kwnames);
}

PyObject* molecule_from_binary_function(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  return from_binary_entry("_molecule_from_binary", args, nargs, kwnames);
}

PyObject* to_binary(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return archive_bytes(molecule_value(self)).release();
}

// (tarvex._molecule_from_binary, (archive bytes,)), the function taken from
// the module registered under the name "tarvex": the one in sys.modules when
// there is one, else what the import system gives.
PyObject* reduce_value(PyObject* self) {
  Ref module_name = Ref::steal(PyUnicode_FromString("tarvex"));
  if (!module_name) return nullptr;
  Ref module = Ref::steal(PyImport_GetModule(module_name.get()));
  if (!module) {
    if (PyErr_Occurred()) return nullptr;
    module = Ref::steal(PyImport_Import(module_name.get()));
  }
  if (!module) return nullptr;
  Ref function = Ref::steal(PyObject_GetAttrString(module.get(), "_molecule_from_binary"));
  if (!function) return nullptr;
  Ref bytes = archive_bytes(molecule_value(self));
  if (!bytes) return nullptr;
  return Py_BuildValue("(O(O))", function.get(), bytes.get());
}

PyObject* reduce(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return reduce_value(self);
}

// Any protocol that operator.index accepts gives the same value;
// PyNumber_Index is what operator.index calls.
PyObject* reduce_ex(PyObject* self, PyObject* protocol) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  Ref checked = Ref::steal(PyNumber_Index(protocol));
  if (!checked) return nullptr;
  return reduce_value(self);
}

const PyMethodDef kMethods[] = {
    {"to_binary", TARVEX_NOARGS(to_binary),
     "to_binary($self)\n--\n\nReturn a native tarvex archive as bytes, including stored graph, "
     "coordinates, properties and retained derived state."},
    {"from_binary", TARVEX_FASTCALL(from_binary) | METH_STATIC,
     "from_binary(data)\n--\n\nRead a native tarvex archive into a new Molecule, dispatching "
     "supported archive versions automatically."},
    {"__reduce__", TARVEX_NOARGS(reduce), "__reduce__($self)\n--\n\n"},
    {"__reduce_ex__", TARVEX_O(reduce_ex), "__reduce_ex__($self, protocol)\n--\n\n"},
};

}  // namespace

ModuleFunctionDef molecule_from_binary_function_def = {
    "_molecule_from_binary", TARVEX_FASTCALL(molecule_from_binary_function),
    "_molecule_from_binary(data)\n--\n\nPrivate pickle reconstruction hook; no chemistry or "
    "alternative decoder."};

std::span<const PyMethodDef> molecule_archive_methods() { return kMethods; }

}  // namespace tarvex::py
