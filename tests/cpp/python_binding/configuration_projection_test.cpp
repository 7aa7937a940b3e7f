/*
 * Checks the binding manifest and the Python layer that makes native configuration fields live.
 * The manifest tests parse its JSON once and compare rows with the operation registry and with
 * fixed expectations. The repr test calls the hook through small Python objects. The last part
 * defines a native parameter class with getters, setters and a swap method, passes it to the
 * projection's install step in a Python script, and asserts there that changes to a list view
 * reach the object. Values are parsed into temporaries first, so a rejected one does not alter the
 * object.
 */
#include "python/src/module/configuration_projection.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/registry/manifest.hpp"
#include "ops/operation_registry.hpp"

namespace tarvex::py {
namespace {

using nlohmann::json;

// Parsed on the first call and kept for the life of the process, so references into it stay valid
// between tests.
const json& manifest() {
  static const json document = json::parse(binding_manifest_json());
  return document;
}

// Searches the rows in order and returns the first match. A missing id records a test failure but
// still returns a reference to a static null value, so the caller carries on and its own checks
// fail too.
const json& entry(std::string_view semantic_id) {
  for (const json& row : manifest()["entries"]) {
    if (row["semantic_id"] == semantic_id) return row;
  }
  static const json none;
  ADD_FAILURE() << "no entry " << semantic_id;
  return none;
}

TEST(BindingManifest, HasOneEntryPerRecordAndEveryMember) {
  const json& document = manifest();
  for (const char* member : {"entries", "python_collections", "keywords", "python_adapters",
                             "python_aliases", "javascript_aliases"}) {
    EXPECT_TRUE(document.contains(member)) << member;
  }
  // One row per registry record: a record added without its manifest row, or the reverse, stops
  // the test here.
  ASSERT_EQ(document["entries"].size(), ops::registry_records().size());
  for (const json& row : document["entries"]) {
    ASSERT_EQ(row.size(), 19U) << row["semantic_id"];
    EXPECT_TRUE(row["properties"].is_array());
    EXPECT_TRUE(row["required_capabilities"].is_array());
    // Rows for types have no parameters, output or receiver, while other rows must have parameters
    // and an output. The comparisons with `type` check both directions at once.
    const bool type = row["item"] == "type";
    EXPECT_EQ(row["parameters"].is_null(), type) << row["semantic_id"];
    EXPECT_EQ(row["output"].is_null(), type) << row["semantic_id"];
    if (type) EXPECT_TRUE(row["receiver"].is_null());
    // Python fields are listed for rows with the parameter role and for no others.
    EXPECT_EQ(row["python_fields"].is_array(), row["role"] == "parameter") << row["semantic_id"];
    EXPECT_EQ(row["platform"], row["feature"] == "cap-serialization" ? "native" : "all");
    // This holds one way only: without a constructor there are no fields, but a constructor does
    // not force them.
    if (row["constructor"].is_null()) EXPECT_TRUE(row["fields"].is_null());
  }
}

TEST(BindingManifest, EntriesCarryTheirRecordColumns) {
  const json& function = entry("module.element_info");
  // Paths keep the spaces around `::` in the manifest; removing them is a separate step, tested
  // further down.
  EXPECT_EQ(function["rust_path"], "crate :: element_info");
  EXPECT_EQ(function["owner"], "module");
  EXPECT_TRUE(function["receiver"].is_null());
  EXPECT_TRUE(function["parameters"].is_array());
  EXPECT_EQ(entry("Element.symbol")["receiver"], "Shared");

  const json& forcefield = entry("types.UffForceFieldParams");
  EXPECT_EQ(forcefield["role"], "parameter");
  // JSON arrays compare in order, so this fixes the sequence of the properties as well as their
  // names and types.
  EXPECT_EQ(forcefield["properties"],
            json::parse(R"([{"name":"conformer_id","type":"Option < usize >"},
                            {"name":"vdw_threshold","type":"f64"},
                            {"name":"ignore_interfragment_interactions","type":"bool"}])"));
  const json& defaults = entry("MorganBondInvariantsGenerator.new")["parameters"];
  ASSERT_EQ(defaults.size(), 2U);
  EXPECT_EQ(defaults[0]["name"], "use_bond_types");
  // The default is stored as source text with its own quotes, so the string is `"true"` including
  // the quote characters.
  EXPECT_EQ(defaults[0]["default"], "\"true\"");
  EXPECT_TRUE(entry("types.BatchParams")["constructor"].is_null());
}

// Some rows are read by position, so a reordered table fails here even when its contents are
// unchanged.
TEST(BindingManifest, SideTables) {
  const json& document = manifest();
  ASSERT_EQ(document["python_aliases"].size(), 16U);
  ASSERT_EQ(document["javascript_aliases"].size(), 15U);
  for (const json& row : document["javascript_aliases"]) {
    // This alias exists in the Python table, at index 4, but must not appear among the JavaScript
    // ones.
    EXPECT_NE(row["name"], "mol_from_orvane");
    EXPECT_EQ(row["platform"], row["name"] == "mol_from_binary" ? "native" : "all") << row["name"];
  }
  EXPECT_EQ(document["python_aliases"][4],
            json({{"name", "mol_from_orvane"}, {"target", "Molecule.from_orvane"}}));
  const json& run = document["keywords"][3];
  EXPECT_EQ(run["semantic_id"], run["target"]);
  EXPECT_EQ(document["python_adapters"][1]["targets"].size(), 5U);
  EXPECT_EQ(document["python_collections"][0]["rust_output"], "Vec<Option<crate::Fingerprint>>");
}

TEST(BindingManifest, WhiteSpaceRemovalCoversUnicodeSpaces) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"crate :: MorganCallParams", "crate::MorganCallParams"},
      {"Vec < Option <\ncrate :: Fingerprint > >", "Vec<Option<crate::Fingerprint>>"},
      {"a\t\v\f\rb", "ab"},
      {"a\u00a0b\u0085c\u1680d\u2000e\u200af\u2028g\u2029h\u202fi\u205fj\u3000k", "abcdefghijk"},
      {"\u200bkept\u00e9", "\u200bkept\u00e9"},  // zero-width space is not White_Space
  };
  for (const auto& c : cases) EXPECT_EQ(without_white_space(c.text), c.expected) << c.text;
}

