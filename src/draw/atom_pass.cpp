/*
 * Draws one pass of a molecule into a DrawingState at a given font scale. draw_molecule_pass
 * clears what an earlier pass drew, builds neighbour and bond lists, and gives each atom an
 * orientation and perhaps a label. Then come the bonds, the joins between their lines, the turning
 * of labels that clash, and the highlights, notes, radicals and group marks. The steps share the
 * state and run in a fixed order, because later ones read the labels and lines left by earlier
 * ones. A step that fails ends the pass with its error and leaves the state partly filled.
 */
#include "draw/atom_pass.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/values/property_string.hpp"
#include "draw/bond_drawing.hpp"
#include "draw/drawing_traces.hpp"
#include "draw/label_orientation.hpp"
#include "draw/label_text.hpp"
#include "draw/notes.hpp"
#include "draw/sgroup_drawing.hpp"
#include "model/element.hpp"

namespace tarvex::draw {
namespace {

using errors::DrawingError;

constexpr DrawColour kHighlight{1.0, 0.8, 0.2, 1.0};

// Rows of values per atom in one flat array, each row in the order its
// values were added: neighbour lists and the lines or bonds at each atom,
// without one allocation per atom.
template <class Value>
class AtomRows {
 public:
  // `add(atom, value)` is called twice by `fill`: once to count, once to
  // store, each time in the same order.
  template <class Fill>
  AtomRows(std::size_t atoms, Fill fill) : starts_(atoms + 1, 0) {
    // Counts go one slot up, so that the running sum below turns `starts_[a]` into the index of
    // atom a's first value. Counts of 1, 2 and 1 become starts of 0, 1, 3 and 4, the last being
    // the total.
    fill([&](std::size_t atom, Value) { ++starts_[atom + 1]; });
    for (std::size_t a = 0; a < atoms; ++a) starts_[a + 1] += starts_[a];
    values_.resize(starts_[atoms]);
    // The second pass advances a copy of the starts, since the originals are needed for lookups.
    // `fill` must add the same values for the same atoms both times, or a write would land in
    // another atom's row.
    std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
    fill([&](std::size_t atom, Value value) { values_[next[atom]++] = value; });
  }
  std::span<const Value> operator[](std::size_t atom) const {
    return {values_.data() + starts_[atom], starts_[atom + 1] - starts_[atom]};
  }

