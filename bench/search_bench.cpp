// Substructure screening. Reports molecules per second.
//
// The molecules are the drug set read from drugbank_7236.smi (sanitized, as
// from Python; TARVEX_BENCH_SMILES names another file), from tests/data.
// Each screen prepares every molecule once as a
// match target and asks a compiled query per pattern whether it matches
// (max_matches 1): three tests per molecule.
//
//   BM_ScreenThreePatterns          carboxylic acid, benzene ring, halogen on carbon,
//                                   each target summarized for its screen: the
//                                   first screen of a library
//   BM_ScreenThreePatternsKept      the same through the summaries the molecules
//                                   keep (prepared_target_of_molecule), built
//                                   before the timed screens: a repeated screen;
//                                   also reports the bytes kept per molecule
//   BM_ScreenThreePatternsKeeping   the same on fresh values of molecules searched
//                                   once, so that every timed screen builds and
//                                   keeps the summaries: the second screen
//   BM_ScreenThreePatternsValidated the same as the first, each target prepared with
//                                   its ring tables checked (prepare_match_target)
//   BM_ScreenThreePatternsRecursive acid, amine that is not an amide (a recursive
//                                   pattern), benzene ring
//   BM_PrepareOnly, BM_Screen<one>  the preparation alone, and each pattern alone
//   BM_CountFunctionalGroups        every unique match of the acid pattern (no limit)
//   BM_MoleculeHasSubstructMatch    the molecule operation with a parsed query per call,
//                                   as Molecule.has_substruct_match runs it
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"
#include "smarts/smarts_parse.hpp"
#include "search/substruct_search.hpp"
#include "search/target_summary.hpp"

namespace {

using namespace tarvex;


const std::vector<ops::Molecule>& molecules() {
  static const std::vector<ops::Molecule> out = tarvex::bench::drug_molecules();
  return out;
}

std::vector<search::CompiledQuery> compile(const std::vector<std::string>& patterns) {
  std::vector<search::CompiledQuery> out;
  for (const std::string& text : patterns) {
    out.push_back(search::compile_query_graph(*smarts::parse_smarts_query(text)));
  }
  return out;
}

// `validated`: each molecule prepared with prepare_match_target, which checks
// its ring tables; otherwise with the prepared target the compiled entries
// assemble themselves (the molecule's own tables, borrowed unchecked).
void screen(benchmark::State& state, const std::vector<search::CompiledQuery>& queries,
            bool validated = false) {
  const auto& mols = molecules();
  if (mols.empty()) {
    state.SkipWithError("no molecules: set TARVEX_BENCH_SMILES");
    return;
  }
  search::SubstructMatchParams params;
  params.max_matches = 1;
  std::size_t screened = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : mols) {
      const search::MatchTarget target = ops::match_target_of_molecule(molecule);
      std::optional<search::PreparedTarget> prepared;
      if (validated) {
        prepared.emplace(*search::prepare_match_target(molecule.topology(), *target.ring_info,
                                                       target.valence_caches));
      } else {
        prepared.emplace(search::borrowed_prepared_target(target));
      }
      for (const auto& query : queries) {
        auto found = search::count_compiled_matches(target, query, params, *prepared);
        hits += found && *found != 0 ? 1 : 0;
      }
    }
    screened += mols.size();
  }
  benchmark::DoNotOptimize(hits);
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(screened), benchmark::Counter::kIsRate);
  state.counters["hits/iteration"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_ScreenThreePatterns(benchmark::State& state) {
  static const auto queries = compile({"[CX3](=O)[OX2H1]", "c1ccccc1", "[#6][F,Cl,Br,I]"});
  screen(state, queries);
}

// Every molecule of `mols` screened through the summary it keeps; the hits.
std::size_t screen_kept(const std::vector<ops::Molecule>& mols,
                        const std::vector<search::CompiledQuery>& queries) {
  search::SubstructMatchParams params;
  params.max_matches = 1;
  std::size_t hits = 0;
  for (const ops::Molecule& molecule : mols) {
    const search::MatchTarget target = ops::match_target_of_molecule(molecule);
    const search::PreparedTarget prepared = ops::prepared_target_of_molecule(molecule, target);
    for (const auto& query : queries) {
      auto found = search::count_compiled_matches(target, query, params, prepared);
      hits += found && *found != 0 ? 1 : 0;
    }
  }
  return hits;
}

// New values over copies of the molecules' blocks (nothing kept yet).
std::vector<ops::Molecule> fresh_values(const std::vector<ops::Molecule>& mols) {
  std::vector<ops::Molecule> out;
  out.reserve(mols.size());
  for (const ops::Molecule& molecule : mols) {
    const ops::MoleculeBlocks& blocks = *molecule.blocks();
    auto copy = std::make_shared<const ops::MoleculeBlocks>(ops::MoleculeBlocks{
        blocks.topology, blocks.coordinates, blocks.properties, blocks.derived,
        blocks.fully_sanitized});
    out.emplace_back(std::move(copy));
  }
  return out;
}

void BM_ScreenThreePatternsKept(benchmark::State& state) {
  static const auto queries = compile({"[CX3](=O)[OX2H1]", "c1ccccc1", "[#6][F,Cl,Br,I]"});
  const std::vector<ops::Molecule> mols = fresh_values(molecules());
  screen_kept(mols, queries);
  std::size_t kept_bytes = 0;
  for (const ops::Molecule& molecule : mols) {
    if (const search::SearchSummary* summary = ops::kept_search_summary(molecule)) {
      kept_bytes += summary->bytes();
    }
  }
  std::size_t screened = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    hits += screen_kept(mols, queries);
    screened += mols.size();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(screened), benchmark::Counter::kIsRate);
  state.counters["hits/iteration"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["kept bytes/molecule"] =
      static_cast<double>(kept_bytes) / static_cast<double>(mols.size());
}

void BM_ScreenThreePatternsKeeping(benchmark::State& state) {
  static const auto queries = compile({"[CX3](=O)[OX2H1]", "c1ccccc1", "[#6][F,Cl,Br,I]"});
  std::size_t screened = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ops::Molecule> mols = fresh_values(molecules());
    state.ResumeTiming();
    hits += screen_kept(mols, queries);
    screened += mols.size();
    state.PauseTiming();
    mols.clear();
    state.ResumeTiming();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(screened), benchmark::Counter::kIsRate);
  state.counters["hits/iteration"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_ScreenThreePatternsValidated(benchmark::State& state) {
  static const auto queries = compile({"[CX3](=O)[OX2H1]", "c1ccccc1", "[#6][F,Cl,Br,I]"});
  screen(state, queries, true);
}

void BM_ScreenThreePatternsRecursive(benchmark::State& state) {
  static const auto queries =
      compile({"[CX3](=O)[OX2H1]", "[NX3;H2,H1;!$(NC=O)]", "c1ccccc1"});
  screen(state, queries);
}

void BM_PrepareOnly(benchmark::State& state) {
  static const std::vector<search::CompiledQuery> none;
  screen(state, none);
}

void BM_ScreenAcid(benchmark::State& state) {
  static const auto queries = compile({"[CX3](=O)[OX2H1]"});
  screen(state, queries);
}

void BM_ScreenBenzene(benchmark::State& state) {
  static const auto queries = compile({"c1ccccc1"});
  screen(state, queries);
}

void BM_ScreenHalogen(benchmark::State& state) {
  static const auto queries = compile({"[#6][F,Cl,Br,I]"});
  screen(state, queries);
}

void BM_CountFunctionalGroups(benchmark::State& state) {
  static const auto queries = compile({"[CX3](=O)[OX2H1]"});
  const auto& mols = molecules();
  search::SubstructMatchParams params;
  params.max_matches = 0;
  std::size_t screened = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : mols) {
      const search::MatchTarget target = ops::match_target_of_molecule(molecule);
      auto prepared = search::prepare_match_target(molecule.topology(), *target.ring_info,
                                                   target.valence_caches);
      auto found = search::count_compiled_matches(target, queries[0], params, *prepared);
      benchmark::DoNotOptimize(found);
    }
    screened += mols.size();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(screened), benchmark::Counter::kIsRate);
}

