// SD-record writing speed over the drug set: molecules that already
// carry a 2D layout (read back from records written once, so every record
// has coordinates and wedges), written as V2000 and as V3000 records; the
// same with a title and data fields; the same with the layout made for
// each record; and the forward reader over the written file with
// sanitization, as the Python SdfReader runs it.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "molfile_test_support.hpp"
#include "ops/molfile_op.hpp"

namespace {

using namespace tarvex;
using namespace tarvex::molfile::testing;

struct WriteSet {
  std::vector<ops::Molecule> plain;      // from SMILES, no coordinates
  std::vector<ops::Molecule> laid_out;   // read back from written records
  std::vector<ops::Molecule> with_fields;  // the same with a title and data fields
  std::string file;                      // the written records
  std::size_t atoms = 0;
};

const WriteSet& write_set() {
  static const WriteSet set = [] {
    WriteSet out;
    for (const auto& [id, text] : drug_smiles()) {
      auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
      if (!molecule) continue;
      auto record = ops::molecule_to_sdf_record(*molecule, molfile::MolBlockWriteParams{});
      if (!record) continue;
      auto back = ops::molecule_from_sdf_text(*record, molfile::SdfParseOptions{});
      if (!back) continue;
      out.atoms += back->topology().atoms.size();
      out.file += *record;
      // The record with a title and four data fields, read back as a
      // molecule from a file comes (its valences and rings known). The
      // block runs from the title's line feed to the "$$$$" line.
      const std::size_t title_end = record->find('\n');
      const std::string block = record->substr(title_end, record->size() - title_end - 5);
      const std::string titled = id + block + ">  <ID>  \n" + id + "\n\n>  <SMILES>  \n" + text +
                                 "\n\n>  <NOTE>  \nfirst line of a note\nand its second line\n\n"
                                 ">  <SOURCE>  \nDrugBank\n\n$$$$\n";
      auto with_fields = ops::molecule_from_sdf_text(titled, molfile::SdfParseOptions{});
      if (!with_fields) continue;
      out.with_fields.push_back(std::move(*with_fields));
      out.plain.push_back(std::move(*molecule));
      out.laid_out.push_back(std::move(*back));
    }
    return out;
  }();
  return set;
}

void write_records(benchmark::State& state, const std::vector<ops::Molecule>& molecules,
                   molfile::SdfFormat format) {
  molfile::MolBlockWriteParams params;
  params.format = format;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : molecules) {
      auto text = ops::molecule_to_sdf_record(molecule, params);
      if (!text) {
        state.SkipWithError(text.error().message().c_str());
        return;
      }
      bytes += text->size();
      benchmark::DoNotOptimize(text->data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * molecules.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["molecules"] = static_cast<double>(molecules.size());
}

void BM_WriteSdfV2000(benchmark::State& state) {
  write_records(state, write_set().laid_out, molfile::SdfFormat::V2000);
}
BENCHMARK(BM_WriteSdfV2000)->Unit(benchmark::kMillisecond);

void BM_WriteSdfV3000(benchmark::State& state) {
  write_records(state, write_set().laid_out, molfile::SdfFormat::V3000);
}
BENCHMARK(BM_WriteSdfV3000)->Unit(benchmark::kMillisecond);

// Records with a title and four data fields each, the writer checking that
// every text reads back.
void BM_WriteSdfWithDataFields(benchmark::State& state) {
  write_records(state, write_set().with_fields, molfile::SdfFormat::V2000);
}
BENCHMARK(BM_WriteSdfWithDataFields)->Unit(benchmark::kMillisecond);

// Molecules without coordinates: every record gets its layout made first.
void BM_WriteSdfWithLayout(benchmark::State& state) {
  write_records(state, write_set().plain, molfile::SdfFormat::V2000);
}
BENCHMARK(BM_WriteSdfWithLayout)->Unit(benchmark::kMillisecond);

// The written file read forward with sanitization into molecules.
void BM_ReadWrittenSdf(benchmark::State& state) {
  const WriteSet& set = write_set();
  std::size_t records = 0;
  for (auto _ : state) {
    molfile::SdfStreamReader reader;
    reader.source = std::make_unique<molfile::TextLineSource>(set.file);
    for (;;) {
      auto next = molfile::read_next_sdf_record(reader);
      if (!next) continue;
      if (!*next) break;
      auto molecule = ops::molecule_from_sdf_record(std::move((*next)->record));
      benchmark::DoNotOptimize(molecule);
      ++records;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.file.size()));
}
BENCHMARK(BM_ReadWrittenSdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
