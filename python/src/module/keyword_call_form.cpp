#include "python/src/module/keyword_call_form.hpp"

#include "python/src/machinery/method_table.hpp"

#include <cstddef>
#include <new>
#include <vector>

#include <structmember.h>

namespace tarvex::py {
namespace {

// The layout of the configured calls of one shape (a number of positional
// arguments and a tuple of keyword names), as the Python planner found it:
// the parameter objects to make and the configured call to make with them.
// Every value a call uses sits in one table: the call's own arguments (the
// positional ones, then the keyword values), the plan's constants, then
// the objects made, in order.
struct PlannedCall {
  Ref callable;
  std::vector<Py_ssize_t> indices;  // into the value table
  Ref names;                        // keyword names of the last indices; null for none
  Py_ssize_t positional = 0;
};

struct CallPlan {
  Py_ssize_t inputs = 0;
  std::vector<Ref> constants;
  std::vector<PlannedCall> steps;
  PlannedCall final;
};

constexpr const char* plan_capsule_name = "tarvex._KeywordCallPlan";
// Shapes are per call site; the bound keeps a caller that invents keyword
// names from growing the table without end.
constexpr Py_ssize_t max_plans = 64;

struct KeywordCallForm {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  PyObject* short_form;       // the native method or function
  PyObject* configured_call;  // the Python wrapper of configured calls
  PyObject* triggers;         // frozenset of keyword names
  PyObject* classes;          // tuple of configuration classes
  // The configured native form a full positional call may go to directly,
  // with the positions of its configurations and their classes
  // (`direct_slots`: tuple of (position, class) pairs); null when none.
  PyObject* direct_call;
  PyObject* direct_slots;
  Py_ssize_t direct_arity;
  // The Python planner of the other configured calls (null for none): called
  // as planner(count, names) it gives a plan or None (the call goes to the
  // wrapper). Plans are kept per shape in `plans`; the last one used is held
  // beside it with its shape, the keyword-name tuple kept alive so that its
  // identity names the shape.
  PyObject* planner;
  PyObject* plans;
  PyObject* last_names;
  PyObject* last_plan;
  Py_ssize_t last_count;
  PyObject* dict;
};

KeywordCallForm* as_call_form(PyObject* object) {
  return reinterpret_cast<KeywordCallForm*>(object);
}

// A configured call names one of the trigger keywords or passes a
// configuration object positionally; anything else is a short call.
int is_configured_call(const KeywordCallForm& form, PyObject* const* args, Py_ssize_t count,
                       PyObject* kwnames) {
  if (kwnames != nullptr) {
    const Py_ssize_t names = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < names; ++i) {
      const int found = PySet_Contains(form.triggers, PyTuple_GET_ITEM(kwnames, i));
      if (found != 0) return found;
    }
  }
  const Py_ssize_t classes = PyTuple_GET_SIZE(form.classes);
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyTypeObject* type = Py_TYPE(args[i]);
    for (Py_ssize_t k = 0; k < classes; ++k) {
      auto* wanted = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(form.classes, k));
      if (type == wanted || PyType_IsSubtype(type, wanted)) return 1;
    }
  }
  return 0;
}

// A configured call that names every input of the configured form in its
// place, with a configuration object in each configuration's place, is one
// the Python wrapper would pass on unchanged: it goes to the configured form
// without the wrapper's binding of the arguments.
bool is_direct_call(const KeywordCallForm& form, PyObject* const* args, Py_ssize_t count,
                    PyObject* kwnames) {
  if (form.direct_call == nullptr || count != form.direct_arity) return false;
  if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) return false;
  const Py_ssize_t slots = PyTuple_GET_SIZE(form.direct_slots);
  for (Py_ssize_t k = 0; k < slots; ++k) {
    PyObject* slot = PyTuple_GET_ITEM(form.direct_slots, k);
    const Py_ssize_t position = PyLong_AsSsize_t(PyTuple_GET_ITEM(slot, 0));
    auto* wanted = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(slot, 1));
    if (!PyObject_TypeCheck(args[position], wanted)) return false;
  }
  return true;
}

