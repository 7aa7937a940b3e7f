// The valence rows that adding hydrogens hands back: for every atom that
// gained hydrogens and every new hydrogen, what the valence rules give when
// asked about the result's own rows; the source's rows for the other atoms.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/elements/valence.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/hydrogens/hydrogens_borrowed.hpp"
#include "model/query.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;
using core_test::molecule;

// The rows asked of the rules atom by atom over the result: lenient for the
// atoms that gained hydrogens, strict for the hydrogens (as the addition
// asks), the source's rows elsewhere; the first error in that order.
std::string rows_from_rules(const model::TopologyBlock& result, const core::ValenceRows& source,
                            const std::vector<bool>& selected) {
  std::string out;
  const std::size_t atom_count = source.explicit_valence.size();
  for (std::size_t atom = 0; atom < result.atoms.size(); ++atom) {
    const bool asked = atom >= atom_count || selected[atom];
    if (!asked) {
      out += std::to_string(source.explicit_valence[atom]) + "/" +
             std::to_string(source.implicit_hydrogens[atom]) + " ";
      continue;
    }
    const auto facts = core::calc_atom_valence(result.atoms, result.bonds, result.adjacency,
                                               model::AtomId(atom), atom >= atom_count);
    if (!facts) return "error " + facts.error().message();
    out += std::to_string(facts->explicit_valence) + "/" +
           std::to_string(facts->implicit_hydrogens) + " ";
  }
  return out;
}

template <class Row>
std::string rows_text(const Row& explicit_valence, const Row& implicit_hydrogens) {
  std::string out;
  for (std::size_t atom = 0; atom < explicit_valence.size(); ++atom) {
    out += std::to_string(static_cast<std::int32_t>(explicit_valence[atom])) + "/" +
           std::to_string(static_cast<std::int32_t>(implicit_hydrogens[atom])) + " ";
  }
  return out;
}

// Both forms a molecule's addition goes through (rows read in place and
// written unsigned, and the taking form) against the rules.
void expect_rows_follow_the_rules(const model::TopologyBlock& source,
                                  const core::AddHsParams& params, const std::string& label) {
  const auto rows = core::assign_valences(source.atoms, source.bonds, source.adjacency, false);
  ASSERT_TRUE(rows.has_value()) << label;
  std::vector<bool> selected(source.atoms.size(), !params.only_on_atoms);
  if (params.only_on_atoms) {
    for (const std::uint64_t atom : *params.only_on_atoms) selected[atom] = true;
  }

  core::UnsignedValenceRows unsigned_rows;
  const auto viewed = core::add_hydrogens_from(
      source, {}, {}, params, core::ValenceRowsView{rows->explicit_valence, rows->implicit_hydrogens},
      {.mapping_unread = true, .additions_unread = true, .unsigned_rows = &unsigned_rows});
  const auto taken = core::add_hydrogens(source, {}, {}, params, nullptr, *rows);
  ASSERT_EQ(viewed.has_value(), taken.has_value()) << label;
  if (!taken) {
    EXPECT_EQ(viewed.error().message(), taken.error().message()) << label;
    return;
  }
  const std::string expected = rows_from_rules(taken->topology, *rows, selected);
  EXPECT_EQ(rows_text(taken->valences.explicit_valence, taken->valences.implicit_hydrogens),
            expected)
      << label;
  EXPECT_EQ(rows_text(unsigned_rows.explicit_valence, unsigned_rows.implicit_hydrogens), expected)
      << label;
}

// Charges, radicals and stored hydrogens spread over the atoms, which reach
// the rules' charged, hypervalent, radical and broken cases.
model::TopologyBlock strained(model::TopologyBlock topology) {
  constexpr std::int8_t kCharges[] = {0, 1, -1, 2, 0, -2, 0};
  for (model::Atom& atom : topology.atoms) {
    atom.body.formal_charge = kCharges[atom.id.value % 7];
    atom.body.radical_electrons = static_cast<std::uint8_t>(atom.id.value % 5 == 3);
    if (atom.id.value % 4 == 1) ++atom.body.explicit_hydrogens;
  }
  return topology;
}

