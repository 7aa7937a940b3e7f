// Canonical atom ranking: symmetry classes, invariance under renumbering,
// fragment ranking and the preparation checks.
#include "core/canon/canon_ranking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/canon/ranking.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/elements/valence.hpp"
#include "ring_molecules.hpp"
#include "test_molecules.hpp"

namespace {

using tarvex::core::CanonRankOptions;
using tarvex::core::RingInfo;
using tarvex::core::ValenceRows;
using tarvex::model::Atom;
using tarvex::model::AtomId;
using tarvex::model::Bond;
using tarvex::model::BondId;
using tarvex::model::ChiralTag;
using tarvex::model::TopologyBlock;
using Ranks = std::vector<std::uint64_t>;

ValenceRows valences_of(const TopologyBlock& topology) {
  auto rows = tarvex::core::assign_valences_lenient(topology);
  if (!rows) throw std::invalid_argument(rows.error().message());
  return *rows;
}

Ranks rank(const TopologyBlock& topology, const CanonRankOptions& options) {
  const ValenceRows valences = valences_of(topology);
  auto ranks = tarvex::core::rank_molecule_atoms(topology, options, valences, nullptr);
  if (!ranks) throw std::invalid_argument(ranks.error().message());
  return *ranks;
}

constexpr CanonRankOptions kClasses{.include_chirality = true,
                                    .include_isotopes = true,
                                    .include_atom_maps = true,
                                    .chirality_pass = true,
                                    .ring_stereo_gate = true};
constexpr CanonRankOptions kBroken{.break_ties = true,
                                   .include_chirality = true,
                                   .include_isotopes = true,
                                   .include_atom_maps = true,
                                   .include_stereo_groups = true,
                                   .chirality_pass = true,
                                   .ring_stereo_gate = true};

// Swaps needed to sort a list: its permutation parity.
bool odd_permutation(std::vector<std::uint64_t> values) {
  bool odd = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = i + 1; j < values.size(); ++j) {
      if (values[j] < values[i]) odd = !odd;
    }
  }
  return odd;
}

std::vector<std::uint64_t> neighbors(const TopologyBlock& topology, std::uint64_t atom) {
  std::vector<std::uint64_t> out;
  for (const auto& entry : tarvex::model::adjacency_neighbors(topology.adjacency, atom)) {
    out.push_back(entry.neighbor.value);
  }
  return out;
}

// The molecule with atom a renamed perm[a] and the bond rows shuffled; the
// chiral tags are adjusted so that every centre keeps its configuration.
TopologyBlock renumbered(const TopologyBlock& topology, const std::vector<std::uint64_t>& perm,
                         std::mt19937& random) {
  std::vector<Atom> atoms(topology.atoms.size());
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    atoms[perm[a]] = topology.atoms[a];
    atoms[perm[a]].id = AtomId(perm[a]);
  }
  std::vector<Bond> bonds = topology.bonds;
  std::shuffle(bonds.begin(), bonds.end(), random);
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    bonds[b].id = BondId(b);
    bonds[b].begin = AtomId(perm[bonds[b].begin.value]);
    bonds[b].end = AtomId(perm[bonds[b].end.value]);
    for (AtomId& stereo : bonds[b].stereo_atoms) stereo = AtomId(perm[stereo.value]);
  }
  std::vector<tarvex::model::StereoGroup> groups = topology.stereo_groups;
  for (auto& group : groups) {
    for (AtomId& atom : group.atoms) atom = AtomId(perm[atom.value]);
    group.bonds.clear();
  }
  auto block = tarvex::model::topology_from_rows(atoms, bonds, {}, groups);
  if (!block) throw std::invalid_argument(block.error().message());
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    Atom& atom = block->atoms[perm[a]];
    if (atom.body.chiral_tag != ChiralTag::TetrahedralCw &&
        atom.body.chiral_tag != ChiralTag::TetrahedralCcw) {
      continue;
    }
    std::vector<std::uint64_t> before = neighbors(topology, a);
    for (std::uint64_t& n : before) n = perm[n];
    const std::vector<std::uint64_t> after = neighbors(*block, perm[a]);
    // Position of each new neighbour in the old order.
    std::vector<std::uint64_t> positions;
    for (const std::uint64_t n : after) {
      positions.push_back(
          static_cast<std::uint64_t>(std::find(before.begin(), before.end(), n) - before.begin()));
    }
    if (odd_permutation(positions)) {
      atom.body.chiral_tag = atom.body.chiral_tag == ChiralTag::TetrahedralCw
                                 ? ChiralTag::TetrahedralCcw
                                 : ChiralTag::TetrahedralCw;
    }
  }
  return std::move(*block);
}

