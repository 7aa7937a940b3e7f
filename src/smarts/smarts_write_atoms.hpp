// The SMARTS text of one query atom and one query bond.
//
// Leaves map to primitives by a fixed table; And and Or map to "&", "," and
// ";" with the precedence rule (an And over an Or is written with ";", an Or
// over such an And cannot be written); Not is pushed down to the leaves by
// De Morgan. Atoms are bracketed unless their text is one of the organic
// shortcuts. Rows lowered from a concrete molecule are written in the
// concrete form "[" isotope symbol chirality charge map "]".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::smarts {

struct SmartsWriteParams {
  // "Whether atom-map numbers are included in SMARTS output."
  bool include_atom_maps = true;
  // "Whether isotope and stereochemical information is included in the
  // output notation."
  bool isomeric_smiles = true;
  // "Whether dative bonds are included in the requested graph
  // operation/output."
  bool include_dative_bonds = true;
  // "Atom index at which output traversal starts, or None for the default
  // traversal."
  std::optional<std::uint64_t> rooted_at_atom;
  friend bool operator==(const SmartsWriteParams&, const SmartsWriteParams&) = default;
};

// The atom's text. `chirality_written` is shared with the caller and set
// once a chirality mark was written for the atom; `write_chirality` allows
// marks at all.
std::expected<std::string, SmartsWriteError> write_atom_query_smarts(const model::QueryAtom& atom,
                                                                     const SmartsWriteParams& params,
                                                                     bool& chirality_written,
                                                                     bool write_chirality);

// The bond's text; `atom_to_left` is the atom written before the bond.
std::expected<std::string, SmartsWriteError> write_bond_query_smarts(const model::QueryBond& bond,
                                                                     const SmartsWriteParams& params,
                                                                     std::uint64_t atom_to_left);

// Text flags of composite texts: which operators they already hold.
inline constexpr std::uint32_t kHasAnd = 1;
inline constexpr std::uint32_t kHasSemi = 2;
inline constexpr std::uint32_t kHasOr = 4;
inline constexpr std::uint32_t kHasRecursion = 8;

// Joins two texts with the operator `name` names ("AtomAnd", "AtomOr",
// "BondAnd", "BondOr"), updating `flags`.
std::expected<std::string, SmartsWriteError> combine_query_texts(const std::string& left,
                                                                 std::uint32_t left_flags,
                                                                 const std::string& right,
                                                                 std::uint32_t right_flags,
                                                                 std::string_view name,
                                                                 std::uint32_t& flags);

}  // namespace tarvex::smarts
