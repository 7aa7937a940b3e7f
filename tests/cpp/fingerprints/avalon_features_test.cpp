// The Avalon feature stage: the hash, the path machinery, the families of
// the flag pass on small molecules, and the pass's class rewrites.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "fingerprint_support.hpp"
#include "fingerprints/avalon/feature_flags.hpp"
#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/path_lanes.hpp"
#include "fingerprints/avalon/preprocessing.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::fingerprints::avalon {
namespace {

struct Prepared {
  AvalonMolecule molecule;
  AvalonFingerprintState state;
};

Prepared prepared(const ops::Molecule& molecule, bool query = false) {
  auto text = ops::molecule_to_mol_block(molecule, {});
  auto read = read_avalon_mol_block(text.value());
  Prepared p{std::move(read.value()), {}};
  p.state = preprocess_avalon_molecule(p.molecule, 0xF07FFF, query, 0).value();
  return p;
}

Prepared prepared(std::string_view smiles, bool query = false) {
  return prepared(fingerprints::testing::mol(smiles), query);
}

// The counters one flag pass leaves (L = 512).
std::vector<std::int32_t> stage_counters(std::string_view smiles, std::uint32_t bit_flags,
                                         bool query = false) {
  Prepared p = prepared(smiles, query);
  std::vector<std::int32_t> counters(512, 0);
  apply_avalon_feature_flags(counters, bit_flags, query, p.molecule, p.state);
  return counters;
}

std::int32_t increments(const std::vector<std::int32_t>& counters) {
  return std::accumulate(counters.begin(), counters.end(), 0);
}

std::size_t touched(const std::vector<std::int32_t>& counters) {
  return static_cast<std::size_t>(std::count_if(counters.begin(), counters.end(),
                                                [](std::int32_t c) { return c != 0; }));
}

std::size_t counter_of(std::uint64_t h) { return avalon_finish(h) % 512; }

TEST(AvalonFeaturesTest, HashValues) {
  EXPECT_EQ(avalon_mix(0, 1), 1041u);
  EXPECT_EQ(avalon_finish(1), 294921u);
  EXPECT_EQ(avalon_finish(avalon_mix(0, 1)), 307143837u);
  EXPECT_EQ(counter_of(avalon_mix(0, 1)), 157u);
}

TEST(AvalonFeaturesTest, WalksAndPathTables) {
  // Cyclopropane: two closures at depth 3 with equal hashes, so each of the
  // two closure counters gains 2.
  Prepared ring = prepared("C1CC1");
  std::vector<std::int32_t> counters(512, 0);
  AvalonFeatureContext context{ring.molecule, ring.state, counters};
  std::vector<std::int32_t> marks(3, 0);
  marks[0] = 1;
  EXPECT_EQ(walk_avalon_paths(context, 0, marks, 1, 1, 3, 0, -1, kCloseRings), 2u);
  EXPECT_EQ(touched(counters), 2u);
  EXPECT_EQ(increments(counters), 4);
  EXPECT_EQ(walk_avalon_paths(context, 0, marks, 4, 1, 3, 0, -1, kEmitSteps), 0u);

  Prepared propane = prepared("CCC");
  const AvalonPathLengths chain = build_avalon_path_lengths(propane.molecule, propane.state);
  EXPECT_EQ(chain.at(0, 1), 2u);
  EXPECT_EQ(chain.at(0, 2), 4u);
  EXPECT_EQ(chain.at(1, 0), 2u);
  EXPECT_EQ(chain.at(1, 1), 0u);
  Prepared benzene = prepared("c1ccccc1");
  const AvalonPathLengths hexagon = build_avalon_path_lengths(benzene.molecule, benzene.state);
  EXPECT_EQ(hexagon.at(0, 1), 34u);
  EXPECT_EQ(hexagon.at(0, 3), 8u);

  // A class-0 atom blocks the table but not a walk over bonds only.
  propane.molecule.atoms[1].atom_class = 0;
  EXPECT_EQ(build_avalon_path_lengths(propane.molecule, propane.state).at(0, 2), 0u);
  std::vector<std::int32_t> more(512, 0);
  AvalonFeatureContext through{propane.molecule, propane.state, more};
  std::vector<std::int32_t> chain_marks(3, 0);
  chain_marks[0] = 1;
  EXPECT_EQ(walk_avalon_paths(through, 0, chain_marks, 1, 2, 2, 0, -1, kEmitSteps | kBondsOnly), 1u);

  // Pair lengths with shortest = longest = 1 count the bonded pairs, both
  // orders, even where longer paths join them too (benzene: 12).
  for (AvalonAtom& atom : benzene.molecule.atoms) atom.atom_class = 1;
  std::vector<std::int32_t> pairs(512, 0);
  AvalonFeatureContext pair_context{benzene.molecule, benzene.state, pairs};
  const std::uint64_t emitted = emit_avalon_pair_lengths(pair_context, 1, 1, 1, 1, hexagon, 0);
  EXPECT_EQ(emitted, 12u + 1u);  // all twelve share one local slot: one feature
  EXPECT_EQ(increments(pairs), 1);
}

TEST(AvalonFeaturesTest, ListedCyclesCloseAsTheWalks) {
  // Closing rings from the listed cycles emits what the full walk emits, for
  // every start (alone or entered from a neighbour), depth and class
  // filter, in first and second passes, on fused, bridged, spiro and caged
  // ring systems with hetero atoms and blocked atoms and bonds.
  for (const char* smiles :
       {"c1ccc2c(c1)[nH]c1ccncc12", "C1CC2CCC1C2", "C12C3C4C1C5C2C3C45", "C1CC2(CC1)CCOC2",
        "C1CC2CC3CC1CC(C2)C3", "O=C1CCC2C1(C)CCC1C2CCC2CC(O)CCC12C",
        "c1cc2ccc3cccc4ccc(c1)c2c34"}) {
    Prepared p = prepared(smiles);
    ASSERT_TRUE(p.state.cycles.listed) << smiles;
    const std::size_t n = p.molecule.atoms.size();
    for (std::size_t i = 0; i < n; ++i) {
      p.molecule.atoms[i].atom_class = i % 5 == 3 ? 0 : static_cast<std::int32_t>(6 + 7 * (i % 3));
    }
    for (std::size_t b = 0; b < p.molecule.bonds.size(); ++b) {
      p.molecule.bonds[b].bond_class = b % 7 == 4 ? 0 : 1 + static_cast<std::int32_t>(b % 2);
    }
    std::int32_t emitted = 0, emitted_beside = 0;
    // In a first pass, and in a second through every third bond changed.
    AvalonPassMemory second;
    for (std::size_t b = 0; b < p.molecule.bonds.size(); ++b) {
      const std::int32_t type = p.molecule.bonds[b].bond_type;
      second.hashed_bond_types.push_back(b % 3 == 2 ? type + 1 : type);
    }
    second.mark_changed_bonds(p.molecule, p.state);
    for (const bool first : {true, false}) {
      const auto pass = [&](AvalonFeatureContext& context) {
        if (first) return;
        context.changed_bonds = second.changed_bonds.data();
        context.near_changed = second.near_changed.data();
      };
      for (const std::uint32_t options : {0x01u, 0x09u, 0x29u, 0x41u, 0x49u}) {
        for (std::uint32_t depth = 3; depth <= kAvalonListedCycleAtoms; ++depth) {
          for (std::size_t start = 0; start < n; ++start) {
            std::vector<std::int32_t> walked(512, 0), listed(512, 0);
            AvalonFeatureContext walk{p.molecule, p.state, walked};
            pass(walk);
            std::vector<std::int32_t> marks(n, 0);
            marks[start] = 1;
            walk_avalon_paths(walk, 77, marks, 1, 1, depth, start, -1, options, true);
            AvalonFeatureContext read{p.molecule, p.state, listed};
            pass(read);
            ASSERT_TRUE(close_listed_cycles(read, 77, start, depth, options, true));
            EXPECT_EQ(walked, listed) << smiles << " start " << start << " depth " << depth;
            emitted += increments(listed);
            // Entered from each neighbour, both marked.
            const AvalonNeighbourhood& here = p.state.neighbourhoods[start];
            for (std::uint64_t s = 0; s < here.count; ++s) {
              const std::size_t before = here.atoms[s];
              std::vector<std::int32_t> walked_beside(512, 0), listed_beside(512, 0);
              AvalonFeatureContext walk_beside{p.molecule, p.state, walked_beside};
              pass(walk_beside);
              marks[before] = 1;
              walk_avalon_paths(walk_beside, 77, marks, 2, 1, depth, start,
                                static_cast<std::int64_t>(before), options, true);
              marks[before] = 0;
              AvalonFeatureContext read_beside{p.molecule, p.state, listed_beside};
              pass(read_beside);
              ASSERT_TRUE(
                  close_listed_cycles_beside(read_beside, 77, start, before, depth, options, true));
              EXPECT_EQ(walked_beside, listed_beside)
                  << smiles << " start " << start << " before " << before << " depth " << depth;
              emitted_beside += increments(listed_beside);
            }
          }
        }
      }
    }
    EXPECT_GT(emitted, 0) << smiles;
    EXPECT_GT(emitted_beside, 0) << smiles;
    // Closing each cycle whose bonds share one class from one atom only
    // touches the counters the closures from every classed ring start
    // touch; with no such cycle, or in a second pass through no changed
    // bond, the closures are the same.
    const auto closures_from_every_start = [&](const std::vector<std::uint8_t>* changed,
                                               const std::vector<std::uint8_t>* near) {
      std::vector<std::int32_t> every(512, 0);
      AvalonFeatureContext from_every{p.molecule, p.state, every};
      if (changed != nullptr) {
        from_every.changed_bonds = changed->data();
        from_every.near_changed = near->data();
      }
      for (std::size_t start = 0; start < n; ++start) {
        if (p.molecule.atoms[start].atom_class <= 0 || p.state.atom_ring_bond_counts[start] == 0) {
          continue;
        }
        EXPECT_TRUE(close_listed_cycles(from_every, 64, start, 6, 0x29, true));
      }
      return every;
    };
    const auto closures_once = [&](const std::vector<std::uint8_t>* changed,
                                   const std::vector<std::uint8_t>* near) {
      std::vector<std::int32_t> once(512, 0);
      AvalonFeatureContext from_one{p.molecule, p.state, once};
      if (changed != nullptr) {
        from_one.changed_bonds = changed->data();
        from_one.near_changed = near->data();
      }
      EXPECT_TRUE(close_listed_cycles_once(from_one, 64, 6, 0x29, true));
      return once;
    };
    for (std::size_t b = 0; b < p.molecule.bonds.size(); ++b) {
      p.molecule.bonds[b].bond_class = static_cast<std::int32_t>(b + 1);
    }
    EXPECT_EQ(closures_from_every_start(nullptr, nullptr), closures_once(nullptr, nullptr))
        << smiles;
    for (std::size_t b = 0; b < p.molecule.bonds.size(); ++b) {
      p.molecule.bonds[b].bond_class = b % 7 == 4 ? 2 : 4;
    }
    const std::vector<std::int32_t> every = closures_from_every_start(nullptr, nullptr);
    const std::vector<std::int32_t> once = closures_once(nullptr, nullptr);
    for (std::size_t k = 0; k < every.size(); ++k) EXPECT_EQ(every[k] > 0, once[k] > 0) << smiles;
    EXPECT_LE(increments(once), increments(every)) << smiles;
    // In a second pass: the bonds of an atom on a cycle of at most six
    // changed, or none.
    std::vector<std::uint8_t> changed(p.molecule.bonds.size(), 0), near(n, 255);
    const std::vector<std::int32_t> none = closures_once(&changed, &near);
    EXPECT_EQ(increments(none), 0) << smiles;
    const AvalonCycles& cycles = p.state.cycles;
    std::size_t on_cycle = 0;
    while (on_cycle < n && (cycles.starts[on_cycle] == cycles.starts[on_cycle + 1] ||
                            cycles.passes[cycles.starts[on_cycle]].size > 6)) {
      ++on_cycle;
    }
    ASSERT_LT(on_cycle, n) << smiles;
    const AvalonNeighbourhood& here = p.state.neighbourhoods[on_cycle];
    for (std::uint64_t s = 0; s < here.count; ++s) changed[here.bonds[s]] = 1;
    std::ranges::fill(near, 0);
    const std::vector<std::int32_t> every_changed = closures_from_every_start(&changed, &near);
    const std::vector<std::int32_t> once_changed = closures_once(&changed, &near);
    for (std::size_t k = 0; k < every.size(); ++k) {
      EXPECT_EQ(every_changed[k] > 0, once_changed[k] > 0) << smiles;
    }
    EXPECT_GT(increments(once_changed), 0) << smiles;
    EXPECT_LE(increments(once_changed), increments(once)) << smiles;
    std::vector<std::int32_t> other(512, 0);
    AvalonFeatureContext small{p.molecule, p.state, other};
    EXPECT_FALSE(close_listed_cycles_once(small, 64, 6, 0x49));
    EXPECT_EQ(increments(other), 0);
    std::vector<std::int32_t> unused(512, 0);
    AvalonFeatureContext deep{p.molecule, p.state, unused};
    EXPECT_FALSE(close_listed_cycles(deep, 0, 0, kAvalonListedCycleAtoms + 1, 0x09));
    EXPECT_EQ(increments(unused), 0);
  }
}

// The walks of each lane, one after the other, with the lanes' options.
template <std::uint32_t Options>
void expect_lanes_as_walks(Prepared& p, const std::array<AvalonLane, 2>& lanes,
                           std::int32_t& emitted) {
  const std::size_t n = p.molecule.atoms.size();
  for (std::size_t start = 0; start < n; ++start) {
    std::vector<std::int32_t> walked(512, 0), fused(512, 0);
    std::vector<std::int32_t> marks(n, 0);
    marks[start] = 1;
    AvalonFeatureContext walk{p.molecule, p.state, walked};
    for (const AvalonLane& lane : lanes) {
      walk_avalon_paths_with<Options>(walk, lane.h, marks, 1, lane.min_depth, lane.max_depth,
                                      start, -1);
    }
    AvalonFeatureContext lane_walk{p.molecule, p.state, fused};
    walk_avalon_lanes<Options>(lane_walk, marks, start, lanes);
    EXPECT_EQ(walked, fused) << "options " << Options << " start " << start;
    EXPECT_TRUE(std::ranges::all_of(marks, [&, i = std::size_t{0}](std::int32_t m) mutable {
      return m == (i++ == start ? 1 : 0);
    }));
    emitted += increments(fused);
  }
}

TEST(AvalonFeaturesTest, LanesEmitAsTheirWalks) {
  // One search with a hash per walk emits what the walks emit one by one,
  // for lanes of other and of equal depths, over blocked atoms and bonds,
  // rings and chains, with and without atom classes in the hash.
  for (const char* smiles : {"CC(C)(N)c1ccc2c(c1)[nH]c1ccncc12", "C1CC2(CC1)CCOC2CCCCCCCO",
                             "OCC(O)C(O)C(O)C(O)CO", "C12C3C4C1C5C2C3C45"}) {
    Prepared p = prepared(smiles);
    for (std::size_t i = 0; i < p.molecule.atoms.size(); ++i) {
      p.molecule.atoms[i].atom_class = i % 5 == 3 ? 0 : static_cast<std::int32_t>(6 + 7 * (i % 3));
    }
    for (std::size_t b = 0; b < p.molecule.bonds.size(); ++b) {
      p.molecule.bonds[b].bond_class = b % 7 == 4 ? 0 : 1 + static_cast<std::int32_t>(b % 2);
    }
    std::int32_t emitted = 0;
    expect_lanes_as_walks<0x0a>(p, {AvalonLane{5, 2, 5}, AvalonLane{9, 1, 5}}, emitted);
    expect_lanes_as_walks<0x0a>(p, {AvalonLane{5, 2, 4}, AvalonLane{9, 2, 5}}, emitted);
    expect_lanes_as_walks<0x0e>(p, {AvalonLane{5, 2, 5}, AvalonLane{9, 3, 6}}, emitted);
    expect_lanes_as_walks<0x02>(p, {AvalonLane{5, 4, 4}, AvalonLane{9, 1, 3}}, emitted);
    // A lane hashing classes in a search over bonds: the walk with 0x02.
    std::vector<std::int32_t> walked(512, 0), fused(512, 0);
    for (std::size_t start = 0; start < p.molecule.atoms.size(); ++start) {
      std::vector<std::int32_t> marks(p.molecule.atoms.size(), 0);
      marks[start] = 1;
      AvalonFeatureContext walk{p.molecule, p.state, walked};
      walk_avalon_paths_with<0x02>(walk, 5, marks, 1, 3, 4, start, -1);
      walk_avalon_paths_with<0x0a>(walk, 9, marks, 1, 5, 5, start, -1);
      AvalonFeatureContext lane_walk{p.molecule, p.state, fused};
      walk_avalon_lanes<0x0a>(lane_walk, marks, start,
                              std::array{AvalonLane{5, 3, 4, true}, AvalonLane{9, 5, 5}});
    }
    EXPECT_EQ(walked, fused) << smiles;
    emitted += increments(fused);
    EXPECT_GT(emitted, 0) << smiles;
  }
}

// Bit k of [s][t]: a simple path of k bonds (1 to `longest`) from s to t
// through atoms of non-zero class, by trying every path.
std::vector<std::uint32_t> brute_path_lengths(const Prepared& p,
                                              std::uint32_t longest = AvalonPathLengths::kLongest) {
  const std::size_t n = p.molecule.atoms.size();
  std::vector<std::uint32_t> table(n * n, 0);
  std::vector<std::uint8_t> on_path(n, 0);
  const auto extend = [&](auto&& self, std::size_t s, std::size_t at, std::uint32_t bonds) -> void {
    const AvalonNeighbourhood& here = p.state.neighbourhoods[at];
    for (std::uint64_t k = 0; k < here.count; ++k) {
      const std::size_t x = here.atoms[k];
      if (on_path[x] || p.molecule.atoms[x].atom_class == 0) continue;
      table[s * n + x] |= std::uint32_t{1} << (bonds + 1);
      if (bonds + 1 == longest) continue;
      on_path[x] = 1;
      self(self, s, x, bonds + 1);
      on_path[x] = 0;
    }
  };
  for (std::size_t s = 0; s < n; ++s) {
    on_path[s] = 1;
    extend(extend, s, s, 0);
    on_path[s] = 0;
  }
  return table;
}

// Fused, caged, spiro and steroid systems, and a record of `copies` rings
// `ring` joined by a carbon, ending in a bridged ring.
std::vector<std::string> path_test_smiles(const std::string& ring, int copies) {
  std::string chain;
  for (int k = 0; k < copies; ++k) chain += ring + "C";
  chain += "C1CC2CCC1C2";
  return {"c1ccc2c(c1)[nH]c1ccncc12", "C12C3C4C1C5C2C3C45", "C1CC2(CC1)CCOC2",
          "O=C1CCC2C1(C)CCC1C2CCC2CC(O)CCC12C", chain};
}

TEST(AvalonFeaturesTest, PathTablesAgreeWithEveryPath) {
  // A record of more than 64 atoms among them; every fifth atom blocks the
  // paths. A row first read to five bonds holds those exactly, read to
  // twelve every length.
  for (const std::string& smiles : path_test_smiles("c1ccccc1", 10)) {
    Prepared p = prepared(smiles);
    const std::size_t n = p.molecule.atoms.size();
    for (std::size_t i = 0; i < n; ++i) p.molecule.atoms[i].atom_class = i % 5 == 3 ? 0 : 6;
    const std::vector<std::uint32_t> expected = brute_path_lengths(p);
    const AvalonPathLengths table = build_avalon_path_lengths(p.molecule, p.state);
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t t = 0; t < n; ++t) {
        ASSERT_EQ(table.at(s, t, 5), expected[s * n + t] & 0x3Eu) << smiles << " " << s << " " << t;
      }
      for (std::size_t t = 0; t < n; ++t) {
        ASSERT_EQ(table.at(s, t), expected[s * n + t]) << smiles << " " << s << " " << t;
      }
    }
  }
}