 private:
  std::vector<std::size_t> starts_;
  std::vector<Value> values_;
};

using NeighbourRows = AtomRows<std::uint32_t>;

// Neighbour lists of every atom from one scan of the bonds, in bond order.
NeighbourRows all_neighbours(const model::TopologyBlock& topology) {
  // The row length serves as the atom's degree below. A bond from an atom to itself adds that atom
  // twice, unlike in `all_bonds_at`.
  return NeighbourRows(topology.atoms.size(), [&](auto add) {
    for (const model::Bond& bond : topology.bonds) {
      add(bond.begin.value, static_cast<std::uint32_t>(bond.end.value));
      add(bond.end.value, static_cast<std::uint32_t>(bond.begin.value));
    }
  });
}

using BondRows = AtomRows<const model::Bond*>;

// The bonds at every atom in bond order, a bond to the atom itself once.
BondRows all_bonds_at(const model::TopologyBlock& topology) {
  return BondRows(topology.atoms.size(), [&](auto add) {
    for (const model::Bond& bond : topology.bonds) {
      add(bond.begin.value, &bond);
      if (bond.end.value != bond.begin.value) add(bond.end.value, &bond);
    }
  });
}

// Picks the side the label runs to from the sum of the vectors to the neighbours: W when they lie
// mostly towards larger x, E towards smaller x, S or N when the sum is steep.
LabelOrientation orientation_from(const model::Atom& row, std::span<const Point> coords,
                                  std::uint32_t atom, std::span<const std::uint32_t> neighbours) {
  using enum LabelOrientation;
  if (neighbours.empty()) {
    // An atom without neighbours has no direction to avoid, so the element decides: oxygen to
    // polonium and fluorine to astatine, down their two groups, get W, the rest E.
    switch (row.atomic_number) {
      case 8: case 9: case 16: case 17: case 34: case 35: case 52: case 53: case 84: case 85:
        return W;
      default:
        return E;
    }
  }
  const Point at = coords[atom];
  Point s;
  for (const std::uint32_t n : neighbours) s = add(s, sub(coords[n], at));
  // A sum with almost no x part counts as steep without dividing by it. Neighbours that cancel
  // out, as in a straight chain, also end here and start out as N, because `s.y > 0.0` fails for
  // 0.
  const double slope = std::abs(s.x) > 1e-4 ? std::abs(s.y / s.x) : 1000.0;
  LabelOrientation orientation;
  if (slope <= 2.7474774194546216) {
    orientation = s.x > 0.0 ? W : E;
  } else {
    orientation = s.y > 0.0 ? S : N;
  }
  const bool vertical = orientation == N || orientation == S;
  if (neighbours.size() == 1 && vertical) return E;
  if (neighbours.size() == 3 && vertical) {
    for (std::size_t k = 0; k < 3; ++k) {
      const Point d = sub(coords[neighbours[k]], at);
      // A bond straight up or down decides at once by its own direction, which also keeps the
      // division below from a zero divisor.
      if (std::abs(d.x) < 1e-16) return d.y > 0.0 ? S : N;
      const double angle = std::atan(d.y / d.x) * 57.29577951308232;
      if ((orientation == S && angle > 80.0 && angle < 100.0) ||
          (orientation == N && angle > -100.0 && angle < -80.0)) {
        break;
      }
    }
  }
  return orientation;
}

// Returns the label's markup, or an empty string for an atom drawn without a label. A bonded
// carbon is normally just the corner between its lines, so it gets text when it carries an
// isotope, map number or charge, or when its bonds run straight through.
std::string label_text_from(const model::TopologyBlock& topology, std::span<const Point> coords,
                            std::span<const std::int32_t> implicit_hs, std::uint32_t atom,
                            std::size_t degree, std::span<const model::Bond* const> bonds_at) {
  const model::Atom& row = topology.atoms[atom];
  const bool bonded_carbon = row.atomic_number == 6 && degree > 0;
  // Most atoms are plain carbons in the chain: unlabelled unless their bonds
  // run straight through them.
  if (bonded_carbon && !row.body.isotope && !row.body.atom_map && row.body.formal_charge == 0) {
    return straight_through_bonds(bonds_at, coords, atom) ? std::string("C") : std::string();
  }
  const auto element = model::Element::from_atomic_number(row.atomic_number);
  // The label reads isotope, symbol, atom map, charge, hydrogens; written in
  // that order into one string.
  std::string text;
  bool decorated = false;
  if (row.body.isotope) {
    text += "<sup>";
    text += std::to_string(*row.body.isotope);
    text += "</sup>";
    decorated = true;
  }
  text += element ? element->symbol() : std::string_view("?");
  if (row.body.atom_map) {
    text += ':';
    text += std::to_string(*row.body.atom_map);
    decorated = true;
  }
  if (const int q = row.body.formal_charge; q != 0) {
    text += "<sup>";
    if (std::abs(q) != 1) text += std::to_string(std::abs(q));
    text += q > 0 ? '+' : '-';
    text += "</sup>";
    decorated = true;
  }
  // A carbon with neighbours shows no hydrogens even when its isotope, map number or charge makes
  // it labelled. For other atoms, an index past the end of `implicit_hs` counts as no implicit
  // hydrogens, and a sum of 0 or less writes nothing.
  if (!bonded_carbon) {
    const std::int64_t h =
        (atom < implicit_hs.size() ? implicit_hs[atom] : 0) + row.body.explicit_hydrogens;
    if (h == 1) text += 'H';
    if (h > 1) {
      text += "H<sub>";
      text += std::to_string(h);
      text += "</sub>";
    }
    decorated = decorated || h >= 1;
  }
  if (!decorated && bonded_carbon && !straight_through_bonds(bonds_at, coords, atom)) return {};
  return text;
}

std::vector<Point> polygon(Point centre, double radius, int corners) {
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(corners));
  for (int k = 0; k < corners; ++k) {
    const double angle = k * 2.0 * std::numbers::pi / corners;
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return points;
}

// A stream-style reader of signed 32-bit numbers.
class ArrayStream {
 public:
  // Keeps a view of the text, which must outlive the reader. Once a read fails, `number` gives
  // nothing and `next_is` gives false, and there is no way to clear the failure.
  explicit ArrayStream(std::string_view text) : text_(text) {}
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || (text_[at_] >= '\t' && text_[at_] <= '\r'))) {
      ++at_;
    }
  }
  bool at_end() {
    skip_space();
    return at_ >= text_.size();
  }
  // Nothing when the stream has failed or holds no number here.
  std::optional<std::int64_t> number() {
    // Magnitudes up to 4294967295 are read with either sign and widened to 64 bits, so the result
    // can lie outside the signed 32-bit range.
    if (failed_) return std::nullopt;
    skip_space();
    std::size_t k = at_;
    bool negative = false;
    if (k < text_.size() && (text_[k] == '+' || text_[k] == '-')) negative = text_[k++] == '-';
    const std::size_t digits_from = k;
    std::uint64_t value = 0;
    bool overflow = false;
    while (k < text_.size() && text_[k] >= '0' && text_[k] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(text_[k] - '0');
      // Holding the value at the limit keeps a long run of digits from wrapping round 64 bits,
      // while the loop still consumes the whole run.
      if (value > 0xFFFFFFFFULL) overflow = true, value = 0xFFFFFFFFULL;
      ++k;
    }
    if (k == digits_from) {
      failed_ = true;
      return std::nullopt;
    }
    at_ = k;
    // An overflow hands back -1 once and marks the stream failed; further calls then give nothing.
    // `read_v3000_array` relies on this to refuse a huge count as negative.
    if (overflow) {
      failed_ = true;
      return -1;
    }
    const auto as32 = static_cast<std::int64_t>(static_cast<std::uint32_t>(value));
    return negative ? -as32 : as32;
  }
  [[nodiscard]] bool failed() const { return failed_; }
  bool next_is(char c) {
    if (failed_ || at_end()) return false;
    return text_[at_] == c;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Marks the atoms listed on a variable attachment bond. For a bond with both properties, the
// listed atoms get a 16-cornered polygon, and bonds between two listed atoms get a line in the
// same colour.
std::expected<void, DrawingError> mark_variation_points(const model::TopologyBlock& topology,
                                                        DrawingState& state) {
  const std::uint64_t atom_count = topology.atoms.size();
  for (const model::Bond& bond : topology.bonds) {
    const model::PropertyValue* ends = bond.properties.get("_MolFileBondEndPts");
    if (ends == nullptr || !bond.properties.contains("_MolFileBondAttach")) continue;
    const std::string text = core::format_property_value(*ends);
    auto values = read_v3000_array(text);
    if (!values) return std::unexpected(DrawingError(DrawingError::VariationArray{values.error()}));
    std::vector<bool> flagged(atom_count, false);
    for (const std::int64_t v : *values) {
      // Entries count from 1, so 0 is refused and `atom_count` itself is the last one accepted.
      // The list (2 3 4) flags atom rows 2 and 3.
      if (v <= 0 || static_cast<std::uint64_t>(v) > atom_count) {
        return std::unexpected(DrawingError(
            DrawingError::VariationIndex{static_cast<std::uint32_t>(v), atom_count}));
      }
      const auto atom = static_cast<std::uint32_t>(v - 1);
      flagged[atom] = true;
      state.shapes.push_back(DrawShape{.atom1 = atom,
                                       .atom2 = std::nullopt, .bond = std::nullopt, .points = polygon(state.atom_coords[atom],
                                                         state.variation_radius, 16),
                                       .colour = state.variation_colour,
                                       .width = 1.0});
    }
    for (const model::Bond& other : topology.bonds) {
      if (!flagged[other.begin.value] || !flagged[other.end.value]) continue;
      state.shapes.push_back(
          DrawShape{.atom1 = static_cast<std::uint32_t>(other.begin.value),
                    .atom2 = static_cast<std::uint32_t>(other.end.value),
                    .bond = other.id.value,
                    .points = {state.atom_coords[other.begin.value],
                               state.atom_coords[other.end.value]},
                    .colour = state.variation_colour,
                    .width = state.line_width * state.variation_line_factor});
    }
    // Drops the label of a begin atom with atomic number 0. This needs the labels to be filled in
    // already, so the pass has to call this function after its label loop.
    if (topology.atoms[bond.begin.value].atomic_number == 0) state.labels[bond.begin.value].reset();
  }
  return {};
}

// The end of a line at an atom: its start when atom1 is the atom, else its
// end when atom2 is.
std::optional<std::pair<Point, Point>> end_at(const BondLine& line, std::uint32_t atom) {
  if (line.atom1 == atom) return std::pair{line.start, line.end};
  if (line.atom2 == atom) return std::pair{line.end, line.start};
  return std::nullopt;
}

// Covers the notch where two separately drawn lines meet at an atom without a label, by adding one
// short three-point line bent round the corner. Atoms with two neighbours qualify; those with
// three need a wedged bond or a double bond to an end atom, and others get none.
void join_lines_at_unlabelled_atoms(const model::TopologyBlock& topology,
                                    const NeighbourRows& neighbours, const BondRows& bonds_at,
                                    DrawingState& state) {
  const std::size_t atom_count = topology.atoms.size();
  const AtomRows<std::size_t> lines_at(atom_count, [&](auto add) {
    for (const std::size_t index : state.joinable_lines) {
      const BondLine& line = state.bond_lines[index];
      if (line.atom1 < atom_count) add(line.atom1, index);
      if (line.atom2 < atom_count && line.atom2 != line.atom1) add(line.atom2, index);
    }
  });
  for (std::uint32_t atom = 0; atom < atom_count; ++atom) {
    if (state.labels[atom]) continue;
    const std::size_t degree = neighbours[atom].size();
    bool qualifies = degree == 2;
    if (degree == 3) {
      for (const model::Bond* bond : bonds_at[atom]) {
        // The direction is read without asking which end is the narrow one, so a wedge can qualify
        // the atoms at both its ends.
        const bool wedged = bond->direction == model::BondDirection::BeginWedge ||
                            bond->direction == model::BondDirection::BeginDash;
        const std::uint64_t other =
            bond->begin.value == atom ? bond->end.value : bond->begin.value;
        const bool terminal_double =
            bond->order == model::BondOrder::Double && neighbours[other].size() == 1;
        if (wedged || terminal_double) qualifies = true;
      }
    }
    if (!qualifies) continue;
    const std::span<const std::size_t> candidates = lines_at[atom];
    bool joined = false;
    for (std::size_t i = 0; i < candidates.size() && !joined; ++i) {
      const BondLine& first = state.bond_lines[candidates[i]];
      const auto a = end_at(first, atom);
      if (!a) continue;
      for (std::size_t j = 0; j < candidates.size(); ++j) {
        if (j == i) continue;
        const auto b = end_at(state.bond_lines[candidates[j]], atom);
        if (!b) continue;
        const Point gap = sub(b->first, a->first);
        // Ends count as meeting when they are less than 0.001 apart. Written as a negated test, it
        // also skips a gap that is not a number.
        if (!(dot(gap, gap) < 1e-6)) continue;
        const BondLine& second = state.bond_lines[candidates[j]];
        // The join reaches 5 percent of the way along both lines, or 2.5 percent when their
        // colours differ, and is drawn in the first line's colour alone. Along a line of length 20
        // that is 1 or 0.5.
        const double f = first.colour == second.colour ? 0.05 : 0.025;
        const Point p = a->first;
        state.shapes.push_back(DrawShape{.atom1 = std::nullopt, .atom2 = std::nullopt, .bond = std::nullopt, .points = {sub(p, times(sub(p, a->second), f)), p,
                                                    sub(p, times(sub(p, b->second), f))},
                                         .colour = first.colour,
                                         .width = first.width,
                                         .scale_width = first.scale_width});
        trace_join(atom, first, second, state.shapes.back());
        joined = true;
        break;
      }
    }
  }
}

void resolve_label_clashes(DrawingState& state) {
  const std::size_t count = state.labels.size();
  std::vector<BoxExtent> spans;
  spans.reserve(count);
  for (const std::optional<AtomLabel>& label : state.labels) spans.push_back(label_span(label));
  // Only pairs of labelled atoms can clash, and reorienting a label never
  // takes it away: the pairs are those of the labelled atoms, in order. Of
  // the pairs with the first label i, only those whose second label is near
  // what i's label may cover on any side are looked at, in the same order:
  // the others stay apart from it however i and they are reoriented.
  LabelSurroundings surroundings(state);
  std::vector<std::uint32_t> near;
  for (std::size_t i = 0; i < count; ++i) {
    if (!state.labels[i]) continue;
    surroundings.labels_in_reach(state, static_cast<std::uint32_t>(i), near);
    for (const std::uint32_t j : near) {
      const std::optional<AtomLabel>& a = state.labels[i];
      const std::optional<AtomLabel>& b = state.labels[j];
      if (!a || !b || a->rects.empty() || b->rects.empty()) continue;
      // A label drawn as one box takes no part in a turn, so a pair of two such labels is left as
      // it is.
      if (a->rects.size() < 2 && b->rects.size() < 2) continue;
      // Two labels whose spans are apart on either axis cannot clash: a
      // clash needs a box corner of one inside or on a box of the other, and
      // every corner and box edge lies within its label's span.
      if (extents_apart(spans[i], spans[j]) || !labels_clash(*a, *b)) continue;
      trace_label_clash(state, i, j);
      // The label with fewer boxes is tried first, and label i on a tie. With 4 boxes against 2,
      // the one with 2 is turned if it can be.
      std::size_t first = i;
      std::size_t second = j;
      if (b->rects.size() < a->rects.size()) std::swap(first, second);
      const bool first_takes_part = state.labels[first]->rects.size() >= 2;
      const bool second_takes_part = state.labels[second]->rects.size() >= 2;
      bool moved = false;
      if (first_takes_part) {
        moved = reorient_label(state, static_cast<std::uint32_t>(first), surroundings);
      }
      if (!moved && second_takes_part) {
        reorient_label(state, static_cast<std::uint32_t>(second), surroundings);
      }
      // Both spans are refreshed, because later pairs are ruled out by span first and an outdated
      // one could hide a real clash.
      spans[first] = label_span(state.labels[first]);
      spans[second] = label_span(state.labels[second]);
    }
  }
}

// A missing property means not highlighted, a property of another kind than string is an error,
// and a string other than true or 1 is off.
std::expected<bool, DrawingError> highlighted(const model::PropertyStore& props) {
  const model::PropertyValue* value = props.get("_highlight");
  if (value == nullptr) return false;
  const model::PropertyText* text = value->if_string();
  if (text == nullptr) {
    return std::unexpected(DrawingError(DrawingError::Property{
        model::PropertyValueError(model::PropertyValueKind::String, value->kind())}));
  }
  const std::string_view view = text->view();
  return view == "true" || view == "1";
}

std::expected<void, DrawingError> add_highlights(const model::TopologyBlock& topology,
                                                 DrawingState& state) {
  const auto bond_line = [&](const model::Bond& bond, double width) {
    state.shapes.push_back(DrawShape{.atom1 = static_cast<std::uint32_t>(bond.begin.value),
                                     .atom2 = static_cast<std::uint32_t>(bond.end.value),
                                     .bond = bond.id.value,
                                     .points = {state.atom_coords[bond.begin.value],
                                                state.atom_coords[bond.end.value]},
                                     .colour = kHighlight,
                                     .width = width});
  };
  // With bond highlights on, the marked bonds alone decide: their end atoms get rings, atom
  // properties are not read, and the function returns here. Otherwise marked bonds get a thinner
  // line without rings, whether or not atom highlights are on.
  if (state.bond_highlights != 0) {
    std::unordered_set<std::uint32_t> ringed;
    for (const model::Bond& bond : topology.bonds) {
      auto on = highlighted(bond.properties);
      if (!on) return std::unexpected(on.error());
      if (!*on) continue;
      bond_line(bond, 4.0 * state.line_width);
      for (const std::uint64_t end : {bond.begin.value, bond.end.value}) {
        const auto atom = static_cast<std::uint32_t>(end);
        // Neighbouring highlighted bonds share an atom, which gets one ring: two bonds in a chain
        // give three rings, not four.
        if (!ringed.insert(atom).second) continue;
        state.highlight_shapes.push_back(DrawShape{.atom1 = atom,
                                                   .atom2 = std::nullopt, .bond = std::nullopt, .points = polygon(state.atom_coords[atom], 0.35, 16),
                                                   .colour = kHighlight,
                                                   .width = 2.0 * state.line_width});
      }
    }
    return {};
  }
  if (state.atom_highlights != 0) {
    for (std::uint32_t atom = 0; atom < topology.atoms.size(); ++atom) {
      auto on = highlighted(topology.atoms[atom].body.props);
      if (!on) return std::unexpected(on.error());
      if (!*on) continue;
      state.highlight_shapes.push_back(DrawShape{.atom1 = atom,
                                                 .atom2 = std::nullopt, .bond = std::nullopt, .points = polygon(state.atom_coords[atom], 0.5, 24),
                                                 .colour = kHighlight,
                                                 .width = 2.0 * state.line_width});
    }
  }
  for (const model::Bond& bond : topology.bonds) {
    auto on = highlighted(bond.properties);
    if (!on) return std::unexpected(on.error());
    if (*on) bond_line(bond, 3.0 * state.line_width);
  }
  return {};
}

// Draws a short bar across the end of a bond to an atom with number 0 that has one neighbour. An
// atom with an `atomLabel` string is passed over, and a label of another kind is an error.
std::expected<void, DrawingError> add_attachment_lines(
    const model::TopologyBlock& topology,
    const NeighbourRows& neighbours, DrawingState& state) {
  for (std::uint32_t atom = 0; atom < topology.atoms.size(); ++atom) {
    if (topology.atoms[atom].atomic_number != 0 || neighbours[atom].size() != 1) continue;
    if (const model::PropertyValue* label = topology.atoms[atom].body.props.get("atomLabel")) {
      if (label->kind() != model::PropertyValueKind::String) {
        return std::unexpected(DrawingError(DrawingError::Property{
            model::PropertyValueError(model::PropertyValueKind::String, label->kind())}));
      }
      continue;
    }
    const std::uint32_t other = neighbours[atom][0];
    const Point p = state.atom_coords[atom];
    const Point d = sub(p, state.atom_coords[other]);
    const double length = std::hypot(d.x, d.y);
    // Turns the bond direction by a right angle and scales it to length 0.5, so the bar is 1 unit
    // long. For d = (0, 2) that gives h = (-0.5, 0). Atoms in the same place give a zero vector
    // instead of a division by zero, and the bar shrinks to a point.
    const Point h = length < 1e-8 ? Point{} : times(Point{-d.y, d.x}, 0.5 / length);
    state.shapes.push_back(DrawShape{.atom1 = atom,
                                     .atom2 = other,
                                     .bond = std::nullopt, .points = {sub(p, h), add(p, h)},
                                     .colour = {0.5, 0.5, 0.5, 1.0},
                                     .width = state.line_width});
  }
  return {};
}

// Fields not named here, such as `measured_labels`, `implicit_hs` and `line_width`, carry over
// from pass to pass. A new list that a pass appends to has to be cleared here, or its entries
// would pile up.
void reset_pass(DrawingState& state, std::span<const Point> coords, double font_scale) {
  const DrawingState initial;
  state.font_scale = font_scale;
  state.scale = 1.0;
  state.x_min = initial.x_min;
  state.x_max = initial.x_max;
  state.y_min = initial.y_min;
  state.y_max = initial.y_max;
  state.x_range = initial.x_range;
  state.y_range = initial.y_range;
  state.mean_bond_length = 0.0;
  state.atom_coords.assign(coords.begin(), coords.end());
  state.labels.clear();
  state.label_orientations.clear();
  state.bond_lines.clear();
  state.wedges.clear();
  state.arrows.clear();
  state.shapes.clear();
  state.highlight_shapes.clear();
  state.radicals.clear();
  state.double_bond_pairs.clear();
  state.joinable_lines.clear();
  state.draw_order.clear();
  state.annotations.clear();
  state.mol_notes.clear();
}

}  // namespace

