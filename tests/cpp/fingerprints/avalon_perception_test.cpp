// What an Avalon pass perceives before hashing: symbol codes and lists,
// ring sets, neighbourhoods, hydrogens, ring flags, both aromaticity models
// and the preprocessing state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fingerprint_support.hpp"
#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/preprocessing.hpp"
#include "fingerprints/avalon/ring_sets.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"
#include "ops/molfile_op.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::fingerprints::avalon {
namespace {

// The record of a SMILES as the fingerprint reads it (kekulized MOL text).
AvalonMolecule record_of(std::string_view smiles) {
  auto text = ops::molecule_to_mol_block(fingerprints::testing::mol(smiles), {});
  EXPECT_TRUE(text);
  auto read = read_avalon_mol_block(text ? *text : std::string());
  EXPECT_TRUE(read) << smiles;
  return read ? std::move(*read) : AvalonMolecule{};
}

// A record of bare atoms and bonds (1-based ends, types).
AvalonMolecule bare_record(std::vector<std::string> symbols,
                           std::vector<std::array<std::int32_t, 3>> bonds) {
  AvalonMolecule m;
  for (std::string& symbol : symbols) {
    m.atoms.emplace_back();
    m.atoms.back().symbol = std::move(symbol);
  }
  for (const auto& [a, b, t] : bonds) {
    AvalonBond bond;
    bond.atoms[0] = a, bond.atoms[1] = b, bond.bond_type = t;
    m.bonds.push_back(bond);
  }
  return m;
}

std::vector<std::int32_t> bond_types(const AvalonMolecule& m) {
  std::vector<std::int32_t> out;
  for (const AvalonBond& bond : m.bonds) out.push_back(bond.bond_type);
  return out;
}

TEST(AvalonPerceptionTest, SymbolCodesAndLists) {
  const std::pair<std::string_view, std::int32_t> codes[] = {
      {"Cl", 17}, {"Pu", 94}, {"Am", 0}, {"c", 0}, {"X", 120}, {"D", 1}, {"", 0}, {"*", 0}, {"A", 124}};
  for (const auto& [symbol, code] : codes) EXPECT_EQ(avalon_symbol_code(symbol), code) << symbol;
  struct Case {
    std::string_view symbol, list;
    bool in;
  };
  const Case lists[] = {
      {"Br", "F,Cl,Br,I,At", true}, {"Br", "hal", true},   {"Se", "on2", true},
      {"H", "A", false},            {"N", "A", true},      {"Cl", "C,Cl", true},
      {"Cl", "C,,Cll", false},      {"Ala", "ami", true},  {"Br", "hal,C", true},
      {"Br", "Hal", false},         {"Hal", "Hal", true},  {"Fe", "M", true},
      {"C", "G", true},             {"S", "ONS", true},    {"I", "X", true},
  };
  for (const Case& c : lists) {
    EXPECT_EQ(avalon_symbol_in_list(c.symbol, c.list), c.in) << c.symbol << " in " << c.list;
  }
}

TEST(AvalonPerceptionTest, RingSets) {
  AvalonRandom random;
  EXPECT_EQ(random.next(), 1804289383u);
  EXPECT_EQ(random.next(), 846930886u);
  EXPECT_EQ(random.next(), 1681692777u);

  EXPECT_TRUE(find_avalon_ring_closures({}).empty());
  EXPECT_TRUE(find_avalon_ring_closures({{0, 1}, {1, 0}}).empty());
  EXPECT_TRUE(find_avalon_ring_closures({{1, 2}, {2, 3}, {2, 4}}).empty());
  const AvalonRingList hexagon = find_avalon_ring_closures({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}});
  ASSERT_EQ(hexagon.size(), 1u);
  EXPECT_EQ(hexagon[0].size, 6u);
  EXPECT_EQ(hexagon[0].bonds.count(), 6u);

