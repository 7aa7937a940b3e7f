// Values that follow by hand from the published tables: Ertl's TPSA
// fragments, Wildman and Crippen's atom types, Labute's sphere areas, Kier
// and Hall's indices, Bickerton's desirabilities.
#include <cmath>
#include <numbers>

#include "descriptor_support.hpp"
#include "descriptors/entry.hpp"
#include "descriptors/molecule_descriptors.hpp"
#include "descriptors/mqn.hpp"
#include "descriptors/qed.hpp"

namespace tarvex::descriptors {
namespace {

using testing::mol;
using testing::value_of;

// tpsa leaves out sulfur and phosphorus, tpsa_sp includes them. The columns differ only for the
// sulfoxide, where sulfur adds 36.28 - 17.07 = 19.21.
struct TpsaCase {
  const char* smiles;
  double tpsa;
  double tpsa_sp;
};

// The sums can be followed between rows: acetic acid is a carbonyl oxygen and a hydroxyl, 17.07 +
// 20.23 = 37.30. Aspirin has two carbonyls, a hydroxyl and an ester oxygen, 34.14 + 20.23 + 9.23 =
// 63.60. The three-membered rings have values of their own, so the epoxide oxygen gives 12.53 and
// not 9.23.
TEST(Tpsa, FragmentSums) {
  const TpsaCase cases[] = {
      {"CCO", 20.23, 20.23},
      {"CC(=O)O", 37.30, 37.30},
      {"c1ccncc1", 12.89, 12.89},
      {"c1cc[nH]c1", 15.79, 15.79},
      {"CC#N", 23.79, 23.79},
      {"C[N+](=O)[O-]", 43.14, 43.14},
      {"C1CN1", 21.94, 21.94},
      {"C1CO1", 12.53, 12.53},
      {"O", 31.5, 31.5},
      {"CS(C)=O", 17.07, 36.28},
      {"c1ccccc1", 0.0, 0.0},
      {"CC(=O)Oc1ccccc1C(=O)O", 63.60, 63.60},
  };
  for (const TpsaCase& c : cases) {
    const ops::Molecule m = mol(c.smiles);
    // Both settings are asked of the same molecule one after the other, so a total cached for one
    // must not be returned for the other.
    EXPECT_NEAR(value_of(molecule_tpsa(m, false, false)), c.tpsa, 1e-9) << c.smiles;
    EXPECT_NEAR(value_of(molecule_tpsa(m, true, false)), c.tpsa_sp, 1e-9) << c.smiles;
  }
}

// The expected values are written as sums over atom types, so that a failure can be traced to one
// table row.
struct CrippenCase {
  const char* smiles;
  double logp;
  double mr;
};

TEST(Crippen, AtomTypeSums) {
  // Ethanol: C1 ([CH3]C), C3 ([CH2X4]O...), O2 (alcohol), H1 x5, H2 (alcohol H).
  // Benzene: six C18 and six H1. Acetic acid: C1, C5 (C=O carbon), O9? no:
  // the carbonyl O of an acid is O11-free; typed by the table as given.
  const CrippenCase cases[] = {
      {"C", 0.1441 + 4 * 0.123, 2.503 + 4 * 1.057},
      {"CCO", 0.1441 - 0.2035 - 0.2893 + 5 * 0.123 - 0.2677,
       2.503 + 2.753 + 0.8238 + 5 * 1.057 + 1.395},
      {"c1ccccc1", 6 * (0.1581 + 0.123), 6 * (3.35 + 1.057)},
      {"c1ccncc1", 5 * (0.1581 + 0.123) - 0.3239, 5 * (3.35 + 1.057) + 2.202},
  };
  for (const CrippenCase& c : cases) {
    const ops::Molecule m = mol(c.smiles);
    // The argument true adds the hydrogen terms. For ethanol they nearly cancel the rest: the LogP
    // terms add to -0.0014.
    const CrippenTotals totals = value_of(molecule_crippen_descriptors(m, true, false));
    EXPECT_NEAR(totals.logp, c.logp, 1e-9) << c.smiles;
    EXPECT_NEAR(totals.mr, c.mr, 1e-9) << c.smiles;
  }
  // Without hydrogens only the carbon's row remains, 0.1441 instead of 0.1441 + 4 * 0.123 =
  // 0.6361.
  const CrippenTotals methane = value_of(molecule_crippen_descriptors(mol("C"), false, true));
  EXPECT_NEAR(methane.logp, 0.1441, 1e-12);
  EXPECT_NEAR(methane.mr, 2.503, 1e-12);
}

TEST(Crippen, RowOrderDecides) {
  // The carboxylate oxygen takes O12 before the generic anionic oxygen row;
  // a lithium cation takes the ionic row before the metal row.
  const ops::Molecule acetate = mol("CC(=O)[O-]");
  // crippen_contributions works on a cache handed to it, so the caller takes the guard and holds
  // it during the call. The molecules further down are others, with caches of their own.
  auto guard = acetate.lock_descriptor_cache();
  ASSERT_TRUE(guard);
  auto input = descriptor_input(acetate, true);
  ASSERT_TRUE(input);
  const auto contributions = value_of(crippen_contributions(*input, false, guard->cache()));
  // Atoms are numbered in the order of the SMILES, so index 3 is the charged oxygen.
  EXPECT_DOUBLE_EQ(contributions.logp[3], -1.326);
  EXPECT_DOUBLE_EQ(contributions.mr[3], 0.0);
  const CrippenTotals lithium = value_of(molecule_crippen_descriptors(mol("[Li+]"), false, false));
  EXPECT_DOUBLE_EQ(lithium.logp, -2.996);
  // Helium gets zero for both totals and no error.
  const CrippenTotals helium = value_of(molecule_crippen_descriptors(mol("[He]"), false, false));
  EXPECT_EQ(helium.logp, 0.0);
  EXPECT_EQ(helium.mr, 0.0);
}

TEST(Crippen, TableParsing) {
  EXPECT_EQ(crippen_table_rows().size(), 110u);
  // Since the order of the rows decides between matches, the position of a row is checked along
  // with the count; H1 has 39 rows before it.
  EXPECT_EQ(crippen_table_rows()[39].type, "H1");
  EXPECT_EQ(parse_crippen_number("-0.25"), -0.25);
  // Written infinities and NaN, also with a payload in brackets, are accepted as numbers. A number
  // too large for a double, such as 1e999, is refused and does not turn into infinity.
  EXPECT_TRUE(std::isinf(*parse_crippen_number("-Infinity")));
  EXPECT_TRUE(std::isnan(*parse_crippen_number("nan(1)")));
  EXPECT_FALSE(parse_crippen_number("1e999"));
  EXPECT_FALSE(parse_crippen_number("abc"));
  auto bad = parse_crippen_table("#ID\tSMARTS\tlogP\tMR\tNotes\nX\t[C]\tzero\t1\t\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().variant_name(), "CrippenParamNumeric");
  // A carriage return before the line end, a comment line and an empty MR field are all accepted;
  // the empty field reads as 0.
  auto ok = parse_crippen_table("#ID\tSMARTS\tlogP\tMR\tNotes\r\n# comment\nX\t[C]\t1\t\t\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->front().mr, 0.0);
}

TEST(Labute, SphereAreas) {
  const double r = 0.77;
  const ops::Molecule carbon = mol("[C]");
  // An atom with no neighbours and no hydrogen term keeps its whole sphere, 4 * pi * 0.77 * 0.77,
  // about 7.451.
  EXPECT_NEAR(value_of(molecule_labute_asa(carbon, false, true)), 4 * std::numbers::pi * r * r,
              1e-9);
  // Methane with the hydrogen term: one hydrogen sphere cut from the carbon,
  // the pooled hydrogen area added.
  const double rh = 0.33;
  // The distance between the centres is the sum of the two radii, 1.10.
  const double d = r + rh;
  // v is what the hydrogen takes from the carbon sphere, 0.1089 - 0.1089 / 1.1 = 0.0099, and hsum
  // what the carbon takes from the hydrogen sphere, 0.5929 - 0.5929 / 1.1 = 0.0539.
  const double v = rh * rh - (r - d) * (r - d) / d;
  const double hsum = r * r - (rh - d) * (rh - d) / d;
  // With v and hsum at zero the two terms would be the full sphere areas. The cuts bring them to
  // about 7.427 and 1.313, together about 8.739.
  const double expected = (4 * r - v) * (r * std::numbers::pi) + (4 * rh - hsum) * (std::numbers::pi * rh);
  EXPECT_NEAR(value_of(molecule_labute_asa(carbon, true, true)), expected, 1e-9);
  const ops::Molecule empty = mol("");
  // A molecule without atoms has area 0, also when the hydrogen term is asked for.
  EXPECT_EQ(value_of(molecule_labute_asa(empty, true, false)), 0.0);
}

TEST(Labute, BinsPartitionTheAtomAreas) {
  const ops::Molecule aspirin = mol("CC(=O)Oc1ccccc1C(=O)O");
  const auto with = value_of(molecule_labute_asa_contributions(aspirin, true, false));
  // Only the atom areas are added up. The hydrogen term belongs to no atom, so the bins must add
  // to this sum and not to asa.
  double atoms = 0;
  for (double a : with.atoms) atoms += a;
  const auto slogp = value_of(molecule_slogp_vsa(aspirin, std::nullopt, false));
  const auto smr = value_of(molecule_smr_vsa(aspirin, std::nullopt, false));
  // There is one bin more than there are edges, so the default edges number 11 and 9.
  ASSERT_EQ(slogp.size(), 12u);
  ASSERT_EQ(smr.size(), 10u);
  double s1 = 0, s2 = 0;
  for (double b : slogp) s1 += b;
  for (double b : smr) s2 += b;
  EXPECT_NEAR(s1, atoms, 1e-9);
  EXPECT_NEAR(s2, atoms, 1e-9);
  EXPECT_NEAR(with.asa, atoms + with.hydrogen, 1e-9);
  // An empty list of edges is not the same as nullopt: it means no cuts, which leaves one bin that
  // holds everything, while nullopt takes the default edges.
  const auto one = value_of(molecule_slogp_vsa(aspirin, std::vector<double>{}, false));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0], atoms, 1e-9);
  const double edge[] = {1.0};
  const double areas[] = {2.0, 3.0, 5.0};
  const double values[] = {1.0, 0.99, std::nan("")};
  // A value equal to an edge goes to the bin above it and NaN to the last bin. So 0.99 puts 3.0 in
  // the first bin, and 1.0 and NaN put 2.0 + 5.0 = 7.0 in the second.
  EXPECT_EQ(value_of(bin_vsa_areas(areas, values, edge)), (std::vector<double>{3.0, 7.0}));
  EXPECT_EQ(bin_vsa_areas(areas, std::span<const double>(values, 2), edge).error().variant_name(),
            "MismatchedBinArrays");
}

TEST(Connectivity, KierHallIndices) {
  const ops::Molecule ethane = mol("CC");
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(ethane, ChiFamily::N, 0, false, false, "chi_0_n")), 2.0);
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(ethane, ChiFamily::V, 1, false, false, "chi_1_v")), 1.0);
  // Ethane has no path of two bonds; the empty sum is 0 and not an error.
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(ethane, ChiFamily::N, 2, false, false, "chi_2_n")), 0.0);
  const ops::Molecule explicit_h = mol("[H]C([H])([H])C([H])([H])[H]", false);
  // Six hydrogens of degree 1 give 6 * 1 and two carbons of degree 4 give 2 * 0.5, together 7.0.
  // At order 1 the C-H bonds give 6 * 0.5 and the C-C bond 0.25, together 3.25.
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(explicit_h, ChiFamily::N, 0, false, false, "chi_0_n")), 7.0);
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(explicit_h, ChiFamily::N, 1, false, false, "chi_1_n")), 3.25);
  // In the V family hydrogen atoms add nothing, so only the two carbons remain at 0.5 each.
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(explicit_h, ChiFamily::V, 0, false, false, "chi_0_v")), 1.0);
  EXPECT_DOUBLE_EQ(chi_0_degree(explicit_h.topology()), 7.0);
  EXPECT_DOUBLE_EQ(chi_1_degree(explicit_h.topology()), 3.25);
  const ops::Molecule cyclopropane = mol("C1CC1");
  // Each ring carbon has two neighbours and so the weight 1 / sqrt(2). Three paths of two bonds
  // give 3 * w^3, about 1.061. At order 3 the closed ring counts once, with each of its three
  // atoms taken a single time, about 0.354.
  const double w = 1 / std::sqrt(2.0);
  EXPECT_NEAR(value_of(molecule_chi(cyclopropane, ChiFamily::N, 2, false, false, "chi_2_n")),
              3 * w * w * w, 1e-12);
  EXPECT_NEAR(value_of(molecule_chi(cyclopropane, ChiFamily::N, 3, false, false, "chi_3_n")),
              w * w * w, 1e-12);
  EXPECT_NEAR(value_of(molecule_chi(cyclopropane, ChiFamily::V, 0, true, false, "chi_n_v")),
              value_of(molecule_chi(cyclopropane, ChiFamily::V, 0, false, false, "chi_0_v")), 1e-12);
  const ops::Molecule butane = mol("CCCC");
  // Butane has four atoms, three bonds, two paths of two bonds and one of three, and its alpha is
  // 0. This gives 4 * 9 / 9 = 4, 3 * 4 / 4 = 3 and 1 * 4 / 1 = 4; Phi is 4 * 3 / 4 = 3.
  EXPECT_DOUBLE_EQ(value_of(compute_kappa(butane.topology(), KappaIndex::Kappa1)), 4.0);
  EXPECT_DOUBLE_EQ(value_of(compute_kappa(butane.topology(), KappaIndex::Kappa2)), 3.0);
  EXPECT_DOUBLE_EQ(value_of(compute_kappa(butane.topology(), KappaIndex::Kappa3)), 4.0);
  EXPECT_DOUBLE_EQ(value_of(compute_kappa(butane.topology(), KappaIndex::Phi)), 3.0);
  // Without atoms the result is 0, where the plain formula would divide zero by zero.
  EXPECT_DOUBLE_EQ(value_of(compute_kappa(mol("").topology(), KappaIndex::Kappa1)), 0.0);
  // Alpha: sp2 sulfur 0.22, sp3 sulfur 0.35, sp nitrogen -0.29.
  EXPECT_DOUBLE_EQ(value_of(hall_kier_alpha_contribs(mol("C=S").topology().atoms, std::nullopt)),
                   -0.13 + 0.22);
  EXPECT_DOUBLE_EQ(value_of(hall_kier_alpha_contribs(mol("CS").topology().atoms, std::nullopt)),
                   0.35);
  EXPECT_DOUBLE_EQ(value_of(hall_kier_alpha_contribs(mol("C#N").topology().atoms, std::nullopt)),
                   -0.22 - 0.29);
  // One row for two atoms must be refused before anything is written, so the sink still holds its
  // 5.0 afterwards.
  std::vector<double> sink(1, 5.0);
  EXPECT_EQ(hall_kier_alpha_contribs(mol("CC").topology().atoms, std::span<double>(sink))
                .error()
                .variant_name(),
            "InvalidHallKierContributionRows");
  EXPECT_EQ(sink[0], 5.0);
}

