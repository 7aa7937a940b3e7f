/*
 * Turns a query graph into SMARTS text followed by a "|...|" block of CX items. The entry point
 * works on a copy: the SMARTS writer yields the text and the output order of atoms and bonds, and
 * the item builders share those two orders because the block names atoms and bonds by output
 * position, not graph index. An empty item adds nothing; an error ends the writing. Steps depend
 * on each other: the choice of coordinates steers the wedges, wedging must precede the wedge,
 * ring-bond and stereo-group items, and data groups are numbered before polymer groups.
 */
#include "smarts/cx_smarts_write.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "core/rings/ring_finding.hpp"
#include "core/stereo/atropisomer_wedging.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_numeric.hpp"
#include "core/values/property_string.hpp"
#include "smarts/query_adjacency.hpp"
#include "smarts/smarts_cleanup.hpp"
#include "smarts/smarts_write.hpp"
#include "smarts/stderr_lines.hpp"
#include "smiles/cx_write_atoms.hpp"
#include "smiles/cx_write_coordinates.hpp"

namespace tarvex::smarts {
namespace {

using model::PropertyText;
using model::PropertyValue;
using Item = std::expected<std::string, SmartsWriteError>;

std::string text_of(const PropertyValue& value) { return core::format_property_value(value); }

// Output position of every atom (0 for an atom not written).
std::vector<std::uint64_t> position_map(std::size_t count, std::span<const std::uint64_t> order) {
  // Inverts the order: {2, 0, 1} becomes {1, 2, 0}. An atom listed twice keeps its last position
  // here, whereas first_position gives the first. The value 0 is also the position of the first
  // written atom, so it can't be used to test whether an atom was written.
  std::vector<std::uint64_t> positions(count, 0);
  for (std::size_t p = 0; p < order.size(); ++p) {
    // Out-of-range entries are dropped silently, so callers that must report them check the order
    // before calling.
    if (order[p] < count) positions[order[p]] = p;
  }
  return positions;
}

// Position of an atom's first occurrence in the order, or the order's length.
std::uint64_t first_position(std::span<const std::uint64_t> order, std::uint64_t atom) {
  // A linear search. For an atom that was not written the result is one past the last position, so
  // in comparisons such an atom ranks after the written ones.
  const auto it = std::find(order.begin(), order.end(), atom);
  return static_cast<std::uint64_t>(it - order.begin());
}

// ---- the coordinate conformer ---------------------------------------------------

struct ChosenConformer {
  // Both pointers refer into the graph's conformer block and own nothing, so that block must stay
  // unchanged while a choice is in use. choose_conformer sets exactly one of them.
  const model::Conformer2D* two_d = nullptr;
  const model::Conformer3D* three_d = nullptr;

  // Needs one pointer to be set: with both null the second return would dereference null. A
  // default-constructed value must therefore not be viewed.
  [[nodiscard]] core::ConformerView view() const {
    if (two_d != nullptr) return core::ConformerView::two_d(two_d->coordinates);
    return core::ConformerView::three_d(three_d->coordinates, three_d->is_3d);
  }
};

// Picks the first conformer of one dimension. When the source order is stored, only its front
// entry counts; without it the graph must hold a single kind, since nothing else tells which kind
// came first.
std::expected<ChosenConformer, SmartsWriteError> choose_conformer(const model::QueryGraph& graph) {
  const auto& block = graph.conformers;
  if (block.source_conformer_order) {
    const auto& order = *block.source_conformer_order;
    if (order.empty()) return std::unexpected(SmartsWriteError::CxMissingConformer{});
    // Front values other than the 3D marker select the 2D list. A marker whose list is empty is an
    // error; there is no falling back to the other list.
    if (order.front() == model::kConformerOrder3D) {
      if (block.conformers_3d.empty()) return std::unexpected(SmartsWriteError::CxMissingConformer{});
      return ChosenConformer{nullptr, &block.conformers_3d.front()};
    }
    if (block.conformers_2d.empty()) return std::unexpected(SmartsWriteError::CxMissingConformer{});
    return ChosenConformer{&block.conformers_2d.front(), nullptr};
  }
  // Two kinds and no stored order is ambiguous, so this fails instead of preferring one.
  if (!block.conformers_2d.empty() && !block.conformers_3d.empty()) {
    return std::unexpected(SmartsWriteError::CxCoordinateSource{
        model::CoordinateBlockError::MissingSourceConformerOrder{}});
  }
  if (!block.conformers_2d.empty()) return ChosenConformer{&block.conformers_2d.front(), nullptr};
  if (!block.conformers_3d.empty()) return ChosenConformer{nullptr, &block.conformers_3d.front()};
  return std::unexpected(SmartsWriteError::CxMissingConformer{});
}

// ---- atom items --------------------------------------------------------------------

Item atom_labels(const model::QueryGraph& graph, std::span<const std::uint64_t> order) {
  // Gives each written atom one slot, with ';' between slots, so a label's place in the list
  // identifies its atom. Three atoms with only the middle one labelled R1 give "$;R1;$". A slot's
  // text comes from the first source that applies: the generic query label, then for atoms with
  // atomic number 0 the Pol/Mod dummy label and the attachment point, and last atomLabel.
  std::string joined;
  bool any = false;
  for (std::size_t p = 0; p < order.size(); ++p) {
    // Unchecked access: write_query_graph_cxsmarts has tested the whole atom order against the
    // graph before this runs.
    const model::QueryAtom& atom = graph.atoms[order[p]];
    const model::PropertyStore& props = atom.body.props;
    std::string label;
    if (const PropertyValue* generic = props.get("_QueryAtomGenericLabel")) {
      label = text_of(*generic) + "_p";
    } else if (atom.atomic_number != 0) {
      if (const PropertyValue* value = props.get("atomLabel")) label = text_of(*value);
    } else {
      // Set once a dummy atom has its label, which keeps the lower-ranking sources below from
      // replacing it.
      bool done = false;
      if (const PropertyValue* dummy = props.get("dummyLabel")) {
        const std::string text = text_of(*dummy);
        if (text == "Pol" || text == "Mod") {
          label = text + "_p";
          done = true;
        }
      }
      if (!done) {
        if (const PropertyValue* point = props.get("_fromAttchpt")) {
          // An unreadable value fails the whole write, but a readable one other than 1 or 2 is
          // passed over, and the atom falls back to atomLabel.
          auto number = core::property_value_as_i32(*point);
          if (!number) {
            return std::unexpected(
                SmartsWriteError::CxAtomPropertyInt{order[p], "_fromAttchpt", std::move(number.error())});
          }
          if (*number == 1 || *number == 2) {
            label = "_AP" + std::to_string(*number);
            done = true;
          }
        }
      }
      if (!done) {
        if (const PropertyValue* value = props.get("atomLabel")) label = text_of(*value);
      }
    }
    // Remembers whether some slot has text. Without this an unlabelled graph would yield a bare
    // row of separators between the dollar signs.
    if (!label.empty()) any = true;
    if (p > 0) joined += ';';
    std::string escaped;
    smiles::cx_escape_text(escaped, label, smiles::cx_label_characters);
    joined += escaped;
  }
  if (!any) return std::string();
  return "$" + joined + "$";
}

// Like the labels, one slot per atom, left empty where there is no value: a value 5 on the second
// of three atoms gives "$_AV:;5;$". There is no test for all slots being empty, so the caller must
// ask for this item only when some atom has the property.
Item atom_values(const model::QueryGraph& graph, std::span<const std::uint64_t> order) {
  std::string joined;
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (p > 0) joined += ';';
    if (const PropertyValue* value = graph.atoms[order[p]].body.props.get("molFileValue")) {
      joined += smiles::cx_escape_value_text(text_of(*value));
    }
  }
  return "$_AV:" + joined + "$";
}

// Collects output positions by electron count. The map is ordered, so lower counts come first
// whatever the atom order, and positions within a count ascend. Counts 1, 2 and 3 use the codes 1,
// 2 and 5.
std::string radicals(const model::QueryGraph& graph, std::span<const std::uint64_t> order) {
  std::map<std::uint8_t, std::vector<std::uint64_t>> groups;
  for (std::size_t p = 0; p < order.size(); ++p) {
    const std::uint8_t count = graph.atoms[order[p]].body.radical_electrons;
    if (count != 0) groups[count].push_back(p);
  }
  std::string item;
  for (const auto& [count, positions] : groups) {
    if (count == 1) {
      item += "^1:";
    } else if (count == 2) {
      item += "^2:";
    } else if (count == 3) {
      item += "^5:";
    } else {
      write_stderr_line("unsupported number of radical electrons " + std::to_string(count));
    }
    for (const std::uint64_t p : positions) item += std::to_string(p) + ",";
  }
  // The comma after each position also separates the groups, as in "^1:0,3,^2:5", so only the very
  // last one has to go.
  if (!item.empty() && item.back() == ',') item.pop_back();
  return item;
}

// Writes the remaining atom properties as ":position.name.value" entries behind one "atomProp"
// prefix, for example "atomProp:0.tag.a:2.tag.b". Name and value are escaped separately, so the
// dots and colons that divide the fields are added after escaping.
Item atom_props(const model::QueryGraph& graph, std::span<const std::uint64_t> order) {
  // atomLabel and molFileValue have items of their own in this block; writing them here too would
  // duplicate them. The other names are left out as well.
  static constexpr std::string_view kSkipped[] = {"atomLabel",       "molParity",      "molFileValue",
                                                  "molRxnExachg",    "molStereoCare",  "molAtomMapNumber",
                                                  "molInversionFlag"};
  std::string item;
  for (std::size_t p = 0; p < order.size(); ++p) {
    const model::QueryAtom& atom = graph.atoms[order[p]];
    auto keys = model::property_keys_without_computed(atom.body.props);
    if (!keys) return std::unexpected(SmartsWriteError::CxPropertyList{order[p], std::move(keys.error())});
    for (const PropertyText& key : *keys) {
      const std::string_view name = key.view();
      // Names with a leading underscore are internal bookkeeping in this code, such as
      // "_fromAttchpt", and stay out of the text.
      if (name.starts_with("_")) continue;
      if (std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped)) continue;
      const PropertyValue* value = atom.body.props.get(name);
      // The key was just listed by the same store, so a failed look-up means the store contradicts
      // itself; it is reported rather than skipped.
      if (value == nullptr) {
        std::vector<std::uint8_t> bytes(name.begin(), name.end());
        return std::unexpected(SmartsWriteError::CxRequiredProperty{
            atom.id, errors::PropertyLookupError::Missing{errors::MissingPropertyError::Record{bytes}}});
      }
      const std::string text = text_of(*value);
      // These dummy labels carry nothing extra here: atom_labels can express Pol and Mod as
      // "Pol_p" and "Mod_p", and an attachment point as "_AP1" or "_AP2". A dummyLabel with other
      // text on an ordinary atom is still written.
      if (name == "dummyLabel" &&
          (text == "*" || text == "Pol" || text == "Mod" ||
           (atom.atomic_number == 0 && atom.body.props.contains("_fromAttchpt")))) {
        continue;
      }
      item += ":" + std::to_string(p) + "." + smiles::cx_escape_value_text(name) + "." +
              smiles::cx_escape_value_text(text);
    }
  }
  if (item.empty()) return std::string();
  return "atomProp" + item;
}

