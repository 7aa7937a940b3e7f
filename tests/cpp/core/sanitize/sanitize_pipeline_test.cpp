/*
 * Runs small hand-made molecules through sanitize_working_copy with a chosen set of operation bits
 * and checks either the sanitized result or the typed error. A result carries the new topology,
 * plus optional slots (ring info, strict or lenient valence rows, aromatic ring count) that are
 * filled according to the steps that ran. Many tests feed the resulting topology back in, because
 * sanitizing must settle: a second full run has to reproduce the first. The error tests rely on
 * the message naming the stage that failed, so the order of the stages decides which name appears.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sanitize/sanitize.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondOrder;

const SanitizeOperations kAll = sanitize_operations::all;

// Wraps raw bits without going through checked_sanitize_operations, so a test can hand the
// pipeline a bit that the check refuses, such as 0x1000.
SanitizeOperations ops(std::uint32_t bits) { return SanitizeOperations{bits}; }

// Awkward inputs that sanitize: each must come out in the stated form, and a
// second run must leave the result as it is.
TEST(SanitizePipeline, AwkwardInputsSanitizeAndStayPut) {
  // The charges are the formal charges expected after the run, one per atom in the order of the
  // atoms text. The whole vector is compared, so a missing or extra entry fails too.
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::vector<int> charges;
  };
  // In the first case the nitrogen starts with 1 + 2 + 2 = 5 bonds; one N=O is split into charges,
  // giving N +1 and -1 on the first oxygen only. In perchlorate the chlorine ends at +3 with four
  // oxygens at -1, and 3 - 4 = -1 is the charge the input already had: clean-up moves charge about
  // but keeps the total.
  const Case cases[] = {
      {"pentavalent nitro", "C N O O", "0-1 1=2 1=3", {0, 1, -1, 0}},
      {"charge-separated nitro", "C N+ O O-", "0-1 1=2 1-3", {0, 1, 0, -1}},
      {"azide", "C N N N", "0-1 1=2 2#3", {0, 0, 1, -1}},
      {"perchlorate", "Cl O O O O-", "0=1 0=2 0=3 0-4", {3, -1, -1, -1, -1}},
      {"DMSO", "C S O C", "0-1 1=2 1-3", {0, 0, 0, 0}},
      {"phosphate ester", "P O O O O C C", "0=1 0-2 0-3 0-4 2-5 4-6", {0, 0, 0, 0, 0, 0, 0}},
      {"ammine iron with a dative bond", "N Fe", "0>1", {0, 0}},
      {"amine bonded to iron", "N C C C Fe", "0-1 0-2 0-3 0-4", {0, 0, 0, 0, 0}},
      {"glycine zwitterion", "N+ C C O O-", "0-1 1-2 2=3 2-4", {1, 0, 0, 0, -1}},
      {"methyl radical", "CH3!", "", {0}},
      {"benzene", "c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0", {0, 0, 0, 0, 0, 0}},
      {"pyridinium", "c c c c c n+", "0:1 1:2 2:3 3:4 4:5 5:0", {0, 0, 0, 0, 0, 1}},
      {"pyrrole", "c c c c nH", "0:1 1:2 2:3 3:4 4:0", {0, 0, 0, 0, 0}},
      {"nitrobenzene, pentavalent", "c c c c c c N O O", "0:1 1:2 2:3 3:4 4:5 5:0 0-6 6=7 6=8",
       {0, 0, 0, 0, 0, 0, 1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = core_test::molecule(c.atoms, c.bonds);
    auto first = sanitize_working_copy(input, kAll);
    // This has to be fatal, as the lines below dereference the result. The error text is streamed
    // only when the assertion fails, so error() is not called on a success.
    ASSERT_TRUE(first.has_value()) << first.error().message();
    std::vector<int> charges;
    for (const auto& atom : first->topology.atoms) charges.push_back(atom.body.formal_charge);
    EXPECT_EQ(charges, c.charges);
    // A full run includes the strict valence check, so its rows land in the checked slot and the
    // unchecked one stays empty. A run with no operation fills them the other way round.
    EXPECT_TRUE(first->checked_valences.has_value());
    EXPECT_FALSE(first->unchecked_valences.has_value());
    EXPECT_TRUE(first->aromatic_ring_count.has_value());

    // The input is now the output of the first run. A clean-up rule that fired again, or a
    // hydrogen count that drifted between the explicit and implicit fields, would show up as a
    // difference here.
    auto second = sanitize_working_copy(first->topology, kAll);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->topology, first->topology);
    EXPECT_EQ(second->checked_valences, first->checked_valences);
    EXPECT_EQ(second->aromatic_ring_count, first->aromatic_ring_count);
  }
}

TEST(SanitizePipeline, ResultsCarryWhatTheStepsFound) {
  const auto benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  auto result = sanitize_working_copy(benzene, kAll);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The count is optional; comparing it directly with 1u also fails when the slot is empty, so no
  // separate has_value check is needed.
  EXPECT_EQ(result->aromatic_ring_count, 1u);
  ASSERT_TRUE(result->ring_info.has_value());
  EXPECT_EQ(result->ring_info->find_type, RingFindType::SymmSssr);
  for (const auto& atom : result->topology.atoms) {
    EXPECT_TRUE(atom.body.is_aromatic);
    EXPECT_EQ(atom.body.hybridization, model::Hybridization::Sp2);
  }
  for (const auto& bond : result->topology.bonds) {
    EXPECT_EQ(bond.order, BondOrder::Aromatic);
    EXPECT_TRUE(bond.is_conjugated);
  }
  // Each ring carbon has two ring neighbours and one hydrogen, which is held in the valence rows
  // and not as an atom of the topology.
  EXPECT_EQ(result->checked_valences->implicit_hydrogens, std::vector<std::int32_t>(6, 1));

  // Kekulization hands the pyrrole hydrogen to the implicit count; it stays
  // on the nitrogen and the ring is aromatic again.
  const auto pyrrole = core_test::molecule("c c c c nH", core_test::ring_bonds(5, ':'));
  auto pyrrole_result = sanitize_working_copy(pyrrole, kAll);
  ASSERT_TRUE(pyrrole_result.has_value()) << pyrrole_result.error().message();
  EXPECT_EQ(pyrrole_result->aromatic_ring_count, 1u);
  // Only the sum is fixed: the hydrogen may sit in the explicit field of the atom or in the
  // implicit row (1 + 0 or 0 + 1). Checking one field alone would tie the test to where the steps
  // happen to leave it.
  EXPECT_EQ(pyrrole_result->topology.atoms[4].body.explicit_hydrogens +
                pyrrole_result->checked_valences->implicit_hydrogens[4],
            1);
  EXPECT_TRUE(pyrrole_result->topology.atoms[4].body.is_aromatic);

  // The radical mark is part of the input and must survive the whole run; one unpaired electron
  // goes in and one comes out.
  const auto radical = core_test::molecule("CH3!");
  auto radical_result = sanitize_working_copy(radical, kAll);
  ASSERT_TRUE(radical_result.has_value());
  EXPECT_EQ(radical_result->topology.atoms[0].body.radical_electrons, 1);

  // Dative bond from the over-valent amine to the metal.
  const auto complex = core_test::molecule("N C C C Fe", "0-1 0-2 0-3 0-4");
  auto complex_result = sanitize_working_copy(complex, kAll);
  ASSERT_TRUE(complex_result.has_value());
  // Bond 3 is 0-4, the nitrogen to iron bond, which was given as a single bond. As a dative bond
  // it no longer counts towards the nitrogen, which is left with its three carbon bonds.
  EXPECT_EQ(complex_result->topology.bonds[3].order, BondOrder::Dative);
  // ... which the mol2 path (every operation but the organometallic one)
  // refuses: nitrogen then has valence 4.
  auto without = sanitize_working_copy(complex, ops(0xBFF));
  // 0xBFF is 0xFFF with bit 0x400 taken out. The strict check still runs, meets four single bonds
  // on an uncharged nitrogen and ends the run.
  ASSERT_FALSE(without.has_value());
  EXPECT_EQ(without.error().variant_name(), "Properties");
}

TEST(SanitizePipeline, FailuresNameTheirStage) {
  // The kind is the stage name that variant_name() gives and that also appears in the message. A
  // null message means that only the stage is checked and the rest of the text is left open.
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::uint32_t operations;
    const char* kind;
    const char* message;
  };
  const Case cases[] = {
      {"five-valent carbon", "C C C C C C", "0-1 0-2 0-3 0-4 0-5", 0xFFFFFFF, "Properties",
       "sanitization failed at Properties: property-cache valence assignment failed: Explicit "
       "valence for atom # 0 C, 5, is greater than permitted"},
      {"aromatic cyclopentadiene", "c c c c c", "0:1 1:2 2:3 3:4 4:0", 0xFFFFFFF, "Kekulize",
       nullptr},
      {"aromatic atom outside a ring", "c C", "0:1", 0xFFFFFFF, "Kekulize", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = core_test::molecule(c.atoms, c.bonds);
    const auto result = sanitize_working_copy(input, ops(c.operations));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().type_name(), "SanitizeError");
    EXPECT_EQ(result.error().variant_name(), c.kind);
    // The guard is needed because comparing a string with a null character pointer is undefined
    // behaviour.
    if (c.message != nullptr) {
      EXPECT_EQ(result.error().message(), c.message);
    }
    const std::string prefix = std::string("sanitization failed at ") + c.kind;
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means "starts with" and any other text gives npos.
    EXPECT_EQ(result.error().message().rfind(prefix, 0), 0u) << result.error().message();
    // The stage error must keep the error of the failing step as its source, so that a caller can
    // reach the cause and not just the stage name.
    ASSERT_NE(result.error().source(), nullptr);
  }
}

TEST(SanitizePipeline, ValenceFailuresReportPropertiesWhateverTheFlags) {
  // A three-centre bond has no valence value: even the lenient valences
  // that every run computes fail, so Kekulize alone reports Properties.
  auto rows = core_test::rows("C C", "0-1");
  // The order is changed on the plain rows, before the topology is built from them; the rows are
  // moved away in the next statement and are not used again.
  rows.bonds[0].order = BondOrder::ThreeCenter;
  const auto topology = core_test::topology(std::move(rows));
  // 0x2 asks for the strict check, while 0x0 and 0x8 get only the lenient rows. All three must
  // give the same stage, so a lenient failure is not reported under Kekulize although that was the
  // only step asked for.
  for (const std::uint32_t bits : {0x0u, 0x8u, 0x2u}) {
    const auto result = sanitize_working_copy(topology, ops(bits));
    ASSERT_FALSE(result.has_value()) << bits;
    EXPECT_EQ(result.error().variant_name(), "Properties");
    EXPECT_EQ(result.error().message().rfind("sanitization failed at Properties: "
                                             "property-cache valence assignment failed: ",
                                             0),
              0u)
        << result.error().message();
  }
  // With every operation the organometallic clean-up inspects the carbons
  // first and reports the same failure under its own stage.
  const auto all = sanitize_working_copy(topology, kAll);
  // The stage differs from the loop above because the organometallic clean-up comes before the
  // valence step in a full run. Moving it behind that step would change this message.
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().message(), "sanitization failed at CleanupOrganometallics: Bad bond type");
  // Lenient valences accept a four-bonded neutral nitrogen; the strict
  // check does not.
  const auto ammonium = core_test::molecule("N C C C C", "0-1 0-2 0-3 0-4");
  // The nitrogen has valence 4 at charge 0 in both calls; only the choice between lenient and
  // strict rows changes the outcome.
  EXPECT_TRUE(sanitize_working_copy(ammonium, ops(0x8)).has_value());
  EXPECT_FALSE(sanitize_working_copy(ammonium, ops(0x2)).has_value());
}

TEST(SanitizePipeline, OperationsSelectTheSteps) {
  const auto benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));

  // No operation: computed properties cleared, lenient valences, nothing else.
  auto none = sanitize_working_copy(benzene, sanitize_operations::none);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->ring_info.has_value());
  EXPECT_FALSE(none->aromatic_ring_count.has_value());
  EXPECT_FALSE(none->checked_valences.has_value());
  ASSERT_TRUE(none->unchecked_valences.has_value());
  // The molecule has no computed properties to clear, so the topology must come back identical,
  // with its aromatic bonds still aromatic.
  EXPECT_EQ(none->topology, benzene);

  // An unknown bit alone behaves like no operation inside the pipeline.
  auto unknown = sanitize_working_copy(benzene, ops(0x1000));
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->topology, benzene);
  EXPECT_FALSE(unknown->ring_info.has_value());

  // SymmRings alone always fills the ring slot.
  auto rings = sanitize_working_copy(benzene, ops(0x4));
  ASSERT_TRUE(rings.has_value());
  ASSERT_TRUE(rings->ring_info.has_value());
  EXPECT_EQ(rings->ring_info->find_type, RingFindType::SymmSssr);
  EXPECT_EQ(rings->ring_info->ring_count(), 1u);

  // Kekulize alone leaves single and double bonds.
  auto kekule = sanitize_working_copy(benzene, ops(0x8));
  ASSERT_TRUE(kekule.has_value());
  int doubles = 0;
  for (const auto& bond : kekule->topology.bonds) {
    EXPECT_FALSE(bond.is_aromatic);
    // The comparison adds 1 for a double bond and 0 otherwise. Six ring bonds that alternate hold
    // three double bonds, whichever of the two patterns the step picks.
    doubles += bond.order == BondOrder::Double;
  }
  EXPECT_EQ(doubles, 3);

  // A molecule without aromatic atoms keeps its slot empty under Kekulize.
  auto plain = sanitize_working_copy(core_test::molecule("C C O", "0-1 1-2"), ops(0x8));
  ASSERT_TRUE(plain.has_value());
  // Ring info is a by-product that Kekulize leaves behind only when it had aromatic atoms to work
  // on, so callers cannot count on the slot after this bit alone.
  EXPECT_FALSE(plain->ring_info.has_value());
}

TEST(SanitizePipeline, ComputedPropertiesAreClearedFirst) {
  auto rows = core_test::rows("C C", "0-1");
  // Adding through add_computed_prop_entry marks the value as computed, and the clearing goes by
  // that mark. The plain insert below sets none, so "kept" must survive the same run.
  ASSERT_TRUE(model::add_computed_prop_entry(rows.atoms[0].body.props, model::PropertyText("_x"),
                                             model::PropertyValue::int32(1))
                  .has_value());
  ASSERT_TRUE(rows.atoms[0]
                  .body.props.insert(model::PropertyText("kept"), model::PropertyValue::int32(2))
                  .has_value());
  ASSERT_TRUE(model::add_computed_prop_entry(rows.bonds[0].properties, model::PropertyText("_y"),
                                             model::PropertyValue::int32(3))
                  .has_value());
  // With no operation bit set, the clearing still happens: it belongs to every run and is not a
  // step that can be switched off.
  auto result =
      sanitize_working_copy(core_test::topology(std::move(rows)), sanitize_operations::none);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->topology.atoms[0].body.props.contains("_x"));
  EXPECT_TRUE(result->topology.atoms[0].body.props.contains("kept"));
  EXPECT_FALSE(result->topology.bonds[0].properties.contains("_y"));

  // A computed list of the wrong kind is an atom property failure.
  auto bad = core_test::rows("C");
  // An int32 is stored under the key that holds the list of computed names. The clearing cannot
  // read it as a list, so the run ends with AtomProperty before any chemistry is looked at.
  ASSERT_TRUE(bad.atoms[0]
                  .body.props
                  .insert(model::PropertyText(std::string(model::computed_props_key)),
                          model::PropertyValue::int32(1))
                  .has_value());
  auto failed = sanitize_working_copy(core_test::topology(std::move(bad)), kAll);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "AtomProperty");
}

TEST(SanitizePipeline, FlagsFromOutsideAreChecked) {
  // 0xFFFFFFF is accepted as a whole and kept unchanged, although it contains bits above 0xFFF.
  // One of those bits by itself, such as 0x1000 below, is refused.
  EXPECT_EQ(checked_sanitize_operations(0xFFFFFFF)->bits, 0xFFFFFFFu);
  EXPECT_EQ(checked_sanitize_operations(0xFFF)->bits, 0xFFFu);
  EXPECT_EQ(checked_sanitize_operations(0)->bits, 0u);
  const auto refused = checked_sanitize_operations(0x1000);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant_name(), "InvalidOperations");
  EXPECT_EQ(refused.error().message(),
            "invalid sanitize operation bits 0x00001000; unknown bits 0x00001000");
  // The unknown part is what remains outside 0xFFF: 0xFFFFFFFF without 0x00000FFF leaves
  // 0xFFFFF000. This value has four more bits than the accepted 0xFFFFFFF and does not share its
  // exemption.
  const auto all_bits = checked_sanitize_operations(0xFFFFFFFF);
  ASSERT_FALSE(all_bits.has_value());
  EXPECT_EQ(all_bits.error().message(),
            "invalid sanitize operation bits 0xffffffff; unknown bits 0xfffff000");
}

// Extreme rows: every run ends in a result or a typed error naming a stage,
// and a result sanitizes to itself.
TEST(SanitizePipeline, ExtremeRowsNeverBreakThePipeline) {
  struct Case {
    const char* atoms;
    const char* bonds;
  };
  // The first three cases sit at the edge of one-byte fields: charges of -128 and +127, and 255
  // hydrogens. The others mix unusual bond orders, metals, lone aromatic atoms and crowded
  // centres.
  const Case cases[] = {
      {"N-128 C", "0-1"},         {"C+127 C", "0-1"},     {"CH255 C", "0-1"},
      {"* c c c c c", "0-1 1:2 2:3 3:4 4:5 5:1"},          {"Og", ""},
      {"Fe", ""},                 {"C C", "0~1"},         {"Mo Mo", "0$1"},
      {"c", ""},                  {"n n n n n n", "0:1 1:2 2:3 3:4 4:5 5:0"},
      {"B- F F F F", "0-1 0-2 0-3 0-4"},                  {"H H", "0-1"},
      {"Cl+ O O O", "0=1 0=2 0=3"},                       {"I O O O O O", "0=1 0=2 0=3 0-4 0-5"},
      {"P C C C C C", "0=1 0-2 0-3 0-4 0-5"},             {"S O O O O", "0=1 0=2 0-3 0-4"},
      {"Pt! N N Cl Cl", "0-1 0-2 0-3 0-4"},               {"C^3!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.atoms) + " / " + c.bonds);
    const auto input = core_test::molecule(c.atoms, c.bonds);
    // The small masks run a few steps without those that come before them in a full run, so a step
    // may meet input that has not been tidied up for it.
    for (const std::uint32_t bits : {0xFFFFFFFu, 0xFFFu, 0x0u, 0x8u, 0x20u, 0x200u, 0x400u}) {
      const auto result = sanitize_working_copy(input, ops(bits));
      if (!result) {
        // Which stage fails is left open, since it depends on the case and the mask; only the
        // common start of the message is required.
        EXPECT_EQ(result.error().message().rfind("sanitization failed at ", 0), 0u)
            << result.error().message();
        continue;
      }
      // Only a full run is expected to settle. Results of partial masks are not run again.
      if (bits != 0xFFFFFFFu) continue;
      const auto again = sanitize_working_copy(result->topology, ops(bits));
      ASSERT_TRUE(again.has_value()) << again.error().message();
      EXPECT_EQ(again->topology, result->topology);
    }
  }
}

TEST(SanitizePipeline, WorkingCopyLeavesTheCallerAlone) {
  const auto nitro = core_test::molecule("C N O O", "0-1 1=2 1=3");
  const auto before = nitro;
  ASSERT_TRUE(sanitize_working_copy(nitro, kAll).has_value());
  // A full run of this nitro group puts charges on nitrogen and one oxygen. Those edits belong to
  // the returned topology, and the input must still equal the copy taken before.
  EXPECT_EQ(nitro, before);
  const auto bad = core_test::molecule("C C C C C C", "0-1 0-2 0-3 0-4 0-5");
  const auto bad_before = bad;
  ASSERT_FALSE(sanitize_working_copy(bad, kAll).has_value());
  // The same holds when the run fails: no half-finished change may reach the input of the caller.
  EXPECT_EQ(bad, bad_before);
}

}  // namespace
}  // namespace tarvex::core
