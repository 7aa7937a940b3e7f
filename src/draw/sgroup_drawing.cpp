/*
 * Turns substance groups and link nodes into bracket polylines and text notes, appended to
 * `highlight_shapes` and `annotations` of the shared `DrawingState`. The three entry points read
 * `atom_coords` from that state, so coordinates must be final before they run. Positions stored in
 * a group have their y negated to match those coordinates. Notes are built by `annotation`, which
 * measures the text; the caller then sets position and alignment. Switching annotations off
 * suppresses text but leaves brackets drawn.
 */
#include "draw/sgroup_drawing.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "core/values/float_text.hpp"
#include "core/values/property_string.hpp"
#include "draw/label_text.hpp"
#include "draw/notes.hpp"

namespace tarvex::draw {
namespace {

using errors::DrawingError;

constexpr DrawColour kInk{0.0, 0.0, 0.0, 1.0};

// Formats a property of whatever kind as text. A missing key gives nullopt, which compares unequal
// to any string, so callers can test the result against a literal directly.
std::optional<std::string> group_text(const model::SubstanceGroup& group, std::string_view key) {
  const model::PropertyValue* value = group.props.get(key);
  if (value == nullptr) return std::nullopt;
  return core::format_property_value(*value);
}

DrawAnnotation annotation(const DrawingState& state, std::string text, std::string_view class_name,
                          std::uint8_t alignment) {
  DrawAnnotation note;
  note.font_scale = state.annotation_font_scale * state.font_scale;
  note.base_font_size = state.base_font_size;
  // Must precede the move of `text` below, and needs both font fields set, since their product is
  // the size measured with.
  note.rects = text_rects(text, alignment, note.base_font_size * note.font_scale);
  note.text = std::move(text);
  note.class_name = class_name;
  note.colour = kInk;
  return note;
}

// The data fields of a group as the model holds them: the "DATAFIELDS" list
// when a reader stored one, else the values of its data description (where
// the molfile readers put them), else its own field list.
std::vector<std::string_view> data_field_texts(const model::SubstanceGroup& group) {
  // The views borrow from `group` and hold only while it is alive and unchanged. A stored string
  // list wins even when empty; a "DATAFIELDS" value of another kind falls through to the next
  // source.
  std::vector<std::string_view> texts;
  if (const model::PropertyValue* value = group.props.get("DATAFIELDS")) {
    if (const auto* list = value->if_string_vector()) {
      for (const model::PropertyText& text : *list) texts.push_back(text.view());
      return texts;
    }
  }
  if (group.data && !group.data->values.empty()) {
    for (const std::string& text : group.data->values) texts.push_back(text);
    return texts;
  }
  for (const model::PropertyText& text : group.data_fields) texts.push_back(text.view());
  return texts;
}

// A data note gathered but not yet measured. Either `explicit_position` is true or `atom` is set;
// the placing loop dereferences `atom` on the strength of that.
struct DataFieldNote {
  std::optional<std::uint32_t> atom;
  std::string text;
  Point position;
  bool explicit_position = false;
};

// Drops the third coordinate and flips y.
Point bracket_point(const std::array<double, 3>& p) { return {p[0], -p[1]}; }

double cross_2d(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// A bracket's spine from `p1` to `p2`. `hook` is an offset, not a point: added to either end it
// gives that end's tip.
struct BracketShape {
  Point p1;
  Point p2;
  Point hook;
};

// The end of a bracket a label sits at, reflected through that end away
// from the hook's tip.
void add_bracket_label(DrawingState& state, std::string text, const BracketShape& bracket,
                       bool upright, bool first_end) {
  Point end;
  // For an upright bracket `first_end` selects the end with the smaller y, otherwise the one with
  // the larger x; passing false selects the opposite end.
  if (upright) {
    const bool p1_smaller_y = bracket.p1.y < bracket.p2.y;
    end = (first_end == p1_smaller_y) ? bracket.p1 : bracket.p2;
  } else {
    const bool p1_larger_x = bracket.p1.x > bracket.p2.x;
    end = (first_end == p1_larger_x) ? bracket.p1 : bracket.p2;
  }
  const Point tip = add(end, bracket.hook);
  DrawAnnotation note = annotation(state, std::move(text), "connect", 0);
  // Twice the end minus the tip equals the end minus the hook. With end (3, 1) and hook (-0.3, 0)
  // the tip is (2.7, 1) and the label lands at (3.3, 1), to the right of the tip, so alignment
  // becomes 1.
  note.position = sub(times(end, 2.0), tip);
  note.alignment = note.position.x > tip.x ? 1 : 0;
  state.annotations.push_back(std::move(note));
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::expected<void, DrawingError> draw_data_sgroups(const model::TopologyBlock& topology,
                                                    DrawingState& state) {
  // Leaves before any parsing, so a malformed FIELDDISP is not reported while annotations are off.
  if (state.draw_annotations == 0) return {};
  // Notes are collected first and appended to the state only once every group has been read, so an
  // error return leaves the state untouched.
  std::vector<DataFieldNote> notes;
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    if (group_text(group, "TYPE") != "DAT") continue;
    DataFieldNote note;
    const std::vector<std::string_view> fields = data_field_texts(group);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) note.text += '|';
      note.text += fields[k];
    }
    if (note.text.empty()) continue;
    // Only the group's first atom can anchor the note, and only if it has coordinates.
    if (!group.atoms.empty() && group.atoms.front().value < state.atom_coords.size()) {
      note.atom = static_cast<std::uint32_t>(group.atoms.front().value);
    }
    bool placed = false;
    const std::optional<std::string> display = group_text(group, "FIELDDISP");
    // The length test guarantees that both ten-character columns (x at 0, y at 10) and the flag at
    // index 25 exist. Shorter text counts as no position.
    if (display && display->size() > 25) {
      const auto read = [&](std::size_t from, std::string_view axis)
          -> std::expected<double, DrawingError> {
        auto value = core::read_fixed_width_decimal(std::string_view(*display).substr(from, 10));
        if (!value) {
          return std::unexpected(
              DrawingError(DrawingError::DataFieldDouble{group.id.value, axis, value.error()}));
        }
        return *value;
      };
      const auto x = read(0, "x");
      if (!x) return std::unexpected(x.error());
      const auto y = read(10, "y");
      if (!y) return std::unexpected(y.error());
      // 'R' makes the numbers an offset from the anchor atom: atom (1, 2) with offset (0.5, 0.25)
      // gives (1.5, 1.75). An offset within 0.001 of zero on both axes counts as unplaced, leaving
      // the note to the atom placement below. Any other flag means absolute coordinates.
      if ((*display)[25] == 'R') {
        if (!note.atom) continue;
        if (std::abs(*x) > 0.001 || std::abs(*y) > 0.001) {
          const Point at = state.atom_coords[*note.atom];
          note.position = {at.x + *x, at.y - *y};
          note.explicit_position = true;
          placed = true;
        }
      } else {
        note.position = {*x, -*y};
        note.explicit_position = true;
        placed = true;
      }
    }
    if (!placed) {
      if (!note.atom) {
        std::fputs(
            "FIELDDISP info not found for DAT SGroup which isn't associated with an atom. SGroup "
            "will not be included.\n",
            stderr);
        continue;
      }
      note.position = state.atom_coords[*note.atom];
    }
    notes.push_back(std::move(note));
  }
  for (DataFieldNote& field : notes) {
    DrawAnnotation note = annotation(state, std::move(field.text), "note", 1);
    note.colour = state.mol_note_colour;
    note.alignment = 1;
    if (field.explicit_position) {
      note.position = field.position;
    } else {
      place_atom_note(state, topology, *field.atom, note);
    }
    state.annotations.push_back(std::move(note));
  }
  return {};
}

void draw_sgroup_brackets(const model::TopologyBlock& topology, DrawingState& state) {
  for (const model::SubstanceGroup& group : topology.substance_groups) {
    if (!group.display || group.display->brackets.empty()) continue;
    // Bounding box over the spine ends of all the group's brackets, started inverted so that the
    // first point sets every limit.
    double x_min = std::numeric_limits<double>::max();
    double x_max = -x_min;
    double y_min = x_min;
    double y_max = -x_min;
    for (const model::SGroupBracket& bracket : group.display->brackets) {
      for (std::size_t k = 0; k < 2; ++k) {
        const Point p = bracket_point(bracket.points[k]);
        x_min = std::min(x_min, p.x);
        x_max = std::max(x_max, p.x);
        y_min = std::min(y_min, p.y);
        y_max = std::max(y_max, p.y);
      }
    }
    std::vector<bool> member(state.atom_coords.size(), false);
    Point inside_sum;
    Point all_sum;
    std::size_t inside_count = 0;
    std::size_t all_count = 0;
    for (const model::AtomId atom : group.atoms) {
      if (atom.value >= state.atom_coords.size()) continue;
      member[atom.value] = true;
      const Point p = state.atom_coords[atom.value];
      all_sum = add(all_sum, p);
      ++all_count;
      if (p.x >= x_min && p.x <= x_max && p.y >= y_min && p.y <= y_max) {
        inside_sum = add(inside_sum, p);
        ++inside_count;
      }
    }
    // The centre stands for the group's inside when hooks are oriented. Members within the box are
    // preferred, so atoms lying outside the brackets do not pull it away; if none lies within, all
    // members count.
    Point centre;
    if (inside_count > 0) {
      centre = times(inside_sum, 1.0 / static_cast<double>(inside_count));
    } else if (all_count > 0) {
      centre = times(all_sum, 1.0 / static_cast<double>(all_count));
    }
    // Bonds stored as (member end, other end), so the first point is the inner one. If both ends
    // are members, the begin atom comes first.
    std::vector<std::pair<Point, Point>> crossing;
    for (const model::BondId id : group.bonds) {
      if (id.value >= topology.bonds.size()) continue;
      const model::Bond& bond = topology.bonds[id.value];
      const std::uint64_t b = bond.begin.value;
      const std::uint64_t e = bond.end.value;
      if (b >= member.size() || e >= member.size()) continue;
      if (member[b]) {
        crossing.emplace_back(state.atom_coords[b], state.atom_coords[e]);
      } else if (member[e]) {
        crossing.emplace_back(state.atom_coords[e], state.atom_coords[b]);
      }
    }
    std::vector<BracketShape> shapes;
    for (const model::SGroupBracket& bracket : group.display->brackets) {
      const Point p1 = bracket_point(bracket.points[0]);
      const Point p2 = bracket_point(bracket.points[1]);
      const Point d = sub(p2, p1);
      // Direction from the inside towards the bracket, by default measured from the centre. A
      // listed bond that crosses this bracket replaces it with its inner atom, and the last such
      // bond wins.
      Point hint = sub(p2, centre);
      for (const auto& [a, z] : crossing) {
        const Point s = sub(z, a);
        const double denominator = cross_2d(d, s);
        // Parallel or degenerate segments have no single crossing, and dividing would blow up.
        if (std::abs(denominator) < 1e-10) continue;
        const Point ap = sub(a, p1);
        // `t` runs along the bracket, `u` along the bond; they cross when both lie in 0 to 1.
        // Bracket (0, 0)-(0, 2) and bond (-1, 1)-(1, 1) give a denominator of -4 and t = u = 0.5.
        const double t = cross_2d(ap, s) / denominator;
        const double u = cross_2d(ap, d) / denominator;
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0) hint = sub(p2, a);
      }
      Point hook = times(Point{d.y, -d.x}, 0.15);
      // The hook is perpendicular to the spine, 0.15 of its length, and must point inwards,
      // against the hint. In the example above (0.3, 0) meets hint (1, 1), so it flips to (-0.3,
      // 0). Label placement relies on this to land outside.
      if (dot(hook, hint) > 0.0) hook = times(hook, -1.0);
      state.highlight_shapes.push_back(DrawShape{.atom1 = std::nullopt, .atom2 = std::nullopt, .bond = std::nullopt, .points = {add(p1, hook), p1, p2, add(p2, hook)},
                                                 .colour = kInk,
                                                 .width = state.line_width});
      shapes.push_back({p1, p2, hook});
    }
    if (state.draw_annotations == 0) continue;
    const auto upright = [](const BracketShape& shape) {
      const Point d = sub(shape.p2, shape.p1);
      const double length = std::hypot(d.x, d.y);
      // Upright means at least 45 degrees from horizontal: a spine of (1, 2) gives 0.447 and
      // passes. A zero-length spine yields NaN, which compares false.
      return std::abs(d.x) / length <= 0.7071067811865475;
    };
    // The last bracket decides the axis for the whole group: largest `p2.x` if it is upright, else
    // largest `p2.y`. Ties go to the later bracket.
    const bool last_upright = upright(shapes.back());
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < shapes.size(); ++k) {
      const double value = last_upright ? shapes[k].p2.x : shapes[k].p2.y;
      const double best = last_upright ? shapes[chosen].p2.x : shapes[chosen].p2.y;
      if (value >= best) chosen = k;
    }
    const BracketShape& label_bracket = shapes[chosen];
    // Tested again because the chosen bracket may be oriented differently from the last one.
    const bool is_upright = upright(label_bracket);
    if (std::optional<std::string> connect = group_text(group, "CONNECT")) {
      add_bracket_label(state, std::move(*connect), label_bracket, is_upright, true);
    }
    // A stored LABEL is used unchanged; otherwise the type is shown in lower case ("SRU" becomes
    // "sru"), except GEN, which gets no label.
    std::optional<std::string> type_label = group_text(group, "LABEL");
    if (!type_label) {
      type_label = group_text(group, "TYPE");
      if (type_label == "GEN") {
        type_label.reset();
      } else if (type_label) {
        type_label = ascii_lower(std::move(*type_label));
      }
    }
    if (type_label) add_bracket_label(state, std::move(*type_label), label_bracket, is_upright, false);
  }
}

