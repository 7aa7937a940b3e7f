// InChI in and out from Python. The chemistry is the InChI adapter's; here
// the arguments are converted, a parameter object and keyword overrides are
// reconciled, and failures become InchiError.
#include "python/src/inchi/inchi_binding.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "inchi/inchi.hpp"
#include "python/src/machinery/argument_rules.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

// Ends the docstrings of both parameter classes. The leading blank line keeps it a separate
// paragraph, because the text before it ends without a newline.
constexpr const char* kClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// The member initialisers are the defaults that apply when a caller supplies neither a parameter
// object nor keywords, so they must agree with the signature quoted in the class docstring and
// with the fallbacks in from_inchi.
struct InchiReadRecord {
  bool sanitize = true;
  bool remove_hs = true;
};

struct InchiWriteRecord {
  std::string options;
};

// Setter for the options field, which write_with also calls directly so that the keyword and the
// attribute accept exactly the same values. On false a Python exception is set and the record
// still holds its previous text.
bool store_options(PyObject* value, InchiWriteRecord& record) {
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    return false;
  }
  // The UTF-8 buffer belongs to the str object, so it is copied into the record rather than kept
  // by pointer. Passing the size explicitly preserves any embedded null character instead of
  // cutting the text there.
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  // Encoding can fail even for a real str, for example one holding a lone surrogate. Python has
  // then already set the exception.
  if (utf8 == nullptr) return false;
  record.options.assign(utf8, static_cast<std::size_t>(size));
  return true;
}

Ref load_options(const InchiWriteRecord& record) {
  return to_python(std::string_view(record.options));
}

// Ties the read record to its Python-visible description. ParameterClassBinding takes this as its
// template argument and supplies the class cell and the read_argument conversion used further
// down.
struct ReadSpec {
  using Record = InchiReadRecord;
  // Function-local statics build the description on first use and keep it for the life of the
  // process. The declaration is handed pointers to the field table and the docstring buffer, so
  // those two are static as well.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::sanitize>(
            "sanitize",
            "Return a new result that will perform the selected chemical sanitization stages. The "
            "source molecule is unchanged."),
        flag_field<R, &R::remove_hs>(
            "remove_hs",
            "Whether removable explicit hydrogens are removed during input conversion."),
    };
    static const std::string doc =
        std::string("InchiReadParams(sanitize=True, remove_hs=True)\n--\n\nWritable configuration "
                    "for InChI parsing and chemical preprocessing.") +
        kClosing;
    // The trailing 2 is the length of the field table and is written by hand, so it has to change
    // together with the table.
    static const ParameterClass<Record> declaration{"InchiReadParams", doc.c_str(), fields, 2};
    return declaration;
  }
};
using ReadBinding = ParameterClassBinding<ReadSpec>;

struct WriteSpec {
  using Record = InchiWriteRecord;
  static const ParameterClass<Record>& declaration() {
    // Options is text rather than a flag, so the entry names its own store and load functions
    // instead of going through flag_field.
    static const ParameterField<Record> fields[] = {
        {"options",
         "InChI option string passed to the InChI engine; an empty string selects its default "
         "options.",
         &store_options, &load_options},
    };
    static const std::string doc =
        std::string("InchiWriteParams(options=...)\n--\n\nWritable configuration for "
                    "InChI/InChIKey generation options.") +
        kClosing;
    static const ParameterClass<Record> declaration{"InchiWriteParams", doc.c_str(), fields, 1};
    return declaration;
  }
};
using WriteBinding = ParameterClassBinding<WriteSpec>;

// Always returns null, which lets callers raise and leave in a single return statement.
PyObject* raise_inchi_error(const inchi::InchiError& error) {
  raise_library_error(error);
  return nullptr;
}

// Shared ending of every entry point that produces text: an error becomes an exception, and a
// value becomes a Python object whose reference passes to the caller.
PyObject* text_result(std::expected<std::string, inchi::InchiError> result) {
  if (!result) return raise_inchi_error(result.error());
  return to_python(std::string_view(*result)).release();
}

// An optional flag: absent or None is nothing, else a bool.
bool optional_flag(PyObject* value, const char* name, std::optional<bool>& out) {
  // Leaving out empty on success is what later separates "not given" from an explicit True or
  // False. A false return means an error, never a false flag.
  if (value == nullptr || value == Py_None) return true;
  auto flag = to_flag(value);
  if (!flag) {
    note_argument(name);
    return false;
  }
  out = *flag;
  return true;
}

