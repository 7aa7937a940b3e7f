/*
 * Exercises the ring record through its whole life: set up and filled ring by ring, queried,
 * reset, converted from a source record, restored from stored tables, and completed with persisted
 * state. Most tests share one system, a six-ring fused to a five-ring, which exists both as a live
 * record built by adding rings and as a set of stored tables. Restoring the stored form must give
 * the membership rows of the live one, so the two builders have to change together. The refusal
 * cases start from those valid tables and break them in one place at a time.
 */
#include "core/rings/ring_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "ring_molecules.hpp"

namespace {

using namespace tarvex::core;
using Rows = IndexRows;

// Rings 0 = (0 1 2 3 4 5) and 1 = (4 5 6 7 8) over bonds 0..9, fused at
// atoms 4, 5 and bond 4.
RingInfo six_and_five() {
  // Ten atoms and eleven bonds are one more of each than the rings use, so atom 9 and bond 10 have
  // membership rows that stay empty. The query tests rely on them as indices inside the tables but
  // in no ring.
  RingInfo info;
  init_ring_info(info, RingFindType::Sssr, 10, 11);
  EXPECT_EQ(add_ring(info, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}).value(), 1U);
  // Bond 5 closes the six-ring between atoms 5 and 0, so the five-ring takes bond 4 and then goes
  // on from bond 6. The returned value is the ring count after adding, here 2, and not the new
  // ring's index, which is 1.
  EXPECT_EQ(add_ring(info, {4, 5, 6, 7, 8}, {4, 6, 7, 8, 9}).value(), 2U);
  return info;
}

