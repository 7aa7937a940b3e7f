// Shared helpers of the table-driven error tests: each row holds an error
// value, its expected kind and its expected message; a few lower-layer
// errors serve as the wrapped values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::errors::testing {

template <class E>
struct Case {
  E error;
  std::string_view kind;
  std::string message;
};

template <class E>
void expect_cases(std::string_view type_name, const std::vector<Case<E>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind));
    EXPECT_EQ(c.error.type_name(), type_name);
    EXPECT_EQ(c.error.variant_name(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

inline model::AtomId atom(std::uint64_t index) { return model::AtomId{index}; }
inline model::BondId bond(std::uint64_t index) { return model::BondId{index}; }

// "bond 2 is a self-loop on atom 1"; no source.
inline model::TopologyError self_loop() {
  return model::TopologyError::SelfLoopBond{bond(2), atom(1)};
}
inline constexpr std::string_view self_loop_text = "bond 2 is a self-loop on atom 1";

// "atom 5 is out of range for 3 atoms"; no source.
inline model::AtomValenceError valence_out_of_range() {
  return model::AtomValenceError::AtomOutOfRange{atom(5), 3};
}
inline constexpr std::string_view valence_text = "atom 5 is out of range for 3 atoms";
inline const std::string valence(valence_text);

// "Duplicate atom in StereoGroup".
inline model::StereoGroupMemberError duplicate_atom() {
  return model::StereoGroupMemberError::DuplicateAtom{};
}

// "query atom state has 2 rows, expected 3".
inline model::QueryStateError query_rows() { return model::QueryStateError::AtomCount{2, 3}; }

// "3D conformer id 4 does not exist".
inline model::CoordinateBlockError missing_conformer() {
  return model::CoordinateBlockError::Missing3DConformer{4};
}

// "atom property key cannot be empty".
inline model::AtomPropertyError empty_atom_key() { return model::AtomPropertyError::EmptyKey{}; }

// The three kinds that error types wrapping a failed property operation
// share, with the texts they print.
template <class E>
std::vector<Case<E>> property_operation_cases() {
  return {
      {typename E::MoleculeProperty{model::PropertyStoreError::EmptyKey{}}, "MoleculeProperty",
       "molecule property operation failed: " +
           model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
      {typename E::BondProperty{model::BondPropertyError::EmptyPropertyKey{}}, "BondProperty",
       "bond property operation failed: bond property key cannot be empty"},
      {typename E::AtomProperty{empty_atom_key()}, "AtomProperty",
       "atom property operation failed: atom property key cannot be empty"},
  };
}

// The type names along an error's source chain, starting below it.
inline std::vector<std::string> source_chain(const Error& error) {
  std::vector<std::string> names;
  for (const Error* e = error.source(); e != nullptr; e = e->source())
    names.emplace_back(e->type_name());
  return names;
}

}  // namespace tarvex::errors::testing
