// Random and fragment SMILES from Python: RandomSmilesWriteParams,
// FragmentSmilesWriteParams, FragmentCxSmilesWriteParams and the Molecule
// methods to_random_smiles, to_fragment_smiles and to_fragment_cx_smiles
// with their _with_params forms.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/smiles/smiles_binding.hpp"
#include "smiles/smiles.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

// ---- RandomSmilesWriteParams ------------------------------------------------------------------

struct RandomSpec {
  using Record = smiles::RandomSmilesWriteParams;
  // The field table and the declaration are function-local statics, so they are built once, on the
  // first call, and the returned reference stays valid for the rest of the process.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The order and names here repeat the constructor signature in the doc text below. That text
    // is not derived from the table, so a new field has to be added in both places.
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::isomeric_smiles>(
            "isomeric_smiles",
            "Whether isotope and stereochemical information is included in the output notation."),
        flag_field<R, &R::kekule>(
            "kekule", "Whether aromatic systems are written with explicit single/double bonds."),
        flag_field<R, &R::all_bonds_explicit>(
            "all_bonds_explicit",
            "Whether all bonds, including single bonds, have explicit output symbols."),
        flag_field<R, &R::all_hydrogens_explicit>(
            "all_hydrogens_explicit",
            "Whether hydrogen counts are written explicitly on every atom."),
    };
    // The doc text has CPython's form for a built-in signature: a first line that starts with the
    // class name, then a line of two dashes and a blank line. If that form is broken, Python shows
    // the signature as plain text and __text_signature__ is lost.
    static const ParameterClass<Record> declaration{
        "RandomSmilesWriteParams",
        "RandomSmilesWriteParams(*, isomeric_smiles=True, kekule=False, all_bonds_explicit=False, "
        "all_hydrogens_explicit=False)\n--\n\nOutput options of the random SMILES writer.",
        fields, 0};
    return declaration;
  }
};
using RandomBinding = ParameterClassBinding<RandomSpec>;

// ---- the fragment selections ------------------------------------------------------------------

// Any sequence but a str, every item a str.
std::optional<std::vector<std::string>> to_text_list(PyObject* value) {
  // A str is itself a sequence of one-character str items, so without this test "CC" would be
  // taken as the two symbols "C" and "C". It has to come before the sequence check, which a str
  // would pass.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return std::nullopt;
  }
  // Sets and generators fail here, because the items are fetched by index below.
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    return std::nullopt;
  }
  // The length is read once and bounds the loop. Fetching an item may run Python code that changes
  // the sequence: if it shrinks, the next fetch fails and ends the conversion, and if it grows,
  // the added items are not read.
  const std::optional<Py_ssize_t> length = storable_length(value, sizeof(std::string));
  if (!length) return std::nullopt;
  std::vector<std::string> values;
  // A sequence may claim any length; only a modest reservation is trusted.
  values.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(*length, 4096)));
  for (Py_ssize_t i = 0; i < *length; ++i) {
    // PySequence_GetItem returns a new reference, which the Ref owns and drops at the end of each
    // pass and on the early returns.
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    if (!item) return std::nullopt;
    if (!PyUnicode_Check(item.get())) {
      raise_type_mismatch(item.get(), "str");
      return std::nullopt;
    }
    auto text = to_text(item.get());
    // One bad item discards the whole list, so a caller gets either a full conversion or an empty
    // optional, and never the items read so far.
    if (!text) return std::nullopt;
    values.push_back(std::move(*text));
  }
  return values;
}

// Gives a new Python list on success and an empty Ref on failure. Giving up halfway is allowed:
// the slots not yet filled are null, and list deallocation skips null slots.
Ref text_list_object(const std::vector<std::string>& values) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Ref item = to_python(std::string_view(values[i]));
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence release(); a plain get() would leave two
    // owners for one count. It does not drop an earlier item either, which fits a new list whose
    // slots are filled once each.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// What both selection classes hold besides their nested writer settings.