// A call of the pair-length features: the sides' class bits and the lengths.
struct PairCase {
  std::int32_t sources, targets;
  std::uint32_t shortest, longest;
  std::uint64_t seed = 4237;
};

// The counters (L = 512) of a pair-length call read off `every`, the
// brute-force table of the record's classes; `fresh`: only the pairs with an
// atom marked in it.
std::vector<std::int32_t> brute_pair_counters(const Prepared& p, const std::vector<std::uint32_t>& every,
                                              const PairCase& c, const std::uint8_t* fresh) {
  const std::size_t n = p.molecule.atoms.size();
  std::vector<std::int32_t> expected(512, 0);
  std::vector<std::uint8_t> hit(4 * 512, 0);
  for (std::size_t s = 0; s < n; ++s) {
    const std::int32_t cs = p.molecule.atoms[s].atom_class;
    if ((cs & c.sources) == 0 || (cs & 0xff) == 0) continue;
    for (std::size_t t = 0; t < n; ++t) {
      const std::int32_t ct = p.molecule.atoms[t].atom_class;
      if (t == s || (ct & c.targets) == 0 || (ct & 0xff) == 0) continue;
      if (fresh != nullptr && fresh[s] == 0 && fresh[t] == 0) continue;
      for (std::uint32_t k = c.shortest; k <= c.longest; ++k) {
        if (((every[s * n + t] >> k) & 1) == 0) continue;
        const std::uint64_t slot = avalon_mix(avalon_mix(c.seed, cs & 0xff), ct & 0xff) + 19 * k;
        hit[slot % hit.size()] = 1;
      }
    }
  }
  for (std::size_t u = 0; u < hit.size(); ++u) {
    if (hit[u] != 0) ++expected[avalon_finish(u) % 512];
  }
  return expected;
}

