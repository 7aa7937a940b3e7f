// How the cost of the main molecule paths grows with the molecule: parsing
// SMILES, sanitizing, writing canonical SMILES, reading a molecule from
// SMILES (with sanitization and stereo perception), ranking its atoms for
// stereo perception (CIP ranks) and reading a V3000 molfile, each over long
// chains, poly-alanine peptides, polythiophene, branched chains, chiral
// chains and linear acenes of about 100, 1,000, 10,000 and 100,000 atoms.
// Canonical CX-SMILES is measured on the stereo families: chiral chains,
// chains of trans double bonds, chiral chains whose centres all lie in one
// AND group and chiral chains whose centres alternate between two AND groups
// (atoms of two groups compare the ranks of all members, so every split
// sorts its whole class again: that family still grows quadratically).
// The counter `per_atom` is the CPU time per atom: it should stay nearly
// flat from one size to the next. Where it does not yet (the ring-symmetry
// pass of canonical ranking searches from every ring atom), the large sizes
// take minutes: filter them out for a quick run.
//
// Run on one core (`--benchmark_filter=...` picks a family), e.g.
//   taskset -c 2 build/release/bench/scaling_bench --benchmark_min_time=0.2s
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/sanitize/sanitize.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

using namespace tarvex;

enum Family : std::int64_t {
  Chain,
  Peptide,
  Polythiophene,
  Branched,
  ChiralChain,
  Acene,
  TransChain,
  GroupedChiralChain,
  TwoGroupChiralChain
};

std::string repeated(std::string_view unit, std::int64_t atoms, std::int64_t unit_atoms,
                     std::string_view tail = "") {
  std::string text;
  const std::int64_t units = std::max<std::int64_t>(1, atoms / unit_atoms);
  text.reserve(static_cast<std::size_t>(units) * unit.size() + tail.size());
  for (std::int64_t i = 0; i < units; ++i) text += unit;
  text += tail;
  return text;
}

// Thiophene rings joined 2,5 into one chain; each unit reuses ring number 1.
std::string polythiophene(std::int64_t atoms) {
  std::string text = repeated("c1ccc(s1)-", atoms, 5);
  text.pop_back();
  return text;
}

// A linear acene of k rings (4k + 2 atoms) written as a ladder walked along
// its top edge: each rung opens a ring number that the next branch closes,
// so at most three numbers are open at once, whatever the length.
std::string acene(std::int64_t atoms) {
  const std::int64_t rings = std::max<std::int64_t>(2, (atoms - 2) / 4);
  const std::int64_t rungs = rings - 1;
  const auto label = [](std::int64_t rung) { return std::to_string(2 + rung % 2); };
  std::string text = "c1(ccccc1" + label(1) + ")";
  for (std::int64_t i = 2; i <= rungs; ++i) text += "cc(c" + label(i) + "c" + label(i - 1) + ")";
  text += "cccc" + label(rungs);
  return text;
}

std::string family_smiles(std::int64_t family, std::int64_t atoms) {
  switch (family) {
    case Chain:
      return std::string(static_cast<std::size_t>(atoms), 'C');
    case Peptide:
      return repeated("N[C@@H](C)C(=O)", atoms, 5, "O");
    case Polythiophene:
      return polythiophene(atoms);
    case Branched:
      return repeated("CC(C)", atoms, 3, "C");
    case ChiralChain:
      return repeated("C[C@H](O)", atoms, 3, "C");
    case TransChain:
      return repeated("C/C=C/C", atoms, 4);
    case GroupedChiralChain:
    case TwoGroupChiralChain: {
      const std::int64_t groups = family == GroupedChiralChain ? 1 : 2;
      std::string text = repeated("C[C@H](O)", atoms, 3, "C") + " |";
      for (std::int64_t group = 0; group < groups; ++group) {
        text += (group == 0 ? "&" : ",&") + std::to_string(group + 1) + ":";
        bool first = true;
        for (std::int64_t centre = 1 + 3 * group; centre + 2 < std::max<std::int64_t>(3, atoms);
             centre += 3 * groups) {
          if (!first) text += ',';
          text += std::to_string(centre);
          first = false;
        }
      }
      return text + "|";
    }
    default:
      return acene(atoms);
  }
}

