// The search's inner pieces, where a fault would only show as a slightly
// wrong result: the compatibility tables, the cached per-target embeddings
// with the threshold count, the seed queue's order and the whole-embedding
// checks of chirality, double-bond stereo and ring fusion.
#include <fstream>
#include <random>

#include "mcs/final_check.hpp"
#include "mcs/match_tables.hpp"
#include "mcs/seed.hpp"
#include "mcs/target_match.hpp"
#include "mcs_support.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::mcs {
namespace {

using testing::mol;

McsInputView view_of(const ops::Molecule& molecule) {
  return McsInputView{&molecule.topology(), &molecule.coordinates(), ops::cached_ring_info(molecule),
                      ops::cached_valences(molecule)};
}

// The first drugs of the drug set with 8 to 30 atoms.
const std::vector<ops::Molecule>& drug_pool() {
  static const std::vector<ops::Molecule> pool = [] {
    std::vector<ops::Molecule> out;
    std::ifstream in(tarvex::testing::data_file("drugbank_7236.smi"));
    std::string line;
    while (std::getline(in, line) && out.size() < 60) {
      auto parsed = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
      if (!parsed) continue;
      const std::size_t atoms = parsed->topology().atoms.size();
      if (atoms >= 8 && atoms <= 30) out.push_back(std::move(*parsed));
    }
    return out;
  }();
  return pool;
}

// ---- match tables ---------------------------------------------------------------------

TEST(McsMatchTables, OrderComparatorsPairOrdersAsDocumented) {
  using model::BondOrder;
  struct Case {
    McsBondComparator comparator;
    BondOrder a, b;
    bool pairs;
  };
  const Case cases[] = {
      {McsBondComparator::Any, BondOrder::Single, BondOrder::Triple, true},
      {McsBondComparator::Order, BondOrder::Single, BondOrder::Single, true},
      {McsBondComparator::Order, BondOrder::Single, BondOrder::Double, false},
      {McsBondComparator::Order, BondOrder::Single, BondOrder::Aromatic, true},
      {McsBondComparator::Order, BondOrder::Aromatic, BondOrder::Single, true},
      {McsBondComparator::Order, BondOrder::Double, BondOrder::Triple, false},
      {McsBondComparator::Order, BondOrder::Double, BondOrder::TwoAndHalf, true},
      {McsBondComparator::Order, BondOrder::Single, BondOrder::OneAndHalf, true},
      {McsBondComparator::OrderExact, BondOrder::Single, BondOrder::Aromatic, false},
      {McsBondComparator::OrderExact, BondOrder::Aromatic, BondOrder::Aromatic, true},
      {McsBondComparator::OrderExact, BondOrder::Double, BondOrder::Single, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mcs_orders_match(c.comparator, c.a, c.b), c.pairs)
        << variant_name(c.comparator) << " " << static_cast<int>(c.a) << "/" << static_cast<int>(c.b);
  }
}

// Every cell of the tables of drug pairs against the comparators' plain
// definitions, and the ring rule on top.
TEST(McsMatchTables, CellsFollowTheComparatorsOnDrugPairs) {
  const auto& pool = drug_pool();
  ASSERT_GE(pool.size(), 10U);
  const McsAtomComparator comparators[] = {McsAtomComparator::Any, McsAtomComparator::Elements,
                                           McsAtomComparator::Isotopes, McsAtomComparator::AnyHeavyAtom};
  for (std::size_t p = 0; p + 1 < 10; ++p) {
    const McsInputView query = view_of(pool[p]);
    const McsInputView target = view_of(pool[p + 1]);
    const auto& qt = *query.topology;
    const auto& tt = *target.topology;
    for (const McsAtomComparator comparator : comparators) {
      for (const bool ring_only : {false, true}) {
        McsParameters options;
        options.atom_comparator = comparator;
        options.atom_compare_parameters.ring_matches_ring_only = ring_only;
        options.bond_compare_parameters.ring_matches_ring_only = ring_only;
        options.bond_comparator = ring_only ? McsBondComparator::OrderExact : McsBondComparator::Order;
        auto tables = build_match_tables(options, query, target);
        ASSERT_TRUE(tables.has_value()) << tables.error().message();
        ASSERT_EQ(tables->atom_table.rows, qt.atoms.size());
        ASSERT_EQ(tables->atom_table.columns, tt.atoms.size());
        for (std::uint64_t q = 0; q < qt.atoms.size(); ++q) {
          for (std::uint64_t t = 0; t < tt.atoms.size(); ++t) {
            const auto& qa = qt.atoms[q];
            const auto& ta = tt.atoms[t];
            bool pairs = true;
            if (comparator == McsAtomComparator::Elements) pairs = qa.atomic_number == ta.atomic_number;
            if (comparator == McsAtomComparator::Isotopes) pairs = qa.body.isotope.value_or(0) == ta.body.isotope.value_or(0);
            if (comparator == McsAtomComparator::AnyHeavyAtom) {
              pairs = qa.atomic_number == ta.atomic_number || (qa.atomic_number > 1 && ta.atomic_number > 1);
            }
            if (ring_only) pairs = pairs && mcs_atom_in_ring(query.ring_info, q) == mcs_atom_in_ring(target.ring_info, t);
            ASSERT_EQ(tables->atom_table.at(q, t), pairs) << variant_name(comparator) << " " << q << "," << t;
          }
        }
        for (std::uint64_t q = 0; q < qt.bonds.size(); ++q) {
          for (std::uint64_t t = 0; t < tt.bonds.size(); ++t) {
            bool pairs = mcs_orders_match(options.bond_comparator, qt.bonds[q].order, tt.bonds[t].order);
            if (ring_only) pairs = pairs && mcs_bond_in_ring(query.ring_info, q) == mcs_bond_in_ring(target.ring_info, t);
            ASSERT_EQ(tables->bond_table.at(q, t), pairs) << q << "," << t;
          }
        }
      }
    }
  }
}

TEST(McsMatchTables, MissingDataIsAnErrorOnlyWhereARuleNeedsIt) {
  const ops::Molecule a = mol("CCO");
  const ops::Molecule b = mol("CCN");
  McsParameters options;
  options.atom_compare_parameters.max_distance = 1.0;
  auto no_conformer = build_match_tables(options, view_of(a), view_of(b));
  ASSERT_FALSE(no_conformer.has_value());
  EXPECT_EQ(no_conformer.error().message(), "left MCS target has no 3D conformer");
  // With no atom pair reaching the distance rule, nothing is missing.
  const ops::Molecule c = mol("NN");
  EXPECT_TRUE(build_match_tables(options, view_of(mol("OO")), view_of(c)).has_value());
}

// ---- the target match cache and the threshold count -----------------------------------

// Whether an atom map is an embedding of the seed's atoms and bonds under the tables.
bool cache_entry_is_embedding(const TargetMatchEntry& entry, const McsSeed& seed,
                              const model::TopologyBlock& query, const model::TopologyBlock& target,
                              const TargetMatchTables& tables) {
  std::vector<int> seen(target.atoms.size(), 0);
  for (const std::uint64_t atom : seed.atoms) {
    const std::int64_t image = entry.atom_map[atom];
    if (image < 0 || seen[static_cast<std::size_t>(image)]++ != 0) return false;
    if (!tables.atom_table.at(atom, static_cast<std::uint64_t>(image))) return false;
  }
  for (const std::uint64_t bond : seed.bonds) {
    const auto a = static_cast<std::uint64_t>(entry.atom_map[query.bonds[bond].begin.index()]);
    const auto b = static_cast<std::uint64_t>(entry.atom_map[query.bonds[bond].end.index()]);
    auto target_bond = mcs_bond_between(target, a, b);
    if (!target_bond || !tables.bond_table.at(bond, *target_bond)) return false;
  }
  return true;
}

// Seeds grown bond by bond (and two at a time) in a drug keep a cached
// embedding per target; whether enough targets embed each seed must agree
// with a fresh backtracking search in every target, for every threshold
// count, and every cached embedding must be a real one.
TEST(McsTargetCache, ThresholdCountAgreesWithFreshSearchesAsSeedsGrow) {
  const auto& pool = drug_pool();
  ASSERT_GE(pool.size(), 24U);
  std::mt19937 rng(56);
  const McsParameters options;
  // Small rings and chains: a greedy extension that forgot which target
  // atoms it used would fold a query chain around them.
  const std::vector<ops::Molecule> small = {mol("C1CC1"), mol("CC1CC1C"), mol("C1CCC1N"), mol("OC1CC1O"),
                                            mol("c1ccccc1"), mol("NC1CCC1")};
  for (std::size_t round = 0; round < 8; ++round) {
    const ops::Molecule& query_molecule = pool[round * 3];
    const McsInputView query = view_of(query_molecule);
    const model::TopologyBlock& qt = *query.topology;
    std::vector<McsInputView> targets;
    std::vector<TargetMatchTables> tables;
    // The query itself holds every seed; the others hold some.
    for (std::size_t t = 0; t < 3; ++t) targets.push_back(view_of(pool[round * 3 + t]));
    for (const ops::Molecule& molecule : small) targets.push_back(view_of(molecule));
    for (const McsInputView& target : targets) {
      auto built = build_match_tables(options, query, target);
      ASSERT_TRUE(built.has_value());
      tables.push_back(std::move(*built));
    }
    McsSeed seed = new_seed(qt.atoms.size(), qt.bonds.size(), false);
    const model::Bond& first = qt.bonds[rng() % qt.bonds.size()];
    add_seed_atom(seed, first.begin.value);
    add_seed_atom(seed, first.end.value);
    ASSERT_TRUE(add_seed_bond(seed, qt, static_cast<std::uint64_t>(&first - qt.bonds.data())));
    seed.match_cache.assign(targets.size(), TargetMatchEntry{});
    ASSERT_TRUE(compute_remaining_bounds(seed, qt));
    std::size_t checks = 0;
    while (true) {
      // The fresh answer per target.
      std::size_t holders = 0;
      for (std::size_t t = 0; t < targets.size(); ++t) {
        auto fresh = match_seed_topology(seed.topology, targets[t], tables[t],
                                         [](std::span<const EmbeddingPair>) -> std::expected<bool, McsError> { return true; });
        ASSERT_TRUE(fresh.has_value());
        holders += fresh->has_value() ? 1 : 0;
      }
      EXPECT_GE(holders, 1U);
      for (std::uint64_t count = 0; count <= targets.size(); ++count) {
        McsSeed copy = seed;
        auto passed = check_seed_against_targets(copy, query, targets, tables, count, &options);
        ASSERT_TRUE(passed.has_value()) << passed.error().message();
        EXPECT_EQ(*passed, holders >= count) << "round " << round << " bonds " << seed.bond_count()
                                             << " count " << count << " holders " << holders;
        for (std::size_t t = 0; t < copy.match_cache.size(); ++t) {
          if (copy.match_cache[t].empty || copy.match_cache[t].mapped_bonds != copy.bond_count()) continue;
          EXPECT_TRUE(cache_entry_is_embedding(copy.match_cache[t], copy, qt, *targets[t].topology, tables[t]));
        }
        ++checks;
      }
      // Refresh the cached embedding of every target (a search stops at
      // the threshold, so here each target is tested alone), then grow.
      for (std::size_t t = 0; t < targets.size(); ++t) {
        McsSeed alone = seed;
        alone.match_cache = {seed.match_cache[t]};
        ASSERT_TRUE(check_seed_against_targets(alone, query, std::span(targets).subspan(t, 1),
                                               std::span(tables).subspan(t, 1), 1, &options));
        seed.match_cache[t] = std::move(alone.match_cache[0]);
      }
      std::vector<NewBond> leaving;
      for (std::uint64_t row = 0; row < seed.atoms.size(); ++row) {
        for (const model::AdjacencyEntry& entry : mcs_neighbors(qt, seed.atoms[row])) {
          if (seed.excluded_bonds[entry.bond.value] != 0) continue;
          if (std::any_of(leaving.begin(), leaving.end(), [&](const NewBond& n) { return n.bond == entry.bond.value; })) continue;
          NewBond bond;
          bond.bond = entry.bond.value;
          bond.far_atom = entry.neighbor.value;
          if (seed.atom_rows[bond.far_atom] >= 0) {
            bond.end_row = static_cast<std::uint64_t>(seed.atom_rows[bond.far_atom]);
          } else {
            bond.new_atom = bond.far_atom;
          }
          leaving.push_back(bond);
        }
      }
      if (leaving.empty()) break;
      std::shuffle(leaving.begin(), leaving.end(), rng);
      // Two bonds to one new atom would add it twice: take one, or two to
      // different far atoms.
      std::vector<NewBond> chosen = {leaving[0]};
      if (leaving.size() > 1 && rng() % 2 == 0 && leaving[1].far_atom != leaving[0].far_atom) chosen.push_back(leaving[1]);
      McsSeed child;
      copy_seed_from_parent(child, seed);
      ASSERT_TRUE(add_new_bonds(seed, child, qt, chosen));
      child.match_cache = seed.match_cache;
      seed = std::move(child);
    }
    EXPECT_EQ(seed.bond_count() + seed.remaining_bonds, seed.bond_count());
    EXPECT_GT(checks, 20U);
  }
}

TEST(McsTargetCache, RefusesCountsBeyondTheTargetsAndUnpairedTables) {
  const ops::Molecule a = mol("CCO");
  const McsInputView query = view_of(a);
  McsSeed seed = new_seed(3, 2, false);
  add_seed_atom(seed, 0);
  add_seed_atom(seed, 1);
  ASSERT_TRUE(add_seed_bond(seed, *query.topology, 0));
  const std::vector<McsInputView> targets = {query};
  auto tables = build_match_tables(McsParameters{}, query, query);
  ASSERT_TRUE(tables.has_value());
  const std::vector<TargetMatchTables> one = {*tables};
  auto beyond = check_seed_against_targets(seed, query, targets, one, 2, nullptr);
  ASSERT_FALSE(beyond.has_value());
  auto unpaired = check_seed_against_targets(seed, query, targets, {}, 1, nullptr);
  ASSERT_FALSE(unpaired.has_value());
  auto zero = check_seed_against_targets(seed, query, targets, one, 0, nullptr);
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(*zero);
}

// ---- the seed queue -------------------------------------------------------------------

// Random pushes of both kinds, pops and drops against a plain list with the
// documented insertion rules.
TEST(McsSeedQueue, KeepsDescendingBondCountWithBothInsertionRules) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 30; ++trial) {
    SeedQueue queue;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> model;  // (bonds, id)
    std::uint64_t next_id = 0;
    for (int step = 0; step < 200; ++step) {
      const unsigned action = rng() % 7;
      if (action <= 3 || model.empty()) {
        const std::uint64_t bonds = rng() % 6;
        McsSeed seed;
        seed.bonds.assign(bonds, 0);
        seed.atoms = {next_id};
        if (action % 2 == 0) {
          auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first < bonds; });
          model.insert(at, {bonds, next_id});
          queue.push_after_equals(std::move(seed));
        } else {
          auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first <= bonds; });
          model.insert(at, {bonds, next_id});
          queue.push_before_equals(std::move(seed));
        }
        ++next_id;
      } else if (action <= 5) {
        ASSERT_FALSE(queue.empty());
        EXPECT_EQ(queue.front().atoms[0], model.front().second);
        const McsSeed popped = queue.pop_front();
        EXPECT_EQ(popped.atoms[0], model.front().second);
        model.erase(model.begin());
      } else {
        const std::uint64_t bonds = model[rng() % model.size()].first;
        auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == bonds; });
        EXPECT_EQ(queue.front_of(bonds).atoms[0], at->second);
        model.erase(at);
        queue.drop_front_of(bonds);
      }
      ASSERT_EQ(queue.size(), model.size());
      ASSERT_EQ(queue.empty(), model.empty());
    }
    std::vector<std::uint64_t> order;
    queue.for_each([&](McsSeed& seed) { order.push_back(seed.atoms[0]); });
    ASSERT_EQ(order.size(), model.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], model[i].second);
  }
}

