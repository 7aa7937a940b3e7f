// Every molecule of the drug set reads, with its row id as the name.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/elements/valence.hpp"
#include "model/adjacency.hpp"
#include "read_data_file.hpp"
#include "smiles/parse_stereo.hpp"
#include "smiles/read_facts.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

TEST(ReadDatasetTest, DrugSetReadsWithoutFailures) {
  const auto path = testing::data_file("drugbank_7236.smi");
  const auto lines = testing::read_lines(path);
  ASSERT_EQ(lines.size(), 7236u);
  std::size_t failures = 0;
  std::size_t atoms = 0;
  for (const std::string& line : lines) {
    ReadFacts facts;
    auto result = parse_smiles(line, {}, false, facts);
    if (!result) {
      ++failures;
      ADD_FAILURE() << line << ": " << result.error().message();
      continue;
    }
    atoms += result->topology.atoms.size();
    // The adjacency the reader builds without the bond-list checks is the
    // checked build's, down to its word that the rows are plain.
    const auto checked =
        model::build_adjacency(result->topology.atoms.size(), result->topology.bonds);
    ASSERT_TRUE(checked) << line << ": " << checked.error().message();
    EXPECT_EQ(result->topology.adjacency, *checked) << line;
    EXPECT_EQ(result->topology.adjacency.built_as_plain_rows(), checked->built_as_plain_rows())
        << line;
    // What the reader vouches for, the scan confirms.
    if (facts.lenient_valences_cannot_fail) {
      EXPECT_TRUE(core::lenient_valences_cannot_fail(result->topology)) << line;
    }
    // Rows said to hold no property hold none, and the clean-up (left out
    // for them) would change nothing.
    if (facts.rows_without_properties) {
      const model::TopologyBlock& topology = result->topology;
      EXPECT_TRUE(std::ranges::all_of(topology.atoms, [](const auto& a) { return a.body.props.empty(); }))
          << line;
      EXPECT_TRUE(std::ranges::all_of(topology.bonds, [](const auto& b) { return b.properties.empty(); }))
          << line;
      ParsedGraphCarrier cleaned = *result;
      ASSERT_TRUE(cleanup_parsed_smiles(cleaned)) << line;
      EXPECT_EQ(cleaned.topology, topology) << line;
    }
    ASSERT_TRUE(result->properties.name.has_value()) << line;
    EXPECT_TRUE(result->properties.name->str().starts_with("dbrow_")) << line;
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(atoms, 7236u * 10);
}

// The facts are claimed only for reads that put no property anywhere: not
// once a CX block was read or the read was finished.
TEST(ReadDatasetTest, FactsAreClaimedOnlyForPlainReads) {
  struct Case {
    const char* text;
    bool finish;
    bool plain;
  };
  const Case cases[] = {
      {"C1CC[C@H](F)C1", false, true},
      {"[H]C([2H])=C/C=C/Cl.[Na+]", false, true},
      {"C1CC[C@H](F)C1", true, false},
      {"CC(=O)O |$;;_AP1;$|", false, false},
      {"C[C@H](F)Cl |o1:1|", false, false},
  };
  for (const Case& c : cases) {
    ReadFacts facts;
    ASSERT_TRUE(parse_smiles(c.text, {}, c.finish, facts)) << c.text;
    EXPECT_EQ(facts.rows_without_properties, c.plain) << c.text;
    EXPECT_EQ(facts.lenient_valences_cannot_fail, c.plain || c.finish) << c.text;
  }
}

}  // namespace
}  // namespace tarvex::smiles