template <class Settings>
struct FragmentRecord {
  // The one selection field that is not optional: both constructors require it, and None has no
  // special meaning for it.
  std::vector<std::uint64_t> atoms;
  Settings settings{};
  // An unset value and an empty list are different selections. None leaves this unset and asks for
  // the bonds between the selected atoms, while [] is stored as a present list with no entries.
  std::optional<std::vector<std::uint64_t>> bonds;
  // Indexed by the atom numbers of the full molecule, not by position in `atoms`. With atoms [4,
  // 6] the entries that matter are 4 and 6, not 0 and 1.
  std::optional<std::vector<std::string>> atom_symbols;
  std::optional<std::vector<std::string>> bond_symbols;

  // The parts go in the order atoms, bonds, atom symbols, bond symbols, the same order in which
  // the atoms-only methods fill their braces. The writer settings are left out because the writers
  // take them as a separate argument.
  smiles::FragmentSelection selection() const {
    return smiles::FragmentSelection{atoms, bonds, atom_symbols, bond_symbols};
  }
};

// The conversion finishes before the record is touched, so a failed assignment from Python leaves
// the previous atoms in place. The other store functions keep the same rule.
template <class R>
bool store_atoms(PyObject* value, R& record) {
  auto atoms = to_u64_list(value);
  if (!atoms) return false;
  record.atoms = std::move(*atoms);
  return true;
}
template <class R>
Ref load_atoms(const R& record) {
  return u64_list_object(record.atoms);
}

// None clears the field and counts as success. An empty sequence takes the other path and leaves a
// present but empty list.
template <class R>
bool store_bonds(PyObject* value, R& record) {
  if (value == Py_None) {
    record.bonds.reset();
    return true;
  }
  auto bonds = to_u64_list(value);
  if (!bonds) return false;
  record.bonds = std::move(*bonds);
  return true;
}
// Mirrors store_bonds: unset reads back as None and a present list as a list, so a value read from
// one record can be assigned to another without changing its meaning.
template <class R>
Ref load_bonds(const R& record) {
  if (!record.bonds) return Ref::borrow(Py_None);
  return u64_list_object(*record.bonds);
}

// The member pointer is a template argument, so each instantiation is a plain function with the
// signature the field table needs, and one body serves both atom_symbols and bond_symbols.
template <class R, std::optional<std::vector<std::string>> R::*Member>
bool store_symbols(PyObject* value, R& record) {
  if (value == Py_None) {
    (record.*Member).reset();
    return true;
  }
  auto symbols = to_text_list(value);
  if (!symbols) return false;
  record.*Member = std::move(*symbols);
  return true;
}
// text_list_object builds a new list on each read, so changing that list in Python does not change
// the record. To alter one symbol, the whole field has to be assigned again.
template <class R, std::optional<std::vector<std::string>> R::*Member>
Ref load_symbols(const R& record) {
  if (!(record.*Member)) return Ref::borrow(Py_None);
  return text_list_object(*(record.*Member));
}

using FragmentSmilesRecord = FragmentRecord<smiles::SmilesWriteParams>;
using FragmentCxRecord = FragmentRecord<smiles::CxSmilesWriteParams>;

// The settings have no unset state: None stores the default settings, and a later read gives a
// SmilesWriteParams object rather than None. Any other value is copied into the record, so later
// changes to the object that was passed in do not reach it.
bool store_smiles_settings(PyObject* value, FragmentSmilesRecord& record) {
  if (value == Py_None) {
    record.settings = {};
    return true;
  }
  auto settings = smiles_write_params_argument(value, "smiles");
  if (!settings) return false;
  record.settings = *settings;
  return true;
}
// The Python object is made from a copy of the settings. Setting an attribute on what
// `params.smiles` returns therefore changes only that copy, and the changed object must be
// assigned back to take effect.
Ref load_smiles_settings(const FragmentSmilesRecord& record) {
  return smiles_write_params_object(record.settings);
}

// Follows the rule of store_smiles_settings: None means default settings, and a failed conversion
// leaves the old ones in place.
bool store_cx_settings(PyObject* value, FragmentCxRecord& record) {
  if (value == Py_None) {
    record.settings = {};
    return true;
  }
  auto settings = cx_smiles_write_params_argument(value, "cx");
  if (!settings) return false;
  record.settings = *settings;
  return true;
}
Ref load_cx_settings(const FragmentCxRecord& record) {
  return cx_smiles_write_params_object(record.settings);
}

