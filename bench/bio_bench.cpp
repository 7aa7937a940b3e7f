// PDB reading and writing speed, in bytes per second of PDB text, over large
// entries built from the 1A8O entry of tests/data: its chain repeated under new
// chain names with shifted coordinates and renumbered serials, 80 copies
// (51,520 atoms) and 320 copies (206,080 atoms, hybrid-36 serials past
// 99,999), written by the library's own writer. The conversion of a
// structure to a molecule is timed on 8 copies (5,152 atoms: protein,
// selenomethionines and waters), with the default options (proximity
// bonding, sanitisation, hydrogen removal, chirality from 3D). Hostile
// inputs (a 1 GiB line before one atom, 100,000 empty models) report their
// speed and the peak memory the read added beyond its input. CIF parsing
// (tokens, then the document with every value copied) runs over the
// 1A8O mmCIF entry repeated as 100 data blocks (about 16 MB); mmCIF reading
// into a structure over the entry's atom sites repeated under 80 chain
// names (51,520 atoms), with the heap bytes the read structure holds per
// atom beyond its atom rows (every allocation is counted: operator new
// below keeps a running total of live bytes), and mmCIF writing of that
// structure. The reading overhead of the Python binding is measured against
// the rows on crambin repeated as models to at least 100,000 atoms, the text
// bench/python_bio.py builds: read as PDB, and its mmCIF form read back, as
// text and from a file by path.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bio/bio.hpp"
#include "bio/cif/cif_tokenizer.hpp"
#include "drug_set.hpp"
#include "ops/bio_op.hpp"

namespace {

std::atomic<std::size_t> live_bytes{0};

}  // namespace

