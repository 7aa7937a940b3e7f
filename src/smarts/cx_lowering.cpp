/*
 * Replays the progress events of parsed CX extensions onto a query graph, in the order they are
 * listed. For each event one walk object finds the record it points to and picks a handler by the
 * record's type; the handler checks the event against its saved state and calls the apply
 * functions that work on the graph. Some kinds of record are applied item by item, others as a
 * whole at their completion. Coordinates and the SGroup hierarchy gather their data in the walk
 * first, and if still open after the last event they are settled then. The first error ends the
 * replay.
 */
#include "smarts/cx_lowering.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "smarts/cx_records.hpp"
#include "smarts/query_adjacency.hpp"
#include "smarts/stderr_lines.hpp"

namespace tarvex::smarts {
namespace {

using smiles::CxProgressEvent;
using smiles::CxProgressStatus;

SmartsParseError cx(std::string text) { return SmartsParseError::CxSmiles{std::move(text)}; }
SmartsParseError lowering(CxLoweringError error) {
  return SmartsParseError::CxLowering{std::move(error)};
}

// The texts of one progress kind's order failures.
struct ProgressTexts {
  const char* invalid_begin;
  const char* no_begin;
  const char* out_of_order;
  const char* completion_no_begin;
  const char* mismatch;
  const char* missing_index;
};

// Read by coordinates(), which does its own order checks; the other tables are passed to
// progress().
constexpr ProgressTexts kCoordinates{"nested CX coordinate progress record",
                                     "CX coordinate item has no begin checkpoint",
                                     "CX coordinate item checkpoints are out of order",
                                     "CX coordinate completion has no begin checkpoint",
                                     "CX coordinate completion does not match committed rows",
                                     "CX coordinate item checkpoint has no item index"};
constexpr ProgressTexts kStereo{"CX enhanced-stereo progress has an invalid begin checkpoint",
                                "CX enhanced-stereo item has no begin checkpoint",
                                "CX enhanced-stereo item checkpoints are out of order",
                                "CX enhanced-stereo completion has no begin checkpoint",
                                "CX enhanced-stereo completion does not match committed indices",
                                "CX enhanced-stereo item checkpoint has no item index"};
constexpr ProgressTexts kLinkNodes{"CX link-node progress has an invalid begin checkpoint",
                                   "CX link-node item has no begin checkpoint",
                                   "CX link-node item checkpoints are out of order",
                                   "CX link-node completion has no begin checkpoint",
                                   "CX link-node completion does not match committed items",
                                   "CX link-node item checkpoint has no item index"};
// Shared by the unsaturation, ring-bond-count and substitution-count records, which also share one
// Progress state.
constexpr ProgressTexts kConstraints{
    "CX query-constraint progress has an invalid begin checkpoint",
    "CX query-constraint item has no begin checkpoint",
    "CX query-constraint item checkpoints are out of order",
    "CX query-constraint completion has no begin checkpoint",
    "CX query-constraint completion does not match committed items",
    "CX query-constraint item checkpoint has no item index"};
constexpr ProgressTexts kWedges{"CX wedge progress has an invalid begin checkpoint",
                                "CX wedge item has no begin checkpoint",
                                "CX wedge item checkpoints are out of order",
                                "CX wedge completion has no begin checkpoint",
                                "CX wedge completion does not match parsed pairs",
                                "CX wedge item checkpoint has no pair index"};
constexpr ProgressTexts kDoubleBonds{
    "CX double-bond stereo progress has an invalid begin checkpoint",
    "CX double-bond stereo item has no begin checkpoint",
    "CX double-bond stereo item checkpoints are out of order",
    "CX double-bond stereo completion has no begin checkpoint",
    "CX double-bond stereo completion does not match parsed bonds",
    "CX double-bond stereo item checkpoint has no bond index"};
constexpr ProgressTexts kAttachments{
    "CX variable-attachment progress has an invalid begin checkpoint",
    "CX variable-attachment item has no begin checkpoint",
    "CX variable-attachment item checkpoints are out of order",
    "CX variable-attachment completion has no begin checkpoint",
    "CX variable-attachment completion does not match parsed rows",
    "CX variable-attachment item checkpoint has no field index"};
constexpr ProgressTexts kDataSGroups{"CX data SGroup progress has an invalid begin checkpoint",
                                     "CX data SGroup item has no begin checkpoint",
                                     "CX data SGroup field checkpoints are out of order",
                                     "CX data SGroup completion has no begin checkpoint",
                                     "CX data SGroup completion does not match parsed fields",
                                     "CX data SGroup item checkpoint has no field index"};
constexpr ProgressTexts kPolymers{"CX polymer SGroup progress has an invalid begin checkpoint",
                                  "CX polymer SGroup item has no begin checkpoint",
                                  "CX polymer SGroup field checkpoints are out of order",
                                  "CX polymer SGroup completion has no begin checkpoint",
                                  "CX polymer SGroup completion does not match parsed fields",
                                  "CX polymer SGroup item checkpoint has no field index"};

// How far one kind of record has been replayed. While open is true, only events of the same record
// are accepted as items or as the completion.
struct Progress {
  bool open = false;
  // Index into the records of the CX extensions, compared with the record index of each later
  // event.
  std::size_t record = 0;
  // The item index that must come next. As items start at 0 and leave no gap, it is also the
  // number of items accepted so far.
  std::uint64_t next = 0;
};

using Result = std::expected<void, SmartsParseError>;

// Holds the state of a single replay: one Progress for each kind of record that needs ordering,
// the collected coordinate rows and the working copy of the substance groups. It keeps references
// to the graph, the extensions and the position, so all three must outlive it.
class Walk {
 public:
  Walk(model::QueryGraph& graph, const smiles::CxExtensions& cx, std::uint64_t& position)
      : g_(graph), cx_(cx), position_(position) {}

