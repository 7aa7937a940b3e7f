// The fingerprint domain of the Python module: the values fingerprint
// computations hand out.
//
//   Fingerprint, SparseBitFingerprint     bit values (bit_fingerprints.cpp)
//   SparseCountFingerprint, SparseCountFingerprint32
//                                         count values (sparse_count_fingerprints.cpp)
//   FingerprintBatch                      ordered results of many molecules
//                                         (fingerprint_batch.cpp)
//   FingerprintAdditionalOutput, LayeredFingerprintResult,
//   TopologicalFingerprintResult, TopologicalFingerprintOutput
//                                         per-call metadata (output_classes.cpp)
//   MorganParams                          Morgan generator arguments (morgan_params.cpp)
//   MorganBondInvariantsGenerator, AtomPairAtomInvariantsGenerator
//                                         invariant-provider flags (invariant_generators.cpp)
//   the Morgan methods of Molecule        (morgan_methods.cpp)
//   the molecular hash methods of Molecule (molecule_hash_methods.cpp)
//   the Morgan parameter classes and generator (morgan_classes.hpp), the
//   generator bulk methods (bulk_methods.hpp)
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

// Docstrings of the per-call fields that several parameter classes share.
inline constexpr const char* kFromAtomsDoc =
    "Atom indices used as fingerprint starting centers; an omitted list uses all eligible atoms.";
inline constexpr const char* kIgnoreAtomsDoc =
    "Atom indices excluded from fingerprint feature enumeration.";
inline constexpr const char* kAtomInvariantsDoc =
    "Caller-supplied atom invariants in atom-index order.";
inline constexpr const char* kBondInvariantsDoc =
    "Caller-supplied bond invariants in bond-index order.";
inline constexpr const char* kConformerDoc =
    "Stored 3D conformer identifier used by this operation; not its position in the conformer "
    "list.";

ClassTypeCell& fingerprint_cell();
ClassTypeCell& sparse_bit_fingerprint_cell();
ClassTypeCell& sparse_count_fingerprint_cell();
ClassTypeCell& sparse_count_fingerprint32_cell();
ClassTypeCell& fingerprint_batch_cell();
ClassTypeCell& fingerprint_additional_output_cell();
ClassTypeCell& layered_fingerprint_result_cell();
ClassTypeCell& topological_fingerprint_result_cell();
ClassTypeCell& topological_fingerprint_output_cell();
ClassTypeCell& morgan_params_cell();
ClassTypeCell& morgan_bond_invariants_cell();
ClassTypeCell& atom_pair_atom_invariants_cell();

// The metadata of a TopologicalFingerprintOutput: each item absent unless
// produced.
struct TopologicalFingerprintOutputValue {
  std::optional<std::map<std::uint32_t, std::vector<std::vector<std::int32_t>>>> bit_info;
  std::optional<std::vector<std::vector<std::uint32_t>>> atom_bits;
};

// New objects around engine values (null with the error set).
Ref fingerprint_object(fingerprints::Fingerprint value);
Ref sparse_bit_fingerprint_object(fingerprints::SparseBitFingerprint value);
Ref sparse_count_fingerprint_object(fingerprints::SparseCountFingerprint value);
Ref sparse_count_fingerprint32_object(fingerprints::SparseCountFingerprint32 value);

// A new FingerprintBatch over Fingerprint objects (null Refs for failed
// slots); its width is that of the first present entry, else 0.
Ref fingerprint_batch_object(std::vector<Ref> entries);

Ref layered_fingerprint_result_object(fingerprints::LayeredFingerprintResult value);
Ref topological_fingerprint_result_object(fingerprints::TopologicalFingerprintResult value);
Ref topological_fingerprint_output_object(TopologicalFingerprintOutputValue value);

// The sinks of a FingerprintAdditionalOutput object (the caller holds its
// exclusive borrow while the engine writes).
fingerprints::FingerprintAdditionalOutput& additional_output_value(PyObject* self);

// The value of a Fingerprint object (immutable: no borrow needed).
const fingerprints::Fingerprint& fingerprint_value(PyObject* self);

}  // namespace tarvex::py