// Both from_inchi variants end here once their settings are reduced to one record. The record is
// taken by value, since it is only two flags.
PyObject* read_molecule(const std::string& text, InchiReadRecord record) {
  // The braces fill the adapter's options by position. Both values are bool, so swapping them
  // would still compile and silently exchange their meaning.
  auto molecule = inchi::molecule_from_inchi(text, {record.sanitize, record.remove_hs});
  if (!molecule) return raise_inchi_error(molecule.error());
  return molecule_object(std::move(*molecule)).release();
}

// ---- Molecule.from_inchi -------------------------------------------------------------

PyObject* from_inchi(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The order of names fixes the slots in given: 0 is text, 1 params, 2 sanitize, 3 remove_hs.
  static const char* const kNames[] = {"text", "params", "sanitize", "remove_hs"};
  PyObject* given[4] = {nullptr, nullptr, nullptr, nullptr};
  // The numbers 2 and 1 match the documented signature: two arguments may be positional, one is
  // required, and the remaining names are keyword only.
  if (!bind_arguments({"Molecule.from_inchi", kNames, 2, 1}, args, nargs, kwnames, given))
    return nullptr;
  auto text = to_text(given[0]);
  if (!text) {
    note_argument("text");
    return nullptr;
  }
  std::optional<InchiReadRecord> params;
  if (given[1] != nullptr && given[1] != Py_None) {
    params = ReadBinding::read_argument(given[1], "params");
    if (!params) return nullptr;
  }
  std::optional<bool> sanitize;
  std::optional<bool> remove_hs;
  if (!optional_flag(given[2], "sanitize", sanitize)) return nullptr;
  if (!optional_flag(given[3], "remove_hs", remove_hs)) return nullptr;
  // The test is whether a keyword was given, not what it holds. With params present, sanitize=True
  // is rejected although it equals the default, while sanitize=None passes because it counts as
  // absent.
  if (params && (sanitize || remove_hs)) {
    PyErr_SetString(PyExc_TypeError, "params and keyword options are mutually exclusive");
    return nullptr;
  }
  InchiReadRecord record = params.value_or(InchiReadRecord{});
  // Each flag falls back on its own: sanitize=False alone gives the record {false, true}.
  if (!params) {
    record.sanitize = sanitize.value_or(true);
    record.remove_hs = remove_hs.value_or(true);
  }
  return read_molecule(*text, record);
}

PyObject* from_inchi_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  static const char* const kNames[] = {"text", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"Molecule.from_inchi_with_params", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  auto text = to_text(given[0]);
  if (!text) {
    note_argument("text");
    return nullptr;
  }
  // Here params is required, so None gets no special treatment and goes through the same
  // conversion as any other value.
  auto params = ReadBinding::read_argument(given[1], "params");
  if (!params) return nullptr;
  return read_molecule(*text, *params);
}

// ---- Molecule.to_inchi and to_inchi_key ---------------------------------------------

using Writer = std::expected<std::string, inchi::InchiError> (*)(const ops::Molecule&,
                                                                 std::string_view);

// Common body of to_inchi and to_inchi_key, which differ only in the writer and in the function
// name used for argument binding. Both writers must therefore keep the Writer signature.
PyObject* write_with(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     const char* function, Writer writer) {
  static const char* const kNames[] = {"params", "options"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({function, kNames, 1, 0}, args, nargs, kwnames, given)) return nullptr;
  // The borrow stays alive until the function returns, so it covers both the argument conversions
  // and the writer's use of the molecule.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<InchiWriteRecord> params;
  if (given[0] != nullptr && given[0] != Py_None) {
    params = WriteBinding::read_argument(given[0], "params");
    if (!params) return nullptr;
  }
  std::optional<std::string> options;
  if (given[1] != nullptr && given[1] != Py_None) {
    // Converted through a temporary record to reuse store_options; the string is then moved out.
    InchiWriteRecord converted;
    if (!store_options(given[1], converted)) {
      note_argument("options");
      return nullptr;
    }
    options = std::move(converted.options);
  }
  // These views do not own their text. They point into params and options, which are locals that
  // outlive the writer call, and are taken only after the strings have reached their final place.
  // An empty string still counts as supplied: options="" gives an engaged view of length zero.
  std::optional<std::string_view> from_params;
  if (params) from_params = params->options;
  std::optional<std::string_view> from_keyword;
  if (options) from_keyword = *options;
  // Reduces the two sources to the single option string for the writer. An empty result means an
  // exception is pending.
  auto resolved = check_params_options_exclusive(from_params, from_keyword);
  if (!resolved) return nullptr;
  return text_result(writer(molecule_value(self), *resolved));
}

