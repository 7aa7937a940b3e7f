// Tautomer transform catalogues: the built-in tables, rows, catalogue text and
// files, and the settings that carry them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tautomers/tautomers.hpp"

namespace tarvex::tautomers {
namespace {

using model::BondOrder;

std::string transform_name(const TautomerTransform& transform) {
  return std::string(transform.query.query.props.get("_Name")->if_string()->str());
}

std::vector<std::string> names(const TautomerCatalog& catalog) {
  std::vector<std::string> out;
  for (const TautomerTransform& transform : *catalog) out.push_back(transform_name(transform));
  return out;
}

TEST(TautomerCatalogue, BuiltInTablesCompileInTheirRowOrder) {
  const TautomerCatalog& catalog = default_tautomer_catalog();
  ASSERT_EQ(catalog->size(), 37u);
  EXPECT_EQ(catalog.get(), default_tautomer_catalog().get());
  EXPECT_EQ(TautomerParams{}.transforms.get(), catalog.get());
  const std::vector<std::string> defaults = names(catalog);
  EXPECT_EQ(defaults.front(), "1,3 (thio)keto/enol f");
  EXPECT_EQ(defaults[10], "1,3 aromatic heteroatom H shift ");
  EXPECT_EQ(defaults[13], "1,5 aromatic heteroatom H shift ");
  EXPECT_EQ(defaults.back(), "phosphonic acid r");
  EXPECT_EQ((*catalog)[8].bonds,
            (std::vector<BondOrder>{BondOrder::Double, BondOrder::Double, BondOrder::Single}));
  EXPECT_EQ((*catalog)[33].bonds, (std::vector<BondOrder>{BondOrder::Triple}));
  EXPECT_EQ((*catalog)[33].charges, (std::vector<std::int32_t>{-1, 1}));
  EXPECT_EQ((*catalog)[0].query.atom_count, 3u);
  EXPECT_EQ((*catalog)[18].query.atom_count, 11u);

  auto v1 = v1_tautomer_catalog();
  ASSERT_TRUE(v1) << v1.error().message();
  ASSERT_EQ((*v1)->size(), 36u);
  std::vector<std::string> expected = defaults;
  expected.erase(expected.begin() + 8);
  EXPECT_EQ(names(*v1), expected);
  // v1 differs in its SMARTS only: 18 rows, the rest identical.
  const std::vector<TransformRow> default_rows = default_transform_rows();
  const std::vector<TransformRow> v1_rows = v1_transform_rows();
  int changed = 0;
  for (std::size_t i = 0, j = 0; i < default_rows.size(); ++i) {
    if (default_rows[i].name == "special imine r2") continue;
    const TransformRow& a = default_rows[i];
    const TransformRow& b = v1_rows[j++];
    EXPECT_EQ(a.bonds, b.bonds);
    EXPECT_EQ(a.charges, b.charges);
    changed += a.smarts != b.smarts;
  }
  EXPECT_EQ(changed, 18);
  auto params = TautomerParams::v1();
  ASSERT_TRUE(params);
  EXPECT_EQ(params->transforms->size(), 36u);
}

TEST(TautomerCatalogue, TheFirstBadRowFailsTheWholeCatalogue) {
  struct Case {
    std::vector<TransformRow> rows;
    std::string message_prefix;
  };
  const std::vector<Case> cases = {
      {{{"a", "CC", "-", ""}, {"b", "CC", "-", "+1"}}, "Charge symbol not recognised."},
      {{{"a", "CC", "", ""}, {"b", "C(", "", ""}, {"c", "CC", "", "x"}},
       "cannot parse tautomer SMARTS: "},
      // Rows are used exactly as given: a blank stays in the bracket atom.
      {{{"a b", "[C H3]C=O", "", ""}}, "cannot parse tautomer SMARTS: "},
  };
  for (const Case& c : cases) {
    auto compiled = compile_transform_rows(c.rows);
    ASSERT_FALSE(compiled) << c.message_prefix;
    EXPECT_EQ(compiled.error().variant_name(), "Transform");
    EXPECT_TRUE(compiled.error().message().starts_with(c.message_prefix))
        << compiled.error().message();
    auto params = TautomerParams::from_transform_data(c.rows);
    ASSERT_FALSE(params);
    EXPECT_EQ(params.error().message(), compiled.error().message());
  }
  // The SMARTS fault is the parser's own, kept as the source.
  const std::vector<TransformRow> bad = {{"b", "C(", "", ""}};
  auto compiled = compile_transform_rows(bad);
  ASSERT_FALSE(compiled);
  ASSERT_NE(compiled.error().source(), nullptr);
  EXPECT_EQ(compiled.error().message(),
            "cannot parse tautomer SMARTS: " + compiled.error().source()->message());
  EXPECT_NE(compiled.error().message(), "cannot parse tautomer SMARTS: C(");

  auto empty = compile_transform_rows({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)->empty());
}

TEST(TautomerCatalogue, TextLinesFieldsAndBlanks) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::vector<std::size_t> bond_counts;
  };
  const std::string long_line = "n\tCC\t" + std::string(600, '-') + "\nlater\tCC\n";
  const std::vector<Case> cases = {
      {"", {}, {}},
      {"// a comment\n\n\t\tonly\t\n", {}, {}},
      // Runs of tabs are one separator; blanks vanish from every field.
      {"a b\t\t[C H3]C=O\t=a-\t\nc\tCC", {"ab", "c"}, {2, 0}},
      // A carriage return stays in the last field, which a bond text ignores.
      {"keto\tCC=O\t-\r\n", {"keto"}, {1}},
      // A two-field line hands its carriage return to the SMARTS reader,
      // which takes it as the end of the pattern.
      {"enol\t[CH3]C=O\r\n", {"enol"}, {0}},
      // More than four fields make a row of empty texts: a transform that
      // matches nothing.
      {"a\tCC\t-\t+\textra\n", {""}, {0}},
      // A NUL ends the line.
      {std::string("x\tCC\0\tjunk\n", 12), {"x"}, {0}},
      // 511 bytes without a line end are the last line.
      {long_line, {"n"}, {506}},
  };
  for (const Case& c : cases) {
    auto catalog = read_transform_text(c.text);
    ASSERT_TRUE(catalog) << c.text << ": " << catalog.error().message();
    EXPECT_EQ(names(*catalog), c.names) << c.text;
    std::vector<std::size_t> bond_counts;
    for (const TautomerTransform& t : **catalog) bond_counts.push_back(t.bonds.size());
    EXPECT_EQ(bond_counts, c.bond_counts) << c.text;
  }
}