std::vector<std::int32_t> pair_counters(Prepared& p, const PairCase& c, const std::uint8_t* fresh) {
  const AvalonPathLengths table = build_avalon_path_lengths(p.molecule, p.state);
  std::vector<std::int32_t> counters(512, 0);
  AvalonFeatureContext context{p.molecule, p.state, counters};
  emit_avalon_pair_lengths(context, c.sources, c.targets, c.shortest, c.longest, table, c.seed, fresh);
  return counters;
}

TEST(AvalonFeaturesTest, PairLengthsAgreeWithEveryPath) {
  // The pair-length features of one side (sources and targets alike) and of
  // two, against every pair read off the brute-force table: atoms of three
  // kinds, some on no side, some that block the paths, with and without the
  // atoms a second pass marks, over several length ranges; records of up
  // to 64 atoms, up to 128 and more (searched with one word of atoms, two,
  // and none).
  std::vector<std::string> molecules = path_test_smiles("c1ccncc1", 6);
  molecules.push_back("CC1CC(C)C1CC1CCC(N)CC1");
  molecules.push_back(path_test_smiles("c1ccncc1", 11).back());
  molecules.push_back(path_test_smiles("c1ccncc1", 20).back());
  for (const std::string& smiles : molecules) {
    Prepared p = prepared(smiles);
    const std::size_t n = p.molecule.atoms.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t kind = 1 + static_cast<std::int32_t>(i * 7 % 3);
      const std::int32_t side = i % 5 == 1 ? 0x400 : i % 4 == 2 ? 0 : 0x200;
      p.molecule.atoms[i].atom_class = i % 9 == 4 ? 0 : kind | side;
    }
    const std::vector<std::uint32_t> every = brute_path_lengths(p);
    std::vector<std::uint8_t> marked(n, 0);
    for (std::size_t i = 0; i < n; i += 3) marked[i] = 1;
    for (const PairCase& c : {PairCase{0x200, 0x200, 5, 7}, PairCase{0x200, 0x200, 2, 12},
                              PairCase{0x600, 0x600, 3, 4}, PairCase{0x400, 0x200, 1, 8},
                              PairCase{0x200, 0x200, 1, 1}, PairCase{0x400, 0x200, 1, 1}}) {
      const std::uint8_t* const marks[] = {nullptr, marked.data()};
      for (const std::uint8_t* fresh : marks) {
        ASSERT_EQ(pair_counters(p, c, fresh), brute_pair_counters(p, every, c, fresh))
            << smiles << " " << c.sources << " " << c.shortest << "-" << c.longest
            << (fresh != nullptr ? " marked" : "");
      }
    }
  }
}

