/*
 * Calls the single steps of sanitization directly, handing each one the valence rows, ring slot or
 * atom set that the pipeline would otherwise pass along. Topology and rows have to stay in
 * agreement: a step that rewrites bonds must also leave rows that match the new bonds, since later
 * steps read both. Several tests therefore recompute the rows from scratch and compare them, and
 * others pass rows that do not fit, to see them used or refused.
 */
#include "core/sanitize/sanitize_steps.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/stereo_groups.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

// Gives lenient rows for a molecule expected to have them. A fatal assertion cannot be used in a
// function that returns a value, so a failure is recorded and empty rows are returned.
ValenceRows lenient(const model::TopologyBlock& topology) {
  auto rows = assign_valences_lenient(topology);
  EXPECT_TRUE(rows.has_value());
  return rows ? *rows : ValenceRows{};
}

TEST(SanitizeSteps, AromaticAtomSetMarksAtomsAndBondEnds) {
  auto rows = core_test::rows("C C C C", "0-1 1-2 2-3");
  rows.atoms[0].body.is_aromatic = true;
  rows.bonds[2].is_aromatic = true;
  const auto topology = core_test::topology(std::move(rows));
  auto set = AromaticAtomSet::for_atoms(topology.atoms.size());
  // Atom 0 carries the flag itself; bond 2 joins atoms 2 and 3 and marks both, though neither atom
  // is flagged. Atom 1 has neither and stays out.
  mark_aromatic_atoms(topology, set);
  EXPECT_TRUE(set.test(0));
  EXPECT_FALSE(set.test(1));
  EXPECT_TRUE(set.test(2));
  EXPECT_TRUE(set.test(3));
  // An index beyond the stored words reads as "not in the set" and needs no range check by the
  // caller.
  EXPECT_FALSE(set.test(200));
  // The 65th atom no longer fits in the first word, so a second is needed.
  EXPECT_EQ(AromaticAtomSet::for_atoms(65).words.size(), 2u);
}

TEST(SanitizeSteps, KekulizeStepReportsTheSecondAttempt) {
  auto ring = core_test::molecule("c c c c c", core_test::ring_bonds(5, ':'));
  std::optional<RingInfo> slot;
  auto ring_rows = lenient(ring);
  // Five carbons would each need one double bond, but double bonds pair atoms up: two bonds cover
  // four of them and one is always left over.
  const auto failed = sanitize_kekulize_step(ring, ring_rows, slot, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "NotKekulizable");

  auto benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  std::optional<RingInfo> benzene_slot;
  auto benzene_rows = lenient(benzene);
  ASSERT_TRUE(sanitize_kekulize_step(benzene, benzene_rows, benzene_slot, nullptr));
  for (const auto& bond : benzene.bonds) EXPECT_FALSE(bond.is_aromatic);

  // Nothing aromatic: nothing changes and no rings are kept.
  auto plain = core_test::molecule("C C O", "0-1 1-2");
  const auto before = plain;
  std::optional<RingInfo> plain_slot;
  auto plain_rows = lenient(plain);
  ASSERT_TRUE(sanitize_kekulize_step(plain, plain_rows, plain_slot, nullptr));
  // The step must be a true no-op here, leaving both the topology and the ring slot as they were.
  EXPECT_EQ(plain, before);
  EXPECT_FALSE(plain_slot.has_value());
}

// Two fused four-rings, read from a mol2 file: the S+ at 1 has an aromatic,
// a single and a double bond, 4.5 in all, which counts as valence 3; its
// Kekule form makes the aromatic bond single, valence 4 and one hydrogen.
core_test::Rows fused_thiete_rows() {
  return core_test::rows("n+ s+ s+ c N- C", "0=1 0:2 1:3 1-4 2-3 4-5 5=3");
}