  Result run() {
    for (const CxProgressEvent& event : cx_.progress) {
      // Set before the event is checked, so that after a failure the caller's position is that of
      // the event that failed.
      position_ = event.position;
      // dispatch() indexes the records without a check of its own and relies on this one.
      if (event.record >= cx_.records.size()) {
        return std::unexpected(cx("CX progress checkpoint references a missing record"));
      }
      if (auto ok = dispatch(event); !ok) return ok;
    }
    // The events may end before the coordinate record's completion. The rows are then applied
    // here, but only if every point was committed: 3 rows collected for a record of 4 points is an
    // error.
    if (coordinates_.open) {
      const auto* record = coordinates_.record < cx_.records.size()
                               ? std::get_if<smiles::CxCoordinatesRecord>(&cx_.records[coordinates_.record])
                               : nullptr;
      if (record == nullptr) {
        return std::unexpected(cx("CX coordinate progress references a missing record"));
      }
      if (rows_.size() != record->points.size()) {
        return std::unexpected(cx("CX coordinate progress lost a committed row"));
      }
      coordinates_.open = false;
      if (auto ok = apply_coordinates(*record); !ok) return ok;
    }
    // A hierarchy record whose completion never came is not an error here; the links made so far
    // are written to the graph.
    if (hierarchy_open_) {
      hierarchy_open_ = false;
      if (auto ok = write_back(); !ok) return ok;
    }
    // The finishing step runs after all events and open records are dealt with, since it works on
    // the graph they leave behind. The position moves to the stop position first, so a failure in
    // this step is reported there.
    if (cx_.complete && cx_.stop_position != 0) {
      position_ = cx_.stop_position;
      if (auto ok = finish_cx_query_lowering(g_); !ok) return std::unexpected(lowering(ok.error()));
    }
    return {};
  }

 private:
  // The helpers come before `dispatch`: clang leaves a member template
  // uninstantiated when a generic lambda calls it before its definition.
  Result op(std::expected<void, CxLoweringError> outcome) {
    // The apply functions report a CxLoweringError; this wraps it as the parse error that the
    // handlers return.
    if (!outcome) return std::unexpected(lowering(std::move(outcome.error())));
    return {};
  }

  // Handles kinds of record whose items stand alone. No state is kept, so items may come in any
  // order, may repeat and need no begin event; a begin event is in fact rejected. A completion
  // without an item index is accepted and does nothing. The callback must check the index against
  // the record itself.
  template <class Apply>
  Result item_only(const CxProgressEvent& event, const char* invalid, const char* missing,
                   Apply apply) {
    if (event.status == CxProgressStatus::Complete && !event.item) return {};
    if (event.status != CxProgressStatus::Item) return std::unexpected(cx(invalid));
    if (!event.item) return std::unexpected(cx(missing));
    return apply(*event.item);
  }