std::expected<void, DrawingError> draw_link_nodes(const model::TopologyBlock& topology,
                                                  DrawingState& state,
                                                  const model::MoleculeProperties& properties) {
  // The property is only a switch here; the bonds to mark are found by their own property below.
  if (!properties.props.contains("_molLinkNodes")) return {};
  std::optional<Point> tracked;
  double tracked_x = -1000.0;
  Point tracked_step;
  for (const model::Bond& bond : topology.bonds) {
    const model::PropertyValue* value = bond.properties.get("_MolFileBondEndPts");
    if (value == nullptr) continue;
    if (value->kind() != model::PropertyValueKind::String) {
      return std::unexpected(DrawingError(DrawingError::Property{
          model::PropertyValueError(model::PropertyValueKind::String, value->kind())}));
    }
    const Point b = state.atom_coords[bond.begin.value];
    const Point e = state.atom_coords[bond.end.value];
    const Point d = sub(e, b);
    const Point step = times(d, 0.333);
    // The bracket crosses the bond a third of the way from its begin atom and is a third of the
    // bond long. For a bond (0, 0)-(3, 0), `t` is (0.999, -0.4995) and `o` is (0.999, 0.4995).
    const Point c = add(b, step);
    const Point across = times(Point{d.y, -d.x}, 0.1665);
    const Point t = add(c, across);
    const Point o = sub(c, across);
    const Point segment = sub(o, t);
    Point hook = times(Point{-segment.y, segment.x}, 0.15);
    // Turns the hooks back towards the begin atom.
    if (dot(hook, sub(o, b)) > 0.0) hook = times(hook, -1.0);
    state.highlight_shapes.push_back(
        DrawShape{.atom1 = static_cast<std::uint32_t>(bond.begin.value),
                  .atom2 = static_cast<std::uint32_t>(bond.end.value),
                  .bond = bond.id.value,
                  .points = {add(t, hook), t, o, add(o, hook)},
                  .colour = kInk,
                  .width = state.line_width});
    for (const Point end : {t, o}) {
      // Keeps the bracket end with the largest x over all marked bonds, since one label serves the
      // whole molecule. The strict comparison leaves ties with the earlier end.
      if (end.x > tracked_x) {
        tracked_x = end.x;
        tracked = end;
        tracked_step = step;
      }
    }
  }
  if (tracked_x > -500.0 && tracked && state.draw_annotations != 0) {
    const double length = std::hypot(tracked_step.x, tracked_step.y);
    // Moves the label 0.2 along its bond, away from the begin atom; a bond of almost no length has
    // no direction, so the label goes right instead.
    const Point push = length <= 1e-10 ? Point{0.2, 0.0} : times(tracked_step, 0.2 / length);
    DrawAnnotation note = annotation(state, "(1-1)", "linknode", 1);
    note.alignment = 1;
    note.position = add(*tracked, push);
    state.annotations.push_back(std::move(note));
  }
  return {};
}

}  // namespace tarvex::draw
