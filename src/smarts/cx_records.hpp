// What each kind of CX record does to a query graph.
//
// The CX reader (smiles/cx_read.hpp) gives typed records whose atom and bond
// numbers are positions in the CX numbering; the SMARTS parser's lowering
// walk (cx_lowering.hpp) calls these operations one item at a time. Entries
// that point outside the graph are skipped; failed bond look-ups and
// mismatched endpoints are reported (some with a line on standard error
// first, as the messages say). Each operation returns nothing or a
// CxLoweringError and keeps whatever it applied before a failure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::smarts {

// The bond row of CX bond `b`: the row whose "_cxsmilesBondIdx" is b, else
// row b minus the number of rows whose stored index is below b; nothing
// when neither exists.
std::expected<std::optional<std::size_t>, CxLoweringError> find_cx_bond(
    const model::QueryGraph& graph, std::uint64_t cx_bond);

// Replaces atom row `position`; with `keep` the old row's property store,
// template attachment order, residue record and atom map carry over. Stereo
// groups are rebuilt (checking for repeated members).
std::expected<void, CxLoweringError> replace_query_atom(model::QueryGraph& graph,
                                                        std::size_t position,
                                                        model::QueryAtom row, bool keep);

// Coordinate ("C:") and hydrogen ("H:") bonds: the bond's order becomes
// Dative or Hydrogen and it is turned to begin at `atom`.
std::expected<void, CxLoweringError> apply_cx_coordinate_bond(model::QueryGraph& graph,
                                                              std::uint64_t atom,
                                                              std::uint64_t cx_bond,
                                                              std::uint8_t marker);
std::expected<void, CxLoweringError> apply_cx_zero_bond(model::QueryGraph& graph,
                                                        std::uint64_t cx_bond);
std::expected<void, CxLoweringError> apply_cx_wedge(model::QueryGraph& graph,
                                                    const smiles::CxWedge& wedge);
std::expected<void, CxLoweringError> apply_cx_double_bond_stereo(model::QueryGraph& graph,
                                                                 std::uint64_t cx_bond,
                                                                 std::uint8_t marker);

// Enhanced-stereo groups: records of one kind and number extend one group;
// `keys` (kind + 10 * number per group) lives for one lowering run.
std::expected<void, CxLoweringError> apply_cx_enhanced_stereo(
    model::QueryGraph& graph, std::vector<std::uint32_t>& keys,
    const smiles::CxEnhancedStereoRecord& record);

// Link nodes: the check of one row, then "_molLinkNodes" from all rows.
std::expected<void, CxLoweringError> check_cx_link_node(const model::QueryGraph& graph,
                                                        const smiles::CxLinkNode& node);
std::expected<void, CxLoweringError> store_cx_link_nodes(model::QueryGraph& graph,
                                                         std::span<const smiles::CxLinkNode> nodes);

std::expected<void, CxLoweringError> apply_cx_variable_attachment(
    model::QueryGraph& graph, const smiles::CxVariableAttachment& attachment);

// Unsaturation, ring-bond-count and substitution-count entries: `record` is
// one of those three kinds, `item` the entry.
std::expected<void, CxLoweringError> apply_cx_query_constraint(model::QueryGraph& graph,
                                                               const smiles::CxRecord& record,
                                                               std::uint64_t item);

// Data and polymer substance groups; `ordinal` is the CX position shared by
// both kinds.
std::expected<void, CxLoweringError> apply_cx_data_sgroup(model::QueryGraph& graph,
                                                          const smiles::CxDataSGroupRecord& record,
                                                          std::uint32_t ordinal);
std::expected<void, CxLoweringError> apply_cx_polymer_sgroup(
    model::QueryGraph& graph, const smiles::CxPolymerSGroupRecord& record, std::uint32_t ordinal);

// The hierarchy's parent of CX id `id` among `groups`: its position, the
// PARENT value its children get, or nothing when no group carries the id.
struct CxHierarchyParent {
  std::size_t position = 0;
  std::uint32_t parent_value = 0;
};
std::expected<std::optional<CxHierarchyParent>, CxLoweringError> find_cx_hierarchy_parent(
    const std::vector<model::SubstanceGroup>& groups, std::uint64_t id);
// Links the group of CX id `child` to `parent`; whether anything changed.
std::expected<bool, CxLoweringError> link_cx_hierarchy_child(
    std::vector<model::SubstanceGroup>& groups, const CxHierarchyParent& parent,
    std::uint64_t child);

// Query-atom classes named by CX atom labels ("AH_p", "QH_p", "X_p", "M_p",
// ...): the atom's predicate is replaced; "Pol_p" and "Mod_p" become
// dummy labels. Runs once per graph (guarded by "_cxsmilesLabelsProcessed").
std::expected<void, CxLoweringError> apply_cx_special_atom_labels(model::QueryGraph& graph);

// The last step of a lowering: the special labels, then removal of
// "_cxsmilesLabelsProcessed" and "_sgTracker".
std::expected<void, CxLoweringError> finish_cx_query_lowering(model::QueryGraph& graph);

// Any atom that is not one of the non-metals 0, 2, 5-10, 14-18, 33-36, 52-54,
// 85, 86: Not(Or(AtomicNumber ...)).
model::AtomPredicate make_m_h_atom_query();
// F, Cl, Br, I, At or H.
model::AtomPredicate make_x_h_atom_query();

}  // namespace tarvex::smarts
