/*
 * Turns each bond into line, wedge or arrow records, chosen by its order, with both ends cut back
 * at labels first. The mean bond length has to be set before any bond is drawn, because label
 * margins, the spacing of parallel lines and the arrow heads are scaled from it. Lines and arrows
 * pushed here are paired with a draw_order entry holding their index, so removing or reordering
 * records on their own would break those indices.
 */
#include "draw/bond_drawing.hpp"

#include <cmath>

#include "draw/bond_ends.hpp"
#include "draw/multiple_bonds.hpp"
#include "draw/wedge_geometry.hpp"

namespace tarvex::draw {
namespace {

void plain_line(DrawingState& state, std::span<const model::Atom> atoms, const model::Bond& bond,
                std::uint32_t b, std::uint32_t e) {
  const auto [s, t] = adjust_bond_ends_for_labels(state, b, e);
  new_bond_line_with_metadata(state, s, t, element_colour(atoms[b].atomic_number),
                              element_colour(atoms[e].atomic_number), b, e, bond.id.value, {});
}

// The centre line is drawn first, then two copies moved to either side by mean_bond_length *
// multiple_bond_offset. With a mean length of 1.5 and an offset of 0.15, each outer line lies
// 0.225 from the centre.
void triple_lines(DrawingState& state, std::span<const model::Atom> atoms,
                  const model::Bond& bond, std::uint32_t b, std::uint32_t e) {
  plain_line(state, atoms, bond, b, e);
  const auto [s, t] = adjust_bond_ends_for_labels(state, b, e);
  const Point d = sub(s, t);
  const double length = std::hypot(d.x, d.y);
  // The normal is the unit direction turned by a right angle: d = (3, 4) has length 5 and gives
  // (-0.8, 0.6). When trimming leaves almost no length, a zero normal avoids dividing by zero and
  // the three lines coincide.
  const Point normal = length < 1e-8 ? Point{} : Point{-d.y / length, d.x / length};
  const Point offset = times(normal, state.mean_bond_length * state.multiple_bond_offset);
  const DrawColour cb = element_colour(atoms[b].atomic_number);
  const DrawColour ce = element_colour(atoms[e].atomic_number);
  new_bond_line_with_metadata(state, add(s, offset), add(t, offset), cb, ce, b, e, bond.id.value,
                              {});
  new_bond_line_with_metadata(state, sub(s, offset), sub(t, offset), cb, ce, b, e, bond.id.value,
                              {});
}

void dative_lines(DrawingState& state, std::span<const model::Atom> atoms,
                  const model::Bond& bond, std::uint32_t b, std::uint32_t e) {
  const auto [s, t] = adjust_bond_ends_for_labels(state, b, e);
  // The midpoint is taken between the trimmed ends, so the line and the arrow have equal visible
  // lengths even when only one atom has a label.
  const Point middle = times(add(s, t), 0.5);
  const DrawColour cb = element_colour(atoms[b].atomic_number);
  // With split_halves set, both records name the begin atom in both atom fields; otherwise they
  // name the begin and end atoms.
  const std::uint32_t second = state.split_halves != 0 ? b : e;
  new_bond_line_with_metadata(state, s, middle, cb, cb, b, second, bond.id.value, {});
  const double length = std::hypot(t.x - s.x, t.y - s.y);
  // The head fraction below divides by this length, so a bond trimmed to nothing keeps its half
  // line but gets no arrow. The negated test also stops on NaN.
  if (!(length > 1e-12)) return;
  state.arrows.push_back(DativeArrow{
      .start = middle,
      .end = t,
      .colour = element_colour(atoms[e].atomic_number),
      .width = state.line_width,
      .head_fraction = 2.0 * state.mean_bond_length * state.multiple_bond_offset / length,
      .head_angle = 0.2617993877991494,
      .atom1 = b,
      .atom2 = second,
      .bond = bond.id.value,
      .scale_width = state.scale_bond_width});
  state.draw_order.push_back({DrawKind::Arrow, state.arrows.size() - 1});
}

}  // namespace

void draw_bonds(DrawingState& state, std::span<const model::Atom> atoms,
                std::span<const model::Bond> bonds, const core::RingInfo* rings) {
  state.bond_lines.clear();
  state.wedges.clear();
  state.arrows.clear();
  state.double_bond_pairs.clear();
  state.joinable_lines.clear();
  state.draw_order.clear();
  // Without bonds the mean would be 0 / 0, so it is set to zero. This return comes before the
  // degree count, so there is nothing to forget.
  if (bonds.empty()) {
    state.mean_bond_length = 0.0;
    return;
  }
  double total = 0.0;
  // The mean uses untrimmed atom positions and includes the bonds that the drawing loop skips as
  // too short.
  for (const model::Bond& bond : bonds) {
    const Point d = sub(state.atom_coords[bond.end.value], state.atom_coords[bond.begin.value]);
    total += std::hypot(d.x, d.y);
  }
  state.mean_bond_length = total / static_cast<double>(bonds.size());
  count_bond_degrees(state, bonds);

  for (std::size_t k = 0; k < bonds.size(); ++k) {
    const model::Bond& bond = bonds[k];
    const auto b = static_cast<std::uint32_t>(bond.begin.value);
    const auto e = static_cast<std::uint32_t>(bond.end.value);
    const Point d = sub(state.atom_coords[e], state.atom_coords[b]);
    // This compares the squared distance, so atoms less than 0.01 apart are skipped. Such a double
    // bond is not entered in double_bond_pairs either.
    if (dot(d, d) < 1e-4) continue;
    using enum model::BondOrder;
    switch (bond.order) {
      case Unspecified:
      case Hydrogen: {
        const auto [s, t] = adjust_bond_ends_for_labels(state, b, e);
        // Pushed directly as one grey line, so the element colours of the two atoms play no part.
        state.bond_lines.push_back(BondLine{.dash = {2.0, 2.0},
                                            .start = s,
                                            .end = t,
                                            .colour = {0.5, 0.5, 0.5, 1.0},
                                            .width = state.line_width,
                                            .atom1 = b,
                                            .atom2 = e,
                                            .bond = bond.id.value,
                                            .scale_width = state.scale_bond_width});
        state.draw_order.push_back({DrawKind::BondLine, state.bond_lines.size() - 1});
        break;
      }
      case Single:
        if (bond.direction == model::BondDirection::BeginWedge ||
            bond.direction == model::BondDirection::BeginDash) {
          draw_wedge(state, atoms, bonds, k);
        } else {
          plain_line(state, atoms, bond, b, e);
        }
        break;
      case Double:
        // Double bonds alone are recorded here; aromatic bonds share the drawing helper but leave
        // no pair.
        state.double_bond_pairs.push_back({b, e});
        make_double_bond_lines(state, atoms, bonds, rings, k);
        break;
      case Aromatic:
        make_double_bond_lines(state, atoms, bonds, rings, k);
        break;
      case Triple:
        triple_lines(state, atoms, bond, b, e);
        break;
      case DativeOne:
      case Dative:
      case DativeLeft:
      case DativeRight:
        dative_lines(state, atoms, bond, b, e);
        break;
      default:
        plain_line(state, atoms, bond, b, e);
    }
  }
  join_wedge_lines(state, bonds);
  forget_bond_degrees(state);
}

}  // namespace tarvex::draw
