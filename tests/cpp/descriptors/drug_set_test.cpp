// The drug set: every descriptor of a molecule is the same when the
// molecule is read from random SMILES of it (another atom order). Counts
// and the formula must match exactly; sums of real numbers may differ in
// their last bits, since they add in atom order. The regular test takes
// every twentieth drug; the disabled one takes them all
// (--gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "descriptors/entry.hpp"
#include "descriptors/molecule_descriptors.hpp"
#include "descriptors/mqn.hpp"
#include "descriptors/qed.hpp"
#include "descriptors/weight_formula.hpp"
#include "ops/smiles_op.hpp"
#include "read_data_file.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::descriptors {
namespace {

// Values are kept by position and without names, so two profiles compare only because profile()
// fills both in the same order. A failed descriptor adds a text to failures and no value, which
// shortens counts or reals.
struct Profile {
  std::string formula;
  std::vector<std::uint64_t> counts;
  std::vector<double> reals;
  std::vector<std::string> failures;
};

template <class T>
void add(Profile& p, std::string_view name, const DescriptorResult<T>& r) {
  if (!r) {
    p.failures.push_back(std::string(name) + ": " + r.error().message());
    return;
  }
  // Integers go to counts, which must match exactly, and floating point values to reals, which get
  // a tolerance. The choice is made from T at compile time, so the type a descriptor returns
  // decides how strictly it is compared.
  if constexpr (std::is_floating_point_v<T>) {
    p.reals.push_back(*r);
  } else {
    p.counts.push_back(*r);
  }
}

Profile profile(const ops::Molecule& m) {
  Profile p;
  auto formula = molecule_molecular_formula(m, true, false);
  // A formula error is stored as the formula text and not in failures, so two molecules that fail
  // alike still compare equal here.
  p.formula = formula ? *formula : formula.error().message();
  add(p, "mw", molecule_molecular_weight(m, false));
  add(p, "exact", molecule_exact_molecular_weight(m, false));
  // The enumerators are walked as integers from 0 through Rings. One placed after Rings would be
  // left out without notice, and the ring class loop below depends on its last enumerator in the
  // same way.
  for (int c = 0; c <= static_cast<int>(AtomCount::Rings); ++c) {
    add(p, "count", molecule_count(m, static_cast<AtomCount>(c)));
  }
  for (int c = 0; c <= static_cast<int>(RingClass::SaturatedCarbocycles); ++c) {
    add(p, "ring class", molecule_ring_class(m, static_cast<RingClass>(c)));
  }
  add(p, "fcsp3", molecule_fraction_csp3(m));
  for (bool sp : {false, true}) add(p, "tpsa", molecule_tpsa(m, sp, false));
  for (int o = 0; o < 4; ++o) {
    add(p, "rotb", molecule_num_rotatable_bonds(m, static_cast<RotatableBondsOptions>(o)));
  }
  // This result holds two numbers, so it cannot go through add(); its error is recorded by hand.
  for (bool h : {false, true}) {
    auto crippen = molecule_crippen_descriptors(m, h, true);
    if (!crippen) {
      p.failures.push_back("crippen: " + crippen.error().message());
      continue;
    }
    p.reals.push_back(crippen->logp);
    p.reals.push_back(crippen->mr);
  }
  add(p, "labute", molecule_labute_asa(m, true, true));
  // Every bin becomes a real of its own, so an area that moves from one bin to another is noticed
  // even when the total stays the same.
  for (const auto& bins : {molecule_slogp_vsa(m, std::nullopt, true),
                           molecule_smr_vsa(m, std::nullopt, true)}) {
    if (!bins) {
      p.failures.push_back("vsa");
      continue;
    }
    for (double b : *bins) p.reals.push_back(b);
  }
  for (ChiFamily f : {ChiFamily::N, ChiFamily::V}) {
    for (std::uint32_t order = 0; order <= 4; ++order) {
      add(p, "chi", molecule_chi(m, f, order, false, false, "chi"));
    }
  }
  p.reals.push_back(chi_0_degree(m.topology()));
  p.reals.push_back(chi_1_degree(m.topology()));
  // as_read_error brings results computed from the topology alone to the result type that add()
  // takes.
  add(p, "alpha", as_read_error(hall_kier_alpha_contribs(m.topology().atoms, std::nullopt)));
  for (int k = 0; k < 4; ++k) {
    add(p, "kappa", as_read_error(compute_kappa(m.topology(), static_cast<KappaIndex>(k))));
  }
  add(p, "qed", compute_qed(m));
  auto mqn = compute_mqns(m);
  if (mqn) {
    p.counts.insert(p.counts.end(), mqn->begin(), mqn->end());
  } else {
    p.failures.push_back("mqns: " + mqn.error().message());
  }
  return p;
}

// The caller must pass why empty, since an empty text is the verdict "same". When several checks
// fail, the last one that does leaves its text.
bool same(const Profile& a, const Profile& b, std::string& why) {
  if (a.formula != b.formula) why = "formula " + a.formula + " vs " + b.formula;
  if (a.counts != b.counts) why = "counts differ";
  if (a.failures != b.failures) why = "failures differ";
  if (a.reals.size() != b.reals.size()) why = "real count differs";
  // The test of why.empty() also guards the index: b.reals[i] is read only when both lists have
  // the same length. It ends the loop at the first difference too.
  for (std::size_t i = 0; why.empty() && i < a.reals.size(); ++i) {
    const double x = a.reals[i];
    const double y = b.reals[i];
    // The tolerance is relative above 1 and absolute below it: a weight of 180 may differ by
    // 1.8e-7, a value of 0.01 by 1e-9.
    if (std::abs(x - y) > 1e-9 * std::max(1.0, std::abs(x))) {
      why = "real " + std::to_string(i) + ": " + std::to_string(x) + " vs " + std::to_string(y);
    }
  }
  return why.empty();
}

// stride must be at least 1: with 0 the loop would not advance, and the last check divides by it.
void check_drugs(std::size_t stride) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  // The fixed seed makes each run draw the same sequence, so a failing form can be produced again.
  std::mt19937 random(27);
  std::size_t compared = 0;
  std::size_t failing = 0;
  const auto lines = smiles::testing::read_lines(path);
  for (std::size_t n = 0; n < lines.size(); n += stride) {
    // Without a tab find() gives npos, and substr() then takes the whole line.
    const std::string text = lines[n].substr(0, lines[n].find('\t'));
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    const Profile reference = profile(*molecule);
    // A drug with failing descriptors is still compared, since its random forms must fail in the
    // same way; the number is only printed.
    if (!reference.failures.empty()) ++failing;
    auto written = smiles::write_random_smiles(
        molecule->topology(), molecule->properties(), nullptr, 5,
        static_cast<std::int32_t>(random() % 1000000 + 1), smiles::RandomSmilesWriteParams{});
    if (!written) continue;
    for (const std::string& shuffled : *written) {
      auto other = ops::molecule_from_smiles(shuffled, smiles::SmilesParseParams{});
      if (!other) continue;  // a random form that does not read back is not this test's subject
      std::string why;
      // The message is streamed after same() has run, so why already holds the reason.
      EXPECT_TRUE(same(reference, profile(*other), why)) << text << " vs " << shuffled << ": " << why;
      ++compared;
    }
  }
  std::printf("%zu random forms compared; %zu molecules with a failing descriptor\n", compared,
              failing);
  // Unreadable drugs are skipped silently, so this keeps the test from passing on nothing. With
  // 100 lines and a stride of 20, five drugs are visited and more than five forms must have been
  // compared.
  EXPECT_GT(compared, lines.size() / stride);
}

