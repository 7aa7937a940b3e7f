// Shared generators: construction, setters, poisoned locks, settings
// documents and info texts, and bulk fingerprinting on worker threads.
#include <gtest/gtest.h>

#include "base/interrupt.hpp"
#include "fingerprint_support.hpp"
#include "fingerprints/bulk.hpp"
#include "fingerprints/settings_json.hpp"
#include "test_paths.hpp"

#include <fstream>
#include <string>

namespace tarvex::fingerprints {
namespace {

using testing::mol;

// Checks fingerprint generators from construction to bulk use, mostly by computing one result
// along two routes and comparing them. A generator is built from parameters or from a settings
// document, changed through setters that accept unusable values, and then used on one molecule or
// on a list spread over threads. Its settings sit behind a lock that a thrown exception poisons,
// after which calls on it return errors. Exact error texts are compared throughout, and they also
// show which of several checks runs first.
TEST(SharedGeneratorTest, DefaultsSettersAndPoisoning) {
  auto morgan = new_morgan_generator();
  ASSERT_TRUE(morgan);
  auto settings = morgan_generator_settings(*morgan);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->arguments.radius, 3u);
  EXPECT_EQ(settings->arguments.common.count_bounds, (std::vector<std::uint32_t>{1, 2, 4, 8}));
  EXPECT_TRUE(settings->arguments.bond_invariants->use_bond_types);
  MorganParams chiral;
  chiral.include_chirality = true;
  auto with_chirality = new_morgan_generator(chiral);
  ASSERT_TRUE(with_chirality);
  // The bond invariants took their chirality flag from the parameters at construction. Switching
  // the generator's own flag off afterwards leaves theirs on, so the two can differ.
  ASSERT_TRUE(morgan_generator_set_include_chirality(*with_chirality, false));
  EXPECT_TRUE(morgan_generator_settings(*with_chirality)->arguments.bond_invariants->use_chirality);

  // Setters never validate; the routine does on the next use.
  ASSERT_TRUE(morgan_generator_set_count_bounds(*morgan, {}));
  // Empty bounds matter once count simulation is on, and it is off by default for Morgan. Both
  // setters succeed, and the unusable pair is reported by the fingerprint call below.
  ASSERT_TRUE(morgan_generator_set_count_simulation(*morgan, true));
  auto refused = fingerprint_morgan_with_generator(mol("CCO"), *morgan);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Morgan generation failed: Morgan fingerprint error: invalid fingerprint arguments: Count "
            "bounds are empty");

  MorganParams bad;
  bad.bits_per_feature = 0;
  // Unlike the setters, construction checks its parameters at once, and its error text lacks the
  // "Morgan generation failed" prefix that the fingerprint call adds.
  EXPECT_EQ(new_morgan_generator(bad).error().message(),
            "Morgan fingerprint error: pre-condition violation: numBitsPerFeature must be >0");

