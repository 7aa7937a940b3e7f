// The embedding driver and the molecule operations over it, checked as
// properties on real drug molecules (bond lengths, clashes, kept stereo,
// thread-count invariance, pruning) and on the bad inputs and interruptions
// a caller may hand it.
#include "conformers/conformers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "../smiles/read_data_file.hpp"
#include "base/interrupt.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "ops/conformer_op.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/structure_tags_op.hpp"
#include "smiles/write.hpp"

namespace tarvex::conformers {
namespace {

// Parses and, unless told otherwise, adds explicit hydrogens. A failed EXPECT doesn't end the
// calling test, so each failure path still returns a molecule: an empty one after a parse error,
// the one without added hydrogens if adding them fails.
ops::Molecule driver_molecule(const std::string& smiles, bool hydrogens = true) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  if (!molecule) return {};
  if (!hydrogens) return *molecule;
  auto with_hydrogens = ops::with_hydrogens_op(*molecule, {});
  EXPECT_TRUE(with_hydrogens.has_value()) << smiles;
  return with_hydrogens ? *with_hydrogens : *molecule;
}

// Takes params by reference because embed_conformers writes to it: the resolved iteration limit
// and the failure counters are read back by the warning test. Callers that reuse parameters must
// pass a copy.
std::expected<EmbedResult, EmbeddingError> embed(const ops::Molecule& molecule, std::uint32_t count,
                                                 EmbedParams& params) {
  return embed_conformers(molecule.topology(), molecule.coordinates(), molecule.properties(), count, params);
}

double span(const CoordinateRows& rows, std::size_t a, std::size_t b) {
  return std::hypot(rows[a][0] - rows[b][0], rows[a][1] - rows[b][1], rows[a][2] - rows[b][2]);
}

// The geometry faults a conformer may show: a bond more than 10 % outside
// its bounds (its rest length, widened in sulfur five-rings), two heavy atoms more than two bonds apart closer
// than 1 A, or a stereo double bond on the wrong side.
std::string geometry_fault(const model::TopologyBlock& topology, const CoordinateRows& rows,
                           const std::vector<std::vector<double>>& bounds) {
  const std::size_t n = topology.atoms.size();
  // Neighbour sets filled along with the bond check below; the clash check needs them complete, so
  // it runs in a second pass.
  std::vector<std::set<std::size_t>> near(n);
  for (const model::Bond& bond : topology.bonds) {
    const std::size_t a = bond.begin.index();
    const std::size_t b = bond.end.index();
    // The lower bound sits at the row of the larger index and the upper bound at the row of the
    // smaller one. For bond 2-5 that is bounds[5][2] and bounds[2][5], in whichever order the bond
    // names its ends.
    const double lower = bounds[std::max(a, b)][std::min(a, b)];
    const double upper = bounds[std::min(a, b)][std::max(a, b)];
    // Bounds of 1.50 and 1.54, for example, accept lengths from 1.35 to about 1.69.
    if (span(rows, a, b) < 0.9 * lower || span(rows, a, b) > 1.1 * upper) {
      return "bond " + std::to_string(a) + "-" + std::to_string(b) + " is " + std::to_string(span(rows, a, b));
    }
    near[a].insert(b);
    near[b].insert(a);
  }
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      // Hydrogens are left out, so only heavy-atom pairs can be reported as clashes.
      if (topology.atoms[a].atomic_number == 1 || topology.atoms[b].atomic_number == 1) continue;
      bool close_in_graph = near[a].contains(b);
      // Excuses pairs with a common neighbour. In a chain 0-1-2-3 the pair (0, 2) is excused
      // through atom 1, while (0, 3) must keep its distance.
      for (const std::size_t m : near[a]) close_in_graph = close_in_graph || near[m].contains(b);
      if (!close_in_graph && span(rows, a, b) < 1.0) {
        return "atoms " + std::to_string(a) + " and " + std::to_string(b) + " clash";
      }
    }
  }
  for (const model::Bond& bond : topology.bonds) {
    // Compares enumerators by order, so the specified stereo values must stay contiguous from Z to
    // Trans. Bonds outside that range, or without exactly two reference atoms, have no side to
    // check.
    if (bond.stereo < model::BondStereo::Z || bond.stereo > model::BondStereo::Trans || bond.stereo_atoms.size() != 2) {
      continue;
    }
    const std::size_t s1 = bond.stereo_atoms[0].index();
    const std::size_t s2 = bond.stereo_atoms[1].index();
    const std::size_t b = bond.begin.index();
    const std::size_t e = bond.end.index();
    const bool wants_cis = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
    // Cis when the dihedral s1-b-e-s2 lies below 90 degrees.
    const auto vec = [&](std::size_t from, std::size_t to) {
      return std::array<double, 3>{rows[to][0] - rows[from][0], rows[to][1] - rows[from][1], rows[to][2] - rows[from][2]};
    };
    const auto cross = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
      return std::array<double, 3>{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    };
    // Both normals start at their own end of the bond, which is what fixes the sign. With b at
    // (0,0,0), e at (1,0,0), s1 at (0,1,0) and s2 at (1,1,0), m is (0,0,-1) and q is (0,0,1), so
    // the product is -1: cis. Moving s2 to (1,-1,0) turns q around and gives +1: trans.
    const auto m = cross(vec(b, s1), vec(b, e));
    const auto q = cross(vec(e, s2), vec(e, b));
    const double dot = m[0] * q[0] + m[1] * q[1] + m[2] * q[2];
    // Normals of the two planes point the same way for a trans arrangement
    // seen along b-e from opposite ends: cis gives a negative product.
    if ((dot < 0.0) != wants_cis) return "double bond " + std::to_string(b) + "=" + std::to_string(e) + " flipped";
  }
  // Empty means no fault; callers compare with "" so that a failed test prints the fault itself.
  return {};
}

