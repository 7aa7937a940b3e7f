// Canonical atom ranking over molecules built from rows.
//
// Chains show how the cost grows with size (atoms per second should stay
// roughly flat from 100 to 10,000 atoms): an alkane chain is symmetric end to
// end, so every class is a pair that tie breaking has to split; the
// drug-like chain mixes rings, heteroatoms and charges. Graphene-like
// patches and acenes are highly symmetric fused ring systems, the case that
// runs the ring-symmetry pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/canon/canon_ranking.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "model/groups.hpp"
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

TopologyBlock block(Rows rows) {
  auto topology = topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {}, {});
  if (!topology) std::abort();
  return std::move(*topology);
}

TopologyBlock alkane(std::uint64_t carbons) {
  Rows rows;
  for (std::uint64_t i = 0; i < carbons; ++i) {
    add_atom(rows, 6);
    if (i > 0) add_bond(rows, i - 1, i, BondOrder::Single);
  }
  return block(std::move(rows));
}

// Benzene ring, amide, sulfonyl, methylene and ammonium: 15 heavy atoms per unit.
TopologyBlock drug_like_chain(std::uint64_t units) {
  Rows rows;
  std::uint64_t previous = 0;
  for (std::uint64_t unit = 0; unit < units; ++unit) {
    std::uint64_t ring[6];
    for (auto& atom : ring) atom = add_atom(rows, 6, true);
    for (int i = 0; i < 6; ++i) add_bond(rows, ring[i], ring[(i + 1) % 6], BondOrder::Aromatic);
    if (unit > 0) add_bond(rows, previous, ring[0], BondOrder::Single);
    const auto carbonyl = add_atom(rows, 6);
    add_bond(rows, ring[3], carbonyl, BondOrder::Single);
    add_bond(rows, carbonyl, add_atom(rows, 8), BondOrder::Double);
    const auto amide_n = add_atom(rows, 7);
    add_bond(rows, carbonyl, amide_n, BondOrder::Single);
    const auto sulfur = add_atom(rows, 16);
    add_bond(rows, amide_n, sulfur, BondOrder::Single);
    for (int i = 0; i < 2; ++i) add_bond(rows, sulfur, add_atom(rows, 8), BondOrder::Double);
    const auto methylene = add_atom(rows, 6);
    add_bond(rows, sulfur, methylene, BondOrder::Single);
    add_bond(rows, methylene, add_atom(rows, 7, false, 1), BondOrder::Single);
    const auto methyl = add_atom(rows, 6);
    add_bond(rows, ring[5], methyl, BondOrder::Single);
    previous = methyl;
  }
  return block(std::move(rows));
}

// A brick-wall honeycomb patch, every bond aromatic.
TopologyBlock graphene(std::uint64_t rows_count, std::uint64_t columns) {
  Rows rows;
  for (std::uint64_t i = 0; i < rows_count * columns; ++i) add_atom(rows, 6, true);
  for (std::uint64_t r = 0; r < rows_count; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      const std::uint64_t at = r * columns + c;
      if (c + 1 < columns) add_bond(rows, at, at + 1, BondOrder::Aromatic);
      if (r + 1 < rows_count && (r + c) % 2 == 0)
        add_bond(rows, at, at + columns, BondOrder::Aromatic);
    }
  }
  return block(std::move(rows));
}

// The writer's options: ties broken, chirality, isotopes and atom maps.
constexpr tarvex::core::CanonRankOptions kWriterOptions{.break_ties = true,
                                                        .include_chirality = true,
                                                        .include_isotopes = true,
                                                        .include_atom_maps = true,
                                                        .chirality_pass = true,
                                                        .ring_stereo_gate = true};