  // Naphthalene: two six-rings after refinement and one envelope of ten.
  const AvalonBondPairs naphthalene = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1},
                                       {5, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 4}};
  AvalonRingList rings = find_avalon_ring_closures(naphthalene);
  refine_avalon_rings(rings);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0].size, 6u);
  EXPECT_EQ(rings[1].size, 6u);
  const AvalonRingList envelopes = find_avalon_envelope_rings(rings, 10, naphthalene);
  ASSERT_EQ(envelopes.size(), 1u);
  EXPECT_EQ(envelopes[0].size, 10u);

  // Two rings whose shared bonds (1-2 and 3-4) form two separate paths
  // have no envelope.
  AvalonBondSet a(8), b(8);
  for (std::uint64_t bond : {0, 1, 2, 3}) a.insert(bond);
  for (std::uint64_t bond : {0, 4, 2, 5}) b.insert(bond);
  const AvalonBondPairs square = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {2, 5}, {5, 4}, {0, 0}, {0, 0}};
  EXPECT_TRUE(find_avalon_envelope_rings({{a, 4}, {b, 4}}, 5, square).empty());
}

TEST(AvalonPerceptionTest, CompletionReachesASmallestRingBasis) {
  // Anthracene-like ladder A-B-C; the list holds A, B and the sum of all
  // three (14 bonds): the sum is exchanged for C, in its place.
  const AvalonBondPairs ladder = {{1, 2},  {2, 3},  {3, 4},   {4, 5},   {5, 6},   {6, 1},
                                  {5, 7},  {7, 8},  {8, 9},   {9, 10},  {10, 4},  {9, 11},
                                  {11, 12}, {12, 13}, {13, 14}, {14, 8}};
  const auto ring_of = [&](std::initializer_list<std::uint64_t> bonds) {
    AvalonRing ring{AvalonBondSet(ladder.size()), bonds.size()};
    for (std::uint64_t bond : bonds) ring.bonds.insert(bond);
    return ring;
  };
  const AvalonRing a = ring_of({0, 1, 2, 3, 4, 5}), b = ring_of({3, 6, 7, 8, 9, 10}),
                   c = ring_of({8, 11, 12, 13, 14, 15});
  const AvalonBondSet all = a.bonds.symmetric_difference(b.bonds).symmetric_difference(c.bonds);
  AvalonRingList rings = {a, b, {all, all.count()}};
  complete_avalon_rings(rings, ladder);
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_EQ(rings[0].bonds.words()[0], a.bonds.words()[0]);
  EXPECT_EQ(rings[1].bonds.words()[0], b.bonds.words()[0]);
  EXPECT_EQ(rings[2].bonds.words()[0], c.bonds.words()[0]);
  EXPECT_EQ(rings[2].size, 6u);

  // The basis a drug's rings refine to, whatever its atom order: pairwise
  // refinement alone stops at a twelve-ring for some orders of this
  // morphinan (one benzene ring then never becomes aromatic). A porphyrin's
  // list, already a smallest basis with its sixteen-ring, stays as it is.
  const auto refined = [](const AvalonMolecule& m) {
    AvalonBondPairs pairs;
    for (const AvalonBond& bond : m.bonds) pairs.emplace_back(bond.atoms[0], bond.atoms[1]);
    AvalonRingList list = find_avalon_ring_closures(pairs);
    refine_avalon_rings(list);
    AvalonRingList completed = list;
    complete_avalon_rings(completed, pairs);
    return std::pair{list, completed};
  };
  struct Case {
    std::string_view smiles;
    std::vector<std::uint64_t> sizes;
  };
  const Case drugs[] = {
      {"CO[C@]12CC[C@@]3(C[C@@H]1[C@](C)(O)C(C)(C)C)[C@H]1CC4=C5C(O[C@@H]2[C@@]35CCN1CC1CC1)"
       "=C(O)C=C4",
       {3, 5, 6, 6, 6, 6, 6}},
      {"c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3", {5, 5, 5, 5, 16}},
  };
  std::size_t exchanged = 0;
  for (const Case& drug : drugs) {
    const ops::Molecule molecule = fingerprints::testing::mol(drug.smiles);
    auto orders = smiles::write_random_smiles(molecule.topology(), molecule.properties(), nullptr,
                                              8, 802, {});
    ASSERT_TRUE(orders);
    for (const std::string& order : *orders) {
      const auto [list, completed] = refined(record_of(order));
      std::vector<std::uint64_t> sizes;
      for (const AvalonRing& ring : completed) sizes.push_back(ring.size);
      std::sort(sizes.begin(), sizes.end());
      EXPECT_EQ(sizes, drug.sizes) << order;
      std::uint64_t before = 0, after = 0;
      for (const AvalonRing& ring : list) before += ring.size;
      for (const AvalonRing& ring : completed) after += ring.size;
      if (before != after) ++exchanged;
      if (before == after) {
        for (std::size_t r = 0; r < list.size(); ++r) {
          EXPECT_TRUE(std::ranges::equal(list[r].bonds.words(), completed[r].bonds.words()))
              << order;
        }
      }
    }
  }
  EXPECT_GT(exchanged, 0u);  // some order of the morphinan needs the exchange
}