void free_plan(PyObject* capsule) {
  delete static_cast<CallPlan*>(PyCapsule_GetPointer(capsule, plan_capsule_name));
}

bool read_indices(PyObject* tuple, Py_ssize_t bound, std::vector<Py_ssize_t>& indices) {
  if (!PyTuple_Check(tuple)) return false;
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(tuple); ++k) {
    PyObject* item = PyTuple_GET_ITEM(tuple, k);
    if (!PyLong_Check(item)) return false;
    const Py_ssize_t index = PyLong_AsSsize_t(item);
    if (index == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    if (index < 0 || index >= bound) return false;
    indices.push_back(index);
  }
  return true;
}

// (callable, indices, names) with every index below bound and a str per
// name, at most as many names as indices.
bool read_call(PyObject* row, Py_ssize_t bound, PlannedCall& call) {
  if (!PyTuple_Check(row) || PyTuple_GET_SIZE(row) != 3) return false;
  PyObject* callable = PyTuple_GET_ITEM(row, 0);
  PyObject* names = PyTuple_GET_ITEM(row, 2);
  if (!PyCallable_Check(callable) || !PyTuple_Check(names)) return false;
  if (!read_indices(PyTuple_GET_ITEM(row, 1), bound, call.indices)) return false;
  const Py_ssize_t named = PyTuple_GET_SIZE(names);
  if (named > static_cast<Py_ssize_t>(call.indices.size())) return false;
  for (Py_ssize_t k = 0; k < named; ++k) {
    if (!PyUnicode_Check(PyTuple_GET_ITEM(names, k))) return false;
  }
  call.callable = Ref::borrow(callable);
  if (named != 0) call.names = Ref::borrow(names);
  call.positional = static_cast<Py_ssize_t>(call.indices.size()) - named;
  return true;
}

// The planner's (constants, steps, final) for calls with `inputs`
// arguments, checked so that running it never reads past its table.
bool read_plan(PyObject* row, Py_ssize_t inputs, CallPlan& plan) {
  if (!PyTuple_Check(row) || PyTuple_GET_SIZE(row) != 3) return false;
  PyObject* constants = PyTuple_GET_ITEM(row, 0);
  PyObject* steps = PyTuple_GET_ITEM(row, 1);
  if (!PyTuple_Check(constants) || !PyTuple_Check(steps)) return false;
  plan.inputs = inputs;
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(constants); ++k) {
    plan.constants.push_back(Ref::borrow(PyTuple_GET_ITEM(constants, k)));
  }
  Py_ssize_t bound = inputs + PyTuple_GET_SIZE(constants);
  plan.steps.resize(static_cast<std::size_t>(PyTuple_GET_SIZE(steps)));
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(steps); ++k, ++bound) {
    // A step uses the inputs, the constants and the objects made before it.
    if (!read_call(PyTuple_GET_ITEM(steps, k), bound, plan.steps[static_cast<std::size_t>(k)])) {
      return false;
    }
  }
  return read_call(PyTuple_GET_ITEM(row, 2), bound, plan.final);
}

