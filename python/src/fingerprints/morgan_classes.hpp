// The Morgan side of the fingerprint domain: the parameter classes and the
// reusable generator, as the other fingerprint files reach them.
//
//   MorganFingerprintParams, MorganCallParams   per-call settings (morgan_call_params.cpp)
//   MorganInvariants, MorganAtomInvariantsGenerator
//                                               atom-invariant choices (morgan_invariants.cpp)
//   MorganFingerprintGenerator, MorganSettings  the shared generator and its live
//                                               settings view (morgan_generator.cpp)
#pragma once

#include <optional>
#include <string>

#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& morgan_fingerprint_params_cell();
ClassTypeCell& morgan_call_params_cell();
ClassTypeCell& morgan_invariants_cell();
ClassTypeCell& morgan_atom_invariants_cell();
ClassTypeCell& morgan_generator_cell();
ClassTypeCell& morgan_settings_cell();

// A new MorganParams object, and the record of one given as an argument (the
// class test and a shared borrow, failures noted with `argument`).
Ref morgan_params_object(fingerprints::MorganParams value);
std::optional<fingerprints::MorganParams> read_morgan_params_argument(PyObject* object,
                                                                      const char* argument);
std::optional<fingerprints::MorganBondInvariants> read_morgan_bond_invariants_argument(
    PyObject* object, const char* argument);
std::optional<fingerprints::AtomPairAtomInvariantsGenerator> read_atom_pair_invariants_argument(
    PyObject* object, const char* argument);

// MorganInvariants (connectivity or features) and MorganAtomInvariantsGenerator
// (any of the four providers) both hold an atom-invariant choice; neither
// ever changes, so their values are read without a borrow.
Ref morgan_invariants_object(fingerprints::MorganAtomInvariants value);
const fingerprints::MorganAtomInvariants& morgan_atom_invariants_value(PyObject* self);

// The shared state of a MorganFingerprintGenerator object (immutable).
const fingerprints::MorganGenerator& morgan_generator_value(PyObject* self);

// The text of a settings JSON argument: a str (subclasses too); anything
// else is TypeError. Nothing with the error set; the caller adds the note.
std::optional<std::string> settings_json_text(PyObject* value);

// A collector argument: None gives no collector, else a
// FingerprintAdditionalOutput held under an exclusive borrow until the
// object goes. Check ok() after construction (the error noted with the
// argument's name when it failed).
class CollectorArgument {
 public:
  CollectorArgument(PyObject* value, const char* argument);
  [[nodiscard]] bool ok() const noexcept { return ok_; }
  // Null when no collector was given.
  [[nodiscard]] fingerprints::FingerprintAdditionalOutput* get() const noexcept { return sink_; }
  // Gives the collector back before the result is wrapped.
  void release() noexcept { borrow_.reset(); }

 private:
  std::optional<ExclusiveBorrow> borrow_;
  fingerprints::FingerprintAdditionalOutput* sink_ = nullptr;
  bool ok_ = true;
};

}  // namespace tarvex::py
