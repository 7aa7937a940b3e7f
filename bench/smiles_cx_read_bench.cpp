// What the CX block costs the SMILES reader. Every drug that reads gets a 2D
// layout and is written as CX-SMILES (coordinates, wedges, enhanced stereo
// where it has stereo centres); the reader then reads the SMILES part alone
// and the whole line. The ratio of the two rates is the block's overhead.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "drug_set.hpp"
#include "ops/coords2d_op.hpp"
#include "ops/smiles_op.hpp"
#include "read_data_file.hpp"
#include "smiles/cx_read.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/smiles_reader.hpp"

namespace {

using tarvex::smiles::parse_smiles;
using tarvex::smiles::SmilesParseParams;

// Times reading over several written forms of the same molecules, so that differences between the
// rates come from the CX block and not from the choice of molecules. The forms are built once, on
// first use, and every benchmark here shares them read-only. Each benchmark hands one of the
// vectors to a common loop: the reader, the full molecule construction, or the block parser alone.
// The vectors are filled together, so one index means the same molecule in all of them.
struct Lines {
  std::vector<std::string> plain;   // the SMILES part of each CX line
  std::vector<std::string> cx;      // the whole line
  std::vector<std::string> no_xyz;  // the line written without coordinates
  std::vector<std::string> xyz;     // the line with coordinates alone
  std::size_t block_bytes = 0;
};

// Chiral centres get an "&1" group so the block also has a stereo section.
std::string with_and_group(const tarvex::model::TopologyBlock& topology, std::string text) {
  // Indices count from 0 in topology order, so the topology must come from reading this same text.
  // With tagged atoms 1 and 4 the list becomes "1,4" and the returned line ends in " |&1:1,4|".
  std::string atoms;
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    const auto tag = topology.atoms[i].body.chiral_tag;
    if (tag == tarvex::model::ChiralTag::TetrahedralCw ||
        tag == tarvex::model::ChiralTag::TetrahedralCcw) {
      atoms += (atoms.empty() ? "" : ",") + std::to_string(i);
    }
  }
  // With no tagged atom the text goes back unchanged, because the group would have no members.
  if (atoms.empty()) return text;
  return text + " |&1:" + atoms + "|";
}

// The static is filled by the first call, which happens while a benchmark evaluates its arguments,
// so the layout and writing work stays outside the timed loops. Later calls return the same
// object.
const Lines& cx_lines() {
  static const Lines lines = [] {
    Lines out;
    const auto path = tarvex::bench::drug_set_path();
    for (const std::string& line : tarvex::smiles::testing::read_lines(path)) {
      // Keeps the text before the first space or tab. A line with neither gives npos, and substr
      // then takes the whole line.
      const std::string smiles = line.substr(0, line.find_first_of(" \t"));
      auto molecule = tarvex::ops::molecule_from_smiles(smiles, {});
      // Each failed step from here on skips the molecule before anything is pushed, which keeps
      // the vectors equal in length and order.
      if (!molecule) continue;
      // The indices for the group are known only after a first read, so the molecule is read again
      // with the group appended.
      auto staged = tarvex::ops::molecule_from_smiles(
          with_and_group(molecule->topology(), smiles), {});
      if (!staged) continue;
      auto laid_out = tarvex::ops::with_2d_coordinates_op(*staged);
      if (!laid_out) continue;
      auto written = tarvex::smiles::write_cx_smiles(laid_out->topology(), laid_out->coordinates(),
                                                     laid_out->properties(), nullptr, {});
      if (!written) continue;
      tarvex::smiles::CxSmilesWriteParams no_xyz;
      no_xyz.fields = tarvex::smiles::CxSmilesFields::ALL_BUT_COORDS;
      auto without = tarvex::smiles::write_cx_smiles(
          laid_out->topology(), laid_out->coordinates(), laid_out->properties(), nullptr, no_xyz);
      if (!without) continue;
      tarvex::smiles::CxSmilesWriteParams only_xyz;
      only_xyz.fields = tarvex::smiles::CxSmilesFields::COORDS;
      auto coordinates = tarvex::smiles::write_cx_smiles(
          laid_out->topology(), laid_out->coordinates(), laid_out->properties(), nullptr, only_xyz);
      if (!coordinates) continue;
      // The first blank ends the SMILES part: in "CCO |...|" it is at 3, so the plain form is
      // "CCO".
      const std::size_t blank = written->find(' ');
      if (blank == std::string::npos) continue;
      out.plain.push_back(written->substr(0, blank));
      // Counts from the blank to the end, so the separator is included: a 20-character line with
      // its blank at 3 adds 17.
      out.block_bytes += written->size() - blank;
      // The move comes after the plain part and the size have been taken, since both read the
      // string it empties.
      out.cx.push_back(std::move(*written));
      out.no_xyz.push_back(std::move(*without));
      out.xyz.push_back(std::move(*coordinates));
    }
    return out;
  }();
  return lines;
}