// Reads a count and then that many numbers. A wrong bracket is merely reported on stderr; a count
// that is negative or too large, or a list that ends before its first value, is an error.
std::expected<std::vector<std::int64_t>, errors::UnsignedStreamArrayError> read_v3000_array(
    std::string_view text) {
  if (text.empty() || text.front() != '(') {
    std::fputs("WARNING: first character of V3000 array is not '('\n", stderr);
  }
  ArrayStream stream(text.empty() ? text : text.substr(1));
  std::vector<std::int64_t> values;
  const std::optional<std::int64_t> count = stream.number();
  if (count && *count != 0) {
    // A list cannot name more entries than its text has bytes; a larger
    // count would only repeat the last value.
    if (*count < 0 || static_cast<std::uint64_t>(*count) > text.size()) {
      return std::unexpected(errors::UnsignedStreamArrayError::Allocation{
          errors::AllocationError::CapacityOverflow{}});
    }
    values.reserve(static_cast<std::size_t>(*count));
    for (std::int64_t k = 0; k < *count; ++k) {
      // Zeros fill up the list after a failed read, so its length still equals the count. In (3 7)
      // the bracket stops the second read and the values are 7, 0 and 0.
      if (stream.failed()) {
        values.push_back(0);
        continue;
      }
      if (stream.at_end()) {
        if (values.empty()) {
          return std::unexpected(errors::UnsignedStreamArrayError::MissingFirstValue{});
        }
        // Text that runs out repeats the last value instead: the same list without its closing
        // bracket gives 7, 7 and 7.
        values.push_back(values.back());
        continue;
      }
      const std::optional<std::int64_t> value = stream.number();
      values.push_back(value.value_or(0));
    }
  }
  if (!count || !stream.next_is(')')) {
    std::fputs("WARNING: final character of V3000 array is not ')'\n", stderr);
  }
  return values;
}

