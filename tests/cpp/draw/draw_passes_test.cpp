// Substance groups, link nodes, highlights and the molecule note, drawn by
// the atom pass and the driver onto small hand-built molecules.
#include <gtest/gtest.h>

#include <string>

#include "draw/draw.hpp"
#include "draw/draw_test_support.hpp"
#include "model/property_value.hpp"

namespace tarvex::draw {
namespace {

// A bent chain of four carbons with one substance group slot to fill.
struct GroupFixture : fixtures::BondFixture {
  // The base fixture's rows are copied in here when drawing starts, whereas substance groups are
  // written here directly.
  model::TopologyBlock topology;
  model::MoleculeProperties properties;

  // Neighbours are about 1.5 apart, since the square root of 1.3² + 0.75² is roughly 1.50. The
  // distances expected in the tests below are on that scale.
  GroupFixture() {
    atom(6, {0.0, 0.0});
    atom(6, {1.3, 0.75});
    atom(6, {2.6, 0.0});
    atom(6, {3.9, 0.75});
    bond(0, 1, model::BondOrder::Single);
    bond(1, 2, model::BondOrder::Single);
    bond(2, 3, model::BondOrder::Single);
  }
  // The returned reference points into the vector of groups. Adding another group may move the
  // storage, so finish with one group before asking for the next.
  model::SubstanceGroup& group(const char* type) {
    model::SubstanceGroup added;
    added.id = model::SubstanceGroupId(topology.substance_groups.size());
    static_cast<void>(added.props.insert("TYPE", model::property_value_from_str(type)));
    topology.substance_groups.push_back(std::move(added));
    return topology.substance_groups.back();
  }
  std::expected<void, errors::DrawingError> draw() {
    // These copies overwrite whatever the topology held. A test that wants to alter an atom or
    // bond has to do so in the fixture's own vectors before this call.
    topology.atoms = atoms;
    topology.bonds = bonds;
    // The pass receives the state as well, so the coordinates go in as a separate copy that stays
    // fixed while the state changes.
    const std::vector<Point> coords = state.atom_coords;
    return draw_molecule_pass(topology, properties, nullptr, coords, state, 1.0);
  }
  // The pointers refer to entries inside the state's annotations, so they hold only while the
  // fixture lives and no annotation is added.
  std::vector<const DrawAnnotation*> notes(std::string_view class_name) const {
    std::vector<const DrawAnnotation*> found;
    for (const DrawAnnotation& note : state.annotations) {
      if (note.class_name == class_name) found.push_back(&note);
    }
    return found;
  }
};

TEST(SubstanceGroupDrawing, DataFieldsBecomeNotes) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> atoms;
    const char* display;  // FIELDDISP, or null
    std::size_t notes;
    bool at_display;  // placed at the display position rather than searched
  } const cases[] = {
      {"beside its atom", {2}, nullptr, 1, false},
      {"no atom, no position", {}, nullptr, 0, false},
      {"short display ignored", {2}, "    1.0000    2.0000    ", 1, false},
      {"absolute display", {2}, "    1.0000    2.0000    DA    ALL  1       5", 1, true},
      {"zero relative offset searched", {2}, "    0.0000    0.0000    DR    ALL  1       5", 1,
       false},
  };
  for (const Case& c : cases) {
    GroupFixture f;
    model::SubstanceGroup& group = f.group("DAT");
    for (const std::uint64_t a : c.atoms) group.atoms.push_back(model::AtomId(a));
    group.data_fields = {"12.5", "mg"};
    if (c.display != nullptr) {
      static_cast<void>(group.props.insert("FIELDDISP", model::property_value_from_str(c.display)));
    }
    ASSERT_TRUE(f.draw()) << c.name;
    const auto notes = f.notes("note");
    ASSERT_EQ(notes.size(), c.notes) << c.name;
    if (notes.empty()) continue;
    // The field's values are joined with a bar into one note rather than giving one note each.
    EXPECT_EQ(notes[0]->text, "12.5|mg") << c.name;
    const Point at = f.state.atom_coords[2];
    if (c.at_display) {
      // The display text says 1.0 and 2.0, and the note lands at (1, -2) because drawing y runs
      // opposite to the y in the file.
      EXPECT_EQ(notes[0]->position, (Point{1.0, -2.0})) << c.name;
    } else {
      // A searched position must move off the atom yet stay near it: 0.8 is a little over half a
      // bond length here.
      EXPECT_NE(notes[0]->position, at) << c.name;
      EXPECT_LT(std::hypot(notes[0]->position.x - at.x, notes[0]->position.y - at.y), 0.8)
          << c.name;
    }
  }
  GroupFixture broken;
  model::SubstanceGroup& group = broken.group("DAT");
  group.atoms = {model::AtomId(1)};
  group.data_fields = {"x"};
  // The first coordinate cannot be read as a number. The display text is otherwise complete, so it
  // is not skipped like the short one, and the whole draw fails.
  static_cast<void>(group.props.insert(
      "FIELDDISP", model::property_value_from_str("    abc       2.0000    DA    ALL  1       5")));
  const auto drawn = broken.draw();
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().variant_name(), "DataFieldDouble");
}