TEST(Qed, PropertiesAndScore) {
  const ops::Molecule aspirin = mol("CC(=O)Oc1ccccc1C(=O)O");
  const QedProperties p = value_of(compute_qed_properties(aspirin));
  EXPECT_NEAR(p.mw, 180.159, 0.01);
  EXPECT_NEAR(p.psa, 63.60, 1e-9);
  EXPECT_EQ(p.hbd, 1u);
  EXPECT_EQ(p.arom, 1u);
  EXPECT_EQ(p.rotb, 2u);  // Strict: ring-O and ring-C(acid); the ester C-O is excluded
  const double q = value_of(compute_qed(aspirin));
  // The score lies strictly between 0 and 1, so the bounds themselves are excluded.
  EXPECT_GT(q, 0.0);
  EXPECT_LT(q, 1.0);
  EXPECT_EQ(value_of(compute_qed_properties(mol("c1ccccc1"))).alerts, 0u);
  EXPECT_EQ(value_of(compute_qed_properties(mol("Ic1ccccc1"))).alerts, 1u);
  // Only the aromatic ring counts; the cyclohexane ring does not.
  EXPECT_EQ(value_of(compute_qed_properties(mol("C1CCCCC1c1ccccc1"))).arom, 1u);
  // Explicit hydrogens are removed before anything is computed.
  EXPECT_DOUBLE_EQ(value_of(compute_qed(mol("[H]OC([H])([H])C", false))),
                   value_of(compute_qed(mol("OCC"))));
  double weights = 0;
  for (double w : {0.66, 0.46, 0.05, 0.61, 0.06, 0.65, 0.48, 0.95}) weights += w;
  EXPECT_NEAR(weights, 3.92, 1e-12);
}