std::vector<core::AddHsParams> parameter_sets(std::size_t atom_count) {
  std::vector<std::uint64_t> every_other;
  for (std::uint64_t atom = 0; atom < atom_count; atom += 2) every_other.push_back(atom);
  return {core::AddHsParams{}, core::AddHsParams{.explicit_only = true},
          core::AddHsParams{.only_on_atoms = every_other}};
}

TEST(AddedHydrogenValences, FollowTheRulesOverTheDrugSet) {
  const auto graphs = tarvex::smiles::testing::drug_set_graphs(
      tarvex::smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    for (const bool strain : {false, true}) {
      const model::TopologyBlock source = strain ? strained(graphs[i]) : graphs[i];
      for (const core::AddHsParams& params : parameter_sets(source.atoms.size())) {
        expect_rows_follow_the_rules(source, params,
                                     "line " + std::to_string(i) + (strain ? " strained" : ""));
        if (HasFailure()) return;
      }
    }
  }
}

TEST(AddedHydrogenValences, FollowTheRulesOnUnusualRows) {
  // Dative and zero-order bonds, a bare hydrogen, aromatic atoms with half
  // sums that snap, hypervalent anions, atoms that take no implicit
  // hydrogens, a chain longer than a drug and a bond with a query.
  std::string chain_atoms;
  std::string chain_bonds;
  for (int atom = 0; atom < 300; ++atom) {
    chain_atoms += atom % 9 == 4 ? "N+ " : "C ";
    if (atom > 0) chain_bonds += std::to_string(atom - 1) + "-" + std::to_string(atom) + " ";
  }
  // A bond with a query of its own sends the rules down their checked walk.
  auto queried = core_test::rows("C C N", "0-1 1=2");
  queried.bonds[0].query = std::make_shared<const model::BondQuery>(
      model::BondQuery{model::BondPredicate::of(model::BondAnyLeaf{})});
  std::vector<model::TopologyBlock> sources = {
      molecule("N C O", "0>1 1-2"),
      molecule("O C N", "0~1 1>2"),
      molecule("H", ""),
      molecule("H H", "0-1"),
      molecule("c c cH c c n", "0:1 1:2 2:3 3:4 4:5 5:0"),
      molecule("c c c c nH", "0:1 1:2 2:3 3:4 4:0"),
      molecule("s c c c c", "0:1 1:2 2:3 3:4 4:0"),
      molecule("S- O O C", "0=1 0=2 0-3"),
      molecule("P- F F F F F", "0-1 0-2 0-3 0-4 0-5"),
      molecule("C! N^2 O", "0-1 1-2"),
      molecule("* C O-", "0-1 1-2"),
      molecule(chain_atoms, chain_bonds),
      core_test::topology(std::move(queried)),
  };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    for (const bool strain : {false, true}) {
      const model::TopologyBlock source = strain ? strained(sources[i]) : sources[i];
      for (const core::AddHsParams& params : parameter_sets(source.atoms.size())) {
        expect_rows_follow_the_rules(source, params,
                                     "case " + std::to_string(i) + (strain ? " strained" : ""));
      }
    }
  }
}

TEST(AddedHydrogenValences, RowsWithABondOutOfRangeAreRefused) {
  // A topology edited after it was built, with a bond end beyond the atoms:
  // the addition refuses it with a typed error in both forms, whatever the
  // distance, and never writes past its rows.
  const model::TopologyBlock built = molecule("C C O", "0-1 1-2");
  const auto rows = core::assign_valences(built.atoms, built.bonds, built.adjacency, false);
  ASSERT_TRUE(rows.has_value());
  for (const std::uint64_t end : {3u, 300u, 100000u}) {
    model::TopologyBlock source = built;
    source.bonds[0].end = model::AtomId(end);
    const auto viewed = core::add_hydrogens_from(
        source, {}, {}, {}, core::ValenceRowsView{rows->explicit_valence, rows->implicit_hydrogens},
        {});
    const auto taken = core::add_hydrogens(source, {}, {}, {}, nullptr, *rows);
    ASSERT_FALSE(viewed.has_value()) << end;
    ASSERT_FALSE(taken.has_value()) << end;
    EXPECT_EQ(taken.error().variant_name(), "InvalidTopology") << end;
    EXPECT_EQ(viewed.error().message(), taken.error().message()) << end;
  }
}

}  // namespace