// Strips the explicit hydrogens first so that both sides of a comparison are written from the same
// kind of graph. An error comes back as "?" and its message, which puts the cause into the
// compared string.
std::string canonical_without_hydrogens(const ops::Molecule& molecule) {
  auto stripped = ops::without_hydrogens_op(molecule, {});
  if (!stripped) return "?" + stripped.error().message();
  auto text = smiles::write_smiles(stripped->topology(), stripped->properties(), nullptr, {});
  return text ? text->text : "?" + text.error().message();
}

// The tags read off 3D for the atoms the input tagged; the others stay
// unspecified, as in the input (3D gives every centre a handedness).
ops::Molecule tags_of_tagged_atoms(const ops::Molecule& input, const ops::Molecule& retagged) {
  // Works on a copy, as the retagged molecule is const. Both molecules are indexed by the same
  // atom number, so they must have the same atoms in the same order.
  model::TopologyBlock topology = retagged.topology();
  for (std::size_t atom = 0; atom < topology.atoms.size(); ++atom) {
    if (input.topology().atoms[atom].body.chiral_tag == model::ChiralTag::Unspecified) {
      topology.atoms[atom].body.chiral_tag = model::ChiralTag::Unspecified;
    }
  }
  return ops::molecule_from_parts(std::move(topology), retagged.coordinates(), retagged.properties());
}

// Spreads the sample over the file instead of taking its head: 40 and 181 pick indices 0, 181, 362
// and so on up to 7059, or fewer if the lines run out.
std::vector<std::string> drug_slice(std::size_t count, std::size_t stride) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  std::vector<std::string> out;
  const auto lines = smiles::testing::read_lines(path);
  for (std::size_t i = 0; i < lines.size() && out.size() < count; i += stride) {
    // Keeps the text before the first blank or tab. Without one, find_first_of returns npos and
    // substr takes the whole line.
    out.push_back(lines[i].substr(0, lines[i].find_first_of(" \t")));
  }
  return out;
}