void rank_loop(benchmark::State& state, const TopologyBlock& topology) {
  const auto valences = tarvex::core::assign_valences_lenient(topology);
  if (!valences) std::abort();
  for (auto _ : state) {
    auto ranks = tarvex::core::rank_molecule_atoms(topology, kWriterOptions, *valences, nullptr);
    if (!ranks) std::abort();
    benchmark::DoNotOptimize(ranks);
  }
  state.SetItemsProcessed(state.iterations());  // molecules
  state.counters["atoms_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * topology.atoms.size()), benchmark::Counter::kIsRate);
}

void BM_RankAlkane(benchmark::State& state) {
  rank_loop(state, alkane(static_cast<std::uint64_t>(state.range(0))));
}
BENCHMARK(BM_RankAlkane)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_RankDrugLikeChain(benchmark::State& state) {
  rank_loop(state, drug_like_chain(static_cast<std::uint64_t>(state.range(0))));
}
BENCHMARK(BM_RankDrugLikeChain)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_RankGraphene(benchmark::State& state) {
  rank_loop(state, graphene(static_cast<std::uint64_t>(state.range(0)), 25));
}
BENCHMARK(BM_RankGraphene)->Arg(4)->Arg(8)->Arg(40);

// Fused systems by atom count, with the time per atom: an acene (a
// two-row patch, one hexagon per two columns) and a ten-row patch. Both are
// symmetric end to end and side to side, so the ring-symmetry pass runs;
// its cost should stay near linear. Run pinned to one core
// (taskset -c N) on a quiet machine for comparable figures.
// The rings come from the smallest-set search outside the timed loop, as a
// sanitized molecule carries them.
void rank_per_atom(benchmark::State& state, const TopologyBlock& topology) {
  const auto valences = tarvex::core::assign_valences_lenient(topology);
  if (!valences) std::abort();
  const auto rings = tarvex::core::new_sssr_ring_info(tarvex::core::ring_graph_view(topology));
  if (!rings) std::abort();
  for (auto _ : state) {
    auto ranks = tarvex::core::rank_molecule_atoms(topology, kWriterOptions, *valences, &*rings);
    if (!ranks) std::abort();
    benchmark::DoNotOptimize(ranks);
  }
  state.counters["time/atom"] = benchmark::Counter(
      static_cast<double>(state.iterations() * topology.atoms.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RankAceneAtoms(benchmark::State& state) {
  const auto atoms = static_cast<std::uint64_t>(state.range(0));
  rank_per_atom(state, graphene(2, atoms / 2 | 1));
}
BENCHMARK(BM_RankAceneAtoms)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_RankGraphenePatchAtoms(benchmark::State& state) {
  const auto atoms = static_cast<std::uint64_t>(state.range(0));
  rank_per_atom(state, graphene(10, atoms / 10 | 1));
}
BENCHMARK(BM_RankGraphenePatchAtoms)->Arg(100)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// A polyol chain of about `atoms` atoms: every inner backbone carbon
// carries a hydroxy group and a drawn sense (a fixed pseudo-random pattern),
// and the centres are dealt in turn into `groups` AND groups. Ranking
// compares the members of different groups by their groups' rank sets, the
// cost that should stay near linear in the atom count.
TopologyBlock grouped_polyol(std::uint64_t atoms, std::uint64_t groups) {
  Rows rows;
  const std::uint64_t carbons = std::max<std::uint64_t>(atoms / 2, 3);
  std::vector<std::vector<AtomId>> members(groups);
  std::uint32_t state = 12345;
  std::uint64_t previous = 0;
  for (std::uint64_t i = 0; i < carbons; ++i) {
    const std::uint64_t carbon = add_atom(rows, 6);
    if (i > 0) add_bond(rows, previous, carbon, BondOrder::Single);
    previous = carbon;
    if (i == 0 || i + 1 == carbons) continue;
    add_bond(rows, carbon, add_atom(rows, 8), BondOrder::Single);
    state = state * 1103515245U + 12345U;
    rows.atoms[carbon].body.chiral_tag =
        (state >> 16) % 2 == 0 ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw;
    members[i % groups].push_back(AtomId(carbon));
  }
  std::vector<StereoGroup> stereo_groups;
  for (auto& list : members) {
    auto group = new_stereo_group(StereoGroupKind::And, std::move(list), {});
    if (!group) std::abort();
    stereo_groups.push_back(std::move(*group));
  }
  auto topology = topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {},
                                     std::move(stereo_groups));
  if (!topology) std::abort();
  return std::move(*topology);
}

// Per-atom cost of the writer's ranking with stereo groups marked, by atom
// count and number of groups.
void BM_RankStereoGroupAtoms(benchmark::State& state) {
  const TopologyBlock topology = grouped_polyol(static_cast<std::uint64_t>(state.range(0)),
                                                static_cast<std::uint64_t>(state.range(1)));
  const auto valences = tarvex::core::assign_valences_lenient(topology);
  if (!valences) std::abort();
  tarvex::core::CanonRankOptions options = kWriterOptions;
  options.include_stereo_groups = true;
  for (auto _ : state) {
    auto ranks = tarvex::core::rank_molecule_atoms(topology, options, *valences, nullptr);
    if (!ranks) std::abort();
    benchmark::DoNotOptimize(ranks);
  }
  state.counters["time/atom"] = benchmark::Counter(
      static_cast<double>(state.iterations() * topology.atoms.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RankStereoGroupAtoms)
    ->ArgsProduct({{100, 1000, 10000}, {2, 8}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