constexpr const char* kBondsDoc =
    "Zero-based bond indices to include, or None to include the bonds between selected atoms.";
constexpr const char* kAtomSymbolsDoc =
    "Optional atom-indexed output symbol overrides for fragment serialization.";
constexpr const char* kBondSymbolsDoc =
    "Optional bond-indexed output symbol overrides for fragment serialization.";

struct FragmentSmilesSpec {
  using Record = FragmentSmilesRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // `atoms` stays first, as it is the one parameter before the `*` in the signature below. The
    // store and load functions are instantiated for this record type, so the CX class needs its
    // own table although four of its five rows look alike.
    static const ParameterField<Record> fields[] = {
        {"atoms", "Zero-based atom indices to include in fragment SMILES output.",
         &store_atoms<R>, &load_atoms<R>},
        {"smiles", "Nested SMILES writer configuration.", &store_smiles_settings,
         &load_smiles_settings},
        {"bonds", kBondsDoc, &store_bonds<R>, &load_bonds<R>},
        {"atom_symbols", kAtomSymbolsDoc, &store_symbols<R, &R::atom_symbols>,
         &load_symbols<R, &R::atom_symbols>},
        {"bond_symbols", kBondSymbolsDoc, &store_symbols<R, &R::bond_symbols>,
         &load_symbols<R, &R::bond_symbols>},
    };
    static const ParameterClass<Record> declaration{
        "FragmentSmilesWriteParams",
        "FragmentSmilesWriteParams(atoms, *, smiles=None, bonds=None, atom_symbols=None, "
        "bond_symbols=None)\n--\n\nOriginal-index fragment selection; symbol arrays are indexed "
        "by the full molecule.",
        fields,
        1,
        nullptr,
        1};
    return declaration;
  }
};
using FragmentSmilesBinding = ParameterClassBinding<FragmentSmilesSpec>;

struct FragmentCxSpec {
  using Record = FragmentCxRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Differs from the table above only in the nested settings, which are called `cx` here and
    // `smiles` there. Both names are keywords that Python callers write.
    static const ParameterField<Record> fields[] = {
        {"atoms", "Zero-based atom indices to include in fragment CXSMILES output.",
         &store_atoms<R>, &load_atoms<R>},
        {"cx", "Nested CXSMILES writer configuration.", &store_cx_settings, &load_cx_settings},
        {"bonds", kBondsDoc, &store_bonds<R>, &load_bonds<R>},
        {"atom_symbols", kAtomSymbolsDoc, &store_symbols<R, &R::atom_symbols>,
         &load_symbols<R, &R::atom_symbols>},
        {"bond_symbols", kBondSymbolsDoc, &store_symbols<R, &R::bond_symbols>,
         &load_symbols<R, &R::bond_symbols>},
    };
    static const ParameterClass<Record> declaration{
        "FragmentCxSmilesWriteParams",
        "FragmentCxSmilesWriteParams(atoms, *, cx=None, bonds=None, atom_symbols=None, "
        "bond_symbols=None)\n--\n\nFragment selection with explicit CX fields and "
        "dimension-scoped coordinates.",
        fields,
        1,
        nullptr,
        1};
    return declaration;
  }
};
using FragmentCxBinding = ParameterClassBinding<FragmentCxSpec>;

// ---- the Molecule methods ---------------------------------------------------------------------

