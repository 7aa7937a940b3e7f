// The class-list refinement engine makes the decisions of the array engine:
// the same partition indices and the same final order, with and without tie
// breaking, the chirality pass and stereo groups, over the drug set (stereo
// centres, cis/trans bonds, charges, fused rings), symmetric ring systems,
// long symmetric chains and random graphs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/canon/canon_atoms.hpp"
#include "core/canon/canon_refine.hpp"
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
};

constexpr EngineCase kEngineCases[] = {
    {true, true, true}, {false, true, true}, {true, false, false}, {false, false, false}};

EngineRun run_engine(const TopologyBlock& topology, const EngineCase& c, bool class_lists) {
  auto valences = tarvex::core::assign_valences_lenient(topology);
  EXPECT_TRUE(valences.has_value());
  auto context = tarvex::core::build_canon_atoms(topology, *valences, nullptr, std::nullopt);
  EXPECT_TRUE(context.has_value());
  std::vector<std::uint32_t> storage(2 * topology.bonds.size());
  auto atoms = tarvex::core::build_canon_atom_invariants(*context, std::nullopt, c.chirality,
                                                         nullptr, nullptr, storage);
  EXPECT_TRUE(atoms.has_value());
  if (c.stereo_groups) {
    std::uint64_t number = 0;
    for (const auto& group : topology.stereo_groups) {
      ++number;
      for (const auto member : group.atoms) {
        (*atoms)[member.index()].stereo_group = number;
        (*atoms)[member.index()].stereo_group_kind = static_cast<std::uint8_t>(group.kind);
      }
    }
  }
  tarvex::core::CanonRankOptions options;
  options.include_chirality = c.chirality;
  options.include_stereo_groups = c.stereo_groups;
  options.chirality_pass = c.chirality;
  options.break_ties = c.break_ties;
  const auto flags = tarvex::core::canon_compare_flags(options);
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

void expect_same_engines(const TopologyBlock& topology, const std::string& name) {
  if (topology.atoms.empty()) return;
  for (const EngineCase& c : kEngineCases) {
    EXPECT_EQ(run_engine(topology, c, true), run_engine(topology, c, false))
        << name << " break_ties=" << c.break_ties << " chirality=" << c.chirality;
  }
}

TopologyBlock engine_smiles(const std::string& text) {
  auto parsed = tarvex::smiles::parse_smiles(text, {}, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(parsed->topology) : TopologyBlock{};
}

std::string engine_repeat(const std::string& unit, int count, const std::string& tail) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text + tail;
}

TEST(CanonClassLists, MatchesTheArrayEngineOnTheDrugSet) {
  const auto graphs = tarvex::smiles::testing::drug_set_graphs(
      4 * tarvex::smiles::testing::kDrugSetStride);
  if (graphs.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    expect_same_engines(graphs[i], "drug " + std::to_string(i));
  }
}

TEST(CanonClassLists, MatchesTheArrayEngineOnPolymersAndRings) {
  const std::vector<std::string> polymers = {
      std::string(700, 'C'),
      engine_repeat("NCC(=O)", 120, "O"),
      engine_repeat("N[C@@H](C)C(=O)", 100, "O"),
      engine_repeat("CC(C)", 200, "C"),
      engine_repeat("C[C@H](O)", 200, "C"),
      engine_repeat("CC(C(C)C)", 80, "C"),
      engine_repeat("C/C=C/", 60, "C"),
      engine_repeat("c1ccc(s1)-", 40, "C"),
      "c1ccc2cc3cc4cc5ccccc5cc4cc3cc2c1",
      "C[C@H](O)C[C@@H](O)C[C@H](O)C |&1:1,4,o2:7|",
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

}  // namespace