TEST(AvalonFeaturesTest, ClassPairsOfDrugsAgreeWithEveryPath) {
  // The class-pair family's four calls on every seventh drug, in the classes
  // the family gives (element kinds; ring branch atoms, atoms of four heavy
  // neighbours, hetero atoms and carbons of three carbon neighbours as the
  // sides), against every path tried.
  const std::vector<ops::Molecule> molecules = fingerprints::testing::drugs(7);
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  std::size_t compared = 0;
  for (const ops::Molecule& molecule : molecules) {
    Prepared p = prepared(molecule);
    const std::size_t n = p.molecule.atoms.size();
    if (n == 0) continue;
    for (std::size_t i = 0; i < n; ++i) {
      AvalonAtom& atom = p.molecule.atoms[i];
      const std::string& e = atom.symbol;
      std::int32_t bits = e == "C" ? 1 : e == "O" ? 2 : e == "N" ? 3 : e == "S" ? 4 : e == "P" ? 5 : 0;
      if (e == "F" || e == "Cl" || e == "Br" || e == "I") bits = 6;
      if (e != "C" && e != "H") bits |= 0x100;
      if (p.state.carbon_single_neighbours[i] >= 3) bits |= 0x800;
      if (p.state.heavy_degrees[i] >= 4) bits |= 0x400;
      if (p.state.heavy_degrees[i] >= 3 && p.state.atom_ring_bond_counts[i] > 0) bits |= 0x200;
      atom.atom_class = bits;
    }
    const std::vector<std::uint32_t> every = brute_path_lengths(p, 8);
    for (const PairCase& c : {PairCase{0x200, 0x200, 5, 7, 2237}, PairCase{0x400, 0x100, 1, 8, 4237},
                              PairCase{0x400, 0x200, 1, 6, 5237}, PairCase{6, 0x800, 1, 1, 15237}}) {
      ASSERT_EQ(pair_counters(p, c, nullptr), brute_pair_counters(p, every, c, nullptr))
          << n << " atoms, " << c.sources << " " << c.shortest << "-" << c.longest;
    }
    ++compared;
  }
  EXPECT_GT(compared, 900u);
}