const char* family_name(std::int64_t family) {
  static constexpr const char* names[] = {"chain",        "peptide", "polythiophene",
                                          "branched",     "chiral_chain", "acene",
                                          "trans_chain", "grouped_chiral_chain",
                                          "two_group_chiral_chain"};
  return names[family];
}

// Linear acenes above this many atoms are skipped unless the environment
// variable TARVEX_SCALING_ACENE_MAX raises it: reading a fused ladder of
// 10,000 atoms does not finish in minutes while ring and aromaticity
// perception of fused systems still grows faster than linearly.
std::int64_t acene_limit() {
  if (const char* limit = std::getenv("TARVEX_SCALING_ACENE_MAX")) return std::atoll(limit);
  return 1000;
}

// The inputs of one family and size, each made once on first use.
struct Input {
  std::string smiles;
  std::size_t atoms = 0;
  std::optional<smiles::ParsedGraphCarrier> finished;
  std::optional<std::string> molfile;
};

Input& input(std::int64_t family, std::int64_t atoms) {
  static std::map<std::pair<std::int64_t, std::int64_t>, Input> made;
  const auto key = std::make_pair(family, atoms);
  if (auto found = made.find(key); found != made.end()) return found->second;
  Input in;
  in.smiles = family_smiles(family, atoms);
  auto parsed = smiles::parse_smiles(in.smiles, {}, false);
  if (!parsed) std::abort();
  in.atoms = parsed->topology.atoms.size();
  return made.emplace(key, std::move(in)).first->second;
}

// The molecule read with the reader's finishing steps (sanitization,
// stereo perception), as canonical writing starts from; null when the
// reader refuses it (CIP invariants of chiral chains near 100,000 atoms
// leave the range the ranking keeps them in).
const smiles::ParsedGraphCarrier* finished(Input& in) {
  if (!in.finished) {
    auto parsed = smiles::parse_smiles(in.smiles, {}, true);
    if (!parsed) return nullptr;
    in.finished = std::move(*parsed);
  }
  return &*in.finished;
}

// A V3000 molfile of the molecule without coordinates ("" when it cannot
// be written).
const std::string& molfile_text(Input& in) {
  if (!in.molfile) {
    in.molfile.emplace();
    auto molecule = ops::molecule_from_smiles(in.smiles, smiles::SmilesParseParams{});
    if (!molecule) return *in.molfile;
    molfile::MolBlockWriteParams params;
    params.format = molfile::SdfFormat::V3000;
    params.include_coordinates = false;
    if (auto block = ops::molecule_to_mol_block(*molecule, params)) *in.molfile = std::move(*block);
  }
  return *in.molfile;
}

bool skipped(benchmark::State& state) {
  if (state.range(0) == Acene && state.range(1) > acene_limit()) {
    state.SkipWithError("acene above TARVEX_SCALING_ACENE_MAX");
    return true;
  }
  return false;
}

void per_atom(benchmark::State& state, const Input& in) {
  state.SetLabel(family_name(state.range(0)));
  state.counters["atoms"] = static_cast<double>(in.atoms);
  state.counters["per_atom"] = benchmark::Counter(
      static_cast<double>(in.atoms), benchmark::Counter::kIsIterationInvariantRate |
                                         benchmark::Counter::kInvert);
}

