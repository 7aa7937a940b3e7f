// The drug set through molecule construction with sanitization: every line
// either becomes a molecule or fails with the typed error of a later step,
// never of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "../smiles/read_data_file.hpp"
#include "core/canon/canon_component.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/smiles_op.hpp"
#include "ops/valence_cache.hpp"
#include "smiles/emit.hpp"
#include "smiles/write.hpp"

namespace tarvex::ops {
namespace {

// Sanitizer builds run the whole pipeline many times slower: a sample does.
#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kStride = 10;
#else
constexpr std::size_t kStride = 1;
#endif

TEST(SmilesOpDatasetTest, DrugSetBuildsOrFailsAfterParsing) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  for (bool remove_hs : {false, true}) {
    smiles::SmilesParseParams params;
    params.remove_hs = remove_hs;
    std::map<std::string, std::size_t> failures;
    for (std::size_t i = 0; i < lines.size(); i += kStride) {
      const std::string& line = lines[i];
      auto molecule = molecule_from_smiles(line, params);
      if (molecule) continue;
      ++failures[std::string(molecule.error().variant_name())];
      EXPECT_NE(molecule.error().variant_name(), "Parse")
          << line << ": " << molecule.error().message();
    }
    // Some entries are aromatic forms no Kekulé structure fits.
    EXPECT_LT(failures["Sanitize"] + failures["Hydrogen"], 200u / kStride + 1)
        << "remove_hs " << remove_hs;
  }
}

// Whether every bond is a ring edge to every ring search (the writer ranks
// with the molecule's own rings only then).
bool all_bonds_ring_edges(const model::TopologyBlock& topology) {
  return std::ranges::none_of(topology.bonds, [](const model::Bond& bond) {
    return smiles::outside_cycle_graph(bond.order);
  });
}

// A molecule read with full sanitization hands the writer the valences and
// the ring set it holds. Over the drug set: the held valences are what a
// fresh lenient assignment gives, every writer setting writes the same text
// with them as without them, and canonical ranks from the held rings equal
// those from the writer's own depth-first rings.
TEST(SmilesOpDatasetTest, HeldValencesAndRingsWriteAsFreshOnes) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::vector<smiles::SmilesWriteParams> settings(9);
  settings[1].canonical = false;
  settings[2].isomeric_smiles = false;
  settings[3].kekule = true;
  settings[4].all_hydrogens_explicit = true;
  settings[5].rooted_at_atom = 0;
  settings[6].include_dative_bonds = false;
  settings[7].ignore_atom_map_numbers = true;
  settings[8].all_bonds_explicit = true;
  std::size_t checked = 0;
  std::size_t ranked = 0;
  for (std::size_t i = 0; i < lines.size(); i += kStride) {
    auto molecule = molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    const auto& blocks = *molecule->blocks();
    ASSERT_TRUE(blocks.fully_sanitized) << lines[i];
    const DerivedCache& derived = *blocks.derived;
    ASSERT_TRUE(derived.valence_cache && derived.ring_info) << lines[i];
    const model::TopologyBlock& topology = *blocks.topology;
    const core::ValenceRows held = valence_rows_from_cache(*derived.valence_cache);
    const auto fresh = core::assign_valences_lenient(topology);
    ASSERT_TRUE(fresh) << lines[i];
    EXPECT_EQ(held, *fresh) << lines[i];
    const core::RingInfo* rings = derived.ring_info.get();
    for (const auto& params : settings) {
      const auto with_held = smiles::write_smiles(topology, *blocks.properties, rings, params,
                                                  false, nullptr, &held);
      const auto without = smiles::write_smiles(topology, *blocks.properties, rings, params);
      ASSERT_EQ(with_held.has_value(), without.has_value()) << lines[i];
      if (with_held) {
        EXPECT_EQ(with_held->text, without->text) << lines[i];
      }
    }
    ++checked;
    if (!all_bonds_ring_edges(topology) || rings->find_type != core::RingFindType::SymmSssr) {
      continue;
    }
    for (const std::uint8_t iso : {0, 1}) {
      const auto options = core::component_rank_options({1, iso, iso, 1, 0, iso});
      const auto from_held = core::rank_molecule_atoms(topology, options, held, rings);
      const auto from_own = core::rank_molecule_atoms(topology, options, held, nullptr);
      ASSERT_EQ(from_held.has_value(), from_own.has_value()) << lines[i];
      if (from_held) {
        EXPECT_EQ(*from_held, *from_own) << lines[i];
      }
    }
    ++ranked;
  }
  EXPECT_GT(checked, 6000u / kStride);
  EXPECT_GT(ranked, 5000u / kStride);
}

}  // namespace
}  // namespace tarvex::ops