TEST(RingInfoLifeCycle, InitResetAndAddRing) {
  RingInfo empty;
  // With no atoms and no bonds the record still counts as initialized, and index 0 already lies
  // outside both tables. Queries answer that with false, zero or an empty list, not with a
  // failure.
  init_ring_info(empty, RingFindType::NotSearched, 0, 0);
  EXPECT_TRUE(empty.initialized);
  EXPECT_TRUE(empty.atom_members.empty() && empty.bond_members.empty());
  EXPECT_FALSE(is_atom_in_ring_size(empty, 0, 6));
  EXPECT_EQ(min_atom_ring_size(empty, 0), 0U);
  EXPECT_TRUE(bond_ring_sizes(empty, 0).empty());

  // Indices beyond the tables grow them; the result counts the rings.
  RingInfo info;
  init_ring_info(info, RingFindType::NotSearched, 3, 3);
  // Fusion data is planted here to show that adding a ring discards it: a matrix made for the
  // earlier set of rings would no longer fit the new ring count.
  info.fused_rings = {{false}};
  info.num_fused_bonds = {0};
  // Atom 5 stretches the three atom rows to six and bond 7 stretches the bond rows to eight. Row 5
  // then holds 0, the index of the ring just added.
  EXPECT_EQ(add_ring(info, {5}, {7}).value(), 1U);
  EXPECT_EQ(info.atom_members.size(), 6U);
  EXPECT_EQ(info.bond_members.size(), 8U);
  EXPECT_TRUE(std::ranges::equal(info.atom_members[5], std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(info.fused_rings.empty() && info.num_fused_bonds.empty());
  // A ring without atoms or bonds is accepted and counted, but it touches no membership row, so
  // the tables keep their size.
  EXPECT_EQ(add_ring(info, {}, {}).value(), 2U);
  EXPECT_EQ(info.atom_members.size(), 6U);

  // Two atoms against one bond cannot describe a ring. The call reports an error and the count
  // stays at 2, so a refused ring leaves no trace there.
  auto mismatch = add_ring(info, {0, 1}, {0});
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "length mismatch");
  EXPECT_EQ(info.ring_count(), 2U);

  // The resize sets exact sizes and can go either way: the atom rows shrink from six to two while
  // the bond rows grow from eight to nine.
  resize_ring_membership_rows(info, 2, 9);
  EXPECT_EQ(info.atom_members.size(), 2U);
  EXPECT_EQ(info.bond_members.size(), 9U);
}

TEST(RingInfoLifeCycle, ResetKeepsTheFamiliesUnlessAskedToClearThem) {
  const auto benzene = core_test::skeleton(6, core_test::cycle_edges(0, 6));
  for (const bool clear : {false, true}) {
    auto info = new_symm_sssr_ring_info(ring_graph_view(benzene), false);
    ASSERT_TRUE(info.has_value());
    // Rings, membership rows, find type and the initialized flag are reset in both passes. The
    // argument decides only whether the ring families, the relevant-cycle count and the
    // decomposition go as well, and those three stay or go together.
    reset_ring_info(*info, clear);
    EXPECT_FALSE(info->initialized);
    EXPECT_EQ(info->find_type, RingFindType::NotSearched);
    EXPECT_TRUE(info->atom_members.empty() && info->atom_rings.empty() && info->bond_rings.empty());
    EXPECT_FALSE(is_atom_in_ring_size(*info, 0, 6));
    EXPECT_EQ(info->atom_ring_families.empty(), clear);
    EXPECT_EQ(info->relevant_cycle_count.has_value(), !clear);
    EXPECT_EQ(info->decomposition == nullptr, clear);
  }

  // An uninitialised record is left alone.
  RingInfo untouched;
  untouched.atom_ring_families = {{1}};
  // Clearing is asked for, yet the planted family survives, because the initialized flag is tested
  // before the argument has any effect.
  reset_ring_info(untouched, true);
  EXPECT_EQ(untouched.atom_ring_families, (Rows{{1}}));
}

TEST(RingInfoQueries, AnswerFromTheMembershipRows) {
  const RingInfo info = six_and_five();
  EXPECT_TRUE(is_atom_in_ring_size(info, 4, 5));
  EXPECT_TRUE(is_atom_in_ring_size(info, 4, 6));
  EXPECT_FALSE(is_atom_in_ring_size(info, 0, 5));
  // Atom 9 has an empty row and atom 1000 has no row at all; both simply mean "not in such a
  // ring".
  EXPECT_FALSE(is_atom_in_ring_size(info, 9, 6));
  EXPECT_FALSE(is_atom_in_ring_size(info, 1000, 6));
  EXPECT_TRUE(is_bond_in_ring_size(info, 4, 5));
  EXPECT_FALSE(is_bond_in_ring_size(info, 10, 5));
  // Atom 5 lies in the six-ring, which was added first, and in the five-ring. The answer must be
  // the smaller size, not that of the first ring listed.
  EXPECT_EQ(min_atom_ring_size(info, 5), 5U);
  EXPECT_EQ(min_atom_ring_size(info, 0), 6U);
  EXPECT_EQ(min_atom_ring_size(info, 9), 0U);
  EXPECT_EQ(min_bond_ring_size(info, 4), 5U);
  EXPECT_EQ(min_bond_ring_size(info, 10), 0U);
  // Sizes come in ring order and are not sorted: ring 0 gives 6, then ring 1 gives 5.
  EXPECT_EQ(bond_ring_sizes(info, 4), (std::vector<std::uint64_t>{6, 5}));
  EXPECT_TRUE(bond_ring_sizes(info, 99).empty());

  // Atoms 4 and 5 share the six-ring first and the five-ring later.
  EXPECT_TRUE(atoms_share_five_ring(info, 4, 5));
  // Atom 5 is in the five-ring but atom 0 is not; the six-ring they share must not count.
  EXPECT_FALSE(atoms_share_five_ring(info, 0, 5));
  EXPECT_FALSE(atoms_share_five_ring(info, 4, 1000));
}

TEST(RingInfoQueries, BridgeheadAtoms) {
  struct Case {
    std::string what;
    tarvex::model::TopologyBlock topology;
    std::uint64_t atom;
    bool bridgehead;
  };
  // The cases differ in what the rings through the atom share. In norbornane two five-rings share
  // the path 0-6-3, which is two bonds; the naphthalene rings share the single bond 4-5, and the
  // spiro rings share only atom 0. The isobutane centre has three neighbours but no ring, and atom
  // 7 does not exist in its two-atom graph, which gives false and no error.
  const std::vector<Case> cases = {
      {"norbornane bridgehead", core_test::skeleton(7, core_test::joined({core_test::cycle_edges(0, 6), {{0, 6}, {6, 3}}})), 0, true},
      {"norbornane bridge", core_test::skeleton(7, core_test::joined({core_test::cycle_edges(0, 6), {{0, 6}, {6, 3}}})), 6, false},
      {"spiro atom", core_test::skeleton(9, core_test::joined({core_test::cycle_edges(0, 5), {{0, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 0}}})), 0, false},
      {"naphthalene fusion atom", core_test::skeleton(10, core_test::joined({core_test::cycle_edges(0, 6), {{5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 4}}})), 4, false},
      {"adamantane bridgehead", core_test::skeleton(10, {{0, 4}, {4, 1}, {0, 5}, {5, 2}, {0, 6}, {6, 3}, {1, 7}, {7, 2}, {1, 8}, {8, 3}, {2, 9}, {9, 3}}), 0, true},
      {"isobutane centre", core_test::skeleton(4, {{0, 1}, {0, 2}, {0, 3}}), 0, false},
      {"atom outside the adjacency", core_test::skeleton(2, {{0, 1}}), 7, false},
  };
  for (const Case& c : cases) {
    const auto info = new_sssr_ring_info(ring_graph_view(c.topology));
    ASSERT_TRUE(info.has_value()) << c.what;
    EXPECT_EQ(is_bridgehead_atom(c.topology, c.atom, *info), c.bridgehead) << c.what;
  }
  const auto norbornane = core_test::skeleton(7, core_test::joined({core_test::cycle_edges(0, 6), {{0, 6}, {6, 3}}}));
  // The same atom is a bridgehead in the first case above; without any rings in the record the
  // answer turns to false.
  EXPECT_FALSE(is_bridgehead_atom(norbornane, 0, RingInfo{}));
}

TEST(RingInfoQueries, ConjugatedBondOfAnAtom) {
  auto rows = core_test::rows("C C C C", "0-1 1=2 2-3");
  // Bond 1 joins atoms 1 and 2 and is the only one flagged. Atom 0 touches bond 0 alone and gets
  // false, and atom 40 lies beyond the four atoms and gets false too.
  rows.bonds[1].is_conjugated = true;
  const auto topology = core_test::topology(std::move(rows));
  EXPECT_FALSE(atom_has_conjugated_bond(topology, 0));
  EXPECT_TRUE(atom_has_conjugated_bond(topology, 1));
  EXPECT_FALSE(atom_has_conjugated_bond(topology, 40));
}

TEST(RingInfoConversion, FromAQueryGraphRecord) {
  const std::vector<std::pair<std::int32_t, RingFindType>> codes = {
      {0, RingFindType::Fast}, {1, RingFindType::Sssr}, {2, RingFindType::SymmSssr}, {3, RingFindType::NotSearched}};
  SourceRingInfo source;
  source.initialized = true;
  source.atom_rings = {{0, 1, 2}};
  source.decomposition = std::make_shared<const tarvex::ringdecomposer::RingDecomposition>();
  for (const auto& [code, type] : codes) {
    source.find_type = code;
    auto info = ring_info_from_source(source);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->find_type, type);
    EXPECT_EQ(info->atom_rings, source.atom_rings);
    // Comparing shared pointers compares addresses, so the converted record must share the
    // source's decomposition object and not hold a copy.
    EXPECT_EQ(info->decomposition, source.decomposition);
  }
  // The message prints the code as an unsigned 32-bit number, so -1 appears as 2^32 - 1 =
  // 4294967295.
  for (const auto& [code, message] : std::vector<std::pair<std::int32_t, std::string>>{
           {4, "source FIND_RING_TYPE value 4 is outside the modeled enum"},
           {-1, "source FIND_RING_TYPE value 4294967295 is outside the modeled enum"}}) {
    source.find_type = code;
    auto info = ring_info_from_source(source);
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error().variant_name(), "SourceRingFindType");
    EXPECT_EQ(info.error().message(), message);
  }
}