// After the Kekulize step the rows are those of the Kekule form itself, as
// aromaticity perception and the later steps read them.
TEST(SanitizeSteps, KekulizeStepLeavesTheRowsOfTheKekuleForm) {
  // The topology is taken by value because the step rewrites it in place. A failed step returns
  // false without recording a failure of its own, so the caller must check the result.
  const auto expect_fresh_rows = [](model::TopologyBlock topology, const std::string& name) {
    SCOPED_TRACE(name);
    std::optional<RingInfo> slot;
    auto rows = lenient(topology);
    const auto done = sanitize_kekulize_step(topology, rows, slot, nullptr);
    if (!done) return false;
    const auto fresh = assign_valences_lenient(topology);
    EXPECT_TRUE(fresh.has_value());
    if (!fresh) return false;
    // The two fields are compared one by one first, so that a mismatch shows which of them is out
    // of date; the return value covers the rows as a whole.
    EXPECT_EQ(rows.explicit_valence, fresh->explicit_valence);
    EXPECT_EQ(rows.implicit_hydrogens, fresh->implicit_hydrogens);
    return rows == *fresh;
  };

  auto fused = core_test::topology(fused_thiete_rows());
  std::optional<RingInfo> slot;
  auto rows = lenient(fused);
  EXPECT_EQ(rows.explicit_valence[1], 3);
  EXPECT_EQ(rows.implicit_hydrogens[1], 0);
  ASSERT_TRUE(sanitize_kekulize_step(fused, rows, slot, nullptr));
  // Bond 2 is 1:3. Once it is single, atom 1 has 2 + 1 + 1 = 4 in place of the rounded 3, and the
  // implicit hydrogen row has to move from 0 to 1 with it.
  EXPECT_EQ(fused.bonds[2].order, model::BondOrder::Single);
  EXPECT_EQ(rows.explicit_valence[1], 4);
  EXPECT_EQ(rows.implicit_hydrogens[1], 1);

  const struct {
    const char* name;
    const char* atoms;
    const char* bonds;
  } cases[] = {
      {"benzene", "c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0"},
      {"pyrrole", "c c c c nH", "0:1 1:2 2:3 3:4 4:0"},
      {"pyridinium oxide", "c c c c c n+ O-", "0:1 1:2 2:3 3:4 4:5 5:0 5-6"},
      {"thiophene", "c c c c s", "0:1 1:2 2:3 3:4 4:0"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(expect_fresh_rows(core_test::molecule(c.atoms, c.bonds), c.name));
  }
  EXPECT_TRUE(expect_fresh_rows(core_test::topology(fused_thiete_rows()), "fused thietes"));

  // Real aromatic systems, as sanitization leaves them.
  const auto graphs = smiles::testing::drug_set_graphs(smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "drugbank_7236.smi not found";
  int stale = 0;
  // Stops after three mismatches, which keeps the output short when something is broken
  // throughout.
  for (std::size_t i = 0; i < graphs.size() && stale < 3; ++i) {
    auto sanitized = sanitize_working_copy(graphs[i], sanitize_operations::all);
    // Molecules that do not sanitize have no result to test and are passed over; they do not count
    // as mismatches.
    if (!sanitized) continue;
    if (!expect_fresh_rows(std::move(sanitized->topology), "molecule " + std::to_string(i))) {
      ++stale;
    }
  }
  EXPECT_EQ(stale, 0);
}

// The S+ keeps the hydrogen of its Kekule form, so the sanitized molecule
// has a Kekule form again (which writing a molblock needs) and sanitizes to
// itself.
TEST(SanitizeSteps, SanitizedFusedThietesKekulizeAgain) {
  auto first = sanitize_working_copy(core_test::topology(fused_thiete_rows()),
                                     sanitize_operations::all);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(first->checked_valences.has_value());
  EXPECT_EQ(first->checked_valences->implicit_hydrogens[1], 1);
  // Starts from the aromatic form that the full run left, so it fails if the hydrogen on atom 1
  // was lost on the way.
  const auto kekulized = kekulize_all_bonds(first->topology, KekulizeParams{}, nullptr);
  EXPECT_TRUE(kekulized.has_value()) << kekulized.error().message();

  auto second = sanitize_working_copy(first->topology, sanitize_operations::all);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(second->topology, first->topology);
  EXPECT_EQ(second->checked_valences, first->checked_valences);
}

TEST(SanitizeSteps, AromaticityStepChecksTheRingCount) {
  const auto benzene = core_test::molecule("C C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0");
  // The rings are found beforehand and passed in. The input is written with alternating single and
  // double bonds, so the aromatic flags below can come only from the step.
  const auto rings = new_symm_sssr_ring_info(benzene, false);
  ASSERT_TRUE(rings.has_value());
  auto perceived = sanitize_aromaticity_step(benzene, *rings, lenient(benzene), nullptr);
  ASSERT_TRUE(perceived.has_value()) << perceived.error().message();
  EXPECT_EQ(perceived->aromatic_ring_count, 1u);
  for (const auto& atom : perceived->topology.atoms) EXPECT_TRUE(atom.body.is_aromatic);
}

TEST(SanitizeSteps, ConjugationAndHybridization) {
  // An aromatic flag alone makes a bond conjugated.
  auto rows = core_test::rows("C C", "0-1");
  rows.bonds[0].is_aromatic = true;
  const auto flagged = core_test::topology(std::move(rows));
  // The bond is a single bond between two plain carbons; without the flag nothing in this molecule
  // would make it conjugated.
  auto conjugated = sanitize_conjugation_step(flagged, lenient(flagged));
  ASSERT_TRUE(conjugated.has_value());
  EXPECT_TRUE(conjugated->bonds[0].is_conjugated);

  // Amide nitrogen: four orbitals, three connections, a conjugated bond.
  const auto amide = core_test::molecule("C C O N", "0-1 1=2 1-3");
  auto amide_conjugated = sanitize_conjugation_step(amide, lenient(amide));
  ASSERT_TRUE(amide_conjugated.has_value());
  // Hybridization takes the topology that the conjugation step returned, since it reads the
  // conjugated flags. With the original one the nitrogen would lack the conjugated bond described
  // above.
  auto codes = sanitize_hybridization_step(*amide_conjugated, lenient(amide));
  ASSERT_TRUE(codes.has_value());
  EXPECT_EQ((*codes)[0], model::Hybridization::Sp3);
  EXPECT_EQ((*codes)[1], model::Hybridization::Sp2);
  EXPECT_EQ((*codes)[3], model::Hybridization::Sp2);

  // One row for four atoms. The sizes are compared before use, and the error names the first field
  // that is short, although both are.
  const auto bad = sanitize_hybridization_step(amide, ValenceRows{{1}, {1}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "valence assignment field explicit_valence has 1 rows; expected 4");
}

TEST(SanitizeSteps, AdjustHydrogensKeepsHydrogenTotals) {
  // The rows say the carbon had three implicit hydrogens; with its double
  // bond it now takes two, so one becomes explicit.
  const auto topology = core_test::molecule("C C", "0=1");
  // The first list is the explicit valence, the second the implicit hydrogens. Each carbon must
  // keep 3 hydrogens in all: 2 implicit plus 1 explicit. The explicit valence becomes 2 for the
  // double bond plus 1 for that hydrogen, which is 3.
  const ValenceRows before{{1, 1}, {3, 3}};
  auto adjusted = adjust_hydrogens_step(topology, before, nullptr);
  ASSERT_TRUE(adjusted.has_value()) << adjusted.error().message();
  EXPECT_EQ(adjusted->topology.atoms[0].body.explicit_hydrogens, 1);
  EXPECT_EQ(adjusted->valences.implicit_hydrogens, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(adjusted->valences.explicit_valence, (std::vector<std::int32_t>{3, 3}));

  // Only atoms of the set are looked at.
  auto set = AromaticAtomSet::for_atoms(2);
  set.set(1);
  auto restricted = adjust_hydrogens_step(topology, before, &set);
  ASSERT_TRUE(restricted.has_value());
  EXPECT_EQ(restricted->topology.atoms[0].body.explicit_hydrogens, 0);
  EXPECT_EQ(restricted->topology.atoms[1].body.explicit_hydrogens, 1);
  // Atom 0 is outside the set, so its old row of 3 is carried over; atom 1 is adjusted to 2
  // implicit hydrogens and 1 explicit.
  EXPECT_EQ(restricted->valences.implicit_hydrogens, (std::vector<std::int32_t>{3, 2}));

  auto full = core_test::rows("C C", "0=1");
  full.atoms[0].body.explicit_hydrogens = 255;
  const auto crowded = core_test::topology(std::move(full));
  // Moving hydrogens to the explicit count would take it past 255, which is refused with a typed
  // error and not wrapped round to a small number.
  const auto overflow = adjust_hydrogens_step(crowded, ValenceRows{{1, 1}, {3, 3}}, nullptr);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().variant_name(), "ExplicitHydrogenOverflow");

  // Here only the second list is short, and the message names that field.
  const auto short_rows = adjust_hydrogens_step(topology, ValenceRows{{1, 1}, {3}}, nullptr);
  ASSERT_FALSE(short_rows.has_value());
  EXPECT_EQ(short_rows.error().message(),
            "valence assignment field implicit_hydrogens has 1 rows; expected 2");
}

}  // namespace
}  // namespace tarvex::core
