// Reading reaction SMIRKS, with an optional CX block, into a reaction.
//
// One parse runs these steps in order:
//   1. cut the CX block off at the first "|" (when CX is allowed), trim the
//      rest and require two reaction arrows (a ">" not preceded by "-": the
//      dative bond "->" is no arrow);
//   2. remove blanks and tabs around every arrow and every ".", then cut the
//      text at its first remaining blank (a name, ignored);
//   3. split the reactant and product sections into template texts at "."
//      outside parentheses, a component group "(A.B)" giving one template;
//   4. parse each template as SMARTS (or SMILES converted to a query graph
//      matching on atomic numbers), clean-up deferred;
//   5. give every product atom its stereo inversion flag
//      (template_stereo.hpp);
//   6. parse the agent section as one template and split it into its
//      connected fragments;
//   7. lower the CX block onto each template over its atom window, the
//      atoms counted over reactants, then agents, then products;
//   8. run the deferred clean-up of every template.
// The reaction comes back uninitialized, with `implicit_properties` set.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/query.hpp"
#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::reactions {

using errors::ReactionParseError;

struct ReactionParseParams {
  // Each template is SMILES instead of SMARTS.
  bool use_smiles = false;
  // Passed to the SMILES reader when `use_smiles` is set.
  bool sanitize = false;
  std::map<std::string, std::string> replacements;
  bool allow_cxsmiles = true;
  // Kept for callers; a CX failure always fails the parse.
  bool strict_cxsmiles = true;
  friend bool operator==(const ReactionParseParams&, const ReactionParseParams&) = default;
};

std::expected<Reaction, ReactionParseError> parse_reaction_smirks(std::string_view text,
                                                                  const ReactionParseParams& params,
                                                                  bool use_smiles);

// Byte positions of every ">" at position 0 or not preceded by "-".
std::vector<std::uint64_t> find_reaction_arrows(std::string_view text);

// Removes the blanks and tabs directly after, then directly before, the byte
// at `position`.
void strip_blanks_around(std::string& text, std::uint64_t position);

// The template texts of one section; "(A.B)" is the one text "A.B", and
// empty pieces before the last are kept.
std::expected<std::vector<std::string>, ReactionParseError> split_template_texts(
    std::string_view section);

std::expected<model::QueryGraph, ReactionParseError> parse_reaction_template(
    std::string_view text, const ReactionParseParams& params, bool use_smiles, ReactionRole role,
    std::uint64_t index);

// The CX records of the atom window [first_atom, first_atom + atom_count),
// or the failure ("failure parsing CXSMILES extensions" when the reader
// gave no message).
std::expected<smiles::CxExtensions, smiles::CxParseError> parse_template_cx_window(
    std::string_view cx, std::uint64_t first_atom, std::uint64_t atom_count);

}  // namespace tarvex::reactions