// ---- the whole-embedding checks -------------------------------------------------------

// The whole query as a seed, rows in atom order; `drop_fused` leaves out
// the bonds two rings share.
SeedTopology whole_seed(const McsInputView& query, bool drop_fused) {
  const model::TopologyBlock& topology = *query.topology;
  SeedTopology seed;
  for (std::uint64_t a = 0; a < topology.atoms.size(); ++a) seed.rows.push_back(a);
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    if (drop_fused && query.ring_info->bond_members[b].size() > 1) continue;
    seed.edges.push_back({b, topology.bonds[b].begin.value, topology.bonds[b].end.value});
  }
  return seed;
}

// Whether some embedding of the whole query in the target passes the final
// check, over every embedding the tables allow.
bool some_embedding_passes(const ops::Molecule& query_molecule, const ops::Molecule& target_molecule,
                           const McsParameters& options, bool drop_fused = false) {
  const McsInputView query = view_of(query_molecule);
  const McsInputView target = view_of(target_molecule);
  McsParameters loose;
  loose.bond_comparator = McsBondComparator::OrderExact;
  auto tables = build_match_tables(loose, query, target);
  EXPECT_TRUE(tables.has_value());
  if (!tables) return false;
  const SeedTopology seed = whole_seed(query, drop_fused);
  auto found = match_seed_topology(seed, target, *tables, [&](std::span<const EmbeddingPair> pairs) {
    return final_mapping_check(seed, query, target, options, pairs, nullptr);
  });
  EXPECT_TRUE(found.has_value()) << found.error().message();
  return found && found->has_value();
}

