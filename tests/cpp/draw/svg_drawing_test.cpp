// The drawing passes above the bond pass and the whole road from a molecule
// to its SVG document.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/draw.hpp"
#include "draw/draw_test_support.hpp"
#include "test_paths.hpp"
#include "ops/coords2d_op.hpp"
#include "ops/draw_op.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::draw {
namespace {

using enum LabelOrientation;

ops::Molecule parsed(std::string_view smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  return molecule ? std::move(*molecule) : ops::Molecule();
}

std::string svg_of(const ops::Molecule& molecule, bool public_namespace = true) {
  const DrawingInput input{molecule.topology(), molecule.coordinates(), molecule.properties()};
  auto svg = draw_molecule_svg(input, 300, 300, public_namespace);
  EXPECT_TRUE(svg.has_value()) << (svg ? "" : svg.error().message());
  return svg ? *svg : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  return lines;
}

TEST(LabelOrientation, ClashingLabelsMoveToTheFirstFreeSide) {
  // A hydroxy label to the east of its atom overlaps a label next to it;
  // west is free, so it moves there.
  fixtures::BondFixture f;
  f.atom(8, {0.0, 0.0});
  f.atom(17, {0.45, 0.0});
  f.label(0, "OH", E);
  f.label(1, "Cl", E);
  ASSERT_TRUE(labels_clash(*f.state.labels[0], *f.state.labels[1]));
  EXPECT_FALSE(reorient_label(f.state, 1));  // a bare two-letter symbol stays
  EXPECT_EQ(f.state.labels[1]->orientation, E);
  EXPECT_TRUE(reorient_label(f.state, 0));
  EXPECT_EQ(f.state.labels[0]->orientation, W);
  EXPECT_FALSE(labels_clash(*f.state.labels[0], *f.state.labels[1]));

  // Bond lines through every side: the label keeps its side and reports it.
  fixtures::BondFixture boxed;
  boxed.atom(8, {0.0, 0.0});
  boxed.label(0, "OH", E);
  const auto line = [&](Point start, Point end) {
    BondLine drawn;
    drawn.start = start;
    drawn.end = end;
    boxed.state.bond_lines.push_back(drawn);
  };
  for (const double y : {-0.4, -0.2, -0.1, 0.0, 0.1, 0.2, 0.4}) line({-2.0, y}, {2.0, y});
  line({0.0, -2.0}, {0.0, 2.0});
  EXPECT_FALSE(reorient_label(boxed.state, 0));
  EXPECT_EQ(boxed.state.labels[0]->orientation, E);
  EXPECT_FALSE(reorient_label(boxed.state, 7));  // no such label
}

TEST(LabelOrientation, GeometricTests) {
  StringRect rect;
  rect.width = 2.0;
  rect.height = 2.0;
  struct Case {
    Point a, b, c;
    bool hits;
  } const triangles[] = {
      {{0.0, 0.0}, {5.0, 0.0}, {0.0, 5.0}, true},     // a vertex inside
      {{-9.0, -9.0}, {9.0, -9.0}, {0.0, 9.0}, true},  // the box inside the triangle
      {{-3.0, 0.5}, {3.0, 0.5}, {0.0, 3.0}, true},    // edges crossing
      {{3.0, 3.0}, {5.0, 3.0}, {4.0, 5.0}, false},
  };
  for (const Case& c : triangles) {
    EXPECT_EQ(triangle_hits_rect(rect, {0.0, 0.0}, c.a, c.b, c.c), c.hits);
  }
  const Box box = rect_box(rect, {0.0, 0.0});
  EXPECT_TRUE(segment_crosses_box(box, {-3.0, 0.0}, {3.0, 0.0}));
  EXPECT_FALSE(segment_crosses_box(box, {-0.5, 0.0}, {0.5, 0.0}));  // wholly inside
}

TEST(AtomPass, LabelTextAndSide) {
  struct Case {
    const char* smiles;
    std::uint32_t atom;
    const char* text;
    LabelOrientation side;
  } const cases[] = {
      {"C", 0, "CH<sub>4</sub>", E},
      {"O", 0, "OH<sub>2</sub>", W},
      {"CC", 0, "", E},
      {"C=C=C", 1, "C", N},  // bonds cancel: the vertical fallback
      {"CC#C", 1, "", E},
      {"[13CH4]", 0, "<sup>13</sup>CH<sub>4</sub>", E},
      {"[Ca+2]", 0, "Ca<sup>2+</sup>", E},
      {"[NH4+:5]", 0, "N:5<sup>+</sup>H<sub>4</sub>", E},
  };
  for (const Case& c : cases) {
    const ops::Molecule molecule = parsed(c.smiles);
    auto laid = ops::with_2d_coordinates_op(molecule, {});
    ASSERT_TRUE(laid.has_value()) << c.smiles;
    std::vector<Point> coords;
    for (const auto& row : laid->coordinates().conformers_2d.front().coordinates) {
      coords.push_back({row[0], -row[1]});
    }
    auto valences = core::assign_valences_lenient(laid->topology());
    ASSERT_TRUE(valences.has_value());
    DrawingState state = make_drawing_state(300, 300);
    state.implicit_hs = valences->implicit_hydrogens;
    ASSERT_TRUE(draw_molecule_pass(laid->topology(), laid->properties(), nullptr, coords, state, 1.0));
    const std::optional<AtomLabel>& label = state.labels[c.atom];
    EXPECT_EQ(label ? label->text : std::string(), c.text) << c.smiles;
    if (label) {
      EXPECT_EQ(label->orientation, c.side) << c.smiles;
    }
  }
}

TEST(AtomPass, VariationPointArrays) {
  struct Case {
    const char* text;
    std::vector<std::int64_t> values;
  } const cases[] = {
      {"(3 1 2 3)", {1, 2, 3}}, {" 3 1 2 3)", {1, 2, 3}}, {"(2 1", {1, 1}},
      {"(0)", {}},              {"()", {}},               {"(2 1 x 4)", {1, 0}},
  };
  for (const Case& c : cases) {
    auto values = read_v3000_array(c.text);
    ASSERT_TRUE(values.has_value()) << c.text;
    EXPECT_EQ(*values, c.values) << c.text;
  }
  EXPECT_EQ(read_v3000_array("(2").error().variant_name(), "MissingFirstValue");
  // A count beyond what the text can hold is refused instead of filling memory.
  EXPECT_EQ(read_v3000_array("(4000000000 1)").error().variant_name(), "Allocation");
}

TEST(Notes, PlacementAndRadicals) {
  // A note on the middle carbon of a bent chain goes opposite its bonds.
  fixtures::BondFixture chain;
  chain.atom(6, {-1.0, 0.5});
  chain.atom(6, {0.0, 0.0});
  chain.atom(6, {1.0, 0.5});
  chain.bond(0, 1, model::BondOrder::Single);
  chain.bond(1, 2, model::BondOrder::Single);
  model::TopologyBlock topology;
  topology.atoms = chain.atoms;
  topology.bonds = chain.bonds;
  DrawAnnotation note = make_note(chain.state, "x", "note", {});
  place_atom_note(chain.state, topology, 1, note);
  EXPECT_LT(note.position.y, 0.0);
  EXPECT_NEAR(note.position.x, 0.0, 1e-9);

  // A radical on an unlabelled carbon with a free north side.
  topology.atoms[1].body.radical_electrons = 1;
  chain.state.label_orientations = {E, N, E};
  add_radical_marks(chain.state, topology.atoms);
  ASSERT_EQ(chain.state.radicals.size(), 1u);
  EXPECT_EQ(chain.state.radicals[0].side, N);
  EXPECT_EQ(chain.state.radicals[0].atom, 1u);
}

TEST(SvgDocument, WholeDocuments) {
  // No atoms: header, background and closing tag only.
  const ops::Molecule empty;
  const std::vector<std::string> bare = lines_of(svg_of(empty));
  ASSERT_EQ(bare.size(), 10u);
  EXPECT_EQ(bare[0], "<?xml version='1.0' encoding='iso-8859-1'?>");
  EXPECT_EQ(bare[6], "width='300px' height='300px' viewBox='0 0 300 300'>");
  EXPECT_EQ(bare[9], "</svg>");

  const ops::Molecule phenol = parsed("Oc1ccccc1");
  const std::vector<std::string> user = lines_of(svg_of(phenol, true));
  const std::vector<std::string> raster = lines_of(svg_of(phenol, false));
  ASSERT_EQ(user.size(), raster.size());
  for (std::size_t k = 0; k < user.size(); ++k) {
    if (k != 3) {
      EXPECT_EQ(user[k], raster[k]) << k;
    }
  }
  EXPECT_NE(user[3], raster[3]);
  EXPECT_FALSE(phenol.coordinates().conformers_2d.size());  // nothing stored on the molecule

  const DrawingInput input{phenol.topology(), phenol.coordinates(), phenol.properties()};
  EXPECT_EQ(draw_molecule_svg(input, 0, 300, true).error().message(),
            "invalid drawing dimensions 0x300");
}

// How many lines of `text` begin with `key`.
std::size_t lines_starting(const std::string& text, std::string_view key) {
  std::size_t count = 0;
  for (const std::string& line : lines_of(text)) count += line.starts_with(key) ? 1 : 0;
  return count;
}

// The diagnostic rows of the driver: each row writes its own lines to
// standard error and nothing else, the drawing keeps its bytes, and every
// bit pattern printed is that of the double printed beside it.
TEST(SvgDocument, DiagnosticRowsTraceWithoutChangingTheDrawing) {
  const ops::Molecule molecule = parsed("OC1=CC=C([CH2])C=C1");  // a label and a radical
  const std::string plain = svg_of(molecule);
  struct Row {
    const char* value;
    std::vector<std::pair<std::string_view, std::size_t>> keys;  // key, lines (0: at least one)
    std::vector<std::string_view> present;                         // whole-line prefixes
  };
  const std::size_t atoms = molecule.topology().atoms.size();
  const std::vector<Row> rows = {
      {"58",
       {{"NIVLAR_AT_CDS idx=", atoms}, {"NIVLAR_RANGE x_min=", 0}, {"NIVLAR_EXTREME x_min=", 0},
        {"NIVLAR_TRANSFORM trans=", 1}, {"NIVLAR_JOIN_DRAW idx=", 0}, {"NIVLAR_JOIN atom=", 0}},
       {}},
      {"+123",
       {{"NIVLAR_CALC_SCALE_PRE x_min=", 1}, {"NIVLAR_CALC_SCALE_POST new_scale=", 1},
        {"NIVLAR_LABEL_EXTREME atom=", 0}, {"NIVLAR_RADICAL_EXTREME atom=", 0},
        {"NIVLAR_RADICAL_MARK atom=5 count=1 side=", 0}},
       {"NIVLAR_LABEL_EXTREME atom=0 symbol=\"OH\" xmin=", "NIVLAR_RADICAL_EXTREME atom=5 count=1 xmin="}},
      // Atom 0 has a label, atom 1 none; no other atom is traced.
      {"12",
       {{"row12-pre-draw label 0 cds=(", 1}, {"row12-pre-draw at_cds 0 =(", 1},
        {"row12-pre-draw at_cds 1 =(", 1}, {"row12-post-draw label 0 cds=(", 1},
        {"row12-post-draw at_cds 0 =(", 1}, {"row12-post-draw at_cds 1 =(", 1}},
       {}},
      {"59", {}, {}},
      {"58a", {}, {}},
  };
  for (const Row& row : rows) {
    ::setenv("TARVEX_DEBUG_SVG_ROW", row.value, 1);
    ::testing::internal::CaptureStderr();
    const std::string svg = svg_of(molecule);
    const std::string traced = ::testing::internal::GetCapturedStderr();
    ::unsetenv("TARVEX_DEBUG_SVG_ROW");
    EXPECT_EQ(svg, plain) << row.value;
    std::size_t expected_lines = 0;
    for (const auto& [key, lines] : row.keys) {
      const std::size_t found = lines_starting(traced, key);
      if (lines == 0) {
        EXPECT_GE(found, 1u) << row.value << " " << key << "\n" << traced;
      } else {
        EXPECT_EQ(found, lines) << row.value << " " << key << "\n" << traced;
      }
      expected_lines += found;
    }
    for (const std::string_view key : row.present) {
      EXPECT_EQ(lines_starting(traced, key), 1u) << key << "\n" << traced;
    }
    // Nothing but the lines of the row.
    EXPECT_EQ(lines_of(traced).size(), expected_lines) << row.value << "\n" << traced;
    if (std::string_view(row.value) != "58") continue;
    // pt=(x,y) bits=(X,Y): the patterns are exact, the printed values those
    // doubles rounded to 17 digits after the point.
    for (const std::string& line : lines_of(traced)) {
      if (!line.starts_with("NIVLAR_AT_CDS")) continue;
      double x = 0.0;
      double y = 0.0;
      unsigned long long x_bits = 0;
      unsigned long long y_bits = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "NIVLAR_AT_CDS idx=%*u pt=(%lf,%lf) bits=(0x%llx,0x%llx)",
                            &x, &y, &x_bits, &y_bits),
                4)
          << line;
      const double x_exact = std::bit_cast<double>(static_cast<std::uint64_t>(x_bits));
      const double y_exact = std::bit_cast<double>(static_cast<std::uint64_t>(y_bits));
      EXPECT_NEAR(x, x_exact, 1e-17 + 1e-15 * std::abs(x_exact)) << line;
      EXPECT_NEAR(y, y_exact, 1e-17 + 1e-15 * std::abs(y_exact)) << line;
    }
  }
}