// The plan (a capsule) or None for calls of this shape; null with the
// Python exception set.
PyObject* plan_for(KeywordCallForm& form, Py_ssize_t count, PyObject* kwnames) {
  if (form.last_count == count && form.last_names == kwnames) return form.last_plan;
  Ref names = kwnames != nullptr ? Ref::borrow(kwnames) : Ref::steal(PyTuple_New(0));
  if (!names) return nullptr;
  Ref count_object = Ref::steal(PyLong_FromSsize_t(count));
  if (!count_object) return nullptr;
  Ref key = Ref::steal(PyTuple_Pack(2, count_object.get(), names.get()));
  if (!key) return nullptr;
  if (form.plans == nullptr) {
    form.plans = PyDict_New();
    if (form.plans == nullptr) return nullptr;
  }
  Ref plan = Ref::borrow(PyDict_GetItemWithError(form.plans, key.get()));
  if (!plan) {
    if (PyErr_Occurred()) return nullptr;
    Ref row = Ref::steal(
        PyObject_CallFunctionObjArgs(form.planner, count_object.get(), names.get(), nullptr));
    if (!row) return nullptr;
    if (row.get() == Py_None) {
      plan = row;
    } else {
      auto* made = new (std::nothrow) CallPlan;
      if (made == nullptr) return PyErr_NoMemory();
      bool valid = false;
      try {
        valid = read_plan(row.get(), count + PyTuple_GET_SIZE(names.get()), *made);
      } catch (const std::bad_alloc&) {
        delete made;
        return PyErr_NoMemory();
      }
      if (!valid) {
        delete made;
        PyErr_SetString(PyExc_TypeError, "keyword call form planner gave an invalid plan");
        return nullptr;
      }
      plan = Ref::steal(PyCapsule_New(made, plan_capsule_name, free_plan));
      if (!plan) {
        delete made;
        return nullptr;
      }
    }
    if (PyDict_GET_SIZE(form.plans) < max_plans &&
        PyDict_SetItem(form.plans, key.get(), plan.get()) < 0) {
      return nullptr;
    }
  }
  Py_XSETREF(form.last_names, Py_XNewRef(kwnames));
  Py_XSETREF(form.last_plan, plan.release());
  form.last_count = count;
  return form.last_plan;
}

// Makes one planned call; a new reference or null with the exception set.
PyObject* run_call(const PlannedCall& call, PyObject* const* values,
                   std::vector<PyObject*>& arguments) {
  // One slot in front, so that the callee may use it (vectorcall's offset).
  arguments.resize(call.indices.size() + 1);
  for (std::size_t k = 0; k < call.indices.size(); ++k) {
    arguments[k + 1] = values[call.indices[k]];
  }
  return PyObject_Vectorcall(call.callable.get(), arguments.data() + 1,
                             static_cast<std::size_t>(call.positional) |
                                 PY_VECTORCALL_ARGUMENTS_OFFSET,
                             call.names.get());
}

