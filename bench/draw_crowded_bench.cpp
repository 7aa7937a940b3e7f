// Drawing large molecules crowded with labels: chains of 2,500, 5,000 and
// 10,000 atoms laid out once beforehand and drawn as 500 x 500 SVG, so that
// the time is the drawing's alone. One iteration draws one molecule; the
// counter atoms_per_s should stay roughly flat as the chain grows.
//
//   BM_DrawAmineChain    CCN repeated: an NH label every third atom, each
//                        label overlapping dozens of others at this size
//   BM_DrawPolyamide     nylon 6,6 units: NH labels and carbonyl oxygens
//   BM_DrawRadicalChain  CC[CH] repeated: a CH label and a radical mark
//                        every third atom
//   BM_DrawNotedChain    CCN repeated with a note (its index) on every atom
//   BM_DrawAlkane        a carbon chain: no labels at all, for comparison
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "ops/coords2d_op.hpp"
#include "ops/draw_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;

// The molecule of `repeats` copies of `unit`, with 2D coordinates, and with
// a note on every atom when `notes`.
const ops::Molecule& chain(const std::string& unit, std::int64_t repeats, bool notes) {
  static std::map<std::string, ops::Molecule> made;
  const std::string key = unit + "*" + std::to_string(repeats) + (notes ? " notes" : "");
  if (auto found = made.find(key); found != made.end()) return found->second;
  std::string text;
  for (std::int64_t k = 0; k < repeats; ++k) text += unit;
  if (notes) {
    auto plain = ops::molecule_from_smiles(text, {});
    if (!plain) std::abort();
    text += " |atomProp:";
    for (std::size_t atom = 0; atom < plain->topology().atoms.size(); ++atom) {
      text += (atom == 0 ? "" : ":") + std::to_string(atom) + ".atomNote." + std::to_string(atom);
    }
    text += "|";
  }
  auto molecule = ops::molecule_from_smiles(text, {});
  if (!molecule) std::abort();
  auto laid = ops::with_2d_coordinates_op(*molecule, {});
  if (!laid) std::abort();
  return made.emplace(key, std::move(*laid)).first->second;
}

void draw(benchmark::State& state, const std::string& unit, std::int64_t atoms_per_unit,
          bool notes = false) {
  const ops::Molecule& molecule = chain(unit, state.range(0) / atoms_per_unit, notes);
  for (auto _ : state) {
    auto svg = ops::molecule_svg_text(molecule, 500, 500);
    if (!svg) {
      state.SkipWithError(svg.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(svg->data());
  }
  state.counters["atoms"] = static_cast<double>(molecule.topology().atoms.size());
  state.counters["atoms_per_s"] =
      benchmark::Counter(static_cast<double>(molecule.topology().atoms.size()),
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DrawAmineChain(benchmark::State& state) { draw(state, "CCN", 3); }
void BM_DrawPolyamide(benchmark::State& state) { draw(state, "NC(=O)CCCCC(=O)NCCCCCC", 16); }
void BM_DrawRadicalChain(benchmark::State& state) { draw(state, "CC[CH]", 3); }
void BM_DrawNotedChain(benchmark::State& state) { draw(state, "CCN", 3, true); }
void BM_DrawAlkane(benchmark::State& state) { draw(state, "C", 1); }

BENCHMARK(BM_DrawAmineChain)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPolyamide)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRadicalChain)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawNotedChain)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAlkane)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
