/*
 * Places atom notes, bond notes, stereo codes and radical marks where they touch as little as
 * possible. Each pass over the notes reads texts from properties, measures them with `make_note`
 * and hands them to a `NotePlacement`, which tries candidate positions through `NoteSearch` and
 * appends the result to `state.annotations`. A placed note is an obstacle for the ones after it,
 * so the order of atoms, bonds and passes decides who gets the better place. Radical marks go
 * their own way: they try the sides of the atom or its label and replace `state.radicals`.
 */
#include "draw/notes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>

#include "core/values/property_string.hpp"
#include "draw/drawing_traces.hpp"
#include "draw/label_orientation.hpp"
#include "draw/label_text.hpp"

namespace tarvex::draw {
namespace {

// An absent property gives nothing, which differs from one that is present with an empty text; the
// callers decide what to do with the latter.
std::optional<std::string> property_text(const model::PropertyStore& props, std::string_view key) {
  const model::PropertyValue* value = props.get(key);
  if (value == nullptr) return std::nullopt;
  return core::format_property_value(*value);
}

// Atoms on top of each other have no direction between them. The diagonal stands in, so the angle
// calculation still gets a vector of about unit length.
Point unit_or_diagonal(Point d) {
  const double length = std::hypot(d.x, d.y);
  if (length < 1e-16) return {0.7071, 0.7071};
  return {d.x / length, d.y / length};
}

// The atoms across each bond at the atom, in bond order (the atom itself
// once for a bond from it to itself).
std::vector<std::uint64_t> neighbours_in_bond_order(const model::TopologyBlock& topology,
                                                    std::uint32_t atom) {
  std::vector<std::uint64_t> out;
  for (const model::Bond& bond : topology.bonds) {
    if (bond.begin.value == atom) {
      out.push_back(bond.end.value);
    } else if (bond.end.value == atom) {
      out.push_back(bond.begin.value);
    }
  }
  return out;
}

// The angle, in radians, at which the first candidate for a note is tried; the search then turns
// on from it. It points to where the atom's bonds leave room.
double preferred_angle(const DrawingState& state, const model::TopologyBlock& topology,
                       std::uint32_t atom, bool labelled, std::span<const std::uint64_t> neighbours) {
  const Point p = state.atom_coords[atom];
  std::vector<Point> units;
  for (const std::uint64_t other : neighbours) {
    units.push_back(unit_or_diagonal(sub(state.atom_coords[other], p)));
  }
  Point u;
  // A lone atom gets its note straight above it.
  if (units.empty()) return std::numbers::pi / 2.0;
  if (units.size() == 1) {
    const Point v = units[0];
    // A labelled end atom takes the note directly opposite its bond, an unlabelled one at a right
    // angle to the bond.
    u = labelled ? Point{-v.x, -v.y} : Point{v.y, -v.x};
  } else if (units.size() == 2) {
    const Point s = add(units[0], units[1]);
    if (dot(s, s) > 1e-6) {
      // The note normally goes outside the angle of the two bonds. A non-carbon atom with implicit
      // hydrogens takes it inside instead.
      const bool hydrogen_bearing = topology.atoms[atom].atomic_number != 6 &&
                                    atom < state.implicit_hs.size() &&
                                    state.implicit_hs[atom] != 0;
      u = hydrogen_bearing ? s : Point{-s.x, -s.y};
    } else {
      // The bonds run in opposite directions and their sum has no usable direction, so the note
      // goes square to the first.
      u = {-units[0].y, units[0].x};
    }
  } else {
    // The limit is twice the even share of the circle: 240 degrees for three bonds, 180 for four,
    // 120 for six. The first pair with a smaller angle, in bond order, gives its bisector; with
    // three bonds that is the first pair not exactly opposite.
    const double limit = 4.0 * std::numbers::pi / static_cast<double>(units.size());
    bool found = false;
    for (std::size_t i = 0; i < units.size() && !found; ++i) {
      for (std::size_t j = i + 1; j < units.size() && !found; ++j) {
        // Rounding can push the product of two unit vectors just past 1, where `acos` would return
        // NaN.
        const double angle = std::acos(std::clamp(dot(units[i], units[j]), -1.0, 1.0));
        const Point s = add(units[i], units[j]);
        const double length = std::hypot(s.x, s.y);
        if (angle < limit && length >= 1e-16) {
          u = {s.x / length, s.y / length};
          found = true;
        }
      }
    }
    if (!found) u = times(add(units[0], units[1]), -1.0);
  }
  return std::atan2(u.y, u.x);
}

// Keeps the first candidate that clashes with nothing, else the first with
// the lowest score.
class NoteSearch {
 public:
  // The note is held by reference and its position is rewritten by each try, because the clash
  // count reads it from the note. Without obstacles the state itself is searched.
  NoteSearch(const DrawingState& state, DrawAnnotation& note, Point start,
             NoteObstacles* obstacles)
      : state_(state), note_(note), best_(start), obstacles_(obstacles) {}
  // True when the search is over.
  bool try_at(Point position) {
    note_.position = position;
    const int score =
        obstacles_ != nullptr ? obstacles_->clashes(state_, note_) : note_clashes(state_, note_);
    if (score == 0) {
      done_ = true;
      return true;
    }
    // Strictly less keeps the earliest of equal scores. As the best score starts at 100, a
    // candidate must score below that; otherwise the starting point stays the choice.
    if (score < best_score_) {
      best_score_ = score;
      best_ = position;
    }
    return false;
  }
  // Needed after an unsuccessful search, since the note still holds the last position tried and
  // not the best one.
  void finish() {
    if (!done_) note_.position = best_;
  }

