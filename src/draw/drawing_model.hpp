// The drawing model: one `DrawingState` per drawing, filled by the drawing
// passes (labels, bonds, wedges, notes, radicals, substance groups), moved
// into pixels by the driver and read by the SVG writer in a fixed order.
//
// Drawing coordinates have y growing down the page. During the passes they
// are molecule units (the 2D conformer with y negated); after the driver's
// transform the drawn records are pixels while `atom_coords` stay in molecule
// units. Besides the records this header holds the small operations several
// passes share: the element palette, the straight-through test, neighbour
// lookup, the bond-line append (split in two when the ends differ in
// colour), label extents, the rectangle overlap test, the note clash score
// and the two diagnostic switches read from the environment.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draw/box_grid.hpp"
#include "model/bond.hpp"

namespace tarvex::draw {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

inline Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point times(Point a, double k) { return {a.x * k, a.y * k}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

struct DrawColour {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 1.0;
  friend bool operator==(const DrawColour&, const DrawColour&) = default;
};

// The sides of an atom label (and of a radical mark). `C` is never chosen for
// an atom.
enum class LabelOrientation : std::uint8_t { C = 0, N = 1, E = 2, S = 3, W = 4 };

enum class TextDrawMode : std::uint8_t { Normal = 0, Subscript = 1, Superscript = 2 };

// One measured character, relative to its text's anchor. Its box is centred
// at anchor + trans + g_centre - offset, lowered by y_shift upward (y minus
// y_shift), and extends width/2 and height/2 about that centre.
struct StringRect {
  std::uint8_t ch = 0;
  TextDrawMode draw_mode = TextDrawMode::Normal;
  Point trans;
  Point offset;
  Point g_centre;
  double y_shift = 0.0;
  double width = 0.0;
  double height = 0.0;
  double rect_corr = 0.0;
};

// The box of a rect at an anchor point.
struct Box {
  Point centre;
  double half_width = 0.0;
  double half_height = 0.0;
};
Box rect_box(const StringRect& rect, Point anchor);
// The four bands of half-width `reach` along the edges of the box: a
// segment that crosses an edge of the box grown or shrunk by at most `reach`
// meets one of them, while a segment wholly inside the box need not.
std::array<BoxExtent, 4> edge_bands(const Box& box, double reach);
// The box's extent grown by `grown` on every side.
BoxExtent grown_extent(const Box& box, double grown);
// A distance past which the geometric tests' rounding cannot reach from the
// box: grids queried that much wider find every piece the tests find.
double rounding_reach(const Box& box);

struct AtomLabel {
  std::string text;
  std::vector<StringRect> rects;
  std::uint32_t atom = 0;
  Point position;
  DrawColour colour;
  LabelOrientation orientation = LabelOrientation::E;
  std::uint8_t atomic_number = 0;
};

inline constexpr std::uint32_t kNoAtom = std::numeric_limits<std::uint32_t>::max();

struct BondLine {
  std::vector<double> dash;
  Point start;
  Point end;
  DrawColour colour;
  double width = 0.0;
  std::uint32_t atom1 = 0;
  std::uint32_t atom2 = 0;  // kNoAtom only for a split half
  std::uint64_t bond = 0;
  std::uint8_t scale_width = 0;
};

struct WedgeShape {
  std::vector<Point> points;  // flat triangles: 3, 6, 9 or 12 points
  DrawColour begin_colour;
  DrawColour end_colour;
  double width = 0.0;
  std::uint32_t begin_atom = 0;
  std::uint32_t end_atom = 0;
  std::uint64_t bond = 0;
  std::uint8_t hashed = 0;
  std::uint8_t end_branched = 0;
  std::uint8_t split_halves = 0;
};

struct DativeArrow {
  Point start;
  Point end;
  DrawColour colour;
  double width = 0.0;
  double head_fraction = 0.0;
  double head_angle = 0.0;
  std::uint32_t atom1 = 0;
  std::uint32_t atom2 = 0;
  std::uint64_t bond = 0;
  std::uint8_t scale_width = 0;
};

enum class DrawKind : std::uint32_t { BondLine = 0, Wedge = 1, Arrow = 2 };

struct DrawOrderEntry {
  DrawKind kind = DrawKind::BondLine;
  std::size_t index = 0;
};

struct DrawShape {
  std::optional<std::uint32_t> atom1;
  std::optional<std::uint32_t> atom2;
  std::optional<std::uint64_t> bond;
  std::vector<Point> points;
  DrawColour colour;
  double width = 0.0;
  std::uint8_t scale_width = 0;
  std::uint8_t filled = 0;
};

struct DrawAnnotation {
  std::string text;
  std::string class_name;
  std::vector<StringRect> rects;
  double font_scale = 1.0;
  double base_font_size = 0.6;
  Point position;
  DrawColour colour;
  std::uint8_t alignment = 0;  // 0 centred, 1 first normal character, 2 last
};

struct RadicalMark {
  std::uint32_t atom = 0;
  StringRect box;  // trans is the centre in drawing coordinates
  std::uint8_t count = 0;
  LabelOrientation side = LabelOrientation::N;
};

struct DoubleBondPair {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// A label text measured on one side at one font size, colon adjusted: the
// labels of a drawing repeat a few texts, each measured once.
struct MeasuredLabel {
  std::string text;
  std::uint64_t font_size_bits = 0;
  LabelOrientation orientation = LabelOrientation::E;
  std::vector<StringRect> rects;
};

inline constexpr double kFarMinimum = 8.988465674311579e307;

struct DrawingState {
  std::vector<Point> atom_coords;
  std::vector<std::optional<AtomLabel>> labels;
  std::vector<LabelOrientation> label_orientations;
  std::vector<std::int32_t> implicit_hs;
  std::vector<BondLine> bond_lines;
  std::vector<WedgeShape> wedges;
  std::vector<DativeArrow> arrows;
  std::vector<DrawShape> shapes;
  std::vector<DrawShape> highlight_shapes;
  std::vector<RadicalMark> radicals;
  std::vector<DoubleBondPair> double_bond_pairs;
  std::vector<std::size_t> joinable_lines;
  std::vector<DrawOrderEntry> draw_order;
  std::vector<DrawAnnotation> annotations;
  std::vector<DrawAnnotation> mol_notes;
  std::vector<MeasuredLabel> measured_labels;
  // The bond count of every atom while the bonds are drawn, for the rows
  // `degree_bonds` points to; empty otherwise. With them, the indices of the
  // bonds at each atom in bond order (a bond to the atom itself once), those
  // of atom a from `bond_row_starts[a]` to `bond_row_starts[a + 1]`.
  std::vector<std::uint32_t> bond_degrees;
  std::vector<std::size_t> bond_row_starts;
  std::vector<std::size_t> bond_rows;
  const model::Bond* degree_bonds = nullptr;
  std::size_t degree_bond_count = 0;
  DrawColour background_colour{1.0, 1.0, 1.0, 1.0};
  DrawColour atom_note_colour{0.0, 0.0, 0.0, 1.0};
  DrawColour bond_note_colour{0.5, 0.5, 1.0, 1.0};
  DrawColour mol_note_colour{0.0, 0.0, 0.0, 1.0};
  DrawColour variation_colour{0.5, 0.5, 0.5, 1.0};
  double multiple_bond_offset = 0.15;
  double line_width = 2.0;
  double annotation_font_scale = 0.5;
  double variation_radius = 0.3;
  double variation_line_factor = 2.0;
  std::int32_t close_contact_dist = 3;
  std::uint8_t scale_bond_width = 0;
  std::uint8_t split_halves = 0;
  std::uint8_t draw_background = 1;
  std::uint8_t attachment_lines = 0;
  std::uint8_t draw_annotations = 1;
  std::uint8_t stereo_annotations = 0;
  std::uint8_t atom_highlights = 0;
  std::uint8_t bond_highlights = 0;
  double canvas_width = 0.0;
  double canvas_height = 0.0;
  double draw_width = 0.0;
  double draw_height = 0.0;
  double mol_height = 0.0;
  double padding = 0.05;
  double scale = 1.0;
  double x_min = kFarMinimum;
  double x_max = -kFarMinimum;
  double y_min = kFarMinimum;
  double y_max = -kFarMinimum;
  double x_range = std::numeric_limits<double>::max();
  double y_range = std::numeric_limits<double>::max();
  double mean_bond_length = 0.0;
  double base_font_size = 0.6;
  double font_scale = 1.0;
};

// A state for a canvas of the given size, every other field at its initial
// value; the driver fills the coordinates and hydrogen counts.
DrawingState make_drawing_state(double canvas_width, double canvas_height);

// The palette colour of an atomic number; black for every element not in the
// palette, hydrogen and carbon included.
DrawColour element_colour(std::uint32_t atomic_number);

// Calls `visit(bond)` on the bonds at the atom in bond order, a bond to the
// atom itself once, until it returns true: from the rows the state keeps
// for these bonds while they are drawn, else by scanning them all.
template <class Visit>
void visit_bonds_at(const DrawingState* kept, std::span<const model::Bond> bonds,
                    std::uint32_t atom, Visit visit) {
  if (kept != nullptr && kept->degree_bonds == bonds.data() && bonds.data() != nullptr &&
      kept->degree_bond_count == bonds.size() && atom + 1 < kept->bond_row_starts.size()) {
    const std::size_t end = kept->bond_row_starts[atom + 1];
    for (std::size_t k = kept->bond_row_starts[atom]; k < end; ++k) {
      if (visit(bonds[kept->bond_rows[k]])) return;
    }
    return;
  }
  for (const model::Bond& bond : bonds) {
    if (bond.begin.value != atom && bond.end.value != atom) continue;
    if (visit(bond)) return;
  }
}

// True when the atom has exactly two bonds of one order whose neighbours lie
// on nearly opposite sides (dot product of the unit vectors below -0.95).
// `kept` may hold the bonds' rows (see `visit_bonds_at`).
bool straight_through_atom(std::span<const model::Bond> bonds, std::span<const Point> coords,
                           std::uint32_t atom, const DrawingState* kept = nullptr);
// The same test given the bonds at the atom, in bond order.
bool straight_through_bonds(std::span<const model::Bond* const> at_atom,
                            std::span<const Point> coords, std::uint32_t atom);

// The n-th far end (from 0) of the atom's bonds in bond order, every
// occurrence of `excluded` dropped.
std::optional<std::uint32_t> nth_other_neighbour(std::span<const model::Bond> bonds,
                                                 std::uint32_t atom, std::uint32_t excluded,
                                                 std::size_t n,
                                                 const DrawingState* kept = nullptr);

// The number of bond rows with the atom at either end.
std::size_t atom_degree(std::span<const model::Bond> bonds, std::uint32_t atom);
// The same number, from the counts `count_bond_degrees` kept in the state
// when they were counted for these bond rows.
std::size_t atom_degree(const DrawingState& state, std::span<const model::Bond> bonds,
                        std::uint32_t atom);
// Counts the bonds at every atom once and keeps their rows, for as long as
// the bonds stay as they are; `forget_bond_degrees` drops both.
void count_bond_degrees(DrawingState& state, std::span<const model::Bond> bonds);
void forget_bond_degrees(DrawingState& state);

// Appends one line, or two halves meeting at the midpoint when the colours
// differ or halves are split, each with its draw-order entry; solid lines are
// recorded as joinable.
void new_bond_line_with_metadata(DrawingState& state, Point start, Point end,
                                 const DrawColour& begin_colour, const DrawColour& end_colour,
                                 std::uint32_t atom1, std::uint32_t atom2, std::uint64_t bond,
                                 std::span<const double> dash);

// Widens the bounds in place to cover the label's boxes at its position.
void label_extremes(const AtomLabel& label, double& x_min, double& x_max, double& y_min,
                    double& y_max);

// True when a corner of one padded box lies inside or on the other.
bool rects_intersect(const StringRect& first, Point first_anchor, const StringRect& second,
                     Point second_anchor, double padding);

// True when segment p -> p + r crosses q -> q + s, bounds included; parallel
// segments never cross.
bool segments_cross(Point p, Point r, Point q, Point s);

// 0 when the annotation at its position clashes with nothing; 1 with a
// double bond or a bond line, 2 with an atom label, 3 with another
// annotation.
int note_clashes(const DrawingState& state, const DrawAnnotation& annotation);

// The double bonds, bond lines, label boxes and annotation boxes of a
// drawing on grids, so that a note placed among many is tested against
// those near it only: `clashes` answers as `note_clashes`. The bonds and
// labels must stay as they were; an annotation added to the drawing is
// entered with `annotation_added`.
class NoteObstacles {
 public:
  explicit NoteObstacles(const DrawingState& state);
  int clashes(const DrawingState& state, const DrawAnnotation& annotation);
  // The last of the drawing's annotations is new.
  void annotation_added(const DrawingState& state);

 private:
  std::size_t pairs_ = 0;
  double widest_line_padding_ = 0.0;
  BoxGrid segments_;  // the double bonds, then the bond lines
  std::vector<std::pair<std::uint32_t, std::uint32_t>> label_boxes_;  // (atom, box)
  BoxGrid label_grid_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> note_boxes_;  // (annotation, box)
  BoxGrid note_grid_;
};

// Diagnostic switches: TARVEX_DEBUG_SVG_ROW names one diagnostic row,
// NIVLAR_DEBUG_BOND one bond. Outside a drawing they are read from the
// environment at every call; within one they keep the values read when the
// drawing began (`DebugSwitchScope`), so the hot passes do not search the
// environment once per bond.
bool debug_svg_row_enabled(std::uint64_t row);
std::optional<std::uint64_t> debug_bond_index();

// Reads both switches once and answers from them on this thread until it
// ends; scopes nest.
class DebugSwitchScope {
 public:
  DebugSwitchScope();
  ~DebugSwitchScope();
  DebugSwitchScope(const DebugSwitchScope&) = delete;
  DebugSwitchScope& operator=(const DebugSwitchScope&) = delete;

 private:
  std::optional<std::uint64_t> row_;
  std::optional<std::uint64_t> bond_;
  const DebugSwitchScope* outer_;
  friend bool debug_svg_row_enabled(std::uint64_t row);
  friend std::optional<std::uint64_t> debug_bond_index();
};

// An unsigned decimal with an optional leading "+", digits only, no overflow.
std::optional<std::uint64_t> parse_debug_unsigned(std::string_view text);

}  // namespace tarvex::draw