TEST(ConfigurationRepr, RequiresTextFromTheInstanceHook) {
  // The module, its dictionary and the class looked up below are borrowed references, so they are
  // not wrapped in a Ref that would release them.
  PyObject* main = PyImport_AddModule("__main__");
  PyObject* globals = PyModule_GetDict(main);
  Ref ran =
      Ref::steal(PyRun_String("class ReprProbe:\n"
                              "    def __init__(self, result): self.result = result\n"
                              "    def _configuration_repr(self): return self.result\n",
                              Py_file_input, globals, globals));
  ASSERT_TRUE(ran);
  PyObject* probe_class = PyDict_GetItemString(globals, "ReprProbe");
  Ref text = Ref::steal(PyUnicode_FromString("Probe(x=1)"));
  Ref good = Ref::steal(PyObject_CallOneArg(probe_class, text.get()));
  Ref shown = Ref::steal(call_configuration_repr(good.get()));
  ASSERT_TRUE(shown);
  EXPECT_STREQ(PyUnicode_AsUTF8(shown.get()), "Probe(x=1)");

  // The hook exists on this object but returns an integer, which must end in a TypeError.
  Ref number = Ref::steal(PyLong_FromLong(3));
  Ref bad = Ref::steal(PyObject_CallOneArg(probe_class, number.get()));
  EXPECT_EQ(call_configuration_repr(bad.get()), nullptr);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
  PyErr_Clear();
  // A plain integer has no hook at all, so the lookup itself fails with an AttributeError.
  EXPECT_EQ(call_configuration_repr(number.get()), nullptr);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_AttributeError));
  PyErr_Clear();
}

}  // namespace
}  // namespace tarvex::py

// --- a native parameter class as the domains build them ---------------------

