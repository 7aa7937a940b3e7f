/*
 * Kekulizes whole molecules and selections and checks the resulting bond orders, aromatic flags,
 * hydrogens, valence rows and ring records, as well as the errors. Most tests build an aromatic
 * topology from text, pass it to one of the entry points and compare the returned copy with the
 * input, which stays untouched. The in-place entry points instead change the topology, the valence
 * rows and the ring record that the caller hands in. Valid results are judged mainly by
 * expect_valid_kekule, which recomputes valences on both sides and so does not rely on the rows
 * that kekulization returns.
 */
#include "core/aromaticity/kekulize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "core/canon/ranking.hpp"
#include "core/rings/ring_finding.hpp"
#include "ring_molecules.hpp"
#include "test_molecules.hpp"

namespace {

using namespace tarvex::core;
using tarvex::errors::KekulizeError;
using tarvex::model::AtomId;
using tarvex::model::BondDirection;
using tarvex::model::BondOrder;
using tarvex::model::TopologyBlock;

// Several expectations below depend on these defaults without naming an option. The cage test, for
// instance, requires the aromatic flags to be gone, so a default that kept them would make it
// fail.
const KekulizeParams kDefault{};

// An aromatic molecule from atom tokens and ring edges (all bonds aromatic).
TopologyBlock aromatic(const std::string& atoms, const core_test::Edges& edges) {
  // Bonds are written in the order of the edges, so bond b stands for edges[b]; the renumbering
  // test compares bonds by that index.
  std::string bonds;
  for (const auto& [a, b] : edges) bonds += std::to_string(a) + ":" + std::to_string(b) + " ";
  return core_test::molecule(atoms, bonds);
}

// Every token ends in a space, so the result can be followed directly by more tokens:
// repeated("c", 2) is "c c ".
std::string repeated(const std::string& token, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += token + " ";
  return out;
}

// A brick-wall honeycomb patch (graphene-like), every bond aromatic. With an
// odd column count every atom lies in a ring and, with an even row count, a
// Kekule structure exists.
TopologyBlock graphene(std::uint64_t rows, std::uint64_t columns) {
  core_test::Edges edges;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      const std::uint64_t at = r * columns + c;
      if (c + 1 < columns) edges.emplace_back(at, at + 1);
      // Even r + c bonds downwards, odd upwards, so no atom exceeds three neighbours. This is also
      // why the column count must be odd: with 25 columns the top right atom has r + c = 24 and
      // bonds down, while with 26 it would have only its left neighbour and lie in no ring.
      if (r + 1 < rows && (r + c) % 2 == 0) edges.emplace_back(at, at + columns);
    }
  }
  return aromatic(repeated("c", rows * columns), edges);
}

// Checks a Kekule structure: no aromatic flag or order left, every atom's
// total valence (recomputed from scratch) as it was in the aromatic input. A
// dummy atom has no valence of its own to keep: it may take a double bond or
// not, as its neighbours need.
void expect_valid_kekule(const TopologyBlock& input, const TopologyBlock& output) {
  const auto before = assign_valences_lenient(input);
  const auto after = assign_valences_lenient(output);
  // A failed ASSERT leaves only this helper; the calling test goes on after the call.
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(after.has_value());
  for (std::size_t a = 0; a < output.atoms.size(); ++a) {
    EXPECT_FALSE(output.atoms[a].body.is_aromatic) << a;
    if (output.atoms[a].atomic_number == 0) continue;
    const auto total = [&](const ValenceRows& rows, const TopologyBlock& t) {
      // The implicit row counts only where implicit hydrogens are allowed. That keeps the total
      // comparable when a hydrogen is handed over: the pyrrole nitrogen has 3 before, with its
      // explicit hydrogen, and 2 + 1 = 3 after, with an implicit one.
      return rows.explicit_valence[a] + (t.atoms[a].body.no_implicit ? 0 : rows.implicit_hydrogens[a]);
    };
    EXPECT_EQ(total(*after, output), total(*before, input)) << "atom " << a;
  }
  for (const auto& bond : output.bonds) {
    EXPECT_FALSE(bond.is_aromatic);
    EXPECT_NE(bond.order, BondOrder::Aromatic);
  }
}