TEST(SubstanceGroupDrawing, BracketsHookInwardAndCarryTheirLabels) {
  struct Case {
    const char* type;
    const char* label;
    const char* expected;  // the type label, or null for none
  } const cases[] = {{"SRU", nullptr, "sru"}, {"GEN", nullptr, nullptr}, {"SRU", "n", "n"}};
  for (const Case& c : cases) {
    GroupFixture f;
    model::SubstanceGroup& group = f.group(c.type);
    group.atoms = {model::AtomId(1), model::AtomId(2)};
    // Atoms 1 and 2 are inside the group, so bonds 0 and 2 are the ones that cross its border,
    // while bond 1 lies wholly within.
    group.bonds = {model::BondId(0), model::BondId(2)};
    if (c.label != nullptr) {
      static_cast<void>(group.props.insert("LABEL", model::property_value_from_str(c.label)));
    }
    // Upright brackets across the two crossing bonds (drawing y is -y).
    model::SGroupDisplay display;
    // Each bracket stands at the middle of a crossing bond: (0 + 1.3) / 2 = 0.65 here and (2.6 +
    // 3.9) / 2 = 3.25 below. The two are listed in opposite vertical directions, so the inward
    // hooks cannot come from the order of the points alone.
    display.brackets.push_back({{{{0.65, 0.9, 0.0}, {0.65, -0.5, 0.0}, {0.0, 0.0, 0.0}}}});
    display.brackets.push_back({{{{3.25, -0.5, 0.0}, {3.25, 0.9, 0.0}, {0.0, 0.0, 0.0}}}});
    group.display = display;
    ASSERT_TRUE(f.draw()) << c.type;
    ASSERT_EQ(f.state.highlight_shapes.size(), 2u);
    const DrawShape& left = f.state.highlight_shapes[0];
    const DrawShape& right = f.state.highlight_shapes[1];
    EXPECT_GT(left.points[0].x, left.points[1].x);    // hooks of the left bracket point right
    EXPECT_LT(right.points[0].x, right.points[1].x);  // and those of the right one left
    const auto labels = f.notes("connect");
    if (c.expected == nullptr) {
      EXPECT_TRUE(labels.empty()) << c.type;
    } else {
      ASSERT_EQ(labels.size(), 1u) << c.type;
      EXPECT_EQ(labels[0]->text, c.expected);
      EXPECT_GT(labels[0]->position.x, 3.25);  // outside the right bracket
    }
  }
}

TEST(SubstanceGroupDrawing, LinkNodesMarkTheirBondsOnce) {
  GroupFixture f;
  f.properties.props.insert("_molLinkNodes", model::property_value_from_str("1 2 2 1 2 2 3"))
      .value();
  // Only the two outer bonds carry the property, and they get one mark each, with a single text
  // for the pair. The value is a placeholder string; it is there to be present and of string kind.
  for (const std::size_t b : {0u, 2u}) {
    static_cast<void>(
        f.bonds[b].properties.insert("_MolFileBondEndPts", model::property_value_from_str("x")));
  }
  ASSERT_TRUE(f.draw());
  EXPECT_EQ(f.state.highlight_shapes.size(), 2u);
  const auto texts = f.notes("linknode");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "(1-1)");
  double rightmost = -1e9;
  for (const DrawShape& mark : f.state.highlight_shapes) {
    for (const Point p : mark.points) rightmost = std::max(rightmost, p.x);
  }
  // The text belongs by the rightmost mark, with 0.2 of slack to its left.
  EXPECT_GT(texts[0]->position.x, rightmost - 0.2);

  GroupFixture wrong_kind;
  wrong_kind.properties.props.insert("_molLinkNodes", model::property_value_from_str("1")).value();
  // An integer stands where a string is expected, so the draw must report a property error instead
  // of treating the bond as unmarked.
  static_cast<void>(wrong_kind.bonds[1].properties.insert("_MolFileBondEndPts",
                                                          model::PropertyValue::int32(3)));
  const auto drawn = wrong_kind.draw();
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().variant_name(), "Property");
}

