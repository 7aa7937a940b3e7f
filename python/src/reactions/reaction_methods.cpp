// The Reaction class, the SMIRKS module functions and the reaction methods
// of Molecule.
//
// Reading and editing methods borrow the reaction shared and return new
// values built from copies. `run` and the molecule methods borrow it
// exclusively: a reaction that has not been initialized is initialized in
// place by its first run. Nothing here calls Python code while a library
// call runs, and the interpreter lock stays held throughout.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ops/reaction_op.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/reactions/reaction_records.hpp"
#include "python/src/search/search_classes.hpp"

namespace tarvex::py {
namespace {

using reactions::Reaction;
using errors::ReactionRole;

// Does no class check and takes no borrow. Callers use it on an object whose class is already
// established and while they hold a borrow.
Reaction& reaction_of(PyObject* self) { return instance_value<Reaction>(self); }

const ClassDescription& reaction_description() { return reaction_cell().description(); }

// Runs `read` on the reaction under a shared borrow.
template <class Read>
PyObject* read_reaction(PyObject* self, Read read) {
  // The borrow lives until this function returns, so it covers the whole callback, including the
  // creation of the Python result.
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  // as_const makes the callback see a const reaction, which fits the shared borrow. The callback
  // returns a Ref; an empty one becomes the null result that signals the pending exception.
  return read(std::as_const(reaction_of(self))).release();
}

// A new reaction built by `edit` from a copy of this one.
template <class Edit>
PyObject* edited_reaction(PyObject* self, Edit edit) {
  // The copy is made and edited under the shared borrow, and the edit touches nothing but the
  // copy. Flags such as needs_initialization are carried over unless the edit changes them.
  return read_reaction(self, [&](const Reaction& reaction) {
    Reaction copy = reaction;
    edit(copy);
    return reaction_object(std::move(copy));
  });
}

// The single argument of a one-argument method.
PyObject* one_argument(const char* function, const char* name, PyObject* const* args,
                       Py_ssize_t nargs, PyObject* kwnames) {
  const char* const names[] = {name};
  PyObject* given = nullptr;
  // The single pointer is passed as a span of length one. A null return means the binding failed
  // with an exception set, so callers simply return null as well.
  if (!bind_arguments({function, names, 1, 1}, args, nargs, kwnames, {&given, 1})) return nullptr;
  return given;
}

// A copy of the record of a settings argument (class check and shared
// borrow, failures named `argument`).
template <class Record>
std::optional<Record> settings_argument(PyObject* object, ClassTypeCell& cell,
                                        const char* argument) {
  // The class check comes first because the borrow and the record access below assume an object of
  // this class.
  if (downcast_argument(object, cell, argument) == nullptr) return std::nullopt;
  SharedBorrow borrow(object, cell.description());
  if (!borrow.ok()) {
    note_argument(argument);
    return std::nullopt;
  }
  // Returned by value on purpose: the borrow ends with this function, so a reference into the
  // object would no longer be protected.
  return parameter_record<Record>(object);
}

// A text argument as UTF-8 text (a str without a UTF-8 form fails with the
// encoding error).
std::optional<std::string_view> text_argument(PyObject* value) {
  // The result is a view, not a copy. It stays usable because the caller's argument array keeps
  // the str alive during the call.
  return str_argument(value, "text");
}

// Goes through Python's own UTF-8 decoding before the str is built; an empty Ref reports a failed
// decoding.
Ref decoded_text(const std::string& text) {
  auto decoded = decode_utf8_via_python(text);
  if (!decoded) return {};
  return to_python(std::string_view(*decoded));
}

// ---- construction ----------------------------------------------------------------------------

PyObject* reaction_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Zero names and zero required arguments, so a positional or keyword argument is refused.
  if (!bind_arguments({"Reaction.__new__", {}, 0, 0}, args, kwargs, {})) return nullptr;
  // Uses the type passed in, not the type of reaction_cell, and starts from a default Reaction
  // without templates.
  return create_instance(type, Reaction{}).release();
}

PyObject* parse_with(std::string_view text, const reactions::ReactionParseParams& params) {
  // use_smiles is passed separately from the record that contains it, because the parser takes it
  // as an argument of its own.
  auto parsed = reactions::parse_reaction_smirks(text, params, params.use_smiles);
  if (!parsed) {
    raise_library_error(parsed.error());
    return nullptr;
  }
  return reaction_object(std::move(*parsed)).release();
}

// Shared by Reaction.from_smirks and the module function parse_smirks; the name passed in makes
// argument errors mention the one the user called.
PyObject* from_smirks_entry(const char* function, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  PyObject* given = one_argument(function, "text", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  auto text = text_argument(given);
  if (!text) return nullptr;
  // A default-constructed record supplies the settings, so both entry points without parameters
  // follow the defaults of ReactionParseParams.
  return parse_with(*text, reactions::ReactionParseParams{});
}

PyObject* from_smirks_with_params_entry(const char* function, PyObject* const* args,
                                        Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"text", "params"};
  PyObject* given[2] = {};
  // Both arguments are required. The text is converted before params is looked at, so when both
  // are wrong the text error is the one raised.
  if (!bind_arguments({function, kNames, 2, 2}, args, nargs, kwnames, given)) return nullptr;
  auto text = text_argument(given[0]);
  if (!text) return nullptr;
  if (downcast_argument(given[1], reaction_parse_params_cell(), "params") == nullptr) {
    return nullptr;
  }
  // The parse reads the settings in place, under the borrow.
  SharedBorrow borrow(given[1], reaction_parse_params_cell().description());
  if (!borrow.ok()) {
    note_argument("params");
    return nullptr;
  }
  // The reference points into the Python object, so the borrow taken above has to outlive the call
  // to parse_with.
  return parse_with(*text, parameter_record<reactions::ReactionParseParams>(given[1]));
}

PyObject* reaction_from_smirks(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  // The unnamed first parameter is unused: this is a static method, and the qualified name exists
  // for error messages.
  return from_smirks_entry("Reaction.from_smirks", args, nargs, kwnames);
}
PyObject* reaction_from_smirks_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  return from_smirks_with_params_entry("Reaction.from_smirks_with_params", args, nargs, kwnames);
}
PyObject* parse_smirks_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  // Module-level twin of Reaction.from_smirks with the same body behind it; just the reported
  // function name differs.
  return from_smirks_entry("parse_smirks", args, nargs, kwnames);
}
PyObject* parse_smirks_with_params_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  return from_smirks_with_params_entry("parse_smirks_with_params", args, nargs, kwnames);
}