// The rows that trace fixed atoms of larger molecules: a chain of 59
// carbons ending in C=O puts the carbonyl oxygen at atom 59, whose label
// moves between the lines of its double bond.
TEST(SvgDocument, DiagnosticRowsTraceTheirFixedAtoms) {
  const ops::Molecule chain = parsed(std::string(59, 'C') + "=O");
  const std::string plain = svg_of(chain);
  const std::vector<std::pair<const char*, std::vector<std::string_view>>> rows = {
      {"123",
       {"NIVLAR_ATOM_ORIENT_INPUT atom=18 degree=2 cds=(", "NIVLAR_ATOM_ORIENT atom=18 orient=",
        "NIVLAR_ATOM_ORIENT_INPUT atom=19 degree=2 cds=(", "NIVLAR_ATOM_ORIENT atom=19 orient="}},
      {"142",
       {"NIVLAR_ROW142_LABEL_EXTRACT atom=59 symbol=\"O\" cds=(",
        "NIVLAR_ROW142_LABEL_RECT atom=59 idx=0 ch=79 ", "NIVLAR_ROW142_LABEL_EXTRACT atom=55 none",
        "NIVLAR_ROW142_DBT_SHIFT_BEFORE orig=(", "NIVLAR_ROW142_DBT_SHIFT_AFTER atom=59 cds=("}},
  };
  for (const auto& [value, keys] : rows) {
    ::setenv("TARVEX_DEBUG_SVG_ROW", value, 1);
    ::testing::internal::CaptureStderr();
    const std::string svg = svg_of(chain);
    const std::string traced = ::testing::internal::GetCapturedStderr();
    ::unsetenv("TARVEX_DEBUG_SVG_ROW");
    EXPECT_EQ(svg, plain) << value;
    for (const std::string_view key : keys) {
      EXPECT_GE(lines_starting(traced, key), 1u) << value << " " << key << "\n" << traced;
    }
    // Atoms other than the fixed ones are not traced.
    EXPECT_EQ(traced.find("atom=17 "), std::string::npos) << traced;
    EXPECT_EQ(traced.find("atom=58 "), std::string::npos) << traced;
  }
}