// ---- bond items ----------------------------------------------------------------------

// A bond's atropisomer entry in the wedge map (chiral-centre entries carry
// no direction and do not count).
const core::WedgeChoice* atropisomer_record(const core::WedgeSelection* map, std::uint64_t bond_id) {
  if (map == nullptr) return nullptr;
  // The look-up goes by bond id, not row number. The pointer returned belongs to the map and lasts
  // only as long as the map is left alone.
  const core::WedgeChoice* record = map->find(bond_id);
  return record != nullptr && !record->is_chiral_center() ? record : nullptr;
}

// The ends of a bond as the wedging left them: its atropisomer entry's start
// and other atom, else the row's begin and end.
std::pair<std::uint64_t, std::uint64_t> wedged_ends(const model::QueryGraph& graph,
                                                    const core::WedgeSelection* map,
                                                    std::uint64_t bond) {
  const model::Bond& row = graph.bonds[bond].bond;
  // The wedging may start a mark at the row's end atom, so callers that need the marked direction
  // must use these ends and not the row's own.
  if (const core::WedgeChoice* record = atropisomer_record(map, row.id.value)) {
    return {record->begin, record->end};
  }
  return {row.begin.value, row.end.value};
}

// An empty result means there is no single-bond mark to write. wedges relies on this to move on to
// its other sources, the stored configuration property and the chiral-centre entries.
std::string_view wedge_code(model::BondDirection direction) {
  switch (direction) {
    case model::BondDirection::BeginWedge:
      return "wU";
    case model::BondDirection::BeginDash:
      return "wD";
    case model::BondDirection::Unknown:
      return "w";
    default:
      return "";
  }
}

// A bond with either value is an axis; the marks themselves sit on the bonds next to it.
bool is_atropisomer_stereo(model::BondStereo stereo) {
  return stereo == model::BondStereo::AtropCw || stereo == model::BondStereo::AtropCcw;
}

// Without coordinates an atropisomer mark means something only relative to
// the written order: the axis `y` written end before begin, or the far
// end's two carriers written in reverse index order, each flip the mark.
std::expected<bool, SmartsWriteError> atropisomer_mark_flipped(const model::QueryGraph& graph,
                                                               const QueryAdjacency& adjacency,
                                                               const core::WedgeSelection* map,
                                                               std::span<const std::uint64_t> atom_order,
                                                               std::uint64_t y, std::uint64_t start) {
  // Returns true for an odd number of reversals. Take axis 3-4 with the mark starting at 3, and
  // atom 4 carrying 6 and 7. Output order 3, 4, 7, 6 has one reversal, the carriers, so the mark
  // flips. Output order 4, 7, 6, 3 reverses the axis as well, and the two cancel.
  const auto [y0, y1] = wedged_ends(graph, map, y);
  const std::uint64_t ends[2] = {y0, y1};
  std::array<std::vector<std::uint64_t>, 2> carriers;
  for (std::size_t e = 0; e < 2; ++e) {
    for (const QueryNeighbor& n : adjacency.row(ends[e])) {
      // A carrier is a bond at an axis end other than the axis itself. An end without one leaves
      // the mark nothing to refer to, hence the error below.
      if (n.bond != y) carriers[e].push_back(n.bond);
    }
    if (carriers[e].empty()) return std::unexpected(SmartsWriteError::CxBondConfigAtropMissingCarriers{y});
    // With a single carrier there is no pair to put in order, so that end cannot add a flip.
    if (carriers[e].size() != 2) continue;
    std::array<std::uint64_t, 2> far{};
    for (std::size_t k = 0; k < 2; ++k) {
      const model::Bond& row = graph.bonds[carriers[e][k]].bond;
      if (row.begin.value == ends[e]) {
        far[k] = row.end.value;
      } else if (row.end.value == ends[e]) {
        far[k] = row.begin.value;
      } else {
        return std::unexpected(SmartsWriteError::CxStereoGroup{
            errors::AtropisomerError(errors::AtropisomerError::SourcePrecondition{"bad index"})});
      }
    }
    // Sorts the pair by the index of the outer atom. The parity test below measures the written
    // order against this index order, so the result would depend on adjacency order without the
    // swap.
    if (far[1] < far[0]) std::swap(carriers[e][0], carriers[e][1]);
  }
  // First reversal: the axis end that the wedging calls the beginning is written after the other
  // one.
  unsigned parity = first_position(atom_order, y0) > first_position(atom_order, y1) ? 1 : 0;
  // The mark sits at `start`, so the carriers that matter are those at the opposite end of the
  // axis.
  const std::size_t far_end = start == y0 ? 1 : 0;
  if (carriers[far_end].size() == 2) {
    std::array<std::uint64_t, 2> far{};
    for (std::size_t k = 0; k < 2; ++k) {
      const std::uint64_t carrier = carriers[far_end][k];
      // Uses the ends as wedged, so a carrier that has its own atropisomer entry is read in that
      // entry's direction. A carrier touching the far end with neither atom is reported as an
      // error.
      const auto [begin, end] = wedged_ends(graph, map, carrier);
      if (begin == ends[far_end]) {
        far[k] = end;
      } else if (end == ends[far_end]) {
        far[k] = begin;
      } else {
        return std::unexpected(SmartsWriteError::CxWedge{errors::WedgeError(errors::WedgeError::CenterNotIncident{
            model::BondId(carrier), model::AtomId(ends[far_end])})});
      }
    }
    // Second reversal: the carrier with the higher outer index is written first. Atoms missing
    // from the order rank last.
    if (first_position(atom_order, far[1]) < first_position(atom_order, far[0])) ++parity;
  }
  return parity % 2 == 1;
}