TEST(AvalonFeaturesTest, RingSystemPairsOnListedCyclesAsFromTheTable) {
  // The linked ring-atom pairs a listed cycle rules out are those the path
  // table rules out: the features with the cycles listed and without, on
  // rings substituted next to each other and across (the far corners of a
  // four-ring stay), fused, spiro and bridged systems, and with atoms that
  // block the paths.
  std::int32_t emitted = 0;
  for (const char* smiles :
       {"CC1CC(C)C1", "CC1C(C)CC1C", "Cc1cccc(C)c1C", "CC1(C)CCC2(CC1)CC(C)C2C",
        "CC12CCC(C)(CC1)C2", "Cc1ccc2cc(O)c(N)cc2c1", "OC1C(O)C(O)C(O)C(O)C1O",
        "CC1CC2CC(C)C2C1C"}) {
    for (const bool blocked : {false, true}) {
      std::vector<std::int32_t> counters[2];
      for (const bool listed : {true, false}) {
        Prepared p = prepared(smiles);
        ASSERT_TRUE(p.state.cycles.listed) << smiles;
        p.state.cycles.listed = listed;
        const std::size_t n = p.molecule.atoms.size();
        for (std::size_t i = 0; i < n; ++i) {
          p.molecule.atoms[i].atom_class = blocked && i % 5 == 3 ? 0 : 1;
        }
        const AvalonPathLengths table = build_avalon_path_lengths(p.molecule, p.state);
        std::vector<std::int32_t>& out = counters[listed ? 0 : 1];
        out.assign(512, 0);
        AvalonFeatureContext context{p.molecule, p.state, out};
        emit_ring_system_features(context, 0x400000, table);
      }
      EXPECT_EQ(counters[0], counters[1]) << smiles << (blocked ? " blocked" : "");
      emitted += increments(counters[0]);
    }
  }
  EXPECT_GT(emitted, 0);
}

TEST(AvalonFeaturesTest, AtomEnvironmentsAsThroughEveryChangedBond) {
  // A second pass in which every bond changed walks each path on its own
  // and emits every feature: the atom environments of a first pass, whose
  // hetero atoms walk their near and far paths together, are the same.
  for (const char* smiles :
       {"OC(=O)c1ccc(N)cc1", "CN1C=NC2=C1C(=O)N(C)C(=O)N2C", "C1CC2(CC1)CCOC2", "ClC1=CC=C(Br)S1",
        "O=S(=O)(N)c1ccc(Cl)cc1", "C1OC1CN1CC1", "c1ccc2c(c1)[nH]c1ccncc12", "N#CC(O)=CP(=O)(O)O"}) {
    Prepared p = prepared(smiles);
    std::vector<std::int32_t> first(512, 0), every(512, 0);
    AvalonFeatureContext one{p.molecule, p.state, first};
    emit_atom_environments(one);
    const std::vector<std::uint8_t> changed(p.molecule.bonds.size(), 1);
    const std::vector<std::uint8_t> near(p.molecule.atoms.size(), 0);
    AvalonFeatureContext two{p.molecule, p.state, every};
    two.changed_bonds = changed.data();
    two.near_changed = near.data();
    emit_atom_environments(two);
    EXPECT_EQ(first, every) << smiles;
    EXPECT_GT(increments(first), 0) << smiles;
  }
}

