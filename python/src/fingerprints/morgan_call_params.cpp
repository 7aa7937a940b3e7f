// The per-call Morgan settings: MorganFingerprintParams (a whole generator
// configuration, atom selections, custom invariants, conformer and the
// atom-invariant choice, for the Molecule methods) and MorganCallParams (the
// selections alone, for a reusable generator). Objects handed in are copied.
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;
using fp::FingerprintCallParams;
using fp::MorganFingerprintParams;


// ---- MorganFingerprintParams ----------------------------------------------------------

fp::MorganParams generator_params_of(const MorganFingerprintParams& r) {
  // The values are matched to MorganParams by position, not by name. Keep this order in step with
  // the members of that struct: two neighbouring flags swapped here would still compile and would
  // silently exchange their meanings.
  return fp::MorganParams{r.count_bounds,
                          r.radius,
                          r.fp_size,
                          r.bits_per_feature,
                          r.include_chirality,
                          r.use_bond_types,
                          r.include_ring_membership,
                          r.only_nonzero_invariants,
                          r.include_redundant_environments,
                          r.count_simulation};
}

// The inverse of generator_params_of: a field handled in one and not in the other would be lost
// between storing a generator and loading it again. Only the flattened generator fields are
// written; the call options and the invariants in the record stay as they are. The argument is
// taken by value so that the bounds vector can be moved out of it.
void set_generator(MorganFingerprintParams& r, fp::MorganParams g) {
  r.count_bounds = std::move(g.count_bounds);
  r.radius = g.radius;
  r.fp_size = g.fp_size;
  r.bits_per_feature = g.bits_per_feature;
  r.include_chirality = g.include_chirality;
  r.use_bond_types = g.use_bond_types;
  r.include_ring_membership = g.include_ring_membership;
  r.only_nonzero_invariants = g.only_nonzero_invariants;
  r.include_redundant_environments = g.include_redundant_environments;
  r.count_simulation = g.count_simulation;
}

// An object argument of the class, read under a shared borrow; the caller
// adds the note.
template <class T>
std::optional<T> copy_of_instance(PyObject* value, ClassTypeCell& cell) {
  // The class test has to come first, since the borrow and instance_value below are given the bare
  // object and the type T is simply asserted there.
  auto instance = downcast(value, cell);
  if (!instance) {
    instance.error().raise();
    return std::nullopt;
  }
  SharedBorrow borrow(value, cell.description());
  if (!borrow.ok()) return std::nullopt;
  // The returned copy is complete before the borrow's destructor runs, so the object cannot be
  // released halfway through the copying.
  return instance_value<T>(value);
}

// None stands for the MorganParams defaults.
bool store_morgan_generator(PyObject* value, MorganFingerprintParams& record) {
  // None is a reset, not a request to leave things alone: it overwrites the settings of an earlier
  // assignment.
  if (value == Py_None) {
    set_generator(record, fp::MorganParams{});
    return true;
  }
  // The record is touched only after the copy has succeeded, so a wrong class or a refused borrow
  // leaves the old settings in place.
  auto params = copy_of_instance<fp::MorganParams>(value, morgan_params_cell());
  if (!params) return false;
  set_generator(record, std::move(*params));
  return true;
}

// The record keeps the generator settings as flat fields, not as an object, so each load assembles
// a MorganParams value from them.
Ref load_morgan_generator(const MorganFingerprintParams& record) {
  return morgan_params_object(generator_params_of(record));
}

// The selection alone: the form and, for the pattern form, the graphs.
fp::MorganAtomInvariants selection_of(const fp::MorganAtomInvariants& value) {
  // Starts from a default value and carries over two members, so anything else the source holds is
  // left behind. It is applied on the way in and on the way out, which keeps both directions
  // equally narrow.
  fp::MorganAtomInvariants selection;
  selection.kind = value.kind;
  selection.patterns = value.patterns;
  return selection;
}

// None stands for the connectivity selection.
bool store_invariants(PyObject* value, MorganFingerprintParams& record) {
  if (value == Py_None) {
    // The whole value is replaced, so patterns from an earlier selection do not linger beside the
    // new kind.
    record.invariants = fp::MorganAtomInvariants{};
    return true;
  }
  // A class test is enough here, without the shared borrow of copy_of_instance, because objects of
  // this class never change.
  auto instance = downcast(value, morgan_invariants_cell());
  if (!instance) {
    instance.error().raise();
    return false;
  }
  record.invariants = selection_of(morgan_atom_invariants_value(value));
  return true;
}

Ref load_invariants(const MorganFingerprintParams& record) {
  return morgan_invariants_object(selection_of(record.invariants));
}

// The call fields live in the record's nested call options.
template <std::optional<std::vector<std::uint32_t>> FingerprintCallParams::*Member>
constexpr ParameterField<MorganFingerprintParams> call_list_field(const char* name,
                                                                  const char* doc) {
  // Member is a template argument, so the lambdas capture nothing and can stand where the table
  // also takes plain functions such as store_morgan_generator. Their one job is to step from the
  // whole record into record.call: from_atoms=[0, 3] ends up in record.call.from_atoms.
  return {name, doc,
          [](PyObject* value, MorganFingerprintParams& record) {
            return store_optional_u32_list<FingerprintCallParams, Member>(value, record.call);
          },
          [](const MorganFingerprintParams& record) {
            return load_optional_u32_list<FingerprintCallParams, Member>(record.call);
          }};
}