void BM_ParseSmiles(benchmark::State& state) {
  if (skipped(state)) return;
  const Input& in = input(state.range(0), state.range(1));
  for (auto _ : state) {
    auto parsed = smiles::parse_smiles(in.smiles, {}, false);
    if (!parsed) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  per_atom(state, in);
}

void BM_Sanitize(benchmark::State& state) {
  if (skipped(state)) return;
  const Input& in = input(state.range(0), state.range(1));
  auto parsed = smiles::parse_smiles(in.smiles, {}, false);
  if (!parsed) std::abort();
  for (auto _ : state) {
    auto sanitized = core::sanitize_topology(parsed->topology, core::sanitize_operations::all);
    if (!sanitized) state.SkipWithError("sanitize failed");
    benchmark::DoNotOptimize(sanitized);
  }
  per_atom(state, in);
}

// The finished molecule of an input, or nothing with the benchmark skipped.
const smiles::ParsedGraphCarrier* finished_or_skip(benchmark::State& state, Input& in) {
  const smiles::ParsedGraphCarrier* read = finished(in);
  if (read == nullptr) state.SkipWithError("read failed");
  return read;
}

void BM_CanonicalSmiles(benchmark::State& state) {
  if (skipped(state)) return;
  Input& in = input(state.range(0), state.range(1));
  const smiles::ParsedGraphCarrier* read = finished_or_skip(state, in);
  if (read == nullptr) return;
  const smiles::ParsedGraphCarrier& molecule = *read;
  for (auto _ : state) {
    auto text = smiles::write_smiles(molecule.topology, molecule.properties, nullptr, {});
    if (!text) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(text);
  }
  per_atom(state, in);
}

void BM_CanonicalCxSmiles(benchmark::State& state) {
  Input& in = input(state.range(0), state.range(1));
  const smiles::ParsedGraphCarrier* read = finished_or_skip(state, in);
  if (read == nullptr) return;
  const smiles::ParsedGraphCarrier& molecule = *read;
  for (auto _ : state) {
    auto text = smiles::write_cx_smiles(molecule.topology, molecule.coordinates,
                                        molecule.properties, nullptr, {});
    if (!text) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(text);
  }
  per_atom(state, in);
}

void BM_ReadSmiles(benchmark::State& state) {
  if (skipped(state)) return;
  const Input& in = input(state.range(0), state.range(1));
  for (auto _ : state) {
    auto molecule = ops::molecule_from_smiles(in.smiles, smiles::SmilesParseParams{});
    if (!molecule) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(molecule);
  }
  per_atom(state, in);
}

// The CIP ranks stereo perception prepares, on the molecule as read.
void BM_CipRanks(benchmark::State& state) {
  if (skipped(state)) return;
  const Input& in = input(state.range(0), state.range(1));
  auto molecule = ops::molecule_from_smiles(in.smiles, smiles::SmilesParseParams{});
  if (!molecule || !molecule->derived().valence_cache) {
    state.SkipWithError("read failed");
    return;
  }
  core::ValenceRows valences;
  for (const std::uint32_t v : molecule->derived().valence_cache->explicit_valence) {
    valences.explicit_valence.push_back(static_cast<std::int32_t>(v));
  }
  for (const std::uint32_t h : molecule->derived().valence_cache->implicit_hydrogens) {
    valences.implicit_hydrogens.push_back(static_cast<std::int32_t>(h));
  }
  for (auto _ : state) {
    auto ranks = core::compute_cip_ranks(molecule->topology(), valences, nullptr);
    if (!ranks) state.SkipWithError("ranking failed");
    benchmark::DoNotOptimize(ranks);
  }
  per_atom(state, in);
}

void BM_ReadMolfile(benchmark::State& state) {
  if (skipped(state)) return;
  Input& in = input(state.range(0), state.range(1));
  const std::string& text = molfile_text(in);
  if (text.empty()) {
    state.SkipWithError("no molfile written");
    return;
  }
  const molfile::SdfParseOptions options;
  for (auto _ : state) {
    auto molecule = ops::molecule_from_sdf_text(text, options);
    if (!molecule) state.SkipWithError("molfile read failed");
    benchmark::DoNotOptimize(molecule);
  }
  per_atom(state, in);
}

void sizes(benchmark::internal::Benchmark* bench) {
  for (std::int64_t family = Chain; family <= Acene; ++family) {
    for (const std::int64_t atoms : {100, 1000, 10000, 100000}) bench->Args({family, atoms});
  }
}

void stereo_sizes(benchmark::internal::Benchmark* bench) {
  for (const std::int64_t family :
       {ChiralChain, TransChain, GroupedChiralChain, TwoGroupChiralChain}) {
    for (const std::int64_t atoms : {100, 1000, 10000, 100000}) bench->Args({family, atoms});
  }
}

BENCHMARK(BM_ParseSmiles)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sanitize)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanonicalSmiles)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanonicalCxSmiles)->Apply(stereo_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSmiles)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CipRanks)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMolfile)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