void read_all(benchmark::State& state, const std::vector<std::string>& lines) {
  if (lines.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  const SmilesParseParams params;
  std::size_t failures = 0;
  for (auto _ : state) {
    // Reset on every pass, so the counter holds the failures of one pass: 3 unreadable lines give
    // 3, however many iterations run.
    failures = 0;
    for (const std::string& line : lines) {
      auto result = parse_smiles(line, params, false);
      if (!result) ++failures;
      benchmark::DoNotOptimize(result);
    }
  }
  // Lines that fail to read count as processed too, since their time is in the measurement.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.counters["molecules_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["molecules"] = static_cast<double>(lines.size());
}

void BM_ReadSmilesPartOnly(benchmark::State& state) { read_all(state, cx_lines().plain); }
BENCHMARK(BM_ReadSmilesPartOnly)->Unit(benchmark::kMillisecond);

// Set against the SMILES part alone, this shows the cost of the other CX fields; set against the
// whole line, the cost of the coordinates.
void BM_ReadWithCxBlockWithoutCoordinates(benchmark::State& state) {
  read_all(state, cx_lines().no_xyz);
}
BENCHMARK(BM_ReadWithCxBlockWithoutCoordinates)->Unit(benchmark::kMillisecond);

void BM_ReadWithCoordinatesOnly(benchmark::State& state) { read_all(state, cx_lines().xyz); }
BENCHMARK(BM_ReadWithCoordinatesOnly)->Unit(benchmark::kMillisecond);

void BM_ReadWithCxBlock(benchmark::State& state) {
  read_all(state, cx_lines().cx);
  const Lines& lines = cx_lines();
  // After a skipped run there are no lines, and the average would divide by zero.
  if (!lines.cx.empty()) {
    state.counters["block_bytes_per_molecule"] =
        static_cast<double>(lines.block_bytes) / static_cast<double>(lines.cx.size());
  }
}
BENCHMARK(BM_ReadWithCxBlock)->Unit(benchmark::kMillisecond);

// The whole construction of a molecule (reading, sanitization, stereo), as
// Molecule.from_smiles does it.
void build_all(benchmark::State& state, const std::vector<std::string>& lines) {
  if (lines.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const std::string& line : lines) {
      // Takes the same lines as the reader benchmarks, so the gap between the two rates is the
      // work done after parsing.
      auto result = tarvex::ops::molecule_from_smiles(line, {});
      if (!result) ++failures;
      benchmark::DoNotOptimize(result);
    }
  }
  state.counters["molecules_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}

void BM_MoleculeFromSmilesPartOnly(benchmark::State& state) { build_all(state, cx_lines().plain); }
BENCHMARK(BM_MoleculeFromSmilesPartOnly)->Unit(benchmark::kMillisecond);

void BM_MoleculeFromCxSmilesWithoutCoordinates(benchmark::State& state) {
  build_all(state, cx_lines().no_xyz);
}
BENCHMARK(BM_MoleculeFromCxSmilesWithoutCoordinates)->Unit(benchmark::kMillisecond);

void BM_MoleculeFromCxSmiles(benchmark::State& state) { build_all(state, cx_lines().cx); }
BENCHMARK(BM_MoleculeFromCxSmiles)->Unit(benchmark::kMillisecond);

// The block reader alone, without the molecule: the text part of the cost.
void parse_blocks(benchmark::State& state, const std::vector<std::string>& texts) {
  const Lines& lines = cx_lines();
  // Checking one vector is enough for whichever was passed in, because they are all filled
  // together.
  if (lines.cx.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  for (auto _ : state) {
    for (const std::string& line : texts) {
      // A view from the first bar to the end, so no copy is timed. The line must contain a bar:
      // without one, find gives npos and substr throws.
      const std::string_view text = std::string_view(line).substr(line.find('|'));
      auto parsed = tarvex::smiles::parse_cx_extensions(text, std::nullopt);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.counters["molecules_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * texts.size()), benchmark::Counter::kIsRate);
}
void BM_ParseCxBlocksOnly(benchmark::State& state) { parse_blocks(state, cx_lines().cx); }
BENCHMARK(BM_ParseCxBlocksOnly)->Unit(benchmark::kMillisecond);

void BM_ParseCoordinateBlocksOnly(benchmark::State& state) { parse_blocks(state, cx_lines().xyz); }
BENCHMARK(BM_ParseCoordinateBlocksOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