TEST(Mqn, Vectors) {
  // The vector starts at zero and whole vectors are compared, so entries that are not set here
  // must come out as 0. Benzene's ring bonds are counted as three single and three double, not as
  // six aromatic ones.
  MqnVector benzene{};
  benzene[0] = 6;
  benzene[11] = 6;
  benzene[15] = 3;
  benzene[16] = 3;
  benzene[29] = 6;
  benzene[35] = 1;
  EXPECT_EQ(value_of(compute_mqns(mol("c1ccccc1"))), benzene);
  MqnVector ethanol{};
  ethanol[0] = 2;
  ethanol[9] = 1;
  // Entry 11 is the number of heavy atoms, 3. The oxygen has two acceptor sites but is one
  // acceptor atom, hence 2 in entry 19 and 1 in entry 20.
  ethanol[11] = 3;
  ethanol[12] = 2;
  ethanol[19] = 2;
  ethanol[20] = 1;
  ethanol[21] = 1;
  ethanol[22] = 1;
  ethanol[25] = 2;
  ethanol[26] = 1;
  EXPECT_EQ(value_of(compute_mqns(mol("CCO"))), ethanol);
  const MqnVector acetate = value_of(compute_mqns(mol("CC(=O)[O-]")));
  // The carbonyl oxygen brings two acceptor sites and the charged oxygen three, which makes 5.
  EXPECT_EQ(acetate[19], 5u);
  EXPECT_EQ(acetate[23], 1u);
  const MqnVector naphthalene = value_of(compute_mqns(mol("c1ccc2ccccc2c1")));
  // The fused rings share two atoms and one bond.
  EXPECT_EQ(naphthalene[40], 2u);
  EXPECT_EQ(naphthalene[41], 1u);
  const MqnVector ammonium = value_of(compute_mqns(mol("C[N+](C)(C)C")));
  // The nitrogen with four bonds has no lone pair to accept with; it counts as one positive charge
  // and one atom with four neighbours.
  EXPECT_EQ(ammonium[19], 0u);
  EXPECT_EQ(ammonium[24], 1u);
  EXPECT_EQ(ammonium[28], 1u);
}

}  // namespace
}  // namespace tarvex::descriptors
