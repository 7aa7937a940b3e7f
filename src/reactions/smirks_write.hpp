// Writing a reaction as SMIRKS, optionally with one CX block.
//
// Each section (reactants, agents, products) is its templates' SMARTS, atom
// maps always included, joined by "."; a template of several fragments is
// written in parentheses, so that reading it back keeps it one template.
// With `canonical` the texts of each section are sorted byte-wise. The text
// is reactants ">" agents ">" products; CX-SMIRKS appends, after one blank,
// the CX block of all templates taken together in the order reactants,
// agents, products (numbered in stored template order, also when sorted).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"
#include "smarts/cx_smarts_write.hpp"

namespace tarvex::reactions {

using errors::ReactionWriteError;

struct ReactionWriteParams {
  bool canonical = false;
  bool isomeric_smiles = true;
  bool include_dative_bonds = true;
  std::optional<std::uint64_t> rooted_at_atom;
  std::uint32_t cx_fields = smarts::kCxAllFields;
};

std::expected<std::string, ReactionWriteError> write_reaction_smirks(
    const Reaction& reaction, const ReactionWriteParams& params, bool include_cx,
    std::uint32_t cx_fields);

// `to_smirks` and `to_cx_smirks` with the default parameters.
std::expected<std::string, ReactionWriteError> reaction_to_smirks(const Reaction& reaction);
std::expected<std::string, ReactionWriteError> reaction_to_cx_smirks(const Reaction& reaction);

}  // namespace tarvex::reactions
