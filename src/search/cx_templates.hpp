// Lowering one CX block onto the templates of a reaction.
//
// A reaction's SMIRKS parses each reactant, agent and product template as a
// query graph of its own, but carries one CX block whose atom and bond
// numbers run over all templates in text order. For each template the
// records are moved into its window (its first atom b and first bond c in
// the reaction-wide numbering, and its atom and bond counts): entries
// outside the window are dropped, the others renumbered; link nodes without
// outer atoms get them from the template's own neighbour rows. The copies
// are then lowered record by record (`lower_cx_records`) with the steps the
// SMARTS reader uses item by item (smarts/cx_records.hpp), and the lowering
// is finished (special query-atom labels, bookkeeping removed).
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::search {

using smarts::CxLoweringError;

// Lowers the records in order onto the graph and finishes the lowering. Data
// and polymer substance groups are numbered in record order from 0.
std::expected<void, CxLoweringError> lower_cx_records(model::QueryGraph& graph,
                                                      std::span<const smiles::CxRecord> records);

// The records moved into the template window [b, b + atoms) x [c, c + bonds),
// then lowered.
std::expected<void, CxLoweringError> lower_cx_onto_reaction_template(
    model::QueryGraph& graph, std::span<const smiles::CxRecord> records,
    std::uint64_t first_atom, std::uint64_t first_bond);

// The window of one template.
struct TemplateWindow {
  std::uint64_t first_atom = 0;
  std::uint64_t first_bond = 0;
  std::uint64_t atoms = 0;
  std::uint64_t bonds = 0;
};

// Moves one variable-attachment entry into the window: whether its centre
// lies in it (then the centre and the endpoints in the window are
// renumbered); the entry is unchanged otherwise.
bool rebase_cx_attachment_record(const TemplateWindow& window,
                                 smiles::CxVariableAttachment& entry);

// The last step of every lowering run.
std::expected<void, CxLoweringError> finish_cx_lowering(model::QueryGraph& graph);

}  // namespace tarvex::search
