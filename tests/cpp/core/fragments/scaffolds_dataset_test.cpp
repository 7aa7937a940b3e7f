// Murcko scaffolds over the drug set: the scaffold's canonical SMILES does
// not depend on the atom order of the input (each drug is read again from a
// random SMILES of it); the other two operations succeed on a sample; the
// short stereo step of the scaffold finalisation gives what the full legacy
// perception gives; deleting a batch of atoms gives what the model's edits
// and commit give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/fragments/scaffold_state.hpp"
#include "core/graph/components.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "model/commit.hpp"
#include "model/edit.hpp"
#include "ops/scaffold_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/valence_cache.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/write.hpp"

namespace tarvex::core {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kDrugStride = 10;
#else
constexpr std::size_t kDrugStride = 1;
#endif

std::string canonical_smiles(const ops::Molecule& molecule) {
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr, {});
  return written ? written->text : "<" + written.error().message() + ">";
}

// Every `stride`-th drug.
void expect_invariant_scaffolds(std::size_t stride) {
  const auto path = smiles::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  const auto lines = smiles::testing::read_lines(path);
  std::size_t checked = 0;
  std::size_t empty = 0;
  std::vector<std::string> differing;
  for (std::size_t i = 0; i < lines.size(); i += stride) {
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    auto scaffold = ops::murcko_scaffold_op(*molecule);
    ASSERT_TRUE(scaffold) << lines[i] << ": " << scaffold.error().message();
    if (i % (4 * stride) == 0) {
      ASSERT_TRUE(ops::net_scaffold_op(*molecule)) << lines[i];
      ASSERT_TRUE(ops::murcko_decompose_op(*molecule)) << lines[i];
    }
    const std::string expected = canonical_smiles(*scaffold);
    empty += scaffold->topology().atoms.empty() ? 1 : 0;

    auto shuffled = smiles::write_random_smiles(molecule->topology(), molecule->properties(),
                                                nullptr, 1, static_cast<std::int32_t>(i + 1), {});
    ASSERT_TRUE(shuffled) << lines[i];
    auto reread = ops::molecule_from_smiles(shuffled->front(), {});
    ASSERT_TRUE(reread) << shuffled->front();
    auto again = ops::murcko_scaffold_op(*reread);
    ASSERT_TRUE(again);
    if (canonical_smiles(*again) != expected) {
      differing.push_back(lines[i] + " | " + shuffled->front() + " | " + expected + " | " +
                          canonical_smiles(*again));
    }
    ++checked;
  }
  EXPECT_GT(checked, 7000u / stride);
  EXPECT_GT(empty, 100u / stride);  // acyclic drugs
  EXPECT_TRUE(differing.empty()) << differing.size() << " differ, first: " << differing.front();
}

TEST(ScaffoldsDatasetTest, ScaffoldsAreInvariantUnderAtomOrder) {
  expect_invariant_scaffolds(4 * kDrugStride);
}

// The whole drug set (about five seconds alone).
TEST(ScaffoldsDatasetTest, DISABLED_WholeDrugSetIsInvariant) { expect_invariant_scaffolds(1); }

// Every stereo mark taken away, the codes of the earlier perception left.
model::TopologyBlock without_stereo_marks(model::TopologyBlock topology) {
  for (model::Atom& atom : topology.atoms) atom.body.chiral_tag = model::ChiralTag::Unspecified;
  for (model::Bond& bond : topology.bonds) {
    bond.direction = model::BondDirection::None;
    bond.stereo = model::BondStereo::None;
    bond.stereo_atoms.clear();
  }
  topology.stereo_groups.clear();
  return topology;
}