  // Runs the begin, items, completion sequence for one kind of record. For a record with 3 entries
  // the accepted events are a begin, the items 0, 1 and 2, and a completion, which finds next
  // equal to the expected 3. The callbacks run only once the order checks have passed.
  template <class Item, class Complete>
  Result progress(const CxProgressEvent& event, Progress& state, const ProgressTexts& texts,
                  std::uint64_t expected, Item on_item, Complete on_complete) {
    switch (event.status) {
      case CxProgressStatus::Begin:
        // Each kind has a single state, so a second record of the same kind cannot begin before
        // the first is complete. Records of different kinds may overlap.
        if (event.item || state.open) return std::unexpected(cx(texts.invalid_begin));
        state = Progress{true, event.record, 0};
        return {};
      case CxProgressStatus::Item: {
        if (!event.item) return std::unexpected(cx(texts.missing_index));
        if (!state.open) return std::unexpected(cx(texts.no_begin));
        // Rejects skipped and repeated items as well as items of another record: after item 1 only
        // item 2 of the same record passes.
        if (state.record != event.record || *event.item != state.next) {
          return std::unexpected(cx(texts.out_of_order));
        }
        if (auto ok = on_item(*event.item); !ok) return ok;
        // Advanced only after the callback succeeds, so next does not count an item that failed.
        ++state.next;
        return {};
      }
      case CxProgressStatus::Complete:
        if (!state.open) return std::unexpected(cx(texts.completion_no_begin));
        // Too few and too many items both fail here, unless the item callback has already refused
        // the surplus one.
        if (state.record != event.record || event.item || state.next != expected) {
          return std::unexpected(cx(texts.mismatch));
        }
        // Closed before the callback runs, which leaves the state ready for another record of this
        // kind.
        state.open = false;
        return on_complete();
    }
    return {};
  }

