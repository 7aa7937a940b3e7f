/*
 * Applies parsed CX records to a query graph one at a time, choosing the step by record type. A
 * template at the start of the numbering takes the records as they come; for a later one each
 * record is first copied with its indices shifted, and the copies are finished before the graph is
 * touched. Lowering carries state from record to record: the substance-group counter, the stereo
 * keys and the graph itself, which later records read as earlier ones left it. The first failing
 * step ends the run, leaves earlier changes in the graph and skips the finishing step.
 */
#include "search/cx_templates.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "smarts/cx_records.hpp"
#include "smarts/stderr_lines.hpp"
#include "search/compiled_query.hpp"

namespace tarvex::search {
namespace {

using Result = std::expected<void, CxLoweringError>;
using model::PropertyText;
using model::PropertyValue;

CxLoweringError invalid(std::string text) { return CxLoweringError::InvalidGraph{std::move(text)}; }

Result store_atom_text(model::QueryGraph& graph, std::uint64_t atom, std::string_view key,
                       const std::string& text) {
  // An index past the graph, an empty key or an empty text counts as done, not as an error, so a
  // block that numbers more atoms than this graph holds can still pass.
  if (atom >= graph.atoms.size() || key.empty() || text.empty()) return {};
  if (!graph.atoms[atom].body.props.insert(PropertyText(key), PropertyValue::string(text))) {
    return std::unexpected(CxLoweringError::AtomProperty{
        model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
  }
  return {};
}

// Builds a conformer with one row per graph atom whatever the number of points: surplus points are
// ignored, and an atom without a present point stays at the origin. With 3 atoms and 2 points,
// atom 2 gets (0, 0, 0).
Result lower_coordinates(model::QueryGraph& graph, const smiles::CxCoordinatesRecord& record) {
  if (graph.atoms.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(invalid("CX atom count exceeds source unsigned32 domain"));
  }
  model::Conformer3D conformer;
  conformer.id = record.ordinal;
  conformer.coordinates.assign(graph.atoms.size(), {0.0, 0.0, 0.0});
  bool three_d = false;
  for (std::size_t i = 0; i < record.points.size() && i < graph.atoms.size(); ++i) {
    const smiles::CxPoint& point = record.points[i];
    if (!point.present) continue;
    conformer.coordinates[i] = {point.x, point.y, point.z};
    // One height beyond the tolerance in either direction is enough: z = -0.002 counts, z = 0.0005
    // does not.
    if (std::fabs(point.z) > 0.001) three_d = true;
  }
  // Both must agree: a record flagged 3D whose points are all flat is stored as not 3D, and
  // heights alone do not make an unflagged record 3D.
  conformer.is_3d = record.is_3d && three_d;
  // The check gets the conformers already in the graph along with the new one; a rejection is
  // reported as an invalid graph with the error's text.
  if (auto ok = model::validate_3d_coordinate_rows(graph.conformers, graph.atoms.size(),
                                                   std::move(conformer));
      !ok) {
    return std::unexpected(invalid(
        model::QueryGraphError(model::QueryGraphError::CoordinateValidation{ok.error()}).message()));
  }
  return {};
}

// Links parents and children on a copy of the substance groups, so a failure midway leaves the
// graph's own list as it was. Group records have to come before the hierarchy record: with no
// groups yet the call ends at once, and the hierarchy is not kept for later.
Result lower_hierarchy(model::QueryGraph& graph, const smiles::CxSGroupHierarchyRecord& record) {
  if (graph.substance_groups.empty()) return {};
  std::vector<model::SubstanceGroup> groups = graph.substance_groups;
  bool changed = false;
  for (const smiles::CxHierarchyEntry& entry : record.entries) {
    auto parent = smarts::find_cx_hierarchy_parent(groups, entry.parent);
    if (!parent) return std::unexpected(std::move(parent.error()));
    // An entry without a matching parent is passed over with its children; only a failed lookup is
    // an error.
    if (!*parent) continue;
    for (std::uint64_t child : entry.children) {
      // Later entries work on the same copy and so see the links made here.
      auto linked = smarts::link_cx_hierarchy_child(groups, **parent, child);
      if (!linked) return std::unexpected(std::move(linked.error()));
      changed = changed || *linked;
    }
  }
  // When no call reports a link, the copy is dropped and the graph is not written.
  if (!changed) return {};
  if (auto ok = model::set_substance_groups(graph, std::move(groups)); !ok) {
    // A stereo-group failure keeps its own error kind and source; other failures are reduced to
    // their message text.
    if (const auto* duplicate = ok.error().get_if<model::QueryGraphError::StereoGroup>()) {
      return std::unexpected(CxLoweringError::StereoGroup{duplicate->source});
    }
    return std::unexpected(invalid(ok.error().message()));
  }
  return {};
}

// Requires the centre to have exactly one neighbour before the shared step runs; a centre with
// none fails with the same message as one with two. The rows are built anew for each entry, so the
// count reflects the graph after the entries before it. An index past the graph skips this test
// and goes straight to the shared step.
Result lower_attachment(model::QueryGraph& graph, const smiles::CxVariableAttachment& entry) {
  if (entry.atom < graph.atoms.size()) {
    const model::Adjacency rows = query_neighbor_rows(graph);
    if (model::adjacency_neighbors(rows, entry.atom).size() != 1) {
      smarts::write_stderr_line("position variation bond to atom with more than one bond");
      return std::unexpected(invalid("position variation bond to atom with more than one bond"));
    }
  }
  return smarts::apply_cx_variable_attachment(graph, entry);
}

// ---- rebasing into a template window ----

struct Window {
  TemplateWindow w;
  [[nodiscard]] bool atom_in(std::uint64_t a) const {
    // Comparing before subtracting keeps the unsigned difference from wrapping, and no end index
    // is summed that could overflow. With first_atom 5 and atoms 3, index 7 gives 2 and is in;
    // index 8 gives 3 and is out.
    return a >= w.first_atom && a - w.first_atom < w.atoms;
  }
  [[nodiscard]] bool bond_in(std::uint64_t b) const {
    return b >= w.first_bond && b - w.first_bond < w.bonds;
  }
  [[nodiscard]] std::uint64_t atom(std::uint64_t a) const { return a - w.first_atom; }
  [[nodiscard]] std::uint64_t bond(std::uint64_t b) const { return b - w.first_bond; }

  // Keeps the order and any duplicates of the list; the result may be empty.
  [[nodiscard]] std::vector<std::uint64_t> atoms(const std::vector<std::uint64_t>& list) const {
    std::vector<std::uint64_t> out;
    for (std::uint64_t a : list) {
      if (atom_in(a)) out.push_back(atom(a));
    }
    return out;
  }
  [[nodiscard]] std::vector<std::uint64_t> bonds(const std::vector<std::uint64_t>& list) const {
    std::vector<std::uint64_t> out;
    for (std::uint64_t b : list) {
      if (bond_in(b)) out.push_back(bond(b));
    }
    return out;
  }
  template <class T>
  [[nodiscard]] std::vector<T> slots(const std::vector<T>& per_atom) const {
    // For lists whose position is the atom number, so the cut is by position and the values stay
    // as they are. A list that ends inside the window gives fewer slots: with first_atom 5, atoms
    // 3 and 7 items, the result holds items 5 and 6, now at 0 and 1.
    std::vector<T> out;
    for (std::uint64_t i = w.first_atom; i < per_atom.size() && i - w.first_atom < w.atoms; ++i) {
      out.push_back(per_atom[i]);
    }
    return out;
  }
};

template <class Entry>
std::vector<Entry> entries_in(const Window& window, const std::vector<Entry>& entries) {
  std::vector<Entry> out;
  // Each entry is taken by value because it is renumbered, while the source record must stay
  // intact for the other templates.
  for (Entry entry : entries) {
    if (!window.atom_in(entry.atom)) continue;
    entry.atom = window.atom(entry.atom);
    out.push_back(std::move(entry));
  }
  return out;
}

std::expected<smiles::CxRecord, CxLoweringError> rebased(const Window& window,
                                                         const model::Adjacency& rows,
                                                         const smiles::CxRecord& record) {
  // Chooses by record type how indices are held: by position, in index lists or in entry fields. A
  // record comes back even when nothing in it lies in the window, so copies and originals match
  // one to one and the group numbering in lower_cx_records does not shift between templates. Types
  // without a branch, such as the hierarchy record, are copied unchanged.
  return std::visit(
      [&](const auto& r) -> std::expected<smiles::CxRecord, CxLoweringError> {
        using R = std::decay_t<decltype(r)>;
        R copy = r;
        if constexpr (std::is_same_v<R, smiles::CxCoordinatesRecord>) {
          copy.points = window.slots(r.points);
        } else if constexpr (std::is_same_v<R, smiles::CxAtomLabelsRecord>) {
          copy.labels = window.slots(r.labels);
        } else if constexpr (std::is_same_v<R, smiles::CxAtomValuesRecord>) {
          copy.values = window.slots(r.values);
        } else if constexpr (std::is_same_v<R, smiles::CxAtomPropsRecord> ||
                             std::is_same_v<R, smiles::CxRingBondCountsRecord> ||
                             std::is_same_v<R, smiles::CxSubstitutionCountsRecord> ||
                             std::is_same_v<R, smiles::CxRadicalsRecord>) {
          copy.entries = entries_in(window, r.entries);
        } else if constexpr (std::is_same_v<R, smiles::CxUnsaturationRecord> ||
                             std::is_same_v<R, smiles::CxEnhancedStereoRecord> ||
                             std::is_same_v<R, smiles::CxDataSGroupRecord>) {
          copy.atoms = window.atoms(r.atoms);
        } else if constexpr (std::is_same_v<R, smiles::CxZeroBondsRecord> ||
                             std::is_same_v<R, smiles::CxDoubleBondStereoRecord>) {
          copy.bonds = window.bonds(r.bonds);
        } else if constexpr (std::is_same_v<R, smiles::CxCoordinateBondsRecord>) {
          copy.pairs.clear();
          for (const auto& pair : r.pairs) {
            // A pair needs both its atom and its bond in the window; otherwise it would point at
            // an unrelated atom or bond after renumbering.
            if (window.atom_in(pair.atom) && window.bond_in(pair.bond)) {
              copy.pairs.push_back({window.atom(pair.atom), window.bond(pair.bond)});
            }
          }
        } else if constexpr (std::is_same_v<R, smiles::CxWedgesRecord>) {
          copy.entries.clear();
          for (smiles::CxWedge wedge : r.entries) {
            if (!window.atom_in(wedge.atom) || !window.bond_in(wedge.bond)) continue;
            wedge.atom = window.atom(wedge.atom);
            wedge.bond = window.bond(wedge.bond);
            copy.entries.push_back(wedge);
          }
        } else if constexpr (std::is_same_v<R, smiles::CxLinkNodesRecord>) {
          copy.entries.clear();
          for (smiles::CxLinkNode node : r.entries) {
            if (!window.atom_in(node.atom)) continue;
            node.atom = window.atom(node.atom);
            // Outer atoms given in the record are reaction-wide numbers and are shifted. Those
            // read from the rows below are already the template's own and must not be shifted
            // again.
            if (node.has_outer) {
              node.outer1 = window.atom(node.outer1);
              node.outer2 = window.atom(node.outer2);
            } else {
              const auto row = model::adjacency_neighbors(rows, node.atom);
              // Outer atoms can be filled in only when the centre has exactly two neighbours, one
              // for each side. The message gives the centre's number within the template, as
              // node.atom is already shifted.
              if (row.size() != 2) {
                return std::unexpected(invalid("CX link-node atom " + std::to_string(node.atom) +
                                               " does not have degree two"));
              }
              node.outer1 = row[0].neighbor.value;
              node.outer2 = row[1].neighbor.value;
              if (node.outer1 > std::numeric_limits<std::uint32_t>::max() ||
                  node.outer2 > std::numeric_limits<std::uint32_t>::max()) {
                return std::unexpected(invalid("CX index exceeds source unsigned range"));
              }
              node.has_outer = true;
            }
            copy.entries.push_back(node);
          }
        } else if constexpr (std::is_same_v<R, smiles::CxPolymerSGroupRecord>) {
          copy.atoms = window.atoms(r.atoms);
          bool outside = false;
          for (std::uint64_t b : r.head_crossings) outside = outside || !window.bond_in(b);
          for (std::uint64_t b : r.tail_crossings) outside = outside || !window.bond_in(b);
          // One head or tail crossing outside the window empties the atom list. The crossings in
          // the copy then keep their reaction-wide numbers, so they must not be read as bonds of
          // this template.
          if (outside) {
            copy.atoms.clear();
          } else {
            copy.head_crossings = window.bonds(r.head_crossings);
            copy.tail_crossings = window.bonds(r.tail_crossings);
          }
        } else if constexpr (std::is_same_v<R, smiles::CxVariableAttachmentsRecord>) {
          copy.entries.clear();
          for (smiles::CxVariableAttachment entry : r.entries) {
            // Entries centred in another template are left out; a kept one may still lose
            // endpoints.
            if (rebase_cx_attachment_record(window.w, entry)) copy.entries.push_back(entry);
          }
        }
        return smiles::CxRecord(std::move(copy));
      },
      record);
}

}  // namespace

bool rebase_cx_attachment_record(const TemplateWindow& window,
                                 smiles::CxVariableAttachment& entry) {
  const Window w{window};
  // The centre is tested before anything is written, which is why a refused entry comes back
  // untouched. With first_atom 5 and atoms 3, centre 6 with endpoints 4, 5, 7 becomes centre 1
  // with endpoints 0, 2.
  if (!w.atom_in(entry.atom)) return false;
  entry.atom = w.atom(entry.atom);
  entry.attachments = w.atoms(entry.attachments);
  return true;
}

std::expected<void, CxLoweringError> finish_cx_lowering(model::QueryGraph& graph) {
  return smarts::finish_cx_query_lowering(graph);
}

std::expected<void, CxLoweringError> lower_cx_records(model::QueryGraph& graph,
                                                      std::span<const smiles::CxRecord> records) {
  // Passed to each enhanced-stereo record in turn, so it has to live as long as the whole run.
  std::vector<std::uint32_t> stereo_keys;
  // Advances once for each data or polymer record, also when the window emptied its atom list, so
  // a group's number depends on its place in the block and not on the template. Data, polymer,
  // data get 0, 1, 2.
  std::uint32_t sgroup_counter = 0;
  for (const smiles::CxRecord& record : records) {
    // Each branch returns a result that is tested after the visit; record types not named fall to
    // the last branch and change nothing.
    Result step = std::visit(
        [&](const auto& r) -> Result {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, smiles::CxCoordinatesRecord>) {
            return lower_coordinates(graph, r);
          } else if constexpr (std::is_same_v<R, smiles::CxAtomLabelsRecord>) {
            for (std::size_t i = 0; i < r.labels.size(); ++i) {
              // Position i is atom i, so unset labels must keep their slot in the list and are
              // skipped only here.
              if (!r.labels[i]) continue;
              if (auto ok = store_atom_text(graph, i, "atomLabel", *r.labels[i]); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxAtomValuesRecord>) {
            for (std::size_t i = 0; i < r.values.size(); ++i) {
              if (!r.values[i]) continue;
              if (auto ok = store_atom_text(graph, i, "molFileValue", *r.values[i]); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxAtomPropsRecord>) {
            for (const auto& entry : r.entries) {
              if (entry.value.empty()) continue;
              if (auto ok = store_atom_text(graph, entry.atom, entry.name, entry.value); !ok) {
                return ok;
              }
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxRadicalsRecord>) {
            for (const auto& entry : r.entries) {
              // Written straight to the atom, so a later entry for the same atom replaces the
              // earlier count.
              if (entry.atom < graph.atoms.size()) {
                graph.atoms[entry.atom].body.radical_electrons = entry.electrons;
              }
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxCoordinateBondsRecord>) {
            for (const auto& pair : r.pairs) {
              if (auto ok = smarts::apply_cx_coordinate_bond(graph, pair.atom, pair.bond, r.kind);
                  !ok) {
                return ok;
              }
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxZeroBondsRecord>) {
            for (std::uint64_t bond : r.bonds) {
              if (auto ok = smarts::apply_cx_zero_bond(graph, bond); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxEnhancedStereoRecord>) {
            return smarts::apply_cx_enhanced_stereo(graph, stereo_keys, r);
          } else if constexpr (std::is_same_v<R, smiles::CxUnsaturationRecord>) {
            for (std::size_t i = 0; i < r.atoms.size(); ++i) {
              // The step takes the whole record and a position in it, so the same call serves
              // unsaturation here and the two count records below.
              if (auto ok = smarts::apply_cx_query_constraint(graph, record, i); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxRingBondCountsRecord> ||
                               std::is_same_v<R, smiles::CxSubstitutionCountsRecord>) {
            for (std::size_t i = 0; i < r.entries.size(); ++i) {
              if (auto ok = smarts::apply_cx_query_constraint(graph, record, i); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxLinkNodesRecord>) {
            for (const auto& node : r.entries) {
              // All nodes are checked before the list is stored in one call, so one bad node keeps
              // the whole list from being stored.
              if (auto ok = smarts::check_cx_link_node(graph, node); !ok) return ok;
            }
            return smarts::store_cx_link_nodes(graph, r.entries);
          } else if constexpr (std::is_same_v<R, smiles::CxDataSGroupRecord>) {
            if (auto ok = smarts::apply_cx_data_sgroup(graph, r, sgroup_counter); !ok) return ok;
            ++sgroup_counter;
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxSGroupHierarchyRecord>) {
            return lower_hierarchy(graph, r);
          } else if constexpr (std::is_same_v<R, smiles::CxPolymerSGroupRecord>) {
            if (auto ok = smarts::apply_cx_polymer_sgroup(graph, r, sgroup_counter); !ok) return ok;
            ++sgroup_counter;
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxVariableAttachmentsRecord>) {
            for (const auto& entry : r.entries) {
              if (auto ok = lower_attachment(graph, entry); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxWedgesRecord>) {
            for (const auto& wedge : r.entries) {
              if (auto ok = smarts::apply_cx_wedge(graph, wedge); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<R, smiles::CxDoubleBondStereoRecord>) {
            for (std::uint64_t bond : r.bonds) {
              if (auto ok = smarts::apply_cx_double_bond_stereo(graph, bond, r.kind); !ok) {
                return ok;
              }
            }
            return {};
          } else {
            return {};
          }
        },
        record);
    if (!step) return step;
  }
  return finish_cx_lowering(graph);
}

std::expected<void, CxLoweringError> lower_cx_onto_reaction_template(
    model::QueryGraph& graph, std::span<const smiles::CxRecord> records,
    std::uint64_t first_atom, std::uint64_t first_bond) {
  // A template that starts the numbering needs no shift, so its records are lowered without
  // copies. Entries meant for later templates are not filtered here and reach the steps;
  // store_atom_text, for one, passes over an atom past the graph.
  if (first_atom == 0 && first_bond == 0) return lower_cx_records(graph, records);
  // The offsets come from the caller but the sizes from the graph, so the window and the neighbour
  // rows are taken before lowering can change it.
  const Window window{{first_atom, first_bond, graph.atoms.size(), graph.bonds.size()}};
  const model::Adjacency rows = query_neighbor_rows(graph);
  std::vector<smiles::CxRecord> copies;
  copies.reserve(records.size());
  for (const smiles::CxRecord& record : records) {
    auto copy = rebased(window, rows, record);
    // The graph is still untouched at this point, so a failed copy returns without partial
    // changes.
    if (!copy) return std::unexpected(std::move(copy.error()));
    copies.push_back(std::move(*copy));
  }
  return lower_cx_records(graph, copies);
}

}  // namespace tarvex::search