TEST(AtomPass, HighlightedBondsAndNotes) {
  GroupFixture f;
  static_cast<void>(
      f.bonds[1].properties.insert("_highlight", model::property_value_from_str("true")));
  static_cast<void>(
      f.bonds[2].properties.insert("bondNote", model::property_value_from_str("3.1")));
  ASSERT_TRUE(f.draw());
  std::size_t highlighted = 0;
  for (const DrawShape& shape : f.state.shapes) {
    // The highlight is picked out by its colour, so other shapes in the list do not disturb the
    // count. Its bond index ties it to the one bond that was flagged.
    if (shape.colour == DrawColour{1.0, 0.8, 0.2, 1.0}) {
      ++highlighted;
      EXPECT_EQ(shape.width, 3.0 * f.state.line_width);
      EXPECT_EQ(shape.bond, 1u);
    }
  }
  EXPECT_EQ(highlighted, 1u);
  ASSERT_EQ(f.notes("note").size(), 1u);
  // Bond notes share the class name "note" with data field notes, so the colour is what shows that
  // this one came from the bond.
  EXPECT_EQ(f.notes("note")[0]->colour, f.state.bond_note_colour);

  GroupFixture wrong;
  // The flag is read as a string, as with "true" above. The integer 1 is refused with an error and
  // not taken as a yes.
  static_cast<void>(wrong.bonds[0].properties.insert("_highlight", model::PropertyValue::int32(1)));
  const auto drawn = wrong.draw();
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().message(),
            "drawing property: property value has kind Int, expected String");
}

TEST(SvgDocument, MoleculeNoteAndCloseContacts) {
  GroupFixture f;
  // The document renderer is called directly here, so the copying that the fixture's draw would do
  // has to be done by hand.
  f.topology.atoms = f.atoms;
  f.topology.bonds = f.bonds;
  std::vector<std::array<double, 2>> coords;
  // The fixture stores drawing coordinates, while the renderer takes input coordinates, so y is
  // turned back.
  for (const Point p : f.state.atom_coords) coords.push_back({p.x, -p.y});
  const core::ValenceRows valences{std::vector<std::int32_t>(4, 0),
                                   std::vector<std::int32_t>(4, 0)};
  const auto plain = render_svg_document(f.topology, coords, f.properties, valences, nullptr, 300,
                                         300, true);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->find("class='note'"), std::string::npos);
  // The molecule is all carbon, which is drawn black. Red can therefore serve as the sign of a
  // close contact in the second rendering.
  EXPECT_EQ(plain->find("#FF0000"), std::string::npos);

  f.properties.props.insert("molNote", model::property_value_from_str("batch 7")).value();
  coords[3] = coords[2];  // two atoms on one spot
  const auto noted = render_svg_document(f.topology, coords, f.properties, valences, nullptr, 300,
                                         300, true);
  ASSERT_TRUE(noted);
  EXPECT_NE(noted->find("class='note'"), std::string::npos);
  EXPECT_NE(noted->find("#FF0000"), std::string::npos);  // the close-contact square
}

// Each atom in turn pairs with the first later atom not yet paired that
// shares its spot; the square goes on the earlier one. The spots are listed
// out of x order so that atom order, not position, decides.
TEST(SvgDocument, CloseContactsPairAtomsInOrder) {
  // Atom 0 pairs with 3, 1 with 4 and 6 with 7. Atom 5 shares the spot of 0 and 3, but both are
  // taken, so it stays alone. Atoms 2 and 8 are 0.5 apart and do not pair. That leaves squares on
  // 0, 1 and 6.
  const Point spots[] = {{4.5, 0.0}, {0.0, 1.0}, {3.0, 0.0}, {4.5, 0.0}, {0.0, 1.0},
                         {4.5, 0.0}, {1.5, 2.0}, {1.5, 2.0}, {3.0, 0.5}};
  fixtures::BondFixture f;
  for (const Point p : spots) f.atom(8, p);
  model::TopologyBlock topology;
  topology.atoms = f.atoms;
  std::vector<std::array<double, 2>> coords;
  for (const Point p : spots) coords.push_back({p.x, p.y});
  const core::ValenceRows valences{std::vector<std::int32_t>(std::size(spots), 0),
                                   std::vector<std::int32_t>(std::size(spots), 0)};
  const auto svg = render_svg_document(topology, coords, {}, valences, nullptr, 300, 300, true);
  ASSERT_TRUE(svg);
  std::vector<std::string> squared;
  for (std::size_t at = svg->find("<path class='atom-"); at != std::string::npos;
       at = svg->find("<path class='atom-", at + 1)) {
    // The rest of the element is taken up to the line's end. On a last line without a newline the
    // length becomes huge, and substr cuts it to what is there.
    const std::string line = svg->substr(at, svg->find('\n', at) - at);
    if (line.find("stroke:#FF0000") == std::string::npos) continue;
    // The opening text up to and including the quote is 13 characters long, so this takes the
    // class name up to the closing quote, such as "atom-0".
    squared.push_back(line.substr(13, line.find('\'', 13) - 13));
  }
  EXPECT_EQ(squared, (std::vector<std::string>{"atom-0", "atom-1", "atom-6"})) << *svg;
}

}  // namespace
}  // namespace tarvex::draw