// Three paths of p <= q <= r bonds between two atoms, with a triangle on
// the first bond of the r path: listed as the triangle and the two longest
// cycles, completion exchanges a longest one for the (p, q) cycle. The
// search for shorter cycles stops at the longest ring of the group, so the
// cases where the exchanged cycle is one bond shorter than the ring it
// replaces lie right at that bound.
TEST(AvalonPerceptionTest, CompletionFindsCyclesJustShorterThanTheLongestRing) {
  std::size_t cases = 0;
  for (std::uint64_t p = 1; p <= 7; ++p) {
    for (std::uint64_t q = std::max<std::uint64_t>(p, 2); q <= 7; ++q) {
      for (std::uint64_t r = q; r <= 7; ++r) {
        if (q + r <= 6) continue;  // groups of small rings are left alone
        AvalonBondPairs pairs;
        std::uint64_t next_atom = 3;
        const auto path = [&](std::uint64_t length) {
          std::vector<std::uint64_t> bonds;
          std::uint64_t from = 1;
          for (std::uint64_t k = 0; k < length; ++k) {
            const std::uint64_t to = k + 1 == length ? 2 : next_atom++;
            bonds.push_back(pairs.size());
            pairs.emplace_back(from, to);
            from = to;
          }
          return bonds;
        };
        const std::vector<std::uint64_t> bp = path(p), bq = path(q), br = path(r);
        const std::uint64_t apex = next_atom;
        pairs.emplace_back(1, apex);
        pairs.emplace_back(apex, pairs[br[0]].second);
        const auto ring_of = [&](std::initializer_list<const std::vector<std::uint64_t>*> parts) {
          AvalonRing ring{AvalonBondSet(pairs.size()), 0};
          for (const auto* part : parts) {
            for (std::uint64_t bond : *part) ring.bonds.insert(bond);
            ring.size += part->size();
          }
          return ring;
        };
        const std::vector<std::uint64_t> triangle = {br[0], pairs.size() - 2, pairs.size() - 1};
        AvalonRingList rings = {ring_of({&bq, &br}), ring_of({&triangle}), ring_of({&bp, &br})};
        complete_avalon_rings(rings, pairs);
        ASSERT_EQ(rings.size(), 3u);
        // Two distinct cycles of the three paths, of the two smallest sizes
        // (p + q and p + r), the triangle kept in its place.
        const AvalonRingList theta = {ring_of({&bp, &bq}), ring_of({&bp, &br}),
                                      ring_of({&bq, &br})};
        const auto which = [&](const AvalonRing& ring) {
          for (std::size_t t = 0; t < theta.size(); ++t) {
            if (std::ranges::equal(ring.bonds.words(), theta[t].bonds.words())) return t;
          }
          return theta.size();
        };
        const std::size_t first = which(rings[0]), second = which(rings[2]);
        ASSERT_LT(first, 3u) << p << " " << q << " " << r;
        ASSERT_LT(second, 3u) << p << " " << q << " " << r;
        EXPECT_NE(first, second);
        EXPECT_EQ(rings[0].size + rings[2].size, 2 * p + q + r) << p << " " << q << " " << r;
        EXPECT_EQ(rings[0].size, theta[first].size);
        EXPECT_EQ(rings[2].size, theta[second].size);
        EXPECT_EQ(rings[1].size, 3u);
        cases += q + r == p + q + 1;
      }
    }
  }
  EXPECT_GT(cases, 4u);  // exchanges one bond short of the bound
}