// The stored form of the system built by six_and_five. It carries no membership rows, since
// restoring derives them from the rings. The rings share bond 4, hence true off the diagonal of
// the matrix and one fused bond for each ring.
StoredRingInfo stored_six_and_five() {
  StoredRingInfo stored;
  stored.initialized = true;
  stored.find_type = RingFindType::Sssr;
  stored.atom_count = 10;
  stored.bond_count = 11;
  stored.atom_rings = {{0, 1, 2, 3, 4, 5}, {4, 5, 6, 7, 8}};
  stored.bond_rings = {{0, 1, 2, 3, 4, 5}, {4, 6, 7, 8, 9}};
  stored.atom_ring_families = {{0, 1, 2, 3, 4, 5}, {4, 5, 6, 7, 8}};
  stored.bond_ring_families = {{0, 1, 2, 3, 4, 5}, {4, 6, 7, 8, 9}};
  stored.relevant_cycle_count = 2;
  stored.fused_rings = {{false, true}, {true, false}};
  stored.num_fused_bonds = {1, 1};
  return stored;
}

TEST(RingInfoRestore, RebuildsMembershipRows) {
  auto info = restore_ring_info(stored_six_and_five());
  ASSERT_TRUE(info.has_value()) << info.error();
  const RingInfo expected = six_and_five();
  EXPECT_TRUE(info->initialized);
  EXPECT_EQ(info->find_type, RingFindType::Sssr);
  EXPECT_EQ(info->atom_members, expected.atom_members);
  EXPECT_EQ(info->bond_members, expected.bond_members);
  EXPECT_EQ(info->fused_rings, stored_six_and_five().fused_rings);
  // Restoring never attaches a decomposition here; that is a later step through
  // apply_persisted_ring_state.
  EXPECT_EQ(info->decomposition, nullptr);

  // Atom and bond counts alone do not count as ring data, so this uninitialised state is accepted,
  // and no rows are made for its four atoms.
  StoredRingInfo nothing_stored;
  nothing_stored.atom_count = 4;
  nothing_stored.bond_count = 3;
  auto uninitialised = restore_ring_info(nothing_stored);
  ASSERT_TRUE(uninitialised.has_value());
  EXPECT_FALSE(uninitialised->initialized);
  EXPECT_TRUE(uninitialised->atom_members.empty());
}

