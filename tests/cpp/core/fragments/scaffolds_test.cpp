// Murcko scaffolds: hand-checked scaffolds of drugs (a benzodiazepine, a
// steroid, a macrolide, a kinase inhibitor, a tricyclic), the documented
// corner cases of the three operations, and the atom removal and
// finalisation they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "core/fragments/scaffolds.hpp"
#include "core/rings/ring_finding.hpp"
#include "ops/scaffold_op.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/write.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using OpFn = std::expected<ops::Molecule, ops::OperationError> (*)(const ops::Molecule&);

// A failed parse is recorded as a non-fatal failure and an empty molecule is returned, so the
// calling test runs on. The streamed message is evaluated only when the check fails, which is why
// error() can be called there.
ops::Molecule read(std::string_view text) {
  auto molecule = ops::molecule_from_smiles(text, {});
  EXPECT_TRUE(molecule) << text << ": " << molecule.error().message();
  return molecule ? std::move(*molecule) : ops::Molecule();
}

// Molecules are compared by writing both with the same parameters and comparing the texts, so the
// spelling of the input SMILES doesn't matter. A writing error becomes its message in angle
// brackets and shows up in the failed comparison. Passing false for isomeric leaves
// stereochemistry out.
std::string canonical(const ops::Molecule& molecule, bool isomeric = true) {
  smiles::SmilesWriteParams params;
  params.isomeric_smiles = isomeric;
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr, params);
  return written ? written->text : "<" + written.error().message() + ">";
}

ops::Molecule run(OpFn op, const ops::Molecule& molecule) {
  auto result = op(molecule);
  EXPECT_TRUE(result) << result.error().message();
  return result ? std::move(*result) : ops::Molecule();
}

struct Case {
  const char* name;
  const char* molecule;
  const char* scaffold;  // as any SMILES of it; "" for none
};