TEST(AvalonPerceptionTest, NeighbourhoodsHydrogensAndRingFlags) {
  // 20 bonds at one atom are accepted, the 21st is refused naming it.
  std::vector<std::string> symbols(22, "Cl");
  symbols[0] = "C";
  std::vector<std::array<std::int32_t, 3>> bonds;
  for (std::int32_t i = 2; i <= 21; ++i) bonds.push_back({1, i, 1});
  EXPECT_TRUE(build_avalon_neighbourhoods(bare_record(symbols, bonds)));
  bonds.push_back({22, 1, 1});
  EXPECT_EQ(build_avalon_neighbourhoods(bare_record(symbols, bonds)).error(),
            "Avalon neighbourhood capacity exceeded at atom 1");
  // A bad atom number anywhere is named before a full neighbourhood.
  bonds.push_back({2, 40, 1});
  EXPECT_EQ(build_avalon_neighbourhoods(bare_record(symbols, bonds)).error(),
            "Avalon bond 22 references invalid atom 40");
  EXPECT_EQ(build_avalon_neighbourhoods(bare_record({"C"}, {{1, 0, 1}})).error(),
            "Avalon bond 1 references invalid atom 0");
  EXPECT_EQ(count_avalon_ring_memberships(bare_record({"C"}, {{1, 2, 1}})).error(),
            "Avalon bond 1 references invalid atom 2");

  // Hydrogens from the valence table (no bonds: charges decide).
  struct Case {
    std::string symbol;
    std::int32_t charge;
    std::int32_t hydrogens;
  };
  const Case lone[] = {{"C", 0, 4}, {"N", 1, 4}, {"N", -1, 0}, {"B", -1, 1},
                       {"C", 1, 0}, {"Fe", 0, 0}, {"R", 0, 0}, {"H", 0, 1}};
  for (const Case& c : lone) {
    AvalonMolecule m = bare_record({c.symbol}, {});
    m.atoms[0].charge = c.charge;
    auto nbh = build_avalon_neighbourhoods(m);
    EXPECT_EQ(count_avalon_hydrogens(m, *nbh, false).value()[1], c.hydrogens) << c.symbol << c.charge;
  }
  AvalonMolecule ammonium = bare_record({"N", "C", "C", "C", "C"}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}});
  auto nbh = build_avalon_neighbourhoods(ammonium);
  EXPECT_EQ(count_avalon_hydrogens(ammonium, *nbh, false).value()[1], 1);
  AvalonMolecule hh = bare_record({"H", "H"}, {{1, 2, 1}});
  nbh = build_avalon_neighbourhoods(hh);
  EXPECT_EQ(count_avalon_hydrogens(hh, *nbh, false).value(), (std::vector<std::int32_t>{0, 0, 1}));

  // Query rules: drawn hydrogens and the query fields only.
  AvalonMolecule query = bare_record({"C", "C", "C", "C", "C", "O", "C"},
                                     {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {6, 7, 1}});
  query.atoms[5].substitution_count = -2;
  query.atoms[6].query_h_count = 1;
  nbh = build_avalon_neighbourhoods(query);
  const auto counts = count_avalon_hydrogens(query, *nbh, true).value();
  EXPECT_EQ(query.atoms[0].substitution_count, -2);
  EXPECT_EQ(query.atoms[0].query_h_count, 0);
  EXPECT_EQ(query.atoms[5].query_h_count, 2);
  EXPECT_EQ(counts[6], 1);
  EXPECT_EQ(counts[7], 0);

  // Ring flags: cyclohexane carries bit 6, a 15-ring only bit 0,
  // naphthalene bits 6 and 10 (the fusion bond 6 only).
  const auto flags_of = [](std::string_view smiles) {
    AvalonMolecule m = record_of(smiles);
    auto n = build_avalon_neighbourhoods(m);
    auto memberships = count_avalon_ring_memberships(m);
    set_avalon_ring_flags(m, *n, *memberships);
    return m;
  };
  const AvalonMolecule cyclohexane = flags_of("C1CCCCC1");
  for (const AvalonAtom& atom : cyclohexane.atoms) EXPECT_EQ(atom.ring_flags, 1 + 64);
  for (const AvalonBond& bond : cyclohexane.bonds) EXPECT_EQ(bond.ring_flags, 1 + 64);
  for (const AvalonAtom& atom : flags_of("C1CCCCCCCCCCCCCC1").atoms) EXPECT_EQ(atom.ring_flags, 1);
  const AvalonMolecule naphthalene = flags_of("c1ccc2ccccc2c1");
  for (const AvalonAtom& atom : naphthalene.atoms) EXPECT_EQ(atom.ring_flags, 1 + 64 + 1024);
  std::size_t fusion = 0;
  for (const AvalonBond& bond : naphthalene.bonds) {
    if (bond.ring_flags == 1 + 64) ++fusion;
    else EXPECT_EQ(bond.ring_flags, 1 + 64 + 1024);
  }
  EXPECT_EQ(fusion, 1u);
  EXPECT_EQ(flags_of("CCO").atoms[0].ring_flags, 0);
}

