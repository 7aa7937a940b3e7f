// The class-list refinement engine makes the decisions of the array engine:
// the same partition indices and the same final order, with and without tie
// breaking, the chirality pass and stereo groups, over the drug set (stereo
// centres, cis/trans bonds, charges, fused rings), small classes sorted
// again, symmetric ring systems, long symmetric chains and random graphs;
// on symmetric cages, regular graphs, acenes and graphene patches, where
// the ring-symmetry pass runs, also after renumbering their atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/canon/canon_atoms.hpp"
#include "core/canon/canon_class_lists.hpp"
#include "core/canon/canon_ranking.hpp"
#include "core/canon/canon_refine.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/canon_stereo_groups.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "model/adjacency.hpp"
#include "core/elements/valence.hpp"
#include "ring_molecules.hpp"
#include "smiles/smiles_reader.hpp"

namespace {

using tarvex::core::CanonAtom;
using tarvex::model::TopologyBlock;

struct EngineRun {
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> indices;
  friend bool operator==(const EngineRun&, const EngineRun&) = default;
};

struct EngineCase {
  bool break_ties;
  bool chirality;
  bool stereo_groups;
  // Isotopes, atom maps and the presence of chiral tags are compared too.
  bool every_key = false;
};

constexpr EngineCase kEngineCases[] = {
    {true, true, true}, {false, true, true}, {true, false, false}, {false, false, false}};

EngineRun run_engine(const TopologyBlock& topology, const EngineCase& c, bool class_lists,
                     bool groups_afresh = false) {
  auto valences = tarvex::core::assign_valences_lenient(topology);
  EXPECT_TRUE(valences.has_value());
  auto context = tarvex::core::build_canon_atoms(topology, *valences, nullptr, std::nullopt);
  EXPECT_TRUE(context.has_value());
  std::vector<std::uint32_t> storage(2 * topology.bonds.size());
  auto atoms = tarvex::core::build_canon_atom_invariants(*context, std::nullopt, c.chirality,
                                                         nullptr, nullptr, storage);
  EXPECT_TRUE(atoms.has_value());
  // The class-list engine reads each group from its member list, the array
  // engine finds it by scanning all atoms.
  std::vector<std::vector<std::uint32_t>> members(topology.stereo_groups.size() + 1);
  if (c.stereo_groups) {
    std::uint64_t number = 0;
    for (const auto& group : topology.stereo_groups) {
      ++number;
      for (const auto member : group.atoms) {
        (*atoms)[member.index()].stereo_group = number;
        (*atoms)[member.index()].stereo_group_kind = static_cast<std::uint8_t>(group.kind);
      }
    }
    for (std::uint32_t i = 0; i < atoms->size(); ++i) {
      members[(*atoms)[i].stereo_group].push_back(i);
    }
    for (CanonAtom& atom : *atoms) {
      if (class_lists && atom.stereo_group != 0) {
        atom.stereo_group_members = members[atom.stereo_group];
      }
    }
  }
  tarvex::core::CanonRankOptions options;
  options.include_chirality = c.chirality;
  options.include_stereo_groups = c.stereo_groups;
  options.chirality_pass = c.chirality;
  options.break_ties = c.break_ties;
  options.include_isotopes = c.every_key;
  options.include_atom_maps = c.every_key;
  options.include_chiral_presence = c.every_key;
  const auto flags = tarvex::core::canon_compare_flags(options);
  std::optional<tarvex::core::StereoGroupsOrderedAfresh> afresh;
  if (groups_afresh) afresh.emplace();
  EngineRun out;
  const auto ran =
      class_lists ? tarvex::core::run_canon_refinement(*context, *atoms, c.break_ties, c.chirality,
                                                       flags, out.order)
                  : tarvex::core::run_array_refinement(*context, *atoms, c.break_ties, c.chirality,
                                                       flags, out.order);
  EXPECT_TRUE(ran.has_value());
  for (const CanonAtom& atom : *atoms) {
    EXPECT_EQ(atom.index_cell, nullptr);
    out.indices.push_back(atom.index);
  }
  return out;
}

void expect_same_engines(const TopologyBlock& topology, const std::string& name,
                         std::span<const EngineCase> cases = kEngineCases) {
  if (topology.atoms.empty()) return;
  for (const EngineCase& c : cases) {
    EXPECT_EQ(run_engine(topology, c, true), run_engine(topology, c, false))
        << name << " break_ties=" << c.break_ties << " chirality=" << c.chirality;
  }
}

TopologyBlock engine_smiles(const std::string& text) {
  auto parsed = tarvex::smiles::parse_smiles(text, {}, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(parsed->topology) : TopologyBlock{};
}

void expect_same_engines_on(const std::vector<std::string>& molecules,
                            std::span<const EngineCase> cases) {
  for (const std::string& text : molecules) expect_same_engines(engine_smiles(text), text, cases);
}

std::string engine_repeat(const std::string& unit, int count, const std::string& tail) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text + tail;
}

// A chain of `units` stereocentres, each its own AND or OR group, with
// equal units at both ends.
std::string many_stereo_groups(int units) {
  std::string text = "C";
  std::string groups;
  for (int i = 0; i < units; ++i) {
    text += i % 3 == 0 ? "[C@@H](O)C" : "[C@H](O)C";
    groups += (i == 0 ? "" : ",") + std::string(i % 2 == 0 ? "&" : "o") + std::to_string(i + 1) +
              ":" + std::to_string(3 * i + 1);
  }
  return text + " |" + groups + "|";
}

TEST(CanonClassLists, MatchesTheArrayEngineOnTheDrugSet) {
  const auto graphs = tarvex::smiles::testing::drug_set_graphs(
      4 * tarvex::smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    expect_same_engines(graphs[i], "drug " + std::to_string(i));
  }
}

TEST(CanonClassLists, MatchesTheArrayEngineOnPolymersAndRings) {
  const std::vector<std::string> polymers = {
      std::string(700, 'C'),
      // Chains short enough that local splits walk their classes instead
      // of reading class bond counts.
      std::string(120, 'C'),
      engine_repeat("CC(C)", 30, "C"),
      engine_repeat("NCC(=O)", 120, "O"),
      engine_repeat("N[C@@H](C)C(=O)", 100, "O"),
      engine_repeat("CC(C)", 200, "C"),
      engine_repeat("C[C@H](O)", 200, "C"),
      engine_repeat("CC(C(C)C)", 80, "C"),
      engine_repeat("C/C=C/", 60, "C"),
      engine_repeat("c1ccc(s1)-", 40, "C"),
      "c1ccc2cc3cc4cc5ccccc5cc4cc3cc2c1",
      "C[C@H](O)C[C@@H](O)C[C@H](O)C |&1:1,4,o2:7|",
      many_stereo_groups(60),
  };
  for (const std::string& text : polymers) {
    expect_same_engines(engine_smiles(text), text.substr(0, 40));
  }
  for (const auto& molecule : core_test::ring_molecules()) {
    expect_same_engines(core_test::skeleton(molecule), molecule.name);
  }
  std::mt19937 random(11);
  for (int trial = 0; trial < 100; ++trial) {
    const std::uint64_t atoms = 4 + random() % 120;
    core_test::Edges edges;
    for (std::uint64_t a = 1; a < atoms; ++a) {
      const std::uint64_t parent = random() % 4 == 0 ? random() % a : a - 1;
      edges.emplace_back(parent, a);
    }
    expect_same_engines(core_test::skeleton(atoms, edges), "trial " + std::to_string(trial));
  }
}

// Small classes sorted again after a neighbouring split, with ties that
// stay, atoms that move ahead of tied ones, and classes just below, at and
// above the size sorted by insertion (sixteen atoms): branched chains,
// symmetric cages and rings of fifteen to seventeen atoms with
// substituents.
TEST(CanonClassLists, MatchesTheArrayEngineOnSmallClassesSortedAgain) {
  const std::vector<std::string> molecules = {
      "CC(C)(C)CC(C)(C)C",
      "CC(C)C(C(C)C)C(C)C",
      "OC(=O)CC(O)(CC(=O)O)C(=O)O",
      "C1C2CC3CC1CC(C2)C3",
      "CC(C)(C)c1cc(C(C)(C)C)cc(C(C)(C)C)c1",
      "C1CCCCCCCCCCCCCC1",
      "C1CCCCCCCCCCCCCCC1",
      "C1CCCCCCCCCCCCCCCC1",
      "CC1CCCCCCCC(C)CCCCCC1",
      "OC1CCCCCCCC(O)CCCCCCCC1",
      "NCCC(CCN)(CCN)CCC(CCN)(CCN)CCN",
      "c1ccc(cc1)C(c1ccccc1)(c1ccccc1)[C@@H](O)C(c1ccccc1)(c1ccccc1)c1ccccc1",
  };
  expect_same_engines_on(molecules, kEngineCases);
}

// Every atom key the class sort reads: isotopes, atom maps (dummy atoms'
// maps as well), charges of both signs, which order 0, +1, ... before -N ...
// -1, hydrogens, and tags that are set without a readable sense.
TEST(CanonClassLists, MatchesTheArrayEngineOnEveryAtomKey) {
  constexpr EngineCase kEveryKey[] = {
      {true, true, true, true}, {false, true, false, true}, {true, false, false, true}};
  const std::vector<std::string> molecules = {
      "[13CH3]C([12CH3])([2H])C[13CH3]",
      "[CH3:3]C([CH3:1])C[CH3:2]",
      "[*:2]CC(C[*:1])C[*]",
      "[O-]C(=O)CC([NH3+])CC(=O)[O-]",
      "C[N+](C)(C)CC[N-]CC[N+2]CC[N-2]",
      "C[C@H](O)C[C@@H](O)C[C@](O)(N)C",
      "F[C@@](Cl)(Br)C(F)(Cl)Br",
      "C1C[C@H](C)CC[C@@H]1C",
      "[15NH2]c1ccc(cc1)[14CH2][C@H]([NH3+])C(=O)[O-]",
  };
  expect_same_engines_on(molecules, kEveryKey);
}

// The ranks the canonical writers ask for: of the whole molecule, and of
// every atom as a fragment, with and without the groups' drawn senses read,
// as drawn and with every group a writer may turn over turned.
std::vector<std::vector<std::uint64_t>> writer_ranks(const TopologyBlock& drawn, bool groups_afresh) {
  tarvex::core::CanonRankOptions options;
  options.break_ties = true;
  options.include_chirality = true;
  options.include_isotopes = true;
  options.include_atom_maps = true;
  options.include_stereo_groups = true;
  options.chirality_pass = true;
  options.ring_stereo_gate = true;
  std::optional<tarvex::core::StereoGroupsOrderedAfresh> afresh;
  if (groups_afresh) afresh.emplace();
  std::vector<std::vector<std::uint64_t>> out;
  const auto rank = [&](const TopologyBlock& read) {
    auto valences = tarvex::core::assign_valences_lenient(read);
    ASSERT_TRUE(valences.has_value());
    // The stereo the writers perceive before they rank.
    auto rings = tarvex::core::find_rings_fast(tarvex::core::ring_graph_view(read));
    ASSERT_TRUE(rings.has_value());
    auto perceived = tarvex::core::assign_stereochemistry_legacy_topology(read, *valences, *rings, true, false);
    ASSERT_TRUE(perceived.has_value());
    const TopologyBlock& topology = *perceived;
    options.read_group_senses = false;
    auto whole = tarvex::core::rank_molecule_atoms(topology, options, *valences, nullptr);
    ASSERT_TRUE(whole.has_value());
    out.push_back(*whole);
    const std::vector<std::uint8_t> atoms(topology.atoms.size(), 1);
    const std::vector<std::uint8_t> bonds(topology.bonds.size(), 1);
    for (const bool senses : {false, true}) {
      options.read_group_senses = senses;
      auto fragment = tarvex::core::rank_fragment_atoms(topology, atoms, bonds, std::nullopt, std::nullopt,
                                                        options, *valences, nullptr);
      ASSERT_TRUE(fragment.has_value());
      out.push_back(*fragment);
    }
  };
  rank(drawn);
  TopologyBlock turned = drawn;
  for (const std::uint64_t g : tarvex::core::invertible_stereo_groups(drawn)) {
    EXPECT_TRUE(tarvex::core::invert_stereo_group_members(turned, drawn.stereo_groups[g]));
  }
  rank(turned);
  return out;
}

// Many AND and OR groups over many components: the groups' places are
// ordered again after every tie broken, the dense numbers of all later
// places shifting when a group's set moves ahead of them, and the class-list
// engine, which moves only the groups whose sets changed, gives the ranks of
// the same engine ordering every group afresh each time. (The array engine,
// which compares the groups' rank sets themselves, orders the classes of
// such molecules otherwise.) Copies of a diol with a group each, of ring
// molecules (where the ring-symmetry pass runs its trials) and of drugs, in
// groups of one or several centres over one or several copies.
TEST(CanonClassLists, MovesOnlyChangedStereoGroupsAsOrderingThemAfreshWould) {
  const auto copies = [](const std::string& unit, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += (k == 0 ? "" : ".") + unit;
    return text;
  };
  // `count` copies of `unit`, whose centres sit at `centres` in each, dealt
  // into groups of `per_group` centres.
  const auto grouped = [&](const std::string& unit, int atoms, std::vector<int> centres, int count,
                           std::size_t per_group) {
    std::vector<int> all;
    for (int k = 0; k < count; ++k) {
      for (const int c : centres) all.push_back(atoms * k + c);
    }
    std::string block;
    for (std::size_t g = 0; g * per_group < all.size(); ++g) {
      block += (g == 0 ? "" : ",") + std::string(g % 2 == 0 ? "&" : "o") + std::to_string(g + 1);
      for (std::size_t k = g * per_group; k < std::min(all.size(), (g + 1) * per_group); ++k) {
        block += (k == g * per_group ? ":" : ",") + std::to_string(all[k]);
      }
    }
    return copies(unit, count) + " |" + block + "|";
  };
  const std::string acid = "OC(=O)CC[C@H](CC1=CC=C(OCC2=CC=CC=C2)C=C1)NC(=O)CCCCCCC1=CC=CC=C1";
  const std::string flavanone = "OC1=CC=C(C=C1)[C@@H]1CC(=O)C2=CC=CC=C2O1";
  const std::vector<std::string> molecules = {
      grouped("C[C@H](O)C[C@@H](C)O", 7, {1, 4}, 60, 2),
      grouped("C[C@H](O)C[C@@H](C)O", 7, {1, 4}, 40, 1),
      grouped("C[C@H](O)C[C@@H](C)O", 7, {1, 4}, 30, 3),
      grouped("C[C@H]1CC[C@@H](C)CC1", 8, {1, 4}, 24, 2),
      grouped("C[C@@H]1C[C@H]2CC[C@@H]1C2", 9, {1, 4, 7}, 12, 3),
      grouped("O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O", 12, {1, 2, 4, 6, 8, 10}, 6, 4),
      acid + "." + acid + "." + acid + "." + flavanone + "." + flavanone + "." + acid + "." + flavanone +
          " |o2:5,115,o4:77,o6:133,41,187,o7:149|",
  };
  for (const std::string& text : molecules) {
    const TopologyBlock topology = engine_smiles(text);
    for (const EngineCase& c : kEngineCases) {
      EXPECT_EQ(run_engine(topology, c, true), run_engine(topology, c, true, true))
          << text.substr(0, 60) << " break_ties=" << c.break_ties << " chirality=" << c.chirality;
    }
    EXPECT_EQ(writer_ranks(topology, false), writer_ranks(topology, true)) << text.substr(0, 60);
  }
}

// The molecule's stereo perceived, then every double bond with another
// neighbour at each end made cis or trans to the first of them, as a writer
// carries a bond into a fragment whose reference atom it left out: such
// holders read the classes of the atoms beyond their bond, so no key of the
// molecule is local. Bonds with like substituents at an end too, whose
// orientation the refinement learns only when a tie between them breaks.
TopologyBlock with_cis_trans_bonds(const TopologyBlock& read) {
  using tarvex::model::AtomId;
  using tarvex::model::BondStereo;
  auto valences = tarvex::core::assign_valences_lenient(read);
  auto rings = tarvex::core::find_rings_fast(tarvex::core::ring_graph_view(read));
  EXPECT_TRUE(valences.has_value() && rings.has_value());
  auto perceived = tarvex::core::assign_stereochemistry_legacy_topology(read, *valences, *rings, true, false);
  EXPECT_TRUE(perceived.has_value());
  TopologyBlock topology = std::move(*perceived);
  const auto other_neighbor = [&](AtomId at, AtomId across) -> std::optional<AtomId> {
    for (const auto& entry : tarvex::model::adjacency_neighbors(topology.adjacency, at)) {
      if (entry.neighbor != across) return entry.neighbor;
    }
    return std::nullopt;
  };
  for (auto& bond : topology.bonds) {
    if (bond.order != tarvex::model::BondOrder::Double) continue;
    const auto first = other_neighbor(bond.begin, bond.end);
    const auto second = other_neighbor(bond.end, bond.begin);
    if (!first || !second) continue;
    bond.stereo_atoms = {*first, *second};
    bond.stereo = bond.stereo == BondStereo::Z || bond.begin.value % 2 == 0 ? BondStereo::Cis : BondStereo::Trans;
  }
  return topology;
}

// Cis/trans holders leave no key local, so every class the refinement
// touches is sorted whole, save classes of many atoms, few of them changed,
// none with such a holder, which split locally when no changed atom sorts
// below the unchanged ones: the parts and marks of the whole sort. The ranks
// are those of the same engine sorting every class whole (and so of the
// array engine, where no stereo groups make it rank otherwise), for the
// engine cases and the writers. Many copies, so that each tie broken splits
// one atom off classes of dozens: of small molecules, of drugs, mixed, and
// with AND and OR groups over the copies.
TEST(CanonClassLists, MatchesTheArrayEngineWithCisTransHoldersOverManyCopies) {
  const auto lines =
      tarvex::smiles::testing::read_lines(tarvex::smiles::testing::data_file("drugbank_7236.smi"));
  ASSERT_FALSE(lines.empty()) << "drugbank_7236.smi not found";
  std::vector<std::string> drugs;
  for (const std::string& line : lines) {
    const std::string text = line.substr(0, line.find_first_of(" \t"));
    if (text.size() < 70 && text.find_first_of("/\\") != std::string::npos) drugs.push_back(text);
  }
  ASSERT_GE(drugs.size(), 9U);
  // `count` units in turn; the centres listed with each unit (atom indices
  // within it) are dealt into AND and OR groups of `per_group`.
  struct Unit {
    std::string text;
    std::vector<int> centres;
  };
  const auto mixture = [](const std::vector<Unit>& units, int count, std::size_t per_group) {
    std::string text;
    std::vector<std::size_t> centres;
    std::size_t atoms = 0;
    for (int k = 0; k < count; ++k) {
      const Unit& unit = units[static_cast<std::size_t>(k) % units.size()];
      text += (k == 0 ? "" : ".") + unit.text;
      for (const int c : unit.centres) centres.push_back(atoms + static_cast<std::size_t>(c));
      atoms += engine_smiles(unit.text).atoms.size();
    }
    std::string block;
    for (std::size_t g = 0; per_group > 0 && g * per_group < centres.size(); ++g) {
      block += (g == 0 ? "" : ",") + std::string(g % 2 == 0 ? "&" : "o") + std::to_string(g + 1);
      for (std::size_t k = g * per_group; k < std::min(centres.size(), (g + 1) * per_group); ++k) {
        block += (k == g * per_group ? ":" : ",") + std::to_string(centres[k]);
      }
    }
    return block.empty() ? text : text + " |" + block + "|";
  };
  const Unit diol{"C[C@H](O)C[C@@H](C)O", {1, 4}};
  const Unit vicinal{"C[C@H](O)[C@@H](C)O", {1, 3}};
  const Unit allylic{"C/C=C/[C@H](F)Cl", {3}};
  const std::vector<std::string> molecules = {
      mixture({{"C/C=C/CC", {}}}, 40, 0),
      mixture({{"CC(C)=C(C)CC", {}}, {"CC(C)=CC(C)(C)C=C(C)C", {}}}, 40, 0),
      mixture({{"OC(=O)C(C)=C(C)C(=O)O", {}}, {"c1ccccc1C=C(C)C", {}}}, 30, 0),
      mixture({{"C/C=C/CC", {}}, {"CC(C)CO", {}}, {"OC/C=C\\C(C)C", {}}}, 45, 0),
      mixture({{"C/C(F)=C(\\Cl)CC(C)C", {}}, {"C1CC/C=C\\CC1", {}}, {"CCOC(=O)/C=C/C(=O)OCC", {}}}, 36, 0),
      mixture({{"C/C=C/c1ccc(/C=C/C)cc1", {}}, {"c1ccccc1", {}}}, 30, 0),
      // Ring atoms that only the chirality pass tells apart.
      mixture({{"OC[C@H]1CC[C@@H](CO)CC1", {}}, {"CC(C)=C(C)CC", {}}, {"OCC[C@H]1CC[C@H](CCO)CC1", {}}}, 30, 0),
      mixture({{"O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O", {}}, {"C/C=C/C", {}}}, 20, 0),
      mixture({{drugs[0], {}}, {drugs[1], {}}, {drugs[2], {}}}, 24, 0),
      mixture({{drugs[3], {}}, {drugs[4], {}}, {drugs[5], {}}, {drugs[6], {}}}, 16, 0),
      mixture({{drugs[7], {}}, {drugs[8], {}}, {"N[C@@H](C)C(=O)O", {}}}, 18, 0),
      mixture({diol, {"F/C=C/CC", {}}}, 30, 0),
      mixture({diol, {"F/C=C/CC", {}}}, 30, 3),
      mixture({diol, allylic}, 30, 3),
      mixture({vicinal, allylic, diol}, 36, 2),
      mixture({vicinal, allylic}, 30, 1),
  };
  for (const std::string& text : molecules) {
    const TopologyBlock topology = with_cis_trans_bonds(engine_smiles(text));
    const std::string name = text.substr(0, 60);
    for (const EngineCase& c : kEngineCases) {
      const EngineRun split = run_engine(topology, c, true);
      const EngineRun sorted = [&] {
        const tarvex::core::ClassesSortedWhole whole;
        return run_engine(topology, c, true);
      }();
      EXPECT_EQ(split, sorted) << name << " break_ties=" << c.break_ties << " chirality=" << c.chirality;
      if (topology.stereo_groups.empty()) {
        EXPECT_EQ(sorted, run_engine(topology, c, false))
            << name << " break_ties=" << c.break_ties << " chirality=" << c.chirality;
      }
    }
    const auto split = writer_ranks(topology, false);
    const tarvex::core::ClassesSortedWhole whole;
    EXPECT_EQ(split, writer_ranks(topology, false)) << name;
  }
}

// The chirality pass sorts only classes with a ring atom next to a tagged
// atom until its first split: ring atoms that only their chiral neighbours'
// configurations tell apart, chains whose classes split only after them,
// tagged atoms off the ring, and molecules where nothing splits at all.
TEST(CanonClassLists, MatchesTheArrayEngineInTheChiralityPass) {
  constexpr EngineCase kChirality[] = {{true, true, false}, {false, true, false}};
  const std::vector<std::string> molecules = {
      "OC[C@H]1CC[C@@H](CO)CC1",
      "OCC[C@H]1CC[C@H](CCO)CC1",
      "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",
      "C[C@H]1C[C@@H](C)C[C@H](C)C1.C[C@H]1C[C@H](C)C[C@H](C)C1",
      "CC[C@H](C)c1ccc(cc1)[C@@H](C)CC",
      "c1ccccc1Cc1ccccc1",
  };
  expect_same_engines_on(molecules, kChirality);
}

// Generalised Petersen graph: outer cycle u_i, spokes u_i-v_i, inner edges
// v_i-v_(i+k). Vertex-transitive for (n,1) prisms, the dodecahedron (10,2),
// Desargues (10,3) and Moebius-Kantor (8,3); two orbits in one class of a
// regular graph otherwise, which only the ring shell counts tell apart.
core_test::Edges petersen_edges(std::uint64_t n, std::uint64_t k) {
  core_test::Edges edges;
  for (std::uint64_t i = 0; i < n; ++i) {
    edges.emplace_back(i, (i + 1) % n);
    edges.emplace_back(i, n + i);
    if (i < (i + k) % n || 2 * k != n) edges.emplace_back(n + i, n + (i + k) % n);
  }
  return edges;
}

// A hexagon patch: `rows` rows of `columns` hexagons, carbon atoms.
core_test::Edges hexagon_patch_edges(std::uint64_t rows, std::uint64_t columns,
                                     std::uint64_t& atom_count) {
  const auto cell = [&](std::uint64_t r, std::uint64_t c) { return c * (rows + 1) + r; };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> raw;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::uint64_t c = 2 * j + r;
      raw.emplace_back(cell(r, c), cell(r, c + 1));
      raw.emplace_back(cell(r, c + 1), cell(r, c + 2));
      raw.emplace_back(cell(r + 1, c), cell(r + 1, c + 1));
      raw.emplace_back(cell(r + 1, c + 1), cell(r + 1, c + 2));
      raw.emplace_back(cell(r, c), cell(r + 1, c));
      raw.emplace_back(cell(r, c + 2), cell(r + 1, c + 2));
    }
  }
  for (auto& [a, b] : raw) {
    if (b < a) std::swap(a, b);
  }
  std::sort(raw.begin(), raw.end());
  raw.erase(std::unique(raw.begin(), raw.end()), raw.end());
  std::vector<std::uint64_t> used;
  for (const auto& [a, b] : raw) {
    used.push_back(a);
    used.push_back(b);
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  const auto label = [&](std::uint64_t x) {
    return static_cast<std::uint64_t>(std::lower_bound(used.begin(), used.end(), x) -
                                      used.begin());
  };
  core_test::Edges edges;
  for (const auto& [a, b] : raw) edges.emplace_back(label(a), label(b));
  atom_count = used.size();
  return edges;
}

