/*
 * Finishes a parsed query graph: derives cis/trans labels from directional bonds, strips
 * parse-time properties, and drops permutation-based stereo when an environment switch asks for
 * it. Adjacency is built where a pass first needs it and stays valid, since these passes change
 * properties and stereo but neither the atom nor the bond list. The clean-up deletes the
 * bookkeeping that CX reading depends on, so it must come after that reading. An error returns at
 * once and leaves earlier changes in the graph.
 */
#include "smarts/smarts_cleanup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/values/property_string.hpp"
#include "model/invariant.hpp"
#include "smarts/query_adjacency.hpp"
#include "smarts/stderr_lines.hpp"

namespace tarvex::smarts {
namespace {

using model::BondDirection;

bool is_directional(BondDirection direction) {
  return direction == BondDirection::EndDownRight || direction == BondDirection::EndUpRight;
}

// Meaningful for the two directional values alone, as anything other than EndUpRight maps to
// EndUpRight. The callers pass bonds that directional_neighbor has already filtered.
BondDirection swapped(BondDirection direction) {
  return direction == BondDirection::EndUpRight ? BondDirection::EndDownRight
                                                : BondDirection::EndUpRight;
}

// The first non-double bond with a direction in the row of `atom`.
std::optional<std::uint64_t> directional_neighbor(const model::QueryGraph& graph,
                                                  const QueryAdjacency& adjacency,
                                                  std::uint64_t atom) {
  for (const QueryNeighbor& n : adjacency.row(atom)) {
    const model::Bond& bond = graph.bonds[n.bond].bond;
    if (bond.order != model::BondOrder::Double && is_directional(bond.direction)) return n.bond;
  }
  return std::nullopt;
}

// Only ComputedListKind keeps its detail; any other store error is reported as EmptyKey.
SmartsParseError atom_property_error(const model::PropertyStoreError& error) {
  model::AtomPropertyError atom_error = model::AtomPropertyError::EmptyKey{};
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    atom_error = model::AtomPropertyError::ComputedListKind{kind->source};
  }
  return SmartsParseError::ParserCarrier{errors::ParsedPropertyError::AtomProperty{atom_error}};
}

// "_AP1" and "_AP2" (leading zeros allowed) give 1 and 2.
std::optional<std::int32_t> attachment_label_number(std::string_view label) {
  // The prefix alone is no label, so at least one character must follow it. "_AP02" gives 2, while
  // "_AP12" and "_AP1x" give nothing.
  if (label.size() <= 3 || label.substr(0, 3) != "_AP") return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : label.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Stopping above the 32-bit range keeps the next multiplication by ten far inside 64 bits,
    // however many digits follow.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (value == 1 || value == 2) return static_cast<std::int32_t>(value);
  return std::nullopt;
}

// Only the exact text "0" disables; an unset variable or any other value, such as "00", leaves the
// stereo in place.
bool nontetrahedral_stereo_disabled() {
  const char* value = std::getenv("ZAV_ENABLE_NONTETRAHEDRAL_STEREO");
  return value != nullptr && std::string_view(value) == "0";
}

}  // namespace

std::expected<void, model::PropertyStoreError> remove_query_graph_property(
    model::PropertyStore& store, std::string_view key) {
  return model::remove_computed_property(store, key);
}

std::expected<void, SmartsParseError> detect_bond_stereo_if_needed(model::QueryGraph& graph) {
  // The request flag is removed even when no bond has a direction and nothing is detected.
  if (auto ok = remove_query_graph_property(graph.props, "_needsDetectBondStereo"); !ok) {
    return std::unexpected(SmartsParseError::MoleculeProperty{ok.error()});
  }
  bool any_direction = false;
  for (const model::QueryBond& row : graph.bonds) {
    if (is_directional(row.bond.direction)) {
      any_direction = true;
      break;
    }
  }
  if (!any_direction) return {};
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  for (model::QueryBond& row : graph.bonds) {
    model::Bond& bond = row.bond;
    // An explicit Any is kept. The loop writes only stereo fields, never orders or directions, so
    // one directional bond can serve two double bonds whatever their order.
    if (bond.order != model::BondOrder::Double || bond.stereo == model::BondStereo::Any) continue;
    const auto begin_side = directional_neighbor(graph, adjacency, bond.begin.value);
    const auto end_side = directional_neighbor(graph, adjacency, bond.end.value);
    if (!begin_side || !end_side) continue;
    const model::Bond& b = graph.bonds[*begin_side].bond;
    const model::Bond& e = graph.bonds[*end_side].bond;
    const model::AtomId begin_atom = b.begin == bond.begin ? b.end : b.begin;
    const model::AtomId end_atom = e.begin == bond.end ? e.end : e.begin;
    // Both directions are normalised to one path: neighbour to begin atom, then end atom to
    // neighbour. Two EndUpRight bonds stored along that path compare equal and give Trans; if the
    // first is stored from the begin atom outwards, it is swapped and the result is Cis.
    const BondDirection begin_dir = b.begin == bond.begin ? swapped(b.direction) : b.direction;
    const BondDirection end_dir = e.begin != bond.end ? swapped(e.direction) : e.direction;
    bond.stereo = begin_dir == end_dir ? model::BondStereo::Trans : model::BondStereo::Cis;
    bond.stereo_atoms = {begin_atom, end_atom};
  }
  return {};
}