// The counters (L = 512) of ring-system bit 0x100000 or 0x200000 by their
// rounds run atom by atom on every ring atom: 32 rounds of
// ((191 s + d) mod 2^16) << 8 | (d >> 16) mod 2^8 with d = 3 ring bonds +
// 15 value and s the ring neighbours' sum, then the least value of each
// system.
std::vector<std::int32_t> ring_system_counters_by_rounds(const Prepared& p, std::uint32_t flag) {
  const AvalonMolecule& m = p.molecule;
  const AvalonFingerprintState& st = p.state;
  const std::size_t n = m.atoms.size();
  std::vector<std::uint32_t> v(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (st.atom_ring_bond_counts[i] <= 0) continue;
    std::uint32_t element = 0;
    if (flag == 0x200000u) {
      const std::string& e = m.atoms[i].symbol;
      element = e == "C" ? 101 : e == "N" ? 401 : e == "O" ? 301 : e == "S" ? 601 : e == "P" ? 701 : 0;
      if (e == "F" || e == "Cl" || e == "Br" || e == "I" || e == "At") element = 901;
    }
    v[i] = element + static_cast<std::uint32_t>(m.atoms[i].ring_flags);
  }
  const auto ring_neighbours = [&](std::size_t i) {
    std::vector<std::size_t> out;
    const AvalonNeighbourhood& here = st.neighbourhoods[i];
    for (std::uint64_t k = 0; k < here.count; ++k) {
      if (st.bond_ring_counts[here.bonds[k]] > 0) out.push_back(here.atoms[k]);
    }
    return out;
  };
  for (int round = 0; round < 32; ++round) {
    std::vector<std::uint32_t> next(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (st.atom_ring_bond_counts[i] <= 0) continue;
      std::uint32_t sum = 0;
      for (std::size_t j : ring_neighbours(i)) sum += v[j];
      const std::uint32_t d = 3 * static_cast<std::uint32_t>(st.atom_ring_bond_counts[i]) + 15 * v[i];
      next[i] = (((191 * sum + d) & 0xFFFFu) << 8) | ((d >> 16) & 0xFFu);
    }
    v = next;
  }
  // The least value over each system, by spreading along ring bonds.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j : ring_neighbours(i)) {
        if (v[j] < v[i]) v[i] = v[j], changed = true;
      }
    }
  }
  std::vector<std::int32_t> expected(512, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (flag == 0x100000u && st.atom_ring_bond_counts[i] <= 0) continue;
    const auto value = static_cast<std::int32_t>(v[i]);
    const std::uint64_t h = flag == 0x100000u
                                ? avalon_mix(179, static_cast<std::int32_t>(10013u * v[i]))
                                : avalon_mix(avalon_mix(0, 183), static_cast<std::int32_t>(3013u * static_cast<std::uint32_t>(value)));
    ++expected[counter_of(h)];
  }
  return expected;
}

TEST(AvalonFeaturesTest, RingSystemValuesFollowTheRounds) {
  // The ring-system families against their rounds run atom by atom. Benzene
  // and cyclohexane rings (all atoms alike), pyridine and thiophene (alike
  // but for the elements), fused and spiro systems.
  for (const char* smiles : {"c1ccccc1-c1ccncc1CC1CCCCC1", "c1ccc2ccccc2c1-c1ccsc1",
                             "C1CC2(CC1)CCOC2.c1ccccc1", "O=C1CCC2C1(C)CCC1C2CCC2CC(O)CCC12C",
                             "CCO"}) {
    for (const std::uint32_t flag : {0x100000u, 0x200000u}) {
      const Prepared p = prepared(smiles);
      EXPECT_EQ(stage_counters(smiles, flag), ring_system_counters_by_rounds(p, flag))
          << smiles << " " << flag;
    }
  }
}

TEST(AvalonFeaturesTest, RingSystemValuesOfDrugsFollowTheRounds) {
  // The same over every fifth drug, one after another on the thread: what
  // one record's rings leave with the thread never changes another's values.
  const std::vector<ops::Molecule> molecules = fingerprints::testing::drugs(5);
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  for (const ops::Molecule& molecule : molecules) {
    const Prepared p = prepared(molecule);
    for (const std::uint32_t flag : {0x100000u, 0x200000u}) {
      Prepared q = p;
      std::vector<std::int32_t> counters(512, 0);
      apply_avalon_feature_flags(counters, flag, false, q.molecule, q.state);
      ASSERT_EQ(counters, ring_system_counters_by_rounds(p, flag))
          << p.molecule.atoms.size() << " atoms, bit " << flag;
    }
  }
}

TEST(AvalonFeaturesTest, WalksFromMultipleBondsOfDrugsAsOverEveryAtom) {
  // The atom-environment and generic ring families walk on from an atom's
  // double and triple bonds; they look for them only at atoms with an extra
  // bond order. Every tenth drug against the same families looking at every
  // atom (every extra bond order raised).
  const std::vector<ops::Molecule> molecules = fingerprints::testing::drugs(10);
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  for (const ops::Molecule& molecule : molecules) {
    const Prepared p = prepared(molecule);
    for (const std::uint32_t flag : {0x4u, 0x200u}) {
      Prepared plain = p, every = p;
      for (std::int32_t& extra : every.state.extra_bond_orders) extra += 2;
      std::vector<std::int32_t> counters(512, 0), expected(512, 0);
      apply_avalon_feature_flags(counters, flag, false, plain.molecule, plain.state);
      apply_avalon_feature_flags(expected, flag, false, every.molecule, every.state);
      ASSERT_EQ(counters, expected) << p.molecule.atoms.size() << " atoms, bit " << flag;
    }
  }
}

TEST(AvalonFeaturesTest, BranchPathCounts) {
  // Class 23 ends count at every length; paths go on through one only next
  // to the start.
  Prepared p = prepared("CC(O)(O)CCO");
  AvalonMolecule& m = p.molecule;
  const std::int32_t classes[] = {6, 19, 23, 23, 6, 6, 23};
  for (std::size_t i = 0; i < m.atoms.size(); ++i) m.atoms[i].atom_class = classes[i];
  std::vector<std::int32_t> marks(m.atoms.size(), 0);
  marks[1] = 1;
  std::int32_t e19[8] = {}, e23[8] = {};
  count_avalon_branch_paths(m, p.state, marks, 1, 1, e19, e23);
  EXPECT_EQ(e23[1], 2);
  EXPECT_EQ(e23[3], 1);
  EXPECT_EQ(e19[1], 0);
}