// A sequence other than a str of QueryGraph objects, each copied under a
// shared borrow.
std::optional<std::vector<model::QueryGraph>> template_list(PyObject* value,
                                                            const char* argument) {
  // A str passes PySequence_Check too, so it has to be caught first. Otherwise "CC" would be
  // walked as two one-letter items and fail with a less direct message.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument(argument);
    return std::nullopt;
  }
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    note_argument(argument);
    return std::nullopt;
  }
  // The collected list holds a reference to each item, so the graphs stay alive through the copy
  // loop even if the original sequence changes.
  auto items = collect_instances(value, query_graph_cell());
  if (!items) {
    note_argument(argument);
    return std::nullopt;
  }
  std::vector<model::QueryGraph> templates;
  templates.reserve(items->size());
  for (const Ref& item : *items) {
    // Taken and dropped once per item, just long enough for the copy. A graph listed twice gives
    // two independent templates.
    SharedBorrow borrow(item.get(), query_graph_cell().description());
    if (!borrow.ok()) {
      note_argument(argument);
      return std::nullopt;
    }
    templates.push_back(model::copy_query_graph(query_graph_value(item.get()), false));
  }
  return templates;
}

PyObject* reaction_from_templates(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static const char* const kNames[] = {"reactants", "products", "agents"};
  PyObject* given[3] = {};
  // All three lists are required, agents included; an empty sequence is the way to say that a role
  // has no templates.
  if (!bind_arguments({"Reaction.from_templates", kNames, 3, 3}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  Reaction reaction;
  // The lists are read in argument order and moved into the reaction after the last one succeeded,
  // so a bad agents list does not leave a half-filled result.
  auto reactants = template_list(given[0], "reactants");
  if (!reactants) return nullptr;
  auto products = template_list(given[1], "products");
  if (!products) return nullptr;
  auto agents = template_list(given[2], "agents");
  if (!agents) return nullptr;
  reaction.reactant_templates = std::move(*reactants);
  reaction.product_templates = std::move(*products);
  reaction.agent_templates = std::move(*agents);
  return reaction_object(std::move(reaction)).release();
}

// ---- templates -------------------------------------------------------------------------------

template <ReactionRole Role>
PyObject* num_templates(PyObject* self, PyObject*) {
  // The role is a template parameter, which gives each role a function of its own that fits the
  // method table without extra arguments.
  return read_reaction(self, [](const Reaction& reaction) {
    return to_python(static_cast<std::uint64_t>(reactions::templates_of(reaction, Role).size()));
  });
}

template <ReactionRole Role>
PyObject* all_templates(PyObject* self, PyObject*) {
  // Copies the graphs while the reaction is borrowed and then wraps the copies, so changing a
  // returned QueryGraph does not reach the reaction.
  return read_reaction(self, [](const Reaction& reaction) {
    std::vector<model::QueryGraph> copies;
    for (const model::QueryGraph& graph : reactions::templates_of(reaction, Role)) {
      copies.push_back(model::copy_query_graph(graph, false));
    }
    return into_list(std::move(copies), &query_graph_object);
  });
}

// Picks the method name for error messages at the role's instantiation. The agent case leaves the
// switch and shares the final return, which also gives the function a result on every path.
constexpr const char* template_function(ReactionRole role) {
  switch (role) {
    case ReactionRole::Reactant:
      return "Reaction.reactant_template";
    case ReactionRole::Product:
      return "Reaction.product_template";
    case ReactionRole::Agent:
      break;
  }
  return "Reaction.agent_template";
}

template <ReactionRole Role>
PyObject* one_template(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  PyObject* given = one_argument(template_function(Role), "index", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  // The reaction is borrowed before the index is converted, so a reaction that cannot be borrowed
  // is reported ahead of a bad index.
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  auto index = to_u64(given);
  // A value that does not fit an unsigned 64-bit number, such as -1, fails here as an argument
  // error; negative indices do not count from the end.
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  const std::vector<model::QueryGraph>& templates = reactions::templates_of(reaction_of(self), Role);
  // With two templates the valid indices are 0 and 1. Index 2 raises the TemplateIndex error,
  // which carries the role, the index and the size 2.
  if (*index >= templates.size()) {
    raise_library_error(errors::ReactionModelError(
        errors::ReactionModelError::TemplateIndex{Role, *index, templates.size()}));
    return nullptr;
  }
  return query_graph_object(model::copy_query_graph(templates[*index], false)).release();
}

// Counterpart of template_function for the with_ methods, built in the same way.
constexpr const char* with_template_function(ReactionRole role) {
  switch (role) {
    case ReactionRole::Reactant:
      return "Reaction.with_reactant_template";
    case ReactionRole::Product:
      return "Reaction.with_product_template";
    case ReactionRole::Agent:
      break;
  }
  return "Reaction.with_agent_template";
}

template <ReactionRole Role>
PyObject* with_template(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  PyObject* given = one_argument(with_template_function(Role), "template", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  // The borrow of the reaction comes before the class check of the template. Both borrows are
  // shared and stay until the new object exists.
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  if (downcast_argument(given, query_graph_cell(), "template") == nullptr) return nullptr;
  SharedBorrow template_borrow(given, query_graph_cell().description());
  if (!template_borrow.ok()) {
    note_argument("template");
    return nullptr;
  }
  // The whole reaction is copied first and the template is appended to the copy, so existing
  // templates keep their indices and self stays as it was.
  Reaction copy = reaction_of(self);
  // The graph is copied too, so later edits of the caller's QueryGraph do not show up in the new
  // reaction.
  reactions::templates_of(copy, Role).push_back(
      model::copy_query_graph(query_graph_value(given), false));
  // A new reactant template has not been validated with the others.
  if constexpr (Role == ReactionRole::Reactant) copy.needs_initialization = true;
  return reaction_object(std::move(copy)).release();
}

// ---- settings --------------------------------------------------------------------------------

PyObject* is_initialized(PyObject* self, PyObject*) {
  return read_reaction(self, [](const Reaction& r) { return to_python(r.is_initialized()); });
}

PyObject* implicit_properties(PyObject* self, PyObject*) {
  return read_reaction(self, [](const Reaction& r) { return to_python(r.implicit_properties); });
}

PyObject* with_implicit_properties(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  PyObject* given =
      one_argument("Reaction.with_implicit_properties", "enabled", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  // Converted before the reaction is borrowed, since the value does not depend on it.
  auto enabled = to_flag(given);
  if (!enabled) {
    note_argument("enabled");
    return nullptr;
  }
  // The lambda can capture by reference because edited_reaction runs it before returning.
  return edited_reaction(self, [&](Reaction& copy) { copy.implicit_properties = *enabled; });
}

PyObject* match_params(PyObject* self, PyObject*) {
  // The result is a new settings object built from the stored record; editing it has no effect
  // until it is passed to with_match_params.
  return read_reaction(self, [](const Reaction& r) {
    return substruct_match_params_object(r.match_params);
  });
}

PyObject* with_match_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  PyObject* given = one_argument("Reaction.with_match_params", "params", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  if (downcast_argument(given, substruct_match_params_cell(), "params") == nullptr) return nullptr;
  // A second shared borrow, on the settings object, protects the record reference used below.
  SharedBorrow params_borrow(given, substruct_match_params_cell().description());
  if (!params_borrow.ok()) {
    note_argument("params");
    return nullptr;
  }
  // A reference, not a copy: it is valid while params_borrow is held, which is to the end of the
  // function.
  const SubstructMatchRecord& record = substruct_match_record(given);
  // A reaction outlives the call, and its matches run where no Python code
  // may be called back.
  if (record.final_match || record.atom_match || record.bond_match) {
    // Refusing here, before the copy, means a callback is not dropped silently: one of the three
    // being set is enough to raise.
    PyErr_SetString(PyExc_NotImplementedError,
                    "Python match callbacks are supported by Molecule substructure matching; "
                    "persistent Reaction callbacks are not yet projected");
    return nullptr;
  }
  Reaction copy = reaction_of(self);
  // Takes just the options part of the record; the callback members are known to be unset at this
  // point.
  copy.match_params = record.options;
  return reaction_object(std::move(copy)).release();
}

// ---- writing ---------------------------------------------------------------------------------

PyObject* write_text(PyObject* self, const ReactionWriteRecord& record, bool include_cx,
                     std::uint32_t fields) {
  // Takes its own shared borrow although to_smirks_with_params already holds one on the same
  // object. This works because shared borrows can coexist, and it keeps the plain to_smirks
  // protected.
  return read_reaction(self, [&](const Reaction& reaction) -> Ref {
    // include_cx turns the CX annotations on and fields selects among them; the writer settings
    // come from the record in either case.
    auto written = reactions::write_reaction_smirks(reaction, record.writer, include_cx, fields);
    if (!written) {
      raise_library_error(written.error());
      return {};
    }
    return decoded_text(*written);
  });
}

template <bool Cx>
PyObject* to_smirks(PyObject* self, PyObject*) {
  // The parameterless forms use a default write record with the full field set. to_smirks passes
  // the same mask with Cx false.
  return write_text(self, ReactionWriteRecord{}, Cx, smarts::kCxAllFields);
}

template <bool Cx>
PyObject* to_smirks_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  PyObject* given =
      one_argument(Cx ? "Reaction.to_cx_smirks_with_params" : "Reaction.to_smirks_with_params",
                   "params", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  // Borrowing the reaction ahead of reading params fixes which error is raised first when both are
  // unusable.
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  auto record = settings_argument<ReactionWriteRecord>(given, reaction_write_params_cell(), "params");
  if (!record) return nullptr;
  // The record's cx_fields is consulted in the CX form alone. to_smirks_with_params passes the
  // full mask, so a narrowed cx_fields has no say there.
  return write_text(self, *record, Cx, Cx ? record->writer.cx_fields : smarts::kCxAllFields);
}

// ---- validation and initialization -----------------------------------------------------------

PyObject* validate_silently_or_not(PyObject* self, bool silent) {
  // Problems found in the templates come back in the report as a normal result. An exception is
  // raised when the validation itself fails or the report object cannot be built.
  return read_reaction(self, [&](const Reaction& reaction) -> Ref {
    auto report = reactions::validate_reaction_op(reaction, silent);
    if (!report) {
      raise_library_error(report.error());
      return {};
    }
    return validation_report_object(std::move(*report));
  });
}

// Passes silent = false, the mode in which issues are also written to standard error.
PyObject* validate(PyObject* self, PyObject*) { return validate_silently_or_not(self, false); }

PyObject* validate_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  PyObject* given = one_argument("Reaction.validate_with_params", "params", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  auto params = settings_argument<reactions::ReactionValidationParams>(
      given, reaction_validation_params_cell(), "params");
  if (!params) return nullptr;
  // Of the settings just the silent flag is used. The helper borrows the reaction again, next to
  // the shared borrow already held here.
  return validate_silently_or_not(self, params->silent);
}

// The Invalid failure carries the report it was refused for: the same
// validation, repeated silently on a copy, gives it.
void raise_initialization_error(const Reaction& reaction,
                                const errors::ReactionInitializationError& error) {
  // Builds the exception object without raising it yet, so that the report can be attached before
  // the exception is set.
  Ref exception = exception_from_error(error);
  if (std::holds_alternative<errors::ReactionInitializationError::Invalid>(error.variant())) {
    // Repeated with silent = true so that the issues are not printed a second time. If this repeat
    // fails, the exception is raised without a report attribute.
    auto report = reactions::validate_reaction_op(reaction, true);
    if (report) {
      Ref report_object = validation_report_object(std::move(*report));
      // When the report cannot be built or attached, that failure's exception is already pending
      // and is left to stand in place of the initialization error.
      if (!report_object || set_attribute(exception.get(), "report", report_object.get()) < 0) {
        return;
      }
    }
  }
  // PyErr_SetObject takes its own references to the type and the instance, so the local Ref can
  // let go afterwards.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
}

PyObject* initialized_with(PyObject* self, bool silent) {
  // Unlike run, this leaves self as it is: the library returns an initialized reaction, which
  // becomes a new object. That is why a shared borrow is enough.
  return read_reaction(self, [&](const Reaction& reaction) -> Ref {
    auto initialized = reactions::initialize_reaction_op(reaction, silent);
    if (!initialized) {
      // The original reaction is passed along because the error helper may have to validate it
      // again to obtain the report.
      raise_initialization_error(reaction, initialized.error());
      return {};
    }
    return reaction_object(std::move(*initialized));
  });
}

PyObject* with_initialized(PyObject* self, PyObject*) { return initialized_with(self, false); }

PyObject* with_initialized_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  PyObject* given =
      one_argument("Reaction.with_initialized_with_params", "params", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  // Uses the same settings class as validate_with_params, since initialization takes the same
  // silent flag.
  auto params = settings_argument<reactions::ReactionValidationParams>(
      given, reaction_validation_params_cell(), "params");
  if (!params) return nullptr;
  return initialized_with(self, params->silent);
}

// ---- template filtering ----------------------------------------------------------------------

Ref removal_object(reactions::ReactionTemplateRemoval removal) {
  // The removal is moved into a result object that owns the remaining reaction together with the
  // removed templates.
  return create_object(reaction_template_removal_cell(), std::move(removal));
}

PyObject* without_agents(PyObject* self, PyObject*) {
  return read_reaction(self, [](const Reaction& reaction) {
    // Starts from a copy of the reaction and an empty removed list, so the moves below take
    // templates from the copy and not from self.
    reactions::ReactionTemplateRemoval removal{reaction, {}};
    removal.removed_templates = std::move(removal.reaction.agent_templates);
    // A moved-from vector is valid but its content is unspecified, so it is cleared explicitly.
    // With two agents the result holds two removed templates and a reaction with none.
    removal.reaction.agent_templates.clear();
    return removal_object(std::move(removal));
  });
}

// Common end of the plain and the parameter forms. The threshold and the move-to-agents choice are
// passed on as separate values, and the library returns a removal built from the const reaction.
PyObject* without_unmapped(PyObject* self, ReactionRole role,
                           const reactions::ReactionTemplateRemovalParams& params) {
  return read_reaction(self, [&](const Reaction& reaction) {
    return removal_object(reactions::remove_unmapped_templates(
        reaction, role, params.threshold_unmapped_atoms, params.move_to_agent_templates));
  });
}

template <ReactionRole Role>
PyObject* without_unmapped_plain(PyObject* self, PyObject*) {
  // A default-constructed record supplies both the threshold and the choice whether removed
  // templates become agents.
  return without_unmapped(self, Role, reactions::ReactionTemplateRemovalParams{});
}

template <ReactionRole Role>
PyObject* without_unmapped_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  // A role other than Reactant gets the products name, so this template is meant for the reactant
  // and product roles, the two the method table instantiates.
  PyObject* given = one_argument(Role == ReactionRole::Reactant
                                     ? "Reaction.without_unmapped_reactants_with_params"
                                     : "Reaction.without_unmapped_products_with_params",
                                 "params", args, nargs, kwnames);
  if (given == nullptr) return nullptr;
  SharedBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  // settings_argument returns a copy, so the settings object is no longer borrowed when the
  // filtering runs.
  auto params = settings_argument<reactions::ReactionTemplateRemovalParams>(
      given, reaction_template_removal_params_cell(), "params");
  if (!params) return nullptr;
  return without_unmapped(self, Role, *params);
}

// ---- running ---------------------------------------------------------------------------------

// The molecules of a reactant sequence, each borrowed shared as it is read
// and kept so for the run (in `borrows`); the items stay alive in `items`.
std::optional<std::vector<const ops::Molecule*>> reactant_molecules(
    PyObject* value, std::deque<SharedBorrow>& borrows, std::vector<Ref>& items) {
  // As in template_list, str must be refused before the sequence check, which it would pass.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument("reactants");
    return std::nullopt;
  }
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    note_argument("reactants");
    return std::nullopt;
  }
  // Iterating can run Python code. It is finished here, before the library call that uses the
  // molecules starts.
  Ref iterator = Ref::steal(PyObject_GetIter(value));
  if (!iterator) return std::nullopt;
  std::vector<const ops::Molecule*> molecules;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (downcast_argument(item.get(), molecule_cell(), "reactants") == nullptr) {
      return std::nullopt;
    }
    // A deque adds elements at the end without moving the earlier ones, so a borrow stays at the
    // address where it was made. A vector would have to move its borrows when it grows.
    borrows.emplace_back(item.get(), molecule_cell().description());
    if (!borrows.back().ok()) {
      note_argument("reactants");
      return std::nullopt;
    }
    // Points into the Python object. The caller must therefore keep both containers for as long as
    // it uses the returned pointers.
    molecules.push_back(&molecule_value(item.get()));
    // Moves the reference and not the molecule, so the pointer stored just above stays valid.
    items.push_back(std::move(item));
  }
  // Tells an iterator that failed from one that simply ended, since PyIter_Next returns null for
  // both.
  if (PyErr_Occurred()) return std::nullopt;
  return molecules;
}

// Builds a list of lists: the outer one has an entry per product set, the inner one a Molecule per
// product. The molecules are moved, not copied.
Ref product_set_list(std::vector<std::vector<ops::Molecule>> sets) {
  return into_list(std::move(sets), [](std::vector<ops::Molecule>&& set) {
    return into_list(std::move(set), [](ops::Molecule&& product) {
      return molecule_object(std::move(product));
    });
  });
}

// Takes the expected by value so that the sets can be moved out of it. The three product-returning
// methods end here and so share one error path.
PyObject* run_products(
    std::expected<std::vector<std::vector<ops::Molecule>>, ops::OperationError> sets) {
  if (!sets) return raise_operation_error(sets.error());
  return product_set_list(std::move(*sets)).release();
}

// The settings of `params`: the defaults for None, else a copy of a
// ReactionRunParams record.
std::optional<reactions::ReactionRunParams> run_settings(PyObject* params, bool none_allowed) {
  // A null pointer means the argument was omitted, which can happen in run alone. With
  // none_allowed false, None goes on to the class check and is refused there.
  if (params == nullptr || (none_allowed && params == Py_None)) {
    return reactions::ReactionRunParams{};
  }
  return settings_argument<reactions::ReactionRunParams>(params, reaction_run_params_cell(),
                                                         "params");
}

PyObject* run(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"reactants", "params"};
  PyObject* given[2] = {};
  // Two names with one required: reactants must be given, params may be left out.
  if (!bind_arguments({"Reaction.run", kNames, 2, 1}, args, nargs, kwnames, given)) return nullptr;
  // Exclusive because the run may initialize the reaction. It is taken before the reactants are
  // iterated, so it also covers Python code the iterator runs.
  ExclusiveBorrow borrow(self, reaction_description());
  if (!borrow.ok()) return nullptr;
  // These containers belong to this frame because the pointers in reactants refer to what they
  // keep alive and borrowed until the run is done.
  std::deque<SharedBorrow> borrows;
  std::vector<Ref> items;
  auto reactants = reactant_molecules(given[0], borrows, items);
  if (!reactants) return nullptr;
  auto params = run_settings(given[1], true);
  if (!params) return nullptr;
  // The reaction is passed as mutable, which is what lets its first run initialize it. The
  // reactants go in as pointers to const.
  return run_products(ops::reaction_run_op(reaction_of(self), *reactants, *params));
}