TEST(ScaffoldsTest, MurckoScaffoldsOfDrugs) {
  // Side atoms go, double-bonded ones too. Diazepam loses its methyl, its chlorine and its
  // carbonyl oxygen, so the C(=O) of the ring becomes a plain C, while the C=N stays because both
  // ends lie in the ring. The amide carbonyl of imatinib lies on a linker and loses its oxygen in
  // the same way.
  const std::vector<Case> cases{
      {"diazepam", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21", "C1CN=C(c2ccccc2)c2ccccc2N1"},
      {"ibuprofen", "CC(C)Cc1ccc(cc1)C(C)C(=O)O", "c1ccccc1"},
      {"carbamazepine", "NC(=O)N1c2ccccc2C=Cc2ccccc21", "C1=Cc2ccccc2Nc2ccccc21"},
      {"imatinib", "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1",
       "C(Nc1cccc(Nc2nccc(-c3cccnc3)n2)c1)c1ccc(CN2CCNCC2)cc1"},
      {"erythromycin",
       "CC[C@@H]1[C@@]([C@@H]([C@H](C(=O)[C@@H](C[C@@]([C@@H]([C@H]([C@@H]([C@H](C(=O)O1)C)"
       "O[C@H]2C[C@@]([C@H]([C@@H](O2)C)O)(C)OC)C)O[C@H]3[C@@H]([C@H](C[C@H](O3)C)N(C)C)O)(C)O)"
       "C)C)O)(C)O",
       "O1CCC(OC2CCCCO2)CC(OC2CCCCO2)CCCCCCCC1"},
      {"linked rings", "c1ccccc1CCCc1ccc(O)cc1", "c1ccc(CCCc2ccccc2)cc1"},
      {"hexane", "CCCCCC", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ops::Molecule scaffold = run(&ops::murcko_scaffold_op, read(c.molecule));
    const std::string expected = *c.scaffold == 0 ? "" : canonical(read(c.scaffold), false);
    // Stereo is left out on both sides: erythromycin is read with its centres, but the table gives
    // only the bare skeleton.
    EXPECT_EQ(canonical(scaffold, false), expected);
  }
}

TEST(ScaffoldsTest, SteroidKeepsItsRingStereocentres) {
  // Testosterone: the 17-hydroxy carbon becomes CH2 and loses its centre;
  // C10 and C13 lose their methyls but stay centres (CH with three ring
  // neighbours), so five of the six centres remain.
  const ops::Molecule scaffold = run(
      &ops::murcko_scaffold_op, read("C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@@]43C)[C@@H]1CC[C@@H]2O"));
  EXPECT_EQ(canonical(scaffold, false), canonical(read("C1=C2CCC3C4CCCC4CCC3C2CCC1"), false));
  // The comparison above ignores stereo, so the centres are counted from the atom tags. The count
  // tells how many survive, not which handedness each has.
  std::size_t centres = 0;
  for (const model::Atom& atom : scaffold.topology().atoms) {
    centres += atom.body.chiral_tag != model::ChiralTag::Unspecified ? 1 : 0;
  }
  EXPECT_EQ(centres, 5u);
}

TEST(ScaffoldsTest, PrunedBondsBecomeHydrogens) {
  const ops::Molecule toluene = run(&ops::murcko_scaffold_op, read("Cc1ccccc1"));
  ASSERT_EQ(toluene.topology().atoms.size(), 6u);
  for (const model::Atom& atom : toluene.topology().atoms) {
    // The ring carbon that held the methyl has no hydrogen of its own and gains one for the cut
    // bond; the other five had one already. All six therefore end at 1, stored as an explicit
    // count.
    EXPECT_EQ(atom.body.explicit_hydrogens, 1);
    EXPECT_TRUE(atom.body.no_implicit);
  }
  EXPECT_EQ(canonical(toluene), "c1ccccc1");
  const ops::Molecule ketone = run(&ops::murcko_scaffold_op, read("O=C1CCCCC1"));
  // The cut C=O bond counts by its order: the former carbonyl carbon gets two hydrogens, which
  // with its two ring bonds makes four, the same as each CH2 of the ring.
  for (const model::Atom& atom : ketone.topology().atoms) EXPECT_EQ(atom.body.explicit_hydrogens, 2);
  // Already a scaffold: same atoms and bonds, hydrogens now explicit counts.
  const ops::Molecule cyclohexane = run(&ops::murcko_scaffold_op, read("C1CCCCC1"));
  EXPECT_EQ(cyclohexane.topology().bonds.size(), 6u);
  EXPECT_TRUE(std::ranges::all_of(cyclohexane.topology().atoms,
                                  [](const model::Atom& a) { return a.body.no_implicit; }));
  // The finished scaffold is stereo-perceived.
  const model::PropertyValue* done = toluene.properties().prop("_StereochemDone");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(*done, model::PropertyValue::int32(1));
  EXPECT_TRUE(toluene.properties().is_prop_computed("_StereochemDone").value());
  EXPECT_TRUE(toluene.derived().ring_info);
  EXPECT_TRUE(toluene.derived().valence_cache);
}

TEST(ScaffoldsTest, EmptyResults) {
  // An empty result is a success, not an error: run records a failure if an operation refuses a
  // molecule without atoms or rings.
  for (OpFn op : {&ops::murcko_scaffold_op, &ops::net_scaffold_op, &ops::murcko_decompose_op}) {
    EXPECT_EQ(run(op, ops::Molecule()).topology().atoms.size(), 0u);
    EXPECT_EQ(run(op, read("CCCCCC")).topology().atoms.size(), 0u);
  }
}

TEST(ScaffoldsTest, NetScaffolds) {
  // The net scaffold keeps the first atom of a cut side chain as a dummy atom, written *, and
  // drops the rest, so toluene and ethylbenzene give the same result. The bond order to the dummy
  // is kept: in diazepam the carbonyl oxygen becomes =*, while the methyl and the chlorine become
  // singly bonded *.
  const std::vector<Case> cases{
      {"toluene", "Cc1ccccc1", "*c1ccccc1"},
      {"ethylbenzene", "CCc1ccccc1", "*c1ccccc1"},
      {"4-methoxybiphenyl", "COc1ccc(-c2ccccc2)cc1", "*c1ccc(-c2ccccc2)cc1"},
      {"diphenylmethane", "c1ccccc1Cc1ccccc1", "c1ccc(Cc2ccccc2)cc1"},
      {"branched linker", "c1ccccc1CC(C)Cc1ccccc1", "*C(Cc1ccccc1)Cc1ccccc1"},
      {"diazepam", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21", "*c1ccc2c(c1)C(c1ccccc1)=NCC(=*)N2*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ops::Molecule scaffold = run(&ops::net_scaffold_op, read(c.molecule));
    EXPECT_EQ(canonical(scaffold), canonical(read(c.scaffold)));
  }
  // The dummy atom of methoxybiphenyl is the former oxygen, bonded to the ring.
  const ops::Molecule net = run(&ops::net_scaffold_op, read("COc1ccc(-c2ccccc2)cc1"));
  const auto& atoms = net.topology().atoms;
  EXPECT_EQ(std::ranges::count_if(atoms, [](const model::Atom& a) { return a.atomic_number == 0; }),
            1);
  EXPECT_EQ(atoms.size(), 13u);
}

TEST(ScaffoldsTest, MurckoDecomposition) {
  // Unlike murcko_scaffold_op, the decomposition keeps an oxygen double-bonded to a ring, as in
  // cyclohexanone and diazepam, yet drops the singly bonded one of phenol. The nitrogen of
  // N-methylpyridinium keeps its charge and takes a hydrogen in place of the methyl, giving [nH+].
  const std::vector<Case> cases{
      {"cyclohexanone keeps its oxygen", "O=C1CCCCC1", "O=C1CCCCC1"},
      {"phenol", "Oc1ccccc1", "c1ccccc1"},
      {"N-methylpyridinium", "C[n+]1ccccc1", "c1cc[nH+]cc1"},
      {"side chain on a linker", "c1ccccc1CC(C)Cc1ccccc1", "c1ccc(CCCc2ccccc2)cc1"},
      {"rings in two components", "c1ccccc1.C1CCCCC1", "c1ccccc1.C1CCCCC1"},
      {"stereo centres lose their tags", "C[C@@H]1CCCC[C@H]1O", "C1CCCCC1"},
      {"diazepam", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21", "O=C1CN=C(c2ccccc2)c2ccccc2N1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ops::Molecule framework = run(&ops::murcko_decompose_op, read(c.molecule));
    EXPECT_EQ(canonical(framework), canonical(read(c.scaffold)));
  }
  const ops::Molecule pyridinium = run(&ops::murcko_decompose_op, read("C[n+]1ccccc1"));
  for (const model::Atom& atom : pyridinium.topology().atoms) {
    if (atom.atomic_number == 7) EXPECT_EQ(atom.body.explicit_hydrogens, 1);
  }
  const ops::Molecule tagged = run(&ops::murcko_decompose_op, read("C[C@@H]1CCCC[C@H]1O"));
  for (const model::Atom& atom : tagged.topology().atoms) {
    EXPECT_EQ(atom.body.chiral_tag, model::ChiralTag::Unspecified);
  }
  // The decomposition keeps no derived facts and no computed properties.
  EXPECT_EQ(tagged.derived().validity, 0u);
  EXPECT_EQ(tagged.properties().prop("_StereochemDone"), nullptr);
}

TEST(ScaffoldsTest, DecompositionNeedsRingInformation) {
  // The bonds close a three-membered ring, but the molecule is built from parts and holds no ring
  // record. The operation reports this instead of searching for rings itself.
  const ops::Molecule bare = ops::molecule_from_parts(core_test::molecule("C C C", "0-1 1-2 2-0"),
                                                      {}, {});
  auto failed = ops::murcko_decompose_op(bare);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().variant_name(), "Scaffold");
  EXPECT_EQ(failed.error().message(), "MurckoDecompose requires initialized ring information");
}

TEST(ScaffoldsTest, MissingImplicitCountsFail) {
  core_test::Rows rows = core_test::rows("C C C", "0-1 1-2 2-0");
  for (auto& atom : rows.atoms) atom.body.source_valence_facts = {2, 2};
  // The second number of each pair is the implicit hydrogen count, and -1 marks it as not
  // calculated. Only atom 1 has the gap, so the index named in the message can be checked.
  rows.atoms[1].body.source_valence_facts = {2, -1};
  const ops::Molecule molecule = ops::molecule_from_parts(core_test::topology(rows), {}, {});
  for (OpFn op : {&ops::murcko_scaffold_op, &ops::net_scaffold_op}) {
    auto failed = op(molecule);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "atom 1 has no calculated implicit hydrogen count");
  }
}

// The source molecule and its conformers follow the kept atoms.
TEST(ScaffoldsTest, ConformersAndSourceFollowTheKeptAtoms) {
  ops::Molecule toluene = read("Cc1ccccc1");
  model::CoordinateBlock block;
  block.conformers_2d.push_back(model::Conformer2D{0, {}, {}});
  // Each x coordinate equals the index of its atom, so a row tells which source atom it came from.
  // The methyl is atom 0, hence the first kept row must read 1.0.
  for (int i = 0; i < 7; ++i) block.conformers_2d[0].coordinates.push_back({double(i), 0.0});
  const ops::Molecule with_rows(std::make_shared<const ops::MoleculeBlocks>(ops::MoleculeBlocks{
      toluene.blocks()->topology, std::make_shared<const model::CoordinateBlock>(block),
      toluene.blocks()->properties, toluene.blocks()->derived}));
  const ops::Molecule scaffold = run(&ops::murcko_scaffold_op, with_rows);
  ASSERT_EQ(scaffold.coordinates().conformers_2d.size(), 1u);
  EXPECT_EQ(scaffold.coordinates().conformers_2d[0].coordinates.front()[0], 1.0);
  EXPECT_EQ(scaffold.coordinates().conformers_2d[0].coordinates.size(), 6u);
  EXPECT_EQ(with_rows.topology().atoms.size(), 7u);
}

// A scaffold that lost atoms holds the rings of its own fast search; one that
// lost none keeps the record its source held.
TEST(ScaffoldsTest, PrunedScaffoldsFindTheirOwnRings) {
  struct RingCase {
    const char* name;
    OpFn op;
    const char* molecule;
    bool atoms_removed;
  };
  const std::vector<RingCase> cases{
      {"toluene pruned", &ops::murcko_scaffold_op, "Cc1ccccc1", true},
      {"decalin pruned of an ethyl", &ops::murcko_scaffold_op, "CCC1CCC2CCCCC2C1", true},
      {"cyclohexane already a scaffold", &ops::murcko_scaffold_op, "C1CCCCC1", false},
      {"ethylbenzene, net", &ops::net_scaffold_op, "CCc1ccccc1", true},
      {"toluene, net (the methyl turns dummy)", &ops::net_scaffold_op, "Cc1ccccc1", false},
      {"diphenylmethane, net", &ops::net_scaffold_op, "c1ccccc1Cc1ccccc1", false},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ops::Molecule source = read(c.molecule);
    const ops::Molecule scaffold = run(c.op, source);
    // Settles first whether the case really loses atoms, since the branch below picks its checks
    // by this flag. Net ethylbenzene goes from eight atoms to seven, net toluene stays at seven.
    ASSERT_EQ(scaffold.topology().atoms.size() < source.topology().atoms.size(), c.atoms_removed);
    const auto& held = scaffold.derived().ring_info;
    ASSERT_TRUE(held);
    if (!c.atoms_removed) {
      EXPECT_EQ(held, source.derived().ring_info);
      continue;
    }
    EXPECT_EQ(held->find_type, RingFindType::Fast);
    // The same search is run afresh on the pruned topology and the four tables are compared. They
    // hold atom and bond indices, so a record carried over from the source would not fit: the ring
    // of toluene is atoms 1 to 6 before pruning and 0 to 5 after.
    auto own = find_rings_fast(ring_graph_view(scaffold.topology()));
    ASSERT_TRUE(own);
    EXPECT_EQ(held->atom_rings, own->atom_rings);
    EXPECT_EQ(held->bond_rings, own->bond_rings);
    EXPECT_EQ(held->atom_members, own->atom_members);
    EXPECT_EQ(held->bond_members, own->bond_members);
  }
}

// The atoms `net_scaffold` keeps, against its definition walked literally (a
// fresh visited mask per neighbour), on random graphs with random ring
// memberships: chains that form trees or hold cycles, ring atoms that lie on
// cycles or nowhere near one, lone atoms and disconnected parts.
TEST(ScaffoldsTest, KeptAtomsFollowTheBranchWalks) {
  // The seed is fixed and the raw engine output is reduced with %, not through a library
  // distribution, so the same graphs come up with any standard library and the final linker count
  // is reproducible.
  std::mt19937_64 rng(20261220);
  std::size_t linkers = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::size_t n = 1 + rng() % 16;
    const unsigned edge_percent = std::array<unsigned, 4>{8, 15, 25, 40}[rng() % 4];
    std::string atoms;
    std::string bonds;
    for (std::size_t a = 0; a < n; ++a) atoms += a == 0 ? "C" : " C";
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = a + 1; b < n; ++b) {
        if (rng() % 100 >= edge_percent) continue;
        bonds += (bonds.empty() ? "" : " ") + std::to_string(a) + "-" + std::to_string(b);
      }
    }
    const model::TopologyBlock topology = core_test::molecule(atoms, bonds);
    RingInfo rings;
    init_ring_info(rings, RingFindType::Fast, n, topology.bonds.size());
    const unsigned ring_percent = std::array<unsigned, 3>{0, 20, 50}[rng() % 3];
    IndexRows members(n);
    for (std::size_t a = 0; a < n; ++a) {
      // Membership is drawn at random, independent of the cycles in the graph. The loop below asks
      // only whether a row is empty, so the entry 0 marks a ring atom although no ring 0 was
      // added.
      if (rng() % 100 < ring_percent) members[a] = {0};
    }
    rings.atom_members = RingRows(members);
    std::vector<std::uint8_t> expected(n, 0);
    for (std::size_t a = 0; a < n; ++a) {
      if (!rings.atom_members[a].empty()) {
        expected[a] = 1;
        continue;
      }
      std::size_t branches = 0;
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
        // Marking a itself keeps the walk from returning through it. The mask is new for each
        // neighbour because walks may overlap: in the square 0-1-2-3 with ring atom 2, neighbours
        // 1 and 3 of atom 0 both reach atom 2, so atom 0 counts two branches and is kept.
        std::vector<std::uint8_t> visited(n, 0);
        visited[a] = 1;
        if (branch_reaches_ring_atom(topology, entry.neighbor.value, rings, visited)) ++branches;
      }
      expected[a] = branches >= 2 ? 1 : 0;
      linkers += expected[a];
    }
    ASSERT_EQ(net_scaffold_kept_atoms(topology, rings), expected) << atoms << " | " << bonds;
  }
  // Guards against random graphs that hardly ever contain a kept linker atom, which would make the
  // comparison prove little.
  EXPECT_GT(linkers, 1000u);
}