// The counters (L = 512) of the branch-carbon distances, from every simple
// path tried: a carbon of three or more heavy neighbours in class 19 or 6
// counts the paths of one to six bonds over atoms of positive class that end
// on a branch carbon (19) or a hetero atom (23), a path passing a hetero atom
// only as its first step. For each length at which a branch carbon ends, one
// feature per sum of two hetero ends' lengths, weighted by the pairs of
// lengths giving it; a branch carbon also one per triple of hetero ends (and
// another with four neighbours).
std::vector<std::int32_t> brute_branch_counters(const Prepared& p) {
  const AvalonMolecule& m = p.molecule;
  const std::size_t n = m.atoms.size();
  std::vector<std::int32_t> expected(512, 0);
  const auto emit = [&](std::uint64_t h) -> std::int32_t& { return expected[avalon_finish(h) % 512]; };
  const auto kind = [&](std::size_t a) { return m.atoms[a].atom_class; };
  std::vector<std::size_t> path;
  for (std::size_t s = 0; s < n; ++s) {
    if (p.state.heavy_degrees[s] < 3 || (kind(s) != 19 && kind(s) != 6)) continue;
    std::int32_t ends19[8] = {}, ends23[8] = {};
    // Every simple path from s of up to six bonds over atoms of positive class.
    path.assign(1, s);
    const auto extend = [&](auto&& self) -> void {
      const std::size_t bonds = path.size() - 1;
      if (bonds >= 1) {
        bool through_hetero = false;
        for (std::size_t k = 2; k < bonds; ++k) through_hetero |= kind(path[k]) == 23;
        if (through_hetero) return;
        ends19[bonds] += kind(path.back()) == 19;
        ends23[bonds] += kind(path.back()) == 23;
      }
      if (bonds == 6) return;
      const AvalonNeighbourhood& here = p.state.neighbourhoods[path.back()];
      for (std::uint64_t k = 0; k < here.count; ++k) {
        const std::size_t x = here.atoms[k];
        if (kind(x) <= 0 || std::ranges::find(path, x) != path.end()) continue;
        path.push_back(x);
        self(self);
        path.pop_back();
      }
    };
    extend(extend);
    const std::uint64_t branch_seed = avalon_mix(avalon_mix(0, 127), 209);
    for (std::int64_t len = 1; len <= 6; ++len) {
      if (ends19[len] == 0) continue;
      for (std::int64_t j1 = 1; j1 <= 6; ++j1) {
        for (std::int64_t j2 = j1; j2 <= 6; ++j2) {
          const bool two = j1 == j2 ? ends23[j1] >= 2 : ends23[j1] >= 1 && ends23[j2] >= 1;
          if (two) ++emit(avalon_mix(avalon_mix(branch_seed, len), j1 + j2));
        }
      }
    }
    if (kind(s) != 19) continue;
    for (std::int64_t j1 = 1; j1 <= 6; ++j1) {
      for (std::int64_t j2 = j1; j2 <= 6; ++j2) {
        for (std::int64_t j3 = j2; j3 <= 6; ++j3) {
          bool three = true;
          for (const std::int64_t j : {j1, j2, j3}) three &= ends23[j] >= (j == j1) + (j == j2) + (j == j3);
          if (!three) continue;
          const std::uint64_t g = avalon_mix(avalon_mix(0, 130187), j1 * j2 * j3);
          ++emit(g);
          if (p.state.heavy_degrees[s] >= 4) ++emit(avalon_mix(g, 501));
        }
      }
    }
  }
  return expected;
}

TEST(AvalonFeaturesTest, BranchCarbonDistancesOfDrugsAgreeWithEveryPath) {
  // The family alone in a flag pass over every fifth drug (the pass leaves
  // the family's classes on the atoms), with and without branch carbons,
  // against every path tried from every carbon it may start from.
  const std::vector<ops::Molecule> molecules = fingerprints::testing::drugs(5);
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  std::size_t branched = 0, unbranched = 0;
  for (const ops::Molecule& molecule : molecules) {
    Prepared p = prepared(molecule);
    std::vector<std::int32_t> counters(512, 0);
    apply_avalon_feature_flags(counters, 0x2000, false, p.molecule, p.state);
    ASSERT_EQ(counters, brute_branch_counters(p)) << p.molecule.atoms.size() << " atoms";
    const bool branches = std::ranges::any_of(p.molecule.atoms, [](const AvalonAtom& a) {
      return a.atom_class == 19;
    });
    branched += branches && increments(counters) > 0;
    unbranched += !branches;
  }
  EXPECT_GT(branched, 300u);
  EXPECT_GT(unbranched, 300u);
}

TEST(AvalonFeaturesTest, FamiliesOnSmallMolecules) {
  // Element and bond counts: nothing for benzene; 3 double bonds give key
  // 402 with weight 3; one unusual atom three features.
  EXPECT_EQ(increments(stage_counters("c1ccccc1", 0x10)), 0);
  const auto trienes = stage_counters("C=CC=CC=C", 0x10);
  EXPECT_EQ(trienes[counter_of(avalon_mix(0, 402))], 3);
  const std::uint64_t u = avalon_mix(0, 9832);
  const auto bromide = stage_counters("CCBr", 0x10);
  for (std::uint64_t h : {u, avalon_mix(u, 101), avalon_mix(u, 103)}) {
    EXPECT_GE(bromide[counter_of(h)], 1);
  }
  // Atom environments of a lone bromine atom: one feature.
  const auto lone = stage_counters("[Br]", 0x4);
  EXPECT_EQ(increments(lone), 1);
  EXPECT_EQ(lone[counter_of(avalon_mix(0, 52))], 1);
  // Hydrogen count pairs of ethanol: the (1, 1) and (2, 1) pairs of C-O.
  EXPECT_EQ(increments(stage_counters("CCO", 0x100)), 2);
  // Ring size statistics: none for benzene, naphthalene one of weight 11,
  // cyclopropane two of weight 3.
  EXPECT_EQ(increments(stage_counters("c1ccccc1", 0x800)), 0);
  EXPECT_EQ(increments(stage_counters("c1ccc2ccccc2c1", 0x800)), 11);
  const auto three = stage_counters("C1CC1", 0x800);
  EXPECT_EQ(increments(three), 6);
  // Indole: its nine-bond perimeter two features of weight 9, and six bonds
  // joining an atom on its cycle of five to one on its cycle of six
  // (counting each way a fusion bond does so) one pair feature.
  const auto indole = stage_counters("c1ccc2[nH]ccc2c1", 0x800);
  EXPECT_EQ(increments(indole), 19);
  EXPECT_EQ(indole[counter_of(avalon_mix(avalon_mix(avalon_mix(0, 134 + 11 * 11), 13 * 30), 19))], 1);
  // Ring systems: naphthalene one counter with ten increments, biphenyl one
  // with twelve; without rings bit 0x200000 adds one per atom to one counter.
  const auto fused = stage_counters("c1ccc2ccccc2c1", 0x100000);
  EXPECT_EQ(touched(fused), 1u);
  EXPECT_EQ(increments(fused), 10);
  EXPECT_EQ(increments(stage_counters("c1ccccc1-c1ccccc1", 0x100000)), 12);
  EXPECT_EQ(increments(stage_counters("c1ccccc1-c1ccccc1", 0x400000)), 8);
  const auto open = stage_counters("CCCO", 0x200000);
  EXPECT_EQ(touched(open), 1u);
  EXPECT_EQ(open[counter_of(avalon_mix(avalon_mix(0, 183), 0))], 4);
}

