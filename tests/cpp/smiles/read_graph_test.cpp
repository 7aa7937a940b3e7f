// The SMILES grammar: atoms, bonds, branches, ring closures and the chirality
// adjustment to storage order.
#include "smiles/read_graph.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/elements/valence.hpp"
#include "read_test_names.hpp"
#include "smiles/read_facts.hpp"
#include "smiles/ring_closures.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;

// Reads short SMILES and compares the rows that come out with rows worked out by hand. Some tests
// call read_smiles_graph and look at the bare graph: atoms, tagged atoms, chain parents, ring
// slots. Others go through parse_smiles, mostly by way of read(), and look at the topology after
// ring bonds are placed, chiral tags are fitted to the stored order and bookkeeping is cleaned up.
// Which entry a test uses therefore decides which stage it pins. Rows are addressed by index
// throughout, with chain bonds before ring bonds, so the expected numbers depend on that order.
SmilesParseParams keep_bookkeeping() {
  SmilesParseParams params;
  // Leaves the kCxSmilesBondIdx property on the ring bonds, which the clean-up would otherwise
  // take off.
  params.skip_cleanup = true;
  return params;
}

// A failed read is recorded as a test failure and yields an empty topology, because ASSERT macros
// cannot be used in a function that returns a value. Callers go on running, so check the row count
// before indexing into the result.
model::TopologyBlock read(const std::string& smiles, const SmilesParseParams& params = {}) {
  auto result = parse_smiles(smiles, params, false);
  EXPECT_TRUE(result.has_value()) << smiles << ": " << (result ? "" : result.error().message());
  if (!result) return {};
  return std::move(result->topology);
}

// The reader lists exactly the atoms it gave a chiral tag, in order: the
// storage-order adjustment reads no other atom.
TEST(ReadGraph, ListsEveryTaggedAtom) {
  const char* texts[] = {
      "CC", "[C@H](F)(Cl)Br", "F[C@@]1(Cl)CC[C@H]1O", "C[C@TH2](F)(Cl)Br.[Pt@SP3](F)(Cl)(Br)I",
      "[Co@OH30](F)(F)(F)(F)(F)F", "C[C@@H]2(O)CCC2.[C@AL1]", "[CH3][C@](N)(O)C(=O)[O-]",
      "O[C@H]1C[C@@H](O)C1", "[13CH4]"};
  for (const char* text : texts) {
    auto graph = read_smiles_graph(text);
    ASSERT_TRUE(graph) << text;
    std::vector<std::uint64_t> tagged;
    // Collects in ascending order, so the comparison also demands that the reader's list be sorted
    // and free of repeats. "F[C@@]1(Cl)CC[C@H]1O" must give 1 and 5, and "CC" an empty list.
    for (std::uint64_t a = 0; a < graph->atoms.size(); ++a) {
      if (graph->atoms[a].body.chiral_tag != ChiralTag::Unspecified) tagged.push_back(a);
    }
    EXPECT_EQ(graph->tagged_atoms, tagged) << text;
  }
}

struct BracketCase {
  std::string smiles;
  std::uint8_t atomic_number;
  bool aromatic;
  // Empty when no mass number is written, and also for a written zero: "[0C]" expects no isotope.
  std::optional<std::uint16_t> isotope;
  // Counts only hydrogens written as such. In "[C@TH2]" the "TH2" is the chirality class and its
  // number, so the count stays 0.
  std::uint8_t hydrogens;
  // The range is that of a signed byte: "[C-128]" still reads, while the error tests have
  // "[C-129]" and "[C+128]" refused. A doubled sign counts two, as in "[Ca++]".
  std::int8_t charge;
  ChiralTag tag;
  // Unlike the isotope, a written zero is kept: "[C:0]" expects a map number of 0, not an empty
  // value.
  std::optional<std::uint32_t> atom_map;
};

void PrintTo(const BracketCase& c, std::ostream* os) { *os << testing::case_label(c.smiles); }

class BracketAtomTest : public ::testing::TestWithParam<BracketCase> {};