// Expects a coordinate for each atom. `labels` and `label_orientations` get one entry per atom, an
// empty one for an unlabelled atom, so that they can be indexed by atom.
std::expected<void, DrawingError> draw_molecule_pass(const model::TopologyBlock& topology,
                                                     const model::MoleculeProperties& properties,
                                                     const core::RingInfo* rings,
                                                     std::span<const Point> coords,
                                                     DrawingState& state, double font_scale) {
  reset_pass(state, coords, font_scale);
  const std::size_t atom_count = topology.atoms.size();
  const NeighbourRows neighbours = all_neighbours(topology);
  const BondRows bonds_at = all_bonds_at(topology);
  const double font_size = state.base_font_size * state.font_scale;
  state.labels.reserve(atom_count);
  state.label_orientations.reserve(atom_count);
  for (std::uint32_t atom = 0; atom < atom_count; ++atom) {
    const model::Atom& row = topology.atoms[atom];
    const LabelOrientation orientation = orientation_from(row, coords, atom, neighbours[atom]);
    trace_atom_orientation(coords, atom, neighbours[atom], orientation);
    state.label_orientations.push_back(orientation);
    std::string text =
        label_text_from(topology, coords, state.implicit_hs, atom, neighbours[atom].size(),
                        bonds_at[atom]);
    if (text.empty()) {
      state.labels.emplace_back();
      continue;
    }
    // The text is moved in after the label is built, because the boxes are measured from it;
    // fields are initialised in order, so moving it into `.text` here would empty it first.
    AtomLabel label{.text = {},
                    .rects = measured_label_rects(state.measured_labels, text, orientation,
                                                  font_size),
                    .atom = atom,
                    .position = coords[atom],
                    .colour = element_colour(row.atomic_number),
                    .orientation = orientation,
                    .atomic_number = row.atomic_number};
    label.text = std::move(text);
    state.labels.emplace_back(std::move(label));
  }
  trace_label_extracts(state);
  if (auto marked = mark_variation_points(topology, state); !marked) return marked;
  // Most bonds are drawn as one or two lines: room for two each spares the
  // moves of growing the lists.
  const std::size_t line_room = 2 * topology.bonds.size();
  state.bond_lines.reserve(line_room);
  state.joinable_lines.reserve(line_room);
  state.draw_order.reserve(line_room);
  draw_bonds(state, topology.atoms, topology.bonds, rings);
  join_lines_at_unlabelled_atoms(topology, neighbours, bonds_at, state);
  // Turning a label never removes it, so the atoms picked as unlabelled for the joins remain the
  // right ones.
  resolve_label_clashes(state);
  if (auto lit = add_highlights(topology, state); !lit) return lit;
  if (state.attachment_lines != 0) {
    if (auto lines = add_attachment_lines(topology, neighbours, state); !lines) return lines;
  }
  add_atom_notes(state, topology);
  if (state.stereo_annotations != 0) add_stereo_annotations(state, topology);
  add_bond_notes(state, topology);
  add_radical_marks(state, topology.atoms);
  if (auto data = draw_data_sgroups(topology, state); !data) return data;
  draw_sgroup_brackets(topology, state);
  return draw_link_nodes(topology, state, properties);
}

}  // namespace tarvex::draw