// A random cubic multigraph-free graph on `atoms` atoms (pairing model,
// retried until simple and connected): one class, usually no symmetry.
core_test::Edges random_cubic_edges(std::uint64_t atoms, std::mt19937& random) {
  while (true) {
    std::vector<std::uint64_t> points;
    for (std::uint64_t a = 0; a < atoms; ++a) points.insert(points.end(), 3, a);
    std::shuffle(points.begin(), points.end(), random);
    core_test::Edges edges;
    bool simple = true;
    for (std::size_t k = 0; k < points.size(); k += 2) {
      auto a = points[k];
      auto b = points[k + 1];
      if (b < a) std::swap(a, b);
      if (a == b || std::find(edges.begin(), edges.end(), std::pair{a, b}) != edges.end()) {
        simple = false;
        break;
      }
      edges.emplace_back(a, b);
    }
    if (!simple) continue;
    std::vector<std::uint64_t> parent(atoms);
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](std::uint64_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    std::uint64_t parts = atoms;
    for (const auto& [a, b] : edges) {
      if (root(a) != root(b)) {
        parent[root(a)] = root(b);
        --parts;
      }
    }
    if (parts == 1) return edges;
  }
}

// The same graph with its atoms renumbered and its edges listed in a
// shuffled order.
core_test::Edges shuffled_edges(std::uint64_t atoms, core_test::Edges edges,
                                std::mt19937& random) {
  std::vector<std::uint64_t> relabel(atoms);
  std::iota(relabel.begin(), relabel.end(), 0);
  std::shuffle(relabel.begin(), relabel.end(), random);
  for (auto& [a, b] : edges) {
    a = relabel[a];
    b = relabel[b];
  }
  std::shuffle(edges.begin(), edges.end(), random);
  return edges;
}