struct Named {
  std::string name;
  TopologyBlock topology;
};

// Molecules that have a Kekule structure. The odd rings among them work because some atom takes no
// double bond: in tropylium the cH+ atom stands aside and the other six carbons form three pairs,
// in cyclopentadienide the cH- atom does and four carbons form two.
std::vector<Named> kekulizable() {
  // The entries of ring_molecules are picked by position here and below, so reordering that table
  // would join these atom lists to the wrong edges.
  const auto porphine_edges = core_test::ring_molecules()[5].edges;
  std::string porphine;
  // Gives 4 x 5 + 4 = 24 atoms with the nitrogens at 0, 5, 10 and 15. Those at 0 and 10 carry a
  // hydrogen, which leaves 22 atoms to pair.
  for (int k = 0; k < 4; ++k) porphine += (k % 2 == 0 ? "nH " : "n ") + repeated("c", 4);
  porphine += repeated("c", 4);
  return {
      {"benzene", core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'))},
      {"naphthalene", aromatic(repeated("c", 10), core_test::ring_molecules()[1].edges)},
      {"azulene", aromatic(repeated("c", 10), core_test::ring_molecules()[2].edges)},
      {"pyrrole", core_test::molecule("nH c c c c", core_test::ring_bonds(5, ':'))},
      {"furan", core_test::molecule("o c c c c", core_test::ring_bonds(5, ':'))},
      {"thiophene", core_test::molecule("s c c c c", core_test::ring_bonds(5, ':'))},
      {"pyridine", core_test::molecule("n c c c c c", core_test::ring_bonds(6, ':'))},
      {"pyridine N-oxide", core_test::molecule("n+ c c c c c O-", core_test::ring_bonds(6, ':') + " 0-6")},
      {"imidazole", core_test::molecule("c c n c nH", core_test::ring_bonds(5, ':'))},
      // Five-ring N7 C8 N9-H C4 C5 (atoms 0-4), six-ring C4 C5 C6 N1 C2 N3.
      {"purine", aromatic("n c nH c c c n c n", core_test::ring_molecules()[4].edges)},
      {"indole", aromatic("c c c c c c nH c c", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 5}})},
      {"carbazole (13 atoms)",
       aromatic("c c c c c c nH c c c c c c", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {5, 6}, {6, 7}, {7, 12}, {12, 4},
                                               {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}})},
      {"porphine", aromatic(porphine, porphine_edges)},
      {"C60", aromatic(repeated("c", 60), core_test::fullerene_c60_edges())},
      {"tropylium", core_test::molecule("cH+ c c c c c c", core_test::ring_bonds(7, ':'))},
      {"cyclopentadienide", core_test::molecule("cH- c c c c", core_test::ring_bonds(5, ':'))},
  };
}

TEST(Kekulize, AromaticSystemsGetValidKekuleStructures) {
  for (const bool canonical : {true, false}) {
    for (const Named& m : kekulizable()) {
      SCOPED_TRACE(m.name + (canonical ? " canonical" : " by index"));
      KekulizeParams params;
      params.canonical = canonical;
      const auto state = kekulize_all_bonds(m.topology, params, nullptr);
      ASSERT_TRUE(state.has_value()) << state.error().message();
      expect_valid_kekule(m.topology, state->topology);
      // No rings were passed in, so the call had to find them itself and returns the record it
      // made.
      ASSERT_TRUE(state->ring_info.has_value());
      EXPECT_EQ(state->ring_info->find_type, RingFindType::Sssr);
    }
  }
}

// The search gives up after a bounded number of returns, so even a large
// fused system finishes quickly, and kekulizes whenever it can.
TEST(Kekulize, LargeFusedSystemCompletes) {
  // 200, 210 and 204 atoms: each patch has an even row count and an odd column count, as graphene
  // needs for a Kekule structure to exist.
  for (const auto& [rows, columns] : {std::pair{8u, 25u}, std::pair{10u, 21u}, std::pair{4u, 51u}}) {
    for (const bool canonical : {true, false}) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns) + (canonical ? " canonical" : ""));
      const TopologyBlock patch = graphene(rows, columns);
      KekulizeParams params;
      params.canonical = canonical;
      // With canonical ranks the bounded walk gives up on the larger patches;
      // the perfect matching behind it still finds their Kekule structure.
      const auto state = kekulize_all_bonds(patch, params, nullptr);
      ASSERT_TRUE(state.has_value()) << state.error().message();
      expect_valid_kekule(patch, state->topology);
    }
  }
}