namespace tarvex::py {
namespace {

// These initial values apply when the constructor is called without the matching keyword.
struct ProbeConfig {
  long jobs = 1;
  std::vector<long> items;
};

// Declared early because the swap method needs the type before the description that lists that
// method can be defined.
ClassTypeCell& probe_config_cell();

// Rebuilds and validates, so a rejected value leaves the object unchanged.
bool read_jobs(PyObject* value, long& jobs) {
  jobs = PyLong_AsLong(value);
  // PyLong_AsLong returns -1 both for an error and for a real -1, so the pending exception tells
  // them apart. A real -1 goes on to the range check and gets the ValueError. The output is
  // written even when the value is refused, so callers pass a variable that is not yet part of an
  // object.
  if (jobs == -1 && PyErr_Occurred()) return false;
  if (jobs >= 1) return true;
  PyErr_SetString(PyExc_ValueError, "jobs must be positive");
  return false;
}

// PySequence_Fast returns a list or tuple as it is and copies other iterables into a list; the
// items read from it are borrowed. If an item fails, `items` holds the ones before it, so the
// caller must discard the vector.
bool read_items(PyObject* value, std::vector<long>& items) {
  Ref sequence = Ref::steal(PySequence_Fast(value, "items must be a sequence"));
  if (!sequence) return false;
  items.clear();
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
    const long item = PyLong_AsLong(PySequence_Fast_GET_ITEM(sequence.get(), i));
    // An item of -1 is allowed, so only a pending exception marks a failure.
    if (item == -1 && PyErr_Occurred()) return false;
    items.push_back(item);
  }
  return true;
}

PyObject* probe_config_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"jobs", "items", nullptr};
  PyObject* jobs = nullptr;
  PyObject* items = nullptr;
  // `|` makes both arguments optional and `$` makes them keyword-only. The pointers are borrowed,
  // and stay null for a keyword that was not given.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$OO", const_cast<char**>(names), &jobs,
                                   &items)) {
    return nullptr;
  }
  // The values are collected in a local and moved into an instance at the end, so a failed check
  // creates no object.
  ProbeConfig config;
  if (jobs && !read_jobs(jobs, config.jobs)) return nullptr;
  if (items && !read_items(items, config.items)) return nullptr;
  return create_instance(type, std::move(config)).release();
}

PyObject* get_jobs(PyObject* self, void*) {
  return PyLong_FromLong(instance_value<ProbeConfig>(self).jobs);
}
int set_jobs(PyObject* self, PyObject* value, void*) {
  // Parsing into a local first keeps the old count when the value is refused: after `jobs = 0` the
  // object still holds 3 in the script below.
  long jobs = 0;
  if (!read_jobs(value, jobs)) return -1;
  instance_value<ProbeConfig>(self).jobs = jobs;
  return 0;
}
// Builds a new list on each read, so appending to it does not touch the stored vector. That makes
// the live view checked in the script a property of the projection and not of this getter.
PyObject* get_items(PyObject* self, void*) {
  const std::vector<long>& items = instance_value<ProbeConfig>(self).items;
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  for (std::size_t i = 0; list && i < items.size(); ++i) {
    // PyList_SET_ITEM takes over the new integer's reference, so it is not released here.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyLong_FromLong(items[i]));
  }
  return list;
}
int set_items(PyObject* self, PyObject* value, void*) {
  std::vector<long> items;
  if (!read_items(value, items)) return -1;
  // Reached only after all items were read, so a list with one bad item replaces nothing.
  instance_value<ProbeConfig>(self).items = std::move(items);
  return 0;
}

PyObject* replace_configuration(PyObject* self, PyObject* value) {
  PyTypeObject* type = probe_config_cell().get_or_create();
  if (type == nullptr) return nullptr;
  // The type check must come before instance_value, which reads the object's memory as a
  // ProbeConfig.
  if (!PyObject_TypeCheck(value, type)) {
    PyErr_SetString(PyExc_TypeError, "value");
    return nullptr;
  }
  // Swapping keeps the identity of `self`, so existing references see the new values, while
  // `value` ends up with the old ones.
  std::swap(instance_value<ProbeConfig>(self), instance_value<ProbeConfig>(value));
  Py_RETURN_NONE;
}