// ---- the Molecule methods --------------------------------------------------------------------

// The reaction argument of a molecule method, under an exclusive borrow.
bool borrow_reaction(PyObject* reaction, std::optional<ExclusiveBorrow>& borrow) {
  // The borrow is built in the caller's optional so that it outlives this helper and lasts through
  // the library call.
  if (downcast_argument(reaction, reaction_cell(), "reaction") == nullptr) return false;
  borrow.emplace(reaction, reaction_description());
  if (!borrow->ok()) {
    note_argument("reaction");
    return false;
  }
  return true;
}

template <bool WithParams>
PyObject* reaction_products(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static const char* const kNames[] = {"reaction", "reactant_template", "params"};
  PyObject* given[3] = {};
  // Without parameters the spans below are cut to two entries, so params is not an accepted name
  // and given[2] stays null.
  const std::size_t count = WithParams ? 3 : 2;
  if (!bind_arguments({WithParams ? "Molecule.reaction_products_with_params"
                                  : "Molecule.reaction_products",
                       std::span<const char* const>(kNames, count), count, count},
                      args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  // The molecule is only read and takes a shared borrow; the reaction needs the exclusive one.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<ExclusiveBorrow> reaction_borrow;
  if (!borrow_reaction(given[0], reaction_borrow)) return nullptr;
  // Just the conversion is checked here. The index goes to the library operation as it is, and an
  // error from there is raised by run_products.
  auto index = to_u64(given[1]);
  if (!index) {
    note_argument("reactant_template");
    return nullptr;
  }
  // The default record stands for the form without parameters, so both instantiations share the
  // call at the end.
  ReactionSingleRunRecord settings;
  if (WithParams) {
    auto record = settings_argument<ReactionSingleRunRecord>(
        given[2], reaction_single_run_params_cell(), "params");
    if (!record) return nullptr;
    settings = *record;
  }
  return run_products(ops::reaction_products_op(molecule_value(self), reaction_of(given[0]),
                                                *index, settings.coordinate_selection));
}

PyObject* reaction_products_from_inputs(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  static const char* const kNames[] = {"reaction", "reactants", "params"};
  PyObject* given[3] = {};
  // All three arguments are required, params included, in contrast to Reaction.run.
  if (!bind_arguments({"Molecule.reaction_products_from_inputs", kNames, 3, 3}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<ExclusiveBorrow> reaction_borrow;
  if (!borrow_reaction(given[0], reaction_borrow)) return nullptr;
  std::deque<SharedBorrow> borrows;
  std::vector<Ref> items;
  // The molecule itself may appear among the reactants: it is borrowed shared here as well, and
  // shared borrows can coexist.
  auto reactants = reactant_molecules(given[1], borrows, items);
  if (!reactants) return nullptr;
  auto params = run_settings(given[2], false);
  if (!params) return nullptr;
  return run_products(ops::reaction_products_from_inputs_op(
      molecule_value(self), reaction_of(given[0]), *reactants, *params));
}

constexpr const char* apply_function(bool with_params, bool in_place) {
  // Names the Python method for argument errors; the trailing underscore marks the in-place
  // variants.
  if (in_place) return with_params ? "Molecule.apply_reaction_with_params_" : "Molecule.apply_reaction_";
  return with_params ? "Molecule.apply_reaction_with_params" : "Molecule.apply_reaction";
}

template <bool WithParams, bool InPlace>
PyObject* apply_reaction(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"reaction", "params"};
  PyObject* given[2] = {};
  // Same technique as in reaction_products: without parameters the second name and slot lie
  // outside the spans.
  const std::size_t count = WithParams ? 2 : 1;
  if (!bind_arguments({apply_function(WithParams, InPlace),
                       std::span<const char* const>(kNames, count), count, count},
                      args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  // Two optionals, of which one is filled, let the borrow kind depend on InPlace while its
  // lifetime still reaches the end of the function.
  std::optional<SharedBorrow> shared;
  std::optional<ExclusiveBorrow> exclusive;
  if (InPlace) {
    // In place, the molecule is written to, so other borrows of it must not exist. A borrow
    // failure ends the call before the reaction is touched.
    exclusive.emplace(self, molecule_cell().description());
    if (!exclusive->ok()) return nullptr;
  } else {
    shared.emplace(self, molecule_cell().description());
    if (!shared->ok()) return nullptr;
  }
  std::optional<ExclusiveBorrow> reaction_borrow;
  // The reaction is borrowed exclusively in both variants, since applying it can initialize it
  // even when the molecule itself is just read.
  if (!borrow_reaction(given[0], reaction_borrow)) return nullptr;
  ReactionApplyRecord settings;
  if (WithParams) {
    auto record =
        settings_argument<ReactionApplyRecord>(given[1], reaction_apply_params_cell(), "params");
    if (!record) return nullptr;
    // Copies the record over the defaults; of its fields remove_unmatched_atoms is what the calls
    // below use.
    settings = *record;
  }
  Reaction& reaction = reaction_of(given[0]);
  // Resolved at compile time because the two operations return different types: the in-place one a
  // changed flag, the other a whole result.
  if constexpr (InPlace) {
    auto changed =
        ops::apply_reaction_in_place_op(molecule_value(self), reaction, settings.remove_unmatched_atoms);
    if (!changed) return raise_operation_error(changed.error());
    // Returns the flag to Python, so a caller can tell a reaction that did not change the molecule
    // from one that did.
    return to_python(*changed).release();
  } else {
    auto applied =
        ops::apply_reaction_op(molecule_value(self), reaction, settings.remove_unmatched_atoms);
    if (!applied) return raise_operation_error(applied.error());
    // Moves the result into an object of its own; self was read under a shared borrow and keeps
    // its state.
    return create_object(reaction_apply_result_cell(), std::move(*applied)).release();
  }
}

#define TARVEX_CONFIG_TEXT " Uses the supplied configuration object."
#define TARVEX_PRODUCTS_TEXT                                                                   \
  "Run this molecule against the selected reactant template and return reaction product sets; " \
  "the source molecule is unchanged."
#define TARVEX_APPLY_TEXT                                                                      \
  "Return the product and changed flag from single-reactant in-place-compatible reaction "     \
  "application, without changing this source molecule."
#define TARVEX_APPLY_IN_PLACE_TEXT \
  "Apply the supported single-reactant reaction in place and return whether the molecule changed."

// One apply_reaction template fills four rows: the first argument says whether params is taken,
// the second whether the molecule changes in place. The table is handed out as a span, so it has
// no null row at its end.
const PyMethodDef kReactionMoleculeMethods[] = {
    {"reaction_products", TARVEX_FASTCALL(reaction_products<false>),
     "reaction_products($self, reaction, reactant_template)\n--\n\n" TARVEX_PRODUCTS_TEXT},
    {"reaction_products_with_params", TARVEX_FASTCALL(reaction_products<true>),
     "reaction_products_with_params($self, reaction, reactant_template, params)\n--\n\n"
     TARVEX_PRODUCTS_TEXT TARVEX_CONFIG_TEXT},
    {"reaction_products_from_inputs", TARVEX_FASTCALL(reaction_products_from_inputs),
     "reaction_products_from_inputs($self, reaction, reactants, params)\n--\n\nRun the reaction "
     "on the explicit reactant list and return product sets in enumeration order."},
    {"apply_reaction", TARVEX_FASTCALL(apply_reaction<false, false>),
     "apply_reaction($self, reaction)\n--\n\n" TARVEX_APPLY_TEXT},
    {"apply_reaction_with_params", TARVEX_FASTCALL(apply_reaction<true, false>),
     "apply_reaction_with_params($self, reaction, params)\n--\n\n" TARVEX_APPLY_TEXT
     TARVEX_CONFIG_TEXT},
    {"apply_reaction_", TARVEX_FASTCALL(apply_reaction<false, true>),
     "apply_reaction_($self, reaction)\n--\n\n" TARVEX_APPLY_IN_PLACE_TEXT},
    {"apply_reaction_with_params_", TARVEX_FASTCALL(apply_reaction<true, true>),
     "apply_reaction_with_params_($self, reaction, params)\n--\n\n" TARVEX_APPLY_IN_PLACE_TEXT
     TARVEX_CONFIG_TEXT},
};

// ---- the class -------------------------------------------------------------------------------

#define TARVEX_STATIC | METH_STATIC

// CPython reads this table up to the null row, so new methods have to go above it. Rows with
// TARVEX_STATIC get no self, which is why those functions ignore their first parameter.
PyMethodDef kReactionMethods[] = {
    {"from_smirks", TARVEX_FASTCALL(reaction_from_smirks) TARVEX_STATIC,
     "from_smirks(text)\n--\n\nParse reaction SMIRKS into a new Reaction."},
    {"from_smirks_with_params", TARVEX_FASTCALL(reaction_from_smirks_with_params) TARVEX_STATIC,
     "from_smirks_with_params(text, params)\n--\n\nParse reaction SMIRKS into a new Reaction."
     TARVEX_CONFIG_TEXT},
    {"from_templates", TARVEX_FASTCALL(reaction_from_templates) TARVEX_STATIC,
     "from_templates(reactants, products, agents)\n--\n\nBuild a new Reaction from copies of "
     "the given QueryGraph templates, in order."},
    {"num_reactant_templates", TARVEX_NOARGS(num_templates<ReactionRole::Reactant>),
     "num_reactant_templates($self)\n--\n\nNumber of reactant templates."},
    {"num_product_templates", TARVEX_NOARGS(num_templates<ReactionRole::Product>),
     "num_product_templates($self)\n--\n\nNumber of product templates."},
    {"num_agent_templates", TARVEX_NOARGS(num_templates<ReactionRole::Agent>),
     "num_agent_templates($self)\n--\n\nNumber of agent templates."},
    {"reactant_templates", TARVEX_NOARGS(all_templates<ReactionRole::Reactant>),
     "reactant_templates($self)\n--\n\nNew QueryGraph copies of the reactant templates, in "
     "order."},
    {"product_templates", TARVEX_NOARGS(all_templates<ReactionRole::Product>),
     "product_templates($self)\n--\n\nNew QueryGraph copies of the product templates, in order."},
    {"agent_templates", TARVEX_NOARGS(all_templates<ReactionRole::Agent>),
     "agent_templates($self)\n--\n\nNew QueryGraph copies of the agent templates, in order."},
    {"reactant_template", TARVEX_FASTCALL(one_template<ReactionRole::Reactant>),
     "reactant_template($self, index)\n--\n\nA new QueryGraph copy of the reactant template at "
     "index."},
    {"product_template", TARVEX_FASTCALL(one_template<ReactionRole::Product>),
     "product_template($self, index)\n--\n\nA new QueryGraph copy of the product template at "
     "index."},
    {"agent_template", TARVEX_FASTCALL(one_template<ReactionRole::Agent>),
     "agent_template($self, index)\n--\n\nA new QueryGraph copy of the agent template at index."},
    {"with_reactant_template", TARVEX_FASTCALL(with_template<ReactionRole::Reactant>),
     "with_reactant_template($self, template)\n--\n\nA new Reaction with a copy of template "
     "appended to the reactant templates; it needs initializing again."},
    {"with_product_template", TARVEX_FASTCALL(with_template<ReactionRole::Product>),
     "with_product_template($self, template)\n--\n\nA new Reaction with a copy of template "
     "appended to the product templates."},
    {"with_agent_template", TARVEX_FASTCALL(with_template<ReactionRole::Agent>),
     "with_agent_template($self, template)\n--\n\nA new Reaction with a copy of template "
     "appended to the agent templates."},
    {"is_initialized", TARVEX_NOARGS(is_initialized),
     "is_initialized($self)\n--\n\nWhether the templates passed initialization."},
    {"implicit_properties", TARVEX_NOARGS(implicit_properties),
     "implicit_properties($self)\n--\n\nWhether product atoms inherit properties their template "
     "leaves open from their reactant atoms."},
    {"with_implicit_properties", TARVEX_FASTCALL(with_implicit_properties),
     "with_implicit_properties($self, enabled)\n--\n\nA new Reaction with implicit_properties "
     "set to enabled."},
    {"match_params", TARVEX_NOARGS(match_params),
     "match_params($self)\n--\n\nA new SubstructMatchParams holding the reactant matching "
     "settings."},
    {"with_match_params", TARVEX_FASTCALL(with_match_params),
     "with_match_params($self, params)\n--\n\nA new Reaction matching its reactant templates "
     "with a copy of params; match callbacks are refused."},
    {"to_smirks", TARVEX_NOARGS(to_smirks<false>),
     "to_smirks($self)\n--\n\nWrite the reaction as SMIRKS."},
    {"to_smirks_with_params", TARVEX_FASTCALL(to_smirks_with_params<false>),
     "to_smirks_with_params($self, params)\n--\n\nWrite the reaction as SMIRKS." TARVEX_CONFIG_TEXT},
    {"to_cx_smirks", TARVEX_NOARGS(to_smirks<true>),
     "to_cx_smirks($self)\n--\n\nWrite the reaction as SMIRKS with its CX annotations."},
    {"to_cx_smirks_with_params", TARVEX_FASTCALL(to_smirks_with_params<true>),
     "to_cx_smirks_with_params($self, params)\n--\n\nWrite the reaction as SMIRKS with the CX "
     "annotations params.cx_fields selects." TARVEX_CONFIG_TEXT},
    {"validate", TARVEX_NOARGS(validate),
     "validate($self)\n--\n\nValidate the templates and their atom maps; each issue is also "
     "written to standard error."},
    {"validate_with_params", TARVEX_FASTCALL(validate_with_params),
     "validate_with_params($self, params)\n--\n\nValidate the templates and their atom maps."
     TARVEX_CONFIG_TEXT},
    {"with_initialized", TARVEX_NOARGS(with_initialized),
     "with_initialized($self)\n--\n\nA new, initialized Reaction; validation errors raise "
     "ReactionInitializationError carrying the report."},
    {"with_initialized_with_params", TARVEX_FASTCALL(with_initialized_with_params),
     "with_initialized_with_params($self, params)\n--\n\nA new, initialized Reaction."
     TARVEX_CONFIG_TEXT},
    {"without_agents", TARVEX_NOARGS(without_agents),
     "without_agents($self)\n--\n\nA new Reaction without agent templates, with the removed "
     "templates."},
    {"without_unmapped_reactants", TARVEX_NOARGS(without_unmapped_plain<ReactionRole::Reactant>),
     "without_unmapped_reactants($self)\n--\n\nRemove reactant templates with too few mapped "
     "atoms."},
    {"without_unmapped_reactants_with_params",
     TARVEX_FASTCALL(without_unmapped_with_params<ReactionRole::Reactant>),
     "without_unmapped_reactants_with_params($self, params)\n--\n\nRemove reactant templates "
     "with too few mapped atoms." TARVEX_CONFIG_TEXT},
    {"without_unmapped_products", TARVEX_NOARGS(without_unmapped_plain<ReactionRole::Product>),
     "without_unmapped_products($self)\n--\n\nRemove product templates with too few mapped "
     "atoms."},
    {"without_unmapped_products_with_params",
     TARVEX_FASTCALL(without_unmapped_with_params<ReactionRole::Product>),
     "without_unmapped_products_with_params($self, params)\n--\n\nRemove product templates with "
     "too few mapped atoms." TARVEX_CONFIG_TEXT},
    {"run", TARVEX_FASTCALL(run),
     "run($self, reactants, params=None)\n--\n\nRun this reaction on the ordered reactant "
     "Molecule list. Return a list of product sets, each a list of Molecule values in "
     "product-template order. Reactants are unchanged; params and keyword options are mutually "
     "exclusive."},
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_STATIC

// The slot list ends with slot number 0, as CPython's type creation expects. The constructor is
// the one slot given here.
PyType_Slot kReactionSlots[] = {
    {Py_tp_new, TARVEX_SLOT(reaction_new)},
    {0, nullptr},
};

// The layout is declared as mutable_value because run and the apply methods change the reaction
// inside the object under an exclusive borrow.
const ClassDescription kReactionClass{
    "Reaction",
    "tarvex",
    "Reaction()\n--\n\nOwned reaction template with reactant, agent and product QueryGraph "
    "values.\n\nBuild it from SMIRKS (from_smirks, parse_smirks) or from explicit templates "
    "(from_templates); template edits are value-returning methods that leave this reaction "
    "unchanged.",
    instance_layout<Reaction, InstanceKind::mutable_value>(),
    false,
    ClassItems{kReactionMethods, nullptr, nullptr, kReactionSlots},
    ClassItems{}};

}  // namespace

// Takes the value by copy or move and moves it into the object, so the Python object owns its
// reaction and shares nothing with the caller's variable.
Ref reaction_object(reactions::Reaction value) {
  return create_object(reaction_cell(), std::move(value));
}

// Created on the first call and the same cell afterwards, so object creation, argument checks and
// the class description all refer to one type.
ClassTypeCell& reaction_cell() {
  static ClassTypeCell cell(kReactionClass);
  return cell;
}

std::span<const PyMethodDef> molecule_reaction_methods() { return kReactionMoleculeMethods; }

// Not const and not in the unnamed namespace, because reaction_classes.hpp declares it extern. It
// shares from_smirks_entry with the static method of the class.
ModuleFunctionDef kParseSmirksFunction = {
    "parse_smirks", TARVEX_FASTCALL(parse_smirks_entry),
    "parse_smirks(text)\n--\n\nParse reaction SMIRKS into a new Reaction."};
// Uses TARVEX_CONFIG_TEXT, so the doc macros can be undefined only after this definition.
ModuleFunctionDef kParseSmirksWithParamsFunction = {
    "parse_smirks_with_params", TARVEX_FASTCALL(parse_smirks_with_params_entry),
    "parse_smirks_with_params(text, params)\n--\n\nParse reaction SMIRKS into a new "
    "Reaction." TARVEX_CONFIG_TEXT};

}  // namespace tarvex::py

#undef TARVEX_CONFIG_TEXT
#undef TARVEX_PRODUCTS_TEXT
#undef TARVEX_APPLY_TEXT
#undef TARVEX_APPLY_IN_PLACE_TEXT
