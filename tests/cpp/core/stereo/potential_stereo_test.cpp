/*
 * Exercises the search for potential stereo centres at three levels: counting ring atoms that are
 * evenly spaced, validating and running the whole search, and the local tests on single atoms.
 * Small molecules are built from strings, and inputs_of derives the valences and symmetrized rings
 * that the search expects alongside the topology. The error cases copy such a consistent set,
 * damage it and compare the exact message.
 */
#include "core/stereo/potential_stereo.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/rings/ring_finding.hpp"
#include "core/stereo/potential_candidates.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

model::TopologyBlock cyclohexane() {
  return core_test::molecule("C C C C C C", core_test::ring_bonds(6, '-'));
}

// Uses EXPECT because a fatal ASSERT can only be used in functions that return void.
RingInfo symmetrized(const model::TopologyBlock& topology) {
  auto rings = new_symm_sssr_ring_info(ring_graph_view(topology), false);
  EXPECT_TRUE(rings.has_value());
  return std::move(*rings);
}

// One counter per atom and one per bond; the counting adds to them, so they must start at zero.
struct Counts {
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> bonds;
};

// Marks no atom or bond as known and no bond as possible, so the result depends on the possible
// atoms alone. Further runs reuse the same counters without clearing them.
Counts count_with(const model::TopologyBlock& topology, std::vector<std::uint8_t> possible,
                  int runs = 1) {
  const RingInfo rings = symmetrized(topology);
  Counts counts{std::vector<std::uint64_t>(topology.atoms.size(), 0),
                std::vector<std::uint64_t>(topology.bonds.size(), 0)};
  const std::vector<std::uint8_t> known(topology.atoms.size(), 0);
  const std::vector<std::uint8_t> known_bonds(topology.bonds.size(), 0);
  const std::vector<std::uint8_t> possible_bonds(topology.bonds.size(), 0);
  for (int k = 0; k < runs; ++k) {
    count_ring_stereo_members(topology, rings, counts.atoms, counts.bonds, known, &possible,
                              known_bonds, &possible_bonds);
  }
  return counts;
}