void BM_MoleculeHasSubstructMatch(benchmark::State& state) {
  static const model::QueryGraph query = *smarts::parse_smarts_query("[CX3](=O)[OX2H1]");
  const auto& mols = molecules();
  std::size_t screened = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : mols) {
      auto found = ops::substruct_match_op(molecule, query);
      benchmark::DoNotOptimize(found);
    }
    screened += mols.size();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(screened), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ScreenThreePatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenThreePatternsKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenThreePatternsKeeping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenThreePatternsValidated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenThreePatternsRecursive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenAcid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenBenzene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenHalogen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountFunctionalGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoleculeHasSubstructMatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
namespace {
// One search of aspirin, warm: an impossible query, a one-atom query, the
// acid and the benzene ring.
void BM_SingleSearch(benchmark::State& state) {
  static const auto queries = compile({"[Xe]", "[#6]", "[CX3](=O)[OX2H1]", "c1ccccc1"});
  static const ops::Molecule molecule = *ops::molecule_from_smiles("CC(=O)Oc1ccccc1C(=O)O", {});
  const search::MatchTarget target = ops::match_target_of_molecule(molecule);
  auto prepared = search::prepare_match_target(molecule.topology(), *target.ring_info, target.valence_caches);
  search::SubstructMatchParams params;
  params.max_matches = 1;
  const auto& query = queries[state.range(0)];
  for (auto _ : state) {
    auto found = search::count_compiled_matches(target, query, params, *prepared);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SingleSearch)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
// Preparing aspirin as a checked target.
void BM_PrepareTarget(benchmark::State& state) {
  static const ops::Molecule molecule = *ops::molecule_from_smiles("CC(=O)Oc1ccccc1C(=O)O", {});
  for (auto _ : state) {
    const search::MatchTarget target = ops::match_target_of_molecule(molecule);
    auto prepared = search::prepare_match_target(molecule.topology(), *target.ring_info, target.valence_caches);
    benchmark::DoNotOptimize(prepared);
  }
}
BENCHMARK(BM_PrepareTarget);
}
