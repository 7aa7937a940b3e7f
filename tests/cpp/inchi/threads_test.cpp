// The InChI library is not re-entrant; the adapter serialises its calls, so
// conversions from several threads at once give what one thread gives.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "inchi/from_inchi.hpp"
#include "inchi/inchi_key.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi_support.hpp"

namespace tarvex::inchi {
namespace {

// Takes a single-threaded baseline of InChI texts and keys for eight molecules, then has eight
// threads repeat the conversions in both directions and compare each result with it. The threads
// share the baseline read-only and write to one mismatch counter each, so the counts need no lock
// and are judged after the join.
TEST(Threads, ConcurrentConversionsAgree) {
  const char* smiles[] = {"CCO", "C[C@@H](C(=O)O)N", "C/C=C/C", "c1ccc2ccccc2c1",
                          "CC(=O)Nc1ccc(O)cc1", "O=C(O)c1ccccc1OC(C)=O", "[NH4+].[Cl-]",
                          "CN1C=NC2=C1C(=O)N(C(=O)N2C)C"};
  std::vector<ops::Molecule> molecules;
  std::vector<std::string> inchis;
  std::vector<std::string> keys;
  for (const char* s : smiles) {
    molecules.push_back(testing::from_smiles(s));
    inchis.push_back(molecule_to_inchi(molecules.back(), "").value());
    keys.push_back(molecule_to_inchi_key(molecules.back(), "").value());
  }
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < molecules.size(); ++i) {
          // Thread t starts t molecules further on, so the threads tend to convert different
          // molecules at the same moment: thread 3 at i = 6 takes k = 9 % 8 = 1.
          const std::size_t k = (i + static_cast<std::size_t>(t)) % molecules.size();
          auto inchi = molecule_to_inchi(molecules[k], "");
          auto key = inchi_to_key(inchis[k]);
          auto back = molecule_from_inchi(inchis[k], {});
          // A default-made expected holds a value, not an error, so a failed read back is caught
          // by the text comparison.
          auto again = back ? molecule_to_inchi(*back, "") : std::expected<std::string, InchiError>();
          auto bad = inchi_to_key("not an InChI");
          if (!inchi || *inchi != inchis[k] || !key || *key != keys[k] || !again ||
              *again != inchis[k] || bad) {
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

}  // namespace
}  // namespace tarvex::inchi