// Each block carries its size in front so that delete can subtract it.
void* operator new(std::size_t size) {
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (block == nullptr) throw std::bad_alloc();
  *block = size;
  live_bytes.fetch_add(size, std::memory_order_relaxed);
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - sizeof(std::max_align_t);
  live_bytes.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

using namespace tarvex::bio;

std::string entry_text() {
  std::ifstream in(tarvex::bench::bench_data_file("structures/1A8O.pdb"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entry's chain `copies` times, each copy its own chain.
std::string large_entry_text(int copies) {
  auto entry = read_pdb(entry_text(), "1A8O.pdb");
  if (!entry) return {};
  const BioStructureParts one = entry->into_parts();
  BioStructureParts many;
  many.input_format = one.input_format;
  many.entities = one.entities;  // every copy's chain names the entry's entity
  many.models.push_back({{0, 0}, 1});
  static constexpr std::string_view names = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int copy = 0; copy < copies; ++copy) {
    const auto residue_base = static_cast<std::uint32_t>(many.residues.size());
    const auto atom_base = static_cast<std::uint32_t>(many.atoms.size());
    for (const BioChainRow& chain : one.chains) {
      BioChainRow c = chain;
      c.residue_span.start += residue_base;
      const char name[2] = {names[copy % names.size()], names[(copy / names.size()) % names.size()]};
      c.source.auth_chain_id = *pack_ascii4(std::string_view(name, copy < 62 ? 1 : 2));
      many.chains.push_back(c);
    }
    for (const BioResidueRow& residue : one.residues) {
      BioResidueRow r = residue;
      r.chain_id += static_cast<std::uint32_t>(copy * one.chains.size());
      r.atom_span.start += atom_base;
      many.residues.push_back(r);
    }
    for (std::size_t a = 0; a < one.atoms.size(); ++a) {
      BioAtomRow atom = one.atoms[a];
      atom.residue_id += residue_base;
      atom.pdb_coordinate_text.reset();
      many.atoms.push_back(atom);
      Vector3 p = one.coordinates.positions[a];
      p[0] += 40.0 * (copy % 8);
      p[1] += 40.0 * ((copy / 8) % 8);
      p[2] += 40.0 * (copy / 64);
      many.coordinates.positions.push_back(p);
    }
  }
  many.models[0].chain_span.len = static_cast<std::uint32_t>(many.chains.size());
  auto structure = BioStructure::from_parts(std::move(many));
  if (!structure) return {};
  return format_pdb(*structure).value_or(std::string{});
}

const std::string& large_text(int copies) {
  static const std::string eighty = large_entry_text(80);
  static const std::string many = large_entry_text(320);
  return copies == 80 ? eighty : many;
}

void BM_ReadPdb(benchmark::State& state) {
  const std::string& text = large_text(static_cast<int>(state.range(0)));
  if (text.empty()) {
    state.SkipWithError("the 1A8O entry did not read");
    return;
  }
  std::size_t atoms = 0;
  for (auto _ : state) {
    auto structure = read_pdb(text, "large.pdb");
    atoms = structure ? structure->num_atoms() : 0;
    benchmark::DoNotOptimize(structure);
  }
  state.counters["atoms"] = static_cast<double>(atoms);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPdb)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

void BM_WritePdb(benchmark::State& state) {
  const std::string& text = large_text(static_cast<int>(state.range(0)));
  auto structure = read_pdb(text, "large.pdb");
  if (!structure || structure->num_atoms() == 0) {
    state.SkipWithError("the large entry did not read");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto written = format_pdb(*structure);
    bytes = written ? written->size() : 0;
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WritePdb)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

void BM_ParseCif(benchmark::State& state) {
  std::ifstream in(tarvex::bench::bench_data_file("structures/1A8O.cif"), std::ios::binary);
  std::stringstream entry;
  entry << in.rdbuf();
  const std::string one = entry.str();
  const std::size_t body = one.find('\n');
  if (one.empty() || body == std::string::npos) {
    state.SkipWithError("the 1A8O mmCIF entry is missing");
    return;
  }
  std::string text;
  for (int copy = 0; copy < 100; ++copy) text += "data_copy" + std::to_string(copy) + one.substr(body);
  std::size_t blocks = 0;
  for (auto _ : state) {
    auto document = parse_cif(text, "copies.cif");
    blocks = document ? document->blocks.size() : 0;
    benchmark::DoNotOptimize(document);
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCif)->Unit(benchmark::kMillisecond);

// The token scan alone over the same hundred copies of 1A8O.
void BM_TokenizeCif(benchmark::State& state) {
  std::ifstream in(tarvex::bench::bench_data_file("structures/1A8O.cif"), std::ios::binary);
  std::stringstream entry;
  entry << in.rdbuf();
  const std::string one = entry.str();
  if (one.empty()) {
    state.SkipWithError("the 1A8O mmCIF entry is missing");
    return;
  }
  std::string text;
  for (int copy = 0; copy < 100; ++copy) text += one;
  std::uint64_t tokens = 0;
  for (auto _ : state) {
    auto counted = count_cif_tokens(text, "copies.cif");
    tokens = counted ? *counted : 0;
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeCif)->Unit(benchmark::kMillisecond);

// The atom sites of the 1A8O mmCIF entry `copies` times, each copy
// under its own chain names and serials: 80 copies hold 51,520 atoms.
std::string large_mmcif_text(int copies) {
  std::ifstream in(tarvex::bench::bench_data_file("structures/1A8O.cif"), std::ios::binary);
  std::stringstream entry;
  entry << in.rdbuf();
  auto document = parse_cif(entry.str(), "1A8O.cif");
  if (!document || document->blocks.empty()) return {};
  const CifLoop* sites = nullptr;
  for (const CifItem& item : document->blocks[0].items) {
    const auto* loop = std::get_if<CifLoop>(&item.value);
    if (loop && !loop->tags.empty() && loop->tags[0].starts_with("_atom_site.")) sites = loop;
  }
  if (!sites) return {};
  std::string text = "data_large\nloop_\n";
  for (const std::string& tag : sites->tags) text += tag + "\n";
  static constexpr std::string_view names = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::int64_t serial = 0;
  for (int copy = 0; copy < copies; ++copy) {
    const std::string chain{names[copy % 26], names[copy / 26 % 26]};
    for (std::size_t row = 0; row < sites->row_count(); ++row) {
      for (std::size_t column = 0; column < sites->tags.size(); ++column) {
        const std::string& tag = sites->tags[column];
        if (column) text += ' ';
        if (tag == "_atom_site.id") text += std::to_string(++serial);
        else if (tag == "_atom_site.label_asym_id" || tag == "_atom_site.auth_asym_id") text += chain;
        else text += sites->text(row * sites->tags.size() + column);
      }
      text += '\n';
    }
  }
  return text;
}

void BM_ReadMmcif(benchmark::State& state) {
  const std::string text = large_mmcif_text(static_cast<int>(state.range(0)));
  if (text.empty()) {
    state.SkipWithError("the 1A8O mmCIF entry is missing");
    return;
  }
  std::size_t atoms = 0;
  for (auto _ : state) {
    auto structure = read_mmcif_text(text);
    atoms = structure ? structure->num_atoms() : 0;
    benchmark::DoNotOptimize(structure);
  }
  state.counters["atoms"] = static_cast<double>(atoms);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // What one read structure holds, less its atom rows, per atom.
  const std::size_t before = live_bytes.load();
  auto kept = read_mmcif_text(text);
  const std::size_t held = live_bytes.load() - before;
  if (kept && kept->num_atoms() > 0) {
    const double rows = static_cast<double>(kept->num_atoms() * sizeof(BioAtomRow));
    state.counters["bytes_per_atom_beyond_rows"] = (static_cast<double>(held) - rows) / static_cast<double>(kept->num_atoms());
  }
}
BENCHMARK(BM_ReadMmcif)->Arg(80)->Unit(benchmark::kMillisecond);

// mmCIF writing of the same 51,520-atom structure, in bytes per second of
// the written text.
void BM_WriteMmcif(benchmark::State& state) {
  const auto structure = read_mmcif_text(large_mmcif_text(static_cast<int>(state.range(0))));
  if (!structure) {
    state.SkipWithError("the 1A8O mmCIF entry is missing");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = write_mmcif(*structure);
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["atoms"] = static_cast<double>(structure->num_atoms());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteMmcif)->Arg(80)->Unit(benchmark::kMillisecond);

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Arg 0: a 1 GiB REMARK line, then one atom; arg 1: 100,000 empty models.
void BM_ReadHostilePdb(benchmark::State& state) {
  std::string text;
  if (state.range(0) == 0) {
    text = "REMARK " + std::string(std::size_t{1} << 30, 'x') + "\n" +
           "ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 10.00           C\n";
  } else {
    for (int i = 1; i <= 100000; ++i) text += "MODEL " + std::to_string(i) + "\nENDMDL\n";
  }
  const long before = peak_kib();
  std::size_t models = 0;
  for (auto _ : state) {
    auto structure = read_pdb(text, "hostile.pdb");
    models = structure ? structure->num_models() : 0;
    benchmark::DoNotOptimize(structure);
  }
  state.counters["models"] = static_cast<double>(models);
  state.counters["input_MiB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["added_peak_MiB"] = static_cast<double>(peak_kib() - before) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadHostilePdb)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

void BM_StructureToMolecule(benchmark::State& state) {
  auto structure = read_pdb(large_entry_text(static_cast<int>(state.range(0))), "copies.pdb");
  if (!structure) {
    state.SkipWithError("the 1A8O entry did not read");
    return;
  }
  for (auto _ : state) {
    auto molecule = tarvex::ops::bio_structure_to_molecule(*structure);
    if (!molecule) {
      state.SkipWithError(molecule.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(molecule);
  }
  state.counters["atoms"] = static_cast<double>(structure->num_atoms());
}
BENCHMARK(BM_StructureToMolecule)->Arg(8)->Unit(benchmark::kMillisecond);

// The text of bench/python_bio.py: the ATOM and HETATM records of 1crn.pdb
// as models, as many as make at least 100,000 atoms.
std::string crambin_models_text() {
  std::ifstream in(tarvex::bench::bench_data_file("structures/1crn.pdb"), std::ios::binary);
  std::vector<std::string> records;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("ATOM  ") || line.starts_with("HETATM")) records.push_back(line);
  }
  if (records.empty()) return {};
  const std::size_t models = (100'000 + records.size() - 1) / records.size();
  std::string text;
  for (std::size_t model = 1; model <= models; ++model) {
    const std::string number = std::to_string(model);
    text += "MODEL     " + std::string(4 - std::min<std::size_t>(4, number.size()), ' ') + number + "\n";
    for (const std::string& record : records) text += record + "\n";
    text += "ENDMDL\n";
  }
  return text + "END\n";
}

// The models text as PDB (form 0) or in its mmCIF form (1); empty when the
// shared entry does not read.
std::string crambin_models_text_as(std::int64_t form) {
  std::string text = crambin_models_text();
  if (form != 1) return text;
  auto structure = read_pdb(text, "<string>");
  if (!structure) return {};
  auto mmcif = write_mmcif(*structure);
  return mmcif ? std::move(*mmcif) : std::string{};
}

void BM_ReadCrambinModels(benchmark::State& state) {
  const std::string text = crambin_models_text_as(state.range(0));
  if (text.empty()) {
    state.SkipWithError("the 1crn entry did not read");
    return;
  }
  std::size_t atoms = 0;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      auto structure = read_mmcif_text(text);
      atoms = structure ? structure->num_atoms() : 0;
      benchmark::DoNotOptimize(structure);
    } else {
      auto structure = read_pdb(text, "<string>");
      atoms = structure ? structure->num_atoms() : 0;
      benchmark::DoNotOptimize(structure);
    }
  }
  state.counters["atoms"] = static_cast<double>(atoms);
}
// 0: PDB text, 1: its mmCIF form.
BENCHMARK(BM_ReadCrambinModels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same texts read from a file by path, the format taken from the suffix,
// as BioStructure.read does from Python.
void BM_ReadCrambinModelsFile(benchmark::State& state) {
  const std::string text = crambin_models_text_as(state.range(0));
  if (text.empty()) {
    state.SkipWithError("the 1crn entry did not read");
    return;
  }
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tarvex_bio_bench_" + std::to_string(::getpid()) +
                                      (state.range(0) == 1 ? ".cif" : ".pdb"));
  std::ofstream(path, std::ios::binary) << text;
  std::size_t atoms = 0;
  for (auto _ : state) {
    auto structure = read_structure_file(path.string(), BioCoordinateFormat::Unknown);
    atoms = structure ? structure->num_atoms() : 0;
    benchmark::DoNotOptimize(structure);
  }
  std::filesystem::remove(path);
  if (atoms == 0) state.SkipWithError("the written file did not read");
  state.counters["atoms"] = static_cast<double>(atoms);
}
// 0: a .pdb file, 1: a .cif file of its mmCIF form.
BENCHMARK(BM_ReadCrambinModelsFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