// Every simple cycle of 3 to 14 atoms through each atom as its smallest,
// over every neighbourhood slot and any closing bond, one recursion per
// path: the flags and the listed cycles (in the order met) the search must
// agree with.
struct ExhaustiveCycles {
  const AvalonMolecule& m;
  const std::vector<AvalonNeighbourhood>& nbh;
  std::vector<std::int32_t> atom_flags, bond_flags;
  std::vector<std::uint32_t> listed_atoms, listed_bonds;
  std::vector<std::uint32_t> atoms, bonds;
  std::vector<bool> on_path;

  void walk(std::uint32_t start) {
    const std::uint32_t x = atoms.back();
    for (std::uint64_t s = 0; s < nbh[x].count; ++s) {
      const std::uint32_t y = nbh[x].atoms[s], e = nbh[x].bonds[s];
      if (y < start) continue;
      if (y == start) {
        if (atoms.size() < 3) continue;
        const std::int32_t bit = std::int32_t{1} << atoms.size();
        for (std::uint32_t a : atoms) atom_flags[a] |= bit;
        for (std::uint32_t b : bonds) bond_flags[b] |= bit;  // the closing bond: the way back
        if (atoms.size() <= kAvalonListedCycleAtoms && bond_flags[e] % 2 == 1) {
          for (int round = 0; round < 2; ++round) {
            listed_atoms.insert(listed_atoms.end(), atoms.begin(), atoms.end());
            listed_bonds.insert(listed_bonds.end(), bonds.begin(), bonds.end());
            listed_bonds.push_back(e);
          }
        }
        continue;
      }
      if (atoms.size() >= 14 || on_path[y] || atom_flags[y] % 2 == 0 || bond_flags[e] % 2 == 0) {
        continue;
      }
      on_path[y] = true, atoms.push_back(y), bonds.push_back(e);
      walk(start);
      on_path[y] = false, atoms.pop_back(), bonds.pop_back();
    }
  }