PyObject* run_plan(const CallPlan& plan, PyObject* const* args, Py_ssize_t count,
                   PyObject* kwnames) {
  const Py_ssize_t named = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  const auto made_from = static_cast<std::size_t>(count + named) + plan.constants.size();
  std::vector<PyObject*> values;
  std::vector<PyObject*> arguments;
  try {
    values.reserve(made_from + plan.steps.size());
    values.assign(args, args + count + named);
    for (const Ref& constant : plan.constants) values.push_back(constant.get());
    arguments.reserve(8);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  PyObject* result = nullptr;
  try {
    for (const PlannedCall& step : plan.steps) {
      PyObject* made = run_call(step, values.data(), arguments);
      if (made == nullptr) break;
      values.push_back(made);
    }
    if (values.size() == made_from + plan.steps.size()) {
      result = run_call(plan.final, values.data(), arguments);
    }
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
  for (std::size_t k = made_from; k < values.size(); ++k) Py_DECREF(values[k]);
  return result;
}

PyObject* call_form_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf,
                               PyObject* kwnames) {
  KeywordCallForm& form = *as_call_form(callable);
  const Py_ssize_t count = PyVectorcall_NARGS(nargsf);
  const int configured = is_configured_call(form, args, count, kwnames);
  if (configured < 0) return nullptr;
  if (configured == 0) return PyObject_Vectorcall(form.short_form, args, nargsf, kwnames);
  if (is_direct_call(form, args, count, kwnames)) {
    return PyObject_Vectorcall(form.direct_call, args, nargsf, kwnames);
  }
  if (form.planner != nullptr) {
    PyObject* plan = plan_for(form, count, kwnames);
    if (plan == nullptr) return nullptr;
    if (plan != Py_None) {
      // The plan may not outlive its run: a call it makes could reach this
      // form again and replace the plan it is using.
      Ref held = Ref::borrow(plan);
      return run_plan(*static_cast<CallPlan*>(PyCapsule_GetPointer(plan, plan_capsule_name)),
                      args, count, kwnames);
    }
  }
  return PyObject_Vectorcall(form.configured_call, args, nargsf, kwnames);
}

// The layout of direct calls, checked once when the form is made: a
// callable, an arity of at least one, and one or more (position, class)
// pairs with positions below the arity.
bool valid_direct_layout(PyObject* direct) {
  if (!PyTuple_Check(direct) || PyTuple_GET_SIZE(direct) != 3) return false;
  PyObject* arity_object = PyTuple_GET_ITEM(direct, 1);
  PyObject* slots = PyTuple_GET_ITEM(direct, 2);
  if (!PyCallable_Check(PyTuple_GET_ITEM(direct, 0)) || !PyLong_Check(arity_object) ||
      !PyTuple_Check(slots) || PyTuple_GET_SIZE(slots) == 0) {
    return false;
  }
  const Py_ssize_t arity = PyLong_AsSsize_t(arity_object);
  if (arity == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(slots); ++k) {
    PyObject* slot = PyTuple_GET_ITEM(slots, k);
    if (!PyTuple_Check(slot) || PyTuple_GET_SIZE(slot) != 2) return false;
    PyObject* position = PyTuple_GET_ITEM(slot, 0);
    if (!PyLong_Check(position) || !PyType_Check(PyTuple_GET_ITEM(slot, 1))) return false;
    const Py_ssize_t index = PyLong_AsSsize_t(position);
    if (index == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    if (index < 0 || index >= arity) return false;
  }
  return true;
}

PyObject* call_form_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* short_form = nullptr;
  PyObject* configured_call = nullptr;
  PyObject* triggers = nullptr;
  PyObject* classes = nullptr;
  PyObject* direct = Py_None;
  PyObject* planner = Py_None;
  if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) {
    PyErr_SetString(PyExc_TypeError, "keyword call form takes no keyword arguments");
    return nullptr;
  }
  if (!PyArg_ParseTuple(args, "OOO!O!|OO:keyword_call_form", &short_form, &configured_call,
                        &PyFrozenSet_Type, &triggers, &PyTuple_Type, &classes, &direct,
                        &planner)) {
    return nullptr;
  }
  if (planner != Py_None && !PyCallable_Check(planner)) {
    PyErr_SetString(PyExc_TypeError, "keyword call form needs a callable planner");
    return nullptr;
  }
  PyObject* direct_call = nullptr;
  PyObject* direct_slots = nullptr;
  Py_ssize_t direct_arity = 0;
  if (direct != Py_None) {
    if (!valid_direct_layout(direct)) {
      PyErr_SetString(PyExc_TypeError,
                      "keyword call form needs (callable, arity, slots) for its direct calls");
      return nullptr;
    }
    direct_call = PyTuple_GET_ITEM(direct, 0);
    direct_arity = PyLong_AsSsize_t(PyTuple_GET_ITEM(direct, 1));
    direct_slots = PyTuple_GET_ITEM(direct, 2);
  }
  if (!PyCallable_Check(short_form) || !PyCallable_Check(configured_call)) {
    PyErr_SetString(PyExc_TypeError, "keyword call form needs two callables");
    return nullptr;
  }
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(classes); ++k) {
    if (!PyType_Check(PyTuple_GET_ITEM(classes, k))) {
      PyErr_SetString(PyExc_TypeError, "keyword call form needs a tuple of classes");
      return nullptr;
    }
  }
  PyObject* made = type->tp_alloc(type, 0);
  if (made == nullptr) return nullptr;
  KeywordCallForm& form = *as_call_form(made);
  form.vectorcall = &boundary_guard<&call_form_vectorcall>::call;
  form.short_form = Py_NewRef(short_form);
  form.configured_call = Py_NewRef(configured_call);
  form.triggers = Py_NewRef(triggers);
  form.classes = Py_NewRef(classes);
  form.direct_call = Py_XNewRef(direct_call);
  form.direct_slots = Py_XNewRef(direct_slots);
  form.direct_arity = direct_arity;
  form.planner = planner != Py_None ? Py_NewRef(planner) : nullptr;
  form.plans = nullptr;
  form.last_names = nullptr;
  form.last_plan = nullptr;
  form.last_count = -1;
  form.dict = nullptr;
  return made;
}

