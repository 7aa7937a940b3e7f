// The legacy CIP rank refinement against a plain transcription of its
// definition (one growing list per atom, re-sorted every pass), on every
// molecule of the drug set, seeded and unseeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::ops {
namespace {

std::int32_t low_byte(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xff));
}

std::int32_t weight(const model::TopologyBlock& topology, const model::Bond& bond,
                    std::uint64_t neighbor) {
  switch (bond.order) {
    case model::BondOrder::Single: return 2;
    case model::BondOrder::Double: {
      const auto degree = model::adjacency_neighbors(topology.adjacency, neighbor).size();
      return topology.atoms[neighbor].atomic_number == 15 && (degree == 3 || degree == 4) ? 1 : 4;
    }
    case model::BondOrder::Triple: return 6;
    case model::BondOrder::Aromatic: return 3;
    default: return 0;
  }
}

// Ranks by the definition: entries are lists of ints compared
// lexicographically; each pass appends, per atom, the neighbour ranks (plus
// one) highest first, each repeated by bond weight, then a zero per hydrogen,
// re-ranks by a stable sort, and restarts the lists from the head and the new
// rank while classes keep splitting.
std::vector<std::uint32_t> reference_ranks(const model::TopologyBlock& topology,
                                           const std::vector<std::int32_t>& implicit,
                                           const std::vector<std::uint64_t>& invariants,
                                           bool seeded) {
  const std::size_t n = topology.atoms.size();
  std::vector<std::vector<std::int32_t>> entries(n);
  for (std::size_t i = 0; i < n; ++i) entries[i] = {static_cast<std::int32_t>(invariants[i])};
  std::vector<std::uint32_t> ranks(n, 0);
  const auto rank_all = [&] {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a] < entries[b]; });
    std::uint32_t rank = 0;
    for (std::size_t p = 0; p < n; ++p) {
      if (p > 0 && entries[order[p]] != entries[order[p - 1]]) ++rank;
      ranks[order[p]] = rank;
    }
    return n == 0 ? 0u : rank + 1;
  };
  std::uint32_t classes = rank_all();
  std::vector<std::vector<std::int32_t>> heads(n);
  for (std::size_t i = 0; i < n; ++i) {
    heads[i] = seeded ? entries[i]
                      : std::vector<std::int32_t>{topology.atoms[i].atomic_number,
                                                  static_cast<std::int32_t>(ranks[i])};
  }
  std::vector<std::vector<std::pair<std::int32_t, std::uint64_t>>> slots(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, i)) {
      slots[i].push_back(
          {weight(topology, topology.bonds[entry.bond.index()], entry.neighbor.value),
           entry.neighbor.value});
    }
  }
  for (std::size_t pass = 0; pass < n / 2 + 1 && classes < n; ++pass) {
    for (std::size_t i = 0; i < n; ++i) {
      entries[i] = heads[i];
      if (pass > 0) entries[i].push_back(static_cast<std::int32_t>(ranks[i]));
      std::stable_sort(slots[i].begin(), slots[i].end(), [&](const auto& a, const auto& b) {
        return ranks[a.second] > ranks[b.second];
      });
      for (const auto& [w, neighbor] : slots[i]) {
        entries[i].insert(entries[i].end(), w, static_cast<std::int32_t>(ranks[neighbor]) + 1);
      }
      const auto& atom = topology.atoms[i];
      std::int32_t h = atom.body.explicit_hydrogens;
      if (!atom.body.no_implicit) h += low_byte(implicit[i]);
      entries[i].insert(entries[i].end(), static_cast<std::size_t>(std::max(h, 0)), 0);
    }
    const std::uint32_t next = rank_all();
    if (next <= classes) break;
    classes = next;
  }
  return ranks;
}

TEST(SmilesOpCipRanksTest, RefinementMatchesTheDefinitionOnTheDrugSet) {
  const auto path = smiles::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  std::size_t compared = 0;
  for (const std::string& line : smiles::testing::read_lines(path)) {
    auto molecule = molecule_from_smiles(line, {});
    if (!molecule || !molecule->derived().valence_cache) continue;
    const model::TopologyBlock& topology = molecule->topology();
    const bool plain_bonds = std::ranges::all_of(topology.bonds, [](const model::Bond& bond) {
      using model::BondOrder;
      return bond.order == BondOrder::Single || bond.order == BondOrder::Double ||
             bond.order == BondOrder::Triple || bond.order == BondOrder::Aromatic;
    });
    if (!plain_bonds) continue;
    std::vector<std::int32_t> implicit;
    for (std::uint32_t h : molecule->derived().valence_cache->implicit_hydrogens) {
      implicit.push_back(static_cast<std::int32_t>(h));
    }
    std::vector<std::uint64_t> by_element;
    std::vector<std::uint64_t> by_degree;
    for (const model::Atom& atom : topology.atoms) {
      by_element.push_back(atom.atomic_number);
      by_degree.push_back(model::adjacency_neighbors(topology.adjacency, atom.id).size());
    }
    for (const auto& [invariants, seeded] :
         {std::pair{by_element, false}, std::pair{by_degree, true}}) {
      auto ranks = core::refine_cip_ranks(topology, implicit, invariants, seeded, nullptr);
      ASSERT_TRUE(ranks.has_value()) << line;
      ASSERT_EQ(*ranks, reference_ranks(topology, implicit, invariants, seeded)) << line;
    }
    ++compared;
  }
  EXPECT_GT(compared, 6000u);
}

}  // namespace
}  // namespace tarvex::ops
