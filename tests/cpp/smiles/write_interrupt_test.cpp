// A keyboard interrupt stops the SMILES writers a user calls with their
// `Interrupted` error and no text, since a text cut short at some component
// would pass for the whole molecule's; the keys that other computations
// write as a step of their own work are written whole. The interrupt stands
// in for a Ctrl-C arriving while the write runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/fragment_write.hpp"
#include "smiles/isomer_key.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/smiles_keys.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

namespace sm = tarvex::smiles;

constexpr std::string_view kInterrupted = "SMILES writing was interrupted";

// Waters and ions around a drug with a centre, a double bond and an AND
// group, so that every step of the writer has something to do.
sm::ParsedGraphCarrier mixture() {
  std::string text = "C[C@H](N)C(=O)O.F/C=C/C(=O)[O-].[Na+]";
  for (int k = 0; k < 300; ++k) text += ".O";
  auto read = sm::parse_smiles(text + " |&1:1|", {}, true);
  EXPECT_TRUE(read.has_value());
  return read ? std::move(*read) : sm::ParsedGraphCarrier{};
}

sm::FragmentSelection every_atom(const sm::ParsedGraphCarrier& read) {
  sm::FragmentSelection selection;
  for (std::uint64_t a = 0; a < read.topology.atoms.size(); ++a) selection.atoms.push_back(a);
  return selection;
}

// Every writer's message, in one order, and the keys.
struct Answers {
  std::vector<std::string> writers;
  std::string tautomer_key;
  std::string stereoisomer_key;
};

Answers answers(const sm::ParsedGraphCarrier& read) {
  const auto message = [](const auto& written) {
    return written ? std::string("written") : written.error().message();
  };
  sm::SmilesWriteParams plain;
  plain.canonical = false;
  sm::SmilesWriteParams kekule;
  kekule.kekule = true;
  Answers out;
  for (const sm::SmilesWriteParams& params : {sm::SmilesWriteParams{}, plain, kekule}) {
    out.writers.push_back(message(sm::write_smiles(read.topology, read.properties, nullptr, params)));
    out.writers.push_back(
        message(sm::write_smiles_text(read.topology, read.properties, nullptr, params)));
  }
  out.writers.push_back(
      message(sm::write_cx_smiles(read.topology, read.coordinates, read.properties, nullptr, {})));
  out.writers.push_back(message(sm::write_random_smiles(read.topology, read.properties, nullptr, 2, 5, {})));
  out.writers.push_back(
      message(sm::write_fragment_smiles(read.topology, read.properties, {}, every_atom(read), {})));
  out.writers.push_back(message(sm::write_fragment_cx_smiles(
      read.topology, read.coordinates, read.properties, {}, every_atom(read), {})));
  auto tautomer = sm::write_smiles_in_tautomer(read.topology, read.properties, nullptr);
  out.tautomer_key = tautomer ? *tautomer : tautomer.error().message();
  auto isomer = sm::write_smiles_in_stereoisomers(read.topology, read.properties);
  out.stereoisomer_key = isomer ? *isomer : isomer.error().message();
  return out;
}

TEST(WriteInterrupt, AnInterruptStopsTheWritersAndNotTheKeys) {
  const sm::ParsedGraphCarrier read = mixture();
  const Answers whole = answers(read);
  for (const std::string& answer : whole.writers) EXPECT_EQ(answer, "written");

  Answers interrupted;
  {
    // The scope of a computation a Ctrl-C arrives in.
    const tarvex::InterruptScope scope;
    tarvex::request_interrupt();
    interrupted = answers(read);
  }
  ASSERT_EQ(interrupted.writers.size(), whole.writers.size());
  for (const std::string& answer : interrupted.writers) {
    EXPECT_TRUE(answer.ends_with(kInterrupted)) << answer;
  }
  EXPECT_EQ(interrupted.tautomer_key, whole.tautomer_key);
  EXPECT_EQ(interrupted.stereoisomer_key, whole.stereoisomer_key);

  // Once the scope the interrupt arrived in has closed, the flag is clear
  // and the next write is whole.
  EXPECT_FALSE(tarvex::interrupt_requested());
  EXPECT_EQ(answers(read).writers, whole.writers);
}

}  // namespace