  ExhaustiveCycles(const AvalonMolecule& record, const std::vector<AvalonNeighbourhood>& slots,
                   const AvalonRingMemberships& memberships)
      : m(record), nbh(slots), on_path(record.atoms.size(), false) {
    for (std::int32_t count : memberships.atom_ring_bond_counts) atom_flags.push_back(count > 0);
    for (std::size_t b = 0; b < m.bonds.size(); ++b) {
      bond_flags.push_back(b < memberships.bond_ring_counts.size() &&
                           memberships.bond_ring_counts[b] > 0);
    }
    for (std::uint32_t a = 0; a < m.atoms.size(); ++a) {
      if (atom_flags[a] == 0) continue;
      atoms.assign(1, a), bonds.clear(), on_path[a] = true;
      walk(a);
      on_path[a] = false;
    }
  }
};

void expect_exhaustive_ring_flags(std::string_view what, AvalonMolecule m) {
  auto nbh = build_avalon_neighbourhoods(m);
  ASSERT_TRUE(nbh) << what;
  auto memberships = count_avalon_ring_memberships(m);
  ASSERT_TRUE(memberships) << what;
  const ExhaustiveCycles expected(m, *nbh, *memberships);
  AvalonCycles cycles;
  set_avalon_ring_flags(m, *nbh, *memberships, &cycles);
  for (std::size_t a = 0; a < m.atoms.size(); ++a) {
    ASSERT_EQ(m.atoms[a].ring_flags, expected.atom_flags[a]) << what << " atom " << a;
  }
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    ASSERT_EQ(m.bonds[b].ring_flags, expected.bond_flags[b]) << what << " bond " << b;
  }
  EXPECT_EQ(cycles.atoms, expected.listed_atoms) << what;
  EXPECT_EQ(cycles.bonds, expected.listed_bonds) << what;
}

TEST(AvalonPerceptionTest, RingFlagsAgreeWithAnExhaustiveCycleSearch) {
  // Cages, bridges, spiro and fused systems, macrocycles on both sides of
  // 14 atoms, a fused system larger than any cycle it flags.
  const char* const systems[] = {
      "C12C3C4C1C5C2C3C45",                       // cubane
      "C1C2CC3CC1CC(C2)C3",                       // adamantane
      "C1CC2CCC1C2",                              // norbornane
      "C1CCC2(CC1)CCCC2",                         // spiro
      "C1CCC2C(C1)CCC1C2CCC2CCCC21",              // steroid skeleton
      "c1cc2ccc3ccc4ccc5ccc6ccc1c1c2c3c4c5c61",   // coronene
      "C1CCCCCCCCCCCCC1", "C1CCCCCCCCCCCCCC1",    // 14 and 15 atoms
      "C1CC2CCC1CC1CCC(CC1)CC1CCC(CC1)C2",        // rings joined into a large cycle
      "c1ccc(cc1)-c1ccccc1C1CC1", "CCO",
      // eleven spiro-joined rings, and two rings of 69 bonds sharing one:
      // systems too large to settle from sums of their rings
      "C1CCC2(CC1)CCC3(CC2)CCC4(CC3)CCC5(CC4)CCC6(CC5)CCC7(CC6)CCC8(CC7)CCC9(CC8)CCC%10(CC9)"
      "CCC%11(CC%10)CCCC%11",
      "C12CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC1CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC2",
      // a fused system numbered within another
      "C1CCC2C(c3ccc4ccccc4c3)CCCC2C1",
  };
  for (const char* smiles : systems) expect_exhaustive_ring_flags(smiles, record_of(smiles));
  for (const ops::Molecule& drug : fingerprints::testing::drugs(7)) {
    auto text = ops::molecule_to_mol_block(drug, {});
    ASSERT_TRUE(text);
    auto record = read_avalon_mol_block(*text);
    if (!record) continue;
    expect_exhaustive_ring_flags(*text, std::move(*record));
  }
}

