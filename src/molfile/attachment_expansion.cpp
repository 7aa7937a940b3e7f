// Attachment points ("M  APO", ATTCHPT) expanded into attachment atoms.
#include <algorithm>
#include <utility>

#include "core/hydrogens/attachment_points.hpp"
#include "model/query_validation.hpp"
#include "molfile/query_counts.hpp"
#include "molfile/query_graph.hpp"
#include "molfile/records.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileFinalizeError;
using errors::MolfilePostprocessCause;

// Nests the cause of the failed stage inside AttachmentExpansion, so a caller can still tell a
// topology failure from a query-state one.
template <class Cause>
MolfileFinalizeError expansion_failure(Cause cause) {
  return MolfileFinalizeError::AttachmentExpansion{MolfilePostprocessCause(std::move(cause))};
}

// A missing value and 0 both fail this test. A value that passes makes
// expand_record_attachment_points promote a plain molecule.
bool is_valid_value(const std::optional<std::int32_t>& value) {
  return value && (*value == 1 || *value == 2 || *value == -1);
}

// Invalid values do not fail the record: each becomes a line on stderr and the expanded result is
// still used.
void report_invalid(const core::AttachmentExpansion& expansion) {
  for (const core::InvalidAttachmentValue& invalid : expansion.invalid) {
    write_diagnostic(core::invalid_attachment_message(invalid));
  }
}

// Builds a topology from the query rows, expands both together, then assembles a new query graph
// from the result. The graph is taken by value because its rows and conformers are moved out in
// stages.
std::expected<SdfGraph, MolfileFinalizeError> expand_query_graph(model::QueryGraph graph) {
  auto atoms = materialize_query_atoms(graph.atoms);
  if (!atoms) return std::unexpected(std::move(atoms.error()));
  auto topology = model::topology_from_rows(std::move(*atoms), query_bond_rows_to_bonds(graph.bonds),
                                            graph.substance_groups, graph.stereo_groups);
  if (!topology) {
    return std::unexpected(expansion_failure(MolfilePostprocessCause::Topology{std::move(topology.error())}));
  }
  // Read at this point because the topology is moved into the expansion below.
  auto values = read_attach_point_values(topology->atoms);
  if (!values) return std::unexpected(std::move(values.error()));
  // Has to run before the rows are moved out of the graph just below.
  if (auto checked = model::validate_query_atom_rows(graph.atoms, graph.bonds, *topology); !checked) {
    return std::unexpected(
        expansion_failure(MolfilePostprocessCause::QueryState{std::move(checked.error())}));
  }
  const model::QueryState rows{std::move(graph.atoms), std::move(graph.bonds)};
  auto expanded =
      core::expand_attachment_points(std::move(*topology), std::move(graph.conformers), &rows, *values);
  if (!expanded) {
    return std::unexpected(
        expansion_failure(MolfilePostprocessCause::AttachmentExpansion{std::move(expanded.error())}));
  }
  report_invalid(*expanded);
  // Rows went in, so rows are expected back; this test keeps the dereferences below from acting on
  // an empty result.
  if (!expanded->query) {
    return std::unexpected(
        MolfileFinalizeError::Representation{"attachment query rows missing after expansion"});
  }
  std::optional<std::vector<std::uint8_t>> order;
  // Takes the order out and leaves the coordinates without one. The coordinates are moved into the
  // assembly, and the order is set on the finished graph afterwards.
  order.swap(expanded->coordinates.source_conformer_order);
  auto rebuilt = assemble_query_graph(std::move(expanded->query->atoms),
                                      std::move(expanded->query->bonds), graph.props, {},
                                      std::move(expanded->topology.stereo_groups),
                                      std::move(expanded->coordinates));
  if (!rebuilt) {
    return std::unexpected(expansion_failure(MolfilePostprocessCause::QueryGraph{std::move(rebuilt.error())}));
  }
  if (auto set = set_query_conformer_order(*rebuilt, std::move(order)); !set) {
    return std::unexpected(expansion_failure(MolfilePostprocessCause::QueryGraph{std::move(set.error())}));
  }
  if (auto set = model::set_substance_groups(*rebuilt, std::move(expanded->topology.substance_groups));
      !set) {
    return std::unexpected(expansion_failure(MolfilePostprocessCause::QueryGraph{std::move(set.error())}));
  }
  return SdfGraph(std::move(*rebuilt));
}

}  // namespace

// A query graph is expanded directly and keeps its own properties; `properties` is used only when
// a plain molecule is promoted.
std::expected<SdfGraph, MolfileFinalizeError> expand_record_attachment_points(
    SdfGraph graph, const model::MoleculeProperties& properties) {
  if (auto* query = std::get_if<model::QueryGraph>(&graph)) {
    return expand_query_graph(std::move(*query));
  }
  MolGraph molecule = std::move(std::get<MolGraph>(graph));
  auto values = read_attach_point_values(molecule.topology.atoms);
  if (!values) return std::unexpected(std::move(values.error()));
  // One valid value anywhere is enough to turn the whole molecule into a query graph. Without one
  // the molecule stays plain, and the expansion below runs without query rows.
  if (std::any_of(values->begin(), values->end(), is_valid_value)) {
    auto promoted = promote_to_query_graph(std::move(molecule.topology),
                                           std::move(molecule.coordinates), properties);
    if (!promoted) return std::unexpected(std::move(promoted.error()));
    return expand_query_graph(std::move(*promoted));
  }
  auto expanded = core::expand_attachment_points(std::move(molecule.topology),
                                                 std::move(molecule.coordinates), nullptr, *values);
  if (!expanded) {
    return std::unexpected(
        expansion_failure(MolfilePostprocessCause::AttachmentExpansion{std::move(expanded.error())}));
  }
  report_invalid(*expanded);
  return SdfGraph(MolGraph{std::move(expanded->topology), std::move(expanded->coordinates)});
}

}  // namespace tarvex::molfile