// ---- the shared services -----------------------------------------------------

model::SubstanceGroup group(std::uint64_t id, std::vector<std::uint64_t> atoms,
                            std::vector<std::uint64_t> bonds, std::int32_t index,
                            std::optional<std::int32_t> parent) {
  model::SubstanceGroup g;
  g.id = model::SubstanceGroupId(id);
  for (auto a : atoms) g.atoms.emplace_back(a);
  for (auto b : bonds) g.bonds.emplace_back(b);
  (void)g.props.insert(model::PropertyText("index"), model::PropertyValue::int32(index));
  // PARENT refers to the index property of another group, not to its id: the group with index 11
  // names parent 10, which is the index of group 0.
  if (parent) (void)g.props.insert(model::PropertyText("PARENT"), model::PropertyValue::int32(*parent));
  return g;
}

TEST(ScaffoldsTest, RemovingAtomsDropsGroupsDownTheParentChain) {
  // Chain 0-1-2-3-4; group 0 holds bond 0 (lost with atom 0), group 1 names
  // group 0 as its raw parent, group 2 names group 1, group 3 stands alone
  // on bonds 2 and 3, which get renumbered.
  const core_test::Rows rows = core_test::rows("C C C C C", "0-1 1-2 2-3 3-4");
  auto topology = model::topology_from_rows(
      rows.atoms, rows.bonds,
      {group(0, {0, 1}, {0}, 10, std::nullopt), group(1, {2}, {}, 11, 10), group(2, {3}, {}, 12, 11),
       group(3, {2, 3, 4}, {2, 3}, 13, 99)},
      {});
  ASSERT_TRUE(topology) << topology.error().message();
  ScaffoldState state = new_scaffold_state(std::move(*topology), {}, nullptr, std::nullopt);
  const std::vector<std::uint64_t> removed{0};
  ASSERT_TRUE(remove_atoms_batch(state, removed));
  ASSERT_EQ(state.topology.substance_groups.size(), 1u);
  const model::SubstanceGroup& kept = state.topology.substance_groups[0];
  // Group 3 is the only one left and takes id 0. Its bonds 2 and 3 become 1 and 2, because bond 0
  // went with atom 0.
  EXPECT_EQ(kept.id, model::SubstanceGroupId(0));
  EXPECT_EQ(kept.bonds, (std::vector<model::BondId>{model::BondId(1), model::BondId(2)}));
  EXPECT_EQ(state.mapping.atom_new_to_old.front(), 1u);
  EXPECT_EQ(state.mapping.atom_old_to_new.front(), std::nullopt);

  // A cyclic raw hierarchy is refused.
  auto cyclic = model::topology_from_rows(
      rows.atoms, rows.bonds,
      {group(0, {0}, {0}, 1, std::nullopt), group(1, {3}, {}, 2, 3), group(2, {4}, {}, 3, 2)}, {});
  // Groups 1 and 2 name each other: index 2 has parent 3 and index 3 has parent 2. Building the
  // topology accepts this; the refusal comes from remove_atoms_batch, although neither group holds
  // the removed atom.
  ASSERT_TRUE(cyclic);
  ScaffoldState loop = new_scaffold_state(std::move(*cyclic), {}, nullptr, std::nullopt);
  auto refused = remove_atoms_batch(loop, removed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().variant_name(), "Edit");
}