TEST(RingInfoRestore, RefusesInconsistentTables) {
  struct Case {
    std::string message;
    void (*spoil)(StoredRingInfo&);
  };
  // Each entry breaks one rule of the valid tables. Indices 10 and 11 are the first ones past ten
  // atoms and eleven bonds. The matrix with a true diagonal stays symmetric, so only the diagonal
  // rule can refuse it, and a fused-bond count of 6 is too large for a ring of five bonds. In the
  // first entry a find type by itself is enough to count as data.
  const std::vector<Case> cases = {
      {"uninitialized ring state contains materialized data",
       [](StoredRingInfo& s) { s = StoredRingInfo{}, s.find_type = RingFindType::Fast; }},
      {"uninitialized ring state contains materialized data",
       [](StoredRingInfo& s) { s.initialized = false, s.find_type = RingFindType::NotSearched; }},
      {"ring atom/bond table length mismatch", [](StoredRingInfo& s) { s.bond_rings.pop_back(); }},
      {"ring-family atom/bond table length mismatch", [](StoredRingInfo& s) { s.atom_ring_families.pop_back(); }},
      {"ring atom/bond size mismatch", [](StoredRingInfo& s) { s.bond_rings[1].pop_back(); }},
      {"ring atom index out of range", [](StoredRingInfo& s) { s.atom_rings[1][4] = 10; }},
      {"ring bond index out of range", [](StoredRingInfo& s) { s.bond_rings[1][4] = 11; }},
      {"ring-family atom index out of range", [](StoredRingInfo& s) { s.atom_ring_families[0][0] = 10; }},
      {"ring-family bond index out of range", [](StoredRingInfo& s) { s.bond_ring_families[1].push_back(11); }},
      {"fused-ring matrix dimensions do not match ring count", [](StoredRingInfo& s) { s.fused_rings[1].pop_back(); }},
      {"fused-ring matrix diagonal must be false",
       [](StoredRingInfo& s) { s.fused_rings = {{true, true}, {true, false}}; }},
      {"fused-ring matrix must be symmetric", [](StoredRingInfo& s) { s.fused_rings[1][0] = false; }},
      {"fused-bond count length does not match ring count", [](StoredRingInfo& s) { s.num_fused_bonds = {1}; }},
      {"fused-bond count exceeds ring size", [](StoredRingInfo& s) { s.num_fused_bonds = {1, 6}; }},
  };
  for (const Case& c : cases) {
    // Every case needs fresh tables, because spoil edits them in place and the restore then
    // consumes them.
    StoredRingInfo stored = stored_six_and_five();
    c.spoil(stored);
    auto info = restore_ring_info(std::move(stored));
    ASSERT_FALSE(info.has_value()) << c.message;
    EXPECT_EQ(info.error(), c.message);
  }
}