// The row of nulls ends the table; CPython reads entries until it meets one without a name.
PyGetSetDef probe_config_getsets[] = {
    {"jobs", TARVEX_GETTER(get_jobs), TARVEX_SETTER(set_jobs), "worker count", nullptr},
    {"items", TARVEX_GETTER(get_items), TARVEX_SETTER(set_items), "item list", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyMethodDef probe_config_methods[] = {
    {"_configuration_replace", TARVEX_O(replace_configuration), "swap"},
    {nullptr, nullptr, 0, nullptr}};
// The repr slot calls the instance hook tested above. This class defines no such method natively,
// so repr() depends on the projection having been installed.
PyType_Slot probe_config_slots[] = {{Py_tp_new, TARVEX_SLOT(probe_config_new)},
                                    {Py_tp_repr, TARVEX_SLOT(call_configuration_repr)},
                                    {0, nullptr}};
const ClassDescription probe_config{
    "ProbeConfig",
    "tarvex",
    "ProbeConfig(*, jobs=1, items=None)\n--\n\nA parameter class for tests.",
    instance_layout<ProbeConfig, InstanceKind::parameter>(),
    true,
    {nullptr, probe_config_getsets, nullptr, nullptr},
    {probe_config_methods, nullptr, nullptr, probe_config_slots}};

// Built on first use, and the same cell serves the test and the swap method, so the type check
// there compares against the type the script uses.
ClassTypeCell& probe_config_cell() {
  static ClassTypeCell cell(probe_config);
  return cell;
}

// The projection module must already be in sys.modules. The view starts as [1]; appending 5 makes
// both it and the native field [1, 5]. Appending "x" raises TypeError and changes neither, and
// setting jobs to 0 leaves 3. An undeclared name is refused on assignment. Once the object is
// collected, the view lets go of its reader and behaves as an ordinary list, so appending 6 gives
// [1, 5, 6].
constexpr const char* kLiveFieldsScript = R"py(
import gc, sys, types
projection = sys.modules["_tarvex_configuration"]
module = types.ModuleType("probe")
module.ProbeConfig = ProbeConfig
field = lambda name: {"name": name, "type": "builtins.int", "rust_field": name, "aliases": [],
                      "callback": None, "default": None}
entry = {"semantic_id": "types.ProbeConfig", "rust_path": "crate :: ProbeConfig",
         "python_name": "ProbeConfig", "python_fields": [field("jobs"), field("items")],
         "item": "type", "owner": "type", "role": "parameter", "feature": "cap-batch",
         "required_capabilities": [], "parameters": None}
projection.install(module, {"entries": [entry], "keywords": [], "python_aliases": []})

config = ProbeConfig(jobs=2, items=[1])
view = config.items
view.append(5)
assert config.items is view and view == [1, 5], view
try:
    view.append("x")
except TypeError:
    pass
assert view == [1, 5] and ProbeConfig.items.__get__(config) == [1, 5]
config.jobs = 3
try:
    config.jobs = 0
except ValueError:
    pass
assert config.jobs == 3
assert repr(config) == "ProbeConfig(jobs=3, items=[1, 5])", repr(config)
try:
    config.colour = 1
except AttributeError as error:
    assert str(error) == "ProbeConfig: unknown configuration field 'colour'", error
else:
    raise AssertionError("assignment of an undeclared name")
del config
gc.collect()
assert view._read is None
view.append(6)
assert view == [1, 5, 6]
)py";

TEST(ConfigurationProjection, MakesNativeFieldsLive) {
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyTypeObject* type = probe_config_cell().get_or_create();
  ASSERT_NE(type, nullptr);
  // The dictionary takes its own reference, so the cell's type pointer stays borrowed.
  PyDict_SetItemString(globals, "ProbeConfig", reinterpret_cast<PyObject*>(type));
  Ref ran = Ref::steal(PyRun_String(kLiveFieldsScript, Py_file_input, globals, globals));
  // A failed assert in the script makes the run return null; printing shows its traceback and
  // clears the exception before the check reports the failure.
  if (!ran) PyErr_Print();
  EXPECT_TRUE(ran);
  Py_DECREF(globals);
}

}  // namespace
}  // namespace tarvex::py
