// Murcko scaffolds over the drug set: the scaffold's canonical SMILES does
// not depend on the atom order of the input (each drug is read again from a
// random SMILES of it); the other two operations succeed on a sample; the
// short stereo step of the scaffold finalisation gives what the full legacy
// perception gives; the symmetrized rings a scaffold takes from its source
// are what a search on the scaffold finds; deleting a batch of atoms gives
// what the model's edits and commit give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/fragments/scaffold_state.hpp"
#include "core/fragments/scaffolds.hpp"
#include "core/graph/components.hpp"
#include "core/rings/ring_finding.hpp"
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
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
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
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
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

// The rings and memberships of two ring records.
void expect_same_rings(const RingInfo& held, const RingInfo& found, const std::string& line) {
  ASSERT_EQ(held.atom_rings, found.atom_rings) << line;
  ASSERT_EQ(held.bond_rings, found.bond_rings) << line;
  ASSERT_EQ(held.atom_members, found.atom_members) << line;
  ASSERT_EQ(held.bond_members, found.bond_members) << line;
}

// The rings a scaffold holds over the whole drug set: its own fast search
// when the operation removed atoms, the source's record when it removed none.
TEST(ScaffoldsDatasetTest, ScaffoldsHoldTheirOwnRings) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::size_t searched = 0;
  std::size_t handed_over = 0;
  for (std::size_t i = 0; i < lines.size(); i += kStride) {
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    for (const auto op : {&ops::murcko_scaffold_op, &ops::net_scaffold_op}) {
      auto scaffold = op(*molecule);
      ASSERT_TRUE(scaffold) << lines[i];
      const auto& held = scaffold->derived().ring_info;
      ASSERT_TRUE(held) << lines[i];
      if (scaffold->topology().atoms.size() == molecule->topology().atoms.size()) {
        EXPECT_EQ(held, molecule->derived().ring_info) << lines[i];
        ++handed_over;
        continue;
      }
      auto own = find_rings_fast(ring_graph_view(scaffold->topology()));
      ASSERT_TRUE(own) << lines[i];
      ASSERT_EQ(held->find_type, RingFindType::Fast) << lines[i];
      ASSERT_NO_FATAL_FAILURE(expect_same_rings(*held, *own, lines[i]));
      ++searched;
    }
  }
  EXPECT_GT(searched, 12000u / kStride);
  EXPECT_GT(handed_over, 100u / kStride);
}

// The symmetrized SSSR a scaffold takes from its sanitised source against a
// search on the scaffold itself, over the whole drug set: equal wherever it
// is derived, and derived for nearly every scaffold that lost atoms.
TEST(ScaffoldsDatasetTest, DerivedSymmetrizedRingsMatchASearch) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::size_t derived = 0;
  std::size_t refused = 0;
  for (std::size_t i = 0; i < lines.size(); i += kStride) {
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    if (!molecule || !molecule->derived().valence_cache || !molecule->derived().ring_info) continue;
    const auto& source = molecule->derived().ring_info;
    ASSERT_EQ(source->find_type, RingFindType::SymmSssr) << lines[i];
    for (const auto step : {&murcko_scaffold, &net_scaffold}) {
      ScaffoldState state = new_scaffold_state(
          molecule->topology(), molecule->properties(), source,
          ops::valence_rows_from_cache(*molecule->derived().valence_cache));
      ASSERT_TRUE(step(state)) << lines[i];
      if (state.topology.atoms.size() == molecule->topology().atoms.size()) continue;
      const auto taken = scaffold_symmetrized_rings(*source, state.mapping, state.topology);
      auto searched = symmetrized_sssr_rings(ring_graph_view(state.topology), false);
      ASSERT_TRUE(searched) << lines[i];
      if (!taken) {
        ++refused;
        continue;
      }
      ASSERT_EQ(taken->find_type, searched->find_type) << lines[i];
      ASSERT_NO_FATAL_FAILURE(expect_same_rings(*taken, *searched, lines[i]));
      ASSERT_EQ(taken->atom_ring_families, searched->atom_ring_families) << lines[i];
      ASSERT_EQ(taken->bond_ring_families, searched->bond_ring_families) << lines[i];
      ASSERT_EQ(taken->relevant_cycle_count, searched->relevant_cycle_count) << lines[i];
      ASSERT_EQ(taken->fused_rings, searched->fused_rings) << lines[i];
      ASSERT_EQ(taken->num_fused_bonds, searched->num_fused_bonds) << lines[i];
      ++derived;
    }
  }
  EXPECT_GT(derived, 12000u / kStride);
  EXPECT_LT(refused, 50u);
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
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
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
