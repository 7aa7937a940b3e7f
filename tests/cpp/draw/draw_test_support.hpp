// Shared by the drawing tests: a small molecule built atom by atom and bond
// by bond straight into a drawing state, with labels laid out to the east.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/drawing_model.hpp"
#include "draw/label_text.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"

namespace tarvex::draw::fixtures {

struct BondFixture {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  DrawingState state = make_drawing_state(300.0, 300.0);

  void atom(std::uint8_t atomic_number, Point at) {
    model::Atom row;
    row.atomic_number = atomic_number;
    atoms.push_back(row);
    state.atom_coords.push_back(at);
    state.labels.emplace_back();
  }
  void bond(std::uint64_t begin, std::uint64_t end, model::BondOrder order,
            model::BondDirection direction = model::BondDirection::None) {
    model::Bond row;
    row.id = model::BondId(bonds.size());
    row.begin = model::AtomId(begin);
    row.end = model::AtomId(end);
    row.order = order;
    row.is_aromatic = order == model::BondOrder::Aromatic;
    row.direction = direction;
    bonds.push_back(row);
  }
  void label(std::uint32_t atom, const char* text,
             LabelOrientation orientation = LabelOrientation::E) {
    AtomLabel label;
    label.text = text;
    label.atom = atom;
    label.position = state.atom_coords[atom];
    label.orientation = orientation;
    label.rects = label_rects(text, orientation, state.base_font_size);
    state.labels[atom] = label;
  }
};

}  // namespace tarvex::draw::fixtures