struct FingerprintParamsSpec {
  using Record = MorganFingerprintParams;
  static const ParameterClass<Record>& declaration() {
    using C = FingerprintCallParams;
    // Static, like the declaration built from it below, so that the reference returned by
    // declaration() and the entries behind it stay valid after the call.
    static const ParameterField<Record> fields[] = {
        {"generator",
         "Fingerprint generator configuration; nested edits update the parent parameter object.",
         &store_morgan_generator, &load_morgan_generator},
        call_list_field<&C::from_atoms>("from_atoms", kFromAtomsDoc),
        call_list_field<&C::ignore_atoms>("ignore_atoms", kIgnoreAtomsDoc),
        call_list_field<&C::custom_atom_invariants>("custom_atom_invariants", kAtomInvariantsDoc),
        call_list_field<&C::custom_bond_invariants>("custom_bond_invariants", kBondInvariantsDoc),
        {"conformer_id", kConformerDoc,
         [](PyObject* value, Record& record) {
           // The same step into record.call as in call_list_field, written out because this field
           // is a plain integer and not an optional list.
           return store_i32<C, &C::conformer_id>(value, record.call);
         },
         [](const Record& record) { return load_i32<C, &C::conformer_id>(record.call); }},
        {"invariants",
         "Morgan atom-invariant selection, such as connectivity or feature invariants.",
         &store_invariants, &load_invariants},
    };
    static const ParameterClass<Record> declaration{
        "MorganFingerprintParams",
        "MorganFingerprintParams(*, generator=None, from_atoms=None, ignore_atoms=None, "
        "custom_atom_invariants=None, custom_bond_invariants=None, conformer_id=..., "
        "invariants=None)\n--\n\nOwned call options; optional empty vectors retain their source "
        "meaning.",
        fields, 0};
    return declaration;
  }
};

using FingerprintParamsBinding = ParameterClassBinding<FingerprintParamsSpec>;

// ---- MorganCallParams ------------------------------------------------------------------

// `new` is the constructor under another name; it always makes the class itself.
PyObject* call_params_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The static method's first parameter is ignored, so the class must be fetched from its cell.
  // This may be the first use of the class, and creating it can fail.
  PyTypeObject* type = morgan_call_params_cell().get_or_create();
  if (type == nullptr) return nullptr;
  // The arguments already have the vectorcall layout and pass through unchanged: nargs counts the
  // positional ones, and keyword values follow them in args. For new(conformer_id=2), nargs is 0,
  // args[0] is 2 and kwnames holds the one name. The constructor does the checking, and its null
  // result on failure is returned as it is.
  return PyObject_Vectorcall(reinterpret_cast<PyObject*>(type), args,
                             static_cast<std::size_t>(nargs), kwnames);
}

PyMethodDef kCallParamsMethods[] = {
    {"new", TARVEX_FASTCALL(call_params_new) | METH_STATIC,
     "new(*, from_atoms=None, ignore_atoms=None, custom_atom_invariants=None, "
     "custom_bond_invariants=None, conformer_id=...)\n--\n\nConfigure per-call Morgan atom "
     "selection and invariants; omitted fields use the defaults shown in the signature."},
    {nullptr, nullptr, 0, nullptr},
};

// Here the record is the call options struct itself, so the stock field helpers apply directly and
// no step into a nested member is needed.
struct CallParamsSpec {
  using Record = FingerprintCallParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        optional_u32_list_field<R, &R::from_atoms>("from_atoms", kFromAtomsDoc),
        optional_u32_list_field<R, &R::ignore_atoms>("ignore_atoms", kIgnoreAtomsDoc),
        optional_u32_list_field<R, &R::custom_atom_invariants>("custom_atom_invariants",
                                                               kAtomInvariantsDoc),
        optional_u32_list_field<R, &R::custom_bond_invariants>("custom_bond_invariants",
                                                               kBondInvariantsDoc),
        i32_field<R, &R::conformer_id>("conformer_id", kConformerDoc),
    };
    // The field names and their order have to agree with the signature text by hand; nothing here
    // derives one from the other. The last argument adds the static `new` to the class.
    static const ParameterClass<Record> declaration{
        "MorganCallParams",
        "MorganCallParams(*, from_atoms=None, ignore_atoms=None, custom_atom_invariants=None, "
        "custom_bond_invariants=None, conformer_id=...)\n--\n\nWritable configuration for "
        "per-call Morgan atom selection and invariants.\n\nSet fields in the constructor or "
        "assign them afterward. Omitted values use the\ndocumented constructor defaults; invalid "
        "assignments leave the previous value unchanged.",
        fields, 0, kCallParamsMethods};
    return declaration;
  }
};

using CallParamsBinding = ParameterClassBinding<CallParamsSpec>;

}  // namespace

ClassTypeCell& morgan_fingerprint_params_cell() { return FingerprintParamsBinding::cell(); }
ClassTypeCell& morgan_call_params_cell() { return CallParamsBinding::cell(); }

}  // namespace tarvex::py