 private:
  const DrawingState& state_;
  DrawAnnotation& note_;
  Point best_;
  NoteObstacles* obstacles_;
  int best_score_ = 100;
  bool done_ = false;
};

// The atoms across the bonds of every atom, in bond order.
struct BondNeighbours {
  std::vector<std::size_t> starts;
  std::vector<std::uint64_t> atoms;

  explicit BondNeighbours(const model::TopologyBlock& topology)
      : starts(topology.atoms.size() + 1, 0) {
    const std::size_t n = topology.atoms.size();
    const auto in_range = [&](const model::Bond& bond) {
      return bond.begin.value < n && bond.end.value < n;
    };
    for (const model::Bond& bond : topology.bonds) {
      if (!in_range(bond)) continue;
      // Counts go one place to the right, so that the running sum turns them into row starts. This
      // pass and the filling pass must skip the same bonds, or the rows would be overrun or left
      // with gaps.
      ++starts[bond.begin.value + 1];
      if (bond.end.value != bond.begin.value) ++starts[bond.end.value + 1];
    }
    for (std::size_t a = 0; a < n; ++a) starts[a + 1] += starts[a];
    atoms.resize(starts[n]);
    // A moving copy of the row starts, so filling leaves `starts` intact.
    std::vector<std::size_t> at(starts.begin(), starts.end() - 1);
    for (const model::Bond& bond : topology.bonds) {
      if (!in_range(bond)) continue;
      atoms[at[bond.begin.value]++] = bond.end.value;
      if (bond.end.value != bond.begin.value) atoms[at[bond.end.value]++] = bond.begin.value;
    }
  }
  [[nodiscard]] std::span<const std::uint64_t> of(std::uint32_t atom) const {
    return std::span<const std::uint64_t>(atoms).subspan(starts[atom], starts[atom + 1] - starts[atom]);
  }
};

void place_atom_note_among(const DrawingState& state, const model::TopologyBlock& topology,
                           std::uint32_t atom, DrawAnnotation& note,
                           std::span<const std::uint64_t> neighbours, NoteObstacles* obstacles);
void place_bond_note_among(const DrawingState& state, const model::Bond& bond, DrawAnnotation& note,
                           NoteObstacles* obstacles);

bool has_atom_label(const DrawingState& state, std::uint32_t atom) {
  return atom < state.labels.size() && state.labels[atom].has_value();
}

// The side the mark sits on and its centre and size, for one candidate side.
RadicalMark radical_candidate(std::uint32_t atom, std::uint8_t count, LabelOrientation side,
                              Point at, double x_min, double x_max, double y_min, double y_max,
                              double c) {
  const double h = 3.0 * c;
  // The length along the side grows with the electrons: 2c for one, 6c for two, 10c for three.
  const double along = (4.0 * count - 2.0) * c;
  RadicalMark mark{.atom = atom, .box = {}, .count = count, .side = side};
  switch (side) {
    case LabelOrientation::E:
      mark.box.trans = {x_max + h, at.y};
      mark.box.width = 1.5 * c;
      mark.box.height = along;
      break;
    case LabelOrientation::S:
      mark.box.trans = {at.x, y_min - h / 2.0};
      mark.box.width = along;
      mark.box.height = 3.0 * c;
      break;
    case LabelOrientation::W:
      mark.box.trans = {x_min - h, at.y};
      mark.box.width = 1.5 * c;
      mark.box.height = along;
      break;
    // C has no side of its own and takes the place of N, but the mark keeps C as its side.
    case LabelOrientation::C:
    case LabelOrientation::N:
      mark.box.trans = {at.x, y_max + h / 2.0};
      mark.box.width = along;
      mark.box.height = 3.0 * c;
      break;
  }
  return mark;
}

// No bond line, wedge triangle or label box touches the mark's box.
bool radical_box_free(const DrawingState& state, LabelSurroundings& surroundings,
                      const RadicalMark& mark) {
  return !surroundings.box_meets_lines_or_wedges(state, mark.box, {0.0, 0.0}) &&
         !surroundings.box_meets_labels(state, mark.box, {0.0, 0.0});
}

}  // namespace

DrawAnnotation make_note(const DrawingState& state, std::string text, std::string_view class_name,
                         const DrawColour& colour) {
  DrawAnnotation note;
  note.font_scale = state.annotation_font_scale * state.font_scale;
  note.base_font_size = state.base_font_size;
  // Measured before the text is moved into the note; after the move `text` could no longer be
  // relied on.
  note.rects = text_rects(text, 0, note.base_font_size * note.font_scale);
  note.text = std::move(text);
  note.class_name = class_name;
  note.colour = colour;
  note.alignment = 0;
  return note;
}

void place_atom_note(const DrawingState& state, const model::TopologyBlock& topology,
                     std::uint32_t atom, DrawAnnotation& note) {
  place_atom_note_among(state, topology, atom, note, neighbours_in_bond_order(topology, atom),
                        nullptr);
}

void place_bond_note(const DrawingState& state, const model::Bond& bond, DrawAnnotation& note) {
  place_bond_note_among(state, bond, note, nullptr);
}

namespace {

void place_atom_note_among(const DrawingState& state, const model::TopologyBlock& topology,
                           std::uint32_t atom, DrawAnnotation& note,
                           std::span<const std::uint64_t> neighbours, NoteObstacles* obstacles) {
  const Point p = state.atom_coords[atom];
  const bool has_label = has_atom_label(state, atom);
  const double base = preferred_angle(state, topology, atom, has_label, neighbours);
  NoteSearch search(state, note, p, obstacles);
  // The candidates lie on circles of 0.25, 0.5 and 0.75 round the atom, twelve to a circle at 30
  // degrees. A labelled atom starts at 0.5, as the smallest circle is likely to lie within its
  // label.
  for (int factor = has_label ? 2 : 1; factor <= 3; ++factor) {
    const double radius = 0.25 * factor;
    for (int step = 0; step < 12; ++step) {
      const double angle = base + step * std::numbers::pi / 6.0;
      if (search.try_at({p.x + radius * std::cos(angle), p.y + radius * std::sin(angle)})) return;
    }
  }
  search.finish();
}

void place_bond_note_among(const DrawingState& state, const model::Bond& bond, DrawAnnotation& note,
                           NoteObstacles* obstacles) {
  const Point b = state.atom_coords[bond.begin.value];
  Point e = state.atom_coords[bond.end.value];
  // Ends closer than 0.01 are drawn apart, so the length divided by below cannot be zero.
  if (dot(sub(b, e), sub(b, e)) < 1e-4) e = add(e, {0.1, 0.1});
  const Point d = sub(b, e);
  const double length = std::hypot(d.x, d.y);
  const Point normal{-d.y / length, d.x / length};
  const double g = state.multiple_bond_offset;
  using enum model::BondOrder;
  const bool multiple = bond.order == Double || bond.order == Triple || bond.order == Aromatic;
  NoteSearch search(state, note, times(add(b, e), 0.5), obstacles);
  // The middle of the bond comes first, then points nearer its ends; at each point the distance
  // grows in steps of g, with both sides tried at each step. A multiple bond starts at two steps
  // to leave room for its second line: with g = 0.15, at 0.3 and not 0.15.
  for (const double t : {0.5, 0.33, 0.66, 0.25, 0.75}) {
    const Point along = add(b, times(sub(e, b), t));
    for (int k = multiple ? 2 : 1; k <= 5; ++k) {
      for (const double sign : {1.0, -1.0}) {
        if (search.try_at(add(along, times(normal, sign * k * g)))) return;
      }
    }
  }
  search.finish();
}

}  // namespace

// The notes of a pass: the bonds' neighbours and the obstacles on grids,
// gathered at the first note (most drawings have none) and kept up to date
// as each note is added.
class NotePlacement {
 public:
  // Holds references to the state and the topology. Once the first note has been placed, bonds,
  // labels and annotations must not be changed past this object, because the gathered obstacles
  // would not know of it.
  NotePlacement(DrawingState& state, const model::TopologyBlock& topology)
      : state_(state), topology_(topology) {}