// Counterpart of write_with for the variants whose params argument is mandatory. With a single
// source of options there is nothing to reconcile.
PyObject* write_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames, const char* function, Writer writer) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  // The single pointer is passed as a span of length one, so no array is needed.
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = WriteBinding::read_argument(given, "params");
  if (!params) return nullptr;
  return text_result(writer(molecule_value(self), params->options));
}

PyObject* to_inchi(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return write_with(self, args, nargs, kwnames, "Molecule.to_inchi", &inchi::molecule_to_inchi);
}

PyObject* to_inchi_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return write_with_params(self, args, nargs, kwnames, "Molecule.to_inchi_with_params",
                           &inchi::molecule_to_inchi);
}

PyObject* to_inchi_key(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  return write_with(self, args, nargs, kwnames, "Molecule.to_inchi_key",
                    &inchi::molecule_to_inchi_key);
}

PyObject* to_inchi_key_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  return write_with_params(self, args, nargs, kwnames, "Molecule.to_inchi_key_with_params",
                           &inchi::molecule_to_inchi_key);
}

// ---- inchi_to_key --------------------------------------------------------------------

PyObject* inchi_to_key_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"inchi"};
  PyObject* given = nullptr;
  if (!bind_arguments({"inchi_to_key", kNames, 1, 1}, args, nargs, kwnames, {&given, 1}))
    return nullptr;
  auto text = to_text(given);
  if (!text) {
    note_argument("inchi");
    return nullptr;
  }
  // Works from text to text, so no molecule is built and no borrow is taken.
  return text_result(inchi::inchi_to_key(*text));
}

// The table has no null terminator; its length travels in the span returned by
// molecule_inchi_methods, so a new entry is picked up without further changes. The two METH_STATIC
// entries receive no instance, which is why their functions leave the first parameter unnamed.
const PyMethodDef kMethods[] = {
    {"from_inchi", TARVEX_FASTCALL(from_inchi) | METH_STATIC,
     "from_inchi(text, params=None, *, sanitize=None, remove_hs=None)\n--\n\nParse InChI text "
     "into a new Molecule. sanitize and remove_hs default to True; params and keyword options are "
     "mutually exclusive. Invalid input raises InchiError."},
    {"from_inchi_with_params", TARVEX_FASTCALL(from_inchi_with_params) | METH_STATIC,
     "from_inchi_with_params(text, params)\n--\n\nParse InChI text into a new Molecule. sanitize "
     "and remove_hs default to True; params and keyword options are mutually exclusive. Invalid "
     "input raises InchiError. Uses the supplied configuration object."},
    {"to_inchi", TARVEX_FASTCALL(to_inchi),
     "to_inchi($self, params=None, *, options=None)\n--\n\nReturn InChI text for this molecule "
     "without changing it. Supply InchiWriteParams or options, not both; failures raise "
     "InchiError."},
    {"to_inchi_with_params", TARVEX_FASTCALL(to_inchi_with_params),
     "to_inchi_with_params($self, params)\n--\n\nReturn InChI text for this molecule without "
     "changing it. Supply InchiWriteParams or options, not both; failures raise InchiError. Uses "
     "the supplied configuration object."},
    {"to_inchi_key", TARVEX_FASTCALL(to_inchi_key),
     "to_inchi_key($self, params=None, *, options=None)\n--\n\nReturn the InChIKey for this "
     "molecule using the selected InChI options; leave the molecule unchanged."},
    {"to_inchi_key_with_params", TARVEX_FASTCALL(to_inchi_key_with_params),
     "to_inchi_key_with_params($self, params)\n--\n\nReturn the InChIKey for this molecule using "
     "the selected InChI options; leave the molecule unchanged. Uses the supplied configuration "
     "object."},
};

}  // namespace

// Defined outside the unnamed namespace so that other translation units can refer to it, unlike
// the entry function it points to.
ModuleFunctionDef inchi_to_key_function = {
    "inchi_to_key", TARVEX_FASTCALL(inchi_to_key_entry),
    "inchi_to_key(inchi)\n--\n\nConvert InChI text directly into its InChIKey without "
    "constructing a molecule; invalid input raises InchiError."};

ClassTypeCell& inchi_read_params_cell() { return ReadBinding::cell(); }
ClassTypeCell& inchi_write_params_cell() { return WriteBinding::cell(); }

// The span refers to static storage, so it remains valid for the whole run.
std::span<const PyMethodDef> molecule_inchi_methods() { return kMethods; }

}  // namespace tarvex::py
