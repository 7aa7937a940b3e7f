// Kekulizing a working copy the caller keeps gives the bonds, atoms, valence
// rows and errors of kekulizing a fresh copy: over the drug set with and
// without ring information and valence rows, with charges that leave many
// systems without a Kekule structure, in one working block reused from a
// larger molecule to a smaller one and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/rings/ring_finding.hpp"

namespace tarvex::core {
namespace {

using model::TopologyBlock;

// The rows of one kekulization as text: the error, or every bond's order,
// flag and direction, every atom's aromatic flag and hydrogens, and the
// valence rows.
std::string described(const std::expected<void, errors::KekulizeError>& outcome,
                      const TopologyBlock& topology, const ValenceRows& rows) {
  if (!outcome) return "error: " + outcome.error().message();
  std::string text;
  for (const model::Bond& bond : topology.bonds) {
    text += std::to_string(static_cast<int>(bond.order)) + (bond.is_aromatic ? "a" : "") + "/" +
            std::to_string(static_cast<int>(bond.direction)) + " ";
  }
  text += ";";
  for (const model::Atom& atom : topology.atoms) {
    text += std::string(atom.body.is_aromatic ? "a" : "") +
            std::to_string(atom.body.explicit_hydrogens) + (atom.body.no_implicit ? "!" : "") + " ";
  }
  text += ";";
  for (std::size_t a = 0; a < rows.explicit_valence.size(); ++a) {
    text += std::to_string(rows.explicit_valence[a]) + "," +
            std::to_string(rows.implicit_hydrogens[a]) + " ";
  }
  return text;
}

std::string by_fresh_copy(const TopologyBlock& topology, const RingInfo* rings,
                          const ValenceRows* valences, const KekulizeParams& params) {
  auto state = kekulize_all_with_options(topology, params, nullptr, rings, valences);
  if (!state) return described(std::unexpected(state.error()), topology, {});
  return described({}, state->topology, *state->valences);
}

std::string on_copy(TopologyBlock& working, const TopologyBlock& topology, const RingInfo* rings,
                    const ValenceRows* valences, const KekulizeParams& params) {
  working = topology;
  const std::size_t n = topology.atoms.size();
  ValenceRows rows = valences != nullptr ? *valences
                                         : ValenceRows{std::vector<std::int32_t>(n, -1),
                                                       std::vector<std::int32_t>(n, -1)};
  const auto outcome = kekulize_all_on_copy(working, rows, rings, params);
  return described(outcome, working, rows);
}

TEST(KekulizeOnCopy, AgreesWithAFreshCopyOverTheDrugSet) {
  const auto graphs = smiles::testing::drug_set_graphs(smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "the drug set is absent";
  TopologyBlock working;
  std::size_t compared = 0, failed = 0;
  for (std::size_t g = 0; g < graphs.size(); ++g) {
    TopologyBlock topology = graphs[g];
    // Every third molecule with its first aromatic atom charged: many of
    // those have no Kekule structure.
    if (g % 3 == 2) {
      for (model::Atom& atom : topology.atoms) {
        if (!atom.body.is_aromatic) continue;
        atom.body.formal_charge = 1;
        break;
      }
    }
    const auto rings = new_sssr_ring_info(ring_graph_view(topology));
    const auto valences = assign_valences_lenient(topology);
    if (!rings || !valences) continue;
    for (const bool with_rings : {true, false}) {
      for (const bool with_rows : {true, false}) {
        const KekulizeParams params{.mark_atoms_bonds = true,
                                    .canonical = g % 2 == 0,
                                    .max_backtracks = 100,
                                    .valences_current = with_rows};
        const RingInfo* ring_info = with_rings ? &*rings : nullptr;
        const ValenceRows* rows = with_rows ? &*valences : nullptr;
        const std::string expected = by_fresh_copy(topology, ring_info, rows, params);
        ASSERT_EQ(on_copy(working, topology, ring_info, rows, params), expected) << g;
        ++compared;
        failed += expected.starts_with("error") ? 1 : 0;
      }
    }
  }
  EXPECT_GT(compared, graphs.size());
  EXPECT_GT(failed, 0u);
}

}  // namespace
}  // namespace tarvex::core
