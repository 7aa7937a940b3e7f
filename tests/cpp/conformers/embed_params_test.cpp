/*
 * Exercises the JSON form of EmbedParams in both directions. to_json turns parameters into one
 * fixed text, and with_json lays a JSON text over a receiver and returns either a new EmbedParams
 * or a typed error. Presets come from a table of factories, so the round-trip test can put each
 * one through the same steps, while tables of text and expected outcome cover the validation
 * rules. json_error folds both outcomes of with_json into one string for those tables. The tests
 * share no mutable state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "conformers/conformers.hpp"

namespace tarvex::conformers {
namespace {

// Holds a factory rather than a finished value: each loop pass calls make() for a fresh
// EmbedParams that it may change freely, and name only labels failures.
struct NamedPreset {
  const char* name;
  EmbedParams (*make)();
};
const NamedPreset kPresets[] = {
    {"dg", dg_params},           {"kdg", kdg_params},           {"etdg", etdg_params},
    {"etdg_v2", etdg_v2_params}, {"etkdg", etkdg_params},       {"etkdg_v2", etkdg_v2_params},
    {"etkdg_v3", etkdg_v3_params}, {"sr_etkdg_v3", sr_etkdg_v3_params},
};

// Folds a result into a plain string so that a table row can be checked with one equality. The
// error is read only after has_value() is false, since a successful result holds none.
std::string json_error(const EmbedParams& params, const std::string& text) {
  const auto result = with_json(params, text);
  if (result.has_value()) return "accepted";
  return result.error().message();
}

TEST(EmbedParams, DefaultsAndPresetsWriteTheirJson) {
  // Compared as a whole, so a changed default, key order or quoting shows up here. Keys are sorted
  // without regard to case (ETversion follows enforceChirality), and numbers and booleans are
  // written as quoted strings.
  const std::string defaults = to_json(EmbedParams{});
  EXPECT_EQ(defaults,
            R"({"basinThresh":"5","boundsMatForceScaling":"1","boxSizeMult":"2","clearConfs":"true",)"
            R"("embedFragmentsSeparately":"true","enableSequentialRandomSeeds":"false",)"
            R"("enforceChirality":"true","ETversion":"2","forceTransAmides":"true",)"
            R"("ignoreSmoothingFailures":"false","maxIterations":"0","numThreads":"1",)"
            R"("numZeroFail":"1","onlyHeavyAtomsForRMS":"true","optimizerForceTol":"0.001",)"
            R"("pruneRmsThresh":"-1","randNegEig":"true","randomSeed":"-1",)"
            R"("symmetrizeConjugatedTerminalGroupsForPruning":"true","timeout":"0",)"
            R"("trackFailures":"false","useBasicKnowledge":"false",)"
            R"("useExpTorsionAnglePrefs":"false","useLegacyImplementation":"true",)"
            R"("useMacrocycle14config":"false","useMacrocycleTorsions":"false",)"
            R"("useRandomCoords":"false","useSmallRingTorsions":"false",)"
            R"("useSymmetryForPruning":"true","verbose":"false"})");
  EXPECT_EQ(to_json(dg_params()), defaults);
  const auto v3 = etkdg_v3_params();
  EXPECT_TRUE(v3.use_exp_torsion_angle_prefs && v3.use_basic_knowledge &&
              v3.use_macrocycle_torsions && v3.use_macrocycle14config);
  EXPECT_FALSE(v3.use_small_ring_torsions);
  // The default is version 2, as the text above shows, so this preset has to lower it explicitly.
  EXPECT_EQ(kdg_params().et_version, 1u);
  EXPECT_TRUE(sr_etkdg_v3_params().use_small_ring_torsions);
}

// Every preset, with every JSON-keyed field moved off its value, reads back
// from its own text to the same text; the non-JSON fields stay the receiver's.
TEST(EmbedParams, JsonRoundTripForEveryPreset) {
  for (const auto& preset : kPresets) {
    EmbedParams p = preset.make();
    const std::string plain = to_json(p);
    // Reading into a default receiver means that a preset value missing from the text would fall
    // back to the default and show in the comparison below.
    auto back = with_json(EmbedParams{}, plain);
    ASSERT_TRUE(back.has_value()) << preset.name;
    EXPECT_EQ(to_json(*back), plain) << preset.name;

    // Above 2147483647, so it survives only if the field is written and read as unsigned.
    p.max_iterations = 4000000000u;
    // JSON checks only that the value fits a signed 32-bit integer; whether a thread count is
    // usable is decided when embedding starts.
    p.num_threads = -7;
    p.random_seed = 2147483647;
    p.box_size_mult = 0.1 + 0.2;  // no short decimal
    p.basin_thresh = 1e8;         // written without exponent
    p.optimizer_force_tol = 1e-7;
    p.prune_rms_thresh = 0.5;
    p.timeout = 30;
    p.use_legacy_implementation = false;
    // Flipped rather than set, so the value differs from the preset's whichever way that was.
    p.clear_conformers = !p.clear_conformers;
    p.verbose = true;
    p.coord_map = CoordinateMap{{7, {1, -0.5, 2.25}}, {-2, {0, 0, 0}}};
    const std::string text = to_json(p);
    EXPECT_NE(text.find("\"basinThresh\":\"100000000\""), std::string::npos);
    EXPECT_NE(text.find("\"optimizerForceTol\":\"0.0000001\""), std::string::npos);
    // coordMap follows the alphabetical keys and has numeric ids as quoted keys, "-2" before "7"
    // although the initializer lists 7 first. Coordinates are written with six decimals, so 2.25
    // becomes "2.250000"; a value needing more decimals would not come back exactly.
    EXPECT_TRUE(text.ends_with(
        R"("coordMap":{"-2":["0.000000","0.000000","0.000000"],"7":["1.000000","-0.500000","2.250000"]}})"));
    EmbedParams receiver;
    // cpci and failures have no key in the text. Filling them on the receiver shows that with_json
    // starts from a copy of it and not from defaults.
    receiver.cpci.emplace();
    (*receiver.cpci)[{0, 1}] = 2.5;
    receiver.failures = {1, 2};
    auto read = with_json(receiver, text);
    ASSERT_TRUE(read.has_value()) << preset.name;
    EXPECT_EQ(to_json(*read), text) << preset.name;
    // Exact equality on purpose: the sum is 0.30000000000000004, which comes back only if enough
    // digits were written.
    EXPECT_EQ(read->box_size_mult, 0.1 + 0.2);
    EXPECT_EQ(read->failures, receiver.failures);
    EXPECT_EQ(read->cpci, receiver.cpci);
  }
  // Values that are not numbers keep their kind through the text.
  EmbedParams odd;
  odd.box_size_mult = std::numeric_limits<double>::quiet_NaN();
  odd.basin_thresh = -std::numeric_limits<double>::infinity();
  const std::string odd_text = to_json(odd);
  EXPECT_NE(odd_text.find(R"("boxSizeMult":"NaN")"), std::string::npos);
  EXPECT_NE(odd_text.find(R"("basinThresh":"-inf")"), std::string::npos);
  auto odd_read = with_json(EmbedParams{}, odd_text);
  ASSERT_TRUE(odd_read.has_value());
  // NaN compares unequal even to itself, so an equality check could never pass here.
  EXPECT_TRUE(std::isnan(odd_read->box_size_mult));
  EXPECT_EQ(odd_read->basin_thresh, -std::numeric_limits<double>::infinity());
  EmbedParams with_map;
  // An engaged but empty map is written as {}, while an unset one leaves the key out, so the two
  // states stay apart in the text.
  with_map.coord_map.emplace();
  EXPECT_TRUE(to_json(with_map).ends_with(R"("verbose":"false","coordMap":{}})"));
  // A fresh 2 by 2 matrix shows the layout: the upper bound of pair (0, 1) is at row 0, column 1
  // (1000) and its lower bound at row 1, column 0 (0).
  auto matrix = new_bounds_matrix(2);
  init_bounds_matrix(*matrix);
  with_map.bounds_matrix = std::make_shared<const DistanceBoundsMatrix>(*matrix);
  EXPECT_TRUE(to_json(with_map).ends_with(
      R"("coordMap":{},"boundsMatrix":[["0","1000"],["0","0"]]})"));
}

TEST(EmbedParams, JsonValuesAreValidatedByFieldType) {
  const EmbedParams base;
  const std::string prefix = "invalid embed parameters JSON: ";
  struct Case {
    const char* json;
    const char* reason;  // empty when accepted
  };
  // Integers must be written as integers, so 7.0 is refused, and 4294967296 is one past the
  // unsigned 32-bit maximum. Strings are parsed strictly: a leading plus passes, trailing
  // characters or blanks don't. With both verbose and basinThresh wrong, basinThresh is reported
  // although verbose comes first in the text, so fields are checked in their own order. Key names
  // are case-sensitive, and unknown keys are skipped whatever their value.
  const Case cases[] = {
      {R"({"maxIterations": -5})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations": 7.0})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations": 4294967296})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations": "-1"})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations": null})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations": "+7"})", ""},
      {R"({"numThreads": 3000000000})", "numThreads must be a 32-bit integer"},
      {R"({"numThreads": "12x"})", "numThreads must be a 32-bit integer"},
      {R"({"randomSeed": "-1"})", ""},
      {R"({"randomSeed": -2147483648})", ""},
      {R"({"verbose": 2})", "verbose must be a boolean"},
      {R"({"verbose": "yes"})", "verbose must be a boolean"},
      {R"({"verbose": "1"})", ""},
      {R"({"verbose": 1})", ""},
      {R"({"boxSizeMult": "2.5"})", ""},
      {R"({"boxSizeMult": "2.5 "})", "boxSizeMult must be a floating-point number"},
      {R"({"boxSizeMult": true})", "boxSizeMult must be a floating-point number"},
      {R"({"verbose": 7, "basinThresh": "x"})", "basinThresh must be a floating-point number"},
      {R"({"useLegacyImplementation": 2})", ""},
      {R"({"useLegacyImplementation": null, "verbose": []})", "verbose must be a boolean"},
      {R"({"coordMap": []})", "coordMap must be an object"},
      {R"({"coordMap": {"3": [1, 2]}})",
       "coordMap value must be an array with at least three coordinates"},
      {R"({"coordMap": {"3": 1}})", "coordMap value must be an array"},
      {R"({"coordMap": {"a": [1, 2, 3]}})", "coordMap key must be a 32-bit integer"},
      {R"({"coordMap": {"4294967296": [1, 2, 3]}})", "coordMap key must be a 32-bit integer"},
      {R"({"coordMap": {"3": [1, "y", 3]}})", "coordMap y must be a floating-point number"},
      {R"({"MaxIterations": -5, "other": {}})", ""},
  };
  for (const auto& c : cases) {
    // Tests the first character: an empty reason ends at once and selects "accepted".
    const std::string expected = *c.reason ? prefix + c.reason : "accepted";
    EXPECT_EQ(json_error(base, c.json), expected) << c.json;
  }
  EXPECT_EQ(with_json(base, R"({"maxIterations": "+7"})")->max_iterations, 7u);
  EXPECT_EQ(with_json(base, R"({"randomSeed": "-1", "numThreads": 4})")->num_threads, 4);
  // A failure is a typed embedding error of the numeric form.
  const auto failed = with_json(base, R"({"verbose": 2})");
  EXPECT_EQ(failed.error().variant_name(), "Numeric");
}

TEST(EmbedParams, JsonShapesAndTheLenientImplementationSwitch) {
  EmbedParams base;
  // Values away from the defaults, so a call that reset the parameters instead of leaving them
  // alone would be noticed.
  base.max_iterations = 12;
  base.coord_map = CoordinateMap{{1, {1, 1, 1}}};
  // Valid JSON that is not an object, or an object without known keys, changes nothing and is no
  // error.
  for (const char* same : {"[1, 2]", "17", "{}", " {} ", "\"text\""}) {
    const auto read = with_json(base, same);
    ASSERT_TRUE(read.has_value()) << same;
    EXPECT_EQ(to_json(*read), to_json(base)) << same;
  }
  // Syntax errors, by contrast, fail even where the rest could be read, as with the text after a
  // complete object, and the message gives a position.
  for (const char* broken : {"", "{", "{\"verbose\": true} x", "{'a': 1}", "[1,]"}) {
    const std::string message = json_error(base, broken);
    EXPECT_TRUE(message.starts_with("invalid embed parameters JSON: ")) << broken;
    EXPECT_NE(message.find(" at line 1 column "), std::string::npos) << message;
  }
  // Two newlines precede the bad token, so the reported line is 3.
  EXPECT_NE(json_error(base, "{\n\"verbose\":\n  tru }").find(" at line 3 column "),
            std::string::npos);
  // Deep nesting is read without recursion: a value like any other.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(json_error(base, R"({"other": )" + deep + "}"), "accepted");
  // Unclosed nesting of the same depth must end in an ordinary syntax error, not in an exhausted
  // stack.
  EXPECT_TRUE(json_error(base, std::string(200000, '[')).starts_with("invalid embed parameters JSON: "));

  struct Switch {
    const char* json;
    bool expected;
  };
  // This key never fails. Zero, a string that is zero after trimming, and "false" turn the switch
  // off; the other values here, objects included, leave it on. With the key given twice, 0 then 1
  // still reads as off, so the later one does not override.
  const Switch switches[] = {
      {R"({"useLegacyImplementation": " 0 "})", false},
      {R"({"useLegacyImplementation": -0})", false},
      {R"({"useLegacyImplementation": "false"})", false},
      {R"({"useLegacyImplementation": 0, "useLegacyImplementation": 1})", false},
      {R"({"useLegacyImplementation": 1.0})", true},
      {R"({"useLegacyImplementation": "yes"})", true},
      {R"({"useLegacyImplementation": -1})", true},
      {R"({"useLegacyImplementation": {"a": [0]}})", true},
  };
  for (const auto& s : switches) {
    const auto read = with_json(EmbedParams{}, s.json);
    ASSERT_TRUE(read.has_value()) << s.json;
    EXPECT_EQ(read->use_legacy_implementation, s.expected) << s.json;
  }
  // The default is true, so only a receiver set to false shows that a text can turn the switch
  // back on.
  EmbedParams off;
  off.use_legacy_implementation = false;
  EXPECT_TRUE(with_json(off, R"({"useLegacyImplementation": "\t1\n"})")->use_legacy_implementation);
  // Later duplicates win for ordinary keys.
  EXPECT_EQ(with_json(base, R"({"timeout": 1, "timeout": 9})")->timeout, 9u);

  // The coordinate map is replaced whole; keys are visited in byte order, so
  // "3" comes after "+3" and wins; extra coordinates are ignored.
  const auto mapped =
      with_json(base, R"({"coordMap": {"3": ["1.5", 2, 3, 99], "+3": [0, 0, 0], "-1": [4, 5, 6]}})");
  ASSERT_TRUE(mapped.has_value());
  ASSERT_TRUE(mapped->coord_map.has_value());
  // In byte order "+3" stores zeros, "-1" its own point, and "3" then overwrites atom 3 with 1.5,
  // 2, 3. Atom 1 of the base map is gone.
  EXPECT_EQ(*mapped->coord_map, (CoordinateMap{{-1, {4, 5, 6}}, {3, {1.5, 2, 3}}}));
  const auto emptied = with_json(base, R"({"coordMap": {}})");
  ASSERT_TRUE(emptied->coord_map.has_value());
  EXPECT_TRUE(emptied->coord_map->empty());
  EXPECT_EQ(base.coord_map->size(), 1u);  // the receiver is unchanged
}

}  // namespace
}  // namespace tarvex::conformers