TEST_P(BracketAtomTest, ReadsEveryPart) {
  const BracketCase& c = GetParam();
  auto graph = read_smiles_graph(c.smiles);
  ASSERT_TRUE(graph.has_value()) << c.smiles << ": " << graph.error().message();
  ASSERT_EQ(graph->atoms.size(), 1u);
  const model::Atom& atom = graph->atoms[0];
  EXPECT_EQ(atom.atomic_number, c.atomic_number) << c.smiles;
  EXPECT_EQ(atom.body.is_aromatic, c.aromatic) << c.smiles;
  EXPECT_EQ(atom.body.isotope, c.isotope) << c.smiles;
  EXPECT_EQ(atom.body.explicit_hydrogens, c.hydrogens) << c.smiles;
  EXPECT_EQ(atom.body.formal_charge, c.charge) << c.smiles;
  EXPECT_EQ(atom.body.chiral_tag, c.tag) << c.smiles;
  EXPECT_EQ(atom.body.atom_map, c.atom_map) << c.smiles;
  // Holds for a bracket atom without written hydrogens too: "[C:12]" has none, and none are to be
  // filled in later.
  EXPECT_TRUE(atom.body.no_implicit) << c.smiles;
}

// The last case sets nearly every part at once: "[15nH+:3]" is isotope 15, aromatic nitrogen, one
// hydrogen, charge +1 and map number 3. Lower case is what makes an atom aromatic, so "[se]" and
// "[Se]" differ in that flag alone, and "[#6]" is a plain carbon. A blank between "@" and the
// class, as in "[C@ TH1]", is accepted.
INSTANTIATE_TEST_SUITE_P(
    Grammar, BracketAtomTest,
    ::testing::Values(BracketCase{"[13CH4]", 6, false, 13, 4, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[2H]", 1, false, 2, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[Fe+2]", 26, false, {}, 0, 2, ChiralTag::Unspecified, {}},
                      BracketCase{"[NH4+]", 7, false, {}, 4, 1, ChiralTag::Unspecified, {}},
                      BracketCase{"[O--]", 8, false, {}, 0, -2, ChiralTag::Unspecified, {}},
                      BracketCase{"[Cl-]", 17, false, {}, 0, -1, ChiralTag::Unspecified, {}},
                      BracketCase{"[Ca++]", 20, false, {}, 0, 2, ChiralTag::Unspecified, {}},
                      BracketCase{"[C-128]", 6, false, {}, 0, -128, ChiralTag::Unspecified, {}},
                      BracketCase{"[C@@H]", 6, false, {}, 1, 0, ChiralTag::TetrahedralCw, {}},
                      BracketCase{"[C@H]", 6, false, {}, 1, 0, ChiralTag::TetrahedralCcw, {}},
                      BracketCase{"[C@TH2]", 6, false, {}, 0, 0, ChiralTag::TetrahedralCw, {}},
                      BracketCase{"[C@TH1]", 6, false, {}, 0, 0, ChiralTag::TetrahedralCcw, {}},
                      BracketCase{"[C@ TH1]", 6, false, {}, 0, 0, ChiralTag::TetrahedralCcw, {}},
                      BracketCase{"[C:12]", 6, false, {}, 0, 0, ChiralTag::Unspecified, 12},
                      BracketCase{"[C:0]", 6, false, {}, 0, 0, ChiralTag::Unspecified, 0},
                      BracketCase{"[0C]", 6, false, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[se]", 34, true, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[as]", 33, true, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[te]", 52, true, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[Se]", 34, false, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[Sc]", 21, false, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[nH]", 7, true, {}, 1, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[#6]", 6, false, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[*]", 0, false, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[Uup]", 115, false, {}, 0, 0, ChiralTag::Unspecified, {}},
                      BracketCase{"[15nH+:3]", 7, true, 15, 1, 1, ChiralTag::Unspecified, 3}));

// For these classes the tag names only the geometry, and the number after the class goes to
// chiral_permutation; "@TH1" and "@TH2" turn straight into the two tetrahedral tags instead. Both
// numbers here are the highest taken: the error tests have "@OH31" and "@SP4" refused.
TEST(ReadGraphTest, NonTetrahedralClassesKeepTheirTagAndNumber) {
  auto graph = read_smiles_graph("[Co@OH30]");
  ASSERT_TRUE(graph.has_value());
  EXPECT_EQ(graph->atoms[0].body.chiral_tag, ChiralTag::Octahedral);
  EXPECT_EQ(graph->atoms[0].body.chiral_permutation, 30u);
  auto planar = read_smiles_graph("[Pt@SP3]");
  ASSERT_TRUE(planar.has_value());
  EXPECT_EQ(planar->atoms[0].body.chiral_tag, ChiralTag::SquarePlanar);
  EXPECT_EQ(planar->atoms[0].body.chiral_permutation, 3u);
}

TEST(ReadGraphTest, OrganicSubsetAtomsGetImplicitHydrogens) {
  const auto topology = read("CC(=O)Nc1ccccc1Cl");
  ASSERT_EQ(topology.atoms.size(), 11u);
  for (const auto& atom : topology.atoms) EXPECT_FALSE(atom.body.no_implicit);
  // The read itself only leaves the atoms open to implicit hydrogens; the counts come from this
  // valence assignment over the finished topology.
  auto valences = core::assign_valences_lenient(topology);
  ASSERT_TRUE(valences.has_value());
  // In atom order: the methyl carbon has 3, the carbonyl carbon and oxygen 0, the nitrogen 1. Of
  // the six ring carbons the four in the middle have 1, while those bonded to nitrogen and
  // chlorine have 0.
  const std::vector<std::int32_t> expected{3, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0};
  EXPECT_EQ(valences->implicit_hydrogens, expected);
  EXPECT_EQ(topology.atoms[10].atomic_number, 17);
}

// A bare symbol names the element its bracket form names, at the start, after
// a bond symbol, inside a branch, after a dot and after a ring label; letters
// outside the organic subset stay refused where they stand.
TEST(ReadGraphTest, BareSymbolsReadAsTheirBracketFormsWhereverTheyStand) {
  const std::vector<std::string> symbols{"*", "B", "C", "N", "O",  "P",  "S", "F", "I",
                                         "b", "c", "n", "o", "p", "s", "Cl", "Br"};
  for (const std::string& symbol : symbols) {
    auto bracket = read_smiles_graph("[" + symbol + "]");
    ASSERT_TRUE(bracket.has_value()) << symbol;
    const model::Atom& named = bracket->atoms[0];
    for (const std::string_view before : {"", "C-", "C(", "C.", "C1CC1"}) {
      // Only the "C(" prefix opens a branch, so only there must a ")" follow; without it the read
      // would fail as an unclosed branch.
      const std::string text = std::string(before) + symbol + (before == "C(" ? ")" : "");
      auto graph = read_smiles_graph(text);
      ASSERT_TRUE(graph.has_value()) << text << ": " << graph.error().message();
      // Each prefix puts the tested symbol last, so the last row is the one to compare.
      const model::Atom& atom = graph->atoms.back();
      EXPECT_EQ(atom.atomic_number, named.atomic_number) << text;
      EXPECT_EQ(atom.body.is_aromatic, named.body.is_aromatic) << text;
      // Here the two forms part: the bracket atom has no_implicit set, the bare one does not.
      EXPECT_FALSE(atom.body.no_implicit) << text;
      // Ids are the row numbers, counted from zero: after "C1CC1" the symbol is the fourth atom
      // and has id 3.
      EXPECT_EQ(atom.id.value, graph->atoms.size() - 1) << text;
    }
  }
  // "Cu" is refused at the "u": outside brackets only "Cl" and "Br" are read as two-letter
  // symbols, so the "C" already stands as an atom.
  for (const std::string_view text : {"CX", "Cu", "C=A", "C(e)"}) {
    auto graph = read_smiles_graph(text);
    ASSERT_FALSE(graph.has_value()) << text;
    EXPECT_EQ(graph.error().variant_name(), "Atom") << text;
  }
}

struct BondCase {
  std::string smiles;
  // Row in the stored list, where ring bonds come after the chain bonds: in "c1ccccc1" rows 0 to 4
  // are the chain and row 5 is the closure.
  std::size_t bond;
  // The ends are compared as stored, not as a pair in either order, since they carry meaning:
  // "C<-[Fe]" begins at atom 1, where the arrow starts. A ring bond without a symbol begins at the
  // closing atom.
  std::uint64_t begin;
  std::uint64_t end;
  // When both labels of a ring carry a symbol, the opening one wins: "C=1CCCCC#1" gives a double
  // bond, begun at the opening atom 0.
  BondOrder order;
  // Relative to the stored begin. In "F/C=C/1.C1" the "/" is written at atom 2, but the bond is
  // stored from 3 to 2, so EndUpRight becomes EndDownRight.
  BondDirection direction;
};

// The row number is part of the label because one SMILES can appear in several cases, as "F/C=C/F"
// does for bonds 0 and 2.
void PrintTo(const BondCase& c, std::ostream* os) {
  *os << testing::case_label(c.smiles + "/" + std::to_string(c.bond));
}

class BondTest : public ::testing::TestWithParam<BondCase> {};

TEST_P(BondTest, OrderEndsAndDirection) {
  const BondCase& c = GetParam();
  const auto topology = read(c.smiles);
  // Also catches the empty topology that read() returns after a failure, before the row is
  // indexed.
  ASSERT_GT(topology.bonds.size(), c.bond) << c.smiles;
  const model::Bond& bond = topology.bonds[c.bond];
  EXPECT_EQ(bond.begin.value, c.begin) << c.smiles;
  EXPECT_EQ(bond.end.value, c.end) << c.smiles;
  EXPECT_EQ(bond.order, c.order) << c.smiles;
  EXPECT_EQ(bond.is_aromatic, c.order == BondOrder::Aromatic) << c.smiles;
  EXPECT_EQ(bond.direction, c.direction) << c.smiles;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, BondTest,
    ::testing::Values(
        BondCase{"CC", 0, 0, 1, BondOrder::Single, BondDirection::None},
        BondCase{"C=C", 0, 0, 1, BondOrder::Double, BondDirection::None},
        BondCase{"C#N", 0, 0, 1, BondOrder::Triple, BondDirection::None},
        BondCase{"[Mo]$[Mo]", 0, 0, 1, BondOrder::Quadruple, BondDirection::None},
        BondCase{"c:c", 0, 0, 1, BondOrder::Aromatic, BondDirection::None},
        BondCase{"c-c", 0, 0, 1, BondOrder::Single, BondDirection::None},
        BondCase{"Cc", 0, 0, 1, BondOrder::Single, BondDirection::None},
        BondCase{"C~C", 0, 0, 1, BondOrder::Unspecified, BondDirection::None},
        BondCase{"C->[Fe]", 0, 0, 1, BondOrder::Dative, BondDirection::None},
        BondCase{"C<-[Fe]", 0, 1, 0, BondOrder::Dative, BondDirection::None},
        BondCase{"F/C=C/F", 0, 0, 1, BondOrder::Single, BondDirection::EndUpRight},
        BondCase{"F/C=C/F", 2, 2, 3, BondOrder::Single, BondDirection::EndUpRight},
        BondCase{"C\\\\C", 0, 0, 1, BondOrder::Single, BondDirection::EndDownRight},
        BondCase{"C(C)(=O)O", 1, 0, 2, BondOrder::Double, BondDirection::None},
        BondCase{"c1ccccc1", 5, 5, 0, BondOrder::Aromatic, BondDirection::None},
        BondCase{"C=1CCCCC1", 5, 0, 5, BondOrder::Double, BondDirection::None},
        BondCase{"C1CCCCC=1", 5, 5, 0, BondOrder::Double, BondDirection::None},
        BondCase{"C=1CCCCC#1", 5, 0, 5, BondOrder::Double, BondDirection::None},
        BondCase{"C->1CC1", 2, 0, 2, BondOrder::Dative, BondDirection::None},
        BondCase{"C<-1CC1", 2, 2, 0, BondOrder::Dative, BondDirection::None},
        BondCase{"F/C=C/1.C1", 2, 3, 2, BondOrder::Single, BondDirection::EndDownRight},
        BondCase{"C%(99999)CC%(99999)", 2, 2, 0, BondOrder::Single, BondDirection::None},
        BondCase{"C%12CC%12", 2, 2, 0, BondOrder::Single, BondDirection::None},
        BondCase{"C0CC0", 2, 2, 0, BondOrder::Single, BondDirection::None}));

// "~" is stored twice over: as the order Unspecified, checked in the bond table, and as a query
// that matches any bond. The query pointer has to be tested before it is followed.
TEST(ReadGraphTest, AnyBondCarriesItsQuery) {
  const auto topology = read("C~C");
  ASSERT_EQ(topology.bonds.size(), 1u);
  ASSERT_NE(topology.bonds[0].query, nullptr);
  EXPECT_TRUE(std::holds_alternative<model::BondAnyLeaf>(topology.bonds[0].query->predicate.leaf));
}

TEST(ReadGraphTest, DotsSplitComponentsAndBranchesReturn) {
  const auto topology = read("CC(C)(C)C.[Na+].[Cl-]");
  EXPECT_EQ(topology.atoms.size(), 7u);
  EXPECT_EQ(topology.bonds.size(), 4u);
  EXPECT_EQ(model::adjacency_neighbors(topology.adjacency, 1).size(), 4u);
  EXPECT_TRUE(model::adjacency_neighbors(topology.adjacency, 5).empty());
  // Each atom's chain parent, plus one: none after a dot, the branch's atom
  // again after a branch.
  auto graph = read_smiles_graph("C.CC(O)N");
  ASSERT_TRUE(graph.has_value());
  // Atoms 0 and 1 begin components and hold 0. Atom 2 hangs on atom 1, stored as 2; the oxygen in
  // the branch and the nitrogen after it both hang on atom 2, stored as 3.
  EXPECT_EQ(graph->chain_parents, (std::vector<std::uint64_t>{0, 0, 2, 3, 3}));
}

TEST(ReadGraphTest, RingBondsFollowChainBondsInLabelOrder) {
  const auto topology = read("C1CC2CC2CC1", keep_bookkeeping());
  ASSERT_EQ(topology.bonds.size(), 8u);
  // Label 2 closes first in the text, yet label 1 comes first in the rows: row 6 joins atoms 6 and
  // 0, row 7 joins 4 and 2.
  EXPECT_EQ(topology.bonds[6].begin.value, 6u);
  EXPECT_EQ(topology.bonds[6].end.value, 0u);
  EXPECT_EQ(topology.bonds[7].begin.value, 4u);
  EXPECT_EQ(topology.bonds[7].end.value, 2u);
  const auto* first = topology.bonds[6].properties.get(kCxSmilesBondIdx);
  const auto* second = topology.bonds[7].properties.get(kCxSmilesBondIdx);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The property numbers bonds as the text completes them. Chain bonds 0 to 3 are made before
  // label 2 closes, so that ring bond is number 4; two more chain bonds take 5 and 6, and the
  // closure of label 1 gets 7.
  EXPECT_EQ(*first->if_uint(), 7u);
  EXPECT_EQ(*second->if_uint(), 4u);
  // The clean-up drops the bookkeeping.
  const auto cleaned = read("C1CC2CC2CC1");
  EXPECT_EQ(cleaned.bonds[6].properties.get(kCxSmilesBondIdx), nullptr);
  // Nothing is left in the ring bonds' stores, as in the chain bonds'.
  EXPECT_TRUE(cleaned.bonds[6].properties.empty());
  EXPECT_TRUE(cleaned.bonds[7].properties.empty());
  // A CX block still finds ring bonds by their numbers: the wedge on bond 7
  // (the first ring closure, numbered after the chain bonds) lands on row 6.
  const auto wedged = read("C1CC2CC2CC1 |wU:0.7|", SmilesParseParams{.allow_cxsmiles = true});
  EXPECT_EQ(wedged.bonds[6].direction, BondDirection::BeginWedge);
  // The number has served its purpose by now: the lowering of the CX block needs it to find the
  // row, so the clean-up has to come after that.
  EXPECT_TRUE(wedged.bonds[6].properties.get(kCxSmilesBondIdx) == nullptr);
}

// Ring bonds follow in label order, ties in closing order, whether a text
// closes a few rings, a few dozen or more than the short paths take.
TEST(ReadGraphTest, ManyRingBondsFollowInLabelOrder) {
  for (const std::size_t rings : {5, 40, 70}) {
    // Atoms 0..rings-1 open labels 10.., a spacer, then each later atom
    // closes the newest open label; label 10 is then opened and closed again.
    std::string text;
    // Labels run from 10 up to 79 for 70 rings. The "%nn" form takes two digits, so a count above
    // 90 would need another way of writing them.
    for (std::size_t i = 0; i < rings; ++i) text += "C%" + std::to_string(10 + i);
    // Without this spacer the first closing atom would be chained to the atom that opened the
    // newest label, and the ring bond would repeat that chain bond, which is a syntax error.
    text += "C";
    for (std::size_t k = 0; k < rings; ++k) text += "C%" + std::to_string(10 + rings - 1 - k);
    text += "C%10CC%10";
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    // Label 10 is used twice, so its two bonds lead, in the order they close. With 5 rings the
    // list is 0-10, 11-13, then 1-9, 2-8, 3-7 and 4-6.
    std::vector<Pair> expected = {{0, 2 * rings}, {2 * rings + 1, 2 * rings + 3}};
    for (std::size_t j = 1; j < rings; ++j) expected.push_back({j, 2 * rings - j});
    const auto topology = read(text);
    // The text has 2 * rings + 4 atoms in a single chain, hence one bond fewer; ring bonds start
    // at this row.
    const std::size_t chain_bonds = 2 * rings + 3;
    ASSERT_EQ(topology.bonds.size(), chain_bonds + expected.size()) << rings;
    std::vector<Pair> ring_pairs;
    for (std::size_t b = chain_bonds; b < topology.bonds.size(); ++b) {
      const model::Bond& bond = topology.bonds[b];
      // Puts the smaller atom first, because these bonds are stored from the closing atom to the
      // opening one.
      ring_pairs.push_back(std::minmax(bond.begin.value, bond.end.value));
    }
    EXPECT_EQ(ring_pairs, expected) << rings;
  }
}

// Once closed, a label is free again. Five chain bonds and two closures make 7 bonds, and atom 3,
// which reopens label 1, is bonded to atoms 2, 4 and 5.
TEST(ReadGraphTest, ReusedRingLabelsMakeSeparateRings) {
  const auto topology = read("C1CC1C1CC1");
  EXPECT_EQ(topology.bonds.size(), 7u);
  EXPECT_EQ(model::adjacency_neighbors(topology.adjacency, 3).size(), 3u);
}

// The graph read itself already makes this correction. With one branch written before the label
// the tag turns from counterclockwise to clockwise; with two it stays as written.
TEST(ReadGraphTest, LabelAfterBranchCorrectsTheTag) {
  auto swapped = read_smiles_graph("[C@](F)1CC1");
  ASSERT_TRUE(swapped.has_value());
  EXPECT_EQ(swapped->atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);
  auto kept = read_smiles_graph("[C@](F)(Cl)1CC1");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->atoms[0].body.chiral_tag, ChiralTag::TetrahedralCcw);
}

// Every row a read fills, so that two graphs can be compared whole.
std::string graph_rows(const SmilesGraph& graph) {
  std::string out;
  // The blank after each value keeps neighbours apart, so that 1 and 23 do not read like 12 and 3.
  // The enum values are cast to int because std::to_string takes no scoped enum.
  const auto put = [&out](auto... values) { ((out += std::to_string(values) + ' '), ...); };
  for (const model::Atom& atom : graph.atoms) {
    put(atom.id.value, atom.atomic_number, static_cast<int>(atom.body.chiral_tag));
  }
  out += "| ";
  for (const model::Bond& bond : graph.bonds) {
    put(bond.begin.value, bond.end.value, static_cast<int>(bond.order),
        static_cast<int>(bond.direction));
  }
  out += "| ";
  for (const std::uint64_t parent : graph.chain_parents) put(parent);
  for (const std::uint32_t count : graph.bond_counts) put(count);
  for (const std::uint32_t offset : graph.slots.offsets) put(offset);
  for (const NeighborOrderSlot& slot : graph.slots.entries) put(slot.ring_index, slot.resolved);
  for (const RingClosureRecord& record : graph.ring_closures) {
    put(record.ring_index, record.opening.atom, record.closing.atom, record.bond_ordinal);
  }
  put(graph.bond_ordinal);
  return out;
}

TEST(ReadGraphTest, AReusedGraphReadsEachTextAsAFreshOne) {
  // Declared outside the loop on purpose: each text is read into what the one before left behind.
  // Short texts follow long ones, and "CC" follows a text that fails halfway, so rows, open rings
  // or counters that were not reset would show up.
  SmilesGraph reused;
  for (const std::string smiles :
       {"C1CC2CC2CC1", "C1CC(", "CC", "c1ccccc1/C=C/[Na+].O", "C1CC", "C%(123)CC%(123)", "",
        "[C@H]1(F)CC1", "C1CC1C1CC1"}) {
    const auto fresh = read_smiles_graph(smiles);
    const auto into = read_smiles_graph(smiles, reused);
    ASSERT_EQ(fresh.has_value(), into.has_value()) << smiles;
    if (!fresh) {
      EXPECT_EQ(fresh.error().message(), into.error().message()) << smiles;
      // After a failure only the messages are compared, not the graph's rows; the next text must
      // still read cleanly into it.
      continue;
    }
    EXPECT_EQ(graph_rows(*fresh), graph_rows(reused)) << smiles;
  }
}

// The atom rows are made ahead from a count of the bytes that can begin an
// atom, taken sixteen bytes at a time with each byte's predecessor: texts of
// every length around those steps, long ones, and brackets and two-letter
// symbols whose inner letters begin no atom all read every atom.
TEST(ReadGraphTest, RowsMadeAheadHoldEveryAtom) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    std::string smiles;
    std::size_t atoms;
  };
  std::vector<Case> cases = {
      {"[H]", 1}, {"Cl", 1}, {"[2H][C@@H]([Cl-])[13CH3]", 4}, {"[nH]1cccc1", 5},
      {"[*][Na+].[Co]([Sn])[SH2]", 5}, {"C[N+](C)(C)C.[Br-]", 6},
  };
  // Lengths 15 to 18 and 31 to 33 straddle one and two steps of sixteen bytes.
  for (std::size_t length : {15, 16, 17, 18, 31, 32, 33, 4079, 4080, 4081, 4097, 9000}) {
    cases.push_back({repeat("C", length), length});
    // "[CH4]." is six bytes, so length 15 gives two copies and 3 atoms in all. The closing "Cl" is
    // needed because a text may not end in a dot.
    cases.push_back({repeat("[CH4].", length / 6) + "Cl", length / 6 + 1});
  }
  // Three atoms a piece, 700 times, plus the bracket atom: 2101. Chlorine gets two neighbours
  // here, which the grammar does not mind.
  cases.push_back({repeat("ClC(Br)", 700) + "[Cl-]", 2101});
  for (const Case& c : cases) {
    const auto graph = read_smiles_graph(c.smiles);
    ASSERT_TRUE(graph.has_value()) << c.smiles.size() << ": " << graph.error().message();
    EXPECT_EQ(graph->atoms.size(), c.atoms)
        << c.smiles.substr(0, 40) << " (" << c.smiles.size() << " bytes)";
  }
}