// The wedge item: wedges, hashes and wavy bonds with the atom each starts at.
// In atropisomer mode only the marks next to an atropisomer axis.
Item wedges(const model::QueryGraph& graph, std::span<const std::uint64_t> atom_order,
            std::span<const std::uint64_t> bond_order, const ChosenConformer* conformer,
            const core::WedgeSelection* map, bool atropisomer_only) {
  // A null conformer means the block has no coordinates, even if the graph has some. A plain wedge
  // says nothing without a drawing, so this flag decides which marks may be written.
  const bool coordinates_written = conformer != nullptr;
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  // Entries are collected by code, and the ordered keys fix the output sequence as "w", then "wD",
  // then "wU", independent of bond order.
  std::map<std::string, std::vector<std::string>> groups;
  for (std::size_t i = 0; i < bond_order.size(); ++i) {
    const std::uint64_t x = bond_order[i];
    if (x >= graph.bonds.size()) {
      return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{x, graph.bonds.size()});
    }
    const model::Bond& bond = graph.bonds[x].bond;
    const core::WedgeChoice* atropisomer = atropisomer_record(map, bond.id.value);
    // The atom the mark is drawn from. An atropisomer entry overrides the row here and in the
    // direction below, because both describe the same mark and must come from the same source.
    std::uint64_t start = atropisomer != nullptr ? atropisomer->begin : bond.begin.value;
    // Wedge marks are considered on single and aromatic bonds only; other orders are passed over
    // whatever direction they store.
    if (bond.order != model::BondOrder::Single && bond.order != model::BondOrder::Aromatic) continue;
    // The cast relies on the numeric values of the entry's kind agreeing with those of
    // BondDirection; changing one enumeration means changing the other.
    const model::BondDirection direction =
        atropisomer != nullptr ? static_cast<model::BondDirection>(atropisomer->kind) : bond.direction;
    std::string code(wedge_code(direction));
    if (atropisomer_only && code != "wU" && code != "wD") continue;
    bool write = false;
    if (code == "wU" || code == "wD") {
      std::optional<std::uint64_t> axis;
      // Looks for an axis among the other bonds at the starting atom. The first one found decides,
      // so an atom shared by two axes is judged by the earlier adjacency entry.
      for (const QueryNeighbor& n : adjacency.row(start)) {
        if (n.bond == x) continue;
        if (n.bond >= graph.bonds.size()) {
          return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{n.bond, graph.bonds.size()});
        }
        if (is_atropisomer_stereo(graph.bonds[n.bond].bond.stereo)) {
          axis = n.bond;
          break;
        }
      }
      if (!axis) {
        // A wedge away from an axis describes a drawn centre, so it needs the coordinates in the
        // text and has no place in atropisomer mode.
        write = !atropisomer_only && coordinates_written;
      } else {
        // A mark beside an axis is kept even without coordinates, but then its meaning depends on
        // the written order, so it may have to be exchanged for its opposite.
        write = true;
        if (!coordinates_written) {
          auto flipped = atropisomer_mark_flipped(graph, adjacency, map, atom_order, *axis, start);
          if (!flipped) return std::unexpected(std::move(flipped.error()));
          if (*flipped) code = code == "wU" ? "wD" : "wU";
        }
      }
    } else if (code == "w") {
      // A wavy bond states that the configuration is unknown, which holds with or without a
      // drawing.
      write = true;
    } else if (!atropisomer_only) {
      // Reached when the bond has no usable direction. The stored configuration number is tried
      // first: 2 gives a wavy bond regardless of coordinates, while 1 and 3 give a wedge and a
      // hash only when coordinates are written.
      bool from_property = false;
      if (const PropertyValue* cfg = bond.properties.get("_MolFileBondCfg")) {
        auto value = core::property_value_as_u32(*cfg);
        if (!value) {
          return std::unexpected(
              SmartsWriteError::CxBondPropertyUInt{bond.id.value, "_MolFileBondCfg", std::move(value.error())});
        }
        if (*value == 2) {
          code = "w";
          write = from_property = true;
        } else if (*value == 1 || *value == 3) {
          from_property = true;
          if (coordinates_written) {
            code = *value == 1 ? "wU" : "wD";
            write = true;
          }
        }
      }
      // The wedge map comes second. A number 1, 2 or 3 in the property has already settled the
      // bond, so the map cannot override it.
      if (!from_property && coordinates_written) {
        const core::WedgeChoice* record = map != nullptr ? map->find(bond.id.value) : nullptr;
        if (record != nullptr && record->is_chiral_center()) {
          // A chiral-centre entry names only the atom, so the direction is worked out from the
          // chosen conformer. The conformer is non-null here because coordinates are written.
          auto drawn = core::query_bond_wedge_direction(graph, x, record->atom, conformer->view());
          if (!drawn) return std::unexpected(SmartsWriteError::CxWedge{std::move(drawn.error())});
          code = wedge_code(*drawn);
          write = code == "wU" || code == "wD";
          // The row begins at the other atom, so the mark has to be reported from the row's end,
          // where the centre is.
          if (record->atom != bond.begin.value) start = bond.end.value;
        } else if (direction == model::BondDirection::EitherDouble) {
          code = "w";
          write = true;
        }
      }
    }
    if (!write || code.empty()) continue;
    // Both numbers are output positions: `i` is the place in the bond order, not the graph row
    // `x`. "wU:2.1" is a wedge on the second written bond, starting at the third written atom.
    groups[code].push_back(std::to_string(first_position(atom_order, start)) + "." + std::to_string(i));
  }
  std::string item;
  for (const auto& [prefix, entries] : groups) {
    if (!item.empty()) item += ',';
    item += prefix + ":";
    for (std::size_t k = 0; k < entries.size(); ++k) item += (k > 0 ? "," : "") + entries[k];
  }
  return item;
}