// The scaffold's stereo step against the full clean perception on the same
// topology: the drugs stripped of their marks (stale codes still on their
// atoms and bonds) and their Murcko and net scaffolds as the operations give
// them (marked or not).
TEST(ScaffoldsDatasetTest, StereoStepMatchesTheFullPerception) {
  const auto path = smiles::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  const auto lines = smiles::testing::read_lines(path);
  std::size_t unmarked = 0;
  std::size_t compared = 0;
  auto expect_same = [&](const model::TopologyBlock& topology, const ops::Molecule& owner,
                         const std::string& line) {
    const ValenceRows rows = ops::valence_rows_from_cache(*owner.derived().valence_cache);
    const RingInfo& rings = *owner.derived().ring_info;
    auto full = assign_stereochemistry_legacy_clean(topology, rows, rings, nullptr,
                                                    AtropisomerCoordinates::none(), false);
    ASSERT_TRUE(full) << line;
    ValenceRows full_rows = rows;
    for (const ValenceUpdate& update : full->valence_updates) {
      full_rows.explicit_valence[update.atom] = update.explicit_valence;
      full_rows.implicit_hydrogens[update.atom] = update.implicit_hydrogens;
    }
    model::TopologyBlock short_topology = topology;
    ValenceRows short_rows = rows;
    ASSERT_TRUE(perceive_scaffold_stereo(short_topology, short_rows, rings)) << line;
    EXPECT_TRUE(short_topology == full->topology) << line;
    EXPECT_EQ(short_rows.explicit_valence, full_rows.explicit_valence) << line;
    EXPECT_EQ(short_rows.implicit_hydrogens, full_rows.implicit_hydrogens) << line;
    unmarked += has_stereo_marks(topology) ? 0 : 1;
    ++compared;
  };
  for (std::size_t i = 0; i < lines.size(); i += 2 * kDrugStride) {
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    if (!molecule || !molecule->derived().valence_cache || !molecule->derived().ring_info) continue;
    expect_same(without_stereo_marks(molecule->topology()), *molecule, lines[i]);
    for (const auto op : {&ops::murcko_scaffold_op, &ops::net_scaffold_op}) {
      auto scaffold = op(*molecule);
      ASSERT_TRUE(scaffold) << lines[i];
      if (!scaffold->derived().valence_cache || !scaffold->derived().ring_info) continue;
      expect_same(scaffold->topology(), *scaffold, lines[i]);
    }
  }
  EXPECT_GT(compared, 9000u / kDrugStride);
  EXPECT_GT(unmarked, 6000u / kDrugStride);
}

// The same double bonds restated as cis/trans on the same reference atoms
// (a bond that needs its stereo atoms loses its stereo with them).
model::TopologyBlock with_cis_trans(model::TopologyBlock topology) {
  for (model::Bond& bond : topology.bonds) {
    if (bond.stereo_atoms.size() != 2) continue;
    if (bond.stereo == model::BondStereo::Z) bond.stereo = model::BondStereo::Cis;
    if (bond.stereo == model::BondStereo::E) bond.stereo = model::BondStereo::Trans;
  }
  return topology;
}

// The batch deletion against the model's edits and commit run on the same
// rows: the terminal atoms of every drug (what a pruning round takes) and
// every third atom (which cuts through rings, double bonds carrying stereo
// atoms and their neighbours), in every other drug with its double-bond
// stereo restated as cis/trans.
TEST(ScaffoldsDatasetTest, BatchDeletionGivesWhatTheModelEditsGive) {
  const auto path = smiles::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  const auto lines = smiles::testing::read_lines(path);
  std::size_t compared = 0;
  std::size_t stereo_atoms_lost = 0;
  for (std::size_t i = 0; i < lines.size(); i += kDrugStride) {
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    const model::TopologyBlock source =
        i % 2 == 0 ? molecule->topology() : with_cis_trans(molecule->topology());
    std::vector<std::uint64_t> terminal;
    std::vector<std::uint64_t> every_third;
    for (std::uint64_t atom = 0; atom < source.atoms.size(); ++atom) {
      if (model::adjacency_neighbors(source.adjacency, atom).size() <= 1) terminal.push_back(atom);
      if (atom % 3 == i % 3) every_third.push_back(atom);
    }
    for (const std::vector<std::uint64_t>* atoms : {&terminal, &every_third}) {
      if (atoms->empty()) continue;
      model::TopologyEditState edit = model::new_topology_edit_state(source);
      for (const std::uint64_t atom : *atoms) {
        ASSERT_TRUE(model::remove_atom_with_bonds(edit, model::AtomId(atom))) << lines[i];
      }
      auto expected = model::apply_bond_edit(std::move(edit));
      ASSERT_TRUE(expected) << lines[i];

      ScaffoldState state = new_scaffold_state(source, molecule->properties(), nullptr, {});
      ASSERT_TRUE(remove_atoms_batch(state, *atoms)) << lines[i];
      ASSERT_TRUE(state.topology == expected->first) << lines[i];
      ASSERT_EQ(state.mapping, expected->second) << lines[i];
      for (const model::Bond& bond : source.bonds) {
        const auto kept = expected->second.bond_old_to_new[bond.id.index()];
        const bool lost = kept && !bond.stereo_atoms.empty() &&
                          expected->first.bonds[*kept].stereo_atoms.empty();
        stereo_atoms_lost += lost ? 1 : 0;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 14000u / kDrugStride);
  EXPECT_GT(stereo_atoms_lost, 100u / kDrugStride);
}

}  // namespace
}  // namespace tarvex::core