TEST(ScaffoldsTest, FinalisationRevaluesOnlyWhenACacheIsMissing) {
  core_test::Rows rows = core_test::rows("C! C! C!", "0-1 1-2 2-0");
  for (auto& atom : rows.atoms) atom.body.explicit_hydrogens = 2;
  rows.atoms[0].body.source_valence_facts = {9, 0};  // stale but present
  rows.atoms[1].body.source_valence_facts = {4, 0};
  rows.atoms[2].body.source_valence_facts = {4, 0};
  ScaffoldState kept = new_scaffold_state(core_test::topology(rows), {}, nullptr, std::nullopt);
  ASSERT_TRUE(finalize_scaffold_state(kept, nullptr));
  // The 9 can only come from the rows, since two ring bonds and two hydrogens would give 4:
  // complete facts are taken over as they are.
  EXPECT_EQ(kept.valence_rows->explicit_valence[0], 9);
  EXPECT_TRUE(kept.ring_info && kept.ring_info->find_type == RingFindType::Fast);

  // One missing explicit valence makes all atoms be calculated anew, so the stale 9 of atom 0,
  // still in the rows, turns into 4 too.
  rows.atoms[2].body.source_valence_facts = {-1, 0};
  ScaffoldState revalued = new_scaffold_state(core_test::topology(rows), {}, nullptr, std::nullopt);
  ASSERT_TRUE(finalize_scaffold_state(revalued, nullptr));
  EXPECT_EQ(revalued.valence_rows->explicit_valence, (std::vector<std::int32_t>{4, 4, 4}));
  EXPECT_EQ(revalued.valence_rows->implicit_hydrogens, (std::vector<std::int32_t>{0, 0, 0}));
}

}  // namespace
}  // namespace tarvex::core
