// The three text methods of the generator-argument classes (MorganParams,
// TopologicalTorsionParams, AtomPairParams): `info_string`, `to_json` and
// `with_json`, each reading the record under a shared borrow. A class
// supplies its record's info text, JSON writer and JSON reader.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {

// The `json` argument of with_json and from_json: a str, as UTF-8 text;
// anything else is TypeError noted with the argument.
inline std::optional<std::string> json_text_argument(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'PyString'",
                 Py_TYPE(value)->tp_name);
    note_argument("json");
    return std::nullopt;
  }
  auto text = to_text(value);
  if (!text) note_argument("json");
  return text;
}

template <class Binding, auto Info, auto ToJson, auto WithJson>
struct SettingsTextMethods {
  using R = typename Binding::R;

  static PyObject* text_of(PyObject* self, std::string (*make)(const R&)) {
    SharedBorrow borrow(self, Binding::cell().description());
    if (!borrow.ok()) return nullptr;
    return to_python(std::string_view(make(parameter_record<R>(self)))).release();
  }

  static PyObject* info_string(PyObject* self, PyObject*) { return text_of(self, Info); }
  static PyObject* to_json(PyObject* self, PyObject*) { return text_of(self, ToJson); }

  static PyObject* with_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    static const std::string function =
        std::string(Binding::cell().description().name) + ".with_json";
    static const char* const kNames[] = {"json"};
    PyObject* given[1] = {};
    if (!bind_arguments({function.c_str(), kNames, 1, 1}, args, nargs, kwnames, given)) {
      return nullptr;
    }
    SharedBorrow borrow(self, Binding::cell().description());
    if (!borrow.ok()) return nullptr;
    auto text = json_text_argument(given[0]);
    if (!text) return nullptr;
    auto updated = WithJson(parameter_record<R>(self), *text);
    if (!updated) {
      raise_library_error(updated.error());
      return nullptr;
    }
    return Binding::create(std::move(*updated)).release();
  }

  // Entries for the class's method table (terminated by the caller).
  static constexpr PyMethodDef info_entry() {
    return {"info_string", TARVEX_NOARGS(info_string),
            "info_string($self)\n--\n\nReturn a readable description of the generator settings."};
  }
  static constexpr PyMethodDef to_json_entry() {
    return {"to_json", TARVEX_NOARGS(to_json),
            "to_json($self)\n--\n\nReturn a JSON string containing this configuration."};
  }
  static constexpr PyMethodDef with_json_entry() {
    return {"with_json", TARVEX_FASTCALL(with_json),
            "with_json($self, json)\n--\n\nReturn an independent configuration updated from the "
            "supplied JSON text; invalid JSON/options raise an error."};
  }
};

}  // namespace tarvex::py