TEST(CanonClassLists, RingShellRanksMatchTheArrayEngineOnSymmetricRingSystems) {
  struct Graph {
    std::string name;
    std::uint64_t atoms;
    core_test::Edges edges;
  };
  std::vector<Graph> graphs;
  for (const auto& [n, k] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {4, 1}, {6, 1}, {10, 2}, {10, 3}, {8, 3}, {7, 2}, {9, 2}, {12, 5}, {13, 5}}) {
    graphs.push_back({"petersen " + std::to_string(n) + "," + std::to_string(k), 2 * n,
                      petersen_edges(n, k)});
  }
  for (const auto& [rows, columns] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {1, 30}, {2, 5}, {3, 3}, {4, 6}, {10, 12}}) {
    Graph g{"hexagons " + std::to_string(rows) + "x" + std::to_string(columns), 0, {}};
    g.edges = hexagon_patch_edges(rows, columns, g.atoms);
    graphs.push_back(std::move(g));
  }
  std::mt19937 random(5);
  for (const std::uint64_t atoms : {12, 20, 40, 90}) {
    graphs.push_back({"cubic " + std::to_string(atoms), atoms, random_cubic_edges(atoms, random)});
  }
  for (const Graph& g : graphs) {
    expect_same_engines(core_test::skeleton(g.atoms, g.edges), g.name);
    for (int shuffle = 0; shuffle < 2; ++shuffle) {
      expect_same_engines(core_test::skeleton(g.atoms, shuffled_edges(g.atoms, g.edges, random)),
                          g.name + " shuffled");
    }
  }
  for (const char* text :
       {"c1ccc2cc3cc4cc5cc6cc7ccccc7cc6cc5cc4cc3cc2c1", "C12C3C4C1C5C2C3C45",
        "[C@@H]12C3C4C1C5C2C3C45", "c1cc2ccc3ccc4ccc5ccc6ccc1c7c2c3c4c5c67"}) {
    expect_same_engines(engine_smiles(text), std::string(text));
  }
}

}  // namespace