// Gives cis, trans and unspecified double bonds in large rings. Stored stereo refers to the bond's
// two reference atoms, while the text is read relative to the neighbour written first at each end,
// so the mark is converted by counting the ends where those two differ.
Item ring_double_bond_stereo(const model::QueryGraph& graph, const core::RingInfo& rings,
                             std::span<const std::uint64_t> atom_order,
                             std::span<const std::uint64_t> bond_order) {
  // The ring data comes from the wedging step; without it no bond can be recognised as a ring bond
  // and the item is empty.
  if (!rings.initialized) return std::string();
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  const std::vector<std::uint64_t> positions = position_map(graph.atoms.size(), atom_order);
  std::vector<std::uint64_t> cis, trans, unknown;
  for (std::size_t i = 0; i < bond_order.size(); ++i) {
    const std::uint64_t x = bond_order[i];
    if (x >= rings.bond_members.size() || rings.bond_members[x].empty()) continue;
    // The smallest ring counts: a bond shared by a six- and a ten-membered ring is skipped. In
    // smaller rings the ring itself practically forces the cis form, so there is nothing to state.
    if (core::min_bond_ring_size(rings, x) < 8) continue;
    if (x >= graph.bonds.size()) {
      return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{x, graph.bonds.size()});
    }
    const model::Bond& bond = graph.bonds[x].bond;
    if (bond.order != model::BondOrder::Double && bond.order != model::BondOrder::Aromatic) continue;
    if (bond.stereo == model::BondStereo::Any) {
      unknown.push_back(i);
      continue;
    }
    if (bond.stereo != model::BondStereo::Cis && bond.stereo != model::BondStereo::Trans) continue;
    bool flip = false;
    const std::uint64_t ends[2] = {bond.begin.value, bond.end.value};
    for (std::size_t side = 0; side < 2; ++side) {
      const std::uint64_t atom = ends[side];
      const std::uint64_t partner = ends[1 - side];
      // With two bonds or fewer the end has at most one substituent besides the double bond, so no
      // other neighbour can take the reference's place and the stored reference atoms are not
      // needed.
      if (adjacency.degree(atom) <= 2) continue;
      if (bond.stereo_atoms.size() != 2) {
        return std::unexpected(SmartsWriteError::CxRingStereoReferenceMissing{x, side});
      }
      const std::uint64_t reference = bond.stereo_atoms[side].value;
      if (reference >= atom_order.size()) {
        return std::unexpected(SmartsWriteError::CxRingAtomOrderIndex{reference, atom_order.size()});
      }
      for (const QueryNeighbor& n : adjacency.row(atom)) {
        if (n.atom == partner || n.atom == reference) continue;
        // The other substituent is written before the reference, so the text refers to the
        // opposite side. One such end turns cis into trans; two cancel.
        if (positions[n.atom] < positions[reference]) flip = !flip;
      }
    }
    // Inequality works as exclusive-or: stored cis with a flip becomes trans, and stored trans
    // with a flip becomes cis.
    const bool is_cis = (bond.stereo == model::BondStereo::Cis) != flip;
    (is_cis ? cis : trans).push_back(i);
  }
  std::string item;
  auto group = [&](std::string_view prefix, const std::vector<std::uint64_t>& list) {
    if (list.empty()) return;
    if (!item.empty()) item += ',';
    item += prefix;
    for (std::size_t k = 0; k < list.size(); ++k) item += (k > 0 ? "," : "") + std::to_string(list[k]);
  };
  group("c:", cis);
  group("t:", trans);
  group("ctu:", unknown);
  return item;
}

// Lists the bonds of one order as "C:0.1,2.3", each entry being the position of the begin atom and
// the position of the bond. Naming the begin atom preserves the bond's direction, which the bond
// position alone would lose.
Item typed_bonds(const model::QueryGraph& graph, std::span<const std::uint64_t> atom_order,
                 std::span<const std::uint64_t> bond_order, model::BondOrder order, char letter) {
  std::string item;
  for (std::size_t i = 0; i < bond_order.size(); ++i) {
    const std::uint64_t x = bond_order[i];
    if (x >= graph.bonds.size()) {
      return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{x, graph.bonds.size()});
    }
    const model::Bond& bond = graph.bonds[x].bond;
    if (bond.order != order) continue;
    // The prefix is added with the first match only, so a graph without such bonds yields an empty
    // item.
    item += item.empty() ? std::string(1, letter) + ":" : ",";
    item += std::to_string(first_position(atom_order, bond.begin.value)) + "." + std::to_string(i);
  }
  return item;
}

// A zero-order bond needs no direction, so its output position alone is enough, as in "Z:1,4".
Item zero_bonds(const model::QueryGraph& graph, std::span<const std::uint64_t> bond_order) {
  std::string item;
  for (std::size_t i = 0; i < bond_order.size(); ++i) {
    const std::uint64_t x = bond_order[i];
    if (x >= graph.bonds.size()) {
      return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{x, graph.bonds.size()});
    }
    if (graph.bonds[x].bond.order != model::BondOrder::Zero) continue;
    item += item.empty() ? "Z:" : ",";
    item += std::to_string(i);
  }
  return item;
}

// ---- link nodes and stereo groups ------------------------------------------------------

Item link_nodes(const model::QueryGraph& graph, std::span<const std::uint64_t> atom_order) {
  const PropertyValue* source = graph.props.get("_molLinkNodes");
  if (source == nullptr) return std::string();
  const std::string text = text_of(*source);
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  const std::vector<std::uint64_t> positions = position_map(graph.atoms.size(), atom_order);
  std::string item;
  std::size_t from = 0;
  // The bound includes the text's length so that the last piece is handled like the others; `from`
  // then becomes length plus one and ends the loop. Empty pieces are ignored.
  while (from <= text.size()) {
    std::size_t bar = text.find('|', from);
    if (bar == std::string::npos) bar = text.size();
    const std::string spec = text.substr(from, bar - from);
    from = bar + 1;
    if (spec.empty()) continue;
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at <= spec.size()) {
      std::size_t blank = spec.find(' ', at);
      if (blank == std::string::npos) blank = spec.size();
      if (blank > at) tokens.push_back(spec.substr(at, blank - at));
      at = blank + 1;
    }
    std::vector<std::uint32_t> values;
    bool readable = true;
    for (const std::string& token : tokens) {
      // Splitting is done on the space character only, so a token can still contain a tab or line
      // break. Those are rejected here whatever the number conversion makes of them.
      const bool blank = std::any_of(token.begin(), token.end(),
                                     [](char c) { return c == ' ' || (c >= 9 && c <= 13); });
      auto value = core::property_value_as_u32(PropertyValue::string(token));
      if (blank || !value) {
        readable = false;
        break;
      }
      values.push_back(*value);
    }
    if (!readable) {
      // A malformed specification is reported on standard error and dropped, and the remaining
      // ones are still written. Only an atom index outside the graph ends the whole write.
      write_stderr_line("Cannot convert values in LINKNODE '" + spec + "' to unsigned ints");
      continue;
    }
    const std::uint64_t n = values.size();
    // The first test guarantees that values[2] exists before it is read. The 64-bit product keeps
    // a huge bond count from wrapping round; for two bonds, seven values are required.
    if (n < 5 || n < 2ull * values[2] + 3) {
      write_stderr_line("not enough values in LINKNODE '" + spec + "'");
      continue;
    }
    if (!(values[0] >= 1 && values[0] <= values[1])) {
      write_stderr_line("bad counts in LINKNODE '" + spec + "'");
      continue;
    }
    if (values[2] != 2) {
      write_stderr_line("only link nodes with 2 bonds are currently supported");
      continue;
    }
    // Compares the texts, not the numbers, so "4" and "04" count as different atoms.
    if (tokens[3] != tokens[5]) {
      write_stderr_line("bonds don't start at the same atom for LINKNODE '" + spec + "'");
      continue;
    }
    // Converts to indexes from 0. A stored 0 wraps round to the largest 32-bit value, which the
    // range checks below then reject.
    const std::uint32_t link = values[3] - 1;
    const std::uint32_t outer1 = values[4] - 1;
    const std::uint32_t outer2 = values[6] - 1;
    // Reads the adjacency row of its first argument without a check, so the range test for that
    // atom has to come before each call.
    auto bonded = [&](std::uint64_t a, std::uint64_t b) {
      for (const QueryNeighbor& nb : adjacency.row(a)) {
        if (nb.atom == b) return true;
      }
      return false;
    };
    auto out_of_range = [&](std::uint64_t atom) {
      return SmartsWriteError::CanonicalTraversal{smiles::SmilesCodecError::WriterCanonicalInvariant{
          "link-node atom index " + std::to_string(atom) + " is out of range for " +
          std::to_string(graph.atoms.size()) + " atoms"}};
    };
    if (outer1 >= graph.atoms.size()) return std::unexpected(out_of_range(outer1));
    if (link >= graph.atoms.size()) return std::unexpected(out_of_range(link));
    if (!bonded(outer1, link)) {
      write_stderr_line("bond not found between atoms in LINKNODE '" + spec + "'");
      continue;
    }
    if (outer2 >= graph.atoms.size()) return std::unexpected(out_of_range(outer2));
    if (!bonded(outer2, link)) {
      write_stderr_line("bond not found between atoms in LINKNODE '" + spec + "'");
      continue;
    }
    item += std::to_string(positions[link]) + ":" + std::to_string(values[0]) + "." +
            std::to_string(values[1]);
    // With exactly two neighbours the outer atoms are implied. A further neighbour makes the
    // choice ambiguous, so both are named.
    if (adjacency.degree(link) > 2) {
      item += "." + std::to_string(positions[outer1]) + "." + std::to_string(positions[outer2]);
    }
    item += ",";
  }
  if (item.empty()) return std::string();
  item.pop_back();
  return "LN:" + item;
}