const core::RingInfo* cached_rings(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  // The validity bit decides, not the pointer, since ring data can still be present when it is no
  // longer current. Null tells the writer that there are no cached rings. A non-null pointer
  // belongs to the molecule's cache, so it may be used only while the caller holds its borrow on
  // the molecule.
  return (derived.validity & ops::derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
}

// Returns a copy of the cached rows, or nothing when the validity bit is clear or no cache is
// stored. Unlike cached_rings, the result does not point into the molecule; the caller has to keep
// it alive for as long as the writer uses it.
std::optional<core::ValenceRows> cached_valences(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  if ((derived.validity & ops::derived::valence) == 0 || !derived.valence_cache) return {};
  core::ValenceRows rows;
  // Copying through iterators converts element by element, so the cache and the rows need not use
  // the same container or integer type.
  rows.explicit_valence.assign(derived.valence_cache->explicit_valence.begin(),
                               derived.valence_cache->explicit_valence.end());
  rows.implicit_hydrogens.assign(derived.valence_cache->implicit_hydrogens.begin(),
                                 derived.valence_cache->implicit_hydrogens.end());
  return rows;
}

// Shared last step of the fragment methods. A null return means that decoding or building the str
// failed, and the caller passes that null straight on to Python.
PyObject* text_result(const std::string& text) {
  auto decoded = decode_utf8_via_python(text);
  if (!decoded) return nullptr;
  return to_python(std::string_view(*decoded)).release();
}

// Every string costs its library text and its Python object, at least this
// many bytes together.
constexpr std::uint64_t kBytesPerRandomText = 96;

// Whether `count` strings could fit in this machine's memory at all. A count
// that cannot is refused with MemoryError before any work, rather than
// writing for hours towards a list that could never be built.
bool random_count_fits(std::uint32_t count) {
  // sysconf gives -1 when the system cannot answer. The limit is then unknown and the count is let
  // through, leaving the bad_alloc handler in random_texts to deal with a shortage.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return true;
  // Both factors are widened before multiplying, so the product is formed in 64 bits even where
  // long has 32.
  const std::uint64_t memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
  // With 16 GiB of memory, 17179869184 / 96 gives a limit of 178956970 strings. From 384 GiB
  // upwards the limit exceeds the largest 32-bit count and refuses nothing.
  return static_cast<std::uint64_t>(count) <= memory / kBytesPerRandomText;
}

PyObject* random_texts(const ops::Molecule& molecule, std::uint32_t count, std::uint32_t seed,
                       const smiles::RandomSmilesWriteParams& params) {
  // PyErr_NoMemory sets the exception and itself returns null, so its result can be returned
  // directly.
  if (!random_count_fits(count)) return PyErr_NoMemory();
  std::expected<std::vector<std::string>, smiles::WriterError> written;
  // A Ctrl-C stops the writer, which then gives no texts: KeyboardInterrupt.
  const InterruptWatch watch;
  // A count that passes the check above can still exhaust memory that is in use elsewhere. The
  // exception has to be caught here, because a C++ exception must not travel through the
  // interpreter's C frames.
  try {
    // The seed keeps its 32 bits but changes sign type: 1 stays 1, while 4294967295 reaches the
    // writer as -1. Every seed in the unsigned range therefore maps to a distinct value.
    written = smiles::write_random_smiles(molecule.topology(), molecule.properties(),
                                          cached_rings(molecule), count,
                                          static_cast<std::int32_t>(seed), params);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  // Tested before the writer's result, because an interrupted writer gives no texts either. In the
  // other order a Ctrl-C could be reported as a SMILES write error.
  if (watch.interrupted()) return nullptr;
  if (!written) {
    raise_smiles_write_error(errors::AnyError(std::move(written.error())));
    return nullptr;
  }
  // Sized by what the writer returned rather than by `count`, so that the loop fills every slot of
  // the list.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(written->size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < written->size(); ++i) {
    auto decoded = decode_utf8_via_python((*written)[i]);
    // One text that cannot be decoded fails the whole call, and the partly filled list is dropped
    // with its Ref.
    if (!decoded) return nullptr;
    Ref item = to_python(std::string_view(*decoded));
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

// Binds count and seed (and params when `with_params`), then writes.
PyObject* random_smiles_call(const char* function, PyObject* self, PyObject* const* args,
                             Py_ssize_t nargs, PyObject* kwnames, bool with_params) {
  static const char* const kNames[] = {"count", "seed", "params"};
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  // Both spans are cut to this length. In the plain form it is 2, so the name `params` and its
  // slot are not offered to the binder at all, and the same tables serve both methods.
  const std::size_t arity = with_params ? 3 : 2;
  if (!bind_arguments({function, std::span<const char* const>(kNames, arity), arity, arity}, args,
                      nargs, kwnames, std::span<PyObject*>(given, arity))) {
    return nullptr;
  }
  // The borrow lasts until this function returns, so it covers the conversions and the whole
  // writing step that reads the molecule by reference.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // Accepts 0 to 4294967295. `count` is converted before `seed`, so when both are wrong the error
  // names `count`.
  auto count = to_u32(given[0]);
  if (!count) {
    note_argument("count");
    return nullptr;
  }
  auto seed = to_u32(given[1]);
  if (!seed) {
    note_argument("seed");
    return nullptr;
  }
  // Default settings, which the plain form uses as they are and the other form overwrites with a
  // copy of the caller's record.
  smiles::RandomSmilesWriteParams params;
  if (with_params) {
    auto record = RandomBinding::read_argument(given[2], "params");
    if (!record) return nullptr;
    params = *record;
  }
  return random_texts(molecule_value(self), *count, *seed, params);
}

PyObject* to_random_smiles(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  return random_smiles_call("Molecule.to_random_smiles", self, args, nargs, kwnames, false);
}

PyObject* to_random_smiles_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  return random_smiles_call("Molecule.to_random_smiles_with_params", self, args, nargs, kwnames,
                            true);
}

PyObject* fragment_text(const ops::Molecule& molecule, const smiles::FragmentSelection& selection,
                        const smiles::SmilesWriteParams& params) {
  // Kept in a named local because the caches on the next line hold only a raw pointer to it. A
  // temporary would be gone before the writer ran.
  const auto valences = cached_valences(molecule);
  const smiles::FragmentCaches caches{cached_rings(molecule), valences ? &*valences : nullptr};
  const InterruptWatch watch;
  auto written = smiles::write_fragment_smiles(molecule.topology(), molecule.properties(), params,
                                               selection, caches);
  // As in random_texts, the interrupt is looked at before the writer's own error.
  if (watch.interrupted()) return nullptr;
  if (!written) {
    // Wrapped as the Fragment case, so the Python message tells a failed fragment from a failed
    // whole molecule.
    raise_fragment_smiles_write_error(errors::AnyError(std::move(written.error())));
    return nullptr;
  }
  return text_result(written->text);
}

// Same steps as fragment_text with two differences: the CX writer is also given the coordinates,
// and its result is the text itself rather than a struct with a `text` member.
PyObject* fragment_cx_text(const ops::Molecule& molecule, const smiles::FragmentSelection& selection,
                           const smiles::CxSmilesWriteParams& params) {
  const auto valences = cached_valences(molecule);
  const smiles::FragmentCaches caches{cached_rings(molecule), valences ? &*valences : nullptr};
  const InterruptWatch watch;
  auto written = smiles::write_fragment_cx_smiles(molecule.topology(), molecule.coordinates(),
                                                  molecule.properties(), params, selection, caches);
  if (watch.interrupted()) return nullptr;
  if (!written) {
    raise_fragment_smiles_write_error(errors::AnyError(std::move(written.error())));
    return nullptr;
  }
  return text_result(*written);
}

// The atoms-only forms: one argument, the writer's default settings.
std::optional<std::vector<std::uint64_t>> bind_atoms(const char* function, PyObject* self,
                                                     PyObject* const* args, Py_ssize_t nargs,
                                                     PyObject* kwnames,
                                                     std::optional<SharedBorrow>& borrow) {
  static const char* const kNames[] = {"atoms"};
  PyObject* given = nullptr;
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) return {};
  // The borrow is placed in the caller's optional. As a local here it would end on return, before
  // the caller had read the molecule.
  borrow.emplace(self, molecule_cell().description());
  if (!borrow->ok()) return {};
  auto atoms = to_u64_list(given);
  if (!atoms) {
    note_argument("atoms");
    return {};
  }
  // An empty sequence comes back as a present, empty list and so counts as success here; an empty
  // optional is the mark of failure.
  return atoms;
}

PyObject* to_fragment_smiles(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  std::optional<SharedBorrow> borrow;
  auto atoms = bind_atoms("Molecule.to_fragment_smiles", self, args, nargs, kwnames, borrow);
  if (!atoms) return nullptr;
  // The three empty braces leave bonds and both symbol lists unset, as None does in the params
  // form, and the last pair stands for default writer settings.
  return fragment_text(molecule_value(self), {std::move(*atoms), {}, {}, {}}, {});
}

PyObject* to_fragment_cx_smiles(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  std::optional<SharedBorrow> borrow;
  auto atoms = bind_atoms("Molecule.to_fragment_cx_smiles", self, args, nargs, kwnames, borrow);
  if (!atoms) return nullptr;
  return fragment_cx_text(molecule_value(self), {std::move(*atoms), {}, {}, {}}, {});
}

// Serves both fragment classes; only the binding type differs. The record is returned by value, so
// the writer works on a copy, and the borrow handed back to the caller covers the molecule alone.
template <class Binding>
std::optional<typename Binding::R> bind_params(const char* function, PyObject* self,
                                               PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames,
                                               std::optional<SharedBorrow>& borrow) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) return {};
  borrow.emplace(self, molecule_cell().description());
  if (!borrow->ok()) return {};
  return Binding::read_argument(given, "params");
}

