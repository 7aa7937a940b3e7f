// Running reactions over the drug set (drugbank_7236.smi, sanitized as from
// Python, from tests/data or the file named by TARVEX_BENCH_SMILES). The
// reactants carry their cached ring information and valences,
// as the molecule values hand them over.
//
//   BM_OneReactantMostlyNoMatch  nitro reduction over every drug (few have a
//                                nitro group): reactant molecules per second
//   BM_OneReactantMatching       fluorination of every aromatic CH over the
//                                drugs that have one: products per second
//   BM_AmideCoupling100x100      100 acids x 100 amines, one run per pair:
//                                the time of all 10,000 runs
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"
#include "reactions/reactions.hpp"

namespace {

using namespace tarvex;


// Parses the drug set once into sanitized molecules, then times run_reaction over them in three
// benchmarks. Each Reactant owns its molecule and valence rows, and input() hands out pointers to
// them, so a ReactantInput holds only while its Reactant lives and stays in place. drugs() returns
// one const static vector, which lets the benchmarks keep Reactant pointers. Every benchmark skips
// on an empty set, prepares its reactions and reactants before the timed loop, and aborts if a
// timed run fails.
struct Reactant {
  ops::Molecule molecule;
  core::ValenceRows valences;
  [[nodiscard]] reactions::ReactantInput input() const {
    return {&molecule.topology(), &molecule.coordinates(), &molecule.properties(),
            molecule.derived().ring_info.get(), &valences};
  }
};

// The first call parses the file, and the callers make it before their timed loops. SMILES that
// fail to parse are left out, so the set can be smaller than the file.
const std::vector<Reactant>& drugs() {
  static const std::vector<Reactant> set = [] {
    std::vector<Reactant> out;
    for (const auto& smiles : tarvex::bench::drug_smiles()) {
      auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
      if (!molecule) continue;
      Reactant reactant{std::move(*molecule), {}};
      // Without a valence cache the rows stay empty, and input() still passes their address, not
      // null.
      if (const auto& cache = reactant.molecule.derived().valence_cache) {
        reactant.valences.explicit_valence.assign(cache->explicit_valence.begin(),
                                                  cache->explicit_valence.end());
        reactant.valences.implicit_hydrogens.assign(cache->implicit_hydrogens.begin(),
                                                    cache->implicit_hydrogens.end());
      }
      // Growth of the vector may move Reactants, so pointers to them are taken only after the set
      // is complete.
      out.push_back(std::move(reactant));
    }
    return out;
  }();
  return set;
}

// The SMIRKS passed here are literals in this file, so a failure at either step ends the process
// instead of skipping a benchmark.
reactions::Reaction initialized_reaction(std::string_view smirks) {
  auto parsed = reactions::parse_reaction_smirks(smirks, {}, false);
  if (!parsed) std::abort();
  auto initialized = reactions::initialize_reaction_op(*parsed, true);
  if (!initialized) std::abort();
  return std::move(*initialized);
}

void BM_OneReactantMostlyNoMatch(benchmark::State& state) {
  const std::vector<Reactant>& set = drugs();
  if (set.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  reactions::Reaction reaction = initialized_reaction("[N+:1](=[O:2])[O-]>>[N:1]");
  std::size_t molecules = 0;
  std::size_t products = 0;
  for (auto _ : state) {
    for (const Reactant& reactant : set) {
      auto sets = reactions::run_reaction(reaction, {reactant.input()}, {});
      if (!sets) std::abort();
      products += sets->size();
      ++molecules;
    }
  }
  state.counters["molecules_per_s"] =
      benchmark::Counter(static_cast<double>(molecules), benchmark::Counter::kIsRate);
  // The count runs over all iterations, so it is divided back to one pass: 3 passes with 50
  // results each give 150 / 3 = 50.
  state.counters["products"] = static_cast<double>(products) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneReactantMostlyNoMatch)->Unit(benchmark::kMillisecond);

void BM_OneReactantMatching(benchmark::State& state) {
  const std::vector<Reactant>& set = drugs();
  if (set.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  reactions::Reaction reaction = initialized_reaction("[cH:1]>>[c:1]F");
  std::vector<const Reactant*> matching;
  for (const Reactant& reactant : set) {
    auto sets = reactions::run_reaction(reaction, {reactant.input()}, {});
    // An untimed run of the same reaction selects the reactants; one whose run fails is left out
    // here, so it does not reach the abort below.
    if (sets && !sets->empty()) matching.push_back(&reactant);
    if (matching.size() == 1000) break;
  }
  std::size_t products = 0;
  for (auto _ : state) {
    for (const Reactant* reactant : matching) {
      auto sets = reactions::run_reaction(reaction, {reactant->input()}, {});
      if (!sets) std::abort();
      products += sets->size();
    }
  }
  state.counters["products_per_s"] =
      benchmark::Counter(static_cast<double>(products), benchmark::Counter::kIsRate);
  state.counters["molecules"] = static_cast<double>(matching.size());
}
BENCHMARK(BM_OneReactantMatching)->Unit(benchmark::kMillisecond);

void BM_AmideCoupling100x100(benchmark::State& state) {
  const std::vector<Reactant>& set = drugs();
  if (set.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  reactions::Reaction reaction =
      initialized_reaction("[C:1](=[O:2])[OH].[N;!H0;!$(NC=O);!$(N-a):3]>>[C:1](=[O:2])[N:3]");
  reactions::Reaction acid_test = initialized_reaction("[C:1](=[O:2])[OH]>>[C:1]");
  reactions::Reaction amine_test = initialized_reaction("[N;!H0;!$(NC=O);!$(N-a):3]>>[N:3]");
  std::vector<const Reactant*> acids;
  std::vector<const Reactant*> amines;
  for (const Reactant& reactant : set) {
    // A molecule of exactly 40 atoms is still accepted.
    if (reactant.molecule.topology().atoms.size() > 40) continue;
    if (acids.size() < 100) {
      auto sets = reactions::run_reaction(acid_test, {reactant.input()}, {});
      if (sets && !sets->empty()) {
        acids.push_back(&reactant);
        // While acids are still being collected, a molecule taken as an acid is not tried as an
        // amine. Once there are 100, later molecules go straight to the amine test, whether or not
        // they hold an acid group.
        continue;
      }
    }
    if (amines.size() < 100) {
      auto sets = reactions::run_reaction(amine_test, {reactant.input()}, {});
      if (sets && !sets->empty()) amines.push_back(&reactant);
    }
    if (acids.size() == 100 && amines.size() == 100) break;
  }
  std::size_t product_sets = 0;
  for (auto _ : state) {
    for (const Reactant* acid : acids) {
      for (const Reactant* amine : amines) {
        // The inputs follow the order of the SMIRKS reactant templates, acid first and amine
        // second.
        auto sets = reactions::run_reaction(reaction, {acid->input(), amine->input()}, {});
        if (!sets) std::abort();
        product_sets += sets->size();
      }
    }
  }
  // Either list may end short of 100 when the set runs out, so the real number is reported: 100
  // acids and 80 amines give 8,000 pairs.
  state.counters["pairs"] = static_cast<double>(acids.size() * amines.size());
  state.counters["product_sets"] =
      static_cast<double>(product_sets) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AmideCoupling100x100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
