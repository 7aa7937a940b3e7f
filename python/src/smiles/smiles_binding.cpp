// SMILES in and out from Python: SmilesParseParams, SmilesWriteParams and
// the Molecule methods from_smiles, from_smiles_with_params, to_smiles and
// to_smiles_with_params.
#include "python/src/smiles/smiles_binding.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "core/rings/rings.hpp"
#include "errors/error_type_impl.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/smiles_op.hpp"
#include "ops/ops.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "smiles/smiles.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {

// Writer failures reach Python as SmilesWriteError, kind "Write", with the
// writer's own error as the cause.
class SmilesWriteError final : public Error {
 public:
  // Used for whole-molecule and random output, while Fragment covers both fragment writers. Each
  // case holds its cause as an AnyError, and {0} puts that cause's text into the message. A new
  // case has to be added to Variant as well.
  TARVEX_ERROR_WRAP(Write, "SMILES serialization failed: {0}", errors::AnyError);
  TARVEX_ERROR_WRAP(Fragment, "fragment SMILES serialization failed: {0}", errors::AnyError);
  using Variant = std::variant<Write, Fragment>;
  TARVEX_ERROR_TYPE(SmilesWriteError);
};
TARVEX_DEFINE_ERROR_TYPE(SmilesWriteError);

namespace {

// Shared end of both class docs. Because it is joined on at run time, those docs are std::string
// objects instead of plain literals.
constexpr const char* kClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// ---- SmilesParseParams ------------------------------------------------------------------

bool store_replacements(PyObject* value, SmilesParseRecord& record) {
  return store_text_map(value, record.replacements);
}

Ref load_replacements(const SmilesParseRecord& record) { return text_map_object(record.replacements); }

// The Python side edits a SmilesParseRecord, not the library's own parameter type.
// smiles_parse_options translates between them when a parse starts, so a new option needs a row
// here and a line there.
struct ParseSpec {
  using Record = SmilesParseRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The flags share one helper, while `replacements` needs its own pair of functions because it
    // is converted to and from a text map.
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::sanitize>(
            "sanitize",
            "Apply to a new molecule and return the result: perform the selected chemical "
            "sanitization stages. The source molecule is unchanged."),
        flag_field<R, &R::allow_cxsmiles>(
            "allow_cxsmiles", "Whether a CX extension following the graph notation is parsed."),
        flag_field<R, &R::strict_cxsmiles>("strict_cxsmiles",
                                           "Whether malformed CX extension data is rejected."),
        flag_field<R, &R::parse_name>(
            "parse_name", "Whether trailing text is interpreted as the molecule/query name."),
        flag_field<R, &R::remove_hs>(
            "remove_hs",
            "Whether removable explicit hydrogens are removed during input conversion."),
        flag_field<R, &R::skip_cleanup>("skip_cleanup",
                                        "Whether parser post-processing is skipped."),
        flag_field<R, &R::debug_parse>("debug_parse", "Parser debug-output level."),
        {"replacements", "Text substitutions applied before parsing.", &store_replacements,
         &load_replacements},
    };
    // Static, and defined before the declaration, because the declaration receives c_str(). With a
    // plain local string that pointer would dangle as soon as this function returned.
    static const std::string doc =
        std::string(
            "SmilesParseParams(*, sanitize=True, allow_cxsmiles=True, strict_cxsmiles=True, "
            "parse_name=True, remove_hs=True, skip_cleanup=False, debug_parse=False, "
            "replacements=None)\n--\n\nWritable configuration for SMILES parsing.") +
        kClosing;
    static const ParameterClass<Record> declaration{"SmilesParseParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using ParseBinding = ParameterClassBinding<ParseSpec>;

// ---- SmilesWriteParams ------------------------------------------------------------------------

bool store_root(PyObject* value, smiles::SmilesWriteParams& record) {
  // None removes the root and restores the default traversal. It cannot be expressed as a number,
  // since 0 is a real atom index and a valid thing to ask for.
  if (value == Py_None) {
    record.rooted_at_atom.reset();
    return true;
  }
  auto atom = to_u64(value);
  // A failed conversion leaves the previous root in place, as the class doc promises for invalid
  // assignments. The index is not compared with any molecule here, because the record is not tied
  // to one.
  if (!atom) return false;
  record.rooted_at_atom = *atom;
  return true;
}

Ref load_root(const smiles::SmilesWriteParams& record) { return to_python(record.rooted_at_atom); }

// Here the record is the library's own parameter type, so to_smiles_with_params can pass it to the
// writer with no translation step, unlike the parse options.
struct WriteSpec {
  using Record = smiles::SmilesWriteParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::isomeric_smiles>(
            "isomeric_smiles",
            "Whether isotope and stereochemical information is included in the output notation."),
        flag_field<R, &R::kekule>(
            "kekule", "Whether aromatic systems are written with explicit single/double bonds."),
        flag_field<R, &R::canonical>("canonical",
                                     "Whether canonical atom traversal is used for output."),
        flag_field<R, &R::clean_stereo>(
            "clean_stereo",
            "Whether invalid stereochemical annotations are cleaned before SMILES output."),
        {"rooted_at_atom",
         "Atom index at which output traversal starts, or None for the default traversal.",
         &store_root, &load_root},
        flag_field<R, &R::all_bonds_explicit>(
            "all_bonds_explicit",
            "Whether all bonds, including single bonds, have explicit output symbols."),
        flag_field<R, &R::all_hydrogens_explicit>(
            "all_hydrogens_explicit",
            "Whether hydrogen counts are written explicitly on every atom."),
        flag_field<R, &R::include_dative_bonds>(
            "include_dative_bonds",
            "Whether dative bonds are included in the requested graph operation/output."),
        flag_field<R, &R::ignore_atom_map_numbers>(
            "ignore_atom_map_numbers",
            "Whether atom-map numbers are excluded from canonical ranking."),
    };
    // Static for the same reason as in ParseSpec: the declaration is given a pointer into this
    // string.
    static const std::string doc =
        std::string(
            "SmilesWriteParams(*, isomeric_smiles=True, kekule=False, canonical=True, "
            "clean_stereo=True, rooted_at_atom=None, all_bonds_explicit=False, "
            "all_hydrogens_explicit=False, include_dative_bonds=True, "
            "ignore_atom_map_numbers=False)"
            "\n--\n\nWritable configuration for SMILES serialization.") +
        kClosing;
    static const ParameterClass<Record> declaration{"SmilesWriteParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using WriteBinding = ParameterClassBinding<WriteSpec>;

// ---- the library steps ---------------------------------------------------------------------

// Parses, completes stereo, removes hydrogens and sanitizes as the options
// say; failures reach Python as SmilesError with the failing step as kind.
PyObject* read_molecule(std::string_view text, const smiles::SmilesParseParams& options) {
  auto made = ops::molecule_blocks_from_smiles(text, options);
  if (!made) {
    // A parse failure is turned into a Python exception at this one point, so both from_smiles
    // methods just pass the null on.
    raise_library_error(made.error());
    return nullptr;
  }
  // release() gives up ownership of the new object, as the interpreter expects to own the
  // reference a method returns.
  return molecule_object(std::move(*made)).release();
}

// The molecule's cached ring information is handed to the writer while it
// is current, so that rings are not searched again, and so are the valences
// of a molecule whose blocks come from a full sanitization.
// A Ctrl-C stops the writer, which then gives no text: KeyboardInterrupt.
PyObject* write_text(const ops::Molecule& molecule, const smiles::SmilesWriteParams& params) {
  const InterruptWatch watch;
  auto written = smiles_text(molecule, params);
  // Checked before the result, since an interrupted writer leaves no text and would otherwise be
  // reported as a failed serialization.
  if (watch.interrupted()) return nullptr;
  if (!written) {
    raise_smiles_write_error(std::move(written.error()));
    return nullptr;
  }
  // One strict UTF-8 decode straight into the str: text that is not UTF-8
  // raises the same UnicodeDecodeError as bytes.decode would.
  return to_python(std::string_view(*written)).release();
}

// ---- the Molecule methods ----------------------------------------------------------------------

PyObject* from_smiles(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"smiles"};
  // Receives a borrowed reference. The caller of a fastcall method keeps its arguments alive until
  // the method returns, so no count is taken here.
  PyObject* given = nullptr;
  if (!bind_arguments({"Molecule.from_smiles", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  // Gives a view of the text. Its holder stays a local until the parse is done, because
  // read_molecule receives only a string_view into it.
  auto text = text_view(given);
  if (!text) {
    note_argument("smiles");
    return nullptr;
  }
  // The default options, made once: plain reads come by the thousand.
  static const smiles::SmilesParseParams defaults = smiles_parse_options(SmilesParseRecord{});
  return read_molecule(text->text, defaults);
}

PyObject* from_smiles_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  // The text argument is called `input` here but `smiles` in from_smiles. Both names can be
  // written as keywords, so making them alike would break calls from Python.
  static const char* const kNames[] = {"input", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"Molecule.from_smiles_with_params", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  auto text = text_view(given[0]);
  if (!text) {
    note_argument("input");
    return nullptr;
  }
  // The type has to be settled before the next steps, because parameter_record reads the object as
  // a SmilesParseParams on the strength of this check.
  if (downcast_argument(given[1], ParseBinding::cell(), "params") == nullptr) return nullptr;
  // Held until the method returns, so the record is still borrowed while its options are being
  // translated and the text is parsed.
  SharedBorrow borrow(given[1], ParseBinding::cell().description());
  if (!borrow.ok()) {
    note_argument("params");
    return nullptr;
  }
  return read_molecule(text->text,
                       smiles_parse_options(parameter_record<SmilesParseRecord>(given[1])));
}

// The second parameter is unnamed because a method without arguments receives null there.
PyObject* to_smiles(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return write_text(molecule_value(self), smiles::SmilesWriteParams{});
}

PyObject* to_smiles_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* params = nullptr;
  if (!bind_arguments({"Molecule.to_smiles_with_params", kNames, 1, 1}, args, nargs, kwnames,
                      {&params, 1})) {
    return nullptr;
  }
  // The molecule is borrowed before `params` is looked at, so if both would fail, the error about
  // the molecule is the one raised.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  if (downcast_argument(params, WriteBinding::cell(), "params") == nullptr) return nullptr;
  // A second borrow, on the settings object. Both last through the writing, so neither the
  // molecule nor the settings are released while the writer reads them.
  SharedBorrow params_borrow(params, WriteBinding::cell().description());
  if (!params_borrow.ok()) {
    note_argument("params");
    return nullptr;
  }
  return write_text(molecule_value(self), parameter_record<smiles::SmilesWriteParams>(params));
}

// The two readers are static methods: they are called on the class without an instance, and so
// their signatures have no $self, while the writers' signatures do. The table has no terminating
// entry and is passed on as a span.
const PyMethodDef kSmilesMethods[] = {
    {"from_smiles", TARVEX_FASTCALL(from_smiles) | METH_STATIC,
     "from_smiles(smiles)\n--\n\nParse SMILES text into a new Molecule with the selected "
     "parsing/sanitization options; invalid input raises SmilesError."},
    {"from_smiles_with_params", TARVEX_FASTCALL(from_smiles_with_params) | METH_STATIC,
     "from_smiles_with_params(input, params)\n--\n\nParse SMILES text into a new Molecule with "
     "the selected parsing/sanitization options; invalid input raises SmilesError. Uses the "
     "supplied configuration object."},
    {"to_smiles", TARVEX_NOARGS(to_smiles),
     "to_smiles($self)\n--\n\nReturn a SMILES string using the selected writer settings; this "
     "does not modify the molecule."},
    {"to_smiles_with_params", TARVEX_FASTCALL(to_smiles_with_params),
     "to_smiles_with_params($self, params)\n--\n\nReturn a SMILES string using the selected "
     "writer settings; this does not modify the molecule. Uses the supplied configuration "
     "object."},
};

}  // namespace

ClassTypeCell& smiles_parse_params_cell() { return ParseBinding::cell(); }

// Builds the library's options from the Python-side record. The fields are copied one by one, so
// an option that is added to the record but not here would be accepted from Python and then have
// no effect.
smiles::SmilesParseParams smiles_parse_options(const SmilesParseRecord& record) {
  smiles::SmilesParseParams params;
  // An empty map leaves the library's default for this field alone, so passing an empty map and
  // passing none give the same options.
  if (!record.replacements.empty()) params.replacements = record.replacements;
  params.sanitize = record.sanitize;
  params.allow_cxsmiles = record.allow_cxsmiles;
  params.strict_cxsmiles = record.strict_cxsmiles;
  params.parse_name = record.parse_name;
  params.remove_hs = record.remove_hs;
  params.skip_cleanup = record.skip_cleanup;
  params.debug_parse = record.debug_parse;
  return params;
}

std::optional<SmilesParseRecord> smiles_parse_params_argument(PyObject* object,
                                                              const char* argument) {
  // Returns a copy of the record, so the caller can go on using it after the Python object has
  // changed or gone.
  return ParseBinding::read_argument(object, argument);
}

// Raises nothing in Python: a failure comes back as a value, and write_text is where it becomes an
// exception. The caller must hold a borrow on the molecule, since this function takes none of its
// own.
std::expected<std::string, errors::AnyError> smiles_text(const ops::Molecule& molecule,
                                                         const smiles::SmilesWriteParams& params) {
  const ops::DerivedCache& derived = molecule.derived();
  // Null when the validity bit is clear, even if ring data is still stored, so outdated rings are
  // not handed to the writer.
  const core::RingInfo* rings =
      (derived.validity & ops::derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
  std::optional<core::ValenceRows> valences;
  // All three conditions are needed. A molecule with a current valence cache but without full
  // sanitization is written with a null valence pointer, as is one whose valence bit is clear.
  if (molecule.blocks()->fully_sanitized && (derived.validity & ops::derived::valence) != 0 &&
      derived.valence_cache) {
    // Stored in the outer optional so that the rows outlive this block; the writer is given only a
    // pointer to them.
    valences = ops::valence_rows_from_cache(*derived.valence_cache);
  }
  auto written = smiles::write_smiles_text(molecule.topology(), molecule.properties(), rings, params,
                                           valences ? &*valences : nullptr);
  // The writer's specific error type is wrapped in AnyError here, which lets
  // raise_smiles_write_error accept failures from different writers.
  if (!written) return std::unexpected(errors::AnyError(std::move(written.error())));
  return std::move(*written);
}
ClassTypeCell& smiles_write_params_cell() { return WriteBinding::cell(); }

std::optional<smiles::SmilesWriteParams> smiles_write_params_argument(PyObject* object,
                                                                      const char* argument) {
  return WriteBinding::read_argument(object, argument);
}

// Takes the record by value, so the new Python object owns its own settings and is not linked to
// the record they came from. The nested `smiles` field of FragmentSmilesWriteParams is read this
// way.
Ref smiles_write_params_object(smiles::SmilesWriteParams record) {
  return WriteBinding::create(std::move(record));
}

std::span<const PyMethodDef> molecule_smiles_methods() { return kSmilesMethods; }

// Only sets the Python exception and returns nothing, so the caller still has to return null
// itself. The cause is moved in and becomes part of the new error.
void raise_smiles_write_error(errors::AnyError cause) {
  raise_library_error(SmilesWriteError(SmilesWriteError::Write{std::move(cause)}));
}

// The counterpart for fragments, used for both plain and CX output. It raises the same Python
// error type and differs in the case, and so in the start of the message.
void raise_fragment_smiles_write_error(errors::AnyError cause) {
  raise_library_error(SmilesWriteError(SmilesWriteError::Fragment{std::move(cause)}));
}

}  // namespace tarvex::py