// The molecule written in rank order: atoms with their invariants and the
// parity of their chiral tag over rank-ordered neighbours, bonds as rank
// pairs. Two numberings of one molecule whose ranks are canonical give the
// same text.
int parity_of(const TopologyBlock& topology, const Ranks& ranks, std::uint64_t a) {
  const Atom& atom = topology.atoms[a];
  if (atom.body.chiral_tag != ChiralTag::TetrahedralCw &&
      atom.body.chiral_tag != ChiralTag::TetrahedralCcw)
    return 0;
  std::vector<std::uint64_t> ranked;
  for (const std::uint64_t n : neighbors(topology, a)) ranked.push_back(ranks[n]);
  return (atom.body.chiral_tag == ChiralTag::TetrahedralCw) != odd_permutation(ranked) ? 1 : 2;
}

// The molecule written in rank order: atoms with their invariants and the
// parity of their chiral tag over rank-ordered neighbours, bonds as rank
// pairs. Two numberings of one molecule whose ranks are canonical give the
// same text. An AND or OR group may be inverted as a whole, so its parities
// are taken with the lowest-ranked member at parity 1.
std::string canonical_form(const TopologyBlock& topology, const Ranks& ranks) {
  std::vector<int> parity(ranks.size());
  for (std::size_t a = 0; a < ranks.size(); ++a) parity[a] = parity_of(topology, ranks, a);
  for (const auto& group : topology.stereo_groups) {
    if (group.kind == tarvex::model::StereoGroupKind::Absolute || group.atoms.empty()) continue;
    const auto lowest =
        *std::min_element(group.atoms.begin(), group.atoms.end(),
                          [&](AtomId x, AtomId y) { return ranks[x.value] < ranks[y.value]; });
    if (parity[lowest.value] != 2) continue;
    for (const AtomId member : group.atoms) parity[member.value] = 3 - parity[member.value];
  }
  std::vector<std::uint64_t> by_rank(ranks.size());
  for (std::size_t a = 0; a < ranks.size(); ++a) by_rank[ranks[a]] = a;
  std::ostringstream out;
  for (const std::uint64_t a : by_rank) {
    const Atom& atom = topology.atoms[a];
    out << int(atom.atomic_number) << '/' << int(atom.body.formal_charge) << '/'
        << atom.body.isotope.value_or(0) << '/' << parity[a] << ' ';
  }
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> edges;
  for (const Bond& bond : topology.bonds) {
    const auto [lo, hi] = std::minmax(ranks[bond.begin.value], ranks[bond.end.value]);
    edges.emplace(lo, hi, tarvex::model::code(bond.order));
  }
  for (const auto& [lo, hi, order] : edges) out << lo << '-' << hi << ':' << order << ' ';
  return out.str();
}

struct NamedMolecule {
  std::string name;
  TopologyBlock topology;
};

TopologyBlock with_tags(TopologyBlock topology,
                        std::vector<std::pair<std::uint64_t, ChiralTag>> tags) {
  for (const auto& [atom, tag] : tags) topology.atoms[atom].body.chiral_tag = tag;
  return topology;
}

