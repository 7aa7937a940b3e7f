// The forward walk that places most double bonds gives exactly the bonds,
// outcomes and errors of the full Kekule search behind it: over the drug set
// in shuffled atom orders, with shuffled ranks and wedges or dashes drawn on
// random bonds, with charges that leave many systems without a Kekule
// structure, and on molecules chosen to make the walk go back or give up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/aromaticity/kekulize_candidates.hpp"
#include "core/rings/ring_finding.hpp"
#include "smiles/smiles_reader.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::Atom;
using model::AtomId;
using model::Bond;
using model::BondDirection;
using model::BondId;
using model::TopologyBlock;

using MarkStep = std::function<std::expected<CandidateOutcome, errors::KekulizeError>(
    TopologyBlock&, const KekuleRings&, const RingInfo&, const ValenceRows&)>;

// The candidate step over every SSSR ring, as kekulization runs it (lenient
// valences, wedge-begin rings first), by one call of the step: the bond
// orders and directions it leaves and its outcome, as text.
std::string marked_by(TopologyBlock topology, const MarkStep& mark) {
  const auto rings = new_sssr_ring_info(ring_graph_view(topology));
  if (!rings) return "rings: " + rings.error().message();
  const auto valences = assign_valences_lenient(topology);
  if (!valences) return "valences: " + valences.error().message();
  const std::size_t n = topology.atoms.size();
  const std::size_t m = topology.bonds.size();
  std::vector<std::uint8_t> dummy(n, 0);
  std::vector<std::uint8_t> wedge_begin(n, 0);
  for (std::size_t a = 0; a < n; ++a) dummy[a] = topology.atoms[a].atomic_number == 0;
  for (const Bond& bond : topology.bonds) {
    if (bond.direction == BondDirection::BeginWedge || bond.direction == BondDirection::BeginDash) {
      wedge_begin[bond.begin.value] = 1;
    }
  }
  const std::vector<std::uint8_t> all_atoms(n, 1);
  const std::vector<std::uint8_t> all_bonds(m, 1);
  const auto selected =
      select_kekulize_rings(topology, rings->atom_rings, all_atoms, all_bonds, dummy, wedge_begin);
  if (!selected) return "select: " + selected.error().message();
  const auto outcome = mark(topology, *selected, *rings, *valences);
  if (!outcome) return "error: " + outcome.error().message();
  std::string text = outcome->success ? "placed;" : "failed at";
  for (const AtomId atom : outcome->problem_atoms) text += " " + std::to_string(atom.value);
  text += ";";
  for (const Bond& bond : topology.bonds) {
    text += std::to_string(static_cast<int>(bond.order)) + "/" +
            std::to_string(static_cast<int>(bond.direction)) + " ";
  }
  return text;
}

// The same by one route with the ranks given.
std::string marked(TopologyBlock topology, const std::vector<std::uint64_t>& ranks,
                   KekuleSearchRoute route) {
  return marked_by(std::move(topology), [&](TopologyBlock& t, const KekuleRings& selected,
                                            const RingInfo& rings, const ValenceRows& valences) {
    return mark_kekulize_candidates(t, selected, rings, valences, ranks, 100, route);
  });
}

// The same with the ranks handed over only when asked for; `asked` counts
// the requests.
std::string marked_on_demand(TopologyBlock topology, const std::vector<std::uint64_t>& ranks,
                             int& asked) {
  const KekuleRanksOnDemand supply =
      [&]() -> std::expected<std::vector<std::uint64_t>, errors::KekulizeError> {
    ++asked;
    return ranks;
  };
  return marked_by(std::move(topology), [&](TopologyBlock& t, const KekuleRings& selected,
                                            const RingInfo& rings, const ValenceRows& valences) {
    return mark_kekulize_candidates(t, selected, rings, valences, supply, 100);
  });
}

// The molecule with its atom and bond rows shuffled.
TopologyBlock shuffled(const TopologyBlock& topology, std::mt19937& random) {
  std::vector<std::uint64_t> perm(topology.atoms.size());
  std::iota(perm.begin(), perm.end(), std::uint64_t{0});
  std::shuffle(perm.begin(), perm.end(), random);
  std::vector<Atom> atoms(topology.atoms.size());
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    atoms[perm[a]] = topology.atoms[a];
    atoms[perm[a]].id = AtomId(perm[a]);
  }
  std::vector<Bond> bonds = topology.bonds;
  std::shuffle(bonds.begin(), bonds.end(), random);
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    bonds[b].id = BondId(b);
    bonds[b].begin = AtomId(perm[bonds[b].begin.value]);
    bonds[b].end = AtomId(perm[bonds[b].end.value]);
    bonds[b].stereo_atoms.clear();
  }
  auto block = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  if (!block) throw std::invalid_argument(block.error().message());
  return std::move(*block);
}

