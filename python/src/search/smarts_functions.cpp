// SMARTS in and out of query graphs: SmartsParseParams and the module
// functions parse_smarts, parse_smarts_with_params, compile_query,
// write_smarts and write_cx_smarts.
#include <map>
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/smarts/smarts_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/search/search_classes.hpp"
#include "smarts/smarts.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

// Starts with a blank line so that it forms its own paragraph when appended to the class docstring
// below.
constexpr const char* kClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// ---- SmartsParseParams ------------------------------------------------------------------------

// The UTF-8 text of a str (a str subclass included); TypeError for anything
// else, UnicodeEncodeError for a str without a UTF-8 form.
std::optional<std::string> str_text(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, so the text is copied out. Passing the size keeps
  // embedded zero bytes: "a\0b" gives three bytes, not one. On null, Python has already set the
  // exception.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

// This setter and the getter below serve the `replacements` row of the field table, which holds a
// map and so cannot use flag_field as the boolean settings do.
bool store_replacements(PyObject* value, smarts::SmartsParseParams& record) {
  return store_text_map(value, record.replacements);
}

Ref load_replacements(const smarts::SmartsParseParams& record) { return text_map_object(record.replacements); }

// Writes the bytes of the text as decimal numbers: "Hi" becomes PropertyText([72, 105]), and an
// empty text becomes PropertyText([]). The cast through unsigned char keeps bytes above 127 in
// range, so 0xC3 prints as 195 even where char is signed.
std::string property_text_form(const std::string& text) {
  std::string out = "PropertyText([";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(text[i])));
  }
  return out + "])";
}

// Builds the debug text of a settings object, with the fields in a fixed order. A setting added to
// the record has to be added here by hand, or it will be absent from the text.
std::string parse_debug_form(const smarts::SmartsParseParams& p) {
  auto flag = [](bool value) { return value ? "true" : "false"; };
  std::string out = "SmartsParseParams { allow_cxsmiles: ";
  out += flag(p.allow_cxsmiles);
  out += ", strict_cxsmiles: ";
  out += flag(p.strict_cxsmiles);
  out += ", parse_name: ";
  out += flag(p.parse_name);
  out += ", merge_hs: ";
  out += flag(p.merge_hs);
  out += ", skip_cleanup: ";
  out += flag(p.skip_cleanup);
  out += ", debug_parse: ";
  out += flag(p.debug_parse);
  out += ", replacements: {";
  // Puts a comma before every entry but the first, so an empty map prints as `{}`. Replacing "A"
  // by "C" prints as `{PropertyText([65]): PropertyText([67])}`.
  bool first = true;
  for (const auto& [key, text] : p.replacements) {
    if (!first) out += ", ";
    first = false;
    out += property_text_form(key) + ": " + property_text_form(text);
  }
  out += "} }";
  return out;
}

// Gives ParameterClassBinding what it needs to make the Python class: the record type and a
// declaration of its fields, docstring and debug form.
struct ParseSpec {
  using Record = smarts::SmartsParseParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The fields, the docstring and the declaration are all function-local statics, built in this
    // order on the first call. The declaration refers to the other two, so they must be built
    // before it and live as long.
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::allow_cxsmiles>(
            "allow_cxsmiles", "Whether a CX extension following the graph notation is parsed."),
        flag_field<R, &R::strict_cxsmiles>("strict_cxsmiles",
                                           "Whether malformed CX extension data is rejected."),
        flag_field<R, &R::parse_name>(
            "parse_name", "Whether trailing text is interpreted as the molecule/query name."),
        flag_field<R, &R::merge_hs>(
            "merge_hs", "Whether explicit hydrogen query atoms are merged into their neighbors."),
        flag_field<R, &R::skip_cleanup>("skip_cleanup",
                                        "Whether parser post-processing is skipped."),
        flag_field<R, &R::debug_parse>("debug_parse", "Parser debug-output level."),
        {"replacements", "Text substitutions applied before parsing.", &store_replacements,
         &load_replacements},
    };
    // The defaults in this signature are only text. They have to be kept in step by hand with
    // those of smarts::SmartsParseParams, which parse_smarts uses directly.
    static const std::string doc =
        std::string(
            "SmartsParseParams(*, allow_cxsmiles=True, strict_cxsmiles=True, parse_name=True, "
            "merge_hs=False, skip_cleanup=False, debug_parse=False, replacements=None)"
            "\n--\n\nWritable configuration for SMARTS query parsing.") +
        kClosing;
    static const ParameterClass<Record> declaration{"SmartsParseParams", doc.c_str(), fields, 0,
                                                    nullptr, 0, &parse_debug_form};
    return declaration;
  }
};
using ParseBinding = ParameterClassBinding<ParseSpec>;