// Row 142 follows the new side of atom 59's label step by step and ends
// where the untraced search ends.
TEST(LabelOrientation, RowTraceFollowsTheNewSideOfAtom59) {
  const auto clashing = [] {
    fixtures::BondFixture f;
    for (int k = 0; k < 59; ++k) f.atom(6, {100.0 + k, 100.0});
    f.atom(8, {0.0, 0.0});     // atom 59
    f.atom(17, {0.45, 0.0});   // atom 60
    f.label(59, "OH", E);
    f.label(60, "Cl", E);
    return f;
  };
  fixtures::BondFixture plain = clashing();
  ASSERT_TRUE(reorient_label(plain.state, 59));
  fixtures::BondFixture traced = clashing();
  ::setenv("TARVEX_DEBUG_SVG_ROW", "142", 1);
  ::testing::internal::CaptureStderr();
  const bool moved = reorient_label(traced.state, 59);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TARVEX_DEBUG_SVG_ROW");
  EXPECT_TRUE(moved);
  EXPECT_EQ(traced.state.labels[59]->orientation, plain.state.labels[59]->orientation);
  for (const std::string_view key :
       {"NIVLAR_ROW142_ORIENT_START atom=59 symbol=\"OH\"", "NIVLAR_ROW142_ORIENT_TRY atom=59 orient=",
        "NIVLAR_ROW142_ORIENT_RESULT atom=59 orient=", "NIVLAR_ROW142_ORIENT_END atom=59 ok=true"}) {
    EXPECT_GE(lines_starting(lines, key), 1u) << key << "\n" << lines;
  }
  EXPECT_EQ(lines_starting(lines, "NIVLAR_ROW142_ORIENT_START"), 1u) << lines;
  EXPECT_EQ(lines_starting(lines, "NIVLAR_ROW142_ORIENT_END"), 1u) << lines;
}

