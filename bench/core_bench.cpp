// Valence, kekulization, ring finding and aromaticity over molecules built from rows.
//
// The molecule is a chain of drug-like units: a benzene ring (aromatic
// bonds), an amide, a sulfonyl group and a protonated amine, 15 heavy atoms
// per unit. One unit times the per-molecule cost of a typical small
// molecule (molecules per second); long chains show that the cost stays
// linear in atoms (atoms per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/aromaticity/aromaticity.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/elements/radicals.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/elements/valence.hpp"
#include "model/topology.hpp"

namespace {

using namespace tarvex::model;

struct Rows {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
};

std::uint64_t add_atom(Rows& rows, std::uint8_t atomic_number, bool aromatic = false,
                       std::int8_t charge = 0) {
  Atom atom;
  atom.id = AtomId(rows.atoms.size());
  atom.atomic_number = atomic_number;
  atom.body.is_aromatic = aromatic;
  atom.body.formal_charge = charge;
  rows.atoms.push_back(std::move(atom));
  return rows.atoms.size() - 1;
}

void add_bond(Rows& rows, std::uint64_t begin, std::uint64_t end, BondOrder order) {
  Bond bond;
  bond.id = BondId(rows.bonds.size());
  bond.begin = AtomId(begin);
  bond.end = AtomId(end);
  bond.order = order;
  bond.is_aromatic = order == BondOrder::Aromatic;
  rows.bonds.push_back(std::move(bond));
}

TopologyBlock drug_like_chain(std::uint64_t units) {
  Rows rows;
  std::uint64_t previous = 0;
  for (std::uint64_t unit = 0; unit < units; ++unit) {
    std::uint64_t ring[6];
    for (auto& atom : ring) atom = add_atom(rows, 6, true);
    for (int i = 0; i < 6; ++i) add_bond(rows, ring[i], ring[(i + 1) % 6], BondOrder::Aromatic);
    if (unit > 0) add_bond(rows, previous, ring[0], BondOrder::Single);
    const auto carbonyl = add_atom(rows, 6);
    const auto oxygen = add_atom(rows, 8);
    const auto amide_n = add_atom(rows, 7);
    add_bond(rows, ring[3], carbonyl, BondOrder::Single);
    add_bond(rows, carbonyl, oxygen, BondOrder::Double);
    add_bond(rows, carbonyl, amide_n, BondOrder::Single);
    const auto sulfur = add_atom(rows, 16);
    add_bond(rows, amide_n, sulfur, BondOrder::Single);
    for (int i = 0; i < 2; ++i) add_bond(rows, sulfur, add_atom(rows, 8), BondOrder::Double);
    const auto methylene = add_atom(rows, 6);
    add_bond(rows, sulfur, methylene, BondOrder::Single);
    const auto ammonium = add_atom(rows, 7, false, 1);
    add_bond(rows, methylene, ammonium, BondOrder::Single);
    const auto methyl = add_atom(rows, 6);
    add_bond(rows, ring[5], methyl, BondOrder::Single);
    previous = methyl;
  }
  auto block = topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {}, {});
  if (!block) std::abort();
  return std::move(*block);
}

void BM_AssignValencesStrict(benchmark::State& state) {
  const TopologyBlock topology = drug_like_chain(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    auto rows = tarvex::core::assign_valences_strict(topology);
    if (!rows) std::abort();
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations());  // molecules
  state.counters["atoms_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * topology.atoms.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssignValencesStrict)->Arg(1)->Arg(2)->Arg(100)->Arg(1000);

void BM_AssignRadicals(benchmark::State& state) {
  TopologyBlock topology = drug_like_chain(static_cast<std::uint64_t>(state.range(0)));
  for (Atom& atom : topology.atoms) atom.body.no_implicit = true;
  for (auto _ : state) {
    auto radicals = tarvex::core::assign_radicals(topology);
    if (!radicals) std::abort();
    benchmark::DoNotOptimize(radicals);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * topology.atoms.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssignRadicals)->Arg(2)->Arg(1000);

// Aromatic input bonds to Kekule form, in canonical order (the default).
void BM_Kekulize(benchmark::State& state) {
  const TopologyBlock topology = drug_like_chain(static_cast<std::uint64_t>(state.range(0)));
  const tarvex::core::KekulizeParams params;
  for (auto _ : state) {
    auto kekule = tarvex::core::kekulize_all_bonds(topology, params, nullptr);
    if (!kekule) std::abort();
    benchmark::DoNotOptimize(kekule);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Kekulize)->Arg(1)->Arg(2)->Arg(100);

// A graphene-like brick-wall honeycomb, rows x columns carbons, every bond
// aromatic; odd column counts put every atom in a ring.
TopologyBlock graphene_patch(std::uint64_t rows_count, std::uint64_t columns) {
  Rows rows;
  for (std::uint64_t i = 0; i < rows_count * columns; ++i) add_atom(rows, 6, true);
  for (std::uint64_t r = 0; r < rows_count; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      const std::uint64_t at = r * columns + c;
      if (c + 1 < columns) add_bond(rows, at, at + 1, BondOrder::Aromatic);
      if (r + 1 < rows_count && (r + c) % 2 == 0) add_bond(rows, at, at + columns, BondOrder::Aromatic);
    }
  }
  auto block = topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {}, {});
  if (!block) std::abort();
  return std::move(*block);
}

// One fused system of rows x columns atoms. With canonical ranks (third
// argument 1) the bounded walk gives up on the larger patches and the perfect
// matching places the bonds; in index order the walk succeeds by itself.
void BM_KekulizeGraphene(benchmark::State& state) {
  const TopologyBlock topology = graphene_patch(static_cast<std::uint64_t>(state.range(0)),
                                                static_cast<std::uint64_t>(state.range(1)));
  tarvex::core::KekulizeParams params;
  params.canonical = state.range(2) != 0;
  for (auto _ : state) {
    auto kekule = tarvex::core::kekulize_all_bonds(topology, params, nullptr);
    if (!kekule) std::abort();
    benchmark::DoNotOptimize(kekule);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * topology.atoms.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KekulizeGraphene)
    ->Args({8, 25, 1})
    ->Args({8, 25, 0})
    ->Args({20, 51, 1})
    ->Args({20, 51, 0})
    ->Unit(benchmark::kMicrosecond);

// Symmetrized SSSR then aromaticity under the default model, from the Kekule form.
void BM_RingsAndAromaticity(benchmark::State& state) {
  auto kekule = tarvex::core::kekulize_all_bonds(
      drug_like_chain(static_cast<std::uint64_t>(state.range(0))), {}, nullptr);
  if (!kekule) std::abort();
  const TopologyBlock& topology = kekule->topology;
  for (auto _ : state) {
    auto rings = tarvex::core::new_symm_sssr_ring_info(tarvex::core::ring_graph_view(topology), false);
    if (!rings) std::abort();
    auto aromatic = tarvex::core::assign_aromaticity_model(
        topology, *rings, tarvex::core::AromaticityModel::Orvane, nullptr, nullptr);
    if (!aromatic) std::abort();
    benchmark::DoNotOptimize(aromatic);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingsAndAromaticity)->Arg(1)->Arg(2)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