TEST(RingStereoCounting, EqualSpacingMarksRingPartners) {
  const auto ring = cyclohexane();
  // Atoms 0 and 3 are three steps apart both ways round the ring, so each counts as a partner of
  // the other, and all six ring bonds are counted once.
  const Counts para = count_with(ring, {1, 0, 0, 1, 0, 0});
  EXPECT_EQ(para.atoms, (std::vector<std::uint64_t>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(para.bonds, std::vector<std::uint64_t>(6, 1));
  // A lone candidate has no partner, so neither atoms nor bonds are counted.
  const Counts single = count_with(ring, {1, 0, 0, 0, 0, 0});
  EXPECT_EQ(single.atoms, std::vector<std::uint64_t>(6, 0));
  EXPECT_EQ(single.bonds, std::vector<std::uint64_t>(6, 0));
  // Three candidates two steps apart are evenly spaced as well.
  const Counts triple = count_with(ring, {1, 0, 1, 0, 1, 0});
  EXPECT_EQ(triple.atoms, (std::vector<std::uint64_t>{1, 0, 1, 0, 1, 0}));
  const Counts twice = count_with(ring, {1, 0, 0, 1, 0, 0}, 2);
  EXPECT_EQ(twice.atoms, (std::vector<std::uint64_t>{2, 0, 0, 2, 0, 0}));
  // A five-membered ring has no equal spacing.
  const auto five = core_test::molecule("C C C C C", core_test::ring_bonds(5, '-'));
  // Atoms 0 and 2 are two steps apart one way and three the other, so nothing is counted.
  EXPECT_EQ(count_with(five, {1, 0, 1, 0, 0}).atoms, std::vector<std::uint64_t>(5, 0));
}

struct Inputs {
  model::TopologyBlock topology;
  ValenceRows valences;
  RingInfo rings;
};

Inputs inputs_of(model::TopologyBlock topology) {
  auto valences = assign_valences_lenient(topology);
  EXPECT_TRUE(valences.has_value());
  // Valences and rings both read the topology, so they are computed before it is moved into the
  // result.
  RingInfo rings = symmetrized(topology);
  return {std::move(topology), std::move(*valences), std::move(rings)};
}

// Reduces the outcome to one string, so that success and each error can be compared the same way.
std::string failure(const Inputs& in) {
  auto result = find_potential_stereo(in.topology, in.valences, in.rings, {});
  return result ? std::string("ok") : result.error().message();
}

TEST(PotentialStereo, BadInputGivesTypedErrors) {
  Inputs in = inputs_of(core_test::molecule("C C O F", "0-1 1-2 1-3"));
  EXPECT_EQ(failure(in), "ok");

  // This molecule has no ring, so the refusal comes from the kind of ring search recorded, not
  // from any ring listed.
  Inputs sssr = in;
  sssr.rings = *new_sssr_ring_info(ring_graph_view(in.topology));
  EXPECT_EQ(failure(sssr),
            "invalid ring information: ring information is not symmetric SSSR at row 0 (value 2, "
            "limit 0)");

  Inputs short_rows = in;
  short_rows.valences.explicit_valence.pop_back();
  short_rows.rings.find_type = RingFindType::Sssr;  // the valence rows are checked first
  EXPECT_EQ(failure(short_rows), "valence field explicit_valence has 3 rows, expected 4");

  // The row count is right here, so the check has to look at the values themselves.
  Inputs negative = in;
  negative.valences.implicit_hydrogens[1] = -1;
  EXPECT_EQ(failure(negative), "valence field implicit_hydrogens has invalid value -1 for atom 1");

  Inputs stale = inputs_of(cyclohexane());
  // Puts atom 40 into ring 0 of a molecule whose atoms end at 5; the limit in the message is
  // exclusive.
  stale.rings.atom_rings.set(0, 2, 40);
  EXPECT_EQ(failure(stale),
            "invalid ring information: ring atom out of range at row 0 (value 40, limit 6)");
  Inputs membership = inputs_of(cyclohexane());
  // Atom 3 now claims ring 7, while the single ring has index 0.
  membership.rings.atom_members.set(3, 0, 7);
  EXPECT_EQ(failure(membership),
            "invalid ring information: ring membership out of range at row 3 (value 7, limit 1)");

  // A molecule without atoms is valid input and yields empty results, not an error.
  Inputs empty = inputs_of(model::TopologyBlock{});
  auto nothing = find_potential_stereo(empty.topology, empty.valences, empty.rings, {});
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->stereo.empty());
  EXPECT_TRUE(nothing->atom_ranks.empty());
}

TEST(PotentialStereo, DummyAtomsDifferByTheirMapNumbers) {
  // The map numbers are the only difference between the two dummy atoms, and they must be set
  // before the topology is built.
  auto rows = core_test::rows("C * * O", "0-1 0-2 0-3");
  (void)rows.atoms[1].body.props.insert("molAtomMapNumber", model::PropertyValue::int32(1));
  (void)rows.atoms[2].body.props.insert("molAtomMapNumber", model::PropertyValue::int32(2));
  const Inputs in = inputs_of(core_test::topology(std::move(rows)));
  auto result = find_potential_stereo(in.topology, in.valences, in.rings, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_NE(result->atom_ranks[1], result->atom_ranks[2]);
  ASSERT_EQ(result->stereo.size(), 1u);  // the carbon keeps its candidacy

  // The same property stored as a floating-point value must be refused, even though 1 is a whole
  // number.
  auto text = core_test::rows("C * O", "0-1 0-2");
  (void)text.atoms[1].body.props.insert("molAtomMapNumber", model::PropertyValue::float64(1));
  const Inputs bad = inputs_of(core_test::topology(std::move(text)));
  EXPECT_EQ(failure(bad), "atom 1 property molAtomMapNumber has invalid kind Double");
}

TEST(PotentialStereoCandidates, LocalTests) {
  // Atoms count from 0 across four unconnected pieces: carbon 0 with its five neighbours,
  // phosphorus 6, sodium 10 without bonds, and platinum 11 with four chlorines.
  const auto topology = core_test::molecule(
      "C C C C H 2H P C C C Na Pt Cl Cl Cl Cl", "0-1 0-2 0-3 0-4 0-5 6-7 6-8 6-9 11-12 11-13 11-14 11-15");
  auto valences = assign_valences_lenient(topology);
  ASSERT_TRUE(valences.has_value());
  // Lives outside the lambda and is captured by reference, so its state carries over from one call
  // to the next.
  bool validated = false;
  const auto chiral = [&](std::uint64_t atom) {
    auto r = is_potential_chiral_atom(topology, *valences, nullptr, validated, atom);
    EXPECT_TRUE(r.has_value());
    return r.value_or(false);
  };
  // Five ligands on carbon 0 (four atoms and a hydrogen): none.
  EXPECT_FALSE(chiral(0));
  EXPECT_TRUE(chiral(6));  // trivalent phosphorus
  const auto nontetrahedral = [&](std::uint64_t atom) {
    auto r = is_potential_nontetrahedral_atom(topology, valences->implicit_hydrogens, atom);
    EXPECT_TRUE(r.has_value());
    return r.value_or(false);
  };
  EXPECT_TRUE(nontetrahedral(11));
  EXPECT_FALSE(nontetrahedral(10));
}

}  // namespace
}  // namespace tarvex::core