TEST(EmbeddingDriver, EmbedsDrugsWithSaneGeometryAndTheirStereoKept) {
  const auto drugs = drug_slice(40, 181);
  ASSERT_FALSE(drugs.empty()) << "drugbank_7236.smi not found";
  std::size_t embedded = 0;
  std::size_t tried = 0;
  std::size_t stereo_kept = 0;
  for (const std::string& smiles : drugs) {
    auto parsed = ops::molecule_from_smiles(smiles, {});
    // The size limit counts atoms before hydrogens are added. Skipped entries do not enter tried,
    // so they don't weigh on the rates below.
    if (!parsed || parsed->topology().atoms.size() > 80) continue;
    ++tried;
    const ops::Molecule molecule = driver_molecule(smiles);
    EmbedParams params = etkdg_v3_params();
    params.random_seed = 42;
    auto result = embed(molecule, 1, params);
    ASSERT_TRUE(result.has_value()) << smiles << ": " << result.error().message();
    // Giving up on a molecule is allowed and costs only the embedding rate; an error, checked just
    // above, is not.
    if (result->conformers.empty()) continue;
    ++embedded;
    EXPECT_EQ(result->conformer_ids, (std::vector<std::int32_t>{0})) << smiles;
    // Computed afresh from the topology, so the geometry is judged independently of what the run
    // kept.
    auto bounds = compute_dg_bounds_matrix(molecule.topology());
    ASSERT_TRUE(bounds.has_value()) << smiles;
    EXPECT_EQ(geometry_fault(molecule.topology(), result->conformers[0].coordinates, *bounds), "") << smiles;

    model::CoordinateBlock block;
    // Moves the conformers out of the result, so the geometry check has to come before it. The
    // block starts empty and ends up holding just the new pose.
    model::store_embedded_conformers(block, true, std::move(result->conformers));
    const ops::Molecule posed = ops::molecule_from_parts(molecule.topology(), block, molecule.properties());
    auto retagged = ops::with_chiral_tags_from_structure_op(posed, {});
    ASSERT_TRUE(retagged.has_value()) << smiles;
    // Reads the stereo back from 3D, masks the atoms that the input left untagged, and compares
    // canonical text, so atom numbering plays no part.
    stereo_kept += canonical_without_hydrogens(tags_of_tagged_atoms(molecule, *retagged)) ==
                           canonical_without_hydrogens(molecule)
                       ? 1
                       : 0;
  }
  // Keeps the percentages meaningful: without it, a sample whose entries were nearly all skipped
  // could pass.
  ASSERT_GT(tried, 30U);
  // Whole-number form of a 97 % rate. With 40 tried, 39 pass (3900 against 3880) and 38 don't;
  // with 33 or fewer tried, no miss is allowed.
  EXPECT_GE(embedded * 100, tried * 97) << embedded << " of " << tried;
  EXPECT_GE(stereo_kept * 100, embedded * 97) << stereo_kept << " of " << embedded;
}

TEST(EmbeddingDriver, SmallRingTorsionsKeepRingBondsWithinTheirBounds) {
  // Drugs whose ring bonds once fell to the generic six-fold ring row, whose
  // barriers sit at the torsions a five-ring or a chair needs: the bonds
  // came out stretched by up to a fifth.
  for (const char* smiles : {"O=C(O)[C@@H]1CCCN1", "CN1CCC[C@H]1c1cccnc1", "O=C(O)CCCCC1CCSS1", "C1CNCCN1",
                             "C=CCC1(CC(C)C)C(=O)NC(=O)NC1=O"}) {
    const ops::Molecule molecule = driver_molecule(smiles);
    // Depends on the topology alone, so one matrix serves both seeds.
    auto bounds = compute_dg_bounds_matrix(molecule.topology());
    ASSERT_TRUE(bounds.has_value()) << smiles;
    for (const std::int32_t seed : {42, 7}) {
      EmbedParams params = sr_etkdg_v3_params();
      params.random_seed = seed;
      auto result = embed(molecule, 1, params);
      ASSERT_TRUE(result.has_value()) << smiles << ": " << result.error().message();
      // Stricter than the drug sample: these small molecules must embed with both seeds, as an
      // empty result would leave no geometry to check.
      ASSERT_EQ(result->conformers.size(), 1U) << smiles << " seed " << seed;
      EXPECT_EQ(geometry_fault(molecule.topology(), result->conformers[0].coordinates, *bounds), "")
          << smiles << " seed " << seed;
    }
  }
}

