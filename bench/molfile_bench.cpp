// SD-file reading speed over 2D drawings of the drug set: records per
// second for the molblock and data-field grammar alone (no post-processing;
// V2000, and V3000 records of the same molecules), for reading with the default finishing (stereo from wedges, sanitization,
// hydrogen removal) into molecules, and for the forward reader over the
// whole file text; reading the same molecules from SMILES is the baseline.
// The drawings (coordinates and wedges) are made once by the
// tests' own embedding code; two data fields per record.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drawn_molecules.hpp"
#include "molfile_test_support.hpp"

namespace {

using namespace tarvex;
using namespace tarvex::molfile::testing;

struct DrawnSet {
  std::vector<std::string> records;
  std::vector<std::string> smiles;  // the SMILES field of each record
  std::string file;
  std::size_t atoms = 0;
};

// One SD record per drug that reads from SMILES: a flat embedding with
// wedges for its stereocentres (plain flat coordinates when no drawing
// satisfies every centre quickly), the id and the SMILES as data fields.
DrawnSet generate() {
    DrawnSet out;
    for (const auto& [id, text] : drug_smiles()) {
      auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
      if (!molecule) continue;
      auto kekule = kekule_form(molecule->topology());
      if (!kekule) continue;
      std::vector<Vec3> xy;
      std::vector<Wedge> wedges;
      if (auto drawing = draw(*kekule, 1, 300, 3)) {
        xy = std::move(drawing->xy);
        wedges = std::move(drawing->wedges);
      } else if (auto flat = Embedder(*kekule, true).embed(1, 300, 1)) {
        xy = std::move(*flat);
      } else {
        continue;
      }
      std::vector<std::size_t> order(kekule->atoms.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::string record = write_molblock(*kekule, xy, wedges, false, order, false, id, 1);
      record += ">  <ID>\n" + id + "\n\n>  <SMILES>\n" + text + "\n\n$$$$\n";
      out.atoms += kekule->atoms.size();
      out.file += record;
      out.records.push_back(std::move(record));
    }
    return out;
}

std::vector<std::string> smiles_fields(const std::vector<std::string>& records) {
  std::vector<std::string> out;
  const std::string header = ">  <SMILES>\n";
  for (const std::string& record : records) {
    const std::size_t at = record.find(header);
    if (at == std::string::npos) continue;
    const std::size_t start = at + header.size();
    out.push_back(record.substr(start, record.find('\n', start) - start));
  }
  return out;
}

// The drawings take a while to make: they are kept in the temporary folder
// and made again only when missing.
const DrawnSet& drawn_set() {
  static const DrawnSet set = [] {
    const auto cache = std::filesystem::temp_directory_path() / "tarvex_molfile_bench_drugs_v2.sdf";
    DrawnSet out;
    std::ifstream in(cache, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    out.file = text.str();
    if (out.file.empty()) {
      out = generate();
      std::ofstream(cache, std::ios::binary) << out.file;
      out.smiles = smiles_fields(out.records);
      return out;
    }
    std::size_t start = 0;
    while (start < out.file.size()) {
      const std::size_t end = out.file.find("$$$$\n", start);
      if (end == std::string::npos) break;
      out.records.push_back(out.file.substr(start, end + 5 - start));
      start = end + 5;
    }
    out.smiles = smiles_fields(out.records);
    return out;
  }();
  return set;
}

void report(benchmark::State& state, std::size_t records, std::size_t failures) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * records),
                         benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["records"] = static_cast<double>(records);
}

void BM_ParseRecordsWithoutPostprocessing(benchmark::State& state) {
  const DrawnSet& set = drawn_set();
  molfile::SdfParseOptions options;
  options.postprocess.reset();
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const std::string& record : set.records) {
      auto parsed = molfile::parse_sdf_record(record, options);
      if (!parsed) ++failures;
      benchmark::DoNotOptimize(parsed);
    }
  }
  report(state, set.records.size(), failures);
}
BENCHMARK(BM_ParseRecordsWithoutPostprocessing)->Unit(benchmark::kMillisecond);

// The same molecules as V3000 records (read from the drawings and written
// again), for the V3000 grammar alone.
const std::vector<std::string>& v3000_records() {
  static const std::vector<std::string> records = [] {
    std::vector<std::string> out;
    molfile::MolBlockWriteParams params;
    params.format = molfile::SdfFormat::V3000;
    for (const std::string& record : drawn_set().records) {
      auto molecule = ops::molecule_from_sdf_text(record, molfile::SdfParseOptions{});
      if (!molecule) continue;
      auto text = ops::molecule_to_sdf_record(*molecule, params);
      if (text) out.push_back(std::move(*text));
    }
    return out;
  }();
  return records;
}

void BM_ParseV3000RecordsWithoutPostprocessing(benchmark::State& state) {
  const std::vector<std::string>& records = v3000_records();
  molfile::SdfParseOptions options;
  options.postprocess.reset();
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const std::string& record : records) {
      auto parsed = molfile::parse_sdf_record(record, options);
      if (!parsed) ++failures;
      benchmark::DoNotOptimize(parsed);
    }
  }
  report(state, records.size(), failures);
}
BENCHMARK(BM_ParseV3000RecordsWithoutPostprocessing)->Unit(benchmark::kMillisecond);

void BM_ReadMoleculesSanitized(benchmark::State& state) {
  const DrawnSet& set = drawn_set();
  const molfile::SdfParseOptions options;
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const std::string& record : set.records) {
      auto molecule = ops::molecule_from_sdf_text(record, options);
      if (!molecule) ++failures;
      benchmark::DoNotOptimize(molecule);
    }
  }
  report(state, set.records.size(), failures);
}
BENCHMARK(BM_ReadMoleculesSanitized)->Unit(benchmark::kMillisecond);

void BM_StreamFileSanitized(benchmark::State& state) {
  const DrawnSet& set = drawn_set();
  std::size_t failures = 0;
  std::size_t records = 0;
  for (auto _ : state) {
    failures = 0;
    records = 0;
    molfile::SdfStreamReader reader;
    reader.source = std::make_unique<molfile::TextLineSource>(set.file);
    while (true) {
      auto next = molfile::read_next_sdf_record(reader);
      if (!next) {
        ++failures;
        ++records;
        continue;
      }
      if (!*next) break;
      ++records;
      benchmark::DoNotOptimize(next);
    }
  }
  report(state, records, failures);
}
BENCHMARK(BM_StreamFileSanitized)->Unit(benchmark::kMillisecond);

// The same molecules from their SMILES, with sanitization: the share of the
// time the core's finishing takes whatever the input format.
void BM_ReadSmilesSanitized(benchmark::State& state) {
  const DrawnSet& set = drawn_set();
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const std::string& text : set.smiles) {
      auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
      if (!molecule) ++failures;
      benchmark::DoNotOptimize(molecule);
    }
  }
  report(state, set.smiles.size(), failures);
}
BENCHMARK(BM_ReadSmilesSanitized)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