// Cages that aromaticity perception closes over a dummy atom, as
// sanitization leaves them (every atom and bond aromatic, its symmetrized
// rings): the dummy's neighbourhood asks for no double bond, yet only with
// one does the cage have a Kekule structure, and it takes one.
TEST(Kekulize, AromaticCageOverADummyAtomTakesADoubleBondAtTheDummy) {
  for (const std::string atoms : {"s+! * n+! n+! s+!", "s+! *- n+! n+! s+!"}) {
    SCOPED_TRACE(atoms);
    core_test::Rows rows = core_test::rows(atoms, "0:1 1:2 2:3 3:4 3:0 4:1 4:2");
    // Atom 1 is the dummy in both strings; the flag is set by hand so that it counts as aromatic
    // like its neighbours.
    rows.atoms[1].body.is_aromatic = true;
    const TopologyBlock cage = core_test::topology(std::move(rows));
    const auto rings = new_symm_sssr_ring_info(ring_graph_view(cage), false);
    ASSERT_TRUE(rings.has_value());
    const auto state = kekulize_all_with_options(cage, kDefault, nullptr, &*rings, nullptr);
    ASSERT_TRUE(state.has_value()) << state.error().message();
    expect_valid_kekule(cage, state->topology);
    // expect_valid_kekule skips the valence of atoms with atomic number 0, so the double bond at
    // the dummy has to be counted separately.
    int dummy_doubles = 0;
    for (const auto& bond : state->topology.bonds) {
      const bool at_dummy = bond.begin.value == 1 || bond.end.value == 1;
      if (bond.order == BondOrder::Double && at_dummy) ++dummy_doubles;
    }
    EXPECT_EQ(dummy_doubles, 1);
  }
}