TEST(EmbeddingDriver, GivesTheSameConformersAtEveryThreadCount) {
  const ops::Molecule molecule = driver_molecule("CC(=O)Nc1ccc(O[C@H](C)CC(=O)O)cc1");
  std::vector<EmbedResult> runs;
  // Five conformers on three lanes make the lanes take more than one conformer each, so a result
  // that depended on lane or finishing order could differ from the single-lane run.
  for (const std::int32_t threads : {1, 3}) {
    EmbedParams params = etkdg_v3_params();
    params.random_seed = 7;
    params.num_threads = threads;
    auto result = embed(molecule, 5, params);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    runs.push_back(std::move(*result));
  }
  ASSERT_EQ(runs[0].conformer_ids, runs[1].conformer_ids);
  // Guards the loop below, which would pass without comparing anything if both runs were empty.
  ASSERT_FALSE(runs[0].conformers.empty());
  for (std::size_t c = 0; c < runs[0].conformers.size(); ++c) {
    // Compares coordinates exactly, with no tolerance: the thread count may not change even the
    // last bit.
    EXPECT_EQ(runs[0].conformers[c].coordinates, runs[1].conformers[c].coordinates) << c;
  }
}

TEST(EmbeddingDriver, PrunedConformersOfAFlexibleMoleculeAreDistinct) {
  const ops::Molecule molecule = driver_molecule("CCCCCCOc1ccc(CCN(C)CCO)cc1");
  EmbedParams params = etkdg_v3_params();
  params.random_seed = 11;
  params.prune_rms_thresh = 0.5;
  auto result = embed(molecule, 10, params);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Ten were requested and pruning may drop some, but a chain this flexible should leave several;
  // the pairwise check needs at least two to mean anything.
  ASSERT_GE(result->conformers.size(), 5U);
  // The molecule's mappings onto itself, so that conformers differing only by a symmetric
  // relabelling, such as a flipped ring, count as the same shape.
  auto matches = build_self_matches(molecule.topology(), molecule.coordinates(), molecule.properties(), {},
                                    default_query_builder());
  ASSERT_TRUE(matches.has_value());
  for (std::size_t i = 1; i < result->conformers.size(); ++i) {
    std::vector<ConformerRows> earlier;
    for (std::size_t j = 0; j < i; ++j) earlier.emplace_back(result->conformers[j].coordinates);
    // Uses the same 0.5 as the run and compares each survivor with the ones before it, which
    // covers each pair once.
    auto distinct = is_distinct_conformer(earlier, result->conformers[i].coordinates, 0.5, *matches);
    ASSERT_TRUE(distinct.has_value());
    EXPECT_TRUE(*distinct) << i;
  }
  // Dense ids over the survivors.
  for (std::size_t i = 0; i < result->conformer_ids.size(); ++i) EXPECT_EQ(result->conformer_ids[i], static_cast<std::int32_t>(i));
}

TEST(EmbeddingDriver, RefusesBadInputWithTypedErrors) {
  const ops::Molecule ethanol = driver_molecule("CCO");
  // Each case applies one change to default parameters, so the expected message can be traced to
  // that change.
  struct Case {
    const char* name;
    std::function<void(EmbedParams&)> change;
    std::string message;
  };
  // Some values sit right at a limit: ethanol with hydrogens has 9 atoms, so index 9 is the first
  // one out of range, and seed -2 is the first below the permitted -1. The box case also turns on
  // random coordinates, the mode that uses the box size.
  const Case cases[] = {
      {"et_version", [](EmbedParams& p) { p.et_version = 3; },
       "Only version 1 and 2 of the experimental torsion-angle preferences (ETversion) supported"},
      {"map index", [](EmbedParams& p) { p.coord_map = CoordinateMap{{9, {0, 0, 0}}}; },
       "coordMap atom index is out of range"},
      {"map NaN", [](EmbedParams& p) { p.coord_map = CoordinateMap{{0, {std::nan(""), 0, 0}}}; },
       "coordMap contains non-finite coordinates"},
      {"seed", [](EmbedParams& p) { p.random_seed = -2; }, "random seed must either be positive, zero, or negative one"},
      {"legacy", [](EmbedParams& p) { p.use_legacy_implementation = false; },
       "unsupported conformer implementation: distgeom.aio"},
      {"bounds size",
       [](EmbedParams& p) {
         auto matrix = new_bounds_matrix(4);
         init_bounds_matrix(*matrix);
         p.bounds_matrix = std::make_shared<const DistanceBoundsMatrix>(*matrix);
       },
       "size of boundsMat provided does not match the number of atoms in the molecule."},
      {"box", [](EmbedParams& p) { p.use_random_coords = true, p.box_size_mult = 0.0; },
       "random coordinate box size must be positive and finite"},
  };
  for (const Case& c : cases) {
    EmbedParams params;
    c.change(params);
    auto result = embed(ethanol, 1, params);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
  EmbedParams threads;
  threads.num_threads = 0;
  auto no_threads = embed(ethanol, 1, threads);
  ASSERT_FALSE(no_threads.has_value());
  // Checks the alternative held by the error instead of its text, so rewording the message would
  // not break this.
  EXPECT_TRUE(std::holds_alternative<EmbeddingError::ThreadCount>(no_threads.error().variant()));

  EmbedParams none;
  // Two things are wrong here, the version and the empty molecule. The expected message fixes the
  // order: the atom check comes first.
  none.et_version = 3;
  auto empty = embed(ops::Molecule{}, 1, none);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "molecule has no atoms");
}