std::vector<NamedMolecule> molecule_table() {
  const auto rings = core_test::ring_molecules();
  const auto ring = [&](const std::string& name) {
    for (const auto& molecule : rings) {
      if (molecule.name == name) return core_test::skeleton(molecule);
    }
    throw std::invalid_argument(name);
  };
  std::vector<NamedMolecule> table{
      {"benzene", core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'))},
      {"cubane", ring("cubane")},
      {"adamantane", ring("adamantane")},
      {"C60", ring("C60")},
      {"porphine", ring("porphine")},
      {"bicyclooctane", ring("bicyclo[2.2.2]octane")},
      {"neopentane", core_test::molecule("C C C C C", "0-1 0-2 0-3 0-4")},
      {"isotopic ethanol", core_test::molecule("13C C O", "0-1 1-2")},
      {"zwitterion glycine", core_test::molecule("N+ C C O O-", "0-1 1-2 2=3 2-4")},
      {"two components", core_test::molecule("C C O Na+ Cl-", "0-1 1-2")},
      {"salt with benzene",
       core_test::molecule("c c c c c c Cl- Na+", core_test::ring_bonds(6, ':'))},
      {"2-butanol R", with_tags(core_test::molecule("C C C C O", "0-1 1-2 2-3 1-4"),
                                {{1, ChiralTag::TetrahedralCw}})},
      {"2-butanol S", with_tags(core_test::molecule("C C C C O", "0-1 1-2 2-3 1-4"),
                                {{1, ChiralTag::TetrahedralCcw}})},
      // 2,3-Butanediol: the centres list their neighbours in opposite
      // orders, so equal tags make the meso form and opposite tags a chiral one.
      {"chiral butanediol",
       with_tags(core_test::molecule("C C C C O O", "0-1 1-2 2-3 1-4 2-5"),
                 {{1, ChiralTag::TetrahedralCw}, {2, ChiralTag::TetrahedralCcw}})},
      {"meso butanediol",
       with_tags(core_test::molecule("C C C C O O", "0-1 1-2 2-3 1-4 2-5"),
                 {{1, ChiralTag::TetrahedralCw}, {2, ChiralTag::TetrahedralCw}})},
      // 1,2-dimethylcyclohexane, cis and trans: chirality seen only through neighbours.
      {"dimethylcyclohexane cis",
       with_tags(core_test::molecule("C C C C C C C C", core_test::ring_bonds(6, '-') + " 0-6 1-7"),
                 {{0, ChiralTag::TetrahedralCw}, {1, ChiralTag::TetrahedralCcw}})},
      {"dimethylcyclohexane trans",
       with_tags(core_test::molecule("C C C C C C C C", core_test::ring_bonds(6, '-') + " 0-6 1-7"),
                 {{0, ChiralTag::TetrahedralCw}, {1, ChiralTag::TetrahedralCw}})},
      // A tagged ring atom whose two ring branches are equivalent: only the
      // chirality pass tells the ring halves apart.
      {"tagged cyclohexane carboxylic acid",
       with_tags(core_test::molecule("C C C C C C C C O O",
                                     core_test::ring_bonds(6, '-') + " 0-6 3-7 7=8 7-9"),
                 {{3, ChiralTag::TetrahedralCw}})},
      // N6-prenyladenine: a fused ring system next to a chain.
      {"prenyladenine",
       core_test::molecule(
           "C C C C C N C C N C N C N C N",
           "0-1 1-2 1=3 3-4 4-5 5-6 6=7 7-8 8=9 9-10 10-11 11=12 12-13 13=14 14-6 7-11")},
      {"atom maps",
       [] {
         auto t = core_test::molecule("C C C", "0-1 1-2");
         t.atoms[2].body.atom_map = 7;
         return t;
       }()},
  };
  // An AND stereo group over both centres of the meso diol.
  TopologyBlock grouped = table[14].topology;  // the meso diol
  grouped.stereo_groups.push_back(*tarvex::model::new_stereo_group(
      tarvex::model::StereoGroupKind::And, {AtomId(1), AtomId(2)}, {}));
  table.push_back({"stereo group", std::move(grouped)});
  return table;
}

TEST(CanonRanking, RanksSurviveRenumbering) {
  for (const NamedMolecule& entry : molecule_table()) {
    SCOPED_TRACE(entry.name);
    const Ranks classes = rank(entry.topology, kClasses);
    const Ranks broken = rank(entry.topology, kBroken);
    const std::string form = canonical_form(entry.topology, broken);
    std::vector<std::uint64_t> sorted = broken;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint64_t> expected(broken.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE(seed);
      std::mt19937 random(seed);
      std::vector<std::uint64_t> perm(entry.topology.atoms.size());
      std::iota(perm.begin(), perm.end(), 0);
      std::shuffle(perm.begin(), perm.end(), random);
      const TopologyBlock other = renumbered(entry.topology, perm, random);
      const Ranks other_classes = rank(other, kClasses);
      for (std::size_t a = 0; a < perm.size(); ++a)
        ASSERT_EQ(other_classes[perm[a]], classes[a]) << "atom " << a;
      EXPECT_EQ(canonical_form(other, rank(other, kBroken)), form);
    }
  }
}

// Fragment ranks of the atoms selected by `atom_mask` (bonds between two
// selected atoms), as dense ranks among the selected atoms; others 0.
Ranks fragment_ranks(const TopologyBlock& topology, const std::vector<std::uint8_t>& atom_mask) {
  std::vector<std::uint8_t> bond_mask(topology.bonds.size());
  for (std::size_t b = 0; b < bond_mask.size(); ++b) {
    bond_mask[b] =
        atom_mask[topology.bonds[b].begin.value] & atom_mask[topology.bonds[b].end.value];
  }
  auto ranks =
      tarvex::core::rank_fragment_atoms(topology, atom_mask, bond_mask, std::nullopt, std::nullopt,
                                        kClasses, valences_of(topology), nullptr);
  if (!ranks) throw std::invalid_argument(ranks.error().message());
  std::set<std::uint64_t> used;
  for (std::size_t a = 0; a < atom_mask.size(); ++a) {
    if (atom_mask[a] != 0) used.insert((*ranks)[a]);
  }
  Ranks dense(atom_mask.size(), 0);
  for (std::size_t a = 0; a < atom_mask.size(); ++a) {
    if (atom_mask[a] != 0) dense[a] = std::distance(used.begin(), used.find((*ranks)[a]));
  }
  return dense;
}

// A fragment cuts through rings and stereocentres; its atoms' order must not
// depend on the numbering either (the unselected atoms and the cut
// neighbours of chiral atoms included).
TEST(CanonRanking, FragmentRanksSurviveRenumbering) {
  for (const NamedMolecule& entry : molecule_table()) {
    SCOPED_TRACE(entry.name);
    const std::size_t n = entry.topology.atoms.size();
    for (const std::size_t stride : {3u, 4u}) {
      std::vector<std::uint8_t> mask(n);
      for (std::size_t a = 0; a < n; ++a) mask[a] = a % stride != 0 ? 1 : 0;
      const Ranks ranks = fragment_ranks(entry.topology, mask);
      for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::vector<std::uint64_t> perm(n);
        std::iota(perm.begin(), perm.end(), 0);
        std::shuffle(perm.begin(), perm.end(), random);
        const TopologyBlock other = renumbered(entry.topology, perm, random);
        std::vector<std::uint8_t> other_mask(n);
        for (std::size_t a = 0; a < n; ++a) other_mask[perm[a]] = mask[a];
        const Ranks other_ranks = fragment_ranks(other, other_mask);
        for (std::size_t a = 0; a < n; ++a) {
          ASSERT_EQ(other_ranks[perm[a]], ranks[a])
              << "stride " << stride << " seed " << seed << " atom " << a;
        }
      }
    }
  }
}