// Builds just enough of a decomposition to be compared with a record: a node count, a
// relevant-cycle count and the nodes of each family. The default of ten nodes matches the atom
// count of the stored system. The second member of each family stays empty, and the agreeing case
// below is accepted all the same.
tarvex::ringdecomposer::RingDecomposition decomposition_with(double count, Rows family_nodes,
                                                             std::uint64_t node_count = 10) {
  tarvex::ringdecomposer::RingDecomposition decomposition;
  decomposition.graph = tarvex::ringdecomposer::Graph(node_count);
  decomposition.relevant_cycle_count = count;
  for (auto& nodes : family_nodes) decomposition.urfs.push_back({std::move(nodes), {}});
  return decomposition;
}

TEST(RingInfoRestore, AppliesPersistedStateOnlyWhenItAgrees) {
  const Rows families = stored_six_and_five().atom_ring_families;
  RingInfo info = restore_ring_info(stored_six_and_five()).value();

  // Rows compare as multisets; a mismatch leaves the record unchanged.
  Rows atom_rows = info.atom_members.to_nested();
  // Atom 4 is in rings 0 and 1, so {1, 0} holds the same ring indices in another order. It is
  // accepted, and the persisted order replaces the rebuilt one. The row {1} further down lacks
  // ring 0 and is refused.
  atom_rows[4] = {1, 0};
  ASSERT_TRUE(apply_persisted_ring_state(info, std::nullopt, atom_rows, std::nullopt).has_value());
  EXPECT_TRUE(std::ranges::equal(info.atom_members[4], std::vector<std::uint64_t>{1, 0}));
  atom_rows[4] = {1};
  EXPECT_EQ(apply_persisted_ring_state(info, std::nullopt, atom_rows, std::nullopt).error(),
            "persisted ring memberships do not match ring rows");
  EXPECT_EQ(apply_persisted_ring_state(info, std::nullopt, std::nullopt, Rows(3)).error(),
            "persisted ring memberships do not match ring rows");

  const std::string mismatch = "persisted RDL state does not match ring-family results";
  // Four refusals, each with one thing wrong: a count of 3 against 2, the right families in
  // swapped order, nine nodes for ten atoms, and a count that is not whole. Unlike the membership
  // rows, families must agree in order.
  EXPECT_EQ(apply_persisted_ring_state(info, decomposition_with(3.0, families), std::nullopt, std::nullopt).error(),
            mismatch);
  EXPECT_EQ(apply_persisted_ring_state(info, decomposition_with(2.0, {families[1], families[0]}), std::nullopt,
                                       std::nullopt)
                .error(),
            mismatch);
  EXPECT_EQ(apply_persisted_ring_state(info, decomposition_with(2.0, families, 9), std::nullopt, std::nullopt).error(),
            mismatch);
  EXPECT_EQ(apply_persisted_ring_state(info, decomposition_with(2.5, families), std::nullopt, std::nullopt).error(),
            mismatch);
  EXPECT_EQ(info.decomposition, nullptr);

  ASSERT_TRUE(apply_persisted_ring_state(info, decomposition_with(2.0, families), std::nullopt, std::nullopt));
  ASSERT_NE(info.decomposition, nullptr);
  EXPECT_EQ(info.decomposition->urfs.size(), 2U);

  // A count that cannot be stored matches only a record without one.
  info.relevant_cycle_count.reset();
  // None of these fits an unsigned 32-bit count: one is fractional, one negative, one infinite,
  // and 4294967296 is 2^32, one past the largest. The decomposition attached above does not stop
  // another from being applied.
  for (const double count : {2.5, -1.0, std::numeric_limits<double>::infinity(), 4294967296.0}) {
    EXPECT_TRUE(apply_persisted_ring_state(info, decomposition_with(count, families), std::nullopt, std::nullopt))
        << count;
  }
  // A count of 2 can be stored, so a record without a count disagrees with it.
  EXPECT_EQ(apply_persisted_ring_state(info, decomposition_with(2.0, families), std::nullopt, std::nullopt).error(),
            mismatch);

  // Even a decomposition with no families and a count of zero is refused when the record was never
  // initialised.
  RingInfo uninitialised;
  EXPECT_EQ(apply_persisted_ring_state(uninitialised, decomposition_with(0.0, {}), std::nullopt, std::nullopt).error(),
            mismatch);
}

}  // namespace