TEST(EmbeddingDriver, WarnsAboutImplicitHydrogensAndIgnoredMaps) {
  EmbedParams params;
  params.random_seed = 3;
  params.track_failures = true;
  // Stale counters from an earlier use; the run must leave exactly kEmbedFailureCounterCount
  // entries, not append to these.
  params.failures.assign(20, 7);
  auto implicit = embed(driver_molecule("CCO", false), 1, params);
  ASSERT_TRUE(implicit.has_value()) << implicit.error().message();
  EXPECT_EQ(implicit->warnings, (std::vector<EmbedWarning>{{EmbedWarningKind::NoExplicitHydrogens, 0}}));
  EXPECT_EQ(implicit->warnings[0].text(), "Molecule does not have explicit Hs. Consider calling AddHs()");
  EXPECT_EQ(implicit->conformers.size(), 1U);
  EXPECT_EQ(params.failures.size(), kEmbedFailureCounterCount);
  // The limit was left at 0, and the run resolves it to ten per atom and writes it back: three
  // atoms without explicit hydrogens give 30.
  EXPECT_EQ(params.max_iterations, 30U);

  EmbedParams map;
  map.random_seed = 3;
  // Index 99 would be refused for a single fragment. With two fragments embedded separately the
  // map is dropped with a warning, and its indices are not held against the caller.
  map.coord_map = CoordinateMap{{99, {0, 0, 0}}};
  auto two = embed(driver_molecule("CCO.O"), 1, map);
  ASSERT_TRUE(two.has_value()) << two.error().message();
  ASSERT_EQ(two->warnings.size(), 1U);
  EXPECT_EQ(two->warnings[0].kind, EmbedWarningKind::CoordMapIgnored);
  ASSERT_EQ(two->conformers.size(), 1U);
  // The fragments sit side by side: no atom of the water (the last three
  // atoms) within 3 A of an atom of the ethanol.
  const auto& rows = two->conformers[0].coordinates;
  for (std::size_t a = 0; a < rows.size(); ++a) {
    for (std::size_t b = 0; b < rows.size(); ++b) {
      // The four heavy atoms come first, in SMILES order, so the water's oxygen is atom 3, and its
      // hydrogens were added last. Of the 12 rows, 3, 10 and 11 are water and the other nine
      // ethanol.
      const bool water_a = a == 3 || a >= rows.size() - 2;
      const bool water_b = b == 3 || b >= rows.size() - 2;
      // Taking water first and ethanol second visits each of the 27 cross pairs once.
      if (water_a && !water_b) {
        EXPECT_GE(span(rows, a, b), 3.0) << a << " " << b;
      }
    }
  }
}