TEST(CanonRanking, SymmetryClasses) {
  const TopologyBlock benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  EXPECT_EQ(rank(benzene, CanonRankOptions{}), Ranks(6, 0));
  Ranks broken = rank(benzene, CanonRankOptions{.break_ties = true});
  std::sort(broken.begin(), broken.end());
  EXPECT_EQ(broken, (Ranks{0, 1, 2, 3, 4, 5}));

  // The ends of propane tie below the middle carbon, which has more neighbours.
  const TopologyBlock propane = core_test::molecule("C C C", "0-1 1-2");
  EXPECT_EQ(rank(propane, CanonRankOptions{}), (Ranks{0, 2, 0}));
  const Ranks ends = rank(propane, CanonRankOptions{.break_ties = true});
  EXPECT_EQ(ends[1], 2u);
  EXPECT_NE(ends[0], ends[2]);

  // Charges order 0, +1, -1; a single atom gets rank 0.
  EXPECT_EQ(rank(core_test::molecule("O-! O+! O!"), CanonRankOptions{}), (Ranks{2, 1, 0}));
  EXPECT_EQ(rank(core_test::molecule("C"), CanonRankOptions{.break_ties = true}), (Ranks{0}));

  // Cubane and C60: every atom equivalent; adamantane: two classes.
  const auto rings = core_test::ring_molecules();
  for (const auto& molecule : rings) {
    const Ranks ranks = rank(core_test::skeleton(molecule), CanonRankOptions{});
    const std::set<std::uint64_t> distinct(ranks.begin(), ranks.end());
    if (molecule.name == "cubane" || molecule.name == "C60")
      EXPECT_EQ(distinct.size(), 1u) << molecule.name;
    if (molecule.name == "adamantane") EXPECT_EQ(distinct.size(), 2u);
  }

  // Isotopes separate atoms only when counted.
  const TopologyBlock isotopic = core_test::molecule("13C C", "0-1");
  EXPECT_EQ(rank(isotopic, CanonRankOptions{}), (Ranks{0, 0}));
  EXPECT_EQ(rank(isotopic, CanonRankOptions{.include_isotopes = true}), (Ranks{1, 0}));
}