TEST(AvalonPerceptionTest, AromaticityModels) {
  struct Case {
    std::string_view smiles;
    bool ring_model, daylight;  // every ring bond aromatic afterwards
  };
  const Case cases[] = {
      {"c1ccccc1", true, true},        {"C1=CC=C1", false, false},
      {"C1=CC=CC=CC=C1", false, false}, {"c1cc[nH]c1", false, true},
      {"c1ccoc1", false, true},        {"C1CCCCC1", false, false},
      {"c1ccc2ccccc2c1", true, true},  {"O=c1cccc[nH]1", false, true},
      {"C=C1C=CC=CC1", false, false},
  };
  for (const Case& c : cases) {
    for (bool daylight : {false, true}) {
      AvalonMolecule m = record_of(c.smiles);
      auto nbh = build_avalon_neighbourhoods(m);
      auto memberships = count_avalon_ring_memberships(m);
      if (daylight) perceive_daylight_aromaticity(m, *nbh);
      else perceive_avalon_aromaticity(m);
      bool all = true, any = false;
      for (std::size_t b = 0; b < m.bonds.size(); ++b) {
        if (memberships->bond_ring_counts[b] == 0) continue;
        all = all && m.bonds[b].bond_type == 4;
        any = any || m.bonds[b].bond_type == 4;
      }
      const bool expected = daylight ? c.daylight : c.ring_model;
      EXPECT_EQ(all && any, expected) << c.smiles << (daylight ? " daylight" : " ring model");
      if (!expected) {
        EXPECT_FALSE(any) << c.smiles;
      }
    }
  }
  // The pyrrole nitrogen gets its one hydrogen as a query count.
  AvalonMolecule pyrrole = record_of("c1cc[nH]c1");
  auto nbh = build_avalon_neighbourhoods(pyrrole);
  perceive_daylight_aromaticity(pyrrole, *nbh);
  for (const AvalonAtom& atom : pyrrole.atoms) {
    if (atom.symbol == "N") {
      EXPECT_EQ(atom.query_h_count, 2);
    }
  }
  // A ring with a triple bond is never aromatic in the ring model; query
  // bond types in a qualifying ring become aromatic with it.
  AvalonMolecule kekule = bare_record({"C", "C", "C", "C", "C", "C"},
                                      {{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 5}});
  perceive_avalon_aromaticity(kekule);
  EXPECT_EQ(bond_types(kekule), (std::vector<std::int32_t>(6, 4)));
  AvalonMolecule triple = bare_record({"C", "C", "C", "C", "C", "C"},
                                      {{1, 2, 3}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}});
  perceive_avalon_aromaticity(triple);
  EXPECT_EQ(bond_types(triple), (std::vector<std::int32_t>{3, 1, 2, 1, 2, 1}));
}

