// The post-processing driver of read molblocks.
#include <utility>

#include "core/elements/valence.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_string.hpp"
#include "model/query_validation.hpp"
#include "molfile/atom_queries.hpp"
#include "molfile/query_counts.hpp"
#include "molfile/query_graph.hpp"
#include "molfile/records.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileFinalizeError;
using errors::MolfilePostprocessCause;


// A plain topology of a query graph's rows (predicates dropped).
std::expected<model::TopologyBlock, MolfileFinalizeError> detach_topology(
    const model::QueryGraph& graph) {
  // The graph is taken as const and stays intact, which `query_path` relies on: it detaches once
  // to get a working copy and again after merging the changes back. A failure here already has the
  // right error type and is passed on unwrapped.
  auto atoms = materialize_query_atoms(graph.atoms);
  if (!atoms) return std::unexpected(std::move(atoms.error()));
  auto topology = model::topology_from_rows(std::move(*atoms), query_bond_rows_to_bonds(graph.bonds),
                                            graph.substance_groups, graph.stereo_groups);
  if (!topology) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::Topology{std::move(topology.error())}));
  }
  // The inner result has a different error type, so the value is moved out and wrapped again
  // instead of returning the result itself.
  return std::move(*topology);
}

// Writes the valences into the given topology. `postprocess_mol_block` calls it before either path
// runs, so the values describe the atoms as they stand before query counts and data fields are
// applied.
std::expected<void, MolfileFinalizeError> store_explicit_valences(model::TopologyBlock& topology) {
  if (auto stored = core::store_source_explicit_valences(topology); !stored) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::Valence{std::move(stored.error())}));
  }
  return {};
}

// Whether the molecule carries query features that a concrete molecule
// cannot hold: a substitution count or a SMARTSQ data group.
std::expected<bool, MolfileFinalizeError> needs_query_promotion(
    const model::TopologyBlock& topology) {
  // Stops at the first feature found. With counts 0, 0 and 2 the third atom answers true, and
  // neither later atoms nor the substance groups are read, so a malformed value among them is not
  // reported from here.
  for (const model::Atom& atom : topology.atoms) {
    const model::PropertyValue* value = atom.body.props.get("molSubstCount");
    if (value == nullptr) continue;
    auto read = core::property_value_as_i32(*value);
    if (!read) {
      const errors::PropertyI32ReadError& error = read.error();
      // The two expected failures are turned into errors that name the atom and property, since
      // the read error does not know them. Any other failure is boxed as it is.
      if (const auto* overflow = error.get_if<errors::PropertyI32ReadError::UnsignedOverflow>()) {
        return std::unexpected(MolfileFinalizeError::UnsignedPropertyOverflow{
            atom.id.value, "molSubstCount", overflow->value});
      }
      if (const auto* kind = error.get_if<errors::PropertyI32ReadError::InvalidKind>()) {
        return std::unexpected(
            MolfileFinalizeError::InvalidPropertyKind{atom.id.value, "molSubstCount", kind->kind});
      }
      return std::unexpected(postprocess_failure(MolfilePostprocessCause::PropertyInt{std::move(read.error())}));
    }
    // An explicit zero counts as no feature and leaves the molecule concrete; a negative count
    // does promote it.
    if (*read != 0) return true;
  }
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    auto data = is_data_sgroup(group);
    if (!data) return std::unexpected(std::move(data.error()));
    if (!*data) continue;
    // The typed query type is used only when the "QUERYTYPE" property is missing. A property of
    // "X" beside a typed "SQ" therefore does not promote. The view points into the group, which
    // outlives the call below.
    std::optional<std::string_view> fallback;
    if (group.data && !group.data->query_type.empty()) fallback = group.data->query_type;
    auto type = sgroup_text_property(group.props, "QUERYTYPE", fallback);
    if (!type) return std::unexpected(std::move(type.error()));
    // `type` has two layers: the outer one is failure, already handled, and the inner one is
    // absence, tested first here because `**type` needs a value. The comparison is exact and
    // case-sensitive.
    if (*type && (**type == "SQ" || **type == "SMARTSQ")) return true;
  }
  return false;
}