PyObject* to_fragment_smiles_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  std::optional<SharedBorrow> borrow;
  auto record = bind_params<FragmentSmilesBinding>("Molecule.to_fragment_smiles_with_params",
                                                   self, args, nargs, kwnames, borrow);
  if (!record) return nullptr;
  // The selection is a temporary that lives until the full call has finished, and `record` is a
  // local of this method, so both outlast the writer.
  return fragment_text(molecule_value(self), record->selection(), record->settings);
}

PyObject* to_fragment_cx_smiles_with_params(PyObject* self, PyObject* const* args,
                                            Py_ssize_t nargs, PyObject* kwnames) {
  std::optional<SharedBorrow> borrow;
  auto record = bind_params<FragmentCxBinding>("Molecule.to_fragment_cx_smiles_with_params", self,
                                               args, nargs, kwnames, borrow);
  if (!record) return nullptr;
  return fragment_cx_text(molecule_value(self), record->selection(), record->settings);
}

// The table has no null entry at its end. It is handed out as a span that carries the length, so
// it cannot be given as it stands to an API that walks to a terminator.
const PyMethodDef kFragmentSmilesMethods[] = {
    {"to_random_smiles", TARVEX_FASTCALL(to_random_smiles),
     "to_random_smiles($self, count, seed)\n--\n\nReturn randomized SMILES strings using the "
     "supplied seed and output options; leave the graph unchanged."},
    {"to_random_smiles_with_params", TARVEX_FASTCALL(to_random_smiles_with_params),
     "to_random_smiles_with_params($self, count, seed, params)\n--\n\nReturn randomized SMILES "
     "strings using the supplied seed and output options; leave the graph unchanged. Uses the "
     "supplied configuration object."},
    {"to_fragment_smiles", TARVEX_FASTCALL(to_fragment_smiles),
     "to_fragment_smiles($self, atoms)\n--\n\nReturn SMILES for the explicitly selected atom/bond "
     "fragment; indices refer to this molecule."},
    {"to_fragment_smiles_with_params", TARVEX_FASTCALL(to_fragment_smiles_with_params),
     "to_fragment_smiles_with_params($self, params)\n--\n\nReturn SMILES for the explicitly "
     "selected atom/bond fragment; indices refer to this molecule. Uses the supplied "
     "configuration object."},
    {"to_fragment_cx_smiles", TARVEX_FASTCALL(to_fragment_cx_smiles),
     "to_fragment_cx_smiles($self, atoms)\n--\n\nReturn fragment SMILES with the selected CX "
     "annotations; indices refer to this molecule."},
    {"to_fragment_cx_smiles_with_params", TARVEX_FASTCALL(to_fragment_cx_smiles_with_params),
     "to_fragment_cx_smiles_with_params($self, params)\n--\n\nReturn fragment SMILES with the "
     "selected CX annotations; indices refer to this molecule. Uses the supplied configuration "
     "object."},
};

}  // namespace

// The bindings sit in the unnamed namespace and cannot be named from other sources; these
// functions are how the rest of the module reaches their type cells.
ClassTypeCell& random_smiles_write_params_cell() { return RandomBinding::cell(); }
ClassTypeCell& fragment_smiles_write_params_cell() { return FragmentSmilesBinding::cell(); }
ClassTypeCell& fragment_cx_smiles_write_params_cell() { return FragmentCxBinding::cell(); }

// The span points at a constant with static storage, so it may be kept for the life of the
// process.
std::span<const PyMethodDef> molecule_random_fragment_smiles_methods() {
  return kFragmentSmilesMethods;
}

}  // namespace tarvex::py