TEST(Kekulize, UnkekulizableSystemsNameTheirCandidateAtoms) {
  struct Case {
    std::string name;
    TopologyBlock topology;
    std::string message;
  };
  // Five carbons are an odd number and cannot pair. In the second case the number is even, but
  // atoms 1 and 4 are not neighbours: atom 1 touches 0 and 2, atom 4 touches 3 and 0. In the third
  // the charged atom has no hydrogen and stays a candidate, which makes seven, whereas the cH+ of
  // tropylium above leaves six.
  const std::vector<Case> cases = {
      {"five carbons, no donor", core_test::molecule("c c c c c", core_test::ring_bonds(5, ':')),
       "could not kekulize molecule; remaining atoms: [AtomId(0), AtomId(1), AtomId(2), AtomId(3), "
       "AtomId(4)]"},
      {"two CH between three NH", core_test::molecule("nH c nH nH c", core_test::ring_bonds(5, ':')),
       "could not kekulize molecule; remaining atoms: [AtomId(1), AtomId(4)]"},
      {"tropylium without its hydrogen", core_test::molecule("c+ c c c c c c", core_test::ring_bonds(7, ':')),
       "could not kekulize molecule; remaining atoms: [AtomId(0), AtomId(1), AtomId(2), AtomId(3), "
       "AtomId(4), AtomId(5), AtomId(6)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = kekulize_all_bonds(c.topology, kDefault, nullptr);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().variant_name(), "NotKekulizable");
    EXPECT_EQ(state.error().message(), c.message);

    // The try variant reports the same failure as a value, with the same atoms, instead of as an
    // error.
    const TryKekulizeResult tried = try_kekulize_all(c.topology, kDefault, nullptr, nullptr);
    const auto* unkekulizable = std::get_if<TryKekulizeResult::Unkekulizable>(&tried.value);
    ASSERT_NE(unkekulizable, nullptr);
    EXPECT_EQ(unkekulizable->problem_atoms, state.error().get_if<KekulizeError::NotKekulizable>()->problem_atoms);
    // The topology handed back is still the aromatic one, with neither the order nor the flag of
    // this bond altered by the failed attempt.
    EXPECT_EQ(unkekulizable->topology.bonds[0].order, BondOrder::Aromatic);
    EXPECT_TRUE(unkekulizable->topology.bonds[0].is_aromatic);
  }
}

TEST(Kekulize, MarkingFlagsAndHydrogenHandOver) {
  const TopologyBlock benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  KekulizeParams keep_flags;
  // With marking off the orders still change to alternating single and double, but the aromatic
  // flags remain, so a flagged bond may have order Double.
  keep_flags.mark_atoms_bonds = false;
  const auto flagged = kekulize_all_bonds(benzene, keep_flags, nullptr);
  ASSERT_TRUE(flagged.has_value());
  int doubles = 0;
  for (const auto& bond : flagged->topology.bonds) {
    EXPECT_TRUE(bond.is_aromatic);
    doubles += bond.order == BondOrder::Double;
  }
  EXPECT_EQ(doubles, 3);
  EXPECT_TRUE(flagged->topology.atoms[0].body.is_aromatic);

  // Pyrrole's N-H: the hydrogen becomes implicit once the ring is kekulized.
  const TopologyBlock pyrrole = core_test::molecule("nH! c c c c", core_test::ring_bonds(5, ':'));
  const auto handed = kekulize_all_bonds(pyrrole, kDefault, nullptr);
  ASSERT_TRUE(handed.has_value()) << handed.error().message();
  const auto& n = handed->topology.atoms[0].body;
  // The input nitrogen had one explicit hydrogen and no_implicit set. Both must go together: with
  // no_implicit still set, the dropped hydrogen could not come back as an implicit one.
  EXPECT_EQ(n.explicit_hydrogens, 0);
  EXPECT_FALSE(n.no_implicit);
  EXPECT_EQ(handed->hydrogen_dropped_atoms, std::vector<AtomId>{AtomId(0)});
  // Two single ring bonds give 2, and the handed-over hydrogen is now the one in the implicit row.
  EXPECT_EQ(handed->valences->explicit_valence[0], 2);
  EXPECT_EQ(handed->valences->implicit_hydrogens[0], 1);

  const auto kept = kekulize_all_bonds(pyrrole, keep_flags, nullptr);
  ASSERT_TRUE(kept.has_value());
  // The hand-over belongs to clearing the flags, so with the flags kept the nitrogen keeps its
  // explicit hydrogen and no atom is reported.
  EXPECT_EQ(kept->topology.atoms[0].body.explicit_hydrogens, 1);
  EXPECT_TRUE(kept->hydrogen_dropped_atoms.empty());
}

// Valence rows taken as they are: only an atom whose hydrogen is handed
// over gets new rows, so only such an atom can end with another total
// valence than the rows gave it, and then the kekulization fails on it.
TEST(Kekulize, TotalValenceKeptThroughTheHydrogenHandOver) {
  const TopologyBlock pyrrole = core_test::molecule("nH! c c c c", core_test::ring_bonds(5, ':'));
  auto assigned = assign_valences_lenient(pyrrole);
  ASSERT_TRUE(assigned.has_value());
  KekulizeParams taken = kDefault;
  taken.valences_current = true;
  struct Case {
    std::uint64_t raised_atom;
    bool fails;
  };
  // Atom 0 is the N-H. Its raised total is 4, the hand-over recomputes it as 2 + 1 = 3, and the
  // difference is reported. Atom 2 is a carbon whose raised row is carried through unchanged, so
  // before and after agree and the call succeeds.
  for (const Case c : {Case{0, true}, Case{2, false}}) {
    ValenceRows rows = *assigned;
    // Makes the given rows disagree with the topology by one at a single atom.
    ++rows.explicit_valence[c.raised_atom];
    const std::int32_t before = rows.explicit_valence[c.raised_atom] + rows.implicit_hydrogens[c.raised_atom];
    const auto state = kekulize_all_with_options(pyrrole, taken, nullptr, nullptr, &rows);
    ASSERT_EQ(state.has_value(), !c.fails) << c.raised_atom;
    if (!c.fails) continue;
    const auto* mismatch = state.error().get_if<KekulizeError::PostconditionValenceMismatch>();
    ASSERT_NE(mismatch, nullptr) << state.error().message();
    EXPECT_EQ(mismatch->atom, AtomId(0));
    EXPECT_EQ(mismatch->before, before);
    EXPECT_EQ(mismatch->after, before - 1);
  }
}

TEST(Kekulize, SelectionsAndInputRows) {
  const TopologyBlock benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  const std::vector<std::uint8_t> all_atoms(6, 1);
  const std::vector<std::uint8_t> all_bonds(6, 1);

  const auto short_mask = kekulize_masked(benzene, std::vector<std::uint8_t>(5, 1), all_bonds, kDefault,
                                          nullptr, nullptr, nullptr);
  ASSERT_FALSE(short_mask.has_value());
  EXPECT_EQ(short_mask.error().message(), "atom selection length 5 does not match topology atom count 6");
  const auto long_bonds = kekulize_masked(benzene, all_atoms, std::vector<std::uint8_t>(7, 1), kDefault,
                                          nullptr, nullptr, nullptr);
  EXPECT_EQ(long_bonds.error().variant_name(), "BondSelectionLength");

  // Nothing selected: nothing checked, even rows of the wrong length.
  TopologyBlock copy = benzene;
  // One explicit entry and no implicit entry for six atoms, which would be rejected if any atom
  // were selected.
  ValenceRows wrong{{1}, {}};
  RingSource source = RingSource::absent();
  const auto none = kekulize_aromatic_bonds(copy, wrong, source, std::vector<std::uint8_t>(6, 0), all_bonds,
                                            kDefault, nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->hydrogen_dropped_atoms.empty());

  // The explicit row has the right length, so the error must come from the implicit one. With
  // atoms selected, the lengths are now checked.
  ValenceRows short_rows{std::vector<std::int32_t>(6, -1), std::vector<std::int32_t>(5, -1)};
  const auto mismatch = kekulize_aromatic_bonds(copy, short_rows, source, all_atoms, all_bonds, kDefault, nullptr);
  EXPECT_EQ(mismatch.error().message(), "implicit valence length 5 does not match expected length 6");

  // A given explicit valence is used as it is; implicit counts are always
  // recomputed.
  const ValenceRows given{std::vector<std::int32_t>(6, 3), std::vector<std::int32_t>(6, 7)};
  const auto used = kekulize_masked(benzene, all_atoms, all_bonds, kDefault, nullptr, nullptr, &given);
  ASSERT_TRUE(used.has_value());
  // The implicit count follows from the explicit valence that was given: carbon has 4 - 3 = 1,
  // which replaces the 7 passed in.
  EXPECT_EQ(used->valences->explicit_valence, std::vector<std::int32_t>(6, 3));
  EXPECT_EQ(used->valences->implicit_hydrogens, std::vector<std::int32_t>(6, 1));

  // Without aromaticity the copy is returned as it was, with computed rows.
  const TopologyBlock hexane = core_test::molecule("C C C C C C", "0-1 1-2 2-3 3-4 4-5");
  const auto plain = kekulize_all_bonds(hexane, kDefault, nullptr);
  ASSERT_TRUE(plain.has_value());
  // With nothing aromatic to kekulize, no ring search is made and no record comes back.
  EXPECT_FALSE(plain->ring_info.has_value());
  EXPECT_EQ(plain->valences->implicit_hydrogens, (std::vector<std::int32_t>{3, 2, 2, 2, 2, 3}));
}

TEST(Kekulize, AromaticAtomOutsideAnyRing) {
  const TopologyBlock chain = core_test::molecule("C c C", "0-1 1-2");
  const auto failed = kekulize_all_bonds(chain, kDefault, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "aromatic atom 1 is not in a ring");
  const TryKekulizeResult tried = try_kekulize_all(chain, kDefault, nullptr, nullptr);
  const auto* unkekulizable = std::get_if<TryKekulizeResult::Unkekulizable>(&tried.value);
  ASSERT_NE(unkekulizable, nullptr);
  // The error about a missing ring also counts as unkekulizable here, with the offending atom as
  // the problem atom.
  EXPECT_EQ(unkekulizable->problem_atoms, std::vector<AtomId>{AtomId(1)});

  // With part of the molecule selected the flag is simply cleared.
  const auto partial = kekulize_masked(chain, std::vector<std::uint8_t>{0, 1, 1}, std::vector<std::uint8_t>{1, 1},
                                       kDefault, nullptr, nullptr, nullptr);
  ASSERT_TRUE(partial.has_value());
  EXPECT_FALSE(partial->topology.atoms[1].body.is_aromatic);
}

TEST(Kekulize, QueryFixedBondOrdersAreLeftAlone) {
  using tarvex::model::BondPredicate;
  const TopologyBlock benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  tarvex::model::QueryState query;
  // The query needs one row per bond, in addition to the bonds of the topology itself.
  for (const auto& bond : benzene.bonds) {
    query.bonds.push_back({bond, BondPredicate::of(tarvex::model::BondAnyLeaf{}),
                           tarvex::model::PredicateOrigin::Explicit});
  }
  // The order leaf lies under a negation and an Or, so query_fixes_bond_order has to look through
  // both to find it. The plain any-bond predicate on bond 1 contains no order and fixes nothing.
  query.bonds[0].predicate = BondPredicate::negate(BondPredicate::combine(
      tarvex::model::PredicateNode::Or,
      {BondPredicate::of(tarvex::model::BondAnyLeaf{}),
       BondPredicate::of(tarvex::model::BondOrderLeaf{BondOrder::Aromatic})}));
  EXPECT_TRUE(query_fixes_bond_order(query.bonds[0].predicate));
  EXPECT_FALSE(query_fixes_bond_order(query.bonds[1].predicate));

  const auto fixed = kekulize_all_bonds(benzene, kDefault, &query);
  ASSERT_TRUE(fixed.has_value()) << fixed.error().message();
  EXPECT_TRUE(fixed->topology.bonds[0].is_aromatic);
  // Fixing bond 0 leaves the entire ring without a double bond, and the call still succeeds.
  for (const auto& bond : fixed->topology.bonds) EXPECT_NE(bond.order, BondOrder::Double);

  // A predicate derived from the carrier bond never fixes it.
  query.bonds[0].predicate_origin = tarvex::model::PredicateOrigin::CarrierDerived;
  const auto derived = kekulize_all_bonds(benzene, kDefault, &query);
  ASSERT_TRUE(derived.has_value());
  EXPECT_FALSE(derived->topology.bonds[0].is_aromatic);

  // Five rows now stand against six bonds, which is an error of its own kind rather than a failed
  // kekulization.
  query.bonds.pop_back();
  EXPECT_EQ(kekulize_all_bonds(benzene, kDefault, &query).error().variant_name(), "InvalidQueryState");
}

TEST(Kekulize, RingSourcesAndWedges) {
  core_test::Rows rows = core_test::rows("c c c c c c", core_test::ring_bonds(6, ':'));
  // With all six bonds wedged there is no plain bond to prefer, so the double bonds must be made
  // from wedged ones. Those lose their direction while the remaining single bonds keep theirs.
  for (auto& bond : rows.bonds) bond.direction = BondDirection::BeginWedge;
  const TopologyBlock wedged = core_test::topology(std::move(rows));

  // In place, with the caller's record uninitialised: the SSSR ends up there.
  TopologyBlock work = wedged;
  // Rows of -1 hold no known valence yet, so the call has to compute them.
  ValenceRows valences{std::vector<std::int32_t>(6, -1), std::vector<std::int32_t>(6, -1)};
  RingInfo info;
  ASSERT_TRUE(kekulize_in_place(work, valences, info, kDefault).has_value());
  EXPECT_EQ(info.find_type, RingFindType::Sssr);
  for (const auto& bond : work.bonds) {
    EXPECT_EQ(bond.direction, bond.order == BondOrder::Double ? BondDirection::None : BondDirection::BeginWedge);
  }

  // A record initialised but never searched is reported as cleared.
  TopologyBlock again = wedged;
  RingInfo unsearched;
  init_ring_info(unsearched, RingFindType::NotSearched, 6, 6);
  // The source refers to the caller's record, and the rings found are written there; the record
  // must therefore outlive the source.
  RingSource source = RingSource::borrowed_mut(unsearched);
  const auto outcome = kekulize_aromatic_bonds(again, valences, source, std::vector<std::uint8_t>(6, 1),
                                               std::vector<std::uint8_t>(6, 1), kDefault, nullptr);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->ring_info_cleared);
  EXPECT_EQ(unsearched.find_type, RingFindType::Sssr);

  // A borrowed searched record is used and never written.
  const auto fast = find_rings_fast(ring_graph_view(wedged));
  ASSERT_TRUE(fast.has_value());
  const auto borrowed = kekulize_all_with_options(wedged, kDefault, nullptr, &*fast, nullptr);
  ASSERT_TRUE(borrowed.has_value());
  // The caller already has the rings, so the result carries no record of its own.
  EXPECT_FALSE(borrowed->ring_info.has_value());
}