// Groups of atropisomer bonds are written through the axis ends that carry
// a mark: a stored wedge or hash, or an atropisomer entry of the wedge map.
Item stereo_groups(const model::QueryGraph& graph, std::span<const std::uint64_t> atom_order,
                   const core::WedgeSelection* map) {
  // Resolves each group to output positions, sorts the groups so that the text does not depend on
  // their stored order, settles the group numbers and then prints.
  if (graph.stereo_groups.empty()) return std::string();
  std::vector<std::uint64_t> positions(graph.atoms.size(), 0);
  for (std::size_t j = 0; j < atom_order.size(); ++j) {
    if (atom_order[j] >= graph.atoms.size()) {
      return std::unexpected(SmartsWriteError::CxSourceAtomOutOfRange{atom_order[j], graph.atoms.size()});
    }
    positions[atom_order[j]] = j;
  }
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  // One group as it will be printed. A write_id of 0 means no number has been chosen yet.
  struct Entry {
    model::StereoGroupKind kind;
    std::uint32_t write_id;
    std::vector<std::uint64_t> positions;
  };
  std::vector<Entry> entries;
  for (const model::StereoGroup& group : graph.stereo_groups) {
    std::vector<std::uint64_t> atoms;
    for (const model::AtomId atom : group.atoms) atoms.push_back(atom.value);
    // The text has no way here to name a bond in a group, so an axis is represented by its ends.
    // The marks looked at below include those the wedging stored in the bond rows, so this must
    // run after it.
    for (const model::BondId bond_id : group.bonds) {
      if (bond_id.value >= graph.bonds.size()) {
        return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{bond_id.value, graph.bonds.size()});
      }
      const model::Bond& bond = graph.bonds[bond_id.value].bond;
      for (const std::uint64_t end : {bond.begin.value, bond.end.value}) {
        if (end >= graph.atoms.size()) {
          return std::unexpected(SmartsWriteError::CxSourceAtomOutOfRange{end, graph.atoms.size()});
        }
        for (const QueryNeighbor& n : adjacency.row(end)) {
          const model::Bond& neighbour = graph.bonds[n.bond].bond;
          if (neighbour.id == bond.id) continue;
          const model::BondDirection d = neighbour.direction;
          if (d == model::BondDirection::BeginWedge || d == model::BondDirection::BeginDash ||
              atropisomer_record(map, neighbour.id.value) != nullptr) {
            // One marked neighbour is enough to include the end. The search of the list stops an
            // atom from being added again when the group already names it or two axes share it.
            if (std::find(atoms.begin(), atoms.end(), end) == atoms.end()) atoms.push_back(end);
            break;
          }
        }
      }
    }
    // A group that ends up without atoms, such as an axis with no marked neighbour, is left out
    // instead of being printed with an empty list.
    if (atoms.empty()) continue;
    Entry entry{group.kind, group.write_id, {}};
    for (const std::uint64_t atom : atoms) {
      if (atom >= graph.atoms.size()) {
        return std::unexpected(SmartsWriteError::CxSourceAtomOutOfRange{atom, graph.atoms.size()});
      }
      entry.positions.push_back(positions[atom]);
    }
    std::sort(entry.positions.begin(), entry.positions.end());
    entries.push_back(std::move(entry));
  }
  // Sorts by kind, stored number and positions. Unnumbered groups come first within their kind,
  // and groups with equal numbers are ordered by position, which decides who keeps a disputed
  // number.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.write_id != b.write_id) return a.write_id < b.write_id;
    return a.positions < b.positions;
  });
  // Stored numbers are claimed first, then gaps are filled from 1. Stored And numbers 0, 2, 2
  // become 1, 2, 3: the second 2 loses its number, the first group takes 1, and the last skips the
  // taken 2. Or and And are numbered separately, so "o1" and "&1" can both occur.
  for (const model::StereoGroupKind kind : {model::StereoGroupKind::Or, model::StereoGroupKind::And}) {
    std::set<std::uint32_t> taken;
    for (Entry& entry : entries) {
      if (entry.kind != kind || entry.write_id == 0) continue;
      if (!taken.insert(entry.write_id).second) {
        write_stderr_line("StereoGroup ID " + std::to_string(entry.write_id) +
                          " is used by more than one group, and will be reassined");
        entry.write_id = 0;
      }
    }
    std::uint32_t last = 0;
    for (Entry& entry : entries) {
      if (entry.kind != kind || entry.write_id != 0) continue;
      do {
        ++last;
      } while (taken.contains(last));
      entry.write_id = last;
      taken.insert(last);
    }
  }
  std::string item;
  // The sorted order is kept although numbers have changed since: stored numbers 0 and 1 come out
  // as 2 followed by 1.
  for (const Entry& entry : entries) {
    if (entry.kind == model::StereoGroupKind::Absolute) {
      item += "a:";
    } else {
      item += (entry.kind == model::StereoGroupKind::Or ? "o" : "&") + std::to_string(entry.write_id) + ":";
    }
    for (const std::uint64_t p : entry.positions) item += std::to_string(p) + ",";
  }
  if (!item.empty()) item.pop_back();
  return item;
}

// ---- substance groups -------------------------------------------------------------------

std::string sgroup_type_text(const model::SubstanceGroup& group) {
  // A TYPE property overrides the typed kind, which is turned into its three-letter code only when
  // the property is absent.
  if (const PropertyValue* type = group.props.get("TYPE")) return text_of(*type);
  using K = model::SubstanceGroupKindCode;
  switch (group.kind.code) {
    case K::Data: return "DAT";
    case K::Superatom: return "SUP";
    case K::MultipleGroup: return "MUL";
    case K::StructuralRepeatUnit: return "SRU";
    case K::Monomer: return "MON";
    case K::Copolymer: return "COP";
    case K::Crosslink: return "CRO";
    case K::Graft: return "GRA";
    case K::Modification: return "MOD";
    case K::Mer: return "MER";
    case K::AnyPolymer: return "ANY";
    case K::MixtureComponent: return "COM";
    case K::Mixture: return "MIX";
    case K::Formulation: return "FOR";
    case K::Generic: return group.kind.generic_text;
  }
  return {};
}