  Result dispatch(const CxProgressEvent& event) {
    const smiles::CxRecord& record = cx_.records[event.record];
    // The branch is chosen at compile time for each record type, so every handler gets its record
    // with the concrete type. A type without a branch of its own ends in the last else.
    return std::visit(
        [&](const auto& r) -> Result {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, smiles::CxCoordinatesRecord>) {
            return coordinates(event, r);
          } else if constexpr (std::is_same_v<R, smiles::CxAtomLabelsRecord>) {
            return item_only(event, "CX atom slot progress has an invalid checkpoint",
                             "CX atom slot checkpoint has no atom index",
                             [&](std::uint64_t i) { return slot(r.labels, i, "atomLabel"); });
          } else if constexpr (std::is_same_v<R, smiles::CxAtomValuesRecord>) {
            return item_only(event, "CX atom slot progress has an invalid checkpoint",
                             "CX atom slot checkpoint has no atom index",
                             [&](std::uint64_t i) { return slot(r.values, i, "molFileValue"); });
          } else if constexpr (std::is_same_v<R, smiles::CxAtomPropsRecord>) {
            return item_only(event, "CX atomProp progress has an invalid checkpoint",
                             "CX atomProp item checkpoint has no item index",
                             [&](std::uint64_t i) { return atom_prop(r, i); });
          } else if constexpr (std::is_same_v<R, smiles::CxCoordinateBondsRecord>) {
            return item_only(event, "CX bond progress has an invalid checkpoint",
                             "CX bond item checkpoint has no item index", [&](std::uint64_t i) -> Result {
                               // item_only() passes the index on unchecked, so the bound is tested
                               // here before the pair is read.
                               if (i >= r.pairs.size()) {
                                 return std::unexpected(
                                     cx("CX coordinate bond checkpoint references a missing item"));
                               }
                               return op(apply_cx_coordinate_bond(g_, r.pairs[i].atom,
                                                                  r.pairs[i].bond, r.kind));
                             });
          } else if constexpr (std::is_same_v<R, smiles::CxZeroBondsRecord>) {
            return item_only(event, "CX bond progress has an invalid checkpoint",
                             "CX bond item checkpoint has no item index", [&](std::uint64_t i) -> Result {
                               if (i >= r.bonds.size()) {
                                 return std::unexpected(
                                     cx("CX zero-bond checkpoint references a missing item"));
                               }
                               return op(apply_cx_zero_bond(g_, r.bonds[i]));
                             });
          } else if constexpr (std::is_same_v<R, smiles::CxRadicalsRecord>) {
            return item_only(event, "CX radical progress has an invalid checkpoint",
                             "CX radical item checkpoint has no item index", [&](std::uint64_t i) -> Result {
                               if (i >= r.entries.size()) {
                                 return std::unexpected(
                                     cx("CX radical checkpoint references a missing item"));
                               }
                               // Entries for atoms beyond the graph are skipped without an error.
                               // For the others the count replaces the value the atom had.
                               if (r.entries[i].atom < g_.atoms.size()) {
                                 g_.atoms[r.entries[i].atom].body.radical_electrons =
                                     r.entries[i].electrons;
                               }
                               return {};
                             });
          } else if constexpr (std::is_same_v<R, smiles::CxEnhancedStereoRecord>) {
            // The items only prove that the atoms were listed in order; the graph is changed once,
            // at completion, with the whole record. stereo_keys_ is passed to each of these calls
            // and lasts for the whole walk, so it carries over from one enhanced-stereo record to
            // the next.
            return progress(
                event, stereo_, kStereo, r.atoms.size(),
                [&](std::uint64_t i) -> Result {
                  // Reached when there is one item more than the record has atoms: with 2 atoms,
                  // item 2 is next in order but out of range.
                  if (i >= r.atoms.size()) return std::unexpected(cx(kStereo.out_of_order));
                  return {};
                },
                [&]() { return op(apply_cx_enhanced_stereo(g_, stereo_keys_, r)); });
          } else if constexpr (std::is_same_v<R, smiles::CxLinkNodesRecord>) {
            // Each link node is checked at its own item, so a bad one is reported at that item's
            // position. The full list is stored only at completion, after every entry has passed.
            return progress(
                event, link_nodes_, kLinkNodes, r.entries.size(),
                [&](std::uint64_t i) -> Result {
                  if (i >= r.entries.size()) return std::unexpected(cx(kLinkNodes.out_of_order));
                  return op(check_cx_link_node(g_, r.entries[i]));
                },
                [&]() { return op(store_cx_link_nodes(g_, r.entries)); });
          } else if constexpr (std::is_same_v<R, smiles::CxUnsaturationRecord>) {
            return constraint(event, record, r.atoms.size());
          } else if constexpr (std::is_same_v<R, smiles::CxRingBondCountsRecord> ||
                               std::is_same_v<R, smiles::CxSubstitutionCountsRecord>) {
            return constraint(event, record, r.entries.size());
          } else if constexpr (std::is_same_v<R, smiles::CxWedgesRecord>) {
            // Wedges are applied as their items arrive, so the completion has nothing left to do
            // but confirm the count. Wedges applied before a failing item are not undone.
            return progress(
                event, wedges_, kWedges, r.entries.size(),
                [&](std::uint64_t i) -> Result {
                  if (i >= r.entries.size()) {
                    return std::unexpected(cx("CX wedge item references a missing pair"));
                  }
                  return op(apply_cx_wedge(g_, r.entries[i]));
                },
                [] { return Result{}; });
          } else if constexpr (std::is_same_v<R, smiles::CxDoubleBondStereoRecord>) {
            // Works like the wedges: each bond is applied at its item with the kind of the whole
            // record, and the completion only confirms the count.
            return progress(
                event, double_bonds_, kDoubleBonds, r.bonds.size(),
                [&](std::uint64_t i) -> Result {
                  if (i >= r.bonds.size()) {
                    return std::unexpected(cx("CX double-bond stereo item references a missing bond"));
                  }
                  return op(apply_cx_double_bond_stereo(g_, r.bonds[i], r.kind));
                },
                [] { return Result{}; });
          } else if constexpr (std::is_same_v<R, smiles::CxVariableAttachmentsRecord>) {
            return progress(
                event, attachments_, kAttachments, 2 * r.entries.size(),
                [&](std::uint64_t k) { return attachment(r, k); }, [] { return Result{}; });
          } else if constexpr (std::is_same_v<R, smiles::CxDataSGroupRecord>) {
            // The number of items depends on the record: five fields, plus one more when
            // coordinates are present. The completion fails if the items do not add up to this.
            const std::uint64_t fields = r.coordinates ? 6 : 5;
            return progress(
                event, data_sgroups_, kDataSGroups, fields,
                [&](std::uint64_t i) -> Result {
                  if (i >= fields) return std::unexpected(cx(kDataSGroups.out_of_order));
                  return {};
                },
                [&]() -> Result {
                  // The ordinal advances only after the group was applied. Data and polymer
                  // SGroups share the counter, so their numbers run on in the order of completion:
                  // a data group, a polymer group and another data group get 0, 1 and 2.
                  if (auto ok = op(apply_cx_data_sgroup(g_, r, ordinal_)); !ok) return ok;
                  ++ordinal_;
                  return {};
                });
          } else if constexpr (std::is_same_v<R, smiles::CxPolymerSGroupRecord>) {
            // Counts one item for each atom and each crossing, and one each for a label and a
            // connect text that are not empty. Four atoms, one head crossing, one tail crossing
            // and a label without a connect text make 4 + 1 + 1 + 1 = 7.
            const std::uint64_t fields = r.atoms.size() + r.head_crossings.size() +
                                         r.tail_crossings.size() + (r.label.empty() ? 0 : 1) +
                                         (r.connect.empty() ? 0 : 1);
            return progress(
                event, polymers_, kPolymers, fields, [](std::uint64_t) { return Result{}; },
                [&]() -> Result {
                  if (auto ok = op(apply_cx_polymer_sgroup(g_, r, ordinal_)); !ok) return ok;
                  ++ordinal_;
                  return {};
                });
          } else if constexpr (std::is_same_v<R, smiles::CxSGroupHierarchyRecord>) {
            return hierarchy(event, r);
          } else {
            // Unrecognised fields carry only a completion.
            if (event.status == CxProgressStatus::Complete && !event.item) {
              // A field of this sort may not complete while a coordinate record is still open.
              if (coordinates_.open) {
                return std::unexpected(cx("CX record completed before coordinate progress"));
              }
              return {};
            }
            return std::unexpected(cx("internal error: entered unreachable code: the dispatcher "
                                      "currently emits record-complete checkpoints only"));
          }
        },
        record);
  }