TEST(EmbeddingDriver, NumbersNewConformersAfterTheKeptOnes) {
  const ops::Molecule molecule = driver_molecule("CCO");
  model::CoordinateBlock block = molecule.coordinates();
  // Ids with a gap tell two numbering rules apart: continuing after the highest id gives 5 and 6,
  // whereas counting the kept conformers would give 2 and 3. With clearing on, numbering restarts
  // at 0.
  for (const std::uint64_t id : {0U, 4U}) {
    model::Conformer3D conformer;
    conformer.id = id;
    conformer.coordinates.assign(molecule.topology().atoms.size(), {static_cast<double>(id), 0, 0});
    block.conformers_3d.push_back(std::move(conformer));
  }
  for (const bool clear : {false, true}) {
    EmbedParams params;
    params.random_seed = 5;
    params.clear_conformers = clear;
    auto result = embed_conformers(molecule.topology(), block, molecule.properties(), 2, params);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->conformer_ids, clear ? (std::vector<std::int32_t>{0, 1}) : (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(result->clear_conformers, clear);
  }
}

TEST(EmbeddingDriver, StopsOnInterruptsAndDeadlines) {
  const ops::Molecule molecule = driver_molecule("CC(C)Cc1ccc(cc1)C(C)C(=O)O");
  EmbedParams params;
  params.random_seed = 1;
  // Raises the interrupt at the first progress report, so no conformer can be complete when the
  // run stops.
  params.progress_callback = [](std::uint32_t) { request_interrupt(); };
  auto interrupted = embed(molecule, 3, params);
  ASSERT_TRUE(interrupted.has_value()) << interrupted.error().message();
  EXPECT_TRUE(interrupted->conformers.empty());
  EXPECT_TRUE(interrupted->conformer_ids.empty());
  ASSERT_FALSE(interrupted->warnings.empty());
  EXPECT_EQ(interrupted->warnings.back().text(), "Interrupted, cancelling conformer generation");
  // The run consumes the interrupt it reacted to; a flag left standing would stop the next
  // computation as well.
  EXPECT_FALSE(interrupt_requested());

  // A million attempts at an impossible constraint stop at the deadline.
  EmbedParams hopeless;
  hopeless.random_seed = 1;
  hopeless.timeout = 1;
  hopeless.max_iterations = 1000000;
  hopeless.track_failures = true;
  // Atoms 0 and 1 are bonded but pinned 40 A apart, so attempts keep failing and only the deadline
  // can end the run early.
  hopeless.coord_map = CoordinateMap{{0, {0, 0, 0}}, {1, {0, 0, 40}}};
  auto late = embed(molecule, 1, hopeless);
  // Tolerates an error as well. When there is a value it must hold no conformer, and its ids are
  // either empty or the single placeholder -1.
  if (late.has_value()) {
    EXPECT_TRUE(late->conformers.empty());
    if (!late->conformer_ids.empty()) {
      EXPECT_EQ(late->conformer_ids, (std::vector<std::int32_t>{-1}));
    }
  }
}

// Parameters whose attempts raise the interrupt as the n-th conformer's
// first attempt starts (on whichever lane): the conformers started before
// may finish, the n-th and later ones may not.
EmbedParams interrupted_at_start(EmbedParams params, std::uint32_t n) {
  // Shared, because copying the parameters copies the callback and the copies must count together;
  // atomic, because several lanes may report at once.
  auto starts = std::make_shared<std::atomic<std::uint32_t>>(0);
  params.progress_callback = [starts, n](std::uint32_t attempt) {
    // Retries report attempt numbers above 1 and are not counted. fetch_add returns the old count,
    // so with n = 4 the fourth start sees 3 + 1 == 4; testing for equality raises the interrupt
    // once and not again at later starts.
    if (attempt == 1 && starts->fetch_add(1) + 1 == n) request_interrupt();
  };
  return params;
}

// The conformer rows of an uninterrupted run, in slot order.
std::vector<CoordinateRows> whole_run(const ops::Molecule& molecule, std::uint32_t count, EmbedParams params) {
  // params is a by-value copy, so whatever the run writes into it stays out of the caller's
  // parameters.
  auto result = embed(molecule, count, params);
  EXPECT_TRUE(result.has_value()) << result.error().message();
  std::vector<CoordinateRows> out;
  if (!result) return out;
  EXPECT_EQ(result->conformers.size(), count);
  for (const model::Conformer3D& conformer : result->conformers) out.push_back(conformer.coordinates);
  return out;
}

// An interrupt keeps the conformers finished before it: each one whole (the
// very conformer an uninterrupted run gives that slot), in slot order,
// numbered densely, with the warning; what was cut short is dropped. On one
// lane exactly the slots before the interrupted one; on several at least
// the ones that ended before the interrupted slot could start; fragment by
// fragment only once the last fragment is under way.
TEST(EmbeddingDriver, KeepsTheConformersFinishedBeforeAnInterrupt) {
  const ops::Molecule molecule = driver_molecule("CC(C)Cc1ccc(cc1)C(C)C(=O)O");
  const ops::Molecule salt = driver_molecule("CC(=O)[O-].[NH4+]");
  EmbedParams base = etkdg_v3_params();
  base.random_seed = 3;
  EmbedParams pruned = base;
  // Small enough that all eight conformers should survive; whole_run expects the full count, so
  // pruning is exercised without changing which slots remain.
  pruned.prune_rms_thresh = 0.05;
  struct Case {
    const char* name;
    const ops::Molecule* molecule;
    EmbedParams params;
    std::int32_t threads;
    std::uint32_t interrupt_at;  // the slot start that raises it, from 1
    std::size_t least;           // conformers kept at least
    std::size_t most;            // and at most
  };
  // On one lane the bounds equal the starts before the interrupt. With three lanes and the
  // interrupt at start 6, five slots began earlier and at most two of them can still be running on
  // the other lanes, so 3 to 5 remain. For the salt, start 12 is the ammonium's fourth, so three
  // conformers have both fragments finished; at start 5 none has.
  const Case cases[] = {
      {"one lane", &molecule, base, 1, 4, 3, 3},
      {"first slot", &molecule, base, 1, 1, 0, 0},
      {"pruned", &molecule, pruned, 1, 5, 4, 4},
      {"three lanes", &molecule, base, 3, 6, 3, 5},
      // Eight slots per fragment: starts 1 to 8 embed the acetate, 9 to 16
      // the ammonium.
      {"first fragment", &salt, base, 1, 5, 0, 0},
      {"last fragment", &salt, base, 1, 12, 3, 3},
  };
  constexpr std::uint32_t kCount = 8;
  for (const Case& c : cases) {
    EmbedParams whole_params = c.params;
    whole_params.num_threads = c.threads;
    // The reference run uses the same seed and thread count but no interrupting callback, so its
    // rows are what each slot should hold.
    const std::vector<CoordinateRows> whole = whole_run(*c.molecule, kCount, whole_params);
    ASSERT_EQ(whole.size(), kCount) << c.name;
    EmbedParams params = interrupted_at_start(whole_params, c.interrupt_at);
    auto result = embed(*c.molecule, kCount, params);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
    EXPECT_FALSE(interrupt_requested()) << c.name;
    ASSERT_FALSE(result->warnings.empty()) << c.name;
    EXPECT_EQ(result->warnings.back().kind, EmbedWarningKind::Interrupted) << c.name;
    EXPECT_GE(result->conformers.size(), c.least) << c.name;
    EXPECT_LE(result->conformers.size(), c.most) << c.name;
    ASSERT_EQ(result->conformer_ids.size(), result->conformers.size()) << c.name;
    // This cursor only moves forward. If slots 0, 2 and 3 were kept, it stops at 0, skips 1, and
    // then matches 2 and 3; a repeated, partial or misplaced conformer runs it to the end and
    // fails the check.
    std::size_t slot = 0;
    for (std::size_t k = 0; k < result->conformers.size(); ++k) {
      EXPECT_EQ(result->conformer_ids[k], static_cast<std::int32_t>(k)) << c.name;
      EXPECT_EQ(result->conformers[k].id, k) << c.name;
      const CoordinateRows& rows = result->conformers[k].coordinates;
      while (slot < whole.size() && whole[slot] != rows) ++slot;
      EXPECT_LT(slot, whole.size()) << c.name << ": conformer " << k << " is no slot's, or out of slot order";
      ++slot;
    }
    // One lane: exactly the first slots.
    for (std::size_t k = 0; c.threads == 1 && k < result->conformers.size(); ++k) {
      EXPECT_EQ(result->conformers[k].coordinates, whole[k]) << c.name;
    }
  }
  // Inside an enclosing interruptible computation the interrupt is still
  // pending after the run, so pruning's symmetry search stops before its
  // first map: the call keeps nothing rather than failing.
  {
    const InterruptScope outer;
    // The same parameters and start as the "pruned" case, which kept four conformers without the
    // outer scope.
    EmbedParams params = interrupted_at_start(pruned, 5);
    auto result = embed(molecule, kCount, params);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(result->conformers.empty());
    ASSERT_FALSE(result->warnings.empty());
    EXPECT_EQ(result->warnings.back().kind, EmbedWarningKind::Interrupted);
  }
  // Checked after outer has been destroyed: the pending interrupt must not outlive the enclosing
  // scope.
  EXPECT_FALSE(interrupt_requested());
}

TEST(EmbeddingOperations, StoreConformersAndLeaveTheSourceAlone) {
  const ops::Molecule molecule = driver_molecule("OC(=O)[C@@H](N)Cc1ccccc1");
  EmbedParams params = etkdg_v3_params();
  params.random_seed = 9;
  auto several = ops::with_3d_conformers_result_op(molecule, 3, params);
  ASSERT_TRUE(several.has_value()) << several.error().message();
  EXPECT_EQ(several->requested_num_confs, 3U);
  EXPECT_EQ(several->generated_count, several->conf_ids.size());
  EXPECT_EQ(several->molecule.coordinates().conformers_3d.size(), several->conf_ids.size());
  EXPECT_EQ(several->molecule.coordinates().source_coordinate_dim, model::CoordinateDimension::ThreeD);
  EXPECT_TRUE(molecule.coordinates().conformers_3d.empty());
  // The operation leaves the caller's params alone and returns the resolved ones in its result,
  // unlike embed_conformers, which writes them back.
  EXPECT_EQ(params.max_iterations, 0U);
  EXPECT_NE(several->params.max_iterations, 0U);

  EmbedParams keep = params;
  keep.clear_conformers = false;
  // A copy, so the in-place call below can't disturb several, whose conformer count the checks
  // still use.
  ops::Molecule target = several->molecule;
  auto one = ops::embed_3d_conformer_result_in_place_op(target, keep);
  ASSERT_TRUE(one.has_value()) << one.error().message();
  EXPECT_TRUE(one->ok);
  // The stored ids run densely from 0, so the next free one equals their count: with three stored,
  // the new conformer gets 3.
  EXPECT_EQ(one->conf_id, static_cast<std::int32_t>(several->conf_ids.size()));
  EXPECT_EQ(target.coordinates().conformers_3d.size(), several->conf_ids.size() + 1);

  EmbedParams broken;
  broken.et_version = 7;
  ops::Molecule untouched = several->molecule;
  auto failed = ops::embed_3d_conformer_in_place_op(untouched, broken);
  ASSERT_FALSE(failed.has_value());
  // The operations layer reports its own error type, with the embedding error held under the name
  // Conformer.
  EXPECT_EQ(failed.error().variant_name(), "Conformer");
  // A failed in-place call must leave the target's coordinates as they were, including the
  // conformers already stored.
  EXPECT_EQ(untouched.coordinates(), several->molecule.coordinates());
}

}  // namespace
}  // namespace tarvex::conformers