TEST(CanonRanking, ChiralityAndAtomMaps) {
  // The two centres of the chiral diol are equivalent; the meso diol's are
  // mirror images of each other (R and S) and are set apart.
  const auto table = molecule_table();
  const auto find = [&](const std::string& name) {
    return *std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.name == name; });
  };
  const Ranks chiral = rank(find("chiral butanediol").topology, kClasses);
  EXPECT_EQ(chiral[1], chiral[2]);
  const Ranks meso = rank(find("meso butanediol").topology, kClasses);
  EXPECT_NE(meso[1], meso[2]);
  // Atom maps come before the degree: the mapped end sorts last.
  const TopologyBlock mapped = find("atom maps").topology;
  EXPECT_EQ(rank(mapped, CanonRankOptions{}), (Ranks{0, 2, 0}));
  EXPECT_EQ(rank(mapped, CanonRankOptions{.include_atom_maps = true}), (Ranks{0, 1, 2}));
  // A dummy atom's map always counts.
  TopologyBlock dummies = core_test::molecule("* C *", "0-1 1-2");
  dummies.atoms[0].body.atom_map = 5;
  dummies.atoms[2].body.atom_map = 3;
  EXPECT_EQ(rank(dummies, CanonRankOptions{}), (Ranks{2, 0, 1}));
}

TEST(CanonRanking, FragmentRanking) {
  // Toluene's ring atoms alone: the substituted carbon counts its methyl as a
  // hydrogen and ties with the others.
  const TopologyBlock toluene =
      core_test::molecule("c c c c c c C", core_test::ring_bonds(6, ':') + " 0-6");
  const ValenceRows valences = valences_of(toluene);
  const std::vector<std::uint8_t> atoms{1, 1, 1, 1, 1, 1, 0};
  const std::vector<std::uint8_t> bonds{1, 1, 1, 1, 1, 1, 0};
  auto ranks = tarvex::core::rank_fragment_atoms(toluene, atoms, bonds, std::nullopt, std::nullopt,
                                                 CanonRankOptions{}, valences, nullptr);
  ASSERT_TRUE(ranks.has_value());
  EXPECT_EQ(Ranks(ranks->begin(), ranks->begin() + 6), Ranks(6, (*ranks)[0]));
  EXPECT_EQ(ranks->size(), 7u);

  // Equal atom symbols make atoms of different elements equal.
  const TopologyBlock water_like = core_test::molecule("C N C", "0-1 1-2");
  const std::vector<std::string> symbols{"X", "Y", "X"};
  auto symbolic = tarvex::core::rank_fragment_atoms(
      core_test::molecule("C O N", "0-1 1-2"), std::vector<std::uint8_t>(3, 1),
      std::vector<std::uint8_t>(2, 1), symbols, std::nullopt, CanonRankOptions{},
      valences_of(core_test::molecule("C O N", "0-1 1-2")), nullptr);
  ASSERT_TRUE(symbolic.has_value());
  EXPECT_EQ((*symbolic)[0], (*symbolic)[2]);
  (void)water_like;

  // Mask and symbol lengths are checked in order.
  const auto error = [&](std::size_t atom_mask, std::size_t bond_mask,
                         std::optional<std::vector<std::string>> a,
                         std::optional<std::vector<std::string>> b) {
    return tarvex::core::rank_fragment_atoms(toluene, std::vector<std::uint8_t>(atom_mask, 1),
                                             std::vector<std::uint8_t>(bond_mask, 1), a, b,
                                             CanonRankOptions{}, valences, nullptr)
        .error()
        .message();
  };
  EXPECT_EQ(error(6, 6, std::nullopt, std::nullopt),
            "atom mask length 6 does not match topology atom count 7");
  EXPECT_EQ(error(7, 6, std::nullopt, std::nullopt),
            "bond mask length 6 does not match topology bond count 7");
  EXPECT_EQ(error(7, 7, std::vector<std::string>(2), std::nullopt),
            "atom symbol length 2 does not match topology atom count 7");
  EXPECT_EQ(error(7, 7, std::nullopt, std::vector<std::string>(9)),
            "bond symbol length 9 does not match topology bond count 7");
}