// With canonical ranks the double bonds do not depend on the atom order.
TEST(Kekulize, CanonicalResultFollowsTheAtomsUnderRenumbering) {
  // The fused ring system has more than one Kekule structure, so equal bond orders after
  // renumbering are not forced by the molecule; they have to come from the ranking.
  const std::string atoms[] = {"n", "c", "c", "c", "c", "c", "c", "c", "c", "c"};  // quinoline
  const core_test::Edges edges = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 9}, {9, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}};
  const std::vector<std::uint64_t> perm = {7, 3, 9, 0, 5, 1, 8, 2, 6, 4};  // old -> new
  std::vector<std::string> permuted_atoms(10);
  for (std::size_t a = 0; a < 10; ++a) permuted_atoms[perm[a]] = atoms[a];
  core_test::Edges permuted_edges;
  // The list order stays the same while the atoms are renumbered and the two ends swapped: edge
  // 0-1 becomes 3-7. Bond b is thus the same bond in both molecules, and neither atom indices nor
  // bond direction may affect the result.
  for (const auto& [a, b] : edges) permuted_edges.emplace_back(perm[b], perm[a]);
  std::string original_text, permuted_text;
  for (std::size_t a = 0; a < 10; ++a) original_text += atoms[a] + " ", permuted_text += permuted_atoms[a] + " ";

  const auto original = kekulize_all_bonds(aromatic(original_text, edges), kDefault, nullptr);
  const auto renumbered = kekulize_all_bonds(aromatic(permuted_text, permuted_edges), kDefault, nullptr);
  ASSERT_TRUE(original.has_value());
  ASSERT_TRUE(renumbered.has_value());
  for (std::size_t b = 0; b < edges.size(); ++b) {
    EXPECT_EQ(original->topology.bonds[b].order, renumbered->topology.bonds[b].order) << b;
  }
}