namespace tarvex::conformers {
namespace {

// Rings and cages that are hard to embed, and a peptide of about 2,000
// atoms: each embeds or gives up at its deadline, never an error (a run
// that ignored the deadline would hang here until the test runner's limit).
TEST(EmbeddingDriver, HardShapesEmbedOrStopAtTheirDeadline) {
  // A chain of 285 repeats between an amine and an acid end: 1145 heavy atoms and 860 hydrogens,
  // 2005 atoms in all.
  const std::string peptide = "N" + [] {
    std::string chain;
    for (int residue = 0; residue < 285; ++residue) chain += "CC(=O)N";
    return chain;
  }() + "CC(=O)O";
  for (const std::string& smiles : {std::string("C12C3C4C1C5C2C3C45"), std::string("C1C2CC3CC1CC(C2)C3"),
                                   std::string("C1CCCCCCCCCCCCCCCCCCCC1"), peptide}) {
    const ops::Molecule molecule = driver_molecule(smiles);
    EmbedParams params = etkdg_v3_params();
    params.random_seed = 42;
    // Set per call, so each of the four shapes gets its own deadline.
    params.timeout = 5;
    auto result = embed(molecule, 1, params);
    ASSERT_TRUE(result.has_value()) << smiles.substr(0, 40) << ": " << result.error().message();
    // Three outcomes are accepted: one conformer, the placeholder id -1 for a slot that gave up,
    // or no ids at all. Which of them occurs may depend on the machine's speed, so the test does
    // not choose.
    EXPECT_TRUE(result->conformers.size() == 1 || result->conformer_ids == std::vector<std::int32_t>{-1} ||
                result->conformer_ids.empty())
        << smiles.substr(0, 40);
  }
}

}  // namespace
}  // namespace tarvex::conformers