// Finishes the record's molecule where it lies.
std::expected<void, MolfileFinalizeError> molecule_path(ParsedSdfRecord& record,
                                                        MolGraph& molecule,
                                                        const MolfileFinalizeOptions& options) {
  // `molecule` refers into `record.graph`, so nothing in this function may assign a new graph to
  // the record. The null pointer says that there are no query rows to update along with the
  // topology.
  if (auto counted = apply_atom_query_counts(molecule.topology, nullptr); !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  if (auto applied = apply_data_group_fields(molecule.topology, nullptr); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  // The stores are the reader's: the steps above and the stereo from
  // coordinates store only named properties, never a computed-property list.
  FinishedRows finished;
  if (auto done = finish_read_molecule(molecule.topology, molecule.coordinates, record.properties,
                                       record.stereo_hint, options, std::nullopt, true, finished);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  record.ring_state = std::move(finished.ring_state);
  return {};
}

// Splits the graph into plain rows, edits those, merges them back, finalizes the plain molecule
// beside its query state, and joins the two into a new graph. The graph is taken by value because
// its rows are moved out along the way.
std::expected<void, MolfileFinalizeError> query_path(ParsedSdfRecord& record,
                                                     model::QueryGraph graph,
                                                     const MolfileFinalizeOptions& options) {
  auto working = detach_topology(graph);
  if (!working) return std::unexpected(std::move(working.error()));
  if (auto counted = apply_atom_query_counts(*working, &graph.atoms); !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  if (auto applied = apply_data_group_fields(*working, &graph.bonds); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  // Graph rows and working rows are paired by index, so the steps above must not reorder atoms.
  // The smaller size keeps the loop inside both lists.
  const std::size_t atom_rows = std::min(graph.atoms.size(), working->atoms.size());
  for (std::size_t i = 0; i < atom_rows; ++i) {
    model::QueryAtom& row = graph.atoms[i];
    model::Atom& atom = working->atoms[i];
    row.body = std::move(atom.body);
    row.atomic_number = atom.atomic_number;
    row.non_element = false;
    // A predicate derived from the atom's own values is rebuilt, because those values may just
    // have changed: one made for charge 0 would no longer describe a row whose charge is now 1.
    // Predicates of another origin are kept.
    if (row.predicate_origin == model::PredicateOrigin::CarrierDerived) {
      row.predicate = plain_atom_predicate(row.atomic_number, row.body.isotope,
                                           row.body.formal_charge, row.body.radical_electrons);
    }
  }
  const std::size_t bond_rows = std::min(graph.bonds.size(), working->bonds.size());
  // Replaces just the plain bond inside the row; the rest of the query bond stays as it was.
  for (std::size_t i = 0; i < bond_rows; ++i) graph.bonds[i].bond = std::move(working->bonds[i]);
  // The edited groups must be in the graph before the next step, since `apply_smartsq_groups`
  // receives nothing but the graph.
  if (auto set = model::set_substance_groups(graph, std::move(working->substance_groups)); !set) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryGraph{std::move(set.error())}));
  }
  if (auto applied = apply_smartsq_groups(graph); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  // The first working copy has been emptied by the moves above, and the SMARTSQ step may have
  // changed the graph, so a fresh topology is needed for validation and finalization.
  auto detached = detach_topology(graph);
  if (!detached) return std::unexpected(std::move(detached.error()));
  if (auto checked = model::validate_query_atom_rows(graph.atoms, graph.bonds, *detached); !checked) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryState{std::move(checked.error())}));
  }
  // Empties the graph's rows, so it has to follow the detaching and the check. Of the old graph,
  // just `props` is still used after the conformers are moved below.
  model::QueryState state{std::move(graph.atoms), std::move(graph.bonds)};
  auto finished = finalize_read_molecule(std::move(*detached), std::move(graph.conformers),
                                         std::move(record.properties), record.stereo_hint, options,
                                         std::move(state));
  if (!finished) return std::unexpected(std::move(finished.error()));
  // The query state is dereferenced below, so its absence has to become an error first.
  if (!finished->query) {
    return std::unexpected(
        MolfileFinalizeError::Representation{"query state missing after mol-post finalization"});
  }
  // A reference into `finished`, whose members are moved out one at a time below. Atoms, bonds,
  // stereo groups and substance groups are each taken once; a second use would find moved-from
  // data.
  model::TopologyBlock& topology = finished->topology;
  std::vector<model::QueryAtom> atoms =
      restore_query_atom_rows(std::move(finished->query->atoms), std::move(topology.atoms));
  std::vector<model::QueryBond> bonds =
      restore_query_bond_rows(std::move(finished->query->bonds), std::move(topology.bonds));
  std::optional<std::vector<std::uint8_t>> order;
  // Takes the order out before the coordinates are moved into the new graph, leaving an empty
  // optional in them. It is set on the finished graph afterwards, through a call that can refuse
  // it.
  order.swap(finished->coordinates.source_conformer_order);
  auto rebuilt = assemble_query_graph(std::move(atoms), std::move(bonds), graph.props, {},
                                      std::move(topology.stereo_groups),
                                      std::move(finished->coordinates));
  if (!rebuilt) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryGraph{std::move(rebuilt.error())}));
  }
  if (auto set = set_query_conformer_order(*rebuilt, std::move(order)); !set) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryGraph{std::move(set.error())}));
  }
  if (auto set = model::set_substance_groups(*rebuilt, std::move(topology.substance_groups)); !set) {
    return std::unexpected(postprocess_failure(MolfilePostprocessCause::QueryGraph{std::move(set.error())}));
  }
  record.properties = std::move(finished->properties);
  // The mark is looked up in the finished properties, so they must already be stored in the
  // record. It is removed once seen, and does not stay behind as a molecule property. The counts
  // are resolved on the rebuilt graph, before that graph is moved into the record.
  if (record.properties.props.contains("_NeedsQueryScan")) {
    if (auto removed = model::remove_computed_property(record.properties.props, "_NeedsQueryScan");
        !removed) {
      return std::unexpected(
          postprocess_failure(MolfilePostprocessCause::MoleculeProperty{std::move(removed.error())}));
    }
    resolve_as_drawn_counts(*rebuilt);
  }
  // For a promoted molecule this switches the variant from `MolGraph` to `QueryGraph`. On an
  // earlier failure the record keeps a graph whose contents were moved out, so it must not be used
  // after an error.
  record.graph = std::move(*rebuilt);
  record.ring_state = std::move(finished->ring_state);
  return {};
}

}  // namespace