TEST(Kekulize, WholeMoleculeRanking) {
  const CanonRankOptions options{.break_ties = true};
  EXPECT_TRUE(rank_topology_atoms(TopologyBlock{}, options)->empty());

  // Propane: the two ends tie unless ties are broken, below the middle
  // carbon, which has more neighbours.
  const TopologyBlock propane = core_test::molecule("C C C", "0-1 1-2");
  // Tied atoms share a rank and the next rank skips ahead by their number: the two ends have 0,
  // and the middle carbon has 2, not 1.
  EXPECT_EQ(*rank_topology_atoms(propane, CanonRankOptions{}), (std::vector<std::uint64_t>{0, 2, 0}));
  const auto broken = *rank_topology_atoms(propane, options);
  // Which end comes first is left open; the test asks only that they differ and stay below the
  // middle carbon.
  EXPECT_NE(broken[0], broken[2]);
  EXPECT_GT(broken[1], std::max(broken[0], broken[2]));

  const ValenceRows valences{{4, 4, 4}, {3, 2, 3}};
  // Propane has two bonds, so the bond mask of length 2 fits and only the atom mask is wrong.
  const auto short_mask = rank_fragment_atoms(propane, std::vector<std::uint8_t>(2, 1), std::vector<std::uint8_t>(2, 1),
                                              std::nullopt, std::nullopt, options, valences, nullptr);
  EXPECT_EQ(short_mask.error().message(), "atom mask length 2 does not match topology atom count 3");
}

}  // namespace