  // Hands over the whole record with the item index, as one function serves all three constraint
  // records. The constraints take effect item by item, so the completion only checks the count.
  Result constraint(const CxProgressEvent& event, const smiles::CxRecord& record,
                    std::uint64_t entries) {
    return progress(
        event, constraints_, kConstraints, entries,
        [&](std::uint64_t i) { return op(apply_cx_query_constraint(g_, record, i)); },
        [] { return Result{}; });
  }

  // Stores one label or value as a string property of the atom with the same index as the slot.
  // The key decides which property is written.
  Result slot(const std::vector<std::optional<std::string>>& slots, std::uint64_t i,
              std::string_view key) {
    // Tested before the atom index: an event for an empty slot is an error even if the graph has
    // no such atom, while a filled slot beyond the last atom is ignored.
    if (i >= slots.size() || !slots[i]) {
      return std::unexpected(cx("CX atom slot checkpoint references an empty slot"));
    }
    if (i >= g_.atoms.size()) return {};
    // A refused insert is reported as an empty property key.
    if (!g_.atoms[i].body.props.insert(model::PropertyText(key),
                                       model::PropertyValue::string(*slots[i]))) {
      return std::unexpected(SmartsParseError::AtomProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
    }
    return {};
  }

  Result atom_prop(const smiles::CxAtomPropsRecord& record, std::uint64_t i) {
    if (i >= record.entries.size()) {
      return std::unexpected(cx("CX atomProp checkpoint references a missing property"));
    }
    const smiles::CxAtomProp& entry = record.entries[i];
    // The atom is named by the entry, not by the item index, and a property for an atom outside
    // the graph is dropped without an error.
    if (entry.atom >= g_.atoms.size()) return {};
    if (!g_.atoms[entry.atom].body.props.insert(model::PropertyText(entry.name),
                                                model::PropertyValue::string(entry.value))) {
      return std::unexpected(SmartsParseError::AtomProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
    }
    return {};
  }

  // Serves both items of an entry. Item 4 gives row 2 with remainder 0 and checks the atom; item 5
  // gives row 2 with remainder 1 and applies the attachment. As progress() enforces the order, the
  // check comes before the change.
  Result attachment(const smiles::CxVariableAttachmentsRecord& record, std::uint64_t k) {
    const std::uint64_t row = k / 2;
    if (row >= record.entries.size()) {
      return std::unexpected(cx("CX variable-attachment item references a missing row"));
    }
    const smiles::CxVariableAttachment& entry = record.entries[row];
    if (k % 2 == 1) return op(apply_cx_variable_attachment(g_, entry));
    if (entry.atom >= g_.atoms.size()) return {};
    // Built anew for each check, so that the degree reflects bonds changed by earlier events.
    const QueryAdjacency adjacency = build_query_adjacency(g_);
    // The atom must have exactly one bond. An atom with no bond is refused too, with the same
    // message, which goes both to stderr and into the returned error.
    if (adjacency.degree(entry.atom) != 1) {
      write_stderr_line("position variation bond to atom with more than one bond");
      return std::unexpected(lowering(CxLoweringError::InvalidGraph{
          std::string("position variation bond to atom with more than one bond")}));
    }
    return {};
  }

  // Follows the same sequence as progress() but collects the rows in rows_ and leaves the
  // conformer to apply_coordinates(). This lets run() finish a record whose completion is absent.
  Result coordinates(const CxProgressEvent& event, const smiles::CxCoordinatesRecord& record) {
    switch (event.status) {
      case CxProgressStatus::Begin:
        if (coordinates_.open) return std::unexpected(cx(kCoordinates.invalid_begin));
        coordinates_ = Progress{true, event.record, 0};
        // Drops the rows of an earlier coordinate record, which would otherwise shift the new ones
        // to the wrong atoms.
        rows_.clear();
        return {};
      case CxProgressStatus::Item:
        if (!event.item) return std::unexpected(cx(kCoordinates.missing_index));
        if (!coordinates_.open) return std::unexpected(cx(kCoordinates.no_begin));
        if (coordinates_.record != event.record || *event.item != coordinates_.next) {
          return std::unexpected(cx(kCoordinates.out_of_order));
        }
        if (*event.item >= record.points.size()) {
          return std::unexpected(cx("CX coordinate item checkpoint references a missing row"));
        }
        rows_.push_back(record.points[*event.item]);
        ++coordinates_.next;
        return {};
      case CxProgressStatus::Complete:
        if (!coordinates_.open) return std::unexpected(cx(kCoordinates.completion_no_begin));
        // Closed before the checks, so run() does not apply the same record a second time.
        coordinates_.open = false;
        if (coordinates_.record != event.record || coordinates_.next != record.points.size()) {
          return std::unexpected(cx(kCoordinates.mismatch));
        }
        return apply_coordinates(record);
    }
    return {};
  }

  // Builds one conformer from rows_, with row i belonging to atom i. The callers have already made
  // sure that rows_ holds every point of the record.
  Result apply_coordinates(const smiles::CxCoordinatesRecord& record) {
    if (g_.atoms.size() > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(cx("CX atom count exceeds source unsigned32 domain"));
    }
    model::Conformer3D conformer;
    conformer.id = record.ordinal;
    // Every atom gets a position, so atoms without a row, or with a row marked as not present,
    // stay at the origin.
    conformer.coordinates.assign(g_.atoms.size(), {0.0, 0.0, 0.0});
    bool three_d = false;
    // Stops at the shorter of the two lists; rows beyond the last atom are ignored.
    for (std::size_t i = 0; i < rows_.size() && i < g_.atoms.size(); ++i) {
      if (!rows_[i].present) continue;
      conformer.coordinates[i] = {rows_[i].x, rows_[i].y, rows_[i].z};
      // Heights up to 0.001 either way count as flat: 0.0005 leaves the flag alone, while -0.5
      // sets it.
      if (std::fabs(rows_[i].z) > 0.001) three_d = true;
    }
    // Both conditions are needed: a record marked as 3D whose rows are all flat gives a conformer
    // that is not 3D.
    conformer.is_3d = record.is_3d && three_d;
    if (auto ok = model::validate_3d_coordinate_rows(g_.conformers, g_.atoms.size(), std::move(conformer));
        !ok) {
      return std::unexpected(lowering(CxLoweringError::InvalidGraph{
          model::QueryGraphError(model::QueryGraphError::CoordinateValidation{ok.error()}).message()}));
    }
    return {};
  }

  // ---- the substance-group hierarchy ------------------------------------------

  Result write_back() {
    // Nothing was linked, so the copy is dropped and the graph's groups are left as they are.
    if (!changed_) {
      working_.clear();
      return {};
    }
    changed_ = false;
    // Replaces the groups of the graph with the working copy in one step. The copy is moved from,
    // so it must not be read again until the next record begin fills it.
    if (auto ok = model::set_substance_groups(g_, std::move(working_)); !ok) {
      return std::unexpected(SmartsParseError::QueryGraph{ok.error()});
    }
    working_.clear();
    return {};
  }

  // Writes back, then reports `error` (or the write-back's own failure).
  Result fail_after_write_back(const CxLoweringError& error) {
    // Links made before the failure are kept in the graph. If writing them fails, that error takes
    // the place of the one passed in.
    if (auto ok = write_back(); !ok) return ok;
    return std::unexpected(cx(error.message()));
  }

  // Replays parent and child links on a copy of the substance groups. Two parents with 2 and 1
  // children give: record begin, parent 0, items 0 and 1, parent 1, item 2, completion. Item
  // numbers run on through the whole record, while pending_children_ starts again at each parent,
  // so item 2 is child 0 of parent 1.
  Result hierarchy(const CxProgressEvent& event, const smiles::CxSGroupHierarchyRecord& record) {
    const bool same = hierarchy_open_ && hierarchy_record_ == event.record;
    // A begin without an item index opens the record; a begin with one opens a parent row within
    // it.
    if (event.status == CxProgressStatus::Begin && !event.item) {
      if (hierarchy_open_) {
        if (auto ok = write_back(); !ok) return ok;
        return std::unexpected(cx("CX SGroup hierarchy progress has an invalid begin checkpoint"));
      }
      // Links are made on this copy, and write_back() later hands all of them to the graph
      // together.
      working_ = g_.substance_groups;
      hierarchy_open_ = true;
      hierarchy_record_ = event.record;
      changed_ = false;
      parents_seen_ = 0;
      children_seen_ = 0;
      pending_.reset();
      pending_row_ = 0;
      pending_children_ = 0;
      return {};
    }
    if (event.status == CxProgressStatus::Begin) {
      const std::uint64_t p = *event.item;
      if (!hierarchy_open_) return std::unexpected(cx("CX SGroup hierarchy parent has no record begin"));
      if (p >= record.entries.size()) {
        return std::unexpected(cx("CX SGroup hierarchy parent references a missing row"));
      }
      // A new parent may start only when the one before it has had all its children. The first
      // parent has none before it and passes at once.
      const bool previous_done =
          !has_pending_ || pending_children_ >= record.entries[pending_row_].children.size();
      if (same && p == parents_seen_ && previous_done) {
        auto parent = find_cx_hierarchy_parent(working_, record.entries[p].parent);
        if (!parent) return fail_after_write_back(parent.error());
        // The parent found is kept for the child items that follow, which link to it without
        // another search.
        pending_ = *parent;
        has_pending_ = true;
        pending_row_ = p;
        pending_children_ = 0;
        ++parents_seen_;
        return {};
      }
      if (auto ok = write_back(); !ok) return ok;
      return std::unexpected(cx("CX SGroup hierarchy parent checkpoints are out of order"));
    }
    if (event.status == CxProgressStatus::Item) {
      if (!event.item) return std::unexpected(cx("CX SGroup hierarchy item checkpoint has no child index"));
      if (!hierarchy_open_) return std::unexpected(cx("CX SGroup hierarchy item has no begin checkpoint"));
      if (!same) {
        return fail_after_write_back(
            CxLoweringError::InvalidGraph{std::string("CX SGroup hierarchy item references another record")});
      }
      // Compared with the count for the whole record, not with the position within the current
      // parent.
      if (*event.item != children_seen_) {
        return fail_after_write_back(CxLoweringError::InvalidGraph{
            std::string("CX SGroup hierarchy item checkpoints are out of order")});
      }
      if (!has_pending_ || pending_row_ >= record.entries.size()) {
        return fail_after_write_back(CxLoweringError::InvalidGraph{
            std::string(has_pending_ ? "CX SGroup hierarchy item checkpoint references a missing parent"
                                     : "CX SGroup hierarchy child has no matching parent checkpoint")});
      }
      const auto& children = record.entries[pending_row_].children;
      // The current parent has no children left, so another parent must begin before the next
      // item.
      if (pending_children_ >= children.size()) {
        return fail_after_write_back(CxLoweringError::InvalidGraph{
            std::string("CX SGroup hierarchy child has no matching parent checkpoint")});
      }
      // has_pending_ tells that a parent row was begun, while pending_ holds the parent to link
      // to. If pending_ is empty, no link is made but the child is still counted, which keeps the
      // order checks right.
      if (pending_) {
        auto linked = link_cx_hierarchy_child(working_, *pending_, children[pending_children_]);
        if (!linked) return fail_after_write_back(linked.error());
        // Once set, the flag stays set until the write-back, even if later children change
        // nothing.
        changed_ = changed_ || *linked;
      }
      ++pending_children_;
      ++children_seen_;
      return {};
    }
    // Completion.
    if (!hierarchy_open_) return std::unexpected(cx("CX SGroup hierarchy completion has no begin checkpoint"));
    // Cleared on every path through the completion, so that run() does not write back again and
    // the next record starts without a pending parent.
    hierarchy_open_ = false;
    has_pending_ = false;
    std::uint64_t total_children = 0;
    // The expected total covers all parents, to match children_seen_, which is not reset between
    // them.
    for (const auto& entry : record.entries) total_children += entry.children.size();
    if (same && !event.item && children_seen_ == total_children &&
        parents_seen_ == record.entries.size()) {
      return write_back();
    }
    // Even when the counts do not match, the links already made are written before the error is
    // returned.
    if (auto ok = write_back(); !ok) return ok;
    return std::unexpected(cx("CX SGroup hierarchy completion does not match parsed children"));
  }

  model::QueryGraph& g_;
  const smiles::CxExtensions& cx_;
  std::uint64_t& position_;

  Progress coordinates_;
  // Rows committed by the coordinate record in progress, in point order; apply_coordinates() reads
  // them by atom index.
  std::vector<smiles::CxPoint> rows_;
  Progress stereo_;
  Progress link_nodes_;
  Progress constraints_;
  Progress wedges_;
  Progress double_bonds_;
  Progress attachments_;
  Progress data_sgroups_;
  Progress polymers_;
  // Number given to the next data or polymer SGroup, counted over the whole walk.
  std::uint32_t ordinal_ = 0;
  std::vector<std::uint32_t> stereo_keys_;

  bool hierarchy_open_ = false;
  std::size_t hierarchy_record_ = 0;
  // Filled at a hierarchy record's begin and emptied by write_back(); only meaningful while
  // hierarchy_open_ is true.
  std::vector<model::SubstanceGroup> working_;
  bool changed_ = false;
  std::uint64_t parents_seen_ = 0;
  std::uint64_t children_seen_ = 0;
  std::optional<CxHierarchyParent> pending_;
  bool has_pending_ = false;
  std::uint64_t pending_row_ = 0;
  std::uint64_t pending_children_ = 0;
};

}  // namespace

// On failure the position tells where the replay stopped, and the graph keeps the changes made up
// to then, so a caller that needs the old graph must hold a copy. With no events and no finishing
// step the position is left as it was.
std::expected<void, SmartsParseError> lower_cx_onto_query_graph(
    model::QueryGraph& graph, const smiles::CxExtensions& extensions, std::uint64_t& position) {
  return Walk(graph, extensions, position).run();
}

}  // namespace tarvex::smarts