TEST(McsFinalCheck, ChiralityAndDoubleBondStereoOfWholeEmbeddings) {
  struct Case {
    const char* query;
    const char* target;
    bool passes;
  };
  // The same centre written from other ends keeps its handedness; the
  // mirror image does not. Implicit hydrogens count as the missing
  // neighbour.
  const Case cases[] = {
      {"C[C@H](N)O", "C[C@H](N)O", true},
      {"C[C@H](N)O", "C[C@@H](N)O", false},
      {"C[C@H](N)O", "O[C@@H](N)C", true},
      {"C[C@H](N)O", "O[C@H](N)C", false},
      {"C[C@H](N)O", "N[C@@H](C)O", true},
      {"C[C@](F)(Cl)Br", "Br[C@](Cl)(F)C", true},
      {"C[C@](F)(Cl)Br", "Br[C@@](Cl)(F)C", false},
      {"C[C@](F)(Cl)Br", "F[C@@](C)(Cl)Br", true},
      {"C[C@H](N)O", "CC(N)O", false},
      {"CC(N)O", "C[C@H](N)O", true},
      {"F/C=C/Cl", "F/C=C/Cl", true},
      {"F/C=C/Cl", "F\\C=C\\Cl", true},
      {"F/C=C/Cl", "Cl/C=C/F", true},
      {"F/C=C/Cl", "F/C=C\\Cl", false},
      {"F/C=C/Cl", "Cl\\C=C/F", false},
      {"FC=CCl", "F/C=C\\Cl", true},
      {"C/C(F)=C/Cl", "C/C(F)=C\\Cl", false},
      {"C/C(F)=C/Cl", "F/C(C)=C\\Cl", true},
  };
  McsParameters options;
  options.atom_compare_parameters.match_chiral_tag = true;
  for (const Case& c : cases) {
    EXPECT_EQ(some_embedding_passes(mol(c.query), mol(c.target), options), c.passes) << c.query << " in " << c.target;
    // Without the rule every embedding passes.
    EXPECT_TRUE(some_embedding_passes(mol(c.query), mol(c.target), McsParameters{})) << c.query;
  }
}