// A wedge or a dash on about every fourth bond.
TopologyBlock wedged(TopologyBlock topology, std::mt19937& random) {
  for (Bond& bond : topology.bonds) {
    const auto roll = random() % 8;
    if (roll == 0) bond.direction = BondDirection::BeginWedge;
    if (roll == 1) bond.direction = BondDirection::BeginDash;
  }
  return topology;
}

std::vector<std::uint64_t> index_ranks(std::size_t n) {
  std::vector<std::uint64_t> ranks(n);
  std::iota(ranks.begin(), ranks.end(), std::uint64_t{0});
  return ranks;
}

struct Tally {
  std::size_t placed = 0;
  std::size_t failed = 0;
};

// Both routes over the molecule as given and in three rewritten forms:
// shuffled; shuffled with shuffled ranks and wedges; shuffled and strained.
void expect_routes_agree(const TopologyBlock& topology, std::uint32_t seed, const std::string& name,
                         Tally& tally) {
  std::mt19937 random(seed);
  const TopologyBlock moved = shuffled(topology, random);
  std::vector<std::uint64_t> mixed = index_ranks(topology.atoms.size());
  std::shuffle(mixed.begin(), mixed.end(), random);
  struct Variant {
    const char* label;
    TopologyBlock topology;
    std::vector<std::uint64_t> ranks;
  };
  const Variant variants[] = {
      {"as given", topology, index_ranks(topology.atoms.size())},
      {"shuffled", moved, index_ranks(topology.atoms.size())},
      {"wedged", wedged(moved, random), mixed},
      {"strained", core_test::strained(moved), index_ranks(topology.atoms.size())},
  };
  for (const Variant& variant : variants) {
    const std::string walk = marked(variant.topology, variant.ranks, KekuleSearchRoute::WalkFirst);
    const std::string full = marked(variant.topology, variant.ranks, KekuleSearchRoute::FullSearch);
    ASSERT_EQ(walk, full) << name << " (" << variant.label << ")";
    int asked = 0;
    ASSERT_EQ(marked_on_demand(variant.topology, variant.ranks, asked), walk)
        << name << " (" << variant.label << ", ranks on demand)";
    ASSERT_LE(asked, 1) << name << " (" << variant.label << ")";
    if (walk.starts_with("placed")) ++tally.placed;
    if (walk.starts_with("failed")) ++tally.failed;
  }
}

TopologyBlock from_smiles(const std::string& text, bool sanitize = false) {
  smiles::SmilesParseParams params;
  params.sanitize = sanitize;
  params.remove_hs = false;
  auto parsed = smiles::parse_smiles(text, params, true);
  if (!parsed) throw std::invalid_argument(text + ": " + parsed.error().message());
  return std::move(parsed->topology);
}

TEST(KekuleWalk, AgreesWithTheFullSearchOnTrickySystems) {
  const std::vector<std::string> cases = {
      // fused rings, even and odd
      "c1ccc2ccccc2c1", "c1ccc2cc3ccccc3cc2c1", "c1ccc2c(c1)ccc1ccccc21",
      "c1cc2ccc3cccc4ccc(c1)c2c34", "c1ccc2cccc2cc1", "c1ccc2c(c1)c1ccccc1c1ccccc21",
      "c1cc2ccc3ccc4ccc5ccc6ccc1c1c2c3c4c5c61", "c1cc2cccc3c4cccc5cccc(c(c1)c23)c54",
      // pyrrole-type N and ring heteroatoms
      "c1cc[nH]c1", "c1ccc2[nH]ccc2c1", "c1nc[nH]c1", "c1ccc2c(c1)[nH]c1ccccc12",
      "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "O=c1cc[nH]cc1", "c1ccsc1", "c1ccoc1", "c1cn2ccccc2n1",
      // charged atoms
      "C[n+]1ccccc1", "c1cc[o+]cc1", "[cH-]1cccc1", "[cH+]1cccccc1", "[O-][n+]1ccccc1",
      "[nH+]1ccccc1", "c1cc[n-]c1",
      // no Kekule structure, or not for every system
      "c1cccc1", "c1ccc1", "c1ccccc1-c1cccc1", "c1cc2cccc2c1", "c1ccc2ccccc2c1c",
      "c1nc2ncncc2n1", "Clc1nc(Br)nc2ncnc12", "c1ccc2nc3ccccc3cc2c1.c1cccc1",
      // dummy atoms whose double bond may stay open
      "*1ccccc1", "*1cccc1", "c1cc*cc1", "*1cc*cc1", "c1ccc2*cccc2c1", "*1ccc2ccccc2c1",
      // one system cut into many pieces by its saturated atoms, so that the
      // walk starts again and again
      "C1c2ccccc2Cc2cc3Cc4cc5Cc6cc7Cc8ccccc8Cc7cc6Cc5cc4Cc3cc12",
      "C1c2ccccc2Cc2cc3Cc4cc5Cc6cc7Cc8cc9Cc%10ccccc%10Cc9cc8Cc7cc6Cc5cc4Cc3cc12",
  };
  Tally tally;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    expect_routes_agree(from_smiles(cases[i]), static_cast<std::uint32_t>(i), cases[i], tally);
  }
  EXPECT_GT(tally.placed, cases.size());
  EXPECT_GT(tally.failed, 8u);
}