TEST(CanonRanking, PreparationChecks) {
  const TopologyBlock propane = core_test::molecule("C C C", "0-1 1-2");
  const auto message = [&](const ValenceRows& valences, const RingInfo* rings) {
    return tarvex::core::rank_molecule_atoms(propane, CanonRankOptions{}, valences, rings)
        .error()
        .message();
  };
  EXPECT_TRUE(
      tarvex::core::rank_molecule_atoms(TopologyBlock{}, CanonRankOptions{}, ValenceRows{}, nullptr)
          ->empty());
  EXPECT_EQ(message(ValenceRows{{4, 4}, {3, 2, 3}}, nullptr),
            "prepared valence dimensions explicit=2, implicit=3 do not match 3 atoms");
  EXPECT_EQ(message(ValenceRows{{4, 4, 4}, {3, -1, 3}}, nullptr),
            "prepared valence is invalid for atom 1");
  RingInfo oversized;
  tarvex::core::init_ring_info(oversized, tarvex::core::RingFindType::Fast, 4, 2);
  EXPECT_EQ(message(ValenceRows{{4, 4, 4}, {3, 2, 3}}, &oversized),
            "prepared ring dimensions atoms=4, bonds=2 do not match topology atoms=3, bonds=2");
  // Ring information never searched is replaced by a fast search.
  RingInfo unsearched;
  const TopologyBlock cyclopropane = core_test::molecule("C C C C", "0-1 1-2 2-0 0-3");
  auto ranks = tarvex::core::rank_molecule_atoms(cyclopropane, CanonRankOptions{},
                                                 valences_of(cyclopropane), &unsearched);
  ASSERT_TRUE(ranks.has_value());

  // The sanitize entry prepares rings and valences itself.
  EXPECT_EQ(*tarvex::core::rank_topology_atoms(propane, CanonRankOptions{}), (Ranks{0, 2, 0}));
}

TEST(CanonRanking, CanonicalRankingNumber) {
  TopologyBlock ethane = core_test::molecule("C C", "0-1");
  const CanonRankOptions options{.use_non_stereo_ranks = true};
  const auto ranked = [&] {
    return tarvex::core::rank_molecule_atoms(ethane, options, valences_of(ethane), nullptr);
  };
  ASSERT_TRUE(ethane.atoms[0].body.props.insert("_CanonicalRankingNumber",
                                                tarvex::model::PropertyValue::string("12 ")));
  EXPECT_EQ(*ranked(), (Ranks{1, 0}));
  ASSERT_TRUE(ethane.atoms[1].body.props.insert("_CanonicalRankingNumber",
                                                tarvex::model::PropertyValue::uint32(3000000000u)));
  EXPECT_EQ(ranked().error().variant_name(), "UnsignedRankOverflow");
  ASSERT_TRUE(ethane.atoms[1].body.props.insert("_CanonicalRankingNumber",
                                                tarvex::model::PropertyValue::string("abc")));
  EXPECT_EQ(ranked().error().message(),
            "atom 1 property _CanonicalRankingNumber has invalid kind String");
}

}  // namespace
