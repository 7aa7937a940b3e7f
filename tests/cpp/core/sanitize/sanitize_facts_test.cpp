// A caller that already cleared the computed properties, ran the standard
// clean-up, found the lenient valences unable to fail and computed the
// strict rows (as the molecule reader does before hydrogen removal) may tell
// the pipeline so; the run
// then skips those repeats and must give exactly what the unhinted run
// gives: the same topology, valence rows, rings and aromatic ring count, or
// the same error. Checked over the drug set (as read, and with charges and
// radicals spread over it) and over hand-made edge molecules.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/elements/valence.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/sanitize/sanitize.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::TopologyBlock;

// The reader's preparation: computed properties cleared, then the standard
// clean-up. False when the clean-up fails (the reader reports that itself).
bool prepare_like_reader(TopologyBlock& topology) {
  if (!clear_topology_computed_props(topology)) return false;
  return sanitize_cleanup_step(topology, true, false).has_value();
}

std::string outcome_text(const std::expected<SanitizedTopology, SanitizeError>& result) {
  if (!result) return std::string("error: ") + result.error().message();
  return "ok";
}

// 1 when the hinted run differs from the unhinted one (with the reason
// recorded as a test failure), else 0.
int hinted_differs(const TopologyBlock& prepared, const std::string& label) {
  // Strict rows from the plain walk are those of the full assignment, and
  // come only where the lenient calculation cannot fail.
  std::optional<ValenceRows> strict = plain_strict_valences(prepared);
  if (strict) {
    const auto full = assign_valences_strict(prepared);
    EXPECT_TRUE(full.has_value() && *full == *strict) << label;
    EXPECT_TRUE(lenient_valences_cannot_fail(prepared)) << label;
  }
  const SanitizeFacts facts{.computed_props_cleared = true,
                            .standard_cleanup_done = true,
                            .valences_cannot_fail = lenient_valences_cannot_fail(prepared),
                            .strict_valences = strict ? &*strict : nullptr};
  const auto plain = sanitize_topology(prepared, sanitize_operations::all);
  const auto hinted = sanitize_topology(prepared, sanitize_operations::all, nullptr, facts);
  if (outcome_text(plain) != outcome_text(hinted)) {
    ADD_FAILURE() << label << ": " << outcome_text(plain) << " / " << outcome_text(hinted);
    return 1;
  }
  if (!plain) {
    EXPECT_EQ(plain.error().variant_name(), hinted.error().variant_name()) << label;
    return plain.error().variant_name() == hinted.error().variant_name() ? 0 : 1;
  }
  const bool same_rings =
      plain->ring_info.has_value() == hinted->ring_info.has_value() &&
      (!plain->ring_info || (plain->ring_info->atom_rings == hinted->ring_info->atom_rings &&
                             plain->ring_info->bond_rings == hinted->ring_info->bond_rings &&
                             plain->ring_info->atom_ring_families ==
                                 hinted->ring_info->atom_ring_families));
  const bool same = plain->topology == hinted->topology &&
                    plain->checked_valences == hinted->checked_valences &&
                    plain->unchecked_valences == hinted->unchecked_valences &&
                    plain->aromatic_ring_count == hinted->aromatic_ring_count && same_rings;
  EXPECT_TRUE(same) << label;
  return same ? 0 : 1;
}

// The standard clean-up finds nothing to do on its own result: the fact the
// pipeline relies on to skip it.
void expect_cleanup_settled(const TopologyBlock& prepared, const std::string& label) {
  TopologyBlock again = prepared;
  ASSERT_TRUE(sanitize_cleanup_step(again, true, false).has_value()) << label;
  EXPECT_EQ(again, prepared) << label;
}

TEST(SanitizeFacts, KnownFactsGiveTheUnhintedResultOnEdgeMolecules) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
  };
  const Case cases[] = {
      {"pentavalent nitro", "C N O O", "0-1 1=2 1=3"},
      {"two nitro groups on one ring", "c c c c c c N O O N O O",
       "0:1 1:2 2:3 3:4 4:5 5:0 0-6 6=7 6=8 3-9 9=10 9=11"},
      {"azide", "C N N N", "0-1 1=2 2#3"},
      {"pentavalent nitrogen without oxygen", "N C C C C C", "0=1 0=2 0-3 0-4"},
      {"perchlorate", "Cl O O O O-", "0=1 0=2 0=3 0-4"},
      {"chlorate with single bonds only", "Cl O O O", "0-1 0-2 0-3"},
      {"phosphorus ylide oxide", "P O C C C C", "0=1 0=2 0-3 0-4 2-5"},
      {"amine bonded to iron", "N C C C Fe", "0-1 0-2 0-3 0-4"},
      {"ammine iron with a dative bond", "N Fe", "0>1"},
      {"pentavalent carbon", "C C C C C C", "0-1 0-2 0-3 0-4 0-5"},
      {"aromatic atoms outside a ring", "c c", "0:1"},
      {"pyrrole", "c c c c nH", "0:1 1:2 2:3 3:4 4:0"},
      {"zero-order bond to a metal", "O Na", "0~1"},
      {"lone radical", "C^2", ""},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyBlock topology = core_test::molecule(c.atoms, c.bonds);
    if (!prepare_like_reader(topology)) continue;
    expect_cleanup_settled(topology, c.name);
    EXPECT_EQ(hinted_differs(topology, c.name), 0);
  }
}

TEST(SanitizeFacts, KnownFactsGiveTheUnhintedResultOverTheDrugSet) {
  const std::vector<TopologyBlock> graphs = smiles::testing::drug_set_graphs(smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  int differences = 0;
  for (std::size_t i = 0; i < graphs.size() && differences < 5; ++i) {
    TopologyBlock topology = graphs[i];
    if (prepare_like_reader(topology)) {
      expect_cleanup_settled(topology, "molecule " + std::to_string(i));
      differences += hinted_differs(topology, "molecule " + std::to_string(i));
    }
    // Charges and radicals spread over the atoms break rules of every kind
    // and wake the clean-up rules on other atoms.
    TopologyBlock strained = core_test::strained(graphs[i]);
    if (prepare_like_reader(strained)) {
      expect_cleanup_settled(strained, "strained molecule " + std::to_string(i));
      differences += hinted_differs(strained, "strained molecule " + std::to_string(i));
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace tarvex::core