TEST(KekuleWalk, AgreesWithTheFullSearchOverTheDrugSet) {
  const auto graphs = smiles::testing::drug_set_graphs(smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "the drug set is absent";
  Tally tally;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    expect_routes_agree(graphs[i], static_cast<std::uint32_t>(i), "graph " + std::to_string(i),
                        tally);
  }
  // The set is real: most variants kekulize, the strained ones often fail.
  EXPECT_GT(tally.placed, graphs.size() * 2);
  EXPECT_GT(tally.failed, graphs.size() / 40);
}

// A system whose Kekule structure is forced (each candidate left with one
// partner in turn) needs no ranks, nor does one that has none because a
// connected piece of its candidates is odd; one with a choice, a dummy atom
// or a direction on a bond between candidates asks for them, once for the
// whole molecule.
TEST(KekuleWalk, RanksAreAskedForOnlyWhereAStructureIsNotForced) {
  struct Case {
    const char* smiles;
    int asked;
  };
  const Case cases[] = {
      {"c1cc[nH]c1", 0},          {"c1nc[nH]c1", 0},
      {"c1ccsc1", 0},             {"c1cc[nH]c1.c1ccoc1", 0},
      {"c1ccccc1", 1},            {"c1ccc2ccccc2c1", 1},
      {"c1cc[nH]c1-c1ccccc1", 1}, {"c1ccccc1-c1ccccc1", 1},
      {"*1cccc1", 1},             {"c1cccc1", 0},
      {"c1nc2ncncc2n1", 0},       {"c1cccc1-c1ccccc1", 0},
      {"c1ccccc1-c1cccccc1", 1},  {"c1cccc1.c1ccccc1", 0},
  };
  for (const Case& c : cases) {
    const TopologyBlock topology = from_smiles(c.smiles);
    const auto ranks = index_ranks(topology.atoms.size());
    int asked = 0;
    EXPECT_EQ(marked_on_demand(topology, ranks, asked),
              marked(topology, ranks, KekuleSearchRoute::FullSearch))
        << c.smiles;
    EXPECT_EQ(asked, c.asked) << c.smiles;
  }
  TopologyBlock wedged_pyrrole = from_smiles("c1cc[nH]c1");
  wedged_pyrrole.bonds[0].direction = BondDirection::BeginWedge;
  int asked = 0;
  marked_on_demand(wedged_pyrrole, index_ranks(5), asked);
  EXPECT_EQ(asked, 1);
  // A direction the search would clear is left to it, odd piece or not.
  TopologyBlock wedged_odd = from_smiles("c1cccc1");
  wedged_odd.bonds[0].direction = BondDirection::BeginWedge;
  asked = 0;
  EXPECT_EQ(marked_on_demand(wedged_odd, index_ranks(5), asked),
            marked(wedged_odd, index_ranks(5), KekuleSearchRoute::FullSearch));
  EXPECT_EQ(asked, 1);
}

// Over the aromatic drugs, in shuffled atom orders with shuffled ranks: the
// ranks on demand give the bonds of the ranks given, and the forced systems
// are common enough that many molecules never ask.
TEST(KekuleWalk, RanksOnDemandAgreeOverTheAromaticDrugSet) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::mt19937 random(20261221);
  std::size_t aromatic = 0;
  std::size_t never_asked = 0;
  for (std::size_t i = 0; i < lines.size(); i += 3 * smiles::testing::kDrugSetStride) {
    TopologyBlock topology;
    try {
      topology = from_smiles(lines[i], /*sanitize=*/true);
    } catch (const std::invalid_argument&) {
      continue;
    }
    if (std::none_of(topology.bonds.begin(), topology.bonds.end(),
                     [](const Bond& bond) { return bond.is_aromatic; })) {
      continue;
    }
    ++aromatic;
    const TopologyBlock moved = shuffled(topology, random);
    std::vector<std::uint64_t> ranks = index_ranks(moved.atoms.size());
    std::shuffle(ranks.begin(), ranks.end(), random);
    int asked = 0;
    ASSERT_EQ(marked_on_demand(moved, ranks, asked),
              marked(moved, ranks, KekuleSearchRoute::FullSearch))
        << "line " << i;
    ASSERT_LE(asked, 1) << "line " << i;
    if (asked == 0) ++never_asked;
  }
  if (aromatic == 0) GTEST_SKIP() << "no aromatic molecule read";
  EXPECT_GT(never_asked, aromatic / 20);
  EXPECT_LT(never_asked, aromatic / 2);
}

}  // namespace
}  // namespace tarvex::core