// Handed the ring-based model's rings, the Daylight model takes them only
// when its own search would meet the same ones: the outcome never differs.
TEST(AvalonPerceptionTest, DaylightModelGivenTheRingModelsRingsAgreesWithItsOwnSearch) {
  std::vector<AvalonMolecule> records;
  for (const char* smiles : {"c1ccccc1", "c1ccccc1C1CCCCC1", "c1cc[nH]c1", "c1ccc2ccccc2c1",
                             "c1ccc2cccc2cc1", "O=c1cccc[nH]1", "C1=CC2=CC=CC2=C1", "CCO"}) {
    records.push_back(record_of(smiles));
  }
  for (const ops::Molecule& drug : fingerprints::testing::drugs(5)) {
    auto text = ops::molecule_to_mol_block(drug, {});
    ASSERT_TRUE(text);
    if (auto record = read_avalon_mol_block(*text)) records.push_back(std::move(*record));
  }
  std::size_t taken = 0;
  for (const AvalonMolecule& record : records) {
    auto nbh = build_avalon_neighbourhoods(record);
    auto memberships = count_avalon_ring_memberships(record);
    ASSERT_TRUE(nbh && memberships);
    AvalonMolecule ring_model = record;
    AvalonRingList rings;
    perceive_avalon_aromaticity(ring_model, nullptr, nullptr, &rings);
    AvalonMolecule searched = record, given = record;
    perceive_daylight_aromaticity(searched, *nbh, &memberships->bond_ring_counts);
    perceive_daylight_aromaticity(given, *nbh, &memberships->bond_ring_counts, &rings);
    EXPECT_EQ(bond_types(given), bond_types(searched)) << record.name;
    for (std::size_t a = 0; a < record.atoms.size(); ++a) {
      EXPECT_EQ(given.atoms[a].query_h_count, searched.atoms[a].query_h_count) << a;
    }
    taken += !rings.empty();
  }
  EXPECT_GT(taken, 8u);
}

TEST(AvalonPerceptionTest, PreprocessingState) {
  EXPECT_EQ((avalon_label_hash("abc") & 0xFFFF00u) | 0x77u, 0xA8DA77u);
  AvalonMolecule none;
  auto empty = preprocess_avalon_molecule(none, 0xF07FFF, false, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->hydrogen_counts.size(), 1u);
  EXPECT_EQ(empty->unusual_atom_count + empty->double_bond_count + empty->aromatic_bond_count, 0);

  // Benzene in Kekule form: aromatic after the ring model, types saved.
  AvalonMolecule benzene = record_of("c1ccccc1");
  auto state = preprocess_avalon_molecule(benzene, 0xF07FFF, false, 0);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->aromatic_bond_count, 6);
  EXPECT_EQ(state->double_bond_count, 0);
  for (std::int32_t e : state->extra_bond_orders) EXPECT_EQ(e, 0);
  std::int32_t doubles = 0;
  for (std::int32_t t : state->saved_bond_types) doubles += t == 2;
  EXPECT_EQ(doubles, 3);
  AvalonMolecule biphenyl = record_of("c1ccccc1-c1ccccc1");
  EXPECT_EQ(preprocess_avalon_molecule(biphenyl, 0, false, 0)->fused_single_bond_count, 0);

  // Unusual atoms, "L" atoms by their lists, label classes of "R" atoms.
  AvalonMolecule mixed = bare_record({"Br", "I", "Si", "B", "Na", "D", "H", "A", "R", "X", "Q", "L", "L", "L", "R", "R"},
                                     {{9, 1, 1}, {8, 2, 1}});
  mixed.atom_lists = {{"Br,I", 12, true}, {"S,P", 13, true}, {"C,N", 14, false}};
  mixed.atoms[8].atom_text = "abc";
  mixed.atoms[14].atom_text = "abc";
  auto labelled = preprocess_avalon_molecule(mixed, 0x800000, false, 0);
  ASSERT_TRUE(labelled);
  EXPECT_EQ(labelled->unusual_atom_count, 7);
  EXPECT_EQ(mixed.atoms[8].atom_class, 11065975);
  EXPECT_EQ(mixed.atoms[14].atom_class, 11065975);
  EXPECT_EQ(mixed.atoms[15].atom_class, 0);
  EXPECT_EQ(mixed.atoms[7].atom_class, 0);
  EXPECT_EQ(labelled->heavy_degrees[7], 1);  // "A" counted while its class was -1
  mixed.atom_lists.pop_back();
  EXPECT_EQ(preprocess_avalon_molecule(mixed, 0, false, 0).error(),
            "Avalon L atom 14 has no matching symbol list");
}

}  // namespace
}  // namespace tarvex::fingerprints::avalon