  void add_atom_note(std::uint32_t atom, DrawAnnotation note) {
    prepare();
    place_atom_note_among(state_, topology_, atom, note, neighbours_->of(atom), &*obstacles_);
    add(std::move(note));
  }
  void add_bond_note(const model::Bond& bond, DrawAnnotation note) {
    prepare();
    place_bond_note_among(state_, bond, note, &*obstacles_);
    add(std::move(note));
  }

 private:
  void prepare() {
    if (obstacles_) return;
    obstacles_.emplace(state_);
    neighbours_.emplace(topology_);
  }
  // The note has to be in the state before the obstacles are told, as they are given only the
  // state and not the note.
  void add(DrawAnnotation note) {
    state_.annotations.push_back(std::move(note));
    obstacles_->annotation_added(state_);
  }

  DrawingState& state_;
  const model::TopologyBlock& topology_;
  std::optional<NoteObstacles> obstacles_;
  std::optional<BondNeighbours> neighbours_;
};

void add_atom_notes(DrawingState& state, const model::TopologyBlock& topology) {
  NotePlacement placement(state, topology);
  for (std::uint32_t atom = 0; atom < topology.atoms.size(); ++atom) {
    std::optional<std::string> text = property_text(topology.atoms[atom].body.props, "atomNote");
    if (!text || text->empty()) continue;
    placement.add_atom_note(atom, make_note(state, std::move(*text), "note", state.atom_note_colour));
  }
}

void add_bond_notes(DrawingState& state, const model::TopologyBlock& topology) {
  NotePlacement placement(state, topology);
  for (const model::Bond& bond : topology.bonds) {
    std::optional<std::string> text = property_text(bond.properties, "bondNote");
    if (!text || text->empty()) continue;
    placement.add_bond_note(bond, make_note(state, std::move(*text), "note", state.bond_note_colour));
  }
}

void add_stereo_annotations(DrawingState& state, const model::TopologyBlock& topology) {
  NotePlacement placement(state, topology);
  // Atoms and bonds share one placement, so the bond codes also keep clear of the atom codes
  // placed before them.
  for (std::uint32_t atom = 0; atom < topology.atoms.size(); ++atom) {
    const std::optional<std::string> code =
        property_text(topology.atoms[atom].body.props, "_CIPCode");
    if (!code) continue;
    placement.add_atom_note(atom,
                            make_note(state, "(" + *code + ")", "CIP_Code", state.atom_note_colour));
  }
  for (const model::Bond& bond : topology.bonds) {
    std::string text;
    if (const std::optional<std::string> code = property_text(bond.properties, "_CIPCode")) {
      text = "(" + *code + ")";
    } else if (const std::optional<std::string> stereo =
                   property_text(bond.properties, "_BondStereo")) {
      if (*stereo == "STEREOE" || *stereo == "E") text = "(E)";
      if (*stereo == "STEREOZ" || *stereo == "Z") text = "(Z)";
    }
    if (text.empty()) continue;
    placement.add_bond_note(bond, make_note(state, std::move(text), "CIP_Code", state.bond_note_colour));
  }
}

void add_radical_marks(DrawingState& state, std::span<const model::Atom> atoms) {
  // A second call replaces the marks, whereas the note passes append to what is there.
  state.radicals.clear();
  const double c = 0.2 * state.multiple_bond_offset * state.font_scale;
  const double h = 3.0 * c;
  std::optional<LabelSurroundings> surroundings;
  for (std::uint32_t atom = 0; atom < atoms.size(); ++atom) {
    const std::uint8_t count = atoms[atom].body.radical_electrons;
    if (count == 0) continue;
    const Point at = state.atom_coords[atom];
    // An unlabelled atom is treated as a box reaching 3c to each side, which keeps the mark off
    // the point where its bonds meet.
    double x_min = at.x - h;
    double x_max = at.x + h;
    double y_min = at.y - h;
    double y_max = at.y + h;
    if (has_atom_label(state, atom)) {
      // The extremes start inside out so that the first box of the label sets them. The lowest
      // double is `-max()`; `min()` is the smallest positive one.
      x_min = y_min = std::numeric_limits<double>::max();
      x_max = y_max = -std::numeric_limits<double>::max();
      label_extremes(*state.labels[atom], x_min, x_max, y_min, y_max);
    }
    const LabelOrientation own = atom < state.label_orientations.size()
                                     ? state.label_orientations[atom]
                                     : LabelOrientation::C;
    // The bonds and labels are final by now: they are gathered once, at the
    // first radical (on grids when there are many).
    if (!surroundings) surroundings.emplace(state);
    surroundings->review(state);
    std::optional<RadicalMark> chosen;
    // Once a side is chosen the further calls do nothing, so the order of the calls is the order
    // of preference: the label's own side, then N, E, S and W.
    auto consider = [&](LabelOrientation side) {
      if (chosen) return;
      const RadicalMark mark =
          radical_candidate(atom, count, side, at, x_min, x_max, y_min, y_max, c);
      if (radical_box_free(state, *surroundings, mark)) chosen = mark;
    };
    consider(own);
    for (const LabelOrientation side : {LabelOrientation::N, LabelOrientation::E,
                                        LabelOrientation::S, LabelOrientation::W}) {
      if (side != own) consider(side);
    }
    // A radical is never left out: when each side is blocked, the mark goes to N in spite of what
    // it touches.
    if (!chosen) {
      chosen = radical_candidate(atom, count, LabelOrientation::N, at, x_min, x_max, y_min, y_max, c);
    }
    state.radicals.push_back(*chosen);
    trace_radical_mark(*chosen);
  }
}

}  // namespace tarvex::draw