// The property store wins over the typed data record, even if its text is empty. A name other than
// the three known ones gives an empty string when the store lacks it.
std::string sgroup_field_text(const model::SubstanceGroup& group, std::string_view key) {
  if (const PropertyValue* value = group.props.get(key)) return text_of(*value);
  if (!group.data) return {};
  if (key == "FIELDNAME") return group.data->field_name;
  if (key == "FIELDINFO") return group.data->field_info;
  if (key == "QUERYOP") return group.data->query_op;
  return {};
}

std::optional<std::string_view> polymer_label(std::string_view type) {
  // Searched by type code, and the first match wins, so the order of rows matters. COP occurs
  // under four labels; "alt" is found, and the caller then consults the subtype.
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"alt", "COP"}, {"any", "ANY"}, {"blk", "COP"}, {"c", "COM"},   {"co", "COP"},
      {"f", "FOR"},   {"gen", "GEN"}, {"grf", "GRA"}, {"mer", "MER"}, {"mix", "MIX"},
      {"mod", "MOD"}, {"mon", "MON"}, {"n", "SRU"},   {"ran", "COP"}, {"xl", "CRO"}};
  for (const auto& [label, named] : kLabels) {
    if (named == type) return label;
  }
  // No label means the type is not written as a polymer group; DAT and SUP end here, for instance.
  return std::nullopt;
}

// The running number of written groups lives in the graph's properties between the data and
// polymer passes. Absent means that nothing has been numbered yet.
std::expected<std::uint32_t, SmartsWriteError> output_counter(const model::PropertyStore& props) {
  const PropertyValue* value = props.get("_cxsmilesOutputIndex");
  if (value == nullptr) return 0u;
  auto read = core::property_value_as_u32(*value);
  if (!read) return std::unexpected(SmartsWriteError::CxMoleculePropertyUInt{"_cxsmilesOutputIndex", std::move(read.error())});
  return *read;
}

// Leaves the group's number on the group itself for the hierarchy step, which reads it and takes
// it off again.
std::expected<void, SmartsWriteError> set_group_index(model::SubstanceGroup& group, std::uint32_t index) {
  if (auto ok = group.props.insert(PropertyText("_cxsmilesOutputIndex"), PropertyValue::uint32(index)); !ok) {
    return std::unexpected(SmartsWriteError::CxSgroupPropertyWrite{group.id, "_cxsmilesOutputIndex", ok.error()});
  }
  return {};
}

// Indexes the position list without a check, so check_atoms must have accepted the group
// beforehand.
std::string join_positions(const std::vector<model::AtomId>& atoms, const std::vector<std::uint64_t>& positions) {
  std::string out;
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    if (k > 0) out += ',';
    out += std::to_string(positions[atoms[k].value]);
  }
  return out;
}

// The identity that PARENT values refer to: the stored "index", or the group's id where there is
// none. It is different from the number the group receives in the text.
std::expected<std::uint32_t, SmartsWriteError> group_key(const model::SubstanceGroup& group) {
  if (const PropertyValue* index = group.props.get("index")) {
    auto read = core::property_value_as_u32(*index);
    if (!read) return std::unexpected(SmartsWriteError::CxSgroupPropertyUInt{group.id, "index", std::move(read.error())});
    return *read;
  }
  return static_cast<std::uint32_t>(group.id.value);
}

