// The invariant-provider settings of the reusable generators:
// MorganBondInvariantsGenerator (the bond-invariant flags) and
// AtomPairAtomInvariantsGenerator (the atom-pair atom-code flags).
#include <string>
#include <string_view>

#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

using fingerprints::AtomPairAtomInvariantsGenerator;
using fingerprints::MorganBondInvariants;

// ---- MorganBondInvariantsGenerator ----

// `new` is the constructor under another name; it always makes the class
// itself.
PyObject* bond_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Fetched on each call, and a null here comes with no instance to build, so it is passed
  // straight back to Python.
  PyTypeObject* type = morgan_bond_invariants_cell().get_or_create();
  if (type == nullptr) return nullptr;
  // Positional and keyword arguments go through untouched: keyword values follow the positional
  // ones in `args` and `kwnames` names them. The constructor therefore does all checking, and
  // `new` cannot drift from it.
  return PyObject_Vectorcall(reinterpret_cast<PyObject*>(type), args,
                             static_cast<std::size_t>(nargs), kwnames);
}

// METH_STATIC means no instance or class is passed, which is why bond_new ignores its first
// parameter.
PyMethodDef kBondMethods[] = {
    {"new", TARVEX_FASTCALL(bond_new) | METH_STATIC,
     "new(*, use_bond_types=True, include_chirality=False)\n--\n\nConstruct a "
     "MorganBondInvariantsGenerator value from the supplied inputs."},
    {nullptr, nullptr, 0, nullptr},
};

// Supplies the record type and declaration from which ParameterClassBinding provides the cell and
// the argument reader used at the end.
struct BondSpec {
  using Record = MorganBondInvariants;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The Python name and the C++ member differ for the second flag: `include_chirality` reads and
    // writes use_chirality. The array is static because the declaration after it refers to it for
    // the life of the program.
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::use_bond_types>("use_bond_types",
                                          "Whether bond types contribute to fingerprint invariants."),
        flag_field<R, &R::use_chirality>(
            "include_chirality",
            "Whether stereochemical information contributes to fingerprint features."),
    };
    static const ParameterClass<Record> declaration{
        "MorganBondInvariantsGenerator",
        "MorganBondInvariantsGenerator(*, use_bond_types=True, include_chirality=False)\n--\n\n"
        "Immutable explicit bond-provider flags, captured independently of live settings.",
        fields, 0, kBondMethods};
    return declaration;
  }
};

using BondBinding = ParameterClassBinding<BondSpec>;

// ---- AtomPairAtomInvariantsGenerator ----

std::string atom_pair_info(const AtomPairAtomInvariantsGenerator& g) {
  // Shows the torsion flag alone, as 1 or 0, so two generators that differ only in
  // include_chirality give the same text.
  return std::string("AtomPairInvariantGenerator topologicalTorsionCorrection=") +
         (g.topological_torsion_correction ? "1" : "0");
}

// Breaks a circle: the methods below need the cell, the cell comes from the binding, and the
// binding's declaration needs the table of those methods.
ClassTypeCell& atom_pair_cell_ref();

// Shared path of the text methods: takes a shared borrow, lets `read` build a string from the
// record and converts it to a Python str. The borrow lasts until the conversion is done.
template <class Read>
PyObject* read_atom_pair(PyObject* self, Read read) {
  SharedBorrow borrow(self, atom_pair_cell_ref().description());
  if (!borrow.ok()) return nullptr;
  // The string returned by `read` is a temporary that lives to the end of this full expression, so
  // the view over it stays valid during the conversion.
  return to_python(std::string_view(read(parameter_record<AtomPairAtomInvariantsGenerator>(self))))
      .release();
}

PyObject* atom_pair_info_string(PyObject* self, PyObject*) {
  return read_atom_pair(self, [](const AtomPairAtomInvariantsGenerator& g) {
    return atom_pair_info(g);
  });
}

PyObject* atom_pair_to_json(PyObject* self, PyObject*) {
  return read_atom_pair(self, [](const AtomPairAtomInvariantsGenerator& g) {
    // Both flags are written as quoted strings, not JSON booleans: with the defaults the text
    // holds "includeChirality":"false". Only fixed words are inserted, so no escaping is needed.
    return std::string(R"({"type":"AtomPairAtomInvGenerator","includeChirality":")") +
           (g.include_chirality ? "true" : "false") + R"(","topologicalTorsionCorrection":")" +
           (g.topological_torsion_correction ? "true" : "false") + R"("})";
  });
}

PyMethodDef kAtomPairMethods[] = {
    {"info_string", TARVEX_NOARGS(atom_pair_info_string),
     "info_string($self)\n--\n\nReturn a readable description of the generator settings."},
    {"to_json", TARVEX_NOARGS(atom_pair_to_json),
     "to_json($self)\n--\n\nReturn a JSON string containing this configuration."},
    {nullptr, nullptr, 0, nullptr},
};

// Same role as BondSpec, for the record with the two atom-pair flags.
struct AtomPairSpec {
  using Record = AtomPairAtomInvariantsGenerator;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::include_chirality>(
            "include_chirality", "Whether atom codes carry the atom's CIP label in two extra bits."),
        flag_field<R, &R::topological_torsion_correction>(
            "topological_torsion_correction",
            "Whether atom-pair atom codes include the topological-torsion branch correction."),
    };
    // Passes atom_pair_info as well, the same function that info_string uses, so a change to its
    // text shows in both places.
    static const ParameterClass<Record> declaration{
        "AtomPairAtomInvariantsGenerator",
        "AtomPairAtomInvariantsGenerator(*, include_chirality=False, "
        "topological_torsion_correction=False)\n--\n\nAtom-pair atom-code generator with "
        "chirality and torsion-correction configuration.",
        fields,
        0,
        kAtomPairMethods,
        0,
        &atom_pair_info};
    return declaration;
  }
};

using AtomPairBinding = ParameterClassBinding<AtomPairSpec>;

// Can only be defined here, once AtomPairBinding is complete.
ClassTypeCell& atom_pair_cell_ref() { return AtomPairBinding::cell(); }

}  // namespace

ClassTypeCell& morgan_bond_invariants_cell() { return BondBinding::cell(); }

ClassTypeCell& atom_pair_atom_invariants_cell() { return atom_pair_cell_ref(); }

// Lets other source files read this class from a Python argument without seeing the binding, which
// is private to this one; `argument` is the parameter name passed along with the object.
std::optional<MorganBondInvariants> read_morgan_bond_invariants_argument(PyObject* object,
                                                                        const char* argument) {
  return BondBinding::read_argument(object, argument);
}

std::optional<AtomPairAtomInvariantsGenerator> read_atom_pair_invariants_argument(
    PyObject* object, const char* argument) {
  return AtomPairBinding::read_argument(object, argument);
}

}  // namespace tarvex::py