// ---- the functions ----------------------------------------------------------------------------

// The `text` argument: a str only (bytes are refused).
std::optional<std::string> text_argument(PyObject* value) {
  auto text = str_text(value);
  if (!text && PyErr_ExceptionMatches(PyExc_TypeError)) note_argument("text");
  return text;
}

// Common end of both parse functions: a parse error becomes the pending exception, and a parsed
// graph is moved into a new QueryGraph object.
PyObject* parse_with(std::string_view text, const smarts::SmartsParseParams& params) {
  auto graph = smarts::parse_smarts_query(text, params);
  if (!graph) {
    raise_library_error(graph.error());
    return nullptr;
  }
  return query_graph_object(std::move(*graph)).release();
}

PyObject* parse_smarts_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"text"};
  PyObject* given[1] = {};
  if (!bind_arguments({"parse_smarts", kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  auto text = text_argument(given[0]);
  if (!text) return nullptr;
  // A default-constructed record stands in for the params object, so this call matches
  // parse_smarts_with_params given a record with the C++ defaults.
  return parse_with(*text, smarts::SmartsParseParams{});
}

PyObject* parse_smarts_with_params_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  static const char* const kNames[] = {"text", "params"};
  PyObject* given[2] = {};
  if (!bind_arguments({"parse_smarts_with_params", kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // The text is checked before the params, so a call with both arguments wrong reports `text`.
  auto text = text_argument(given[0]);
  if (!text) return nullptr;
  // parameter_record below reads the object as a SmartsParseParams, so its type has to be settled
  // first.
  if (downcast_argument(given[1], ParseBinding::cell(), "params") == nullptr) return nullptr;
  // Settings objects can be assigned to from Python, so the shared borrow is held until the parse
  // has returned and the record is no longer read.
  SharedBorrow borrow(given[1], ParseBinding::cell().description());
  if (!borrow.ok()) return nullptr;
  return parse_with(*text, parameter_record<smarts::SmartsParseParams>(given[1]));
}

// A QueryGraph argument under a shared borrow held by the caller.
PyObject* query_argument(PyObject* value) {
  // Null means the argument is not a QueryGraph and an exception is pending. No borrow is taken
  // here; the caller must do that before it reads the graph.
  return downcast_argument(value, query_graph_cell(), "query");
}

PyObject* compile_query_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  static const char* const kNames[] = {"query"};
  PyObject* given[1] = {};
  if (!bind_arguments({"compile_query", kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  if (query_argument(given[0]) == nullptr) return nullptr;
  SharedBorrow borrow(given[0], query_graph_cell().description());
  if (!borrow.ok()) return nullptr;
  // The compiler is given a copy of its own, so the graph inside the Python object is left as it
  // was. Compilation returns a plain value, not an expected, so there is no error branch as in the
  // parse and write functions.
  search::CompiledQuery compiled =
      search::compile_query_graph(model::copy_query_graph(query_graph_value(given[0]), false));
  return create_object(compiled_query_cell(), std::move(compiled)).release();
}

// The written bytes are decoded as UTF-8 before a str is made from them. If that gives nothing,
// the function returns null and no str is built.
PyObject* text_result(const std::string& written) {
  auto text = decode_utf8_via_python(written);
  if (!text) return nullptr;
  return to_python(std::string_view(*text)).release();
}

// Binds (query, params), then runs write(graph, params) under both borrows.
template <class Write>
PyObject* write_entry(const char* name, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, Write write) {
  // `name` is the public name of the calling function and goes to the argument binder, so both
  // writers can share this code. `write` is a template parameter because each caller passes its
  // own lambda.
  static const char* const kNames[] = {"query", "params"};
  PyObject* given[2] = {};
  if (!bind_arguments({name, kNames, 2, 2}, args, nargs, kwnames, given)) return nullptr;
  // Both types are checked before either borrow is taken, so a wrong `params` is refused without
  // having borrowed the query.
  if (query_argument(given[0]) == nullptr) return nullptr;
  if (downcast_argument(given[1], smarts_write_params_cell(), "params") == nullptr) return nullptr;
  // The borrows live to the end of the function, so they cover the write, which reads both objects
  // by reference, and the handling of its result.
  SharedBorrow query_borrow(given[0], query_graph_cell().description());
  if (!query_borrow.ok()) return nullptr;
  SharedBorrow params_borrow(given[1], smarts_write_params_cell().description());
  if (!params_borrow.ok()) return nullptr;
  auto written =
      write(query_graph_value(given[0]), parameter_record<smarts::SmartsWriteParams>(given[1]));
  // `write` must return an expected-like value: it is tested, its error() is raised as an
  // exception, and otherwise the text inside is turned into a str.
  if (!written) {
    raise_library_error(written.error());
    return nullptr;
  }
  return text_result(*written);
}

PyObject* write_smarts_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return write_entry("write_smarts", args, nargs, kwnames,
                     [](const model::QueryGraph& graph, const smarts::SmartsWriteParams& params) {
                       return smarts::query_graph_to_smarts(graph, params);
                     });
}

PyObject* write_cx_smarts_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return write_entry(
      "write_cx_smarts", args, nargs, kwnames,
      [](const model::QueryGraph& graph,
         const smarts::SmartsWriteParams& params) -> std::expected<std::string,
                                                                   smarts::SmartsWriteError> {
        // The body never shows dative arrows: they belong to the CX block.
        smarts::SmartsWriteParams options = params;
        // Changed on a copy, since `params` refers to the caller's own settings object, held only
        // under a shared borrow. A caller who set include_dative_bonds to true gets the same
        // output as with false, and still finds true in the object afterwards.
        options.include_dative_bonds = false;
        return smarts::write_cx_smarts(graph, options);
      });
}

}  // namespace

// These definitions sit outside the unnamed namespace because search_classes.hpp declares them
// extern and the registration table takes their addresses. In each docstring the first line, up to
// the `--` marker, is the signature that CPython splits off for introspection.
ModuleFunctionDef kParseSmartsFunction = {
    "parse_smarts", TARVEX_FASTCALL(parse_smarts_entry),
    "parse_smarts(text)\n--\n\nParse SMARTS text into a QueryGraph; this is a query, not a "
    "concrete Molecule."};
ModuleFunctionDef kParseSmartsWithParamsFunction = {
    "parse_smarts_with_params", TARVEX_FASTCALL(parse_smarts_with_params_entry),
    "parse_smarts_with_params(text, params)\n--\n\nParse SMARTS text into a QueryGraph; this is "
    "a query, not a concrete Molecule. Uses the supplied configuration object."};
ModuleFunctionDef kCompileQueryFunction = {
    "compile_query", TARVEX_FASTCALL(compile_query_entry),
    "compile_query(query)\n--\n\nCompile a QueryGraph for reuse by substructure matching without "
    "changing its predicates."};
ModuleFunctionDef kWriteSmartsFunction = {
    "write_smarts", TARVEX_FASTCALL(write_smarts_entry),
    "write_smarts(query, params)\n--\n\nSerialize a QueryGraph to SMARTS text; return the text "
    "rather than writing a file."};
ModuleFunctionDef kWriteCxSmartsFunction = {
    "write_cx_smarts", TARVEX_FASTCALL(write_cx_smarts_entry),
    "write_cx_smarts(query, params)\n--\n\nSerialize a QueryGraph to SMARTS text with the "
    "selected CX annotations."};

// Returns the same cell that parse_smarts_with_params checks its argument against, so instances of
// the registered class pass that check.
ClassTypeCell& smarts_parse_params_cell() { return ParseBinding::cell(); }

}  // namespace tarvex::py