  // A failure that unwinds while the lock is held poisons the record.
  auto victim = *new_morgan_generator();
  // The lambda states its int return type because a body that only throws would deduce void. The
  // exception must still reach the caller; later uses of the record return an error value instead
  // of throwing.
  EXPECT_THROW(with_generator_lock(*victim, [](MorganSettings&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(morgan_generator_set_radius(victim, 2).error().message(), "Morgan generator state lock was poisoned");
  EXPECT_EQ(fingerprint_morgan_with_generator(mol("CCO"), victim).error().message(),
            "Morgan generation failed: Morgan generator state lock was poisoned");
  // The generator is still poisoned here, yet the molecule's error comes out: the molecule is
  // checked for preparation before the generator's lock matters.
  EXPECT_EQ(fingerprint_morgan_with_generator(ops::Molecule(), victim).error().message(),
            "Morgan preparation failed: Fingerprint preparation requires a valid prepared valence assignment");

  auto torsion = new_torsion_generator();
  ASSERT_TRUE(torsion);
  auto tt = tt_generator_settings(*torsion);
  // Torsion generators start with count simulation on, the opposite of Morgan, which is why later
  // tests switch it on by hand for Morgan alone.
  EXPECT_TRUE(tt->settings.count_simulation);
  EXPECT_TRUE(tt->atom_invariants->topological_torsion_correction);
}

TEST(SharedGeneratorTest, ConstructionRefusalTexts) {
  // Morgan's refusal is its fingerprint error; a torsion generator states the
  // unusable setting alone.
  MorganParams no_bounds;
  // Empty bounds are refused only together with count simulation, so it has to be switched on
  // here. The torsion case below needs no such line because its default is already on.
  no_bounds.count_simulation = true;
  no_bounds.count_bounds.clear();
  EXPECT_EQ(new_morgan_generator(no_bounds).error().message(),
            "Morgan fingerprint error: pre-condition violation: bad count bounds provided");
  struct Case {
    TopologicalTorsionParams params;
    std::string message;
  };
  TopologicalTorsionParams torsion_no_bounds;
  torsion_no_bounds.count_bounds.clear();
  TopologicalTorsionParams torsion_no_bits;
  torsion_no_bits.bits_per_feature = 0;
  for (const Case& c : {Case{torsion_no_bounds, "bad count bounds provided"},
                        Case{torsion_no_bits, "numBitsPerFeature must be >0"}}) {
    const auto refused = new_torsion_generator(c.params);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
    // The variant name is checked besides the text because both refusals must be the same kind of
    // error, whichever setting caused it.
    EXPECT_EQ(refused.error().variant_name(), "UnusableSettings");
  }
}

// The generator route and the plain parameter route must give equal results, both for the folded
// fingerprint and for the sparse counts.
TEST(SharedGeneratorTest, GeneratorsMatchTheParameterEntryPoints) {
  const ops::Molecule m = mol("CC(=O)Nc1ccc(O)cc1");
  MorganParams params;
  // A radius of 2 differs from the default of 3, so a route that ignored the parameter would show
  // up as a mismatch.
  params.radius = 2;
  auto generator = *new_morgan_generator(params);
  MorganFingerprintParams entry;
  entry.radius = 2;
  EXPECT_EQ(*fingerprint_morgan_with_generator(m, generator), *compute_morgan_fingerprint(m, entry));
  EXPECT_EQ(*fingerprint_morgan_sparse_count_with_generator(m, generator), *compute_morgan_sparse_counts(m, entry));
  auto torsion = *new_torsion_generator();
  EXPECT_EQ(*fingerprint_topological_torsion_with_generator(m, torsion), *compute_topological_torsion_fingerprint(m));
  EXPECT_EQ(*fingerprint_topological_torsion_sparse_count_with_generator(m, torsion), *compute_tt_sparse_counts(m));
}

TEST(SettingsJsonTest, RoundTripsAndRebuiltGeneratorsAgree) {
  const ops::Molecule m = mol("CC(C)Cc1ccc(cc1)C(C)C(O)=O");
  std::vector<MorganGenerator> morgans;
  morgans.push_back(*new_morgan_generator());
  // These values differ from the defaults, so a field that the reader dropped would fall back and
  // change the text. The empty bounds are accepted because count simulation stays off.
  MorganParams odd;
  odd.radius = 1;
  odd.fp_size = 1024;
  odd.count_bounds = {};
  odd.bits_per_feature = 2;
  odd.include_chirality = true;
  morgans.push_back(*new_morgan_generator(odd));
  // The next two generators replace the default atom invariants by feature and atom-pair ones,
  // each of which has to be written and read back as its own kind.
  MorganAtomInvariants features;
  features.kind = MorganAtomInvariantKind::Features;
  morgans.push_back(*new_morgan_generator(std::nullopt, features));
  MorganAtomInvariants atom_pairs;
  atom_pairs.kind = MorganAtomInvariantKind::AtomPair;
  atom_pairs.topological_torsion_correction = true;
  morgans.push_back(*new_morgan_generator(std::nullopt, atom_pairs));
  for (const MorganGenerator& original : morgans) {
    const std::string text = *morgan_generator_to_json(original);
    auto rebuilt = morgan_generator_from_json(text);
    ASSERT_TRUE(rebuilt) << text << ": " << rebuilt.error().message();
    // Writing, reading and writing again must reproduce the text exactly. Since equal text cannot
    // reveal a setting that the text omits, the info line and the counts of a real molecule are
    // compared as well.
    EXPECT_EQ(*morgan_generator_to_json(*rebuilt), text);
    EXPECT_EQ(*morgan_generator_info(*rebuilt), *morgan_generator_info(original));
    EXPECT_EQ(*fingerprint_morgan_sparse_count_with_generator(m, *rebuilt),
              *fingerprint_morgan_sparse_count_with_generator(m, original))
        << text;
  }
  // Numbers and booleans are written as JSON strings, and the members have a fixed order, so the
  // whole text can be compared.
  EXPECT_EQ(*morgan_generator_to_json(morgans[0]),
            R"({"name":"FingerprintGenerator","fingerprintArguments":{"type":"MorganArguments",)"
            R"("onlyNonzeroInvariants":"false","radius":"3","countSimulation":"false","fpSize":"2048",)"
            R"("numBitsPerFeature":"1","includeChirality":"false","countBounds":["1","2","4","8"]},)"
            R"("atomEnvironmentGenerator":{"type":"MorganEnvGenerator"},"atomInvariantsGenerator":)"
            R"({"type":"MorganAtomInvGenerator","includeRingMembership":"true"},"bondInvariantsGenerator":)"
            R"({"type":"MorganBondInvGenerator","useBondTypes":"true","useChirality":"false"}})");
  EXPECT_EQ(*morgan_generator_info(morgans[0]),
            "Common arguments : countSimulation=0 fpSize=2048 bitsPerFeature=1 includeChirality=0 --- "
            "MorganArguments onlyNonzeroInvariants=0 radius=3 --- MorganEnvironmentGenerator --- "
            "MorganInvariantGenerator includeRingMembership=1 --- MorganInvariantGenerator "
            "useBondTypes=1 useChirality=0");

  auto torsion = *new_torsion_generator();
  const std::string tt_text = *tt_generator_to_json(torsion);
  auto tt_rebuilt = tt_generator_from_json(tt_text);
  ASSERT_TRUE(tt_rebuilt) << tt_rebuilt.error().message();
  EXPECT_EQ(*tt_generator_to_json(*tt_rebuilt), tt_text);
  EXPECT_EQ(*fingerprint_topological_torsion_with_generator(m, *tt_rebuilt),
            *fingerprint_topological_torsion_with_generator(m, torsion));
  // A torsion generator has no bond invariants, and the info text says so in words instead of
  // leaving the part out.
  EXPECT_EQ(*torsion_generator_info(torsion),
            "Common arguments : countSimulation=1 fpSize=2048 bitsPerFeature=1 includeChirality=0 --- "
            "TopologicalTorsionArguments torsionAtomCount=4 onlyShortestPaths=0 --- "
            "TopologicalTorsionEnvGenerator --- AtomPairInvariantGenerator topologicalTorsionCorrection=1 "
            "--- No bond invariants generator");
}

TEST(SettingsJsonTest, ReadingRulesAndErrors) {
  const MorganParams defaults;
  struct Case {
    std::string_view json;
    std::uint32_t fp_size;
  };
  // A size may be a number or a string, with spaces around the digits allowed. A string that is no
  // number at all, such as "abc", is no error: the size keeps the value passed in, 2048.
  const Case sizes[] = {{R"({"fpSize":1024})", 1024}, {R"({"fpSize":"1024"})", 1024},
                        {R"({"fpSize":" 1024 "})", 1024}, {R"({"fpSize":"abc"})", 2048}};
  for (const Case& c : sizes) {
    auto read = morgan_params_with_json(defaults, c.json);
    ASSERT_TRUE(read) << c.json;
    EXPECT_EQ(read->fp_size, c.fp_size) << c.json;
    // Bounds absent from a document become empty; they do not keep the defaults passed in. Only
    // blank text, tested further down, leaves them as they were.
    EXPECT_TRUE(read->count_bounds.empty()) << c.json;
  }
  // A number that does not read as an unsigned 32-bit integer is refused,
  // not left at its old value or wrapped.
  for (std::string_view refused : {R"({"fpSize":1024.0})", R"({"fpSize":1e3})"}) {
    EXPECT_EQ(morgan_params_with_json(defaults, refused).error().message(), "fpSize must be a 32-bit integer")
        << refused;
  }
  // "-1" does read as a number but does not fit an unsigned value, so it is refused, whereas "abc"
  // above leaves the old value in place.
  EXPECT_EQ(morgan_params_with_json(defaults, R"({"radius":"-1"})").error().message(),
            "radius must be a 32-bit integer");
  // A flag is on for the number 1 in any of these spellings, sign and leading zero included, and
  // for lower-case true. Quoted and bare forms are both accepted.
  for (std::string_view yes : {"1", "\"+1\"", "\"01\"", "true", "\"+true\""}) {
    const std::string text = std::string(R"({"includeChirality":)") + std::string(yes) + "}";
    EXPECT_TRUE(morgan_params_with_json(defaults, text)->include_chirality) << text;
  }
  // Other numbers do not count as true, and the word is case-sensitive: 2, -1 and "TRUE" all leave
  // the flag off without an error.
  for (std::string_view no : {"2", "-1", "\"TRUE\""}) {
    const std::string text = std::string(R"({"includeChirality":)") + std::string(no) + "}";
    EXPECT_FALSE(morgan_params_with_json(defaults, text)->include_chirality) << text;
  }
  EXPECT_EQ(morgan_params_with_json(defaults, "  \n")->count_bounds, defaults.count_bounds);
  // Inside the list a non-numeric entry is an error, stricter than the single fpSize field, where
  // the same kind of string is passed over.
  EXPECT_EQ(morgan_params_with_json(defaults, R"({"countBounds":["1","x"]})").error().message(),
            "countBounds entry must be a 32-bit integer");
  EXPECT_FALSE(morgan_params_with_json(defaults, "{"));
  // The 200 brackets balance, so the text is well-formed JSON, and it must still come back as an
  // error.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_FALSE(morgan_params_with_json(defaults, deep));

  struct Refusal {
    std::string_view json;
    std::string_view message;
  };
  // Each of the first four documents gets one step further than the one before, which fixes the
  // order of the checks: arguments node, its type, the right kind of generator, then the
  // components. A component type that belongs to another generator is "unsupported", while an
  // unheard-of one such as Q is "Unknown".
  const Refusal morgan_refusals[] = {
      {R"({})", "missing fingerprintArguments node in JSON"},
      {R"({"fingerprintArguments":{}})", "FingerprintArguments type not specified in JSON"},
      {R"({"fingerprintArguments":{"type":"X"}})", "JSON does not describe a Morgan fingerprint generator"},
      {R"({"fingerprintArguments":{"type":"MorganArguments"},"atomEnvironmentGenerator":{"type":"AtomPairEnvGenerator"}})",
       "unsupported source generator component atomEnvironmentGenerator: AtomPairEnvGenerator"},
      {R"({"fingerprintArguments":{"type":"MorganArguments"},"atomEnvironmentGenerator":{"type":"Q"}})",
       "Unknown AtomEnvGenerator type: Q"},
  };
  for (const Refusal& r : morgan_refusals) {
    auto read = morgan_generator_from_json(r.json);
    ASSERT_FALSE(read) << r.json;
    EXPECT_EQ(read.error().message(), r.message);
  }
  EXPECT_EQ(tt_generator_from_json(R"({"fingerprintArguments":{"type":"TopologicalTorsionArguments"}})")
                .error()
                .message(),
            "missing AtomEnvironmentGenerator node in JSON");
  // The environment generator is valid here, so reading reaches the bond invariants, which a
  // torsion generator does not take.
  EXPECT_EQ(tt_generator_from_json(
                R"({"fingerprintArguments":{"type":"TopologicalTorsionArguments"},"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"},"bondInvariantsGenerator":{"type":"MorganBondInvGenerator"}})")
                .error()
                .message(),
            "unsupported source generator component bondInvariantsGenerator: MorganBondInvGenerator");
  // A feature pattern that does not parse is skipped.
  auto features = morgan_generator_from_json(
      R"({"fingerprintArguments":{"type":"MorganArguments"},"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"},)"
      R"("atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator","patternSMARTS":["[#6","[#7]"]}})");
  ASSERT_TRUE(features) << features.error().message();
  // "[#6" lacks its closing bracket and is dropped, so one of the two patterns remains and the
  // document as a whole is accepted.
  EXPECT_EQ(morgan_generator_settings(*features)->arguments.atom_invariants->patterns->size(), 1u);
  EXPECT_EQ(atom_pair_params_info(AtomPairParams{}), "AtomPairArguments use2D=1 minDistance=1 maxDistance=30");
  auto ap = atom_pair_params_with_json(AtomPairParams{}, atom_pair_params_to_json(AtomPairParams{}));
  ASSERT_TRUE(ap);
  EXPECT_EQ(*ap, AtomPairParams{});
}

TEST(BulkTest, ThreadsGiveTheSameResultsInOrder) {
  std::vector<ops::Molecule> store;
  for (std::string_view s : {"CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "CCN(CC)CC", "C1CCCCC1N"}) store.push_back(mol(s));
  std::vector<const ops::Molecule*> molecules;
  // Addresses are taken only once the store is full, since a later push_back could reallocate it
  // and leave the pointers dangling.
  for (const auto& m : store) molecules.push_back(&m);
  // The null goes between molecules so that a shift in positions would show. Five molecules become
  // six positions, and the one at index 2 moves to index 3.
  molecules.insert(molecules.begin() + 2, nullptr);
  auto morgan = *new_morgan_generator();
  auto torsion = *new_torsion_generator();
  auto one = morgan_fingerprints(morgan, molecules, 1);
  auto tt_one = torsion_sparse_counts(torsion, molecules, 1);
  ASSERT_TRUE(one && tt_one);
  // A null molecule is no error: it yields an empty entry, which keeps result i in step with
  // molecule i.
  EXPECT_FALSE((*one)[2].has_value());
  // Eight threads exceed the six positions, so this also covers having more workers than work.
  for (std::int32_t threads : {2, 3, 8}) {
    EXPECT_EQ(*morgan_fingerprints(morgan, molecules, threads), *one) << threads;
    EXPECT_EQ(*torsion_sparse_counts(torsion, molecules, threads), *tt_one) << threads;
  }
  for (std::size_t i = 0; i < molecules.size(); ++i) {
    if (molecules[i] == nullptr) continue;
    EXPECT_EQ(*(*one)[i], *fingerprint_morgan_with_generator(*molecules[i], morgan));
  }
  EXPECT_TRUE(morgan_counts(morgan, {}, 4)->empty());
  // More workers than positions are never started: the results stay the same.
  EXPECT_EQ(*morgan_fingerprints(morgan, molecules, 2147483647), *one);
  // Zero asks for an automatic thread count, which is reported as unavailable; it does not fall
  // back to one thread.
  EXPECT_EQ(morgan_fingerprints(morgan, molecules, 0).error().message(),
            "Morgan generation failed: source-backed automatic hardware count unavailable on linux; "
            "use an explicit positive thread count");
  // The list is empty and the call still fails, so the thread count is checked even when there is
  // nothing to compute.
  EXPECT_EQ(morgan_fingerprints(morgan, {}, -2147483648).error().message(),
            "Morgan generation failed: a requested thread count of -2147483648 cannot be negated: "
            "negating the smallest signed 32-bit value is undefined");
  EXPECT_FALSE(torsion_fingerprints(torsion, molecules, -1));
  // A default-constructed molecule has no valence assignment. Unlike a null, it fails the whole
  // call instead of leaving an empty entry.
  const ops::Molecule unprepared;
  molecules.push_back(&unprepared);
  EXPECT_EQ(morgan_fingerprints(morgan, molecules, 2).error().message(),
            "Morgan preparation failed: Fingerprint preparation requires a valid prepared valence assignment");
}

// A Ctrl-C stops the workers and fails the call with the kind's worker
// error.
TEST(BulkTest, AnInterruptFailsTheCall) {
  std::vector<ops::Molecule> store(300, mol("CC(=O)Nc1ccc(O)cc1"));
  std::vector<const ops::Molecule*> molecules;
  for (const auto& m : store) molecules.push_back(&m);
  auto morgan = *new_morgan_generator();
  auto torsion = *new_torsion_generator();
  for (std::int32_t threads : {1, 3}) {
    const InterruptScope scope;
    // One request must stop both bulk calls below, so the first call may not use it up. The scope
    // opens before the request and closes at the end of each round, and the next round asks
    // afresh.
    request_interrupt();
    EXPECT_EQ(morgan_fingerprints(morgan, molecules, threads).error().message(),
              "Morgan generation failed: fingerprint workers were interrupted");
    EXPECT_EQ(torsion_sparse_counts(torsion, molecules, threads).error().message(),
              "Topological Torsion generation failed: Topological Torsion bulk workers were interrupted");
  }
  // With the scopes closed no request may be left over, otherwise the full run below would fail
  // too.
  EXPECT_FALSE(interrupt_requested());
  EXPECT_EQ(morgan_fingerprints(morgan, molecules, 3)->size(), 300u);
}

TEST(BulkTest, DrugSetOnOneThreeAndEightThreadsEqualsOneMoleculeAtATime) {
  std::vector<ops::Molecule> store;
  const auto path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  std::string line;
  for (std::size_t row = 0; std::getline(in, line); ++row) {
    if (row % 3 != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
    if (molecule) store.push_back(std::move(*molecule));
  }
  std::vector<const ops::Molecule*> molecules;
  for (std::size_t i = 0; i < store.size(); ++i) {
    molecules.push_back(&store[i]);
    // A null follows the drugs at indices 0, 97, 194 and so on, so empty entries fall at many
    // places in the threads' shares.
    if (i % 97 == 0) molecules.push_back(nullptr);
  }
  auto morgan = *new_morgan_generator(MorganParams{.radius = 2});
  auto torsion = *new_torsion_generator();
  // Each method against its one-molecule entry, on every thread count.
  const auto check = [&](auto bulk, auto single) {
    // The element type is whatever the single-molecule call yields, wrapped in an optional to
    // match the bulk result. The expression sits inside decltype and is not evaluated, so
    // molecules[0] is not read here.
    std::vector<std::optional<typename std::decay_t<decltype(*single(*molecules[0]))>>> expected;
    for (const ops::Molecule* m : molecules) {
      if (m == nullptr) {
        expected.emplace_back();
      } else {
        expected.emplace_back(*single(*m));
      }
    }
    for (std::int32_t threads : {1, 3, 8}) {
      auto results = bulk(molecules, threads);
      // An ASSERT inside a lambda returns from the lambda only, so a failure here ends this check
      // and the remaining methods are still compared.
      ASSERT_TRUE(results) << threads;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both complete result lists,
      // which EXPECT_EQ would do.
      EXPECT_TRUE(*results == expected) << threads;
    }
  };
  check([&](auto& ms, std::int32_t t) { return morgan_fingerprints(morgan, ms, t); },
        [&](const ops::Molecule& m) { return fingerprint_morgan_with_generator(m, morgan); });
  check([&](auto& ms, std::int32_t t) { return morgan_sparse_counts(morgan, ms, t); },
        [&](const ops::Molecule& m) { return fingerprint_morgan_sparse_count_with_generator(m, morgan); });
  check([&](auto& ms, std::int32_t t) { return torsion_fingerprints(torsion, ms, t); },
        [&](const ops::Molecule& m) { return fingerprint_topological_torsion_with_generator(m, torsion); });
  check([&](auto& ms, std::int32_t t) { return torsion_counts(torsion, ms, t); },
        [&](const ops::Molecule& m) { return fingerprint_topological_torsion_count_with_generator(m, torsion); });
}

TEST(BulkTest, AMoleculeThatCannotBePreparedFailsBeforeAnyThatCannotBeComputed) {
  std::vector<ops::Molecule> store;
  for (int i = 0; i < 40; ++i) store.push_back(mol("CC(=O)Nc1ccc(O)cc1"));
  std::vector<const ops::Molecule*> molecules;
  for (const auto& m : store) molecules.push_back(&m);
  const ops::Molecule unprepared;
  // The unprepared molecule stands last, at index 40, behind forty that fail on the settings. Its
  // error can come first only if the whole list is checked for preparation before any fingerprint
  // is computed.
  molecules.push_back(&unprepared);
  // Every molecule fails to fingerprint with these settings.
  auto morgan = *new_morgan_generator();
  ASSERT_TRUE(morgan_generator_set_count_simulation(morgan, true));
  // With count simulation on, the four default bounds 1, 2, 4 and 8 need a size above four. A size
  // of 2 is therefore refused at use, though the setter takes it.
  ASSERT_TRUE(morgan_generator_set_fp_size(morgan, 2));
  auto torsion = *new_torsion_generator();
  ASSERT_TRUE(tt_generator_set_fp_size(torsion, 2));
  // A call that succeeds unexpectedly gives "none", so the comparison fails with readable text
  // instead of reading an error that is not there.
  const auto failure = [](const auto& result) { return result ? std::string("none") : result.error().message(); };
  const std::string unprepared_text = "preparation failed: Fingerprint preparation requires a valid prepared valence "
                                      "assignment";
  // Zero threads is an error of its own, yet the preparation text is expected for it too:
  // preparation is checked before the thread count.
  for (std::int32_t threads : {1, 3, 8, 0}) {
    EXPECT_EQ(failure(morgan_fingerprints(morgan, molecules, threads)), "Morgan " + unprepared_text) << threads;
    EXPECT_EQ(failure(torsion_fingerprints(torsion, molecules, threads)), "Topological Torsion " + unprepared_text)
        << threads;
  }
  // Without the unprepared molecule the settings error is free to appear. Zero is left out of the
  // thread counts below because its own error would be reported.
  molecules.pop_back();
  for (std::int32_t threads : {1, 3, 8}) {
    EXPECT_EQ(failure(morgan_fingerprints(morgan, molecules, threads)),
              "Morgan generation failed: Morgan fingerprint error: invalid fingerprint arguments: Count bounds "
              "size is >= fingerprint size")
        << threads;
  }
}

}  // namespace
}  // namespace tarvex::fingerprints
