// The ring-system template library: its text format and the table compiled
// into the module.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "depict/ring_templates.hpp"
#include "layout_quality.hpp"

namespace tarvex::depict {
namespace {

TEST(TemplateLine, PatternAndCoordinates) {
  // A bicyclo[1.1.1] skeleton with a branch and a marked bridge atom.
  auto query = parse_template_line(
      "[!#200]12~[!#200]~[!#200](~[!#200]~1)~[!#200&D2]~2 |(1,0,;0,-1.5,;-1,0,;0,1.5,;0,0.25,)|");
  ASSERT_TRUE(query.has_value()) << query.error().message();
  EXPECT_EQ(query->atom_count(), 5u);
  EXPECT_EQ(query->bonds.size(), 6u);
  EXPECT_EQ(query->required_degree[4], std::optional<std::uint8_t>(2));
  EXPECT_FALSE(query->required_degree[0].has_value());
  EXPECT_EQ(query->neighbours[0].size(), 3u);
  EXPECT_EQ(query->coordinates[3], (Point2D{0, 1.5}));
}

TEST(TemplateLine, Errors) {
  const char* bad[] = {
      "[!#200]1~[!#200]~[!#200]~1",                          // no coordinates
      "[C]1~[!#200]~[!#200]~1 |(0,0,;1,0,;0,1,)|",           // another atom
      "[!#200]1~[!#200]~[!#200] |(0,0,;1,0,;0,1,)|",         // unclosed ring
      "[!#200]1~[!#200]~[!#200]~1 |(0,0,;1,0,)|",            // too few points
      "[!#200]1~~[!#200]~[!#200]~1 |(0,0,;1,0,;0,1,)|",      // doubled bond
      "[!#200]1~[!#200]~[!#200]~1 |(0,0,;1,x,;0,1,)|",       // bad number
  };
  for (const char* line : bad) EXPECT_FALSE(parse_template_line(line).has_value()) << line;

  // Failures are the SMARTS reader's own error kinds.
  const struct {
    const char* line;
    std::string_view kind;
    std::string message;
  } kinds[] = {
      {"[C]1~[!#200]~[!#200]~1 |(0,0,;1,0,;0,1,)|", "InvalidAtomPrimitive",
       "invalid atom primitive at position 0: unsupported atom"},
      {"[!#200", "UnclosedBracket", "unclosed bracket at position 0"},
      {"[!#200]1~~[!#200]~[!#200]~1 |(0,0,;1,0,;0,1,)|", "Parse",
       "SMARTS parse error: misplaced bond at byte 9"},
  };
  for (const auto& k : kinds) {
    auto parsed = parse_template_line(k.line);
    ASSERT_FALSE(parsed.has_value()) << k.line;
    EXPECT_EQ(parsed.error().type_name(), "SmartsParseError") << k.line;
    EXPECT_EQ(parsed.error().variant_name(), k.kind) << k.line;
    EXPECT_EQ(parsed.error().message(), k.message) << k.line;
  }
}

TEST(TemplateLibrary, LoadingReportsTheFailingRow) {
  const std::string text =
      "[!#200]1~[!#200]~[!#200]~1 |(0,0,;1.5,0,;0.75,1.3,)|\r\n"
      "[!#200]1~[!#200]~[!#200]~1 |(0,0,;1.5,0,;0.75,1.3,)|\r\n"
      "[!#200]1~[!#200]~[!#200]~1 |(0,0,)|\r\n";
  auto loaded = load_ring_templates_from_text(text);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().variant_name(), "InvalidDefaultRow");
  EXPECT_TRUE(loaded.error().message().starts_with("invalid default template row 2: "))
      << loaded.error().message();
  auto good = load_ring_templates_from_text(text.substr(0, text.rfind("[!#200]1")));
  ASSERT_TRUE(good.has_value());
  ASSERT_EQ(good->size(), 1u);
  EXPECT_EQ(good->at(3).size(), 2u);
  EXPECT_EQ(good->at(3)[0].ring_info.atom_rings.size(), 1u);
}

// Every template of the compiled table is a planar drawing of a ring system
// whose markers equal the atoms' connection counts inside the template.
TEST(TemplateLibrary, CompiledTableIsSound) {
  auto library = load_ring_templates();
  ASSERT_TRUE(library.has_value()) << library.error().message();
  std::set<std::uint64_t> single_ring_sizes;
  std::uint64_t polycycles = 0;
  for (const auto& [size, templates] : **library) {
    for (const RingTemplate& entry : templates) {
      const TemplateQuery& query = entry.query;
      ASSERT_EQ(query.atom_count(), size);
      const std::uint64_t rings = query.bonds.size() - size + 1;
      if (rings == 1) {
        single_ring_sizes.insert(size);
      } else {
        ++polycycles;
      }
      // A ring system: every atom in a ring of the template's own rings.
      for (std::uint64_t atom = 0; atom < size; ++atom) {
        EXPECT_FALSE(entry.ring_info.atom_members[atom].empty()) << size;
        if (query.required_degree[atom]) {
          EXPECT_EQ(*query.required_degree[atom], query.neighbours[atom].size());
        }
      }
      // Planar, with separated atoms and plausible bonds.
      testing::Points points;
      for (const Point2D& p : query.coordinates) points.push_back({p.x, p.y});
      model::TopologyBlock skeleton;
      skeleton.atoms.resize(size);
      for (std::uint64_t i = 0; i < size; ++i) skeleton.atoms[i].id = model::AtomId(i);
      for (const auto& [a, b] : query.bonds) {
        model::Bond bond;
        bond.id = model::BondId(skeleton.bonds.size());
        bond.begin = model::AtomId(a);
        bond.end = model::AtomId(b);
        skeleton.bonds.push_back(bond);
      }
      skeleton.adjacency = model::build_adjacency_checked(skeleton);
      const auto quality = testing::evaluate_layout(skeleton, points);
      EXPECT_FALSE(quality.crossing) << size;
      EXPECT_FALSE(quality.close_contact) << size;
      for (const auto& [a, b] : query.bonds) {
        const double length = (query.coordinates[a] - query.coordinates[b]).length();
        EXPECT_GT(length, 0.69);
        EXPECT_LT(length, 2.51);
      }
    }
  }
  for (std::uint64_t size = 9; size <= 50; ++size) {
    EXPECT_TRUE(single_ring_sizes.contains(size)) << size;
  }
  EXPECT_GT(polycycles, 50u);
  // The table is read once per process.
  EXPECT_EQ(*library, *load_ring_templates());
}

}  // namespace
}  // namespace tarvex::depict