struct ChiralCase {
  std::string smiles;
  std::size_t atom;
  // The tag after it was fitted to the order of the stored neighbours, which need not be the one
  // written. In "C[C@H]1CCCN1" the ring label is written before the next chain atom but its bond
  // is stored last; that one exchange turns "@" into the clockwise tag.
  ChiralTag stored;
};

void PrintTo(const ChiralCase& c, std::ostream* os) { *os << testing::case_label(c.smiles); }

class StorageOrderTest : public ::testing::TestWithParam<ChiralCase> {};

TEST_P(StorageOrderTest, TagDescribesStoredNeighbourOrder) {
  const ChiralCase& c = GetParam();
  const auto topology = read(c.smiles);
  ASSERT_GT(topology.atoms.size(), c.atom);
  EXPECT_EQ(topology.atoms[c.atom].body.chiral_tag, c.stored) << c.smiles;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, StorageOrderTest,
    ::testing::Values(ChiralCase{"F[C@H](Cl)Br", 1, ChiralTag::TetrahedralCcw},
                      ChiralCase{"[C@@H](F)(Cl)Br", 0, ChiralTag::TetrahedralCcw},
                      ChiralCase{"F[C@](Cl)(Br)I", 1, ChiralTag::TetrahedralCcw},
                      // A ring closure written before a branch neighbour that
                      // is stored after it: one exchange.
                      ChiralCase{"F[C@]1(Cl)CCC1", 1, ChiralTag::TetrahedralCcw},
                      // The leading ring closure is stored last: three exchanges.
                      ChiralCase{"[C@@]1(F)(Cl)CC1", 0, ChiralTag::TetrahedralCcw},
                      ChiralCase{"C[C@H]1CCCN1", 1, ChiralTag::TetrahedralCw}));