// Runs up to three passes: data groups, polymer groups, then the hierarchy, which can name only
// groups numbered by the first two. It changes the groups and properties passed in, and appends
// its items directly to the block.
std::expected<void, SmartsWriteError> substance_group_items(
    std::uint32_t fields, const model::QueryGraph& graph, std::vector<model::SubstanceGroup>& groups,
    model::PropertyStore& props, std::span<const std::uint64_t> atom_order,
    std::span<const std::uint64_t> bond_order, std::string& block) {
  if (groups.empty()) return {};
  // position_map would ignore a bad entry, so the order is checked here to have it reported.
  for (const std::uint64_t atom : atom_order) {
    if (atom >= graph.atoms.size()) {
      return std::unexpected(SmartsWriteError::CxSourceAtomOutOfRange{atom, graph.atoms.size()});
    }
  }
  const std::vector<std::uint64_t> atom_positions = position_map(graph.atoms.size(), atom_order);
  auto check_atoms = [&](const model::SubstanceGroup& group) -> std::expected<void, SmartsWriteError> {
    for (const model::AtomId atom : group.atoms) {
      if (atom.value >= graph.atoms.size()) {
        return std::unexpected(SmartsWriteError::CxSourceAtomOutOfRange{atom.value, graph.atoms.size()});
      }
    }
    return {};
  };
  if ((fields & kCxSGroups) != 0) {
    auto counter = output_counter(props);
    if (!counter) return std::unexpected(std::move(counter.error()));
    std::string item;
    for (model::SubstanceGroup& group : groups) {
      if (sgroup_type_text(group) != "DAT") continue;
      if (auto ok = check_atoms(group); !ok) return ok;
      if (auto ok = set_group_index(group, *counter); !ok) return ok;
      if (!item.empty()) item += ',';
      // Fields are positional and keep their colons when empty; only the atom list vanishes
      // together with its colon. Atoms 0 and 2, name n and value 5 with nothing else give
      // "SgD:0,2:n:5::::".
      item += "SgD:";
      if (!group.atoms.empty()) item += join_positions(group.atoms, atom_positions) + ":";
      item += smiles::cx_escape_value_text(sgroup_field_text(group, "FIELDNAME")) + ":";
      std::vector<std::string> values;
      // Three possible sources, taken in this order and never mixed. A DATAFIELDS property that is
      // not a list of strings is an error and does not fall through to the typed values.
      if (const PropertyValue* data = group.props.get("DATAFIELDS")) {
        const auto* list = data->if_string_vector();
        if (list == nullptr) {
          return std::unexpected(SmartsWriteError::PropertyValue{
              model::PropertyValueError(model::PropertyValueKind::StringVector, data->kind())});
        }
        for (const PropertyText& v : *list) values.push_back(v.str());
      } else if (group.data) {
        values = group.data->values;
      } else {
        for (const PropertyText& v : group.data_fields) values.push_back(v.str());
      }
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0) item += ',';
        item += smiles::cx_escape_value_text(values[k]);
      }
      item += ":" + smiles::cx_escape_value_text(sgroup_field_text(group, "QUERYOP")) + ":";
      item += smiles::cx_escape_value_text(sgroup_field_text(group, "FIELDINFO")) + ":";
      if (const PropertyValue* tag = group.props.get("FIELDTAG")) item += smiles::cx_escape_value_text(text_of(*tag));
      item += ":";
      ++*counter;
    }
    // Storing the count lets the polymer pass continue it: after two data groups, numbered 0 and
    // 1, the first polymer group gets 2.
    if (auto ok = props.insert(PropertyText("_cxsmilesOutputIndex"), PropertyValue::uint32(*counter)); !ok) {
      return std::unexpected(SmartsWriteError::MoleculePropertyWrite{ok.error()});
    }
    append_cx_item(std::move(item), block);
  }
  if ((fields & kCxPolymer) != 0) {
    auto counter = output_counter(props);
    if (!counter) return std::unexpected(std::move(counter.error()));
    for (const std::uint64_t bond : bond_order) {
      if (bond >= graph.bonds.size()) {
        return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{bond, graph.bonds.size()});
      }
    }
    const std::vector<std::uint64_t> bond_positions = position_map(graph.bonds.size(), bond_order);
    std::string item;
    for (model::SubstanceGroup& group : groups) {
      const std::string type = sgroup_type_text(group);
      const auto label = polymer_label(type);
      if (!label) continue;
      if (auto ok = check_atoms(group); !ok) return ok;
      if (auto ok = set_group_index(group, *counter); !ok) return ok;
      if (!item.empty()) item += ',';
      std::string written_label(*label);
      // Copolymer is the one type with several labels, so the subtype picks among them. An
      // unrecognised subtype leaves the label from the table.
      if (type == "COP") {
        std::string subtype;
        if (const PropertyValue* value = group.props.get("SUBTYPE")) {
          subtype = text_of(*value);
        } else if (group.subtype) {
          subtype = *group.subtype;
        }
        if (subtype == "ALT") written_label = "alt";
        if (subtype == "RAN") written_label = "ran";
        if (subtype == "BLO") written_label = "blk";
      }
      item += "Sg:" + written_label + ":";
      if (!group.atoms.empty()) item += join_positions(group.atoms, atom_positions) + ":";
      if (const PropertyValue* value = group.props.get("LABEL")) {
        item += smiles::cx_escape_value_text(text_of(*value));
      } else if (group.label) {
        item += smiles::cx_escape_value_text(*group.label);
      }
      item += ":";
      // The property is taken as it stands, while the typed connection is first turned into its
      // two-letter code. Either way the text is then put in lower case, ASCII letters only.
      std::string connect;
      if (const PropertyValue* value = group.props.get("CONNECT")) {
        connect = text_of(*value);
      } else if (group.connection) {
        switch (group.connection->code) {
          case model::SGroupConnectionCode::HeadToHead: connect = "HH"; break;
          case model::SGroupConnectionCode::HeadToTail: connect = "HT"; break;
          case model::SGroupConnectionCode::Either: connect = "EU"; break;
          case model::SGroupConnectionCode::Unknown: connect = group.connection->unknown_text; break;
        }
      }
      for (char& c : connect) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      item += connect + ":";
      // Crossing bonds are taken from the group's typed lists. A value stored under one of these
      // property names stops the write, whatever kind of value it is.
      for (const std::string_view key : {std::string_view("XBHEAD"), std::string_view("XBCORR")}) {
        if (const PropertyValue* value = group.props.get(key)) {
          return std::unexpected(SmartsWriteError::CxSgroupVectorCast{group.id, key, value->kind(),
                                                                      "vector<unsigned int>"});
        }
      }
      auto bond_text = [&](model::BondId bond) -> std::expected<std::string, SmartsWriteError> {
        if (bond.value >= bond_order.size()) {
          return std::unexpected(SmartsWriteError::CxSourceBondOutOfRange{bond.value, bond_order.size()});
        }
        return std::to_string(bond_positions[bond.value]);
      };
      // Head bonds are written only if there are at least two; otherwise the field stays empty but
      // keeps its colon, so later fields do not shift.
      if (group.head_crossing_bonds.size() >= 2) {
        for (std::size_t k = 0; k < group.head_crossing_bonds.size(); ++k) {
          auto text = bond_text(group.head_crossing_bonds[k]);
          if (!text) return std::unexpected(std::move(text.error()));
          item += (k > 0 ? "," : "") + *text;
        }
      }
      item += ":";
      // The list is read in pairs and only the second member of each is written: bonds a, b, c, d
      // give the positions of b and d. A single pair leaves the field empty.
      if (group.crossing_bond_correspondence.size() >= 3) {
        bool first = true;
        for (std::size_t k = 1; k < group.crossing_bond_correspondence.size(); k += 2) {
          auto text = bond_text(group.crossing_bond_correspondence[k]);
          if (!text) return std::unexpected(std::move(text.error()));
          item += (first ? "" : ",") + *text;
          first = false;
        }
      }
      item += ":";
      ++*counter;
    }
    if (auto ok = props.insert(PropertyText("_cxsmilesOutputIndex"), PropertyValue::uint32(*counter)); !ok) {
      return std::unexpected(SmartsWriteError::MoleculePropertyWrite{ok.error()});
    }
    append_cx_item(std::move(item), block);
  }
  // The hierarchy of the groups that got a number.
  std::map<std::uint32_t, std::uint32_t> numbers;
  // Noted for unnumbered groups too, which is why the test stands before the skip. It only saves
  // work; the links themselves are checked later.
  bool any_parent = false;
  for (model::SubstanceGroup& group : groups) {
    if (group.parent || group.props.contains("PARENT")) any_parent = true;
    const PropertyValue* index = group.props.get("_cxsmilesOutputIndex");
    if (index == nullptr) continue;
    auto key = group_key(group);
    if (!key) return std::unexpected(std::move(key.error()));
    auto value = core::property_value_as_u32(*index);
    if (!value) {
      return std::unexpected(SmartsWriteError::CxSgroupPropertyUInt{group.id, "_cxsmilesOutputIndex", std::move(value.error())});
    }
    // Maps a group's identity to its number in the text. If two groups share an identity, the
    // later one wins.
    numbers[*key] = *value;
    // The number is temporary and has to come off even when no hierarchy follows, or it would
    // remain in the graph and be mistaken for a current number by the next write.
    if (auto ok = remove_query_graph_property(group.props, "_cxsmilesOutputIndex"); !ok) {
      return std::unexpected(SmartsWriteError::CxSgroupPropertyWrite{group.id, "_cxsmilesOutputIndex", ok.error()});
    }
  }
  if (!any_parent) return {};
  // Keyed by the parent's number in the text, so parents come out in ascending order and children
  // in group order.
  std::map<std::uint32_t, std::vector<std::uint32_t>> children;
  for (const model::SubstanceGroup& group : groups) {
    std::optional<std::uint32_t> parent_key;
    if (const PropertyValue* parent = group.props.get("PARENT")) {
      auto read = core::property_value_as_u32(*parent);
      if (!read) return std::unexpected(SmartsWriteError::CxSgroupPropertyUInt{group.id, "PARENT", std::move(read.error())});
      parent_key = *read;
    } else if (group.parent) {
      if (group.parent->value >= groups.size()) {
        return std::unexpected(SmartsWriteError::InvalidGraph{
            "SGroup " + std::to_string(group.id.value) + " parent " + std::to_string(group.parent->value) +
            " is outside " + std::to_string(groups.size()) + " groups"});
      }
      auto key = group_key(groups[group.parent->value]);
      if (!key) return std::unexpected(std::move(key.error()));
      parent_key = *key;
    }
    if (!parent_key) continue;
    // A link is written only if both groups were numbered. A parent of a type that gets no item,
    // or one whose field was not requested, drops the link without an error.
    const auto parent = numbers.find(*parent_key);
    if (parent == numbers.end()) continue;
    auto own = group_key(group);
    if (!own) return std::unexpected(std::move(own.error()));
    const auto child = numbers.find(*own);
    if (child == numbers.end()) continue;
    children[parent->second].push_back(child->second);
  }
  if (children.empty()) return {};
  // Parents are separated by commas and children by dots: "SgH:0:1.2,3:4" puts groups 1 and 2
  // under 0, and 4 under 3.
  std::string item = "SgH:";
  for (const auto& [parent, list] : children) {
    item += std::to_string(parent) + ":";
    for (std::size_t k = 0; k < list.size(); ++k) item += (k > 0 ? "." : "") + std::to_string(list[k]);
    item += ",";
  }
  while (!item.empty() && item.back() == ',') item.pop_back();
  append_cx_item(std::move(item), block);
  return {};
}

}  // namespace

void append_cx_item(std::string item, std::string& block) {
  if (item.empty()) return;
  // The block starts out as the opening bar alone, so a length above 1 means that something
  // precedes this item and a comma is due.
  if (block.size() > 1) block += ',';
  block += item;
}

