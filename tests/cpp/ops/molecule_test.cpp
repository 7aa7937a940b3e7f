/*
 * Checks that a Molecule value works as a handle on shared, constant blocks plus a descriptor
 * cache of its own. Most tests start from ops_test::chain or from empty parts, and they compare
 * blocks by address where sharing must be told from copying. with_valence_rows builds values
 * around a fresh derived cache, which lets the tests hold the pointers a value keeps at hand
 * against the blocks behind them. One test poisons the descriptor cache through its lock guard and
 * then expects open_op_context to refuse with an exact message. The last test covers copy-on-write
 * of shared point rows.
 */
#include "ops/molecule.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "molecules.hpp"
#include "ops/context.hpp"
#include "ops/point_rows.hpp"

namespace tarvex::ops {
namespace {

using model::CoordinateDimension;

TEST(MoleculeValue, DefaultValueIsEmptyAndValid) {
  const Molecule empty;
  EXPECT_TRUE(empty.topology().atoms.empty());
  // One adjacency offset: the well-formed index of zero atoms.
  EXPECT_EQ(empty.topology().adjacency.offsets, std::vector<std::uint64_t>{0});
  EXPECT_EQ(empty.coordinates(), model::CoordinateBlock{});
  EXPECT_EQ(empty.properties(), model::MoleculeProperties{});
  // No bit is set, so an empty molecule claims no derived fact, not even one that would hold
  // trivially for zero atoms.
  EXPECT_EQ(empty.derived().validity, 0);
  EXPECT_TRUE(empty.descriptor_cache_usable());
}

TEST(MoleculeValue, AssemblyFillsAnUnsetSourceDimension) {
  struct Case {
    bool with_2d, with_3d;
    std::optional<CoordinateDimension> expected;
  };
  // With both kinds of conformer present 3D wins, and with neither the field stays unset instead
  // of falling back to a default.
  const Case cases[] = {
      {true, true, CoordinateDimension::ThreeD},
      {true, false, CoordinateDimension::TwoD},
      {false, true, CoordinateDimension::ThreeD},
      {false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    model::CoordinateBlock coordinates;
    // An empty conformer is enough, because the dimension follows from which list has entries and
    // not from the coordinates inside them.
    if (c.with_2d) coordinates.conformers_2d.push_back({});
    if (c.with_3d) coordinates.conformers_3d.push_back({});
    const Molecule molecule = molecule_from_parts({}, coordinates, {});
    // The two flags print as digits, so a failure labelled 10 is the case with 2D only.
    EXPECT_EQ(molecule.coordinates().source_coordinate_dim, c.expected) << c.with_2d << c.with_3d;
    EXPECT_EQ(molecule.derived().validity, 0);
  }
}

TEST(MoleculeValue, AssemblyWithDerivedFactsSetsTheirBits) {
  const Molecule plain = assemble_molecule_with_derived({}, {}, {}, std::nullopt, nullptr);
  EXPECT_EQ(plain.derived().validity, 0);
  EXPECT_FALSE(plain.derived().valence_cache.has_value());

  // The topology has no atoms, yet a cache with one row is taken and marked valid. Assembly sets
  // the bit because a payload was given and does not compare row counts with the atom count.
  const Molecule with_valence =
      assemble_molecule_with_derived({}, {}, {}, ValenceCache{{4}, {0}}, nullptr);
  EXPECT_EQ(with_valence.derived().validity, derived::valence);
  EXPECT_EQ(with_valence.derived().valence_cache, (ValenceCache{{4}, {0}}));
  EXPECT_EQ(with_valence.derived().ring_info, nullptr);

  // Both facts, from a full sanitisation: kept as given, beside the blocks.
  const Molecule chain = ops_test::chain();
  const auto rings = std::make_shared<const core::RingInfo>();
  model::CoordinateBlock flat;
  flat.conformers_2d.push_back({});
  const Molecule both = assemble_molecule_with_derived(chain.topology(), flat, chain.properties(),
                                                       ValenceCache{{1}, {3}}, rings, true);
  EXPECT_EQ(both.derived().validity, derived::valence | derived::ring_info);
  EXPECT_EQ(both.derived().valence_cache, (ValenceCache{{1}, {3}}));
  // Compares shared pointers, so the molecule must hold the very RingInfo that was passed in and
  // not an equal copy.
  EXPECT_EQ(both.derived().ring_info, rings);
  EXPECT_TRUE(both.blocks()->fully_sanitized);
  EXPECT_EQ(both.topology(), chain.topology());
  // `flat` left its source dimension unset and has a 2D conformer only, so this path must fill the
  // field just as molecule_from_parts does.
  EXPECT_EQ(both.coordinates().source_coordinate_dim, CoordinateDimension::TwoD);
}

TEST(MoleculeValue, ClearingDerivedEntriesDropsTheirPayloads) {
  DerivedCache cache;
  cache.valence_cache = ValenceCache{{1}, {3}};
  cache.validity = 0x0f;
  // Clearing 0x0c from 0x0f leaves 0x03. The valence payload has to go along with the bits, or
  // stale rows would sit behind a cleared flag.
  clear_derived_entries(cache, 0x0c);
  EXPECT_EQ(cache.validity, 0x03);
  EXPECT_FALSE(cache.valence_cache.has_value());
}

TEST(MoleculeValue, CopiesShareBlocksButNotTheDescriptorCache) {
  const Molecule original = ops_test::chain();
  // The guard is a temporary, so the lock ends with this statement, before the copy below takes
  // over the cache contents.
  original.lock_descriptor_cache()->cache().scalars[0] = 1.5;
  const Molecule copy = original;
  EXPECT_EQ(ops_test::block_ids(copy), ops_test::block_ids(original));
  EXPECT_EQ(copy.descriptor_cache_snapshot().scalars[0], 1.5);

  // The copy took slot 0 from the original, but filling slot 1 afterwards must not show there: the
  // contents are copied once and then live apart.
  copy.lock_descriptor_cache()->cache().scalars[1] = 2.5;
  EXPECT_FALSE(original.descriptor_cache_snapshot().scalars[1].has_value());

  // share(false) keeps the same block table but starts from an empty descriptor cache, although
  // the original has slot 0 filled.
  const Molecule shared = *original.share(false);
  EXPECT_EQ(shared.blocks(), original.blocks());
  EXPECT_EQ(shared.descriptor_cache_snapshot(), DescriptorQueryCache{});
}

// `value`'s blocks with a derived cache holding valence rows (explicit and
// implicit) of the given lengths, marked valid or not.
Molecule with_valence_rows(const Molecule& value, std::size_t explicit_rows,
                           std::size_t implicit_rows, bool valid) {
  // This copies the table of pointers and not the blocks, so replacing `derived` below leaves
  // `value` untouched while the other blocks stay shared.
  MoleculeBlocks blocks = *value.blocks();
  DerivedCache cache;
  // The fill values 4 and 2 are arbitrary to the tests, which look only at row lengths, addresses
  // and the validity bit.
  cache.valence_cache = ValenceCache{std::vector<std::uint32_t>(explicit_rows, 4),
                                     std::vector<std::uint32_t>(implicit_rows, 2)};
  cache.validity = valid ? derived::valence : 0;
  blocks.derived = std::make_shared<const DerivedCache>(std::move(cache));
  return Molecule(std::make_shared<const MoleculeBlocks>(std::move(blocks)));
}

TEST(MoleculeValue, EveryWayOfMakingOrReplacingAValueReadsItsOwnBlocks) {
  // The value keeps its topology, derived cache, first atom row, atom count
  // and implicit hydrogen row at hand beside the block table: each must be
  // the one of the blocks it holds, whichever way the value was made or
  // last assigned. Both molecules carry valid valence rows of their own.
  const Molecule one = with_valence_rows(ops_test::chain(2), 2, 2, true);
  const Molecule other = with_valence_rows(ops_test::chain(5), 5, 5, true);
  // Compares addresses rather than contents, since a pointer left over from earlier blocks could
  // still lead to equal data. Without a valence cache the hydrogen row must be null.
  const auto reads_its_blocks = [](const Molecule& value) {
    const MoleculeBlocks& blocks = *value.blocks();
    const std::optional<ValenceCache>& valences = blocks.derived->valence_cache;
    return &value.topology() == blocks.topology.get() &&
           &value.derived() == blocks.derived.get() &&
           value.first_atom_row() == blocks.topology->atoms.data() &&
           value.atom_count_at_hand() == blocks.topology->atoms.size() &&
           value.implicit_hydrogen_row() ==
               (valences ? valences->implicit_hydrogens.data() : nullptr);
  };
  Molecule copied = one;
  // This value is read again after the move, so a moved-from molecule must still hold a block
  // table that can be dereferenced.
  Molecule moved_from = one;
  Molecule moved = std::move(moved_from);
  // The assignment targets start with 2 atoms and receive 5, so a field that assignment forgot to
  // refresh would still show the old molecule.
  Molecule copy_assigned = one;
  copy_assigned = other;
  Molecule move_assigned = one;
  Molecule source = other;
  move_assigned = std::move(source);
  const Molecule rebuilt(other.blocks());
  const Molecule rebuilt_with_cache(other.blocks(), DescriptorQueryCache{});
  const Molecule made;
  const Molecule plain_chain = ops_test::chain(3);
  // Holds pointers because a list of values would copy each molecule and test the copies instead
  // of the originals.
  const std::vector<std::pair<const char*, const Molecule*>> cases = {
      {"copied", &copied},         {"moved", &moved},
      {"moved from", &moved_from}, {"copy assigned", &copy_assigned},
      {"move assigned", &move_assigned}, {"from blocks", &rebuilt},
      {"from blocks and a cache", &rebuilt_with_cache}, {"default", &made},
      {"without valences", &plain_chain},
  };
  for (const auto& [label, value] : cases) EXPECT_TRUE(reads_its_blocks(*value)) << label;
  EXPECT_TRUE(reads_its_blocks(*one.share(true)));
  EXPECT_TRUE(reads_its_blocks(*other.share(false)));
  // The address checks would also pass if assignment did nothing, so the size of 5 proves that the
  // new blocks arrived.
  EXPECT_EQ(copy_assigned.topology().atoms.size(), 5U);
  EXPECT_EQ(move_assigned.topology().atoms.size(), 5U);
  EXPECT_EQ(copy_assigned.atom_count_at_hand(), 5U);
  EXPECT_EQ(move_assigned.implicit_hydrogen_row(), other.implicit_hydrogen_row());
  EXPECT_NE(other.implicit_hydrogen_row(), nullptr);
  EXPECT_EQ(made.implicit_hydrogen_row(), nullptr);
  EXPECT_EQ(plain_chain.implicit_hydrogen_row(), nullptr);
}

TEST(MoleculeValue, ImplicitHydrogenRowIsAtHandOnlyForValidRowsOfEveryAtom) {
  // A query reads the row at hand in place of the derived cache, so the
  // value offers it only where the cache's own checks would pass.
  struct Case {
    const char* label;
    std::size_t explicit_rows;
    std::size_t implicit_rows;
    bool valid;
    bool at_hand;
  };
  // The row is offered only when the valid bit is set and both row lists have exactly one entry
  // per atom, here 4. One entry too few or too many in either list withholds it.
  const Case cases[] = {
      {"valid rows of every atom", 4, 4, true, true},
      {"rows not marked valid", 4, 4, false, false},
      {"one implicit count short", 4, 3, true, false},
      {"one explicit valence too many", 5, 4, true, false},
  };
  const Molecule chain = ops_test::chain(4);
  for (const Case& c : cases) {
    const Molecule value = with_valence_rows(chain, c.explicit_rows, c.implicit_rows, c.valid);
    EXPECT_EQ(value.implicit_hydrogen_row() != nullptr, c.at_hand) << c.label;
    EXPECT_EQ(Molecule(value).implicit_hydrogen_row() != nullptr, c.at_hand) << c.label;
    // The atom count comes from the topology, so bad valence rows must not affect it.
    EXPECT_EQ(value.atom_count_at_hand(), 4U) << c.label;
  }
}

TEST(MoleculeValue, AValueKeepsAGivenCacheWithAnySlotFilled) {
  const Molecule source = ops_test::chain();
  const DescriptorQueryCache empty;
  EXPECT_EQ(Molecule(source.blocks(), empty).descriptor_cache_snapshot(), empty);
  // One case per slot: a single filled one, even an empty list, is kept.
  std::vector<DescriptorQueryCache> cases;
  for (std::size_t i = 0; i < empty.scalars.size(); ++i) {
    // A stored 0.0 counts as filled. A test for non-zero values instead of presence would lose
    // this cache.
    cases.emplace_back().scalars[i] = 0.0;
  }
  for (std::size_t i = 0; i < empty.lists.size(); ++i) {
    cases.emplace_back().lists[i] = std::vector<double>{};
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Molecule value(source.blocks(), cases[i]);
    EXPECT_EQ(value.descriptor_cache_snapshot(), cases[i]) << "case " << i;
    EXPECT_EQ(Molecule(value).descriptor_cache_snapshot(), cases[i]) << "case " << i;
  }
}

TEST(MoleculeValue, PoisonedOrUnusableCacheRefusesOperationsButStaysReadable) {
  const MoleculeOpSpec& contract = require_operation_spec("sanitize_with_params");
  const std::string expected =
      "operation `sanitize_with_params` has invalid descriptor_query_cache contract (descriptor "
      "query cache is "
      "poisoned): expected mask 0x0, got 0x1";

  const Molecule poisoned = ops_test::chain();
  try {
    // The exception leaves this block while the guard is alive, so unwinding destroys the guard
    // with the cache half filled, and that poisons the cache.
    auto guard = poisoned.lock_descriptor_cache();
    guard->cache().scalars[0] = 1.0;
    throw std::runtime_error("fill failed half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(poisoned.descriptor_cache_usable());
  // Locking a poisoned cache gives an empty optional instead of throwing, so callers must check it
  // before use.
  EXPECT_FALSE(poisoned.lock_descriptor_cache().has_value());
  EXPECT_EQ(poisoned.topology().atoms.size(), 3u);
  auto opened = open_op_context(poisoned, true, contract);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), expected);

  Molecule unusable = ops_test::chain();
  // Marking the cache by hand is refused with the same message as real poisoning, and with the
  // other value of the flag.
  unusable.mark_descriptor_cache_unusable();
  auto refused = open_op_context(unusable, false, contract);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), expected);

  // A copy starts with an empty, usable cache.
  const Molecule copy = poisoned;
  EXPECT_TRUE(copy.descriptor_cache_usable());
  EXPECT_EQ(copy.descriptor_cache_snapshot(), DescriptorQueryCache{});
}

TEST(SharedPointRows, WritesCopyOnlyWhileShared) {
  SharedPointRows first = std::make_shared<PointRows>(PointRows{{1.0, 2.0, 3.0}});
  SharedPointRows second = first;
  // Two holders share the rows here, so the write first gives `second` its own copy, and `first`
  // still reads 1.0.
  make_mut_point_rows(second)[0][0] = 9.0;
  EXPECT_EQ((*first)[0][0], 1.0);
  EXPECT_EQ((*second)[0][0], 9.0);

  const PointRows* before = second.get();
  make_mut_point_rows(second)[0][1] = 8.0;
  EXPECT_EQ(second.get(), before);  // sole holder: changed in place

  // A null handle is given a fresh empty block, so callers may write through it without allocating
  // first.
  SharedPointRows empty;
  EXPECT_TRUE(make_mut_point_rows(empty).empty());
  EXPECT_NE(empty, nullptr);
}

}  // namespace
}  // namespace tarvex::ops