// A "TYPE" property decides alone when present: "SUP" gives false even if the typed kind is Data.
// The kind is consulted only without that property.
std::expected<bool, MolfileFinalizeError> is_data_sgroup(const model::SubstanceGroup& group) {
  if (const model::PropertyValue* type = group.props.get("TYPE")) {
    return core::format_property_value(*type) == "DAT";
  }
  return group.kind.code == model::SubstanceGroupKindCode::Data;
}

// Tries the property, then the fallback, then returns an empty optional, which is not a failure. A
// value of another kind is formatted as text instead of being rejected. The result owns its
// string, so it does not depend on the store or the fallback.
std::expected<std::optional<std::string>, MolfileFinalizeError> sgroup_text_property(
    const model::PropertyStore& store, std::string_view key,
    std::optional<std::string_view> fallback) {
  if (const model::PropertyValue* value = store.get(key)) {
    return std::optional<std::string>(core::format_property_value(*value));
  }
  if (fallback) return std::optional<std::string>(std::string(*fallback));
  return std::optional<std::string>();
}

std::expected<std::vector<std::string>, MolfileFinalizeError> sgroup_data_texts(
    const model::SubstanceGroup& group) {
  std::vector<std::string> texts;
  // The first source present wins, even when it is empty: the property, then the typed data, then
  // the raw data fields. An empty "DATAFIELDS" list thus returns no texts and does not fall
  // through.
  if (const model::PropertyValue* fields = group.props.get("DATAFIELDS")) {
    const auto* list = fields->if_string_vector();
    if (list == nullptr) {
      return std::unexpected(MolfileFinalizeError::SGroupPropertyKind{group.id.value, "DATAFIELDS",
                                                                      fields->kind()});
    }
    for (const model::PropertyText& text : *list) texts.push_back(text.str());
    return texts;
  }
  if (group.data) return group.data->values;
  for (const model::PropertyText& text : group.data_fields) texts.push_back(text.str());
  return texts;
}

std::expected<void, MolfileFinalizeError> postprocess_mol_block(
    ParsedSdfRecord& record, const MolfileFinalizeOptions& options) {
  // Expansion goes first because it may replace the graph, and the choice of path below depends on
  // what the record then holds. It also has to precede `get_if`, whose pointer refers into the
  // record.
  if (options.expand_attachment_points) {
    auto expanded = expand_record_attachment_points(std::move(record.graph), record.properties);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    record.graph = std::move(*expanded);
  }
  if (auto* molecule = std::get_if<MolGraph>(&record.graph)) {
    if (auto stored = store_explicit_valences(molecule->topology); !stored) {
      return std::unexpected(std::move(stored.error()));
    }
    auto promote = needs_query_promotion(molecule->topology);
    if (!promote) return std::unexpected(std::move(promote.error()));
    if (!*promote) return molecule_path(record, *molecule, options);
    // Moves the rows out of the record; `query_path` stores the new graph there if it succeeds.
    auto promoted = promote_to_query_graph(std::move(molecule->topology),
                                           std::move(molecule->coordinates), record.properties);
    if (!promoted) return std::unexpected(std::move(promoted.error()));
    return query_path(record, std::move(*promoted), options);
  }
  // The variant has two alternatives and the other has returned above, so `std::get` cannot throw
  // here.
  model::QueryGraph graph = std::move(std::get<model::QueryGraph>(record.graph));
  auto working = detach_topology(graph);
  if (!working) return std::unexpected(std::move(working.error()));
  if (auto stored = store_explicit_valences(*working); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  // Valences are computed on a detached copy, which `query_path` does not see because it detaches
  // its own. Copying them into the graph's rows carries them over. The loop relies on the copy
  // having an atom for every graph row, in the same order.
  for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
    graph.atoms[i].body.source_valence_facts.explicit_valence =
        working->atoms[i].body.source_valence_facts.explicit_valence;
  }
  return query_path(record, std::move(graph), options);
}

}  // namespace tarvex::molfile