TEST(SvgDocument, DrugsDrawTheSameBytesTwice) {
  const std::filesystem::path path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  std::size_t drawn = 0;
  for (std::size_t row = 0; std::getline(in, line); ++row) {
    if (row % 97 != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
    if (!molecule) continue;
    auto first = ops::molecule_svg_text(*molecule, 250, 200);
    ASSERT_TRUE(first.has_value()) << line << ": " << first.error().message();
    EXPECT_EQ(*first, *ops::molecule_svg_text(*molecule, 250, 200)) << line;
    EXPECT_NE(first->find("width='250px' height='200px'"), std::string::npos);
    ++drawn;
  }
  EXPECT_GT(drawn, 60u);
}

// Kekulization takes the valence rows a molecule holds instead of working
// them out again: the drawing must be the one drawn without them.
TEST(SvgDocument, DrugsDrawTheSameWithTheirValenceRows) {
  const std::filesystem::path path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  std::size_t aromatic = 0;
  for (std::size_t row = 0; std::getline(in, line); ++row) {
    if (row % 53 != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
    if (!molecule) continue;
    auto valences = core::assign_valences_lenient(molecule->topology());
    ASSERT_TRUE(valences.has_value()) << line;
    const DrawingInput with{molecule->topology(), molecule->coordinates(), molecule->properties(),
                            &*valences};
    auto drawn = draw_molecule_svg(with, 300, 300, true);
    ASSERT_TRUE(drawn.has_value()) << line << ": " << drawn.error().message();
    EXPECT_EQ(*drawn, svg_of(*molecule)) << line;
    const auto& bonds = molecule->topology().bonds;
    if (std::ranges::any_of(bonds, [](const auto& bond) { return bond.is_aromatic; })) {
      ++aromatic;
    }
  }
  EXPECT_GT(aromatic, 60u);
}

}  // namespace
}  // namespace tarvex::draw