// Builds the block for the requested fields, in a fixed sequence, and returns an empty string if
// nothing was written. The graph is modified on the way: wedging can change bond rows, and the
// substance groups are stored again. Callers that need their graph intact must pass a copy. The
// orders list graph indexes by output position.
std::expected<std::string, SmartsWriteError> write_query_graph_cxsmarts(
    model::QueryGraph& graph, std::span<const std::uint64_t> atom_order,
    std::span<const std::uint64_t> bond_order, std::uint32_t fields) {
  bool labels_wanted = false;
  bool values_wanted = false;
  // One pass does two jobs: it finds out which atom items have something to say, and it rejects
  // bad indexes before the atom builders use them unchecked.
  for (const std::uint64_t atom : atom_order) {
    if (atom >= graph.atoms.size()) {
      return std::unexpected(SmartsWriteError::CxSourceAtomOutOfRange{atom, graph.atoms.size()});
    }
    const model::PropertyStore& props = graph.atoms[atom].body.props;
    if (props.contains("atomLabel") || props.contains("_QueryAtomGenericLabel") ||
        props.contains("dummyLabel") || props.contains("_fromAttchpt")) {
      labels_wanted = true;
    }
    if (props.contains("molFileValue")) values_wanted = true;
  }
  std::string block = "|";
  const bool has_conformer = !graph.conformers.conformers_2d.empty() || !graph.conformers.conformers_3d.empty();
  std::optional<ChosenConformer> conformer;
  // Asking for coordinates on a graph that has none is no error; the block just goes without them.
  if ((fields & kCxCoords) != 0 && has_conformer) {
    auto chosen = choose_conformer(graph);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    auto text = chosen->two_d != nullptr ? smiles::write_cx_coordinates(*chosen->two_d, atom_order)
                                         : smiles::write_cx_coordinates(*chosen->three_d, atom_order);
    if (!text) return std::unexpected(SmartsWriteError::CxCoordinateOutput{std::move(text.error())});
    block += "(" + *text + ")";
    // Set only once coordinates are really in the text. The later steps take this as the sign that
    // wedges can be read against a drawing.
    conformer = *chosen;
  }
  if ((fields & kCxAtomLabels) != 0 && labels_wanted && !atom_order.empty()) {
    auto item = atom_labels(graph, atom_order);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & kCxMolfileValues) != 0 && values_wanted) {
    auto item = atom_values(graph, atom_order);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & kCxRadicals) != 0) append_cx_item(radicals(graph, atom_order), block);
  if ((fields & kCxAtomProps) != 0) {
    auto item = atom_props(graph, atom_order);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  // The wedging: the centres' bonds and the atropisomer marks (written into
  // the graph's bond rows), or the atropisomer marks alone. Its ring search
  // also serves the large-ring double-bond item.
  core::RingInfo rings;
  // Stays empty if neither bond field is requested. The stereo groups then recognise axis ends
  // only by directions already stored in the bonds.
  core::WedgeSelection wedge_map;
  if ((fields & (kCxBondConfiguration | kCxBondAtropisomer)) != 0) {
    // The wedging must see the same coordinates as a reader of the text will, so a conformer that
    // was not written is withheld from it.
    const core::ConformerView view = conformer ? conformer->view() : core::ConformerView::none();
    // Put back after the wedging, so that property changes made by it do not reach the later items
    // or the caller.
    model::PropertyStore saved = graph.props;
    if ((fields & kCxBondConfiguration) != 0) {
      auto selected = core::pick_query_wedge_bonds(graph, view, rings);
      if (!selected) return std::unexpected(SmartsWriteError::CxWedge{std::move(selected.error())});
      wedge_map = std::move(*selected);
    } else if (auto done = core::wedge_atropisomer_bonds(graph, rings, view, wedge_map); !done) {
      return std::unexpected(SmartsWriteError::CxStereoGroup{std::move(done.error())});
    }
    graph.props = std::move(saved);
  }
  const ChosenConformer* written = conformer ? &*conformer : nullptr;
  // When both bond fields are requested this branch covers them, because the full wedge item
  // includes the marks beside axes as well.
  if ((fields & kCxBondConfiguration) != 0) {
    auto item = wedges(graph, atom_order, bond_order, written, &wedge_map, false);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
    auto ring_item = ring_double_bond_stereo(graph, rings, atom_order, bond_order);
    if (!ring_item) return ring_item;
    append_cx_item(std::move(*ring_item), block);
  } else if ((fields & kCxBondAtropisomer) != 0) {
    auto item = wedges(graph, atom_order, bond_order, written, &wedge_map, true);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & kCxCoordinateBonds) != 0) {
    auto item = typed_bonds(graph, atom_order, bond_order, model::BondOrder::Dative, 'C');
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & kCxHydrogenBonds) != 0) {
    auto item = typed_bonds(graph, atom_order, bond_order, model::BondOrder::Hydrogen, 'H');
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & kCxZeroBonds) != 0) {
    auto item = zero_bonds(graph, bond_order);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & kCxLinkNodes) != 0) {
    auto item = link_nodes(graph, atom_order);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & kCxEnhancedStereo) != 0) {
    auto item = stereo_groups(graph, atom_order, &wedge_map);
    if (!item) return item;
    append_cx_item(std::move(*item), block);
  }
  if ((fields & (kCxSGroups | kCxPolymer)) != 0) {
    // The builder reads the graph while it edits groups and properties, so it is given copies,
    // which are stored back afterwards.
    std::vector<model::SubstanceGroup> groups = graph.substance_groups;
    model::PropertyStore props = graph.props;
    auto written = substance_group_items(fields, graph, groups, props, atom_order, bond_order, block);
    // Stored back before the builder's result is examined, so a failed run also returns its edited
    // properties and groups to the graph.
    graph.props = std::move(props);
    if (auto ok = model::set_substance_groups(graph, std::move(groups)); !ok) {
      return std::unexpected(SmartsWriteError::InvalidGraph{ok.error().message()});
    }
    if (!written) return std::unexpected(std::move(written.error()));
  }
  // The counter must not outlive this write: a later one would start numbering from the old count
  // instead of 0.
  if (auto ok = remove_query_graph_property(graph.props, "_cxsmilesOutputIndex"); !ok) {
    return std::unexpected(SmartsWriteError::MoleculePropertyWrite{ok.error()});
  }
  if (block == "|") return std::string();
  return block + "|";
}

// Leaves the caller's graph untouched by doing the work on a copy. An empty SMARTS text is
// returned as it is, without a block.
std::expected<std::string, SmartsWriteError> write_cx_smarts(const model::QueryGraph& graph,
                                                             const SmartsWriteParams& params) {
  model::QueryGraph copy = model::copy_query_graph(graph, false);
  SmartsWriteParams own = params;
  // Dative bonds are named by the block's "C:" item, so the caller's setting for them in the
  // SMARTS text is overridden.
  own.include_dative_bonds = false;
  auto state = write_query_graph_smarts(copy, own);
  if (!state) return std::unexpected(std::move(state.error()));
  if (state->text.empty()) return std::move(state->text);
  // The SMARTS writer may hand back a property store of its own; it has to be in place before the
  // block is built from the copy.
  if (state->properties) copy.props = std::move(*state->properties);
  // The orders must come from this same run of the SMARTS writer, since the positions in the block
  // refer to the text just produced.
  auto block = write_query_graph_cxsmarts(copy, state->atom_output_order, state->bond_output_order, kCxAllFields);
  if (!block) return std::unexpected(std::move(block.error()));
  if (block->empty()) return std::move(state->text);
  return state->text + " " + *block;
}

}  // namespace tarvex::smarts