TEST(TautomerCatalogue, TextFaults) {
  struct Case {
    std::string text;
    std::string kind;
    std::string message_prefix;
  };
  const std::vector<Case> cases = {
      {"keto\tCC=O\t-\t+\r\n", "Transform", "Charge symbol not recognised."},
      {"a\tCC\nb\tC(\nc\tCC\t\t?\n", "Transform", "cannot parse tautomer SMARTS: "},
      {"a\tCC\nb\tC\xff\n", "InvalidUtf8", "tautomer catalog input is not UTF-8"},
      // An incomplete sequence is refused too, and a fault after a bad row
      // does not hide it.
      {"a\tC\xe2\x82\n", "InvalidUtf8", "tautomer catalog input is not UTF-8"},
      {"a\tC(\nb\tC\xff\n", "Transform", "cannot parse tautomer SMARTS: "},
  };
  for (const Case& c : cases) {
    auto catalog = read_transform_text(c.text);
    ASSERT_FALSE(catalog) << c.text;
    EXPECT_EQ(catalog.error().variant_name(), c.kind) << c.text;
    EXPECT_TRUE(catalog.error().message().starts_with(c.message_prefix))
        << catalog.error().message();
  }
}

TEST(TautomerCatalogue, FilesReadLikeText) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tarvex_tautomer_catalogue_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "catalogue.txt";
  // Longer than one read buffer, so lines cross buffer ends.
  std::string text = "// header\r\n";
  for (int i = 0; i < 400; ++i) text += "row " + std::to_string(i) + "\t[CX4!H0]-[C]=[O]\t=-\r\n";
  std::ofstream(path, std::ios::binary) << text;
  auto from_file = TautomerParams::from_transform_file(path.string());
  ASSERT_TRUE(from_file) << from_file.error().message();
  auto from_text = read_transform_text(text);
  ASSERT_TRUE(from_text);
  EXPECT_EQ(names(from_file->transforms), names(*from_text));
  EXPECT_EQ(from_file->transforms->size(), 400u);
  EXPECT_EQ(transform_name(from_file->transforms->back()), "row399");
  EXPECT_EQ(from_file->max_tautomers, 1000u);
  EXPECT_EQ(from_file->max_transforms, 1000u);
  EXPECT_TRUE(from_file->remove_sp3_stereo && from_file->remove_bond_stereo &&
              from_file->remove_isotopic_hydrogens && from_file->reassign_stereo);
  EXPECT_EQ(from_file->callback, nullptr);
  EXPECT_EQ(from_file->scorer, nullptr);

  auto defaults = TautomerParams::from_transform_file("");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(names(defaults->transforms), names(default_tautomer_catalog()));

  const std::string missing = (folder / "missing.txt").string();
  auto absent = read_transform_file(missing);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().variant_name(), "BadInputFile");
  EXPECT_EQ(absent.error().message(), "Bad input file " + missing);
  EXPECT_NE(absent.error().source(), nullptr);
  auto directory = read_transform_file(folder.string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message(), "Bad stream contents.");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarvex::tautomers