std::expected<void, SmartsParseError> cleanup_after_parsing(model::QueryGraph& graph) {
  std::optional<QueryAdjacency> adjacency;
  for (model::QueryAtom& atom : graph.atoms) {
    model::PropertyStore& props = atom.body.props;
    // Skipping is harmless for the label step too, as an atom without properties has no label.
    if (props.empty()) continue;
    if (auto ok = remove_query_graph_property(props, "_RingClosures"); !ok) {
      return std::unexpected(atom_property_error(ok.error()));
    }
    if (auto ok = remove_query_graph_property(props, "_SmilesStart"); !ok) {
      return std::unexpected(atom_property_error(ok.error()));
    }
    // An attachment point must have atomic number 0, a label and exactly one neighbour. The cheap
    // tests come first, so graphs without such labels never build the adjacency.
    if (atom.atomic_number != 0) continue;
    const model::PropertyValue* label = props.get("atomLabel");
    if (label == nullptr) continue;
    if (!adjacency) adjacency = build_query_adjacency(graph);
    if (adjacency->degree(atom.id.value) != 1) continue;
    if (auto number = attachment_label_number(core::format_property_value(*label))) {
      if (!props.insert(model::PropertyText("_fromAttchpt"), model::PropertyValue::int32(*number))) {
        return std::unexpected(atom_property_error(model::PropertyStoreError::EmptyKey{}));
      }
    }
  }
  for (model::QueryBond& row : graph.bonds) {
    model::PropertyStore& props = row.bond.properties;
    if (props.empty()) continue;
    if (auto ok = remove_query_graph_property(props, "_unspecifiedOrder"); !ok) {
      return std::unexpected(SmartsParseError::BondProperty{ok.error()});
    }
    if (auto ok = remove_query_graph_property(props, "_cxsmilesBondIdx"); !ok) {
      return std::unexpected(SmartsParseError::BondProperty{ok.error()});
    }
  }
  for (model::SubstanceGroup& group : graph.substance_groups) {
    if (auto ok = remove_query_graph_property(group.props, "_cxsmilesindex"); !ok) {
      return std::unexpected(SmartsParseError::MoleculeProperty{ok.error()});
    }
  }
  // The switch only concerns atoms with permutation-based stereo; the
  // environment is read only when there are some.
  const bool permuted_stereo = std::any_of(graph.atoms.begin(), graph.atoms.end(), [](const model::QueryAtom& atom) {
    // Three places can hold such stereo: the tag, the permutation field and the property. The tag
    // test relies on permutation-based classes being numbered from Tetrahedral upwards.
    return static_cast<std::uint64_t>(atom.body.chiral_tag) >=
               static_cast<std::uint64_t>(model::ChiralTag::Tetrahedral) ||
           atom.body.chiral_permutation.value_or(0) != 0 || atom.body.props.contains("_chiralPermutation");
  });
  if (!permuted_stereo || !nontetrahedral_stereo_disabled()) return {};
  bool changed = false;
  for (model::QueryAtom& atom : graph.atoms) {
    if (atom.body.props.contains("_chiralPermutation") || atom.body.chiral_permutation.value_or(0) != 0) {
      if (auto ok = remove_query_graph_property(atom.body.props, "_chiralPermutation"); !ok) {
        return std::unexpected(atom_property_error(ok.error()));
      }
      atom.body.chiral_permutation.reset();
      changed = true;
    }
    // The tag is tested apart from the number, because an atom can carry a class tag without a
    // permutation.
    if (static_cast<std::uint64_t>(atom.body.chiral_tag) >=
        static_cast<std::uint64_t>(model::ChiralTag::Tetrahedral)) {
      atom.body.chiral_tag = model::ChiralTag::Unspecified;
      changed = true;
    }
  }
  // One message is written per call, however many atoms changed.
  if (changed) {
    write_stderr_line(
        "ignoring non-tetrahedral stereo specification since "
        "setAllowNontetrahedralChirality() is false.");
  }
  return {};
}

// Strips spaces and bytes 9 to 13 (tab to carriage return) from both ends. The result is a view
// into the caller's text and must not outlive it; for two spaces, "ab" and a tab, begin is 2 and
// end is 4, which leaves "ab".
std::string_view trim_ascii_whitespace(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
  std::size_t begin = 0;
  while (begin < text.size() && space(text[begin])) ++begin;
  // Text of nothing but whitespace gives an empty view.
  if (begin == text.size()) return text.substr(0, 0);
  std::size_t end = text.size();
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Takes the graph by value and hands it back, so a caller that moves its graph in must use the
// returned one.
model::QueryGraph set_query_graph_name(model::QueryGraph graph, std::string_view name) {
  if (!graph.props.insert(model::PropertyText("_Name"), model::property_value_from_str(name))) {
    model::broken_invariant("fixed nonempty ordinary property key");
  }
  return graph;
}

}  // namespace tarvex::smarts