TEST(AvalonFeaturesTest, ElementCountsOverTheWholeSmallTable) {
  // The element counts at 2048 bits or fewer: each atom of class k but
  // carbon counts entry (k + 13) mod 128 (nitrogen and oxygen only with a
  // hydrogen) and, but nitrogen and oxygen, entry (8 k + 117) mod 128; an
  // entry counted n times gives a feature of weight n for each row it
  // reaches. The molecules reach none of the other counts, and their
  // entries lie on both sides of 64.
  struct Row {
    std::int64_t a, b;
    std::int32_t at_least;
  };
  constexpr Row kRows[] = {{3, 19, 1}, {5, 23, 2}, {7, 29, 3}, {11, 31, 5}, {13, 37, 9}, {17, 41, 17}};
  for (const char* smiles : {"CSC", "ClCCCl", "CP(C)C", "CCO", "CNC(Cl)(Cl)Cl", "FC(F)(F)C(F)(F)F"}) {
    const Prepared p = prepared(smiles);
    std::int32_t table[128] = {};
    for (std::size_t i = 0; i < p.molecule.atoms.size(); ++i) {
      const std::int32_t k = p.molecule.atoms[i].atom_class;
      const bool n_or_o = k == 7 || k == 8;
      if (k == 0 || k == 6 || (n_or_o && p.state.hydrogen_counts[i + 1] <= 0)) continue;
      ++table[(k + 13) % 128];
      if (!n_or_o) ++table[(8 * k + 117) % 128];
    }
    std::vector<std::int32_t> expected(512, 0);
    for (std::int64_t e = 0; e < 128; ++e) {
      for (const Row& row : kRows) {
        if (table[e] >= row.at_least) expected[counter_of(avalon_mix(0, row.a + row.b * e))] += table[e];
      }
    }
    EXPECT_GT(increments(expected), 0) << smiles;
    EXPECT_EQ(stage_counters(smiles, 0x10), expected) << smiles;
  }
}

TEST(AvalonFeaturesTest, PassBitsAreThePositiveCounters) {
  // A pass sets bit j of byte i exactly where the flag pass left counter
  // 8 i + j positive, at widths of one, three, seventeen and 125 bytes.
  const std::string text =
      ops::molecule_to_mol_block(fingerprints::testing::mol("CC(=O)Oc1ccc(cc1C(=O)O)-c1ccncc1"), {})
          .value();
  for (const std::uint32_t n_bits : {8u, 24u, 136u, 1000u}) {
    AvalonMolecule record = read_avalon_mol_block(text).value();
    AvalonMolecule copy = record;
    std::vector<std::uint8_t> bytes(n_bits / 8, 0);
    ASSERT_TRUE(set_avalon_fingerprint_bits(record, bytes, 0xF07FFF, false, false));
    AvalonFingerprintState state = preprocess_avalon_molecule(copy, 0xF07FFF, false, 0).value();
    std::vector<std::int32_t> counters((n_bits + 31) / 32 * 32, 0);
    apply_avalon_feature_flags(counters, 0xF07FFF, false, copy, state);
    std::size_t on = 0;
    for (std::uint32_t bit = 0; bit < n_bits; ++bit) {
      const bool set = ((bytes[bit / 8] >> (bit % 8)) & 1) != 0;
      EXPECT_EQ(set, counters[bit] > 0) << n_bits << " bits, bit " << bit;
      on += set;
    }
    EXPECT_GT(on, 0u) << n_bits;
  }
}

TEST(AvalonFeaturesTest, FlagPassRulesAndClassRewrites) {
  const std::string_view drug = "CC(=O)Oc1ccccc1C(=O)O";
  EXPECT_EQ(increments(stage_counters(drug, 0)), 0);
  EXPECT_EQ(increments(stage_counters(drug, 0x800000)), 0);
  EXPECT_EQ(increments(stage_counters(drug, 0xF00000, true)), 0);
  EXPECT_GT(increments(stage_counters(drug, 0xF00000)), 0);
  std::vector<std::int32_t> counters(512, 0);
  AvalonMolecule nothing;
  AvalonFingerprintState state = preprocess_avalon_molecule(nothing, 0, false, 0).value();
  apply_avalon_feature_flags(counters, 0xF07FFF, false, nothing, state);
  EXPECT_EQ(increments(counters), 0);

  // The classification of list atoms and element symbols.
  struct Case {
    std::string symbol;
    std::string list;
    bool inclusion;
    std::int32_t atom_class;
  };
  const Case cases[] = {{"L", "N,O", true, 8},  {"L", "C,N", true, 0},  {"L", "C", true, 6},
                        {"L", "Cl,Br", true, 8}, {"L", "C,H", true, 0}, {"L", "C", false, 0},
                        {"Si", "", true, 8},     {"Am", "", true, 0},   {"Q", "", true, 8}};
  for (const Case& c : cases) {
    AvalonMolecule m;
    m.atoms.emplace_back();
    m.atoms.back().symbol = c.symbol;
    if (c.symbol == "L") m.atom_lists.push_back({c.list, 1, c.inclusion});
    classify_avalon_atoms(m);
    EXPECT_EQ(m.atoms[0].atom_class, c.atom_class) << c.symbol << " " << c.list;
  }
}

}  // namespace
}  // namespace tarvex::fingerprints::avalon
