#include "core/aromaticity/aromaticity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "aromaticity_molecules.hpp"
#include "core/elements/valence.hpp"
#include "core/elements/valence_row_check.hpp"

namespace tarvex::core {
namespace {

using core_test::aromatic_atoms;
using core_test::build;
using core_test::KekuleMolecule;
using core_test::rings_of;
namespace kekule = core_test::kekule;
using E = ElectronDonorType;
using Indices = std::vector<std::uint64_t>;

std::expected<AromaticityResult, errors::AromaticityError> assign(
    const model::TopologyBlock& topology, AromaticityModel model) {
  return assign_aromaticity_model(topology, rings_of(topology), model, nullptr, nullptr);
}

// Aromatic ring counts under the Orvane, Simple and Mdl models.
TEST(AromaticityModels, RingCounts) {
  struct Case {
    const char* name;
    KekuleMolecule molecule;
    std::uint64_t orvane, simple, mdl;
  };
  const Case cases[] = {
      {"benzene", kekule::benzene, 1, 1, 1},
      {"naphthalene", kekule::naphthalene, 2, 2, 2},
      {"azulene: only the ten-atom periphery passes", kekule::azulene, 2, 0, 2},
      {"pyrrole", kekule::pyrrole, 1, 1, 0},
      {"furan", kekule::furan, 1, 1, 0},
      {"thiophene", kekule::thiophene, 1, 1, 0},
      {"pyridine", kekule::pyridine, 1, 1, 1},
      {"pyridine N-oxide", kekule::pyridine_n_oxide, 1, 1, 1},
      {"imidazole", kekule::imidazole, 1, 1, 0},
      {"purine", kekule::purine, 2, 2, 1},
      {"indole", kekule::indole, 2, 2, 1},
      {"tropylium cation", kekule::tropylium, 1, 0, 0},
      {"cyclopentadienyl anion", kekule::cyclopentadienyl_anion, 1, 1, 0},
      {"cyclopropenyl cation", kekule::cyclopropenyl_cation, 1, 0, 0},
      {"porphine: both NH pyrroles and the 18-electron macrocycle", kekule::porphine, 3, 2, 0},
      {"tropone", kekule::tropone, 1, 0, 0},
      {"p-xylylene: exocyclic C=C does not steal", kekule::p_xylylene, 1, 1, 0},
      {"benzyne", kekule::benzyne, 1, 1, 0},
      {"cyclopentadiene", kekule::cyclopentadiene, 0, 0, 0},
      {"cyclobutadiene", kekule::cyclobutadiene, 0, 0, 0},
      {"cyclooctatetraene", kekule::cyclooctatetraene, 0, 0, 0},
      {"cyclohexadiene", kekule::cyclohexadiene, 0, 0, 0},
      {"oxonin: large-ring ether oxygen is no donor", kekule::oxonin, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::TopologyBlock topology = build(c.molecule);
    const std::pair<AromaticityModel, std::uint64_t> expected[] = {
        {AromaticityModel::Orvane, c.orvane},
        {AromaticityModel::Simple, c.simple},
        {AromaticityModel::Mdl, c.mdl}};
    for (const auto& [model, count] : expected) {
      const auto result = assign(topology, model);
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(result->aromatic_ring_count, count) << errors::name(model);
    }
  }
}

// Adjacency rows no longer vouched for as built are walked once before the
// candidate search trusts them: the judgements, and so every flag and order,
// are those of the same rows as built.
TEST(AromaticityModels, RowsNotVouchedForAsBuiltJudgeAlike) {
  const auto shown = [](const std::expected<AromaticityResult, errors::AromaticityError>& r) {
    if (!r) return "error " + r.error().message();
    std::string out = std::to_string(r->aromatic_ring_count) + ":";
    for (const model::Atom& atom : r->topology.atoms) out += atom.body.is_aromatic ? 'a' : '.';
    out += ":";
    for (const model::Bond& bond : r->topology.bonds) {
      out += std::to_string(static_cast<int>(bond.order)) + (bond.is_aromatic ? "a " : " ");
    }
    return out;
  };
  const KekuleMolecule molecules[] = {kekule::benzene, kekule::azulene,  kekule::pyrrole,
                                      kekule::purine,  kekule::porphine, kekule::tropone,
                                      kekule::oxonin,  kekule::benzyne};
  for (const KekuleMolecule& molecule : molecules) {
    const model::TopologyBlock built = build(molecule);
    ASSERT_TRUE(built.adjacency.built_as_plain_rows());
    model::TopologyBlock walked = built;
    (void)walked.adjacency.entries.data();
    ASSERT_FALSE(walked.adjacency.built_as_plain_rows());
    for (const AromaticityModel model :
         {AromaticityModel::Orvane, AromaticityModel::Simple, AromaticityModel::Mdl}) {
      const std::string expected = shown(assign(built, model));
      EXPECT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
      EXPECT_EQ(shown(assign(walked, model)), expected) << errors::name(model);
    }
  }
}

// A caller that vouches for rows plain for walks has its ring atoms judged
// without the checks; one that says they are not has every atom judged by
// the checked calls. Both mark the same atoms and bonds, also where a ring
// that failed meets atoms first and a later ring judges them: the oxygen of
// a five-ring whose two unsaturated carbons a chain of six more closes into
// a nine-atom ring through it gives its pair as in the first ring that met
// it, the small one.
TEST(AromaticityModels, VouchedPlainRowsJudgeAsCheckedCalls) {
  constexpr KekuleMolecule oxa_bridged{"C C C C C C C C C C O",
                                       "0-1 1-2 2=3 3-4 4=5 5-6 6=7 7-8 8=9 9-0 9-10 10-2"};
  const KekuleMolecule molecules[] = {kekule::benzene, kekule::azulene,  kekule::pyrrole,
                                      kekule::purine,  kekule::porphine, kekule::tropone,
                                      kekule::oxonin,  kekule::benzyne,  oxa_bridged};
  for (const KekuleMolecule& molecule : molecules) {
    const model::TopologyBlock input = build(molecule);
    const ValenceRows rows = *assign_valences_strict(input);
    ASSERT_TRUE(is_plain_for_walks(input, rows));
    const RingInfo rings = rings_of(input);
    std::vector<model::TopologyBlock> marked;
    for (const bool plain : {true, false}) {
      model::TopologyBlock topology = input;
      const auto count = perceive_aromaticity_in_place(topology, rings, 0, 0, /*fused=*/true,
                                                       nullptr, &rows, false, plain);
      ASSERT_TRUE(count) << count.error().message();
      marked.push_back(std::move(topology));
    }
    EXPECT_EQ(aromatic_atoms(marked[0]), aromatic_atoms(marked[1]));
    for (std::uint64_t b = 0; b < input.bonds.size(); ++b) {
      EXPECT_EQ(marked[0].bonds[b].order, marked[1].bonds[b].order) << "bond " << b;
      EXPECT_EQ(marked[0].bonds[b].is_aromatic, marked[1].bonds[b].is_aromatic) << "bond " << b;
    }
  }
}

// What exactly gets flagged: only aromatic flags and Single/Double to Aromatic.
TEST(AromaticityModels, FlagsAndOrders) {
  using model::BondOrder;
  struct Case {
    const char* name;
    KekuleMolecule molecule;
    Indices aromatic_atoms;
    Indices unchanged_bonds;  // keep their Kekule order and no flag
  };
  const Case cases[] = {
      {"benzene", kekule::benzene, {0, 1, 2, 3, 4, 5}, {}},
      {"azulene: the shared bond lies inside the pair",
       kekule::azulene,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {5}},
      {"porphine: imine pyrrole beta carbons stay outside",
       kekule::porphine,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
       {0, 1, 11, 12, 13, 25}},
      {"cyclohexadiene", kekule::cyclohexadiene, {}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::TopologyBlock input = build(c.molecule);
    const auto result = assign(input, AromaticityModel::Orvane);
    ASSERT_TRUE(result) << result.error().message();
    const model::TopologyBlock& out = result->topology;
    EXPECT_EQ(aromatic_atoms(out), c.aromatic_atoms);
    ASSERT_EQ(out.bonds.size(), input.bonds.size());
    for (std::uint64_t b = 0; b < out.bonds.size(); ++b) {
      SCOPED_TRACE("bond " + std::to_string(b));
      const bool unchanged = std::ranges::find(c.unchanged_bonds, b) != c.unchanged_bonds.end();
      EXPECT_EQ(out.bonds[b].id, input.bonds[b].id);
      if (unchanged) {
        EXPECT_EQ(out.bonds[b].order, input.bonds[b].order);
        EXPECT_FALSE(out.bonds[b].is_aromatic);
      }
    }
  }
  // A triple bond in an aromatic ring is flagged but keeps its order.
  const auto benzyne = assign(build(kekule::benzyne), AromaticityModel::Orvane);
  ASSERT_TRUE(benzyne);
  EXPECT_EQ(benzyne->topology.bonds[0].order, BondOrder::Triple);
  EXPECT_TRUE(benzyne->topology.bonds[0].is_aromatic);
  EXPECT_EQ(benzyne->topology.bonds[1].order, BondOrder::Aromatic);
}

// A ring closed by a bond that bears no valence (unspecified or zero order)
// is never aromatic: its aromatic form would round the half valence of that
// bond's atoms up and drop a hydrogen. The fused ring beside it still is.
TEST(AromaticityModels, RingThroughValenceFreeBondStaysKekule) {
  using model::BondOrder;
  for (const BondOrder order : {BondOrder::Unspecified, BondOrder::Zero}) {
    SCOPED_TRACE(order == BondOrder::Zero ? "zero order" : "unspecified order");
    model::TopologyBlock input = build(kekule::naphthalene);
    input.bonds[1].order = order;  // 1-2, in the ring 0 1 2 3 8 9 only
    for (const AromaticityModel model : {AromaticityModel::Orvane, AromaticityModel::Simple}) {
      SCOPED_TRACE(errors::name(model));
      const auto result = assign(input, model);
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(result->aromatic_ring_count, 1u);
      EXPECT_EQ(aromatic_atoms(result->topology), (Indices{3, 4, 5, 6, 7, 8}));
      const model::Bond& kept = result->topology.bonds[1];
      EXPECT_EQ(kept.order, order);
      EXPECT_FALSE(kept.is_aromatic);
      EXPECT_EQ(result->topology.bonds[0].order, BondOrder::Double);
      EXPECT_EQ(result->topology.bonds[10].order, BondOrder::Single);
    }
    // Bond rows walked from the atom rows are read ring by ring instead.
    RingInfo walked = rings_of(input);
    walked.bond_rings = *ring_bonds_from_atoms(input, walked.atom_rings);
    model::TopologyBlock in_place = input;
    const auto count = perceive_aromaticity_in_place(in_place, walked, 0, 0, /*fused=*/true,
                                                     nullptr, nullptr, /*bond_rows_walked=*/true);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(aromatic_atoms(in_place), (Indices{3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(in_place.bonds[1].is_aromatic);
  }
}

TEST(AromaticityModels, MoleculeWithoutRings) {
  const model::TopologyBlock ethene = core_test::molecule("C C O", "0=1 1-2");
  for (const auto model : {AromaticityModel::Orvane, AromaticityModel::Simple,
                           AromaticityModel::Mdl, AromaticityModel::Mmff94}) {
    const auto result = assign(ethene, model);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->aromatic_ring_count, model == AromaticityModel::Mmff94 ? 1u : 0u);
    EXPECT_EQ(result->topology.bonds[0].order, model::BondOrder::Double);
    EXPECT_TRUE(aromatic_atoms(result->topology).empty());
  }
}

TEST(AromaticityModels, Failures) {
  const model::TopologyBlock benzene = build(kekule::benzene);
  const RingInfo rings = rings_of(benzene);
  struct Case {
    const char* name;
    RingInfo rings;
    AromaticityModel model;
    std::string message;
  };
  RingInfo extra_row = rings;
  extra_row.atom_members.resize(extra_row.atom_members.size() + 1);
  RingInfo fewer_rows = rings;
  fewer_rows.atom_members.resize(fewer_rows.atom_members.size() - 1);
  fewer_rows.bond_members.resize(fewer_rows.bond_members.size() - 1);
  RingInfo bad_atom = rings;
  bad_atom.atom_rings.set(0, 2, 99);
  RingInfo ragged = rings;
  IndexRows ragged_bonds = ragged.bond_rings.to_nested();
  ragged_bonds[0].pop_back();
  ragged.bond_rings = RingRows(ragged_bonds);
  RingInfo bad_bond = rings;
  bad_bond.bond_rings.set(0, 4, 99);
  // A ring's length is compared before its atoms are.
  RingInfo ragged_bad_atom = ragged;
  ragged_bad_atom.atom_rings.set(0, 2, 99);
  const Case cases[] = {
      {"custom model, no rings yet", RingInfo{}, AromaticityModel::Custom,
       "ring information is not initialized"},
      {"custom model", rings, AromaticityModel::Custom,
       "unsupported aromaticity model Custom: custom aromaticity requires a human-approved "
       "cross-language callback contract"},
      {"more membership rows than atoms", extra_row, AromaticityModel::Orvane,
       "ring information dimensions (7 atoms, 6 bonds) do not match topology (6 atoms, 6 bonds)"},
      {"fewer membership rows are fine", fewer_rows, AromaticityModel::Orvane, ""},
      {"ring atom outside", bad_atom, AromaticityModel::Simple,
       "ring 0 references atom 99, outside 6 topology atoms"},
      {"ragged ring", ragged, AromaticityModel::Mdl,
       "ring 0 atom/bond length mismatch: 6 atoms and 5 bonds"},
      {"ring bond outside", bad_bond, AromaticityModel::Orvane,
       "ring 0 references bond 99, outside 6 topology bonds"},
      {"ragged ring with an atom outside", ragged_bad_atom, AromaticityModel::Orvane,
       "ring 0 atom/bond length mismatch: 6 atoms and 5 bonds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = assign_aromaticity_model(benzene, c.rings, c.model, nullptr, nullptr);
    if (c.message.empty()) {
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(result->aromatic_ring_count, 1u);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), c.message);
    }
  }
  const ValenceRows short_rows{.explicit_valence = {4, 4}, .implicit_hydrogens = {0, 0}};
  const auto short_result =
      assign_aromaticity_model(benzene, rings, AromaticityModel::Orvane, nullptr, &short_rows);
  ASSERT_FALSE(short_result);
  EXPECT_EQ(short_result.error().message(),
            "valence assignment field explicit_valence has 2 rows; expected 6");
  ValenceRows negative = *assign_valences_strict(benzene);
  negative.implicit_hydrogens[2] = -1;
  const auto negative_result =
      assign_aromaticity_model(benzene, rings, AromaticityModel::Simple, nullptr, &negative);
  ASSERT_FALSE(negative_result);
  EXPECT_EQ(negative_result.error().message(),
            "invalid valence row for atom 2: implicit_hydrogens=-1");
  EXPECT_EQ(errors::name(AromaticityModel::Mmff94), "Mmff94");
}

TEST(Huckel, ElectronCounts) {
  struct Case {
    std::vector<E> donors;
    std::uint64_t min_atoms;
    bool expected;
  };
  const E one = E::OneElectron;
  const Case cases[] = {
      {{one, one, one, one, one, one}, 0, true},
      {{one, one, one, one, one, one}, 7, false},
      {{E::Vacant, one, one}, 0, true},
      {{one, one, one, one}, 0, false},
      {{one, one, one, one, one, one, one, one}, 0, false},
      {{one, one, one, one, one, one, one, one, one, one}, 0, true},
      {{E::TwoElectron, one, one, one, one}, 0, true},
      {{E::AnyElectron, one, one, one, one}, 0, true},
      {{E::AnyElectron, E::AnyElectron, one, one, one, one}, 0, false},
      {{E::OneOrTwoElectron, one, one, one}, 0, false},
      {{E::OneOrTwoElectron, one, one, one, one}, 0, true},
      {{E::NoElectron, one, one, one, one, one, one}, 0, true},
      {{}, 0, false},
  };
  for (const Case& c : cases) {
    Indices atoms(c.donors.size());
    for (std::uint64_t i = 0; i < atoms.size(); ++i) atoms[i] = i;
    const auto got = satisfies_huckel(atoms, c.donors, c.min_atoms);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected) << "case " << (&c - cases);
  }
  const auto outside = satisfies_huckel(Indices{0, 5}, std::vector<E>{E::OneElectron}, 0);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "atom 5 is outside 1 topology atoms");
}

// A lone ring counts each atom its row names once or twice one time, and an
// atom named more often not at all, as a fused set counts its atoms.
TEST(Huckel, LoneRingCountsEachAtomOnce) {
  const model::TopologyBlock benzene = build(kekule::benzene);
  const RingRows bond_rings = {{0, 1, 2, 3, 4, 5}};
  const std::vector<E> donor(6, E::OneElectron);
  struct Case {
    const char* name;
    RingRows atom_rings;
    std::uint64_t aromatic;
    std::string message;
  };
  const Case cases[] = {
      {"each atom once", {{0, 1, 2, 3, 4, 5}}, 1, ""},
      {"an atom twice", {{0, 1, 2, 3, 4, 5, 0}}, 1, ""},
      {"an atom three times", {{0, 1, 2, 3, 4, 5, 0, 0}}, 0, ""},
      {"an atom outside", {{0, 1, 2, 3, 4, 9}}, 0, "atom 9 is outside 6 topology atoms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::TopologyBlock topology = benzene;
    const auto found =
        apply_huckel_to_fused(topology, c.atom_rings, bond_rings, Indices{0}, donor, {}, 0);
    if (!c.message.empty()) {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().message(), c.message);
      continue;
    }
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(*found, c.aromatic);
  }
}

// Only the bonds that one ring of the subset holds once turn aromatic,
// however the rows repeat a bond.
TEST(Huckel, MarkedBondsLieInOneRingOfTheSubset) {
  struct Case {
    const char* name;
    IndexRows bond_rings;
    Indices subset;
    std::set<std::uint64_t> marked;
  };
  const Case cases[] = {
      {"lone ring", {{0, 1, 2, 3, 4, 5}}, {0}, {0, 1, 2, 3, 4, 5}},
      {"lone ring repeating a bond", {{0, 1, 2, 3, 4, 5, 0}}, {0}, {1, 2, 3, 4, 5}},
      {"lone ring holding a bond three times", {{3, 1, 3, 3}}, {0}, {1}},
      {"two rings sharing a bond", {{0, 1, 2}, {2, 3, 4}}, {0, 1}, {0, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::TopologyBlock topology = build(kekule::benzene);
    std::set<std::uint64_t> marked;
    ASSERT_TRUE(mark_aromatic_subset(topology, RingRows(c.bond_rings), c.subset, marked));
    EXPECT_EQ(marked, c.marked);
    std::vector<bool> atoms(topology.atoms.size(), false);
    for (const model::Bond& bond : topology.bonds) {
      const bool expected = c.marked.contains(bond.id.value);
      EXPECT_EQ(bond.is_aromatic, expected) << "bond " << bond.id.value;
      EXPECT_EQ(bond.order == model::BondOrder::Aromatic, expected) << "bond " << bond.id.value;
      if (expected) atoms[bond.begin.value] = atoms[bond.end.value] = true;
    }
    for (const model::Atom& atom : topology.atoms) {
      EXPECT_EQ(atom.body.is_aromatic, atoms[atom.id.value]) << "atom " << atom.id.value;
    }
  }
  model::TopologyBlock topology = build(kekule::benzene);
  std::set<std::uint64_t> marked;
  const auto outside = mark_aromatic_subset(topology, RingRows({{0, 1, 9}}), Indices{0}, marked);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "bond 9 is outside 6 topology bonds");
  EXPECT_TRUE(marked.empty());
}

TEST(FusedRings, NeighbourMapAndCollection) {
  IndexRows bond_rings = {
      {0, 1, 2, 3, 4, 5},   // ring 0
      {5, 6, 7, 8, 9, 10},  // ring 1: shares bond 5 with ring 0
      {9, 10, 11, 12, 13},  // ring 2: shares two bonds with ring 1 (bridged)
      {},                   // ring 3
  };
  Indices big;  // ring 4: 25 bonds, one of them shared with ring 0
  for (std::uint64_t b = 100; b < 124; ++b) big.push_back(b);
  big.push_back(0);
  bond_rings.push_back(big);
  const IndexRows map = build_ring_neighbor_map(RingRows(bond_rings));
  EXPECT_EQ(map, (IndexRows{{1}, {0}, {}, {}, {}}));

  const IndexRows chain = {{1}, {0, 2}, {1}, {}};
  std::vector<bool> visited(4, false);
  EXPECT_EQ(collect_fused_rings(1, chain, visited), (Indices{1, 0, 2}));
  EXPECT_EQ(visited, (std::vector<bool>{true, true, true, false}));
  const auto outside = collect_fused_rings(7, chain, visited);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(),
            "unsupported aromaticity state at fused ring index: ring neighbor map index is out "
            "of range");

  Indices positions = {0, 1};
  std::vector<Indices> seen{positions};
  while (next_ring_combination(positions, 4)) seen.push_back(positions);
  EXPECT_EQ(seen, (std::vector<Indices>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
}

// The table against its definition, pair by pair, over made-up ring sets of
// every size either side of the point where the table is built another way:
// rings sharing no, one or several bonds, empty rings, rings too large to be
// fused, and a bond listed twice in one ring.
TEST(FusedRings, NeighbourMapFollowsItsDefinition) {
  std::uint64_t state = 12345;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  for (std::uint64_t trial = 0; trial < 400; ++trial) {
    const std::uint64_t ring_count = trial % 14;
    IndexRows bond_rings(ring_count);
    for (Indices& ring : bond_rings) {
      const std::uint64_t kind = next(10);
      const std::uint64_t size = kind == 0 ? 0 : kind == 1 ? 25 + next(3) : 3 + next(6);
      for (std::uint64_t i = 0; i < size; ++i) ring.push_back(next(3 * ring_count + 4));
    }
    IndexRows expected(ring_count);
    for (std::uint64_t a = 0; a < ring_count; ++a) {
      for (std::uint64_t b = a + 1; b < ring_count; ++b) {
        const Indices& ra = bond_rings[a];
        const Indices& rb = bond_rings[b];
        if (ra.size() > 24 || rb.size() > 24) continue;
        const auto shared = std::ranges::count_if(
            ra, [&](std::uint64_t bond) { return std::ranges::find(rb, bond) != rb.end(); });
        if (shared != 1) continue;
        expected[a].push_back(b);
        expected[b].push_back(a);
      }
    }
    ASSERT_EQ(build_ring_neighbor_map(RingRows(bond_rings)), expected) << "trial " << trial;
  }
}

// Rings A and C are joined only through B. A with C would pass the Hueckel
// test (ten electrons) but they are not connected, so nothing passes; without
// a neighbour map every combination is tried and A with C passes.
TEST(FusedRings, OnlyConnectedSetsAreTested) {
  model::TopologyBlock topology = core_test::molecule(
      "C C C C C C C C C C C C", "0-1 1-2 2-3 3-4 4-0 4-10 10-5 5-6 6-11 11-3 6-7 7-8 8-9 9-5");
  const RingRows atom_rings = {{0, 1, 2, 3, 4}, {3, 4, 10, 5, 6, 11}, {5, 6, 7, 8, 9}};
  const auto bond_rings = ring_bonds_from_atoms(topology, atom_rings);
  ASSERT_TRUE(bond_rings);
  const IndexRows map = build_ring_neighbor_map(*bond_rings);
  ASSERT_EQ(map, (IndexRows{{1}, {0, 2}, {1}}));
  std::vector<E> donor(12, E::OneElectron);
  donor[11] = E::Vacant;
  const Indices system = {0, 1, 2};
  model::TopologyBlock copy = topology;
  EXPECT_EQ(apply_huckel_to_fused(copy, atom_rings, *bond_rings, system, donor, map, 0), 0u);
  EXPECT_TRUE(aromatic_atoms(copy).empty());
  EXPECT_EQ(apply_huckel_to_fused(topology, atom_rings, *bond_rings, system, donor, {}, 0), 2u);
  EXPECT_EQ(aromatic_atoms(topology), (Indices{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A long ladder of fused four-rings none of which can pass: every connected
// set of up to six rings is tried (up to pairs beyond 300 rings), and the
// search still ends.
TEST(FusedRings, LargeSystemsStayBounded) {
  for (const std::uint64_t rings : {200u, 320u}) {
    std::string atoms;
    std::string bonds;
    const std::uint64_t atom_count = 2 * (rings + 1);
    for (std::uint64_t a = 0; a < atom_count; ++a) atoms += "C ";
    RingRows atom_rings;
    for (std::uint64_t i = 0; i <= rings; ++i) {
      bonds += std::to_string(2 * i) + "-" + std::to_string(2 * i + 1) + " ";
      if (i == rings) break;
      bonds += std::to_string(2 * i) + "-" + std::to_string(2 * i + 2) + " ";
      bonds += std::to_string(2 * i + 1) + "-" + std::to_string(2 * i + 3) + " ";
      atom_rings.push_back({2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2});
    }
    model::TopologyBlock topology = core_test::molecule(atoms, bonds);
    const auto bond_rings = ring_bonds_from_atoms(topology, atom_rings);
    ASSERT_TRUE(bond_rings);
    const IndexRows map = build_ring_neighbor_map(*bond_rings);
    std::vector<bool> visited(rings, false);
    const auto system = collect_fused_rings(0, map, visited);
    ASSERT_TRUE(system);
    ASSERT_EQ(system->size(), rings);
    const std::vector<E> donor(atom_count, E::Vacant);
    EXPECT_EQ(apply_huckel_to_fused(topology, atom_rings, *bond_rings, *system, donor, map, 0), 0u);
  }
}

}  // namespace
}  // namespace tarvex::core