// A drug's single tetrahedral centre in randomly written forms of the same
// molecule and of its mirror image.
TEST(McsFinalCheck, ChiralDrugsMatchTheirRewritesAndNotTheirMirrorImages) {
  std::ifstream in(tarvex::testing::data_file("drugbank_7236.smi"));
  std::string line;
  std::size_t tested = 0;
  McsParameters options;
  options.atom_compare_parameters.match_chiral_tag = true;
  std::mt19937 rng(11);
  while (std::getline(in, line) && tested < 15) {
    const std::string text = line.substr(0, line.find_first_of(" \t"));
    if (std::count(text.begin(), text.end(), '@') != 1 || text.find('/') != std::string::npos ||
        text.find('\\') != std::string::npos || text.find('.') != std::string::npos || text.size() > 45) {
      continue;
    }
    const ops::Molecule original = mol(text);
    std::string mirror = text;
    const std::size_t at = mirror.find('@');
    if (mirror[at + 1] == '@') mirror.erase(at, 1); else mirror.insert(at, "@");
    auto rewrites = smiles::write_random_smiles(original.topology(), original.properties(),
                                                ops::cached_ring_info(original), 2,
                                                static_cast<std::int32_t>(rng() % 100000 + 1),
                                                smiles::RandomSmilesWriteParams{});
    ASSERT_TRUE(rewrites.has_value());
    for (const std::string& rewrite : *rewrites) {
      EXPECT_TRUE(some_embedding_passes(original, mol(rewrite), options)) << text << " as " << rewrite;
    }
    EXPECT_FALSE(some_embedding_passes(original, mol(mirror), options)) << text << " mirrored " << mirror;
    ++tested;
  }
  EXPECT_EQ(tested, 15U);
}