TEST(DrugSet, DescriptorsDoNotDependOnAtomOrder) { check_drugs(20); }

TEST(DrugSet, DISABLED_WholeSetDescriptorsDoNotDependOnAtomOrder) { check_drugs(1); }

TEST(DrugSet, WeightFromTheRowsAtHandIsTheWeightOfTheBlocksBitForBit) {
  // The weight reads the atom rows and implicit counts a molecule value
  // holds at hand instead of its blocks; over every drug it must give the
  // very bits the blocks give (or the same error).
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  std::size_t compared = 0;
  std::size_t at_hand = 0;
  for (const std::string& line : smiles::testing::read_lines(path)) {
    const std::string text = line.substr(0, line.find('\t'));
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    if (molecule->implicit_hydrogen_row() != nullptr) ++at_hand;
    const auto of_value = molecule_molecular_weight(*molecule, false);
    // Both sides get the same valences, which leaves the source of the atom rows as the difference
    // under test.
    const auto of_blocks =
        compute_molecular_weight(molecule->topology(), false, prepared_valence(*molecule));
    // This has to stop the test on a mismatch, because *of_value is read below on the strength of
    // of_blocks alone.
    ASSERT_EQ(of_value.has_value(), of_blocks.has_value()) << text;
    if (of_blocks) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*of_value), std::bit_cast<std::uint64_t>(*of_blocks))
          << text;
    }
    ++compared;
  }
  EXPECT_GT(compared, 7000U);
  EXPECT_EQ(at_hand, compared);  // a read and sanitised molecule holds its rows at hand
}

}  // namespace
}  // namespace tarvex::descriptors