int call_form_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
  KeywordCallForm& form = *as_call_form(self);
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(form.short_form);
  Py_VISIT(form.configured_call);
  Py_VISIT(form.triggers);
  Py_VISIT(form.classes);
  Py_VISIT(form.direct_call);
  Py_VISIT(form.direct_slots);
  Py_VISIT(form.planner);
  Py_VISIT(form.plans);
  Py_VISIT(form.last_names);
  Py_VISIT(form.last_plan);
  Py_VISIT(form.dict);
  return 0;
}

int call_form_clear(PyObject* self) noexcept {
  KeywordCallForm& form = *as_call_form(self);
  Py_CLEAR(form.short_form);
  Py_CLEAR(form.configured_call);
  Py_CLEAR(form.triggers);
  Py_CLEAR(form.classes);
  Py_CLEAR(form.direct_call);
  Py_CLEAR(form.direct_slots);
  Py_CLEAR(form.planner);
  Py_CLEAR(form.plans);
  Py_CLEAR(form.last_names);
  Py_CLEAR(form.last_plan);
  form.last_count = -1;
  Py_CLEAR(form.dict);
  return 0;
}

void call_form_dealloc(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  call_form_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// Binds like a function: read from an instance it becomes a bound method;
// read from the class it is itself.
PyObject* call_form_get(PyObject* self, PyObject* instance, PyObject* /*owner*/) {
  if (instance == nullptr || instance == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, instance);
}

// Pickled by reference, as functions are: by the qualified name the
// wrapper copied from the short form.
PyObject* call_form_reduce(PyObject* self, PyObject* /*unused*/) {
  return PyObject_GetAttrString(self, "__qualname__");
}

PyObject* call_form_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return PyVectorcall_Call(self, args, kwargs);
}

PyMethodDef call_form_methods[] = {
    {"__reduce__", TARVEX_NOARGS(call_form_reduce), nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef call_form_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET,
     static_cast<Py_ssize_t>(offsetof(KeywordCallForm, vectorcall)), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, static_cast<Py_ssize_t>(offsetof(KeywordCallForm, dict)),
     READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef call_form_getsets[] = {
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot call_form_slots[] = {
    {Py_tp_new, TARVEX_SLOT(call_form_new)},
    {Py_tp_call, TARVEX_SLOT(call_form_call)},
    {Py_tp_descr_get, TARVEX_SLOT(call_form_get)},
    {Py_tp_traverse, TARVEX_SLOT(call_form_traverse)},
    {Py_tp_clear, TARVEX_SLOT(call_form_clear)},
    {Py_tp_dealloc, TARVEX_SLOT(call_form_dealloc)},
    {Py_tp_methods, call_form_methods},
    {Py_tp_members, call_form_members},
    {Py_tp_getset, call_form_getsets},
    {0, nullptr},
};

PyType_Spec call_form_spec{
    "tarvex._KeywordCallForm", static_cast<int>(sizeof(KeywordCallForm)), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
        Py_TPFLAGS_METHOD_DESCRIPTOR,
    call_form_slots};

}  // namespace

PyObject* keyword_call_form_type() {
  // One type for the process, like the module's other types.
  static PyObject* type =
      check_guarded_entries(call_form_spec.name, call_form_slots, call_form_methods,
                            call_form_getsets)
          ? PyType_FromSpec(&call_form_spec)
          : nullptr;
  if (type == nullptr) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "keyword call form type missing");
    return nullptr;
  }
  return Py_NewRef(type);
}

}  // namespace tarvex::py