TEST(McsFinalCheck, FusedRingsStayFusedOnOneOrBothSides) {
  struct Case {
    const char* query;
    bool drop_fused;  // the seed leaves out the query's fused bonds
    const char* target;
    bool loose;   // match_fused_rings: one side keeps its ring systems
    bool strict;  // match_fused_rings_strict: both sides do
  };
  // A side fails where a ring is mapped only in part and the rest of it is
  // the shared bond of another ring: the perimeter of a fused pair.
  const Case cases[] = {
      {"c1ccc2ccccc2c1", false, "c1ccc2ccccc2c1", true, true},
      {"C1CCCCC1", false, "C1CCC2CCCCC2C1", true, true},
      {"C1CCCCC1CC", false, "C1CCC2CCCCC2C1", true, true},
      {"C1CCCCCCCCC1", false, "C1CCC2CCCCC2C1", true, false},
      {"C1CCC2CCCCC2C1", true, "C1CCCCCCCCC1", true, false},
      {"C1CCC2CCCCC2C1", true, "C1CCC2CCCCC2C1", false, false},
      {"c1ccc2ccccc2c1", true, "c1ccc2ccccc2c1", false, false},
  };
  for (const Case& c : cases) {
    McsParameters loose;
    loose.bond_compare_parameters.match_fused_rings = true;
    McsParameters strict;
    strict.bond_compare_parameters.match_fused_rings_strict = true;
    EXPECT_EQ(some_embedding_passes(mol(c.query), mol(c.target), loose, c.drop_fused), c.loose) << c.query << " in " << c.target;
    EXPECT_EQ(some_embedding_passes(mol(c.query), mol(c.target), strict, c.drop_fused), c.strict) << c.query << " in " << c.target;
  }
}

}  // namespace
}  // namespace tarvex::mcs