TEST(ReadGraphTest, NeighbourOrderPutsRingClosuresAtTheAtom) {
  const auto topology = read("C[C@H]1CCCN1");
  // The slot stands for the label written at atom 1. Its ring bond is row 5, after the chain bonds
  // in rows 0 to 4.
  std::vector<NeighborOrderSlot> slots{{true, 5, 1}};
  const auto order = smiles_neighbor_order(
      1, topology.bonds, model::adjacency_neighbors(topology.adjacency, 1), slots);
  // Written order: the bond back to atom 0, the ring closure, then the bond on to atom 2. The
  // stored rows would give 0, 1, 5.
  EXPECT_EQ(order.bonds, (std::vector<std::uint64_t>{0, 5, 1}));
  EXPECT_EQ(order.ring_closures, 1u);
}

// The reader vouches for its own graphs that lenient valences cannot fail,
// which lets hydrogen removal skip the scan: every kind of bond and element
// the grammar writes must agree with the scan, and a CX block withdraws the
// claim.
TEST(ReadGraphTest, ReaderClaimsLenientValencesOnlyWhereTheScanAgrees) {
  const struct {
    std::string smiles;
    bool claimed;
  } cases[] = {
      {"CC(=O)Nc1ccccc1Cl", true}, {"C#C.[Na+].[Cl-]", true}, {"C$C", true},
      {"C~N", true},               {"N->[Fe]<-N", true},     {"[#118][Og]*", true},
      {"[2H]C([H])=C/C=C\\F", true}, {"C1CC%10CC1CC%10", true}, {"C1CCC1 |$A;B;C;D$|", false},
  };
  for (const auto& c : cases) {
    ReadFacts facts;
    auto parsed = parse_smiles(c.smiles, {}, false, facts);
    ASSERT_TRUE(parsed.has_value()) << c.smiles << ": " << parsed.error().message();
    // The claim is compared exactly, so a text that should earn it and does not fails as well. The
    // scan is consulted only for claimed reads, because a withheld claim does not say that the
    // scan would fail.
    EXPECT_EQ(facts.lenient_valences_cannot_fail, c.claimed) << c.smiles;
    if (facts.lenient_valences_cannot_fail) {
      EXPECT_TRUE(core::lenient_valences_cannot_fail(parsed->topology)) << c.smiles;
    }
  }
}

}  // namespace
}  // namespace tarvex::smiles
