// Ring search over the drug set as read: the lean symmetrized SSSR the
// sanitize pipeline uses gives what the search through the decomposition
// gives, molecule by molecule.
#include <gtest/gtest.h>

#include "core/rings/ring_finding.hpp"
#include "read_data_file.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

TEST(ReadRingSearchTest, LeanSymmetrizedRingsMatchTheDecompositionOnTheDrugSet) {
  const auto path = testing::data_file("drugbank_7236.smi");
  for (const std::string& line : testing::read_lines(path)) {
    auto parsed = parse_smiles(line, {}, false);
    ASSERT_TRUE(parsed.has_value()) << line;
    const core::RingGraphView view = core::ring_graph_view(parsed->topology);
    auto reference = core::new_symm_sssr_ring_info(view, false);
    auto lean = core::symmetrized_sssr_rings(view, false);
    ASSERT_EQ(reference.has_value(), lean.has_value()) << line;
    if (!reference) continue;
    ASSERT_EQ(lean->atom_rings, reference->atom_rings) << line;
    ASSERT_EQ(lean->bond_rings, reference->bond_rings) << line;
    ASSERT_EQ(lean->atom_ring_families, reference->atom_ring_families) << line;
    ASSERT_EQ(lean->bond_ring_families, reference->bond_ring_families) << line;
    ASSERT_EQ(lean->relevant_cycle_count, reference->relevant_cycle_count) << line;
  }
}

}  // namespace
}  // namespace tarvex::smiles
