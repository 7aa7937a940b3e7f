// The reader stores every atom's lenient explicit valence in one pass over
// the rows; that pass must give exactly what calc_explicit_valence gives
// atom by atom, and the first failing atom's error, over the drug set (as
// read, and with charges and radicals spread over it) and over faulty rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::TopologyBlock;

// The stored values (or the first error) as text.
std::string stored_valences_text(TopologyBlock topology) {
  for (model::Atom& atom : topology.atoms) atom.body.source_valence_facts.explicit_valence = 99;
  const auto stored = store_source_explicit_valences(topology);
  if (!stored) return std::string(stored.error().variant_name()) + ": " + stored.error().message();
  std::string out;
  for (const model::Atom& atom : topology.atoms) {
    out += std::to_string(atom.body.source_valence_facts.explicit_valence) + " ";
  }
  return out;
}

std::string atom_by_atom_valences_text(const TopologyBlock& topology) {
  std::string out;
  for (const model::Atom& atom : topology.atoms) {
    const auto valence = calc_explicit_valence(topology.atoms, topology.bonds, topology.adjacency,
                                               atom.id, false, false);
    if (!valence) {
      return std::string(valence.error().variant_name()) + ": " + valence.error().message();
    }
    out += std::to_string(static_cast<std::int8_t>(*valence)) + " ";
  }
  return out;
}

TEST(SourceValences, OnePassGivesTheAtomByAtomValuesOnFaultyRows) {
  std::vector<TopologyBlock> cases;
  cases.push_back(core_test::molecule("C N O O", "0-1 1=2 1=3"));
  cases.push_back(core_test::molecule("c c c c nH", "0:1 1:2 2:3 3:4 4:0"));
  cases.push_back(core_test::molecule("N Fe O Na", "0>1 2~3"));
  cases.push_back(core_test::molecule("C C C C C C", "0-1 0-2 0-3 0-4 0-5"));
  cases.push_back(core_test::molecule("", ""));
  {  // a bond order without a valence value, on the second atom's row
    TopologyBlock topology = core_test::molecule("C C C", "0-1 1-2");
    topology.bonds[1].order = model::BondOrder::ThreeCenter;
    cases.push_back(topology);
  }
  {  // an element past the table
    TopologyBlock topology = core_test::molecule("C C", "0-1");
    topology.atoms[1].atomic_number = 200;
    cases.push_back(topology);
  }
  {  // an adjacency entry naming a bond that does not exist
    TopologyBlock topology = core_test::molecule("C C O", "0-1 1-2");
    topology.adjacency.entries.back().bond = model::BondId(7);
    cases.push_back(topology);
  }
  {  // ids that are not the atoms' positions
    TopologyBlock topology = core_test::molecule("C O", "0=1");
    topology.atoms[0].id = model::AtomId(1);
    cases.push_back(topology);
  }
  {  // a row listing one bond twice in place of another
    TopologyBlock topology = core_test::molecule("C C O", "0-1 1=2");
    topology.adjacency.entries[2] = topology.adjacency.entries[1];
    cases.push_back(topology);
  }
  {  // a row out of bond order
    TopologyBlock topology = core_test::molecule("C C O", "0-1 1=2");
    std::swap(topology.adjacency.entries[1], topology.adjacency.entries[2]);
    cases.push_back(topology);
  }
  {  // a bond that no row lists
    TopologyBlock topology = core_test::molecule("C C O", "0-1 1=2");
    model::Bond extra = topology.bonds[1];
    extra.id = model::BondId(2);
    extra.begin = model::AtomId(0);
    topology.bonds.push_back(extra);
    cases.push_back(topology);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(stored_valences_text(cases[i]), atom_by_atom_valences_text(cases[i])) << "case " << i;
  }
}

TEST(SourceValences, OnePassGivesTheAtomByAtomValuesOverTheDrugSet) {
  const std::vector<TopologyBlock> graphs = smiles::testing::drug_set_graphs(smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    ASSERT_EQ(stored_valences_text(graphs[i]), atom_by_atom_valences_text(graphs[i]))
        << "molecule " << i;
    TopologyBlock strained = core_test::strained(graphs[i]);
    ASSERT_EQ(stored_valences_text(strained), atom_by_atom_valences_text(strained))
        << "strained molecule " << i;
  }
}

}  // namespace
}  // namespace tarvex::core
