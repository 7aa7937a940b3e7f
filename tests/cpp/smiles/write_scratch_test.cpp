// The writer keeps its traversal and emission lists with the thread and
// reuses them from one molecule to the next. What it writes must not depend
// on what the thread wrote before, on other threads writing at the same
// time, or on traversal marks left on the caller's rows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

using tarvex::smiles::ParsedGraphCarrier;
using tarvex::smiles::SmilesWriteParams;

// Molecules of very different sizes and shapes: salts, fused and bridged
// rings, stereo, a ring of more than nine closures at once, and a chain long
// enough that the thread gives its lists back afterwards.
std::vector<std::string> texts() {
  std::vector<std::string> out{
      "CCO",
      "[Na+].[O-]C(=O)c1ccccc1",
      "C[C@@H]1O[C@H](O)[C@@H](O)[C@H](O)[C@H]1O",
      "C1CC2CCC1C2",
      "c1ccc2cc3ccccc3cc2c1",
      "C12C3C4C1C5C2C3C45",
      "F/C=C/C=C\\Cl",
      "C1CCC2(CC1)CCCC2",
      "OC(=O)[C@@H]1CCCN1C(=O)[C@@H](N)Cc1c[nH]c2ccccc12",
  };
  // Twelve rings open at once along one chain, closed in reverse order.
  std::string rings;
  for (int r = 1; r <= 12; ++r) rings += "C%" + std::to_string(10 + r);
  for (int r = 12; r >= 1; --r) rings += "CC%" + std::to_string(10 + r);
  out.push_back(rings);
  out.push_back(std::string(4200, 'C'));
  return out;
}

std::vector<SmilesWriteParams> settings() {
  std::vector<SmilesWriteParams> out(5);
  out[1].canonical = false;
  out[2].isomeric_smiles = false;
  out[3].kekule = true;
  out[4].all_bonds_explicit = true;
  return out;
}

ParsedGraphCarrier parsed(const std::string& text) {
  auto carrier = tarvex::smiles::parse_smiles(text, {}, true);
  EXPECT_TRUE(carrier.has_value()) << text;
  return carrier ? std::move(*carrier) : ParsedGraphCarrier{};
}

std::string written(const ParsedGraphCarrier& molecule, const SmilesWriteParams& params) {
  auto result = tarvex::smiles::write_smiles(molecule.topology, molecule.properties, nullptr, params);
  return result ? result->text : "error: " + result.error().message();
}

// Every text in every setting, each written by a thread that wrote nothing
// before.
std::vector<std::string> written_alone(const std::vector<ParsedGraphCarrier>& molecules) {
  std::vector<std::string> out;
  for (const auto& molecule : molecules) {
    for (const auto& params : settings()) {
      std::thread([&] { out.push_back(written(molecule, params)); }).join();
    }
  }
  return out;
}

TEST(WriterScratch, TextDoesNotDependOnWhatTheThreadWroteBefore) {
  std::vector<ParsedGraphCarrier> molecules;
  for (const std::string& text : texts()) molecules.push_back(parsed(text));
  const std::vector<std::string> expected = written_alone(molecules);

  // Forwards, backwards and twice over on one thread.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> forwards;
    for (const auto& molecule : molecules) {
      for (const auto& params : settings()) forwards.push_back(written(molecule, params));
    }
    EXPECT_EQ(forwards, expected);
    std::vector<std::string> backwards;
    for (auto m = molecules.rbegin(); m != molecules.rend(); ++m) {
      for (const auto& params : settings()) backwards.push_back(written(*m, params));
    }
    std::vector<std::string> reordered;
    for (std::size_t m = molecules.size(); m-- > 0;) {
      for (std::size_t s = 0; s < settings().size(); ++s) {
        reordered.push_back(expected[m * settings().size() + s]);
      }
    }
    EXPECT_EQ(backwards, reordered);
  }

  // Four threads at once, each over every molecule several times.
  std::vector<std::vector<std::string>> per_thread(4);
  std::vector<std::thread> threads;
  for (auto& out : per_thread) {
    threads.emplace_back([&molecules, &out] {
      for (int round = 0; round < 3; ++round) {
        out.clear();
        for (const auto& molecule : molecules) {
          for (const auto& params : settings()) out.push_back(written(molecule, params));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& out : per_thread) EXPECT_EQ(out, expected);
}

// Molecules without stereo are read in place rather than copied: writing
// must leave the caller's rows exactly as they were, in every setting.
TEST(WriterScratch, CallersRowsAreLeftAsTheyWere) {
  for (const std::string& text : texts()) {
    const ParsedGraphCarrier molecule = parsed(text);
    const tarvex::model::TopologyBlock before = molecule.topology;
    for (const auto& params : settings()) {
      written(molecule, params);
      EXPECT_EQ(molecule.topology, before) << text;
    }
  }
}

TEST(WriterScratch, TraversalMarksOnTheCallersRowsAreNotRead) {
  for (const std::string& text : texts()) {
    const ParsedGraphCarrier clean = parsed(text);
    ParsedGraphCarrier marked = clean;
    for (auto& bond : marked.topology.bonds) {
      ASSERT_TRUE(bond.properties.insert("_TraversalRingClosureBond",
                                         tarvex::model::PropertyValue::uint32(7)));
    }
    for (auto& atom : marked.topology.atoms) {
      ASSERT_TRUE(atom.body.props.insert("_TraversalBondIndexOrder",
                                         tarvex::model::PropertyValue::int32(3)));
    }
    for (const auto& params : settings()) {
      EXPECT_EQ(written(marked, params), written(clean, params)) << text;
    }
  }
}

}  // namespace
