// Query graphs and the query rows that travel beside a topology.
//
// A query graph (a parsed SMARTS pattern, a molfile with query features)
// keeps rows that look like topology rows with a predicate tree attached to
// each. The model supplies the operations on those rows that must agree with
// a concrete topology: deep copies, rebuilding query rows after the topology
// of a query-bearing molecule was edited, merging absolute stereo groups, and
// checked replacement of substance groups.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/errors.hpp"
#include "model/groups.hpp"
#include "model/property_value.hpp"
#include "model/query_predicate.hpp"
#include "model/topology.hpp"

namespace tarvex::model {

// One query atom row; its id equals its position.
struct QueryAtom {
  AtomId id;
  // An element's atomic number, or, with `non_element` set, a number beyond
  // the modelled elements that cannot become a concrete atom.
  std::uint8_t atomic_number = 0;
  bool non_element = false;
  AtomProperties body;
  AtomPredicate predicate;
  PredicateOrigin predicate_origin = PredicateOrigin::Explicit;
  friend bool operator==(const QueryAtom&, const QueryAtom&) = default;
};

// One query bond row: a bond row with its predicate.
struct QueryBond {
  Bond bond;
  BondPredicate predicate;
  PredicateOrigin predicate_origin = PredicateOrigin::Explicit;
  friend bool operator==(const QueryBond&, const QueryBond&) = default;
};

// The query rows beside a topology whose atoms and bonds came from a query:
// one row per atom and per bond, aligned by index and id.
struct QueryState {
  std::vector<QueryAtom> atoms;
  std::vector<QueryBond> bonds;
};

struct QueryGraph {
  std::vector<QueryAtom> atoms;  // in id order
  std::vector<QueryBond> bonds;  // in id order
  std::vector<StereoGroup> stereo_groups;
  std::vector<SubstanceGroup> substance_groups;
  PropertyStore props;
  // The 2D and 3D conformers with their optional stored interleaving.
  CoordinateBlock conformers;

  // Every row, group, property and conformer equal; the graphs of recursive
  // queries compare by content.
  friend bool operator==(const QueryGraph&, const QueryGraph&) = default;
};

// An independent copy. With `fresh_properties` the copy's store holds only an
// empty "__computedProps" list and the copy has no conformers; otherwise the
// store and the conformers (in stored order) are copied whole.
QueryGraph copy_query_graph(const QueryGraph& graph, bool fresh_properties);

// What an edit of a query-bearing molecule hands to `query_state_to_rows`.
struct QueryStateEdit {
  // The query rows before the edit.
  const QueryState& old_rows;
  // The query rows of rows the edit appended, in order.
  std::span<const QueryAtom> appended_atoms;
  std::span<const QueryBond> appended_bonds;
  // Per row of the edited topology: the old row it came from, or none for a
  // new row.
  IndexMapView atom_new_to_old;
  IndexMapView bond_new_to_old;
};

// The query rows of the edited topology: bodies from its rows, predicates
// from the old query rows or, for new rows, from the appended ones, which
// must all be used and line up with the topology.
std::expected<QueryState, QueryStateError> query_state_to_rows(const QueryStateEdit& edit,
                                                               const TopologyBlock& edited);

// At most one absolute stereo group: every absolute group's members are merged
// (the last group's first) into one group placed after the others. Fails when
// an atom or bond lies in two absolute groups.
std::expected<std::vector<StereoGroup>, StereoGroupMemberError> merge_absolute_stereo_groups(
    std::vector<StereoGroup> groups);

// Replaces the graph's substance groups after checking ids, atom and bond
// references and parents against the graph. On failure the graph is unchanged.
std::expected<void, QueryGraphError> set_substance_groups(QueryGraph& graph,
                                                          std::vector<SubstanceGroup> groups);

// Row setters for plain and query rows alike (a query row's body is `body`,
// its bond row `bond`). Neither checks anything.
void set_template_attachment_order(AtomProperties& atom,
                                   std::optional<TemplateAttachmentOrder> order);
void set_bond_stereo_atoms(Bond& bond, std::vector<AtomId> stereo_atoms);

}  // namespace tarvex::model
